// The history store through its own interface: opening, recording and reading back, the survey
// list, pruning, checking, and a store of version 1 as today's code writes it.
#include "history/HistoryStore.h"
#include "support/LineStore.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Lines from outside, read one by one (not held, not canonical).
class ListedLines : public ResultLines {
  public:
    explicit ListedLines(std::vector<Text> lines) : lines_(std::move(lines)) {}
    // Gives a view into lines_, not a copy, so a line stays readable as long as this object lives
    // and the vector is left alone. At the end it returns false and leaves both outputs untouched.
    bool Next(TextView* line, bool* cut) override {
        if (at_ >= lines_.size()) return false;
        *line = lines_[at_++];
        *cut = false;
        return true;
    }

  private:
    std::vector<Text> lines_;
    // Only moves forward, so one object serves one reading; each recording gets a fresh one.
    size_t at_ = 0;
};

// A small result of /srv/t/: two folders below it, `logs` of `logSize` bytes, `old` only
// with `withOld`.
std::vector<Text> Result(const char16_t* start, int logSize, bool withOld) {
    Text size;
    for (char c : std::to_string(logSize)) size += static_cast<char16_t>(c);
    std::vector<Text> lines = {Text(u"2026.12.01,") + start + u",02:10:00"};
    // These figures stay the same whatever logSize is; only the two folder counts follow withOld.
    // The third, 12288, is the occupied size that the survey list is later expected to show.
    lines.push_back(u"0,/srv/t/ > 9000/9000/12288/9000/9000/12288/0/3/" +
                    Text(withOld ? u"2/2" : u"1/1") + u"/16");
    lines.push_back(u"1,logs/ > " + size + u"/" + size + u"/" + size + u"/0/0/0/1/1/0/0/16");
    // Unlike logs/, this name has no closing slash and holds a letter outside ASCII; both must
    // come back unaltered.
    if (withOld) lines.push_back(u"1,old \u00e9 > 5/5/4096/0/0/0/2/2/0/0/16");
    return lines;
}

std::vector<Text> LinesOf(HistoryStore& store, int64_t id) {
    std::vector<Text> lines;
    EXPECT_TRUE(store.Lines(id, [&](TextView line) {
        lines.emplace_back(line);
        return true;
    })) << store.Failure();
    return lines;
}

// GoogleTest's ASSERT macros cannot be used in a function that returns a value, so a failed
// recording is only noted and the caller goes on with whatever id the outcome holds.
int64_t Record(HistoryStore& store, const std::vector<Text>& lines, bool stopped = false) {
    ListedLines source(lines);
    RecordOutcome outcome;
    EXPECT_TRUE(store.Record(source, stopped, -1, &outcome)) << store.Failure();
    return outcome.id;
}

// Runs `sql` on the SQLite file at `path` as another program would.
void RunSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    // SQLite creates the file if there is none, which lets the tests build a foreign or an old
    // store at a fresh path.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    // Runs the statements in the string one after another up to the first error, so a whole script
    // can go in one call.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message != nullptr ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// The first column of each row `sql` gives, as text.
std::vector<std::string> Column(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> out;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK);
    // If preparing failed, s is still null; sqlite3_step then returns an error code, not a row,
    // and the result stays empty.
    while (sqlite3_step(s) == SQLITE_ROW) {
        // The pointer is valid only until the next step or finalize, hence the copy at once. SQL
        // NULL comes as a null pointer and turns into an empty string.
        const unsigned char* text = sqlite3_column_text(s, 0);
        out.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// The schema of history version 1, as stores made since then hold it.
const std::vector<std::string> kVersion1Schema = {
    "CREATE TABLE folder(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name BLOB NOT NULL)",
    "CREATE UNIQUE INDEX folder_by_name ON folder(parent, name)",
    "CREATE TABLE survey(id INTEGER PRIMARY KEY, folder INTEGER NOT NULL, path BLOB NOT NULL,"
    " date TEXT NOT NULL, start TEXT NOT NULL, end TEXT NOT NULL, stopped INTEGER NOT NULL,"
    " unreadable INTEGER, occupied NOT NULL, files INTEGER NOT NULL, folders INTEGER NOT NULL,"
    " lines INTEGER NOT NULL, kept INTEGER NOT NULL, base INTEGER, recorded INTEGER NOT NULL)",
    "CREATE INDEX survey_by_folder ON survey(folder, date, start)",
    "CREATE INDEX survey_by_base ON survey(base)",
    "CREATE TABLE entry(survey INTEGER NOT NULL, folder INTEGER NOT NULL, after INTEGER NOT NULL,"
    " size NOT NULL, stored NOT NULL, occupied NOT NULL, sub_size NOT NULL,"
    " sub_stored NOT NULL, sub_occupied NOT NULL, files INTEGER NOT NULL,"
    " total_files INTEGER NOT NULL, folders INTEGER NOT NULL, total_folders INTEGER NOT NULL,"
    " attributes INTEGER NOT NULL, line BLOB, PRIMARY KEY(survey, folder)) WITHOUT ROWID",
    "CREATE TABLE gone(survey INTEGER NOT NULL, folder INTEGER NOT NULL,"
    " PRIMARY KEY(survey, folder)) WITHOUT ROWID",
};

// Indexes that SQLite makes by itself have no SQL text and are left out. Sorting by rowid gives
// the order of creation here, so comparing with kVersion1Schema checks the sequence of the
// statements as well as their wording.
const char kSchemaQuery[] = "SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL ORDER BY rowid";

} // namespace

