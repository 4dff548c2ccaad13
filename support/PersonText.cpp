/*
 * Makes control codes visible in two ways. PersonText swaps each one for a single picture
 * character, while TerminalSafe works on finished UTF-8 and spells out the C1 range as escapes.
 * WriteForPeople applies the second only when the output is a terminal.
 */
#include "support/PersonText.h"

#include "platform/Console.h"
#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "support/ControlCharacters.h"

namespace {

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

// Codes below 0x80, line breaks and ESC among them, pass through unchanged.
std::string TerminalSafe(std::string_view utf8) {
    // Decoded as names are: a byte that is part of no character comes back as U+DC00 + byte.
    const Text text = BytesToText(utf8);
    const TextView view(text);
    std::string out;
    out.reserve(utf8.size());
    size_t start = 0;
    for (size_t i = 0; i < view.size(); ++i) {
        const char16_t u = view[i];
        const bool character = u >= 0x80 && u <= 0x9F;
        // A low surrogate after a high one belongs to a real character: U+1F480 is D83D DC80 and
        // must not be taken for the lone byte 0x80.
        const bool loneByte = u >= 0xDC80 && u <= 0xDC9F &&
                              !(i > 0 && view[i - 1] >= 0xD800 && view[i - 1] <= 0xDBFF);
        if (!character && !loneByte) continue;
        // Copies the untouched run before the escape; cuts fall only at escaped units, so no
        // surrogate pair is split.
        out += TextToBytes(view.substr(start, i - start));
        AppendEscape(out, character ? "\\u00" : "\\x", static_cast<unsigned char>(u & 0xFF));
        start = i + 1;
    }
    out += TextToBytes(view.substr(start));
    return out;
}

bool WriteForPeople(int fd, std::string_view utf8) {
    return IsTerminal(fd) ? WriteAll(fd, TerminalSafe(utf8)) : WriteAll(fd, utf8);
}
