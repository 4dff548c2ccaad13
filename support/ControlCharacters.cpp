/*
 * Finds, makes and pictures control codes carried in names: a tab (0x09) is held as 0xDC09 and
 * shown as U+2409.
 */
#include "support/ControlCharacters.h"

char16_t CarriedControl(TextView text, size_t i) {
    const char16_t u = text[i];
    if (u < 0xDC01 || u > 0xDC7F || !IsControlCode(u - 0xDC00u)) return 0;
    // After a high surrogate this unit completes a pair: D83D DC09 holds no tab.
    if (i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF) return 0;
    return static_cast<char16_t>(u - 0xDC00);
}

void CarryControls(Text& text, size_t from) {
    for (size_t i = from; i < text.size(); ++i)
        if (IsControlCode(text[i])) text[i] = static_cast<char16_t>(0xDC00 + text[i]);
}

char16_t ControlPicture(char16_t code) {
    return code == 0x7F ? char16_t{0x2421} : static_cast<char16_t>(0x2400 + code);
}
