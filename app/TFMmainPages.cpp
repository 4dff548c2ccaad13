// The pages of a slot's row: the menu that opens its last report and map page in the browser.
#include "app/TFMmain.h"

#include "aftersurvey/OutputNames.h"
#include "app/SettingRecord.h"
#include "platform/FileLookup.h"
#include "platform/NameCodec.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>

#include <string>

namespace {

// A file URL of the path's own bytes, so a name that is no valid UTF-8 still leads to its file.
QUrl FileUrl(const Text& path) {
    return QUrl::fromEncoded(
        "file://" +
            QByteArray::fromStdString(TextToBytes(path)).toPercentEncoding(QByteArrayLiteral("/")),
        QUrl::StrictMode);
}

} // namespace

Text TFMmain::LastReport(int32_t slot, int32_t row) const {
    if (!model.writtenReport[slot][row].empty()) return model.writtenReport[slot][row];
    // Written before this run: the newest of the row's names in the HTML folder, whichever of
    // date and time they carry.
    const Text& folder = model.settings.htmlPath;
    if (folder.empty()) return {};
    const std::string name =
        NewestFileIn(TextToBytes(folder), [slot, row](std::string_view candidate) {
            return IsHtmlReportName(BytesToText(candidate), slot, row);
        });
    return name.empty() ? Text() : folder + BytesToText(name);
}

QMenu* TFMmain::RowMenu(int32_t slot, int32_t row) {
    auto* menu = new QMenu(this);
    const Text report = LastReport(slot, row);
    const auto add = [this, menu](const QString& label, const Text& page) {
        QAction* action = menu->addAction(label);
        action->setEnabled(!page.empty() && RegularFileExists(TextToBytes(page)));
        const QUrl url = FileUrl(page);
        connect(action, &QAction::triggered, this, [this, url] { OpenPage(url); });
    };
    add(QStringLiteral("レポートを開く"), report);
    add(QStringLiteral("マップを開く"), report.empty() ? Text() : MapPagePath(report));
    return menu;
}

void TFMmain::OpenPage(const QUrl& page) {
    // False only when no opener could be started; a browser that fails later tells itself.
    if (!QDesktopServices::openUrl(page))
        QMessageBox::warning(this, QStringLiteral("Volumetra"),
                             QStringLiteral("ブラウザで開けませんでした。"));
}
