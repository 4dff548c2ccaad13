// A notice on the desktop's notification service, for desktops without a tray to show a
// balloon. Does nothing when no service runs.
#pragma once

class QString;

void ShowDesktopNotice(const QString& title, const QString& text, int timeoutMilliseconds);
