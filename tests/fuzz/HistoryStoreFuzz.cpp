// The history store reading its own tables after they were damaged by hand: a small store of
// three surveys (one kept whole, two kept against it) has rows changed, removed or copied as
// the bytes say, then every query, the check, a recording and a prune run on it. Each must
// end, fail cleanly or succeed, and never allocate by a number read from a damaged row.
#include "history/HistoryStore.h"
#include "support/LineStore.h"
#include "tests/fuzz/FuzzInput.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// What the bytes may change: a table, the key that picks one of its rows, and a column.
struct Column {
    const char* table;
    const char* key;
    const char* column;
};
constexpr Column kColumns[] = {
    {"folder", "id", "id"},
    {"folder", "id", "parent"},
    {"folder", "id", "name"},
    {"survey", "id", "id"},
    {"survey", "id", "folder"},
    {"survey", "id", "base"},
    {"survey", "id", "lines"},
    {"survey", "id", "kept"},
    {"survey", "id", "stopped"},
    {"survey", "id", "path"},
    {"survey", "id", "occupied"},
    {"survey", "id", "date"},
    {"entry", "survey, folder", "survey"},
    {"entry", "survey, folder", "folder"},
    {"entry", "survey, folder", "after"},
    {"entry", "survey, folder", "occupied"},
    {"entry", "survey, folder", "total_folders"},
    {"entry", "survey, folder", "files"},
    {"entry", "survey, folder", "line"},
    {"gone", "survey, folder", "survey"},
    {"gone", "survey, folder", "folder"},
};

Text Wide(const char* text) {
    return Text(text, text + std::strlen(text));
}

void AddResult(HistoryStore& store, std::initializer_list<const char*> lines) {
    LineStore held;
    for (const char* line : lines) held.Add(Wide(line));
    StoredResultLines source(held);
    RecordOutcome outcome;
    if (!store.Record(source, false, 0, &outcome)) std::abort();
}

