// The user's locale settings the program reads from the environment.
#pragma once

#include <string>

// ICU locale id for ordering names ("ja_JP" from LC_ALL, LC_COLLATE or LANG); empty for the
// root order when the locale is C or POSIX or unset.
std::string CollationLocale();

// Thousands separator and decimal point of number texts, in UTF-8.
struct NumericSeparators {
    std::string thousands;
    std::string decimal;
};
// Those of the named locale ("de_DE.UTF-8"); "," and "." when it gives no thousands separator
// (C, POSIX) or is not installed.
NumericSeparators NumericSeparatorsOf(const std::string& localeName);
// Those of the user's LC_NUMERIC (LC_ALL, LC_NUMERIC or LANG), read afresh on every call.
NumericSeparators UserNumericSeparators();
