/*
 * Removes surveys from the store and checks that what it holds fits together. A survey with a base
 * keeps only its differences: entry rows for folder lines, gone rows for folders that disappeared,
 * and anything else is looked up in the base. Prune therefore folds a removed survey into those
 * kept against it before deleting it, then clears unused folder names, all in one transaction.
 * Check works in three stages, each relying on the one before: SQLite's own check, links between
 * tables, and a rebuild of each survey.
 */
#include "history/HistoryStore.h"

#include "history/FigureColumns.h"
#include "history/StoreStatement.h"
#include "history/SurveyState.h"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// Moves what survey `from` kept that survey `into` does not into it, as `into` is kept against it;
// `intoBecomesWhole`: `from` was kept whole, and so becomes `into`.
void MergeInto(sqlite3* db, int64_t from, int64_t into, bool intoBecomesWhole) {
    const std::string columns = EntryColumns();
    // What `into` says about a folder wins, be it a line or a gone mark; only folders it is silent
    // on take the line of `from`. Without the test on gone, a folder that had disappeared would
    // come back.
    Statement moveEntries(
        db, ("INSERT INTO entry(survey, folder, " + columns + ") SELECT ?1, folder, " + columns +
             " FROM entry WHERE survey=?2 AND folder NOT IN (SELECT folder FROM entry WHERE "
             "survey=?1) AND folder NOT IN (SELECT folder FROM gone WHERE survey=?1)")
                .c_str());
    moveEntries.Bind(1, into).Bind(2, from).Run();
    // sqlite3_changes tells only of the latest statement, so it is read before another one runs.
    int64_t moved = sqlite3_changes(db);
    if (intoBecomesWhole) {
        // With no base left below, nothing remains for a gone mark to hide. This must come after
        // the entries have moved, since that step still consults the marks.
        Statement drop(db, "DELETE FROM gone WHERE survey=?");
        drop.Bind(1, into).Run();
        moved -= sqlite3_changes(db);
    } else {
        // The base of `from` may still hold these folders, so `into` must now hide them itself.
        Statement moveGone(db, "INSERT INTO gone(survey, folder) SELECT ?1, folder FROM gone "
                               "WHERE survey=?2 AND folder NOT IN (SELECT folder FROM entry "
                               "WHERE survey=?1) AND folder NOT IN (SELECT folder FROM gone "
                               "WHERE survey=?1)");
        moveGone.Bind(1, into).Bind(2, from).Run();
        moved += sqlite3_changes(db);
    }
    // `kept` counts entry and gone rows together: 5 lines moved in and 2 marks dropped add 3.
    Statement update(db, "UPDATE survey SET kept=kept+? WHERE id=?");
    update.Bind(1, moved).Bind(2, into).Run();
}

// Whether the surveyed folder's line holds the totals the survey's own row tells.
bool SameTotals(const Figures& figures, const HistorySurvey& survey) {
    FolderInfo info;
    figures.Fill(&info);
    return info.totalOccupiedSize == survey.occupied && info.totalFileCount == survey.files &&
           info.totalFolderCount == survey.folders;
}

} // namespace

