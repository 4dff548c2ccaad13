// Names compared without regard to case, as people search for them and as kinds of files are
// told apart.
#pragma once

#include <string>
#include <string_view>

// `bytes` with its case folded into `out` (its room kept, for loops): ASCII by hand, beyond it
// by Unicode's rules; bytes that are no UTF-8 stay as they are.
void FoldCase(std::string_view bytes, std::string& out);
