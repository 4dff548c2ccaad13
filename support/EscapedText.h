// The backslash form of names in text that programs read back (the UTF-8 result lines, the
// comparison's TSV): every name keeps one line and one cell, and reads back as itself.
#pragma once

#include "platform/Text.h"

#include <string>

// UTF-8 of `text` with a control character, raw or carried as the lone code unit U+DC00 + code,
// as \t, \n, \r or \xNN, and a backslash as \\; an undecodable byte goes out as the byte it was.
void AppendEscapedUtf8(std::string& out, TextView text);

// Undoes those escapes in decoded text, giving control characters in the carried form; a raw
// control character is carried too. A backslash that starts no escape stands for itself.
void UndoEscapes(Text& text);
