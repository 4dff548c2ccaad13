// Control characters in names: which codes they are, how a line carries one (the lone code unit
// U+DC00 + code, as an undecodable byte is carried), and the Control Picture people see for one.
#pragma once

#include "platform/Text.h"

#include <cstddef>
#include <cstdint>

// 0x01..0x1F and DEL.
inline bool IsControlCode(uint32_t code) {
    return (code >= 0x01 && code <= 0x1F) || code == 0x7F;
}

// The control code carried at text[i], or 0 when it carries none: the second half of a character
// beyond the BMP is that character, not a carried code.
char16_t CarriedControl(TextView text, size_t i);

// Carries every raw control character of `text` from `from` on.
void CarryControls(Text& text, size_t from = 0);

// U+2400 + code, U+2421 for DEL.
char16_t ControlPicture(char16_t code);
