#include "history/HistoryStore.h"

#include "history/FigureColumns.h"
#include "history/StoreStatement.h"
#include "history/StoredName.h"
#include "history/SurveyState.h"
#include "platform/Clock.h"
#include "result/ResultFile.h"
#include "result/SurveyResult.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace {

// A chain of surveys each kept against the one before may hold at most this many rows per
// folder of the newest before the next one is kept whole, so reading any survey back stays
// bounded.
constexpr int64_t kMostChainRowsPerFolder = 8;
// Rows and folder bits are reserved up front up to this many: a damaged count must not reserve
// gigabytes.
constexpr int64_t kMostReservedRows = int64_t{1} << 24;

struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The key of a folder by parent and name, for the look-ups of one recording.
std::string NameKey(int64_t parent, const std::string& name) {
    std::string key(sizeof parent, '\0');
    std::memcpy(key.data(), &parent, sizeof parent);
    return key + name;
}

// Interns names by parent: the survey's own look-ups first, then the dictionary.
class Dictionary {
  public:
    explicit Dictionary(sqlite3* db)
        : find_(db, "SELECT id FROM folder WHERE parent=? AND name=?"),
          add_(db, "INSERT OR IGNORE INTO folder(parent, name) VALUES(?, ?)") {
        Statement most(db, "SELECT max(id) FROM folder");
        lastBefore_ = most.Step() && !most.Null(0) ? most.Int(0) : 0;
    }

    // The dictionary's last id before this recording.
    int64_t LastBefore() const { return lastBefore_; }

    void Know(int64_t parent, const std::string& name, int64_t id) {
        known_.emplace(NameKey(parent, name), id);
    }

    int64_t Intern(int64_t parent, const std::string& name) {
        // Every id above the dictionary's last one was added by this recording (the write lock
        // is held), so below such a folder a name is new unless it came before in this survey,
        // which the dictionary's unique index tells: no look-up of our own is needed.
        if (parent > lastBefore_) return Add(parent, name);
        const std::string key = NameKey(parent, name);
        if (auto at = known_.find(key); at != known_.end()) return at->second;
        find_.Bind(1, parent).Bind(2, name);
        int64_t id = find_.Step() ? find_.Int(0) : 0;
        find_.Reset();
        if (id == 0) id = Add(parent, name);
        known_.emplace(key, id);
        return id;
    }

  private:
    // Adds the name, or finds it where it is there already.
    int64_t Add(int64_t parent, const std::string& name) {
        add_.Bind(1, parent).Bind(2, name).Run();
        if (add_.Changes() != 0) return add_.LastInsertedRow();
        find_.Bind(1, parent).Bind(2, name);
        const int64_t id = find_.Step() ? find_.Int(0) : 0;
        find_.Reset();
        if (id == 0) throw StoreError("a folder could not be added to the dictionary");
        return id;
    }

    Statement find_, add_;
    int64_t lastBefore_ = 0;
    std::unordered_map<std::string, int64_t> known_;
};

// The folders a recording met: a bit each for the ids below a bound (the dictionary's are dense),
// a set for any others, so that one damaged id does not size the bits.
class FolderSet {
  public:
    explicit FolderSet(int64_t bound) : bits_(static_cast<size_t>(std::max<int64_t>(bound, 0))) {}
    // False when `id` was there already.
    bool Insert(int64_t id) {
        if (id >= 0 && static_cast<uint64_t>(id) < bits_.size()) {
            if (bits_[static_cast<size_t>(id)]) return false;
            bits_[static_cast<size_t>(id)] = true;
            return true;
        }
        return far_.insert(id).second;
    }
    bool Contains(int64_t id) const {
        if (id >= 0 && static_cast<uint64_t>(id) < bits_.size())
            return bits_[static_cast<size_t>(id)];
        return far_.count(id) != 0;
    }

  private:
    std::vector<bool> bits_;
    std::unordered_set<int64_t> far_;
};

// SQLite's page cache grown to hold a transaction's writes (allocated only as used), so no page
// is written out and read back before the commit writes each once; set back as it was when this
// ends, after the transaction, so that reading keeps no more pages than before.
class RoomyCache {
  public:
    explicit RoomyCache(sqlite3* db) : db_(db) {
        Statement s(db, "PRAGMA cache_size");
        was_ = s.Step() ? s.Int(0) : -2000;
    }
    RoomyCache(const RoomyCache&) = delete;
    RoomyCache& operator=(const RoomyCache&) = delete;
    ~RoomyCache() {
        if (grown_)
            sqlite3_exec(db_, ("PRAGMA cache_size=" + std::to_string(was_)).c_str(), nullptr,
                         nullptr, nullptr);
    }
    void Grow() {
        ExecOn(db_, "PRAGMA cache_size=-262144");
        grown_ = true;
    }

  private:
    sqlite3* db_;
    int64_t was_ = -2000;
    bool grown_ = false;
};

