/*
 * Cuts, trims, upper-cases and converts texts, keeping nothing between calls. The splitters all
 * end in SplitAt, which takes a position already found. Numbers are written by AppendIntText and
 * AppendFloatText onto the end of the caller's text, and IntToText, FloatToText, Digits and
 * FormatText build on these two. Numbers are read by TextToFloatDef and TextToInt, which refuse a
 * text with stray characters after the number instead of reading just its front.
 */
#include "support/TextHelpers.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace {

constexpr char16_t kIdeographicSpace = u'\u3000';

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Gives 0 to 15, or -1 for any other character, which TextToInt takes as the end of a valid
// number.
int HexDigitValue(char16_t c) {
    if (IsDigit(c)) return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Appends an ASCII string as code units.
void AppendAscii(Text& out, std::string_view ascii) {
    out.append(ascii.begin(), ascii.end());
}

} // namespace

// The part before the separator found at `at`, the rest after it; all of it when not found.
static Text SplitAt(const Text& text, size_t at, size_t separatorSize, Text* rest) {
    if (at == Text::npos) {
        Text head = text;
        if (rest != nullptr) rest->clear();
        return head;
    }
    // The head is copied before `rest` is written, because `rest` may be the very variable `text`
    // refers to. For "a=b" split at 1 the head is "a" and the rest starts at 2.
    Text head = text.substr(0, at);
    if (rest != nullptr) *rest = text.substr(at + separatorSize);
    return head;
}

Text SplitAtFirst(const Text& text, TextView separator, Text* rest) {
    // find would report an empty separator at 0 and so give an empty head; npos makes the head the
    // whole text instead.
    return SplitAt(text, separator.empty() ? Text::npos : text.find(separator), separator.size(),
                   rest);
}

Text SplitAtLast(const Text& text, TextView separator, Text* rest) {
    // Only a repeated separator makes this differ from SplitAtFirst: "a/b/c" gives "a/b" and "c"
    // here, "a" and "b/c" there.
    return SplitAt(text, separator.empty() ? Text::npos : text.rfind(separator), separator.size(),
                   rest);
}

Text SplitNameValue(const Text& text, Text* rest) {
    return SplitAtFirst(text, u"=", rest);
}

// Empty for "name=" and for a text without "=" alike, so a caller cannot tell them apart. Later
// "=" signs stay in the value: "a=b=c" gives "b=c".
Text ValueOfPair(const Text& text) {
    Text value;
    SplitAtFirst(text, u"=", &value);
    return value;
}

Text JoinNameValue(const Text& name, const Text& value) {
    Text line;
    line.reserve(name.size() + 1 + value.size());
    line += name;
    line += u'=';
    line += value;
    return line;
}

Text LeftText(const Text& text, int32_t n) {
    if (n <= 0) return Text();
    // substr stops at the end of the text, so a larger `n` gives the whole of it. `n` counts
    // UTF-16 code units, not characters.
    return text.substr(0, static_cast<size_t>(n));
}

Text RightText(const Text& text, int32_t n) {
    if (n <= 0) return Text();
    size_t count = static_cast<size_t>(n);
    // Without this test the unsigned subtraction below would wrap for an `n` larger than the text.
    if (count >= text.size()) return text;
    return text.substr(text.size() - count);
}

Text TrimBlanks(const Text& text) {
    // In a text of nothing but blanks `first` runs up to `last`, the second loop has nothing to
    // do, and the result is empty.
    size_t first = 0;
    size_t last = text.size();
    while (first < last && text[first] <= u' ') ++first;
    while (last > first && text[last - 1] <= u' ') --last;
    return text.substr(first, last - first);
}

Text TrimWide(const Text& text) {
    Text current = text;
    // Taking off an ideographic space can uncover blanks, and the other way round, so passes
    // repeat until one changes nothing. Every pass but the last shortens the text, so the loop
    // ends.
    for (;;) {
        Text trimmed = TrimBlanks(current);
        if (!trimmed.empty() && trimmed.front() == kIdeographicSpace) trimmed.erase(0, 1);
        // Tested for empty again, as a text of one ideographic space has just lost it at the
        // front.
        if (!trimmed.empty() && trimmed.back() == kIdeographicSpace) trimmed.pop_back();
        if (trimmed == current) return trimmed;
        current = std::move(trimmed);
    }
}