// Each case has a folder of its own, where prepare acts on the path before the store is opened.
// Missing() has to tell a history that does not exist yet, be it no file or an empty one, from a
// file that is refused, and Failure() must be empty exactly when opening worked.
TEST(HistoryStore, OpeningTellsMissingForeignAndNewerStores) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> prepare;
        bool create, toRead;
        bool opens, missing;
        const char* failure; // a part of Failure()
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, false, false, false, true, ""},
        {"missing to read", [](const std::string&) {}, false, true, false, true, ""},
        {"made", [](const std::string&) {}, true, false, true, false, ""},
        {"empty file to read", [](const std::string& p) { RunSql(p, ""); }, false, true, false,
         true, "no history recorded yet"},
        {"another database", [](const std::string& p) { RunSql(p, "CREATE TABLE t(x)"); }, true,
         false, false, false, "not a Volumetra history"},
        {"newer",
         [](const std::string& p) {
             // Starts from a store made by the current code and raises only its version number, so
             // nothing else can be the cause of the refusal. Counting from kHistoryVersion keeps
             // the case newer when that constant grows.
             HistoryStore made;
             ASSERT_TRUE(made.Open(p, true));
             RunSql(p, "PRAGMA user_version=" + std::to_string(kHistoryVersion + 1));
         },
         false, false, false, false, "made by a newer Volumetra"},
    };
    for (const Case& c : cases) {
        TestTree tree;
        const std::string path = tree.Path("history.sqlite");
        c.prepare(path);
        HistoryStore store;
        const bool opened = c.toRead ? store.OpenToRead(path) : store.Open(path, c.create);
        EXPECT_EQ(opened, c.opens) << c.name << ": " << store.Failure();
        EXPECT_EQ(store.Missing(), c.missing) << c.name;
        EXPECT_NE(store.Failure().find(c.failure), std::string::npos) << c.name;
        EXPECT_EQ(opened, store.Failure().empty()) << c.name;
    }
}

// Records three surveys of one folder in which `logs` changes size each time and `old` is there,
// gone and back, so none can be read back right by repeating another's lines. Their headers differ
// only in the start time, which rises with each recording.
TEST(HistoryStore, RecordedSurveysReadBackAndListInOrder) {
    TestTree tree;
    HistoryStore store;
    ASSERT_TRUE(store.Open(tree.Path("history.sqlite"), true)) << store.Failure();
    const std::vector<Text> first = Result(u"02:00:00", 4000, true);
    const std::vector<Text> second = Result(u"03:00:00", 9000, false);
    const std::vector<Text> third = Result(u"04:00:00", 7000, true);
    const int64_t a = Record(store, first);
    const int64_t b = Record(store, second);
    const int64_t c = Record(store, third, true);
    EXPECT_EQ(LinesOf(store, a), first);
    EXPECT_EQ(LinesOf(store, b), second);
    EXPECT_EQ(LinesOf(store, c), third);

    std::vector<HistorySurvey> surveys;
    ASSERT_TRUE(store.Surveys(&surveys));
    ASSERT_EQ(surveys.size(), 3u);
    EXPECT_EQ(surveys[0].id, c); // newest first
    EXPECT_TRUE(surveys[0].stopped);
    EXPECT_EQ(surveys[1].lines, 2);
    EXPECT_EQ(surveys[2].path, u"/srv/t/");
    EXPECT_EQ(surveys[2].occupied, 12288);

    // A stopped survey is no survey's previous one; the first has none.
    HistorySurvey previous;
    // The survey asked about may itself be stopped: c is, and b is still its previous one.
    EXPECT_TRUE(store.PreviousSurvey(c, &previous));
    EXPECT_EQ(previous.id, b);
    // False can mean that nothing was found or that something went wrong; the empty Failure()
    // marks the first. Lines differs: for an unknown id it does set a failure.
    EXPECT_FALSE(store.PreviousSurvey(a, &previous));
    EXPECT_EQ(store.Failure(), "");
    EXPECT_FALSE(store.Survey(99, &previous));
    EXPECT_EQ(store.Failure(), "");
    EXPECT_FALSE(store.Lines(99, [](TextView) { return true; }));
    EXPECT_EQ(store.Failure(), "no survey 99");

    int64_t folder = 0;
    ASSERT_TRUE(store.FolderOf(u"/srv/t/", &folder));
    EXPECT_EQ(folder, surveys[0].folder);
    std::vector<int64_t> chain;
    ASSERT_TRUE(store.AncestorsOf(folder, &chain));
    EXPECT_EQ(chain.size(), 3u); // t/, srv/, /
}

