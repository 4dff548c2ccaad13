// The order and the filter of a folder's rows in the browser: by size, name, count of entries
// below or modification time, either way, and the names that hold a text.
#pragma once

#include "browse/BrowseTree.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class SortKey : uint8_t { Size, Name, Count, Time };

struct EntryOrder {
    SortKey key = SortKey::Size;
    bool reversed = false; // size, count and time go largest or newest first; name from A
    bool logical = false;  // sizes are the logical ones instead of the occupied ones
};

// The size a row shows and sorts by.
inline double ShownSize(const BrowseEntry& entry, bool logical) {
    return logical ? entry.size : entry.occupiedSize;
}

// Sorts `entries` of `tree` by `order`; ties go by name, bytewise from A, either way.
void SortEntries(const BrowseTree& tree, std::vector<EntryIndex>& entries, const EntryOrder& order);

// Keeps of `entries` those whose name holds `text`, case folded; an empty text keeps all.
void KeepMatching(const BrowseTree& tree, std::vector<EntryIndex>& entries, std::string_view text);