Text UpperText(const Text& text) {
    Text upper;
    upper.reserve(text.size());
    const char16_t* units = text.data();
    int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // U16_NEXT moves `i` on by one or two units, which is why the loop header has no step. A
        // surrogate without its partner comes out as itself and is copied unchanged.
        U16_NEXT(units, i, length, c);
        UChar32 u = u_toupper(c);
        if (U_IS_BMP(u)) {
            upper += static_cast<char16_t>(u);
        } else {
            upper += static_cast<char16_t>(U16_LEAD(u));
            upper += static_cast<char16_t>(U16_TRAIL(u));
        }
    }
    return upper;
}

// Any finite value other than zero: 15 significant digits, fixed or scientific by its size.
static void AppendGeneralNotation(Text& text, double value) {
    // 15 significant digits as d.dddddddddddddde±x: the digits and the exponent.
    char buffer[64];
    // One digit before the point and 14 after it make the 15. The sign is left out here and
    // written separately below, so `digits` holds digits alone.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                std::chars_format::scientific, 14);
    std::string_view printed(buffer, static_cast<size_t>(result.ptr - buffer));
    size_t mark = printed.find('e');
    std::string digits;
    for (char c : printed.substr(0, mark))
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int exponent = 0;
    std::string_view exponentText = printed.substr(mark + 1);
    if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    // 1234.5 prints with exponent 3 and leaves the digits "12345", so `e` is 4: four digits stand
    // before the point.
    int e = exponent + 1; // the point placed before the first digit

    if (value < 0) text += u'-';
    int count = static_cast<int>(digits.size());
    // 0.0001 has `e` -3 and is still written out, 0.00001 has -4 and becomes "1E-5". At the other
    // end 1e15 has `e` 16 and becomes "1E15".
    if (e > 15 || e < -3) {
        text += static_cast<char16_t>(digits[0]);
        if (count > 1) {
            text += u'.';
            AppendAscii(text, std::string_view(digits).substr(1));
        }
        text += u'E';
        AppendAscii(text, std::to_string(e - 1));
    } else if (e >= 1) {
        // Zeros dropped from the end of `digits` may belong before the point and are put back
        // here: 123456789012340.25 rounds to 15 digits, keeps 14 of them, and has `e` 15.
        for (int i = 0; i < e; ++i) text += i < count ? static_cast<char16_t>(digits[i]) : u'0';
        if (count > e) {
            text += u'.';
            AppendAscii(text, std::string_view(digits).substr(static_cast<size_t>(e)));
        }
    } else {
        text += u"0.";
        // For 0.05 `e` is -1, so one zero goes between "0." and the digit 5.
        text.append(static_cast<size_t>(-e), u'0');
        AppendAscii(text, digits);
    }
}

Text FloatToText(double value) {
    Text text;
    AppendFloatText(text, value);
    return text;
}

void AppendFloatText(Text& out, double value) {
    // Sizes and counts are whole numbers below 10^15: plain digits, and cheap to write.
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        // The bound keeps the value well inside int64_t, and NaN and the infinities fail the test
        // above. Negative zero passes it and is written as "0".
        AppendIntText(out, static_cast<int64_t>(value));
    } else if (!std::isfinite(value)) {
        // Never a size or a count; spelled so that reading it back fails visibly.
        AppendAscii(out, std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF"));
    } else {
        AppendGeneralNotation(out, value);
    }
}

double TextToFloatDef(const Text& text, double fallback) {
    // Check the whole text against: blanks, sign, digits, [. digits], [E sign digits], blanks.
    size_t i = 0;
    size_t n = text.size();
    // Returns how many digits it passed, so that the caller can tell a missing number from a
    // present one.
    auto skipDigits = [&] {
        size_t start = i;
        while (i < n && IsDigit(text[i])) ++i;
        return i - start;
    };
    while (i < n && text[i] == u' ') ++i;
    size_t numberStart = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
    size_t mantissaDigits = skipDigits();
    bool point = false;
    if (i < n && text[i] == u'.') {
        point = true;
        ++i;
        mantissaDigits += skipDigits();
    }
    // A point is enough to go on: "5.", ".5" and "." pass, while "", "+" and "E5" give the
    // fallback.
    if (mantissaDigits == 0 && !point) return fallback;
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
        if (skipDigits() == 0) return fallback;
    }
    size_t numberEnd = i;
    while (i < n && text[i] == u' ') ++i;
    if (i != n) return fallback;

    // from_chars takes a "-" but no "+".
    if (text[numberStart] == u'+') ++numberStart;
    // "." alone or ".E5" spell no digit at all; read them as zero rather than reject them.
    if (mantissaDigits == 0) return text[numberStart] == u'-' ? -0.0 : 0.0;
    // The scan has let through only digits, signs, "." and "E", so narrowing each unit to a char
    // loses nothing.
    const std::string ascii(text.begin() + numberStart, text.begin() + numberEnd);
    double value = 0;
    auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value,
                                        std::chars_format::general);
    // A well-formed number can still be out of range: "1E999" gives the fallback, not infinity.
    if (error != std::errc() || end != ascii.data() + ascii.size()) return fallback;
    return value;
}

