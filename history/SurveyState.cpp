/*
 * Rebuilds one survey from its own rows and those of the surveys it is based on, and walks the
 * result as a tree. Loading goes from the survey back along its bases, and the first place given
 * to a folder stands, so newer rows hide older ones. Rows name their parent and the sibling before
 * them by folder id; the walk turns these into row numbers through the same lookup that loading
 * fills.
 */
#include "history/SurveyState.h"

#include "history/StoreStatement.h"

#include <algorithm>
#include <unordered_set>

namespace {

// The rows read back are reserved up front up to this many; the counts are 32-bit, so a
// survey holds at most 2^31 folder lines, but a damaged count must not reserve gigabytes.
constexpr int64_t kMostReservedRows = int64_t{1} << 22;

} // namespace

// Gives a row number, or one of the negative kGone and kAbsent, so callers test for below zero
// before using it on `rows`.
int32_t SurveyState::IndexOf(int64_t folder) const {
    if (folder >= 0 && static_cast<uint64_t>(folder) < index.size())
        return index[static_cast<size_t>(folder)];
    if (far.empty()) return kAbsent;
    const auto at = far.find(folder);
    return at == far.end() ? kAbsent : at->second;
}

bool SurveyState::Place(int64_t folder, int32_t at) {
    if (folder < 0) return false;
    if (folder >= dense) return far.emplace(folder, at).second;
    // Grows by half the old size beyond what is needed, up to `dense`: an index of 100 asked for
    // folder 120 becomes 121 + 50 = 171. Both bounds lie above `folder`, so the slot below exists.
    if (static_cast<uint64_t>(folder) >= index.size())
        index.resize(std::min(static_cast<size_t>(folder) + 1 + index.size() / 2,
                              static_cast<size_t>(dense)),
                     kAbsent);
    int32_t& slot = index[static_cast<size_t>(folder)];
    // kGone counts as set too, which keeps a base's row from bringing back a folder that
    // disappeared later.
    if (slot != kAbsent) return false;
    slot = at;
    return true;
}

bool SurveyState::PreOrder(int64_t top, int32_t most,
                           const std::function<bool(const Row&, int32_t)>& visit,
                           bool* stopped) const {
    const size_t n = rows.size();
    // Links by row number, -1 for none: a row's first child, its following sibling and its parent.
    // With them the walk needs no recursion, however deep the tree.
    std::vector<int32_t> head(n, -1), next(n, -1), parent(n, -1);
    bool consistent = true;
    for (size_t i = 0; i < n; ++i) {
        const Row& row = rows[i];
        if (row.folder == top) continue;
        const int32_t p = IndexOf(row.parent);
        if (p < 0) continue; // not below `top`, or damaged
        parent[i] = p;
        // An `after` of 0 marks a first child. A second one under the same parent takes the first
        // one's place, so the walk would miss rows and the result must be false.
        if (row.figures.after == 0) {
            int32_t& h = head[static_cast<size_t>(p)];
            if (h >= 0) consistent = false;
            h = static_cast<int32_t>(i);
        } else {
            // The sibling before must be a held row with the same parent; otherwise this row stays
            // unlinked and is not visited.
            const int32_t a = IndexOf(row.figures.after);
            if (a < 0 || rows[static_cast<size_t>(a)].parent != row.parent) {
                consistent = false;
                continue;
            }
            int32_t& follower = next[static_cast<size_t>(a)];
            if (follower >= 0) consistent = false;
            follower = static_cast<int32_t>(i);
        }
    }
    int32_t at = IndexOf(top);
    if (at < 0) return false;
    const int32_t root = at;
    int32_t depth = 0;
    size_t visited = 0;
    for (;;) {
        // More visits than rows can only come from links that loop.
        if (++visited > n) return false;
        if (!visit(rows[static_cast<size_t>(at)], depth)) {
            *stopped = true;
            // A stop asked for by `visit` counts as success, even when some links were
            // inconsistent.
            return true;
        }
        if (head[static_cast<size_t>(at)] >= 0 && depth < most) {
            at = head[static_cast<size_t>(at)];
            ++depth;
            continue;
        }
        // Climbs to the nearest row with a following sibling. The root is tested first, as a
        // sibling linked to it lies outside `top`.
        while (at != root && next[static_cast<size_t>(at)] < 0) {
            at = parent[static_cast<size_t>(at)];
            --depth;
        }
        if (at == root) break;
        at = next[static_cast<size_t>(at)];
    }
    // Known before the walk but told after it, so `visit` has already seen the rows that could be
    // placed.
    return consistent;
}

