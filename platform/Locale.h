// The user's locale settings the program reads from the environment.
#pragma once

#include <string>

// ICU locale id for ordering names ("ja_JP" from LC_ALL, LC_COLLATE or LANG); empty for the
// root order when the locale is C or POSIX or unset.
std::string CollationLocale();
