// The store's schema: version 1 as the base every store starts from, and the numbered migrations
// that bring an older store up to kHistoryVersion in place.
#pragma once

#include <cstdint>

struct sqlite3;

// "VLMT": tells the store from other SQLite files.
constexpr int32_t kApplicationId = 0x564C4D54;

// Reads what the open file is, refuses one that is no history of ours or too new, and turns a
// new one into an empty history (only with `create`) or brings an older one up to date
// (`reading` writes nothing at all). False when the file holds no history yet and none is to be
// made. Throws StoreError.
bool SetUpStore(sqlite3* db, bool create, bool reading);
