// Locale-aware ordering of names: sort keys of the user's collator, so a folder of many
// entries is ordered by comparing bytes rather than calling the collator per comparison.
#pragma once

#include "support/Text.h"

#include <string>

class Collation {
  public:
    // Case ignored (secondary strength) or told apart (tertiary).
    explicit Collation(bool caseSensitive);
    Collation(const Collation&) = delete;
    Collation& operator=(const Collation&) = delete;
    ~Collation();

    // Appends the sort key of `text` to `keys`; keys compare with memcmp in the collator's order.
    void AppendSortKey(TextView text, std::string& keys) const;

    // The collator of this thread, opened once per thread and kind.
    static const Collation& ForThisThread(bool caseSensitive);

  private:
    struct UCollator* collator_ = nullptr;
};
