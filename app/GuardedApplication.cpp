#include "app/GuardedApplication.h"

#include <QMessageBox>

#include <exception>

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCaughtError();
    }
    return false;
}

void GuardedApplication::ShowCaughtError() {
    QString message;
    try {
        throw;
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
    }
    // The application's title; not set as Qt's display name, which X11 and Wayland would append
    // to the window's own caption.
    QMessageBox::critical(nullptr, QStringLiteral("- Volumetra -"), message);
}
