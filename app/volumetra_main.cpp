// The program users start: the window with its four survey slots.
#include "app/GuardedApplication.h"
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

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            WriteAll(1, "volumetra " VOLUMETRA_VERSION "\n");
            return 0;
        }
    }
    // Without a display Qt would abort at start; offscreen it still surveys, reports and
    // ends by its settings, as from cron.
    if (ChooseOffscreenWithoutDisplay() && IsTerminal(2))
        WriteAll(2, "volumetra: no display (DISPLAY, WAYLAND_DISPLAY); running offscreen\n");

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
