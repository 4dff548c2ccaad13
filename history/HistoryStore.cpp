#include "history/HistoryStore.h"

#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/SaveTarget.h"
#include "platform/Utf8.h"
#include "platform/XdgFolders.h"
#include "support/LineStore.h"
#include "survey/ResultFile.h"
#include "survey/ResultReader.h"
#include "survey/SurveyComparison.h"
#include "survey/SurveyResult.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

// "VLMT": tells the store from other SQLite files.
constexpr int32_t kApplicationId = 0x564C4D54;
// A connection waits this long for another one's write to end.
constexpr int kBusyMilliseconds = 300000;
// Between two tries of a set-up that SQLite found busy.
constexpr int kRetryMilliseconds = 20;
// A chain of surveys each kept against the one before may hold at most this many rows per
// folder of the newest before the next one is kept whole, so reading any survey back stays
// bounded.
constexpr int64_t kMostChainRowsPerFolder = 8;
// The rows read back are reserved up front up to this many; the counts are 32-bit, so a
// survey holds at most 2^31 folder lines, but a damaged count must not reserve gigabytes.
constexpr int64_t kMostReservedRows = int64_t{1} << 22;

const char* const kSchema[] = {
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

const char kEntryColumns[] = "after, size, stored, occupied, sub_size, sub_stored, sub_occupied, "
                             "files, total_files, folders, total_folders, attributes, line";

// A failure of the store, or of the input being recorded; `busy`: SQLite found the file
// locked by another connection; `code`: SQLite's, where it failed.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
    bool busy = false;
    int code = SQLITE_ERROR;
};

// The last failure of `db`, as SQLite tells it.
StoreError SqliteError(sqlite3* db, const std::string& text) {
    StoreError error(text);
    error.code = sqlite3_errcode(db);
    error.busy = error.code == SQLITE_BUSY || error.code == SQLITE_LOCKED;
    return error;
}

struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// `path` as a file: URI's path: each byte but letters, digits and "/-._~" percent-encoded.
std::string UriPath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            (c != '\0' && std::strchr("/-._~", c) != nullptr)) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

// Names and paths as blobs: each code unit sequence as UTF-8, a lone surrogate as its own three
// bytes, so every text (carried bytes and controls included) comes back exactly.
std::string EncodeName(TextView text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(c, out);
    }
    return out;
}

