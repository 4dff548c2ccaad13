/*
 * Orders names through one ICU collator, either by appending sort keys that compare as bytes or by
 * comparing two names directly. The constructor tries the user's locale, then a fallback; if
 * neither opens, the collator stays null and both methods use UTF-16 code unit order instead.
 */
#include "support/Collation.h"

#include "platform/Locale.h"

#include <unicode/ucol.h>

Collation::Collation() {
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open(CollationLocale().c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator_ = ucol_open("", &status);
    }
    if (!collator_) return;
    // Secondary strength still tells accents apart, while "a" and "A" tie.
    ucol_setStrength(collator_, UCOL_SECONDARY);
    // Some locales put capitals first at every strength; ignoring case must win.
    status = U_ZERO_ERROR;
    ucol_setAttribute(collator_, UCOL_CASE_LEVEL, UCOL_OFF, &status);
}

Collation::~Collation() {
    if (collator_) ucol_close(collator_);
}

void Collation::AppendSortKey(TextView text, std::string& keys) const {
    if (!collator_) {
        // Without a collator, code unit order keeps the sort total.
        for (char16_t u : text) {
            // High byte first, so bytes compare as the units do: U+00FF gives 00 FF, before
            // U+0100's 01 00.
            keys += static_cast<char>(u >> 8);
            keys += static_cast<char>(u & 0xFF);
        }
        return;
    }
    const size_t start = keys.size();
    // A first guess: ucol_getSortKey returns the full length it needs, so a key that does not fit
    // is made again with exactly that room.
    size_t room = text.size() * 2 + 16;
    for (;;) {
        keys.resize(start + room);
        int32_t need = ucol_getSortKey(collator_, reinterpret_cast<const UChar*>(text.data()),
                                       static_cast<int32_t>(text.size()),
                                       reinterpret_cast<uint8_t*>(keys.data() + start),
                                       static_cast<int32_t>(room));
        if (need <= static_cast<int32_t>(room)) {
            // A `need` of 0 means no key was made, and `keys` returns to its old length.
            keys.resize(start + static_cast<size_t>(need > 0 ? need - 1 : 0)); // drop the NUL
            return;
        }
        room = static_cast<size_t>(need);
    }
}

int Collation::Compare(TextView a, TextView b) const {
    if (!collator_) return a.compare(b);
    return ucol_strcoll(collator_, reinterpret_cast<const UChar*>(a.data()),
                        static_cast<int32_t>(a.size()), reinterpret_cast<const UChar*>(b.data()),
                        static_cast<int32_t>(b.size()));
}

const Collation& Collation::ForThisThread() {
    thread_local Collation collation;
    return collation;
}
