// A survey read back from the store: each folder it holds with its figures, found by its
// dictionary entry, put together from the survey and the chain of surveys it is kept against.
#pragma once

#include "history/FigureColumns.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;

struct SurveyState {
    static constexpr int32_t kAbsent = -2;
    static constexpr int32_t kGone = -1;
    struct Row {
        int64_t folder = 0;
        int64_t parent = 0;
        Figures figures;
        uint64_t nameAt = 0; // in `names`, encoded
        uint32_t nameSize = 0;
        int32_t verbatim = -1; // into `verbatims`: a line kept as it was written
    };
    std::vector<Row> rows;
    std::string names;
    std::vector<std::string> verbatims;
    // Ids below `dense` are found in `index`, any others in `far`: a dictionary's ids are
    // dense, but one damaged id must not size the index.
    int64_t dense = 0;
    std::vector<int32_t> index; // by folder: its row, kGone or kAbsent
    std::unordered_map<int64_t, int32_t> far;

    int32_t IndexOf(int64_t folder) const;
    // Sets the folder's place unless one is set already; true when it was set.
    bool Place(int64_t folder, int32_t at);
    const Row* Find(int64_t folder) const {
        const int32_t at = IndexOf(folder);
        return at < 0 ? nullptr : &rows[static_cast<size_t>(at)];
    }
    std::string_view Name(const Row& row) const {
        return std::string_view(names).substr(row.nameAt, row.nameSize);
    }

    // Visits the rows in pre-order from `top`, children in the order they were written, with
    // their depth below it; false when a row could not be placed (a damaged store).
    bool PreOrder(int64_t top, int32_t most, const std::function<bool(const Row&, int32_t)>& visit,
                  bool* stopped) const;
};

// Reads survey `id` of `db` into `state`, with the folders' names when `names`. Throws
// StoreError.
void LoadSurveyState(sqlite3* db, int64_t id, SurveyState* state, bool names);
