// Locale-aware ordering of names: sort keys of the user's collator, so a folder of many
// entries is ordered by comparing bytes rather than calling the collator per comparison.
#pragma once

#include "platform/Text.h"

#include <string>

class Collation {
  public:
    // The user's locale at secondary strength: case ignored.
    Collation();
    Collation(const Collation&) = delete;
    Collation& operator=(const Collation&) = delete;
    ~Collation();

    // Appends the sort key of `text` to `keys`; keys compare with memcmp in the collator's order.
    void AppendSortKey(TextView text, std::string& keys) const;
    // Below 0, 0 or above 0 as `a` sorts before, with or after `b`: the order of their sort keys,
    // found without making them (cheaper for a few names).
    int Compare(TextView a, TextView b) const;

    // The collator of this thread, opened on first use.
    static const Collation& ForThisThread();

  private:
    struct UCollator* collator_ = nullptr;
};
