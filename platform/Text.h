// The program's text type: UTF-16 code units, as every file format it writes is defined.
#pragma once

#include <string>
#include <string_view>

using Text = std::u16string;
using TextView = std::u16string_view;
