// Text for people on a terminal or in a table: one line stays one line.
#pragma once

#include "support/Text.h"

#include <string>

// UTF-8 of `text`; a control character, whether raw (U+0001..U+001F, U+007F) or carried as the
// lone code unit U+DC00 + byte as result lines hold it, shows as its Control Picture (U+2400 +
// code, U+2421 for DEL); an undecodable byte (U+DC80..U+DCFF) goes out as the byte it was.
std::string PersonText(TextView text);