void LoadSurveyState(sqlite3* db, int64_t id, SurveyState* state, bool names) {
    Statement base(db, "SELECT base FROM survey WHERE id=?");
    Statement gone(db, "SELECT folder FROM gone WHERE survey=?");
    std::string columns;
    for (const FigureColumn& c : kFigureColumns) columns += std::string(", e.") + c.name;
    // The LEFT JOIN keeps an entry whose folder is missing, with a null parent, so that it throws
    // below and does not silently vanish.
    Statement entries(db, "SELECT e.folder, f.parent, f.name, e.after" + columns +
                              ", e.line FROM entry e LEFT JOIN folder f ON f.id=e.folder "
                              "WHERE e.survey=?");
    // Folder, parent, name and after take columns 0 to 3, the figures follow, and the line comes
    // last.
    constexpr int kLineColumn = 4 + static_cast<int>(kFigureCount);
    {
        // Pruning leaves gaps in the ids, so the index may be a few times the dictionary.
        Statement most(db, "SELECT max(id), count(*) FROM folder");
        if (most.Step() && !most.Null(0) && most.Int(0) >= 0) {
            // With 1000 folders and a highest id of 50000 this is min(50000, 69536) + 1 = 50001; a
            // damaged id of 10^15 would give 69537, and that folder goes to `far`.
            state->dense = std::min(most.Int(0), 4 * most.Int(1) + 65536) + 1;
            state->index.assign(static_cast<size_t>(state->dense), SurveyState::kAbsent);
        }
        // Room for the survey's folders at once, so the rows are never copied to grow; a
        // count beyond any real survey's is a damaged row, and the rows then grow as read.
        Statement lines(db, "SELECT lines FROM survey WHERE id=?");
        lines.Bind(1, id);
        if (lines.Step() && lines.Int(0) > 0 && lines.Int(0) <= kMostReservedRows) {
            state->rows.reserve(static_cast<size_t>(lines.Int(0)));
            if (names) state->names.reserve(static_cast<size_t>(lines.Int(0)) * 12);
        }
    }
    std::unordered_set<int64_t> chain;
    for (int64_t at = id; at != 0;) {
        if (!chain.insert(at).second) throw StoreError("the surveys' bases form a loop");
        gone.Bind(1, at);
        while (gone.Step()) state->Place(gone.Int(0), SurveyState::kGone);
        gone.Reset();
        entries.Bind(1, at);
        while (entries.Step()) {
            const int64_t folder = entries.Int(0);
            // The number the row gets when it is pushed at the end of this pass; a folder placed
            // already by a newer survey is passed over.
            if (!state->Place(folder, static_cast<int32_t>(state->rows.size()))) continue;
            SurveyState::Row row;
            row.folder = folder;
            if (entries.Null(1)) throw StoreError("a kept folder is missing from the dictionary");
            row.parent = entries.Int(1);
            if (names) {
                size_t size = 0;
                const unsigned char* name = entries.BlobBytes(2, &size);
                // An offset and not a pointer, since `names` may move as it grows.
                row.nameAt = state->names.size();
                row.nameSize = static_cast<uint32_t>(size);
                if (name != nullptr)
                    state->names.append(reinterpret_cast<const char*>(name), row.nameSize);
            }
            ReadFigures(entries, 3, &row.figures);
            if (!entries.Null(kLineColumn)) {
                row.verbatim = static_cast<int32_t>(state->verbatims.size());
                state->verbatims.push_back(entries.Blob(kLineColumn));
            }
            state->rows.push_back(std::move(row));
        }
        entries.Reset();
        base.Bind(1, at);
        if (!base.Step()) throw StoreError("survey " + std::to_string(at) + " is missing");
        at = base.Null(0) ? 0 : base.Int(0);
        base.Reset();
    }
}