// The bytes of a store of three surveys of /srv/t/: whole, then two kept as changes.
const std::string& Template() {
    static const std::string bytes = [] {
        const std::string path = ScratchFolder() + "template.sqlite";
        {
            HistoryStore store;
            if (!store.Open(path, true)) std::abort();
            AddResult(store,
                      {"2026.12.01,01:00:00,01:00:01",
                       "0,/srv/t/ > 300/300/12288/200/200/8192/1/4/3/3/16",
                       "1,a/ > 100/100/4096/0/0/0/1/1/0/0/16",
                       "1,b/ > 100/100/4096/0/0/0/1/1/1/1/16", "2,c/ > 0/0/0/0/0/0/0/0/0/0/16"});
            AddResult(store, {"2026.12.02,01:00:00,01:00:01",
                              "0,/srv/t/ > 400/400/12288/300/300/8192/1/4/2/2/16",
                              "1,a/ > 200/200/4096/0/0/0/1/1/0/0/16",
                              "1,b/ > 100/100/4096/0/0/0/1/1/0/0/16"});
            AddResult(store,
                      {"2026.12.03,01:00:00,01:00:01",
                       "0,/srv/t/ > 400/400/12288/300/300/8192/1/4/3/3/16",
                       "1,a/ > 200/200/4096/0/0/0/1/1/0/0/16",
                       "1,b/ > 100/100/4096/0/0/0/1/1/0/0/16", "1,d/ > 0/0/0/0/0/0/0/0/0/0/16"});
        }
        std::ifstream in(path, std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (all.empty()) std::abort();
        return all;
    }();
    return bytes;
}

int64_t Read64(const uint8_t* data) {
    int64_t value = 0;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// One change of 11 bytes: what, which row, how, and a number.
void Damage(sqlite3* db, const uint8_t* op) {
    const Column& c = kColumns[op[0] % std::size(kColumns)];
    const int action = op[1] % 4;
    const int row = op[2] % 8;
    const int64_t number = Read64(op + 3);
    const std::string pick = std::string("(") + c.key + ") IN (SELECT " + c.key + " FROM " +
                             c.table + " LIMIT 1 OFFSET " + std::to_string(row) + ")";
    std::string sql;
    if (action == 3) {
        // A copy of the row with the column changed, so keys repeat and chains loop.
        sql = std::string("CREATE TEMP TABLE IF NOT EXISTS copy AS SELECT * FROM ") + c.table +
              " LIMIT 0; DELETE FROM copy; INSERT INTO copy SELECT * FROM " + c.table + " WHERE " +
              pick + "; UPDATE copy SET " + c.column + "=?1; INSERT OR IGNORE INTO " + c.table +
              " SELECT * FROM copy; DROP TABLE copy";
    } else if (action == 2) {
        sql = std::string("DELETE FROM ") + c.table + " WHERE " + pick;
    } else {
        sql = std::string("UPDATE OR IGNORE ") + c.table + " SET " + c.column + "=?1 WHERE " + pick;
    }
    // The value: the number itself, a number near a limit, text, a blob or null.
    const char* tail = sql.c_str();
    while (tail != nullptr && *tail != '\0') {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, tail, -1, &stmt, &tail) != SQLITE_OK || stmt == nullptr) {
            sqlite3_finalize(stmt);
            return;
        }
        if (sqlite3_bind_parameter_count(stmt) > 0) {
            static const int64_t kNear[] = {
                int64_t{1} << 31, (int64_t{1} << 31) - 1, -1, 0, INT64_MAX, INT64_MIN, 1, 2};
            switch (op[1] / 4 % 5) {
            case 0:
                sqlite3_bind_int64(stmt, 1, number);
                break;
            case 1:
                sqlite3_bind_int64(stmt, 1, kNear[static_cast<uint64_t>(number) % 8]);
                break;
            case 2:
                sqlite3_bind_text(stmt, 1, reinterpret_cast<const char*>(op + 3), 8,
                                  SQLITE_TRANSIENT);
                break;
            case 3:
                sqlite3_bind_blob(stmt, 1, op + 3, 8, SQLITE_TRANSIENT);
                break;
            default:
                sqlite3_bind_null(stmt, 1);
            }
        }
        sqlite3_step(stmt);
        sqlite3_finalize(stmt);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = ScratchFolder() + "h.sqlite";
    const std::string& bytes = Template();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
    WriteScratchFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    {
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
        for (size_t at = 0; at + 11 <= size && at < 11 * 16; at += 11) Damage(db, data + at);
        sqlite3_close(db);
    }

    HistoryStore store;
    if (!store.Open(path, false)) return 0;
    std::vector<HistorySurvey> surveys;
    store.Surveys(&surveys);
    std::vector<std::string> problems;
    store.Check(&problems);
    for (const HistorySurvey& survey : surveys) {
        size_t lines = 0;
        store.Lines(survey.id, [&](TextView) { return ++lines < 100000; });
        HistorySurvey previous;
        store.PreviousSurvey(survey.id, &previous);
        std::vector<int64_t> chain;
        store.AncestorsOf(survey.folder, &chain);
        std::vector<TrendPoint> points;
        store.FolderTrend(survey.folder, surveys, &points);
        TrendFolder top;
        store.SubtreeTrend(survey.folder, 4, surveys, &top);
    }
    int64_t folder = 0;
    store.FolderOf(u"/srv/t/", &folder);
    LineStore held;
    for (const char* line :
         {"2026.12.04,01:00:00,01:00:01", "0,/srv/t/ > 100/100/4096/0/0/0/1/1/1/1/16",
          "1,a/ > 0/0/0/0/0/0/0/0/0/0/16"})
        held.Add(Wide(line));
    StoredResultLines source(held);
    RecordOutcome outcome;
    store.Record(source, false, 0, &outcome);
    if (!surveys.empty()) store.Prune({surveys.back().id});
    store.Check(&problems);
    return 0;
}
