// Whether the session has a display, and the choice of a drawing platform without one.
#pragma once

// True when DISPLAY or WAYLAND_DISPLAY names a display.
bool HasDisplay();
// Without a display and without QT_QPA_PLATFORM set, sets it to the offscreen platform, so
// the window program runs (as from cron) rather than failing to connect. True when it did.
bool ChooseOffscreenWithoutDisplay();
