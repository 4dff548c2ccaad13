#include "history/HistoryStore.h"

#include "history/StoreSchema.h"
#include "history/StoreStatement.h"
#include "platform/SaveTarget.h"
#include "platform/XdgFolders.h"
#include "support/PersonText.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// A connection waits this long for another one's write to end.
constexpr int kBusyMilliseconds = 300000;
// Between two tries of a set-up that SQLite found busy.
constexpr int kRetryMilliseconds = 20;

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

} // namespace

std::string WhenText(const HistorySurvey& survey) {
    Text date = survey.date;
    std::replace(date.begin(), date.end(), u'.', u'-');
    return PersonText(date + u" " + survey.startTime);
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
                if (SetUpStore(db_, create, reading)) return SQLITE_OK;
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
