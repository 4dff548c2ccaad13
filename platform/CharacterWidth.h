// How many terminal columns a character takes, by the C library's tables of the user's
// character set, which a wide-character terminal program must choose first.
#pragma once

// Takes the user's character set (LC_CTYPE); where it is no UTF-8 one, C.UTF-8, since names
// are shown as UTF-8. Call once, before the screen starts.
void UseUserCharacterSet();

// Columns `code` takes: 0 for a combining mark, 2 for a wide one, 1 for anything the tables do
// not know, so that no character takes none by mistake.
int CharacterWidth(char32_t code);
