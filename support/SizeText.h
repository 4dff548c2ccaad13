// Byte counts as short texts for people to read: a number and a unit of 1024 ("B" to "TB"),
// with the thousands separator and decimal point of the user's locale.
#pragma once

#include "platform/Text.h"

#include <string>

#include <cstdint>

struct SizeSeparators {
    Text thousands;
    Text decimal;
};

// The user's LC_NUMERIC separators, read once per process.
const SizeSeparators& UserSizeSeparators();

// `digits` with `separator` between groups of three from the right.
void AppendGrouped(Text& out, const std::string& digits, const Text& separator);

// The number text of `bytes`; `unitText` receives "B", "KB", "MB", "GB" or "TB". unitIndex 0
// picks the unit (moving up once the number reaches 1000), 1 to 4 fix "B" to "GB", any other
// value "TB". A negative count gives two empty texts.
Text SizeText(double bytes, int32_t unitIndex, Text& unitText);
Text SizeText(double bytes, int32_t unitIndex, Text& unitText, const SizeSeparators& separators);

// The number and unit of `bytes` (unit picked as by unitIndex 0) with `between` them: "1.25GB"
// as the pages write it, "1.25 GB" with a blank.
Text SizeWithUnit(double bytes, TextView between = TextView());
