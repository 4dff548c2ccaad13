// Text for people on a terminal or in a table: one line stays one line.
#pragma once

#include "platform/Text.h"

#include <string>
#include <string_view>

// UTF-8 of `text`; a control character, whether raw (U+0001..U+001F, U+007F) or carried as the
// lone code unit U+DC00 + byte as result lines hold it, shows as its Control Picture (U+2400 +
// code, U+2421 for DEL); an undecodable byte (U+DC80..U+DCFF) goes out as the byte it was.
std::string PersonText(TextView text);

// `utf8` with the C1 controls that a terminal would obey made visible: U+0080..U+009F as
// "\u0080".."\u009F", and a lone byte 0x80..0x9F (part of no character) as "\x80".."\x9F".
std::string TerminalSafe(std::string_view utf8);

// Writes `utf8` whole to `fd`, made TerminalSafe when `fd` is a terminal; a pipe or a file gets
// the bytes exactly. False with errno set when the write fails.
bool WriteForPeople(int fd, std::string_view utf8);
