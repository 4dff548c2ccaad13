// Free functions that split, join, trim, cut, case-map and convert texts.
// None keeps state; an output argument may be the same variable as an input.
#pragma once

#include "platform/Text.h"

#include <cstdint>
#include <initializer_list>

// Head of `text` before the first `separator` (exact code units); the part after it goes to
// `rest`. Without the separator (or with an empty one) the head is the whole text, rest empty.
Text SplitAtFirst(const Text& text, TextView separator, Text* rest = nullptr);
// The same at the last `separator`: for lines whose final fields never hold it.
Text SplitAtLast(const Text& text, TextView separator, Text* rest = nullptr);
Text SplitNameValue(const Text& text, Text* rest = nullptr);
Text ValueOfPair(const Text& text);
Text JoinNameValue(const Text& name, const Text& value);

Text LeftText(const Text& text, int32_t n);
Text RightText(const Text& text, int32_t n);

// Strips blanks, control characters and ideographic spaces from both ends.
Text TrimWide(const Text& text);
// Strips only characters with code 32 or below from both ends.
Text TrimBlanks(const Text& text);
// Unicode simple upper-case mapping of every code point.
Text UpperText(const Text& text);

// General notation with at most 15 significant digits, "." as decimal point.
Text FloatToText(double value);
// The number the whole text spells, else `fallback`.
double TextToFloatDef(const Text& text, double fallback);
// Decimal, or hexadecimal after "$", "x" or "0x"; optional sign and leading blanks; 32-bit.
bool TextToInt(const Text& text, int32_t* value);
Text IntToText(int64_t value);
// Decimal with leading zeros up to `width` digits: Digits(7, 2) is "07".
Text Digits(int32_t value, int32_t width);
// The same texts appended to `out`, for callers that build long lines.
void AppendIntText(Text& out, int64_t value);
void AppendFloatText(Text& out, double value);

// printf-style: literal text, "%d" for the next argument, "%%" for "%".
Text FormatText(TextView format, std::initializer_list<int32_t> arguments = {});