TEST(HistoryStore, InputsThatAreNoResultRecordNothing) {
    struct Case {
        const char* name;
        std::vector<Text> lines;
        const char* failure;
    };
    // Each input gets one step further: no line at all, a folder line where the header belongs,
    // then a good header followed by a line that is no folder's.
    const Case cases[] = {
        {"empty", {}, "empty"},
        {"no header", {u"0,/srv/t/ > 1/1/1/0/0/0/0/0/0/0/16"}, "not a result: no header line"},
        {"no folder line", {u"2026.12.01,02:00:00,02:10:00", u"garbage"}, "does not parse"},
    };
    TestTree tree;
    HistoryStore store;
    ASSERT_TRUE(store.Open(tree.Path("history.sqlite"), true));
    for (const Case& c : cases) {
        ListedLines source(c.lines);
        RecordOutcome outcome;
        EXPECT_FALSE(store.Record(source, false, -1, &outcome)) << c.name;
        EXPECT_NE(store.Failure().find(c.failure), std::string::npos)
            << c.name << ": " << store.Failure();
    }
    // All cases used the same store, so an empty list shows that none of them left a survey
    // behind.
    std::vector<HistorySurvey> surveys;
    ASSERT_TRUE(store.Surveys(&surveys));
    EXPECT_TRUE(surveys.empty());
}

// Works on one file in two stages. The inner block prunes the earlier of two surveys and closes
// the store; then a row is damaged from outside and the store is opened again.
TEST(HistoryStore, PruneKeepsTheOthersExactAndCheckFindsDamage) {
    TestTree tree;
    const std::string path = tree.Path("history.sqlite");
    std::vector<Text> later;
    {
        HistoryStore store;
        ASSERT_TRUE(store.Open(path, true));
        const int64_t a = Record(store, Result(u"02:00:00", 4000, true));
        later = Result(u"03:00:00", 9000, false);
        const int64_t b = Record(store, later);
        ASSERT_TRUE(store.Prune({a})) << store.Failure();
        EXPECT_EQ(LinesOf(store, b), later);
        std::vector<HistorySurvey> surveys;
        ASSERT_TRUE(store.Surveys(&surveys));
        ASSERT_EQ(surveys.size(), 1u);
        EXPECT_EQ(surveys[0].base, 0); // now kept whole
        std::vector<std::string> problems;
        ASSERT_TRUE(store.Check(&problems)) << store.Failure();
        // The streamed front() is evaluated only when the expectation fails, and then the list is
        // not empty.
        EXPECT_TRUE(problems.empty()) << problems.front();
        // The folder `old` was only in the pruned survey.
        EXPECT_EQ(Column(path, "SELECT count(*) FROM folder"), std::vector<std::string>{"4"});
    }
    // The folder `logs` placed after a folder that is not there.
    RunSql(path, "UPDATE entry SET after=12345 WHERE folder=4");
    HistoryStore store;
    ASSERT_TRUE(store.Open(path, false));
    std::vector<std::string> problems;
    // Check returns true although there is damage: its result does not say whether the store is
    // sound, so a caller has to look at the list too.
    ASSERT_TRUE(store.Check(&problems)) << store.Failure();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("read back in order"), std::string::npos) << problems[0];
    // Survey 2 is the one that was kept, as the second recorded.
    EXPECT_FALSE(store.Lines(2, [](TextView) { return true; }));
    EXPECT_NE(store.Failure().find("cannot be read back whole"), std::string::npos);
}

