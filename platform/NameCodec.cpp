/*
 * Translates names between bytes and UTF-16 units in both directions. Decoding takes one valid
 * UTF-8 sequence at a time and, where there is none, carries a single byte as a lone low surrogate
 * and goes on with the next. Encoding reverses this, and must test for a surrogate pair before it
 * looks for a carried byte, since both use the low surrogate range.
 */
#include "platform/NameCodec.h"

#include "platform/Utf8.h"

#include <cstdint>

namespace {

// Valid UTF-8 never decodes to a surrogate, so a carried byte cannot collide with a real
// character: byte 0xE9 becomes 0xDCE9.
constexpr char16_t kByteCarrier = 0xDC00; // lone low surrogate + byte keeps an undecodable byte

// Length of the valid UTF-8 sequence at `p`, 0 when the byte there does not start one.
size_t ValidSequenceLength(const unsigned char* p, const unsigned char* end, char32_t* cp) {
    unsigned char b0 = p[0];
    size_t avail = static_cast<size_t>(end - p);
    // The bounds test comes first, so a sequence cut off by the end of the input is refused
    // without reading past it.
    auto cont = [&](size_t i) { return i < avail && (p[i] & 0xC0) == 0x80; };
    // 0xC0 and 0xC1 are left out because they could only start overlong forms.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!cont(1)) return 0;
        *cp = static_cast<char32_t>(((b0 & 0x1F) << 6) | (p[1] & 0x3F));
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (b0 == 0xE0 && p[1] < 0xA0) return 0;  // overlong
        if (b0 == 0xED && p[1] >= 0xA0) return 0; // surrogates are not characters
        *cp = static_cast<char32_t>(((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (b0 == 0xF0 && p[1] < 0x90) return 0;  // overlong
        if (b0 == 0xF4 && p[1] >= 0x90) return 0; // beyond U+10FFFF
        *cp = static_cast<char32_t>(((b0 & 0x07) << 18) | ((p[1] & 0x3F) << 12) |
                                    ((p[2] & 0x3F) << 6) | (p[3] & 0x3F));
        return 4;
    }
    return 0;
}

} // namespace

void AppendBytesAsText(std::string_view bytes, Text& out) {
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    auto end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            out += static_cast<char16_t>(*p++);
            continue;
        }
        char32_t cp = 0;
        size_t n = ValidSequenceLength(p, end, &cp);
        if (n == 0) {
            // Only one byte is consumed, so a valid sequence right after a bad byte is still
            // found.
            out += static_cast<char16_t>(kByteCarrier + *p++);
        } else if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
            p += n;
        } else {
            // Splits the 20 bits left into two halves: U+1F600 gives 0xF600, hence 0xD83D and
            // 0xDE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            p += n;
        }
    }
}

Text BytesToText(std::string_view bytes) {
    Text out;
    // Enough for any input: no byte yields more than one unit, and four-byte sequences yield two.
    out.reserve(bytes.size());
    AppendBytesAsText(bytes, out);
    return out;
}

std::string TextToBytes(TextView text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            // Undoes the split: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = U+1F600.
            char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            AppendUtf8(cp, out);
            // The low half is used up; left in place, it would be encoded a second time.
            ++i;
        } else if ((u >= kByteCarrier + 0x80 && u <= kByteCarrier + 0xFF) ||
                   (u >= kByteCarrier + 0x01 && u <= kByteCarrier + 0x1F) ||
                   u == kByteCarrier + 0x7F) {
            // An undecodable byte, or a control character as a result line carries it.
            out += static_cast<char>(u - kByteCarrier);
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(0xFFFD, out); // a lone surrogate no name could have produced
        } else {
            AppendUtf8(u, out);
        }
    }
    return out;
}

int CarriedByte(TextView text, size_t i) {
    // The caller must keep i below text.size().
    const char16_t u = text[i];
    if (u < kByteCarrier + 0x80 || u > kByteCarrier + 0xFF) return -1;
    if (i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF) return -1;
    return u - kByteCarrier;
}
