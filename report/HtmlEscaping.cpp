#include "report/HtmlEscaping.h"

#include "support/ControlCharacters.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

// A name byte carried as 0xDC00 + byte: one that was not UTF-8 (see NameCodec), or a control
// character as result lines hold it. A low surrogate right after a high one is half of a real
// character instead.
bool IsCarriedByte(TextView text, size_t i) {
    char16_t u = text[i];
    return ((u >= 0xDC80 && u <= 0xDCFF) || (u >= 0xDC01 && u <= 0xDC1F) || u == 0xDC7F) &&
           !(i > 0 && IsHighSurrogate(text[i - 1]));
}

// The character reference `u` needs in element text or an attribute value; null for none.
const char16_t* ReferenceFor(char16_t u) {
    switch (u) {
    case u'&':
        return u"&amp;";
    case u'<':
        return u"&lt;";
    case u'>':
        return u"&gt;";
    case u'"':
        return u"&quot;";
    case u'\'':
        return u"&#39;";
    default:
        return nullptr;
    }
}

void AppendPercent(Text& out, unsigned byte) {
    static const char16_t kHex[] = u"0123456789ABCDEF";
    out += u'%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

bool NeedsPercent(char16_t u) {
    // "\" too: URL parsers read it as "/" in file URLs, and a Linux name may hold one.
    return u <= 0x20 || u == 0x7F || u == u'%' || u == u'#' || u == u'?' || u == u'\\';
}

bool IsC1Control(char16_t u) {
    return u >= 0x80 && u <= 0x9F;
}

} // namespace

void AppendHtmlText(Text& out, TextView text) {
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        if (const char16_t* reference = ReferenceFor(u)) {
            out += reference;
        } else if (IsControlCode(u)) {
            out += ControlPicture(u);
        } else if (IsCarriedByte(text, i)) {
            const char16_t byte = static_cast<char16_t>(u - 0xDC00);
            out += IsControlCode(byte) ? ControlPicture(byte) : kReplacement;
        } else {
            out += u;
        }
    }
}

void AppendFileUrlPath(Text& out, TextView path) {
    for (size_t i = 0; i < path.size(); ++i) {
        char16_t u = path[i];
        if (NeedsPercent(u)) {
            AppendPercent(out, u);
        } else if (IsC1Control(u)) {
            // Its UTF-8 form, C2 80 to C2 9F.
            AppendPercent(out, 0xC2);
            AppendPercent(out, u);
        } else if (IsCarriedByte(path, i)) {
            AppendPercent(out, u - 0xDC00u);
        } else if (const char16_t* reference = ReferenceFor(u)) {
            out += reference;
        } else {
            out += u;
        }
    }
}
