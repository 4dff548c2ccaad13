// The survey slots and their scheduling: the poll, run and stop, and the controls' refresh.
#include "app/TFMmain.h"

#include "app/DesktopNotice.h"
#include "app/HistoryRecording.h"
#include "app/QtText.h"
#include "app/SettingRecord.h"
#include "app/SurveyOutcome.h"
#include "run/FolderSurvey.h"
#include "support/TextHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>

#include <system_error>

namespace {

// Runs up to four surveys side by side, one per slot, each slot working down its rows one at a
// time. `model.slotRow` steers it: 0 asks for a start, 1 to 8 is the row in hand, and `kIdleRow`
// means idle or, while a survey is still held, stopping. The click handlers only set that value
// and then call the poll, which starts, finishes and releases surveys. After each pass
// `RefreshSlots` redraws the controls from the model, and the handlers and the poll read button
// text, tag and enabled state back as their picture of what runs.
const QColor kMaroon(128, 0, 0);

// Leaves the Disabled group alone, so a button that can't be pressed keeps its greyed text.
void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    widget->setPalette(palette);
}

QString Counts(const FolderSurvey& survey) {
    const QLocale locale;
    return QStringLiteral("フォルダ %1 ／ ファイル %2")
        .arg(locale.toString(static_cast<qlonglong>(survey.FoldersSurveyed())),
             locale.toString(static_cast<qlonglong>(survey.FilesSurveyed())));
}

} // namespace

std::unique_ptr<FolderSurvey> TFMmain::StartSurvey(int32_t slot, int32_t row) {
    std::unique_ptr<FolderSurvey> survey = model.PrepareSurvey(slot, row);
    // Only the launch is guarded: an exception from preparing the survey goes on to the caller. On
    // a failed launch the prepared survey is destroyed here and the slot stays empty.
    try {
        LaunchSurvey(*survey);
    } catch (const std::system_error&) {
        // No thread to be had: the row is passed over, the slot goes on with the next.
        return nullptr;
    }
    return survey;
}

void TFMmain::LaunchSurvey(FolderSurvey& survey) {
    survey.Start();
}

// Destroys the survey and hands back null, so the poll can release a slot's survey and empty the
// slot in one assignment.
std::unique_ptr<FolderSurvey> TFMmain::FreeSurvey(std::unique_ptr<FolderSurvey> survey) {
    survey.reset();
    return nullptr;
}

void TFMmain::TMtimerTimer() {
    if (closed_) return;
    // Off for the length of the pass; it is started again at the end only if a survey is still
    // held.
    TMtimer->stop();
    const SettingRecord& s = model.settings;
    for (int32_t slot = 1; slot <= 4; ++slot) {
        // References into the model: assigning `t` or `r` below changes the slot itself.
        std::unique_ptr<FolderSurvey>& t = model.slotThread[slot];
        int32_t& r = model.slotRow[slot];
        // A stop only asks. The survey stays in its slot, and is asked again on each pass, until
        // it reports itself finished.
        if (t && r == kIdleRow) t->RequestStop();
        if (t && t->Finished()) {
            SurveyOutcome outcome;
            outcome.folder = t->folderPath;
            outcome.stopped = r == kIdleRow;
            outcome.rootReason = t->Problems().RootReason();
            // A root that could not be read is told by its own reason, so it is taken out of the
            // count: 3 problems including the root give 2 unreadable.
            outcome.unreadable = t->Problems().Count() - (outcome.rootReason != 0 ? 1 : 0);
            outcome.saveError = t->SaveError();
            const AfterSurveyOutcome after =
                FinishSurvey(*t, outcome.stopped, model.WantsOf(slot, r));
            outcome.report = after.report;
            outcome.reportError = after.reportError;
            outcome.map = after.map;
            outcome.mapError = after.mapError;
            if (after.report == PageOutcome::Written)
                model.writtenReport[slot][r] = after.reportPath;
            const QString told = OutcomeText(outcome);
            // The counts are read from the survey, so this has to come before it is released
            // below.
            slotOutcome_[slot] << told + QStringLiteral("\n") + Counts(*t);
            RecordWindowSurvey(*t, outcome.stopped, after.diffPage);
            t = FreeSurvey(std::move(t));
            if (s.notifyDone != 0 && r >= 1 && r <= 8 && !s.surveyPath[slot][r].empty())
                ShowNotice(told);
        }
        // Also reached right after a release, so the next row starts in the same pass. With only
        // rows 3 and 5 filled, `r` goes from 0 to 3, then to 5, then runs out at 8 and turns idle
        // below. A stopped slot holds `kIdleRow` and starts nothing more.
        if (!t && r >= 0 && r <= 7) {
            while (r < 8) {
                ++r;
                if (!s.surveyPath[slot][r].empty()) {
                    t = StartSurvey(slot, r);
                    break;
                }
            }
        }
        if (!t && r >= 8 && r != kIdleRow) r = kIdleRow;
    }
    // Must come before the checks below: it enables the grids only when no survey is left, and
    // `SGlist1` then serves as the busy flag.
    RefreshSlots();
    if (SGlist1->isEnabled())
        SGlist1->setFocus();
    else
        PLsets->setFocus();
    if (!SGlist1->isEnabled()) {
        TMtimer->start();
        TMtips->start();
    } else {
        TMtips->stop();
    }
    // An inactive timer means that no survey is left; a window the user can see is not closed.
    if (WindowHidden() && s.quitWhenDone != 0 && !TMtimer->isActive()) close();
}

