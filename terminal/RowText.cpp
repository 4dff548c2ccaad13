/*
 * Builds the text for a row's cells. Names become wide characters, one for each code point, so
 * that CharacterWidth can measure them singly; fitting and padding then count columns, not
 * characters. Sizes, counts, shares and bars come back as narrow strings, the first two with the
 * user's separators.
 */
#include "terminal/RowText.h"

#include "platform/CharacterWidth.h"
#include "platform/NameCodec.h"
#include "support/PersonText.h"
#include "support/SizeText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::wstring ScreenText(std::string_view utf8) {
    const Text text = BytesToText(utf8);
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // A surrogate pair joins into one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. Half a pair falls through to U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += L'\uFFFD';
        } else {
            out += static_cast<wchar_t>(u);
        }
    }
    return out;
}

std::wstring ShownName(std::string_view name) {
    return ScreenText(TerminalSafe(PersonText(BytesToText(name))));
}

size_t Columns(std::wstring_view text) {
    size_t columns = 0;
    for (const wchar_t c : text)
        columns += static_cast<size_t>(CharacterWidth(static_cast<char32_t>(c)));
    return columns;
}

std::wstring FitColumns(std::wstring_view text, size_t columns) {
    if (Columns(text) <= columns) return std::wstring(text);
    if (columns == 0) return std::wstring();
    // The head takes the larger half of what is left beside the ellipsis, the tail the rest.
    const size_t room = columns - 1;
    // With 10 columns, room is 9: at most 5 for the head, 4 or more for the tail.
    const size_t headRoom = room - room / 2;
    size_t head = 0, headColumns = 0;
    while (head < text.size()) {
        const auto width = static_cast<size_t>(CharacterWidth(static_cast<char32_t>(text[head])));
        if (headColumns + width > headRoom) break;
        headColumns += width;
        ++head;
    }
    size_t tail = text.size(), tailColumns = 0;
    while (tail > head) {
        const auto width =
            static_cast<size_t>(CharacterWidth(static_cast<char32_t>(text[tail - 1])));
        // Tested against the whole room, so a column that a double-width character could not use
        // in the head may go to the tail.
        if (headColumns + tailColumns + width > room) break;
        tailColumns += width;
        --tail;
    }
    std::wstring out(text.substr(0, head));
    out += L'\u2026';
    out += text.substr(tail);
    return out;
}

std::wstring PadColumns(std::wstring_view text, size_t columns) {
    std::wstring out = FitColumns(text, columns);
    // Measured again, because a double-width character at the cut can leave the fitted text a
    // column short.
    const size_t used = Columns(out);
    if (used < columns) out.append(columns - used, L' ');
    return out;
}

std::string SizeShown(double bytes) {
    Text unit;
    const Text number = SizeText(bytes, 0, unit, UserSizeSeparators());
    return TextToBytes(number) + " " + TextToBytes(unit);
}

std::string CountShown(uint64_t count) {
    Text out;
    AppendGrouped(out, std::to_string(count), UserSizeSeparators().thousands);
    return TextToBytes(out);
}

std::string ShareShown(double part, double whole) {
    const double share = whole > 0 ? std::clamp(part / whole * 100, 0.0, 100.0) : 0.0;
    char text[16];
    std::snprintf(text, sizeof text, "%5.1f%%", share);
    return text;
}

std::string BarShown(double part, double largest, size_t width) {
    // Stays 0 for nothing or a negative part. The cap at `width` keeps `width - filled` from
    // wrapping; 25 of 100 in 10 columns is 2.5, rounded to 3.
    size_t filled = 0;
    if (largest > 0 && part > 0)
        filled = std::min(
            width, static_cast<size_t>(std::lround(part / largest * static_cast<double>(width))));
    return std::string(filled, '#') + std::string(width - filled, ' ');
}

std::string ChangeShown(double bytes) {
    if (bytes == 0) return "0 B";
    // The sign is written here, so the size is formatted without its own.
    return (bytes > 0 ? "+" : "-") + SizeShown(std::fabs(bytes));
}