// `value` is written on success only. Blanks may lead but not follow: "12 " is refused.
bool TextToInt(const Text& text, int32_t* value) {
    size_t i = 0;
    size_t n = text.size();
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int base = 10;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Refuses an empty text, and a sign or prefix with no digit after it, such as "-" or "0x".
    if (i == n) return false;
    // The magnitude may reach 2^31 only for a negative number.
    const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
    int64_t magnitude = 0;
    for (; i < n; ++i) {
        int digit = base == 16 ? HexDigitValue(text[i]) : (IsDigit(text[i]) ? text[i] - u'0' : -1);
        if (digit < 0) return false;
        magnitude = magnitude * base + digit;
        // Tested after each digit, so `magnitude` stays far from overflowing its 64 bits however
        // long the text is. "-2147483648" passes, "2147483648" does not.
        if (magnitude > limit) return false;
    }
    *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

Text IntToText(int64_t value) {
    Text text;
    AppendIntText(text, value);
    return text;
}

// A number already as wide as `width` is never cut: Digits(123, 2) is "123", and Digits(-7, 3) is
// "-07".
Text Digits(int32_t value, int32_t width) {
    Text text = IntToText(value);
    // As "%0*d": the width counts the sign, the zeros go after it.
    if (width > 0 && text.size() < static_cast<size_t>(width))
        text.insert(value < 0 ? 1 : 0, static_cast<size_t>(width) - text.size(), u'0');
    return text;
}

void AppendIntText(Text& out, int64_t value) {
    // Two digits a step: every folder line holds about ten numbers.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930"
        "31323334353637383940414243444546474849505152535455565758596061"
        "62636465666768697071727374757677787980818283848586878889909192"
        "93949596979899";
    // Enough for the 19 digits of the largest magnitude; the sign goes straight to `out`.
    char16_t digits[20];
    char16_t* first = digits + 20;
    // Negated as unsigned, so the most negative value has a magnitude too.
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    while (magnitude >= 100) {
        // The digits are filled in from the right: 1234 first takes the pair 34 at offset 68, then
        // leaves 12 for the step after the loop.
        const size_t pair = static_cast<size_t>(magnitude % 100) * 2;
        magnitude /= 100;
        *--first = static_cast<char16_t>(kPairs[pair + 1]);
        *--first = static_cast<char16_t>(kPairs[pair]);
    }
    if (magnitude >= 10) {
        const size_t pair = static_cast<size_t>(magnitude) * 2;
        *--first = static_cast<char16_t>(kPairs[pair + 1]);
        *--first = static_cast<char16_t>(kPairs[pair]);
    } else {
        *--first = static_cast<char16_t>(u'0' + magnitude);
    }
    if (value < 0) out += u'-';
    out.append(first, static_cast<size_t>(digits + 20 - first));
}

Text FormatText(TextView format, std::initializer_list<int32_t> arguments) {
    Text text;
    text.reserve(format.size() + 8 * arguments.size());
    // Arguments left over when the format ends are ignored.
    const int32_t* next = arguments.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        char16_t c = format[i];
        // A "%" at the very end has no conversion after it and is copied as it is.
        if (c != u'%' || i + 1 == format.size()) {
            text += c;
            continue;
        }
        char16_t conversion = format[++i];
        if (conversion == u'd') {
            // A missing argument prints nothing rather than reading past the list.
            if (next != arguments.end()) AppendIntText(text, *next++);
        } else if (conversion == u'%') {
            text += u'%';
        } else {
            // An unknown conversion is copied with its "%" and uses up no argument.
            text += c;
            text += conversion;
        }
    }
    return text;
}
