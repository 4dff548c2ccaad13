// Writing a code point as UTF-8: the one encoder the name codec, the history's names and the
// JSON reader share.
#pragma once

#include <string>

// Appends `code` (at most U+10FFFF) as its UTF-8 bytes. A surrogate code is written as its own
// three bytes, as the history stores a lone one; callers that must not write it check first.
void AppendUtf8(char32_t code, std::string& out);
