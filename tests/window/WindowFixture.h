// A scratch folder with a settings file for one window, and the helpers that drive it.
#pragma once

#include "app/TFMmain.h"
#include "platform/NameCodec.h"
#include "tests/TestTree.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class FolderSurvey;
class QWidget;

// A window whose surveys wait to be released: a test sees them running for as long as it
// needs, and a stop asked for meanwhile reaches the walk before it begins.
class HeldWindow : public TFMmain {
  public:
    using TFMmain::TFMmain;
    void LaunchSurvey(FolderSurvey& survey) override;
    // Starts the held survey of `slot`, or of every slot for 0.
    void Release(int slot = 0);

  private:
    std::vector<FolderSurvey*> held_;
};

class WindowFixture {
  public:
    WindowFixture();

    TestTree tree;
    std::string basePath; // tree.Root() + "volumetra"

    // The settings file, written as the program writes it (UTF-16LE, mark, CR LF).
    void WriteSettings(const std::vector<std::string>& lines) const;
    void WriteSettingsBytes(const std::string& bytes) const;
    // Its lines as UTF-8; empty when missing. Fails the test on a malformed file.
    std::vector<std::string> ReadSettings() const;
    // A file the program wrote (UTF-16LE, mark, CR LF) as UTF-8 lines.
    static std::vector<std::string> ReadProgramFile(const std::string& path);

    TFMmain& Open(const std::vector<std::string>& arguments = {});
    HeldWindow& OpenHeld(const std::vector<std::string>& arguments = {});
    // A window of the test's own kind, opened as Open opens the program's.
    template <class Window> Window& OpenAs(const std::vector<std::string>& arguments = {}) {
        window_.reset();
        return static_cast<Window&>(
            Show(std::make_unique<Window>(BytesToText(basePath), Words(arguments))));
    }
    TFMmain& window() { return *window_; }
    bool ended = false;

  private:
    std::vector<Text> Words(const std::vector<std::string>& arguments) const;
    TFMmain& Show(std::unique_ptr<TFMmain> window);
    std::unique_ptr<TFMmain> window_;
};

// Waits while events run, until `done` holds or `milliseconds` pass; true when it held.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 20000);
// Waits for the running surveys to end, then runs one poll as the timer would.
void Tick(TFMmain& window);
// Runs `answer` on the next modal widget that opens (a question or a folder picker).
void OnNextModal(const std::function<void(QWidget*)>& answer);
std::string Utf8(const QString& text);
bool FileExists(const std::string& path);
// Names in `folder` that begin with `prefix`.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix);
