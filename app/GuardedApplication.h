// The application object, which shows an error that escapes the event loop in an error box
// instead of ending the program.
#pragma once

#include <QApplication>

class GuardedApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
    // Shows the exception being handled in an error box; call only inside a catch block.
    static void ShowCaughtError();
};
