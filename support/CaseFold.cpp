/*
 * Folds a name in up to two passes: ASCII letters are lowered byte by byte, which is the whole
 * answer for a pure ASCII name; other names are then folded again from `bytes` through UTF-16 and
 * ICU, replacing the first result.
 */
#include "support/CaseFold.h"

#include "platform/NameCodec.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

void FoldCase(std::string_view bytes, std::string& folded) {
    folded.clear();
    bool ascii = true;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) ascii = false;
        folded += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
    }
    if (ascii) return;
    const Text text = BytesToText(bytes);
    Text unicode(text.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_strFoldCase(unicode.data(), static_cast<int32_t>(unicode.size()), text.data(),
                      static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
    // `folded` still holds the first pass's result here: ASCII lowered, other bytes untouched.
    if (U_FAILURE(status)) return;
    unicode.resize(static_cast<size_t>(length));
    folded = TextToBytes(unicode);
}
