#include "app/GuardedApplication.h"

#include <QMessageBox>

#include <exception>

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowError(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowError(QString());
    }
    return false;
}

void GuardedApplication::ShowError(const QString& message) {
    // The application's title; not set as Qt's display name, which X11 and Wayland would append
    // to the window's own caption.
    QMessageBox::critical(nullptr, QStringLiteral("- Volumetra -"), message);
}