void TFMmain::BTexec1Click(QPushButton* button) {
    if (closed_) return;
    const int32_t slot = button->property("tag").toInt();
    // `RefreshSlots` blanks the button of a slot with nothing listed, so the click leads to the
    // grid where a folder can be entered.
    if (button->text().isEmpty()) {
        slotGrid[slot]->setFocus();
        return;
    }
    // The same button stops a slot that holds a survey and starts one that doesn't.
    model.slotRow[slot] = model.slotThread[slot] ? kIdleRow : 0;
    if (model.slotRow[slot] == 0) slotOutcome_[slot].clear();
    CollectSettings();
    if (model.settings.hideOnRun != 0 && model.slotRow[slot] != kIdleRow) BThideClick();
    // Polls at once, so the start or stop doesn't wait for the next tick.
    TMtimerTimer();
}

void TFMmain::BTexecClick() {
    if (closed_) return;
    CollectSettings();
    // The tag was set by the last `RefreshSlots`: 1 while any survey runs, when the click stops
    // all slots, else 0.
    const int tag = BTexec->property("tag").toInt();
    if (model.settings.hideOnRun != 0 && tag == 0) BThideClick();
    for (int32_t slot = 1; slot <= 4; ++slot) {
        if (tag != 0)
            model.slotRow[slot] = kIdleRow;
        else if (model.slotRow[slot] == kIdleRow) {
            model.slotRow[slot] = 0;
            slotOutcome_[slot].clear();
        }
    }
    TMtimerTimer();
}

void TFMmain::TMgoTimer() {
    // Fires once, then acts as a press of `BTexec`.
    TMgo->stop();
    BTexecClick();
}

void TFMmain::SGlistSetEditText(QTableWidget* grid, int32_t, int32_t row, const Text& value) {
    const int32_t slot = grid->property("tag").toInt();
    if (slot < 1 || slot > 4 || row < 1 || row > 8) return;
    model.settings.surveyPath[slot][row] = value;
    RefreshSlots();
}