bool HistoryStore::Prune(const std::vector<int64_t>& ids) {
    failure_.clear();
    try {
        // The transaction and its statements end before VACUUM, which refuses to run beside them.
        {
            Transaction transaction(db_);
            std::vector<int64_t> sorted = ids;
            // Sorts downwards through the reverse iterators. A base has a lower id than the
            // surveys kept against it, so followers go first. With 3 kept against 2 and 2 against
            // 1, removing 1 and 2 folds 2 into 3, then 1 into 3; upwards, the rows of 1 would be
            // moved twice.
            std::sort(sorted.rbegin(), sorted.rend());
            Statement baseOf(db_, "SELECT base FROM survey WHERE id=?");
            Statement children(db_, "SELECT id FROM survey WHERE base=?");
            Statement rebase(db_, "UPDATE survey SET base=? WHERE id=?");
            Statement dropEntries(db_, "DELETE FROM entry WHERE survey=?");
            Statement dropGone(db_, "DELETE FROM gone WHERE survey=?");
            Statement dropSurvey(db_, "DELETE FROM survey WHERE id=?");
            // Newest first: what a removed survey kept moves once into the surveys kept against it.
            for (int64_t id : sorted) {
                baseOf.Bind(1, id);
                // An unknown id is skipped without an error, and so is the second of two equal
                // ids, whose row is gone by then.
                if (!baseOf.Step()) {
                    baseOf.Reset();
                    continue;
                }
                // 0 stands for no base, meaning the survey was kept whole.
                const int64_t base = baseOf.Null(0) ? 0 : baseOf.Int(0);
                baseOf.Reset();
                // Collected before any change, because the loop below updates the very column this
                // query selects by.
                std::vector<int64_t> followers;
                children.Bind(1, id);
                while (children.Step()) followers.push_back(children.Int(0));
                children.Reset();
                for (int64_t child : followers) {
                    // Each follower gets its own copy; the rows of the removed survey stay until
                    // all followers have been served.
                    MergeInto(db_, id, child, base == 0);
                    if (base != 0)
                        rebase.Bind(1, base);
                    else
                        rebase.BindNull(1);
                    // The follower now reads through to the removed survey's base, or stands whole
                    // if there was none.
                    rebase.Bind(2, child).Run();
                }
                dropEntries.Bind(1, id).Run();
                dropGone.Bind(1, id).Run();
                dropSurvey.Bind(1, id).Run();
            }
            // The dictionary keeps every folder a survey holds or names, and their ancestors.
            std::unordered_map<int64_t, int64_t> parentOf;
            {
                // Read into memory once, so that climbing to the ancestors below needs no query
                // per step.
                Statement all(db_, "SELECT id, parent FROM folder");
                while (all.Step()) parentOf.emplace(all.Int(0), all.Int(1));
            }
            std::unordered_set<int64_t> keep;
            auto keepWithAncestors = [&](int64_t id) {
                // Stops at a folder already kept, since its ancestors were kept along with it.
                // This also ends the climb if the parents form a loop.
                while (id != 0 && keep.insert(id).second) {
                    auto at = parentOf.find(id);
                    id = at == parentOf.end() ? 0 : at->second;
                }
            };
            for (const char* sql :
                 {"SELECT DISTINCT folder FROM entry", "SELECT DISTINCT folder FROM gone",
                  "SELECT DISTINCT folder FROM survey"}) {
                Statement used(db_, sql);
                while (used.Step()) keepWithAncestors(used.Int(0));
            }
            Statement dropFolder(db_, "DELETE FROM folder WHERE id=?");
            // Deletes by id while walking the map, not the table, so no open query reads the rows
            // being removed.
            for (const auto& [id, parent] : parentOf)
                if (keep.count(id) == 0) dropFolder.Bind(1, id).Run();
            transaction.Commit();
        }
        // The space back to the file system.
        ExecOn(db_, "VACUUM");
        // In WAL mode VACUUM writes its pages to the log first; this moves them into the database
        // file and cuts the log to zero length.
        ExecOn(db_, "PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const StoreError& e) {
        // Errors from VACUUM and the checkpoint end up here as well, when the removal is already
        // committed.
        return Fail(std::string("cannot prune: ") + e.what());
    } catch (const std::bad_alloc&) {
        return Fail("cannot prune: out of memory");
    }
    return true;
}

// True means that the check ran to an end, not that the store is sound: findings are in
// `problems`. False means that the check itself failed.
bool HistoryStore::Check(std::vector<std::string>* problems) {
    failure_.clear();
    problems->clear();
    try {
        {
            Statement s(db_, "PRAGMA integrity_check");
            // SQLite answers with the single row "ok", or with rows describing the damage.
            while (s.Step()) {
                const std::string text = s.Blob(0);
                if (text != "ok") problems->push_back("SQLite: " + text);
            }
        }
        // Queries on a damaged file could mislead, so the later stages are left out.
        if (!problems->empty()) return true;
        struct Count {
            const char* sql;
            const char* what;
        };
        // Each query counts offending rows, so 0 is the good answer. The last one sets the rules
        // for a base: it exists, is of the same folder, has a lower id and was not stopped.
        for (const Count& c : {
                 Count{"SELECT count(*) FROM folder WHERE parent<>0 AND parent NOT IN "
                       "(SELECT id FROM folder)",
                       "folders whose parent is not in the dictionary"},
                 Count{"SELECT count(*) FROM entry WHERE folder NOT IN (SELECT id FROM folder)",
                       "kept folder lines whose folder is not in the dictionary"},
                 Count{"SELECT count(*) FROM gone WHERE folder NOT IN (SELECT id FROM folder)",
                       "disappeared folders not in the dictionary"},
                 Count{"SELECT count(*) FROM entry WHERE survey NOT IN (SELECT id FROM survey)",
                       "kept folder lines of no survey"},
                 Count{"SELECT count(*) FROM gone WHERE survey NOT IN (SELECT id FROM survey)",
                       "disappeared folders of no survey"},
                 Count{"SELECT count(*) FROM survey WHERE folder NOT IN (SELECT id FROM folder)",
                       "surveys whose folder is not in the dictionary"},
                 Count{"SELECT count(*) FROM survey s WHERE base IS NOT NULL AND NOT EXISTS "
                       "(SELECT 1 FROM survey b WHERE b.id=s.base AND b.folder=s.folder AND "
                       "b.id<s.id AND b.stopped=0)",
                       "surveys kept against a survey that cannot be their base"},
             }) {
            Statement s(db_, c.sql);
            if (s.Step() && s.Int(0) > 0)
                problems->push_back(std::to_string(s.Int(0)) + " " + c.what);
        }
        // Rebuilding a survey follows the parents and bases just counted, so it waits until they
        // hold.
        if (!problems->empty()) return true;
        std::vector<HistorySurvey> surveys;
        if (!Surveys(&surveys)) return false;
        for (const HistorySurvey& survey : surveys) {
            SurveyState state;
            LoadSurveyState(db_, survey.id, &state, true);
            size_t written = 0;
            bool stopped = false;
            // Walks the survey's tree from its folder with no depth limit, only counting the rows
            // it reaches.
            const bool whole = state.PreOrder(
                survey.folder, INT32_MAX,
                [&](const SurveyState::Row&, int32_t) {
                    ++written;
                    return true;
                },
                &stopped);
            const SurveyState::Row* root = state.Find(survey.folder);
            // Three counts must agree: rows reached, rows loaded and lines noted at recording. If
            // 12 were loaded and 10 reached, two rows have no place in the tree, even though each
            // is present in the table.
            if (!whole || written != state.rows.size() ||
                written != static_cast<size_t>(survey.lines))
                problems->push_back(
                    "survey " + std::to_string(survey.id) + ": " + std::to_string(survey.lines) +
                    " folder lines recorded, " + std::to_string(written) + " of " +
                    std::to_string(state.rows.size()) + " kept ones read back in order");
            else if (root == nullptr || !SameTotals(root->figures, survey))
                problems->push_back("survey " + std::to_string(survey.id) +
                                    ": its totals differ from its surveyed folder's line");
        }
    } catch (const StoreError& e) {
        return Fail(e.what());
    } catch (const std::bad_alloc&) {
        return Fail("out of memory");
    }
    return true;
}