TEST(HistoryStore, AVersion1StoreOpensAndReadsTheSame) {
    TestTree tree;
    // A new store is made with the schema of version 1 exactly.
    const std::string made = tree.Path("made.sqlite");
    {
        HistoryStore store;
        ASSERT_TRUE(store.Open(made, true));
    }
    EXPECT_EQ(Column(made, kSchemaQuery), kVersion1Schema);
    EXPECT_EQ(Column(made, "PRAGMA user_version"),
              std::vector<std::string>{std::to_string(kHistoryVersion)});
    EXPECT_EQ(Column(made, "PRAGMA application_id"), std::vector<std::string>{"1447841108"});

    // A store written by version 1: one survey of /srv/t/ with a folder below it, one line of
    // which was kept as written.
    const std::string old = tree.Path("old.sqlite");
    std::string sql = "PRAGMA journal_mode=WAL; BEGIN;";
    for (const std::string& statement : kVersion1Schema) sql += statement + ";";
    // The folder rows form the chain / (1), srv/ (2), t/ (3), logs/ (4), each naming its parent.
    // The CASTs matter because a BLOB column keeps text as text, and SQLite never takes a text
    // value as equal to a blob. The entry of folder 3 has a NULL line, so its text must be built
    // from the figures: 100, 100, 8192, 40, 40, 4096, 1, 3, 1, 1, 16. That of folder 4 carries its
    // own line, whose closing blank the figures alone could not give back.
    sql += "INSERT INTO folder VALUES(1,0,CAST('/' AS BLOB)),(2,1,CAST('srv/' AS BLOB)),"
           "(3,2,CAST('t/' AS BLOB)),(4,3,CAST('logs/' AS BLOB));"
           "INSERT INTO survey VALUES(1,3,CAST('/srv/t/' AS BLOB),'2026.12.01','02:00:00',"
           "'02:10:00',0,NULL,8192,3,1,2,2,NULL,1764554400);"
           "INSERT INTO entry VALUES(1,3,0,100,100,8192,40,40,4096,1,3,1,1,16,NULL),"
           "(1,4,0,40,40,4096,0,0,0,2,2,0,0,16,CAST('1,logs/ > 40/40/4096/0/0/0/2/2/0/0/16 '"
           " AS BLOB));"
           "PRAGMA application_id=1447841108; PRAGMA user_version=1; COMMIT;";
    RunSql(old, sql);
    const std::vector<Text> expected = {u"2026.12.01,02:00:00,02:10:00",
                                        u"0,/srv/t/ > 100/100/8192/40/40/4096/1/3/1/1/16",
                                        u"1,logs/ > 40/40/4096/0/0/0/2/2/0/0/16 "};
    {
        HistoryStore store;
        ASSERT_TRUE(store.Open(old, false)) << store.Failure();
        EXPECT_EQ(LinesOf(store, 1), expected);
        // And a recording on top of it is kept against it.
        std::vector<Text> next = expected;
        next[0] = u"2026.12.02,02:00:00,02:10:00";
        // Only the closing blank goes, the figures being equal to those of survey 1, so the new
        // survey must not take over the old line's text.
        next[2] = u"1,logs/ > 40/40/4096/0/0/0/2/2/0/0/16";
        const int64_t id = Record(store, next);
        EXPECT_EQ(LinesOf(store, id), next);
        HistorySurvey survey;
        ASSERT_TRUE(store.Survey(id, &survey));
        EXPECT_EQ(survey.base, 1);
        std::vector<std::string> problems;
        ASSERT_TRUE(store.Check(&problems));
        EXPECT_TRUE(problems.empty()) << problems.front();
    }
    // Opening and recording must leave the schema of an old store as it was.
    EXPECT_EQ(Column(old, kSchemaQuery), kVersion1Schema);
    HistoryStore reader;
    ASSERT_TRUE(reader.OpenToRead(old)) << reader.Failure();
    // The closing blank of the logs/ line is still expected: the later recording must not change
    // the first survey.
    EXPECT_EQ(LinesOf(reader, 1), expected);
}
