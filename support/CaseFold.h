// Names compared without regard to case, as people search for them.
#pragma once

#include <string>
#include <string_view>

// `bytes` with its case folded: ASCII by hand, beyond it by Unicode's rules; bytes that are no
// UTF-8 stay as they are.
std::string FoldCase(std::string_view bytes);