// A folder line of the survey being recorded.
struct NewRow {
    int64_t folder = 0;
    Figures figures;
    int32_t verbatim = -1;
    bool changed = true;
};

} // namespace

bool HistoryStore::Record(ResultLines& input, bool stopped, int64_t unreadable,
                          RecordOutcome* outcome) {
    failure_.clear();
    *outcome = RecordOutcome();
    try {
        // An input read from outside (a pipe, a slow disk) is read whole before the write lock
        // is taken, so no other recorder ever waits on it.
        std::unique_ptr<HeldResultLines> held;
        if (!input.Held()) {
            held = std::make_unique<HeldResultLines>();
            held->ReadAll(input);
            if (!held->Failure().empty()) throw InputError(held->Failure());
        }
        ResultLines& lines = held ? *held : input;
        RoomyCache cache(db_);
        Transaction transaction(db_);
        TextView line;
        bool cut = false, wasCut = false;
        auto next = [&] {
            while (lines.Next(&line, &cut)) {
                if (cut) wasCut = true;
                if (!line.empty() && !ParseHeader(line)) return true;
            }
            return false;
        };
        // Held lines end only at their end: a reading that failed was told before the lock.
        if (!lines.Next(&line, &cut)) throw InputError("empty");
        ResultHeader header;
        if (!ParseHeader(line, &header)) throw InputError("not a result: no header line");
        TextView rest;
        FolderInfo root;
        if (!next() || StrictDepth(line, &rest) != 0 || !ParseFolderLine(rest, &root) ||
            root.name.size() > SurveyResult::kMaxName)
            throw InputError("not a result: its first folder line does not parse");

        Dictionary dictionary(db_);
        int64_t rootId = 0;
        for (const Text& part : PathParts(root.name))
            rootId = dictionary.Intern(rootId, EncodeName(part));

        // The survey to keep this one against: the last complete one of the same folder.
        int64_t base = 0, chainRows = 0;
        {
            Statement s(db_, "SELECT id FROM survey WHERE folder=? AND stopped=0 "
                             "ORDER BY id DESC LIMIT 1");
            s.Bind(1, rootId);
            if (s.Step()) base = s.Int(0);
            Statement kept(db_, "SELECT kept, base FROM survey WHERE id=?");
            std::unordered_set<int64_t> chain;
            for (int64_t at = base; at != 0;) {
                if (!chain.insert(at).second) throw StoreError("the surveys' bases form a loop");
                kept.Bind(1, at);
                if (!kept.Step()) break;
                // Bounded, so that a damaged count cannot overflow the sum.
                chainRows += std::clamp<int64_t>(kept.Int(0), 0, INT32_MAX);
                at = kept.Null(1) ? 0 : kept.Int(1);
                kept.Reset();
            }
        }
        SurveyState old;
        if (base != 0) {
            LoadSurveyState(db_, base, &old, true);
            // Kept against a survey that does not read back whole, this one would be wrong.
            HistorySurvey was;
            if (!Survey(base, &was) || static_cast<int64_t>(old.rows.size()) != was.lines)
                throw StoreError("survey " + std::to_string(base) +
                                 " does not read back whole (see volumetra-history check)");
            for (const SurveyState::Row& row : old.rows)
                dictionary.Know(row.parent, std::string(old.Name(row)), row.folder);
        }
        cache.Grow();

        // Room for the folders the surveyed folder counts, so the rows are not copied to grow;
        // a count beyond any real survey's (a damaged line) only grows them as they come.
        const int64_t expected = int64_t{root.totalFolderCount} + 1;
        std::vector<NewRow> rows;
        if (expected > 0 && expected <= kMostReservedRows)
            rows.reserve(static_cast<size_t>(expected));
        std::vector<std::string> verbatims;
        FolderSet seen(dictionary.LastBefore() < kMostReservedRows
                           ? dictionary.LastBefore() + 1 +
                                 std::clamp<int64_t>(expected, 0, kMostReservedRows)
                           : 0);
        std::vector<int64_t> chain, previous; // by depth: the open folders, the last sibling
        int32_t skipBelow = -1;
        int64_t folderLines = 0, changed = 0, duplicates = 0;
        Text canonical;
        auto place = [&](int64_t id, int32_t depth, const FolderInfo& info, TextView written) {
            const int64_t after =
                previous.size() > static_cast<size_t>(depth) ? previous[depth] : 0;
            previous.resize(static_cast<size_t>(depth) + 1);
            previous[static_cast<size_t>(depth)] = id;
            chain.resize(static_cast<size_t>(depth));
            chain.push_back(id);
            NewRow row;
            row.folder = id;
            row.figures = Figures::Of(info, after);
            bool asWritten = false;
            if (!lines.Canonical()) {
                canonical.clear();
                AppendDepthPrefix(canonical, depth);
                AppendFolderLine(canonical, info);
                asWritten = canonical != written;
            }
            if (asWritten) {
                row.verbatim = static_cast<int32_t>(verbatims.size());
                verbatims.push_back(EncodeName(written));
            }
            if (const SurveyState::Row* was = old.Find(id)) {
                const bool sameLine = (was->verbatim < 0 && row.verbatim < 0) ||
                                      (was->verbatim >= 0 && row.verbatim >= 0 &&
                                       old.verbatims[static_cast<size_t>(was->verbatim)] ==
                                           verbatims[static_cast<size_t>(row.verbatim)]);
                row.changed = !(sameLine && was->figures == row.figures);
            }
            if (row.changed) ++changed;
            seen.Insert(id);
            rows.push_back(row);
        };
        place(rootId, 0, root, line);
        ++folderLines;
        while (next()) {
            ++folderLines;
            const int32_t depth = StrictDepth(line, &rest);
            if (skipBelow >= 0) {
                if (depth > skipBelow) {
                    ++outcome->leftOut;
                    continue;
                }
                skipBelow = -1;
            }
            FolderInfo info;
            const bool parsed = depth > 0 && ParseFolderLine(rest, &info) &&
                                info.name.size() <= SurveyResult::kMaxName &&
                                static_cast<size_t>(depth) <= chain.size();
            if (!parsed) {
                if (cut) break;
                if (depth == 0) {
                    ++duplicates;
                    skipBelow = 0;
                } else {
                    ++outcome->badLines;
                    if (depth > 0) skipBelow = depth;
                }
                continue;
            }
            const int64_t id =
                dictionary.Intern(chain[static_cast<size_t>(depth) - 1], EncodeName(info.name));
            if (seen.Contains(id)) {
                ++duplicates;
                skipBelow = depth;
                continue;
            }
            place(id, depth, info, line);
        }
        const int64_t kept = static_cast<int64_t>(rows.size());
        // As a reader of the result tells it: cut inside a line, or fewer folders than the
        // surveyed folder counts.
        outcome->cutShort = wasCut || folderLines - duplicates < int64_t{root.totalFolderCount} + 1;
        outcome->leftOut += duplicates;
        if (outcome->cutShort) stopped = true;
        std::vector<int64_t> gone;
        for (const SurveyState::Row& row : old.rows)
            if (!seen.Contains(row.folder)) gone.push_back(row.folder);
        // Kept whole when that is smaller, or when the chain has grown long.
        int64_t delta = changed + static_cast<int64_t>(gone.size());
        if (base != 0 && (delta >= kept || chainRows + delta > kMostChainRowsPerFolder * kept)) {
            base = 0;
            gone.clear();
            for (NewRow& row : rows) row.changed = true;
            delta = kept;
        }

        Statement addSurvey(db_, "INSERT INTO survey(folder, path, date, start, end, stopped, "
                                 "unreadable, occupied, files, folders, lines, kept, base, "
                                 "recorded) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        addSurvey.Bind(1, rootId).Bind(2, EncodeName(root.name));
        addSurvey.BindText(3, header.date).BindText(4, header.startTime);
        addSurvey.BindText(5, header.endTime).Bind(6, int64_t{stopped ? 1 : 0});
        if (unreadable >= 0)
            addSurvey.Bind(7, unreadable);
        else
            addSurvey.BindNull(7);
        addSurvey.BindSize(8, root.totalOccupiedSize).Bind(9, int64_t{root.totalFileCount});
        addSurvey.Bind(10, int64_t{root.totalFolderCount}).Bind(11, kept).Bind(12, delta);
        if (base != 0)
            addSurvey.Bind(13, base);
        else
            addSurvey.BindNull(13);
        addSurvey.Bind(14, static_cast<int64_t>(NowSeconds()));
        addSurvey.Run();
        const int64_t id = addSurvey.LastInsertedRow();

        Statement addEntry(db_, "INSERT INTO entry(survey, folder, after, size, stored, "
                                "occupied, sub_size, sub_stored, sub_occupied, files, "
                                "total_files, folders, total_folders, attributes, line) "
                                "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        for (const NewRow& row : rows) {
            if (!row.changed) continue;
            addEntry.Bind(1, id).Bind(2, row.folder);
            BindFigures(addEntry, 3, row.figures);
            if (row.verbatim >= 0)
                addEntry.Bind(15, verbatims[static_cast<size_t>(row.verbatim)]);
            else
                addEntry.BindNull(15);
            addEntry.Run();
        }
        Statement addGone(db_, "INSERT INTO gone(survey, folder) VALUES(?, ?)");
        for (int64_t folder : gone) addGone.Bind(1, id).Bind(2, folder).Run();
        transaction.Commit();
        outcome->id = id;
        outcome->path = root.name;
        outcome->lines = kept;
        outcome->kept = delta;
    } catch (const InputError& e) {
        return Fail(e.what());
    } catch (const StoreError& e) {
        return Fail(std::string("cannot record: ") + e.what());
    } catch (const std::bad_alloc&) {
        return Fail("cannot record: out of memory");
    }
    return true;
}
