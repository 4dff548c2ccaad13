/*
 * Turns UTF-16 names into bytes and back, and splits paths into the parts they are interned by.
 * Encoding joins surrogate pairs and decoding splits them again, while a lone surrogate passes
 * through both as an ordinary three-byte code point.
 */
#include "history/StoredName.h"

#include "history/StoreStatement.h"
#include "platform/Utf8.h"

std::string EncodeName(TextView text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; AppendDecodedName takes the same
            // steps backwards.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(c, out);
    }
    return out;
}

void AppendDecodedName(const unsigned char* bytes, size_t size, Text& out) {
    for (size_t i = 0; i < size;) {
        const unsigned char b = bytes[i];
        uint32_t c = b;
        size_t length = 1;
        if (b >= 0xF0)
            c = b & 0x07, length = 4;
        else if (b >= 0xE0)
            c = b & 0x0F, length = 3;
        else if (b >= 0xC0)
            c = b & 0x1F, length = 2;
        // Checked before the continuation bytes are read: a name ending in a lone 0xE2 asks for
        // three bytes and throws.
        if (i + length > size) throw StoreError("a stored name is damaged");
        for (size_t k = 1; k < length; ++k) c = (c << 6) | (bytes[i + k] & 0x3F);
        i += length;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
}

Text DecodeName(const std::string& bytes) {
    Text out;
    AppendDecodedName(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
    return out;
}

std::vector<Text> PathParts(TextView path) {
    std::vector<Text> parts;
    size_t at = 0;
    if (!path.empty() && path[0] == u'/') {
        parts.emplace_back(u"/");
        at = 1;
    }
    while (at < path.size()) {
        size_t slash = path.find(u'/', at);
        // An empty name between doubled slashes is dropped: "/srv//a" gives "/", "srv/", "a", the
        // last without a slash as it was written.
        if (slash == at) {
            ++at;
            continue;
        }
        const size_t end = slash == TextView::npos ? path.size() : slash + 1;
        parts.emplace_back(path.substr(at, end - at));
        at = end;
    }
    // Only an empty path gets here, so the result has at least one part.
    if (parts.empty()) parts.emplace_back(path);
    return parts;
}
