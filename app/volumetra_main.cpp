// The program users start: the window with its four survey slots.
#include "app/GuardedApplication.h"
#include "app/SettingRecord.h"
#include "app/SettingsFile.h"
#include "app/TFMmain.h"
#include "platform/CloseSignals.h"
#include "platform/Console.h"
#include "platform/DescriptorLimit.h"
#include "platform/Display.h"
#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "support/Version.h"

#include <QSocketNotifier>

#include <cstring>
#include <memory>

namespace {

const char kUsage[] =
    "usage: volumetra [NOAUTO] [NOHIDE] [Qt options]\n"
    "       volumetra --help | --version\n"
    "\n"
    "Opens the window with four survey slots: F1 to F4 run or stop one slot, F5 all.\n"
    "\n"
    "  NOAUTO     do not run every slot at the start (whole word, any case; kept in\n"
    "             the settings)\n"
    "  NOHIDE     do not hide the window while it surveys (likewise)\n"
    "  --help     show this help\n"
    "  --version  show the version\n"
    "\n"
    "Without a display it runs offscreen only to auto-run: with auto-run, hiding and\n"
    "quitting set in its settings it surveys, reports and exits, as a cron job.\n"
    "volumetra-survey surveys a folder without a window.\n";

const char kNoDisplay[] =
    "volumetra: no display (DISPLAY, WAYLAND_DISPLAY) and auto-run is off: the window cannot\n"
    "be used. Survey without a window with volumetra-survey, or set auto-run, hiding and\n"
    "quitting in the settings to run this program from cron.\n";

} // namespace

int main(int argc, char** argv) {
    // Answered before Qt is made, which would wait for a display or idle offscreen.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            WriteAll(1, kUsage);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            WriteAll(1, "volumetra " VOLUMETRA_VERSION "\n");
            return 0;
        }
    }
    // Without a display Qt would abort at start; offscreen it still surveys, reports and
    // ends by its settings, as from cron.
    const bool offscreen = ChooseOffscreenWithoutDisplay();

    // Before anything else, so a signal during start-up still closes in order.
    const int signalPipe = OpenCloseSignalPipe();
    // Four slots of pooled walks keep more folders open at once than the usual soft limit.
    RaiseDescriptorLimit();

    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("volumetra"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The window decides when the program ends, hidden or not.
    QApplication::setQuitOnLastWindowClosed(false);

    // QApplication has taken its own arguments (-platform and the like) out of argv.
    std::vector<Text> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(BytesToText(argv[i]));

    std::unique_ptr<TFMmain> window;
    try {
        window = std::make_unique<TFMmain>(ProgramBasePath(), arguments);
    } catch (...) {
        GuardedApplication::ShowCaughtError();
        return 1;
    }
    if (offscreen) {
        // Nobody could see the window nor close it: without its auto-run it would idle for good.
        if (window->model.settings.autoRun == 0) {
            WriteAll(2, kNoDisplay);
            return 1;
        }
        if (IsTerminal(2))
            WriteAll(2, "volumetra: no display (DISPLAY, WAYLAND_DISPLAY); running offscreen\n");
    }
    QObject::connect(window.get(), &TFMmain::Ended, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (signalPipe >= 0) {
        signalNotifier = std::make_unique<QSocketNotifier>(signalPipe, QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, window.get(), [&] {
            if (DrainCloseSignalPipe(signalPipe)) window->CloseBySignal();
        });
    }

    window->ShowAtStart();
    return QApplication::exec();
}
