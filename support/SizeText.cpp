#include "support/SizeText.h"

#include "platform/Locale.h"
#include "platform/NameCodec.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr int kBytes = 1;
constexpr int kLastUnit = 5; // "TB"
const char16_t* const kUnitTexts[] = {u"", u"B", u"KB", u"MB", u"GB", u"TB"};

// A count in unit u is the count times 2^-shift.
int ShiftOf(int unit) {
    return 10 * (unit - 1);
}

struct Rounded {
    std::string whole;       // decimal digits
    unsigned hundredths = 0; // 0 when rounded to a whole number
};

// bytes × 2^-shift rounded to a whole number or a hundredth, a half away from zero. Computed
// on the exact binary value: multiplying by 100 in doubles could turn a tie into a near-tie.
Rounded RoundScaled(double bytes, int shift, bool toHundredths) {
    const uint64_t multiplier = toHundredths ? 100 : 1;
    int exponent = 0;
    const double fraction = std::frexp(bytes, &exponent);
    const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    const int scale = exponent - 53 - shift; // the value is mantissa × 2^scale
    if (scale >= 0) {
        // Already a whole number; its digits may run past any integer type.
        char buffer[400];
        auto printed = std::to_chars(buffer, buffer + sizeof buffer, std::ldexp(bytes, -shift),
                                     std::chars_format::fixed, 0);
        return {std::string(buffer, printed.ptr), 0};
    }
    const uint64_t scaled = mantissa * multiplier; // below 2^60
    const int dropped = -scale;
    uint64_t units = 0;
    if (dropped < 64) {
        units = scaled >> dropped;
        const uint64_t rest = scaled & ((uint64_t{1} << dropped) - 1);
        if (rest >= (uint64_t{1} << (dropped - 1))) ++units;
    }
    return {std::to_string(units / multiplier), static_cast<unsigned>(units % multiplier)};
}

} // namespace

void AppendGrouped(Text& out, const std::string& digits, const Text& separator) {
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += static_cast<char16_t>(digits[i]);
    }
}

const SizeSeparators& UserSizeSeparators() {
    static const SizeSeparators separators = [] {
        NumericSeparators user = UserNumericSeparators();
        return SizeSeparators{BytesToText(user.thousands), BytesToText(user.decimal)};
    }();
    return separators;
}

Text SizeText(double bytes, int32_t unitIndex, Text& unitText) {
    return SizeText(bytes, unitIndex, unitText, UserSizeSeparators());
}

Text SizeText(double bytes, int32_t unitIndex, Text& unitText, const SizeSeparators& separators) {
    unitText.clear();
    // Infinities and NaN are no byte counts either, and have no digits to round.
    if (bytes < 0 || !std::isfinite(bytes)) return Text();

    int unit = unitIndex >= 1 && unitIndex <= 4 ? unitIndex : kLastUnit;
    if (unitIndex == 0) {
        // At most three digits before the point while a larger unit is left.
        unit = kBytes;
        while (unit < kLastUnit && std::ldexp(bytes, -ShiftOf(unit)) >= 1000) ++unit;
    }
    unitText = kUnitTexts[unit];

    const Rounded rounded = RoundScaled(bytes, ShiftOf(unit), unit != kBytes);
    Text number;
    number.reserve(rounded.whole.size() * 2 + 4);
    AppendGrouped(number, rounded.whole, separators.thousands);
    if (unit != kBytes) {
        number += separators.decimal;
        number += static_cast<char16_t>(u'0' + rounded.hundredths / 10);
        number += static_cast<char16_t>(u'0' + rounded.hundredths % 10);
    }
    return number;
}

Text SizeWithUnit(double bytes, TextView between) {
    Text unit;
    Text out = SizeText(bytes, 0, unit);
    out += between;
    out += unit;
    return out;
}
