#include "history/StoreSchema.h"

#include "history/FigureColumns.h"
#include "history/HistoryStore.h"
#include "history/StoreStatement.h"

#include <iterator>
#include <string>

namespace {

// Version 1: the folder dictionary, the surveys, their kept folder lines and the folders that
// disappeared.
void MakeBase(sqlite3* db) {
    ExecOn(db, "CREATE TABLE folder(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
               " name BLOB NOT NULL)");
    ExecOn(db, "CREATE UNIQUE INDEX folder_by_name ON folder(parent, name)");
    ExecOn(db, "CREATE TABLE survey(id INTEGER PRIMARY KEY, folder INTEGER NOT NULL,"
               " path BLOB NOT NULL, date TEXT NOT NULL, start TEXT NOT NULL, end TEXT NOT NULL,"
               " stopped INTEGER NOT NULL, unreadable INTEGER, occupied NOT NULL,"
               " files INTEGER NOT NULL, folders INTEGER NOT NULL, lines INTEGER NOT NULL,"
               " kept INTEGER NOT NULL, base INTEGER, recorded INTEGER NOT NULL)");
    ExecOn(db, "CREATE INDEX survey_by_folder ON survey(folder, date, start)");
    ExecOn(db, "CREATE INDEX survey_by_base ON survey(base)");
    ExecOn(db, EntryTableSql(1).c_str());
    ExecOn(db, "CREATE TABLE gone(survey INTEGER NOT NULL, folder INTEGER NOT NULL,"
               " PRIMARY KEY(survey, folder)) WITHOUT ROWID");
}

// The step that makes version `version` of the one before; the figure columns that version adds
// are added after it by themselves.
struct Migration {
    int version;
    void (*run)(sqlite3* db);
};

constexpr Migration kMigrations[] = {
    {1, MakeBase},
};

static_assert(std::size(kMigrations) == kHistoryVersion &&
                  kMigrations[std::size(kMigrations) - 1].version == kHistoryVersion,
              "one migration for each history version");

// Runs the migrations after version `from`, in order.
void Migrate(sqlite3* db, int64_t from) {
    for (const Migration& m : kMigrations) {
        if (m.version <= from) continue;
        if (m.run != nullptr) m.run(db);
        if (m.version == 1) continue; // the base makes its figure columns with the table
        for (const FigureColumn& c : kFigureColumns)
            if (c.since == m.version) ExecOn(db, AddFigureColumnSql(c).c_str());
    }
}

} // namespace

bool SetUpStore(sqlite3* db, bool create, bool reading) {
    // What the file is, read before anything is written to it, in one statement: another
    // program may create the history between two reads.
    int64_t version = 0, application = 0, objects = 0;
    {
        Statement s(db, "SELECT (SELECT user_version FROM pragma_user_version), "
                        "(SELECT application_id FROM pragma_application_id), "
                        "(SELECT count(*) FROM sqlite_schema)");
        if (s.Step()) {
            version = s.Int(0);
            application = s.Int(1);
            objects = s.Int(2);
        }
    }
    if (objects > 0 && application != kApplicationId)
        throw StoreError("not a Volumetra history (another SQLite database)");
    if (version > kHistoryVersion)
        throw StoreError("made by a newer Volumetra (history version " + std::to_string(version) +
                         "; this one knows up to " + std::to_string(kHistoryVersion) +
                         "), left unchanged");
    // An empty file (one a recording is making just now, or made by hand) is left as it is.
    if (objects == 0 && !create) return false;
    if (reading) return true;
    ExecOn(db, "PRAGMA journal_mode=WAL");
    ExecOn(db, "PRAGMA synchronous=FULL");
    if (version < kHistoryVersion) {
        Transaction transaction(db);
        // Read again under the write lock: another program may have set the store up since.
        Statement s(db, "PRAGMA user_version");
        const int64_t now = s.Step() ? s.Int(0) : 0;
        if (now < kHistoryVersion) {
            Migrate(db, now);
            if (now == 0)
                ExecOn(db, ("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
            ExecOn(db, ("PRAGMA user_version=" + std::to_string(kHistoryVersion)).c_str());
        }
        transaction.Commit();
    }
    return true;
}
