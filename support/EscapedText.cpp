/*
 * Converts names to and from a one-line backslash form. Writing copies the stretches between
 * special characters through TextToBytes and puts an escape for each special one; reading rewrites
 * the text in place. A backslash is doubled on the way out, so a name holding a real backslash and
 * "t" does not read back as a tab.
 */
#include "support/EscapedText.h"

#include "platform/NameCodec.h"
#include "support/ControlCharacters.h"

namespace {

int HexValue(char16_t u) {
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

} // namespace

void AppendEscapedUtf8(std::string& out, TextView line) {
    static const char kHex[] = "0123456789abcdef";
    size_t start = 0;
    // Runs one step past the end, so the last stretch is written by the same code as the others.
    for (size_t i = 0; i <= line.size(); ++i) {
        const char16_t u = i < line.size() ? line[i] : u'\0';
        const char16_t carried = i < line.size() ? CarriedControl(line, i) : char16_t{0};
        if (i < line.size() && carried == 0 && u != u'\\' && !IsControlCode(u)) continue;
        out += TextToBytes(line.substr(start, i - start));
        start = i + 1;
        if (i == line.size()) break;
        const uint32_t code = carried != 0 ? carried : u;
        switch (code) {
        case '\\':
            out += "\\\\";
            break;
        case 0x09:
            out += "\\t";
            break;
        case 0x0A:
            out += "\\n";
            break;
        case 0x0D:
            out += "\\r";
            break;
        default:
            // Codes here are at most 0x7F, so two digits are enough: DEL gives \x7f.
            out += "\\x";
            out += kHex[code >> 4];
            out += kHex[code & 15];
        }
    }
}

void UndoEscapes(Text& line) {
    size_t out = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char16_t u = line[i];
        if (u == u'\\' && i + 1 < line.size()) {
            const char16_t next = line[i + 1];
            int code = next == u'\\'  ? '\\'
                       : next == u't' ? 0x09
                       : next == u'n' ? 0x0A
                       : next == u'r' ? 0x0D
                                      : -1;
            size_t length = 2;
            if (next == u'x' && i + 3 < line.size() && HexValue(line[i + 2]) >= 0 &&
                HexValue(line[i + 3]) >= 0) {
                code = HexValue(line[i + 2]) * 16 + HexValue(line[i + 3]);
                length = 4;
            }
            // \x5c gives a backslash and \xe9 the carried unit U+DCE9, but \x41 names a plain
            // character the writer never escapes, so its four characters stay as they are.
            if (code == '\\') {
                u = u'\\';
            } else if (code >= 0 && (IsControlCode(static_cast<uint32_t>(code)) || code >= 0x80)) {
                u = static_cast<char16_t>(0xDC00 + code);
            } else {
                length = 1; // no escape of ours: the backslash stands for itself
            }
            // The loop's own ++i steps over the last unit of the escape.
            i += length - 1;
        } else if (IsControlCode(u)) {
            u = static_cast<char16_t>(0xDC00 + u);
        }
        // An escape of two or four units becomes one, so `out` never passes `i` and no unread unit
        // is overwritten.
        line[out++] = u;
    }
    line.resize(out);
}
