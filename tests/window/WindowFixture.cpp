/*
 * Gives window tests a settings file in a scratch folder, opens a window on it and drives it from
 * the test's own thread. Text goes out as UTF-16LE and is read back as UTF-8 lines, with format
 * errors reported as test failures. The open calls build a window and hand it to Show, which keeps
 * it as the fixture's single current window. Since the event loop runs only while a helper waits,
 * progress comes through WaitFor and Tick, and an answer to a modal must be registered before the
 * action that opens it.
 */
#include "tests/window/WindowFixture.h"

#include "app/QtText.h"
#include "platform/NameCodec.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// The single line "a" becomes FF FE 61 00 0D 00 0A 00; an empty list still yields the two-byte
// mark.
std::string ToUtf16File(const std::vector<std::string>& lines) {
    Text text;
    for (const std::string& line : lines) text += BytesToText(line) + u"\r\n";
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

} // namespace

WindowFixture::WindowFixture() : basePath(tree.Root() + "volumetra") {}

void WindowFixture::WriteSettings(const std::vector<std::string>& lines) const {
    WriteSettingsBytes(ToUtf16File(lines));
}

void WindowFixture::WriteSettingsBytes(const std::string& bytes) const {
    FILE* file = std::fopen((basePath + "_set.txt").c_str(), "wb");
    // ASSERT_NE returns from the enclosing function on failure, so this function has to stay void;
    // its caller carries on.
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

std::vector<std::string> WindowFixture::ReadSettings() const {
    return ReadProgramFile(basePath + "_set.txt");
}

std::vector<std::string> WindowFixture::ReadProgramFile(const std::string& path) {
    std::vector<std::string> lines;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return lines;
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << path;
    EXPECT_EQ(bytes.size() % 2, 0u) << path;
    Text text;
    // Starts past the mark and ignores an odd trailing byte. The unsigned casts keep bytes from
    // 0x80 up from sign-extending into the other half of the unit.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (!text.empty()) {
        EXPECT_EQ(text.substr(text.size() - 2), u"\r\n") << path << ": last line unterminated";
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(u"\r\n", start);
        // An unterminated last line is still returned: "a", CR LF, CR LF, "b" gives "a", "" and
        // "b".
        if (end == Text::npos) end = text.size();
        lines.push_back(TextToBytes(TextView(text).substr(start, end - start)));
        start = end + 2;
    }
    return lines;
}

std::vector<Text> WindowFixture::Words(const std::vector<std::string>& arguments) const {
    std::vector<Text> words;
    for (const std::string& word : arguments) words.push_back(BytesToText(word));
    return words;
}

TFMmain& WindowFixture::Open(const std::vector<std::string>& arguments) {
    // Destroys the previous window before the next is constructed, so two never share basePath.
    window_.reset();
    return Show(std::make_unique<TFMmain>(BytesToText(basePath), Words(arguments)));
}

HeldWindow& WindowFixture::OpenHeld(const std::vector<std::string>& arguments) {
    window_.reset();
    return static_cast<HeldWindow&>(
        Show(std::make_unique<HeldWindow>(BytesToText(basePath), Words(arguments))));
}

TFMmain& WindowFixture::Show(std::unique_ptr<TFMmain> window) {
    window_ = std::move(window);
    // Connected before ShowAtStart so that an Ended emitted during startup is recorded too.
    QObject::connect(window_.get(), &TFMmain::Ended, [this] { ended = true; });
    window_->ShowAtStart();
    if (!window_->WindowHidden()) {
        window_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get(), 2000));
    }
    return *window_;
}

void HeldWindow::LaunchSurvey(FolderSurvey& survey) {
    held_.push_back(&survey);
}

void HeldWindow::Release(int slot) {
    std::vector<FolderSurvey*> still;
    for (FolderSurvey* survey : held_) {
        // A survey the window has dropped meanwhile is forgotten.
        const int owner = model.SlotOf(survey);
        // With slots 1 and 3 held, Release(3) starts the second and keeps the first for a later
        // call.
        if (owner != 0 && (slot == 0 || slot == owner))
            survey->Start();
        else if (owner != 0)
            still.push_back(survey);
    }
    held_ = still;
}

bool WaitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // The condition is tested before the clock, so it is checked at least once even with a
        // limit of 0.
        if (clock.elapsed() > milliseconds) return false;
        QTest::qWait(10);
    }
    return true;
}

void Tick(TFMmain& window) {
    EXPECT_TRUE(WaitFor([&window] {
        // An empty slot counts as finished. After a timeout the expectation fails, yet the poll
        // below still runs.
        for (int slot = 1; slot <= 4; ++slot)
            if (window.model.slotThread[slot] && !window.model.slotThread[slot]->Finished())
                return false;
        return true;
    }));
    window.TMtimerTimer();
}

void OnNextModal(const std::function<void(QWidget*)>& answer) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        // Stopped before answering, because the answer may run events and a live timer would fire
        // again; deleteLater because this lambda runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

std::string Utf8(const QString& text) {
    return TextToBytes(FromQString(text));
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    // Bare names in directory order, unsorted; rfind from position 0 matches only at the start.
    while (dirent* entry = readdir(dir))
        if (std::string(entry->d_name).rfind(prefix, 0) == 0) names.push_back(entry->d_name);
    closedir(dir);
    return names;
}
