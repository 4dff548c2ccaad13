/*
 * Judges the session by environment variables alone, an empty one counting as unset; the choice
 * must precede creating the Qt application, which reads it.
 */
#include "platform/Display.h"

#include <cstdlib>

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

} // namespace

bool HasDisplay() {
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

bool ChooseOffscreenWithoutDisplay() {
    if (HasDisplay() || IsSet("QT_QPA_PLATFORM")) return false;
    return setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0;
}
