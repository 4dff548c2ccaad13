#include "support/PersonText.h"

#include "platform/Console.h"
#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "support/ControlCharacters.h"

namespace {

// The length of the well-formed UTF-8 character at `at`, or 0 when none starts there.
size_t CharacterLength(std::string_view s, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    size_t length = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || at + length > s.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // No overlong forms, surrogates or code points past U+10FFFF.
    if (length == 3 &&
        ((lead == 0xE0 && byte(at + 1) < 0xA0) || (lead == 0xED && byte(at + 1) > 0x9F)))
        return 0;
    if (length == 4 &&
        ((lead == 0xF0 && byte(at + 1) < 0x90) || (lead == 0xF4 && byte(at + 1) > 0x8F)))
        return 0;
    return length;
}

void AppendEscape(std::string& out, const char* prefix, unsigned char code) {
    static const char kHex[] = "0123456789ABCDEF";
    out += prefix;
    out += kHex[code >> 4];
    out += kHex[code & 15];
}

} // namespace

std::string PersonText(TextView text) {
    Text shown(text);
    for (size_t i = 0; i < shown.size(); ++i) {
        char16_t& u = shown[i];
        if (IsControlCode(u)) {
            u = ControlPicture(u);
        } else if (const char16_t code = CarriedControl(shown, i)) {
            u = ControlPicture(code);
        }
    }
    return TextToBytes(shown);
}

std::string TerminalSafe(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = CharacterLength(utf8, i);
        if (length == 0) {
            if (lead >= 0x80 && lead <= 0x9F)
                AppendEscape(out, "\\x", lead);
            else
                out += utf8[i];
            ++i;
            continue;
        }
        const unsigned char second = length == 2 ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if (lead == 0xC2 && second >= 0x80 && second <= 0x9F)
            AppendEscape(out, "\\u00", second);
        else
            out.append(utf8.substr(i, length));
        i += length;
    }
    return out;
}

bool WriteForPeople(int fd, std::string_view utf8) {
    return IsTerminal(fd) ? WriteAll(fd, TerminalSafe(utf8)) : WriteAll(fd, utf8);
}
