/*
 * Sets LC_CTYPE for the whole process and asks wcwidth, whose answers follow that locale.
 */
#include "platform/CharacterWidth.h"

#include <clocale>
#include <cstring>
#include <cwchar>
#include <langinfo.h>

void UseUserCharacterSet() {
    if (std::setlocale(LC_CTYPE, "") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
        return;
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

int CharacterWidth(char32_t code) {
    const int width = wcwidth(static_cast<wchar_t>(code));
    // wcwidth gives -1 for a character it cannot print.
    return width < 0 ? 1 : width;
}