void TFMmain::RefreshSlots() {
    const bool anyBusy = model.AnySurvey();
    const QColor face = palette().color(QPalette::Window);
    const QColor window = palette().color(QPalette::Base);
    bool stuck = false;
    bool runnable = false;
    for (int32_t slot = 1; slot <= 4; ++slot) {
        const bool busy = static_cast<bool>(model.slotThread[slot]);
        const bool listed = model.Listed(slot);
        QProgressBar* bar = slotBar[slot];
        QPushButton* button = slotButton[slot];
        QTableWidget* grid = slotGrid[slot];
        QComboBox* box = slotCpuBox[slot];

        bar->setRange(0, busy ? 0 : 100); // 0..0: marquee
        SetTextColour(button, QPalette::ButtonText, busy ? kMaroon : QColor(Qt::black));
        // Disabled between a stop request and the survey's end, so the slot can't be set to start
        // again meanwhile.
        button->setEnabled(listed && !(busy && model.slotRow[slot] == kIdleRow));
        button->setText(!listed ? QString()
                                : ToQString(FormatText(busy ? u"F%d中止" : u"F%d実行", {slot})));
        grid->setEnabled(!anyBusy);
        // Reads the button text set just above, so the order matters: while surveys run, slots
        // that are busy or have nothing listed take the window's colour.
        const bool faceBackground = busy || (anyBusy && button->text().isEmpty());
        QPalette gridPalette = grid->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            gridPalette.setColor(group, QPalette::Base, faceBackground ? face : window);
        grid->setPalette(gridPalette);
        if (!grid->isEnabled() && busy && model.slotRow[slot] >= 1 && model.slotRow[slot] <= 8)
            grid->setCurrentCell(model.slotRow[slot] - 1, 0);
        box->setVisible(grid->isEnabled());
        bar->setVisible(!box->isVisible());

        if (!button->text().isEmpty()) {
            runnable = true;
            // One slot still stopping is enough to disable `BTexec` until its survey has ended.
            if (!button->isEnabled()) stuck = true;
        }
    }
    SetTextColour(BTexec, QPalette::ButtonText, anyBusy ? kMaroon : QColor(Qt::black));
    BTexec->setProperty("tag", anyBusy ? 1 : 0);
    BTexec->setText(!runnable ? QString()
                    : anyBusy ? QStringLiteral("F5中止")
                              : QStringLiteral("F5実行"));
    BTexec->setEnabled(runnable && !stuck);

    BTsurv->setEnabled(!anyBusy);
    LLpath->setEnabled(!anyBusy);
    EDpath->setEnabled(!anyBusy);
    ShowProgress();

    const SettingRecord& s = model.settings;
    // With quitting set as well the window stays hidden, since the poll closes it only in that
    // state.
    if (!closed_ && WindowHidden() && s.backWhenDone != 0 && s.quitWhenDone == 0 && !anyBusy)
        TItrayClick();
}

void TFMmain::ShowProgress(bool offerTips) {
    QString tray = QStringLiteral("- Volumetra -");
    for (int32_t slot = 1; slot <= 4; ++slot) {
        const FolderSurvey* survey = model.slotThread[slot].get();
        // The outcomes of this run's surveys so far, kept until the slot runs again.
        QStringList tip = slotOutcome_[slot];
        if (survey != nullptr) tip << Counts(*survey);
        const QString barTip = tip.join(QLatin1Char('\n'));
        slotBar[slot]->setToolTip(barTip);
        FollowTip(slot, barTip, offerTips);
        QStringList boxTip = slotOutcome_[slot];
        // Works on a copy, so the hint doesn't get into the stored outcomes.
        boxTip.prepend(cpuHint_[slot]);
        slotCpuBox[slot]->setToolTip(boxTip.join(QLatin1Char('\n')));
        if (survey != nullptr) tray += QStringLiteral("\nスレッド%1: ").arg(slot) + Counts(*survey);
    }
    TItray->setToolTip(tray);
}

void TFMmain::FollowTip(int32_t slot, const QString& tip, bool offer) {
    QProgressBar* bar = slotBar[slot];
    // Qt shows a tip once, after the pointer has moved; a running slot's counts change under
    // a resting pointer, and its bar may appear under one.
    const QPoint pointer = QCursor::pos();
    const bool resting = model.slotThread[slot] && !closed_ && isActiveWindow() &&
                         !WindowHidden() && bar->isVisible() &&
                         QApplication::widgetAt(pointer) == bar;
    if (!resting) {
        // Forgets the offer once the pointer leaves or the survey ends, so the next rest gets a
        // tip again.
        tipOffered_[slot] = false;
        return;
    }
    // An open tip is redrawn only when its text changed. Marking it as offered keeps a tip that
    // has since closed from popping up again under the same resting pointer.
    if (QToolTip::isVisible()) {
        if (QToolTip::text() != tip) QToolTip::showText(pointer, tip, bar, bar->rect());
        tipOffered_[slot] = true;
    } else if (offer && !tipOffered_[slot]) {
        QToolTip::showText(pointer, tip, bar, bar->rect());
        tipOffered_[slot] = true;
    }
}

void TFMmain::ShowNotice(const QString& text) {
    // Recorded whichever way the notice is then shown.
    lastNotice = text;
    ++noticeCount;
    const QString title = QStringLiteral("- Volumetra -");
    if (trayAvailable_ && TItray->isVisible())
        TItray->showMessage(title, text, QSystemTrayIcon::Information, 5000);
    else
        ShowDesktopNotice(title, text, 5000);
}