void AppendDecodedName(const unsigned char* bytes, size_t size, Text& out) {
    for (size_t i = 0; i < size;) {
        const unsigned char b = bytes[i];
        uint32_t c = b;
        size_t length = 1;
        if (b >= 0xF0)
            c = b & 0x07, length = 4;
        else if (b >= 0xE0)
            c = b & 0x0F, length = 3;
        else if (b >= 0xC0)
            c = b & 0x1F, length = 2;
        if (i + length > size) throw StoreError("a stored name is damaged");
        for (size_t k = 1; k < length; ++k) c = (c << 6) | (bytes[i + k] & 0x3F);
        i += length;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
}

Text DecodeName(const std::string& bytes) {
    Text out;
    AppendDecodedName(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
    return out;
}

// The parts of a surveyed folder's path by which it is interned: "/" for a path from the root,
// then each name with its "/"; "/srv/a/" gives "/", "srv/", "a/".
std::vector<Text> PathParts(TextView path) {
    std::vector<Text> parts;
    size_t at = 0;
    if (!path.empty() && path[0] == u'/') {
        parts.emplace_back(u"/");
        at = 1;
    }
    while (at < path.size()) {
        size_t slash = path.find(u'/', at);
        if (slash == at) {
            ++at;
            continue;
        }
        const size_t end = slash == TextView::npos ? path.size() : slash + 1;
        parts.emplace_back(path.substr(at, end - at));
        at = end;
    }
    if (parts.empty()) parts.emplace_back(path);
    return parts;
}

// A folder line's figures and its place among its siblings: the folder it follows, 0 for the
// first.
struct Figures {
    double sizes[6] = {};
    int32_t counts[4] = {};
    uint32_t attributes = 0;
    int64_t after = 0;

    bool operator==(const Figures& other) const {
        return std::memcmp(sizes, other.sizes, sizeof sizes) == 0 &&
               std::memcmp(counts, other.counts, sizeof counts) == 0 &&
               attributes == other.attributes && after == other.after;
    }

    static Figures Of(const FolderInfo& info, int64_t after) {
        Figures f;
        f.sizes[0] = info.totalSize;
        f.sizes[1] = info.totalStoredSize;
        f.sizes[2] = info.totalOccupiedSize;
        f.sizes[3] = info.subfolderSize;
        f.sizes[4] = info.subfolderStoredSize;
        f.sizes[5] = info.subfolderOccupiedSize;
        f.counts[0] = info.fileCount;
        f.counts[1] = info.totalFileCount;
        f.counts[2] = info.folderCount;
        f.counts[3] = info.totalFolderCount;
        f.attributes = info.attributes;
        f.after = after;
        return f;
    }

    void Fill(FolderInfo* info) const {
        info->totalSize = sizes[0];
        info->totalStoredSize = sizes[1];
        info->totalOccupiedSize = sizes[2];
        info->subfolderSize = sizes[3];
        info->subfolderStoredSize = sizes[4];
        info->subfolderOccupiedSize = sizes[5];
        info->fileCount = counts[0];
        info->totalFileCount = counts[1];
        info->folderCount = counts[2];
        info->totalFolderCount = counts[3];
        info->attributes = attributes;
    }
};

// Runs `sql`, which returns no rows; a failure throws.
void ExecOn(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw SqliteError(db, text);
    }
}

// A write transaction: begun IMMEDIATE, so the write lock is taken up front, and rolled back
// when it ends without Commit (a throw on the way).
class Transaction {
  public:
    explicit Transaction(sqlite3* db) : db_(db) { ExecOn(db_, "BEGIN IMMEDIATE"); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
        ExecOn(db_, "COMMIT");
        done_ = true;
    }

  private:
    sqlite3* db_;
    bool done_ = false;
};

// One prepared statement; every failure throws.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw SqliteError(db, sqlite3_errmsg(db));
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }

    Statement& Bind(int at, int64_t value) {
        Check(sqlite3_bind_int64(stmt_, at, value));
        return *this;
    }
    // A size: whole numbers that fit as integers, else (a size at the cap of a line) as a real.
    Statement& BindSize(int at, double value) {
        if (value >= -9.2e18 && value <= 9.2e18 && value == std::trunc(value))
            Check(sqlite3_bind_int64(stmt_, at, static_cast<int64_t>(value)));
        else
            Check(sqlite3_bind_double(stmt_, at, value));
        return *this;
    }
    Statement& Bind(int at, const std::string& blob) {
        Check(sqlite3_bind_blob(stmt_, at, blob.data(), static_cast<int>(blob.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindText(int at, TextView text) {
        const std::string utf8 = EncodeName(text);
        Check(sqlite3_bind_text(stmt_, at, utf8.data(), static_cast<int>(utf8.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindNull(int at) {
        Check(sqlite3_bind_null(stmt_, at));
        return *this;
    }
    // True for a row, false at the end.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw SqliteError(db_, sqlite3_errmsg(db_));
    }
    void Run() {
        Step();
        Reset();
    }
    void Reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    double Size(int column) const { return sqlite3_column_double(stmt_, column); }
    bool Null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    std::string Blob(int column) const {
        const void* data = sqlite3_column_blob(stmt_, column);
        const int size = sqlite3_column_bytes(stmt_, column);
        return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
    }
    Text TextAt(int column) const { return DecodeName(Blob(column)); }
    sqlite3_stmt* Raw() const { return stmt_; }

  private:
    void Check(int rc) {
        if (rc != SQLITE_OK) throw SqliteError(db_, sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void ReadFigures(const Statement& s, int first, Figures* f) {
    f->after = s.Int(first);
    for (int k = 0; k < 6; ++k) f->sizes[k] = s.Size(first + 1 + k);
    for (int k = 0; k < 4; ++k) f->counts[k] = static_cast<int32_t>(s.Int(first + 7 + k));
    f->attributes = static_cast<uint32_t>(s.Int(first + 11));
}

void BindFigures(Statement& s, int first, const Figures& f) {
    s.Bind(first, f.after);
    for (int k = 0; k < 6; ++k) s.BindSize(first + 1 + k, f.sizes[k]);
    for (int k = 0; k < 4; ++k) s.Bind(first + 7 + k, int64_t{f.counts[k]});
    s.Bind(first + 11, int64_t{f.attributes});
}

void ReadSurvey(const Statement& s, HistorySurvey* survey) {
    survey->id = s.Int(0);
    survey->folder = s.Int(1);
    survey->path = s.TextAt(2);
    survey->date = s.TextAt(3);
    survey->startTime = s.TextAt(4);
    survey->endTime = s.TextAt(5);
    survey->stopped = s.Int(6) != 0;
    survey->unreadable = s.Null(7) ? -1 : s.Int(7);
    survey->occupied = s.Size(8);
    survey->files = s.Int(9);
    survey->folders = s.Int(10);
    survey->lines = s.Int(11);
    survey->base = s.Null(13) ? 0 : s.Int(13);
    survey->recorded = s.Int(14);
}

const char kSurveyColumns[] = "id, folder, path, date, start, end, stopped, unreadable, occupied, "
                              "files, folders, lines, kept, base, recorded";

// The key of a folder by parent and name, for the look-ups of one recording.
std::string NameKey(int64_t parent, const std::string& name) {
    std::string key(sizeof parent, '\0');
    std::memcpy(key.data(), &parent, sizeof parent);
    return key + name;
}

} // namespace

// A survey read back: each folder present with its figures, found by its dictionary entry.
struct HistoryStore::State {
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

    int32_t IndexOf(int64_t folder) const {
        if (folder >= 0 && static_cast<uint64_t>(folder) < index.size())
            return index[static_cast<size_t>(folder)];
        if (far.empty()) return kAbsent;
        const auto at = far.find(folder);
        return at == far.end() ? kAbsent : at->second;
    }
    // Sets the folder's place unless one is set already; true when it was set.
    bool Place(int64_t folder, int32_t at) {
        if (folder < 0) return false;
        if (folder >= dense) return far.emplace(folder, at).second;
        if (static_cast<uint64_t>(folder) >= index.size())
            index.resize(std::min(static_cast<size_t>(folder) + 1 + index.size() / 2,
                                  static_cast<size_t>(dense)),
                         kAbsent);
        int32_t& slot = index[static_cast<size_t>(folder)];
        if (slot != kAbsent) return false;
        slot = at;
        return true;
    }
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
                  bool* stopped) const {
        const size_t n = rows.size();
        std::vector<int32_t> head(n, -1), next(n, -1), parent(n, -1);
        bool consistent = true;
        for (size_t i = 0; i < n; ++i) {
            const Row& row = rows[i];
            if (row.folder == top) continue;
            const int32_t p = IndexOf(row.parent);
            if (p < 0) continue; // not below `top`, or damaged
            parent[i] = p;
            if (row.figures.after == 0) {
                int32_t& h = head[static_cast<size_t>(p)];
                if (h >= 0) consistent = false;
                h = static_cast<int32_t>(i);
            } else {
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
            if (++visited > n) return false;
            if (!visit(rows[static_cast<size_t>(at)], depth)) {
                *stopped = true;
                return true;
            }
            if (head[static_cast<size_t>(at)] >= 0 && depth < most) {
                at = head[static_cast<size_t>(at)];
                ++depth;
                continue;
            }
            while (at != root && next[static_cast<size_t>(at)] < 0) {
                at = parent[static_cast<size_t>(at)];
                --depth;
            }
            if (at == root) break;
            at = next[static_cast<size_t>(at)];
        }
        return consistent;
    }
};

bool StoredResultLines::Next(TextView* line, bool* cut) {
    if (at_ >= lines_.size()) return false;
    *line = lines_[at_++];
    *cut = false;
    return true;
}

HeldResultLines::HeldResultLines() : lines_(std::make_unique<LineStore>()) {}

HeldResultLines::~HeldResultLines() = default;

void HeldResultLines::ReadAll(ResultLines& source) {
    TextView line;
    bool cut = false;
    while (source.Next(&line, &cut)) {
        lines_->Add(line);
        // Only a last piece can lack its line end.
        lastCut_ = cut;
    }
    failure_ = source.Failure();
}

bool HeldResultLines::Next(TextView* line, bool* cut) {
    if (at_ >= lines_->size()) return false;
    *line = (*lines_)[at_++];
    *cut = lastCut_ && at_ == lines_->size();
    return true;
}

std::string DefaultHistoryPath() {
    const std::string data = XdgBaseFolder(XdgFolder::Data);
    return data.empty() ? data : data + "/volumetra/history.sqlite";
}

HistoryStore::HistoryStore() = default;

HistoryStore::~HistoryStore() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

bool HistoryStore::Fail(const std::string& what) {
    failure_ = what;
    return false;
}

void HistoryStore::Exec(const char* sql) {
    ExecOn(db_, sql);
}

// Reads what the open file is, refuses one that is no history of ours or too new, and turns
// a new one into an empty history (only with `create`; `reading` writes nothing at all). False
// when the file holds no history yet and none is to be made. Throws StoreError.
bool HistoryStore::SetUp(bool create, bool reading) {
    // What the file is, read before anything is written to it, in one statement: another
    // program may create the history between two reads.
    int64_t version = 0, application = 0, objects = 0;
    {
        Statement s(db_, "SELECT (SELECT user_version FROM pragma_user_version), "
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
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    if (version < kHistoryVersion) {
        Transaction transaction(db_);
        Statement s(db_, "PRAGMA user_version");
        const int64_t now = s.Step() ? s.Int(0) : 0;
        if (now == 0) {
            for (const char* sql : kSchema) Exec(sql);
            Exec(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
            Exec(("PRAGMA user_version=" + std::to_string(kHistoryVersion)).c_str());
        }
        transaction.Commit();
    }
    return true;
}

bool HistoryStore::Open(const std::string& path, bool create) {
    return Connect(path, create, false);
}

bool HistoryStore::OpenToRead(const std::string& path) {
    return Connect(path, false, true);
}

bool HistoryStore::Connect(const std::string& path, bool create, bool reading) {
    failure_.clear();
    missing_ = false;
    path_ = path;
    std::string resolved, why;
    bool exists = false;
    // Also refuses a folder where another user could put a file, since SQLite makes the -wal
    // and -shm by their paths (without O_EXCL) even to read.
    if (!FindOpenTarget(path, {"-wal", "-shm", "-journal"}, &resolved, &exists, &why)) {
        if (!create && why == "No such file or directory") missing_ = true;
        return Fail(why);
    }
    if (!exists && !create) {
        missing_ = true;
        return Fail("no history recorded yet");
    }
    // Opens `name` and sets the store up; SQLite's error code, or SQLITE_OK, or -1 for a file
    // that holds no history yet.
    auto attach = [&](const std::string& name, int flags) {
        if (sqlite3_open_v2(name.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            const int code = db_ != nullptr ? sqlite3_errcode(db_) : SQLITE_NOMEM;
            Fail(db_ != nullptr ? sqlite3_errmsg(db_) : "cannot open");
            sqlite3_close_v2(db_);
            db_ = nullptr;
            return code;
        }
        sqlite3_busy_timeout(db_, kBusyMilliseconds);
        sqlite3_extended_result_codes(db_, 0);
        // Several programs may open a new history at once (four slots and a cron job). Where
        // SQLite answers "busy" at once rather than wait (turning a new file to WAL, or a lock
        // that could only be waited for in a deadlock), the set-up is simply tried again.
        for (int waited = 0;; waited += kRetryMilliseconds) {
            try {
                if (SetUp(create, reading)) return SQLITE_OK;
                sqlite3_close_v2(db_);
                db_ = nullptr;
                return -1;
            } catch (const StoreError& e) {
                if (e.busy && waited < kBusyMilliseconds) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMilliseconds));
                    continue;
                }
                sqlite3_close_v2(db_);
                db_ = nullptr;
                Fail(e.what());
                return e.code;
            }
        }
    };
    // Reading opens read-write as well, and writes nothing: a read-only connection would leave
    // behind the -wal and -shm that SQLite makes to read a WAL store, which the last read-write
    // connection removes as it closes.
    int code = attach(resolved, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                                    SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX);
    // A read-only file system (a backup, a snapshot), or a folder where SQLite may not make the
    // -shm: the file is read as it lies, without its companions.
    if (reading && (code == SQLITE_CANTOPEN || code == SQLITE_READONLY)) {
        failure_.clear();
        code = attach("file:" + UriPath(resolved) + "?immutable=1",
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW |
                          SQLITE_OPEN_NOMUTEX);
    }
    if (code == -1) {
        missing_ = true;
        return Fail("no history recorded yet");
    }
    return code == SQLITE_OK;
}

void HistoryStore::LoadState(int64_t id, State* state, bool names) {
    Statement base(db_, "SELECT base FROM survey WHERE id=?");
    Statement gone(db_, "SELECT folder FROM gone WHERE survey=?");
    Statement entries(db_, "SELECT e.folder, f.parent, f.name, e.after, e.size, e.stored, "
                           "e.occupied, e.sub_size, e.sub_stored, e.sub_occupied, e.files, "
                           "e.total_files, e.folders, e.total_folders, e.attributes, e.line "
                           "FROM entry e LEFT JOIN folder f ON f.id=e.folder WHERE e.survey=?");
    {
        // Pruning leaves gaps in the ids, so the index may be a few times the dictionary.
        Statement most(db_, "SELECT max(id), count(*) FROM folder");
        if (most.Step() && !most.Null(0) && most.Int(0) >= 0) {
            state->dense = std::min(most.Int(0), 4 * most.Int(1) + 65536) + 1;
            state->index.assign(static_cast<size_t>(state->dense), State::kAbsent);
        }
        // Room for the survey's folders at once, so the rows are never copied to grow; a
        // count beyond any real survey's is a damaged row, and the rows then grow as read.
        Statement lines(db_, "SELECT lines FROM survey WHERE id=?");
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
        while (gone.Step()) state->Place(gone.Int(0), State::kGone);
        gone.Reset();
        entries.Bind(1, at);
        while (entries.Step()) {
            const int64_t folder = entries.Int(0);
            if (!state->Place(folder, static_cast<int32_t>(state->rows.size()))) continue;
            State::Row row;
            row.folder = folder;
            if (entries.Null(1)) throw StoreError("a kept folder is missing from the dictionary");
            row.parent = entries.Int(1);
            if (names) {
                const void* name = sqlite3_column_blob(entries.Raw(), 2);
                row.nameAt = state->names.size();
                row.nameSize = static_cast<uint32_t>(sqlite3_column_bytes(entries.Raw(), 2));
                if (name != nullptr)
                    state->names.append(static_cast<const char*>(name), row.nameSize);
            }
            ReadFigures(entries, 3, &row.figures);
            if (!entries.Null(15)) {
                row.verbatim = static_cast<int32_t>(state->verbatims.size());
                state->verbatims.push_back(entries.Blob(15));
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

namespace {

// Interns names by parent: the survey's own look-ups first, then the dictionary.
class Dictionary {
  public:
    explicit Dictionary(sqlite3* db)
        : find_(db, "SELECT id FROM folder WHERE parent=? AND name=?"),
          add_(db, "INSERT INTO folder(parent, name) VALUES(?, ?)"), db_(db) {}

    void Know(int64_t parent, const std::string& name, int64_t id) {
        known_.emplace(NameKey(parent, name), id);
    }

    int64_t Intern(int64_t parent, const std::string& name) {
        const std::string key = NameKey(parent, name);
        if (auto at = known_.find(key); at != known_.end()) return at->second;
        int64_t id = 0;
        // A folder just added to the dictionary has no entries below it yet.
        if (fresh_.count(parent) == 0) {
            find_.Bind(1, parent).Bind(2, name);
            if (find_.Step()) id = find_.Int(0);
            find_.Reset();
        }
        if (id == 0) {
            add_.Bind(1, parent).Bind(2, name).Run();
            id = sqlite3_last_insert_rowid(db_);
            fresh_.insert(id);
        }
        known_.emplace(key, id);
        return id;
    }

  private:
    Statement find_, add_;
    sqlite3* db_;
    std::unordered_map<std::string, int64_t> known_;
    std::unordered_set<int64_t> fresh_;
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
        State old;
        if (base != 0) {
            LoadState(base, &old, true);
            // Kept against a survey that does not read back whole, this one would be wrong.
            HistorySurvey was;
            if (!Survey(base, &was) || static_cast<int64_t>(old.rows.size()) != was.lines)
                throw StoreError("survey " + std::to_string(base) +
                                 " does not read back whole (see volumetra-history check)");
            for (const State::Row& row : old.rows)
                dictionary.Know(row.parent, std::string(old.Name(row)), row.folder);
        }

        std::vector<NewRow> rows;
        std::vector<std::string> verbatims;
        std::unordered_set<int64_t> seen;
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
                info.AppendLine(canonical);
                asWritten = canonical != written;
            }
            if (asWritten) {
                row.verbatim = static_cast<int32_t>(verbatims.size());
                verbatims.push_back(EncodeName(written));
            }
            if (const State::Row* was = old.Find(id)) {
                const bool sameLine = (was->verbatim < 0 && row.verbatim < 0) ||
                                      (was->verbatim >= 0 && row.verbatim >= 0 &&
                                       old.verbatims[static_cast<size_t>(was->verbatim)] ==
                                           verbatims[static_cast<size_t>(row.verbatim)]);
                row.changed = !(sameLine && was->figures == row.figures);
            }
            if (row.changed) ++changed;
            seen.insert(id);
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
            if (seen.count(id) != 0) {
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
        for (const State::Row& row : old.rows)
            if (seen.count(row.folder) == 0) gone.push_back(row.folder);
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
        const int64_t id = sqlite3_last_insert_rowid(db_);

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

bool HistoryStore::Surveys(std::vector<HistorySurvey>* surveys) {
    failure_.clear();
    surveys->clear();
    try {
        Statement s(db_, (std::string("SELECT ") + kSurveyColumns +
                          " FROM survey ORDER BY date DESC, start DESC, id DESC")
                             .c_str());
        while (s.Step()) {
            surveys->emplace_back();
            ReadSurvey(s, &surveys->back());
        }
    } catch (const StoreError& e) {
        return Fail(e.what());
    }
    return true;
}

bool HistoryStore::Survey(int64_t id, HistorySurvey* survey) {
    failure_.clear();
    try {
        Statement s(db_,
                    (std::string("SELECT ") + kSurveyColumns + " FROM survey WHERE id=?").c_str());
        s.Bind(1, id);
        if (!s.Step()) return false;
        ReadSurvey(s, survey);
    } catch (const StoreError& e) {
        return Fail(e.what());
    }
    return true;
}

bool HistoryStore::PreviousSurvey(int64_t id, HistorySurvey* previous) {
    failure_.clear();
    try {
        Statement s(db_,
                    (std::string("SELECT ") + kSurveyColumns +
                     " FROM survey p WHERE p.stopped=0 AND p.id<>?1 AND EXISTS (SELECT 1 "
                     "FROM survey n WHERE n.id=?1 AND n.folder=p.folder AND (p.date<n.date OR "
                     "(p.date=n.date AND (p.start<n.start OR (p.start=n.start AND p.id<n.id)))))"
                     " ORDER BY p.date DESC, p.start DESC, p.id DESC LIMIT 1")
                        .c_str());
        s.Bind(1, id);
        if (!s.Step()) return false;
        ReadSurvey(s, previous);
    } catch (const StoreError& e) {
        return Fail(e.what());
    }
    return true;
}

bool HistoryStore::FolderOf(TextView path, int64_t* folder) {
    failure_.clear();
    *folder = 0;
    try {
        Statement find(db_, "SELECT id FROM folder WHERE parent=? AND name=?");
        int64_t id = 0;
        for (const Text& part : PathParts(path)) {
            find.Bind(1, id).Bind(2, EncodeName(part));
            if (!find.Step()) return true;
            id = find.Int(0);
            find.Reset();
        }
        *folder = id;
    } catch (const StoreError& e) {
        return Fail(e.what());
    }
    return true;
}

bool HistoryStore::AncestorsOf(int64_t folder, std::vector<int64_t>* chain) {
    failure_.clear();
    chain->clear();
    try {
        Statement parent(db_, "SELECT parent FROM folder WHERE id=?");
        for (int64_t at = folder; at != 0 && chain->size() < 100000;) {
            chain->push_back(at);
            parent.Bind(1, at);
            at = parent.Step() ? parent.Int(0) : 0;
            parent.Reset();
        }
    } catch (const StoreError& e) {
        return Fail(e.what());
    }
    return true;
}

bool HistoryStore::Lines(int64_t id, const std::function<bool(TextView)>& line) {
    failure_.clear();
    try {
        HistorySurvey survey;
        if (!Survey(id, &survey))
            return Fail(failure_.empty() ? "no survey " + std::to_string(id) : failure_);
        State state;
        LoadState(id, &state, true);
        Text text = survey.date + u"," + survey.startTime + u"," + survey.endTime;
        if (!line(text)) return false;
        FolderInfo info;
        bool stopped = false;
        size_t written = 0;
        const bool whole = state.PreOrder(
            survey.folder, INT32_MAX,
            [&](const State::Row& row, int32_t depth) {
                ++written;
                text.clear();
                if (row.verbatim >= 0) {
                    AppendDecodedName(reinterpret_cast<const unsigned char*>(
                                          state.verbatims[row.verbatim].data()),
                                      state.verbatims[row.verbatim].size(), text);
                } else {
                    AppendDepthPrefix(text, depth);
                    if (depth == 0) {
                        info.name = survey.path;
                    } else {
                        const std::string_view name = state.Name(row);
                        info.name.clear();
                        AppendDecodedName(reinterpret_cast<const unsigned char*>(name.data()),
                                          name.size(), info.name);
                    }
                    row.figures.Fill(&info);
                    info.AppendLine(text);
                }
                return line(text);
            },
            &stopped);
        if (stopped) return false;
        if (!whole || written != state.rows.size())
            throw StoreError("survey " + std::to_string(id) + " cannot be read back whole");
    } catch (const StoreError& e) {
        return Fail(e.what());
    } catch (const std::bad_alloc&) {
        return Fail("out of memory");
    }
    return true;
}

bool HistoryStore::FolderTrend(int64_t folder, const std::vector<HistorySurvey>& surveys,
                               std::vector<TrendPoint>* points) {
    failure_.clear();
    points->clear();
    try {
        Statement base(db_, "SELECT base FROM survey WHERE id=?");
        Statement gone(db_, "SELECT 1 FROM gone WHERE survey=? AND folder=?");
        Statement entry(db_, (std::string("SELECT ") + kEntryColumns +
                              " FROM entry WHERE survey=? AND folder=?")
                                 .c_str());
        for (const HistorySurvey& survey : surveys) {
            std::unordered_set<int64_t> chain;
            for (int64_t at = survey.id; at != 0;) {
                if (!chain.insert(at).second) throw StoreError("the surveys' bases form a loop");
                gone.Bind(1, at).Bind(2, folder);
                const bool isGone = gone.Step();
                gone.Reset();
                if (isGone) break;
                entry.Bind(1, at).Bind(2, folder);
                if (entry.Step()) {
                    Figures figures;
                    ReadFigures(entry, 0, &figures);
                    TrendPoint point;
                    point.survey = survey.id;
                    point.date = survey.date;
                    point.startTime = survey.startTime;
                    figures.Fill(&point.info);
                    points->push_back(std::move(point));
                    entry.Reset();
                    break;
                }
                entry.Reset();
                base.Bind(1, at);
                at = base.Step() && !base.Null(0) ? base.Int(0) : 0;
                base.Reset();
            }
        }
    } catch (const StoreError& e) {
        return Fail(e.what());
    }
    return true;
}

bool HistoryStore::SubtreeTrend(int64_t folder, int32_t depth,
                                const std::vector<HistorySurvey>& surveys, TrendFolder* top) {
    failure_.clear();
    *top = TrendFolder();
    try {
        // Every folder met in any survey, by its dictionary entry, with its place in the tree.
        struct Node {
            Text name;
            int32_t depth = 0;
            int64_t parent = 0;
            std::vector<double> occupied;
        };
        std::unordered_map<int64_t, Node> nodes;
        std::vector<int64_t> order; // first met first
        for (size_t k = 0; k < surveys.size(); ++k) {
            State state;
            LoadState(surveys[k].id, &state, true);
            bool stopped = false;
            state.PreOrder(
                folder, depth,
                [&](const State::Row& row, int32_t d) {
                    auto [at, added] = nodes.try_emplace(row.folder);
                    Node& node = at->second;
                    if (added) {
                        node.name = DecodeName(std::string(state.Name(row)));
                        node.depth = d;
                        node.parent = row.parent;
                        node.occupied.assign(surveys.size(), -1);
                        order.push_back(row.folder);
                    }
                    node.occupied[k] = row.figures.sizes[2];
                    return true;
                },
                &stopped);
        }
        if (nodes.empty()) return true;
        // The tree, each folder's subfolders by growth: last value less first, largest first. A
        // folder not there at the first survey starts from 0 and one gone at the last ends at 0,
        // so the subfolders' changes add up to their parent's.
        std::unordered_map<int64_t, std::vector<int64_t>> children;
        for (int64_t id : order)
            if (id != folder) children[nodes[id].parent].push_back(id);
        auto growth = [&](int64_t id) {
            const std::vector<double>& v = nodes[id].occupied;
            return std::max(v.back(), 0.0) - std::max(v.front(), 0.0);
        };
        std::function<void(int64_t, TrendFolder*)> build = [&](int64_t id, TrendFolder* out) {
            Node& node = nodes[id];
            out->name = std::move(node.name);
            out->depth = node.depth;
            out->occupied = std::move(node.occupied);
            auto at = children.find(id);
            if (at == children.end()) return;
            std::vector<std::pair<double, int64_t>> sorted;
            for (int64_t child : at->second) sorted.emplace_back(growth(child), child);
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            out->children.resize(sorted.size());
            for (size_t i = 0; i < sorted.size(); ++i) build(sorted[i].second, &out->children[i]);
        };
        build(folder, top);
    } catch (const StoreError& e) {
        return Fail(e.what());
    } catch (const std::bad_alloc&) {
        return Fail("out of memory");
    }
    return true;
}

void HistoryStore::MergeInto(int64_t from, int64_t into, bool intoBecomesWhole) {
    const std::string columns = kEntryColumns;
    Statement moveEntries(
        db_, ("INSERT INTO entry(survey, folder, " + columns + ") SELECT ?1, folder, " + columns +
              " FROM entry WHERE survey=?2 AND folder NOT IN (SELECT folder FROM entry WHERE "
              "survey=?1) AND folder NOT IN (SELECT folder FROM gone WHERE survey=?1)")
                 .c_str());
    moveEntries.Bind(1, into).Bind(2, from).Run();
    int64_t moved = sqlite3_changes(db_);
    if (intoBecomesWhole) {
        Statement drop(db_, "DELETE FROM gone WHERE survey=?");
        drop.Bind(1, into).Run();
        moved -= sqlite3_changes(db_);
    } else {
        Statement moveGone(db_, "INSERT INTO gone(survey, folder) SELECT ?1, folder FROM gone "
                                "WHERE survey=?2 AND folder NOT IN (SELECT folder FROM entry "
                                "WHERE survey=?1) AND folder NOT IN (SELECT folder FROM gone "
                                "WHERE survey=?1)");
        moveGone.Bind(1, into).Bind(2, from).Run();
        moved += sqlite3_changes(db_);
    }
    Statement update(db_, "UPDATE survey SET kept=kept+? WHERE id=?");
    update.Bind(1, moved).Bind(2, into).Run();
}

bool HistoryStore::Prune(const std::vector<int64_t>& ids) {
    failure_.clear();
    try {
        // The transaction and its statements end before VACUUM, which refuses to run beside them.
        {
            Transaction transaction(db_);
            std::vector<int64_t> sorted = ids;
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
                if (!baseOf.Step()) {
                    baseOf.Reset();
                    continue;
                }
                const int64_t base = baseOf.Null(0) ? 0 : baseOf.Int(0);
                baseOf.Reset();
                std::vector<int64_t> followers;
                children.Bind(1, id);
                while (children.Step()) followers.push_back(children.Int(0));
                children.Reset();
                for (int64_t child : followers) {
                    MergeInto(id, child, base == 0);
                    if (base != 0)
                        rebase.Bind(1, base);
                    else
                        rebase.BindNull(1);
                    rebase.Bind(2, child).Run();
                }
                dropEntries.Bind(1, id).Run();
                dropGone.Bind(1, id).Run();
                dropSurvey.Bind(1, id).Run();
            }
            // The dictionary keeps every folder a survey holds or names, and their ancestors.
            std::unordered_map<int64_t, int64_t> parentOf;
            {
                Statement all(db_, "SELECT id, parent FROM folder");
                while (all.Step()) parentOf.emplace(all.Int(0), all.Int(1));
            }
            std::unordered_set<int64_t> keep;
            auto keepWithAncestors = [&](int64_t id) {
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
            for (const auto& [id, parent] : parentOf)
                if (keep.count(id) == 0) dropFolder.Bind(1, id).Run();
            transaction.Commit();
        }
        // The space back to the file system.
        Exec("VACUUM");
        Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const StoreError& e) {
        return Fail(std::string("cannot prune: ") + e.what());
    } catch (const std::bad_alloc&) {
        return Fail("cannot prune: out of memory");
    }
    return true;
}

bool HistoryStore::Check(std::vector<std::string>* problems) {
    failure_.clear();
    problems->clear();
    try {
        {
            Statement s(db_, "PRAGMA integrity_check");
            while (s.Step()) {
                const std::string text = s.Blob(0);
                if (text != "ok") problems->push_back("SQLite: " + text);
            }
        }
        if (!problems->empty()) return true;
        struct Count {
            const char* sql;
            const char* what;
        };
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
        if (!problems->empty()) return true;
        std::vector<HistorySurvey> surveys;
        if (!Surveys(&surveys)) return false;
        for (const HistorySurvey& survey : surveys) {
            State state;
            LoadState(survey.id, &state, true);
            size_t written = 0;
            bool stopped = false;
            const bool whole = state.PreOrder(
                survey.folder, INT32_MAX,
                [&](const State::Row&, int32_t) {
                    ++written;
                    return true;
                },
                &stopped);
            const State::Row* root = state.Find(survey.folder);
            if (!whole || written != state.rows.size() ||
                written != static_cast<size_t>(survey.lines))
                problems->push_back(
                    "survey " + std::to_string(survey.id) + ": " + std::to_string(survey.lines) +
                    " folder lines recorded, " + std::to_string(written) + " of " +
                    std::to_string(state.rows.size()) + " kept ones read back in order");
            else if (root == nullptr || root->figures.sizes[2] != survey.occupied ||
                     root->figures.counts[1] != survey.files ||
                     root->figures.counts[3] != survey.folders)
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
