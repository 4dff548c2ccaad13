// The survey history: every recorded survey kept in one SQLite file, the store's one home. Folders
// are interned by parent and name; a survey keeps only the folder lines that differ from the
// survey it is based on (the previous complete survey of the same folder) and the folders that
// disappeared since, so a tree that hardly changes costs hardly anything. Any survey can be
// written back as the very lines its result file held.
#pragma once

#include "history/ResultLines.h"
#include "platform/Text.h"
#include "result/FolderTrend.h"
#include "survey/FolderInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

// The store's schema version: a store of a higher one is refused and left unchanged.
constexpr int kHistoryVersion = 1;

// $XDG_DATA_HOME/volumetra/history.sqlite (~/.local/share/…); empty when no home is known.
std::string DefaultHistoryPath();

// One recorded survey as the list shows it.
struct HistorySurvey {
    int64_t id = 0;
    int64_t folder = 0;      // the surveyed folder's entry in the folder dictionary
    Text path;               // the surveyed folder exactly as its result names it
    Text date;               // yyyy.mm.dd, from the header line
    Text startTime;          // hh:nn:ss
    Text endTime;            // hh:nn:ss
    bool stopped = false;    // stopped before its end, or a result file cut short
    int64_t unreadable = -1; // folders that could not be read; -1: not known (a recorded file)
    double occupied = 0;     // the surveyed folder's occupied size
    int64_t files = 0;       // files in all
    int64_t folders = 0;     // folders below the surveyed folder
    int64_t lines = 0;       // folder lines kept
    int64_t base = 0;        // the survey it is kept against; 0: kept whole
    int64_t recorded = 0;    // when it was recorded, seconds since the epoch

    // "yyyy.mm.dd hh:nn:ss": sorts as the survey's start.
    Text When() const { return date + u" " + startTime; }
};

// The survey's date and start as people write them: "2026-12-16 03:02:52".
std::string WhenText(const HistorySurvey& survey);

// What recording read and kept.
struct RecordOutcome {
    int64_t id = 0;
    Text path;            // the surveyed folder
    int64_t lines = 0;    // folder lines recorded
    int64_t kept = 0;     // folder lines and disappeared folders written for it
    int64_t badLines = 0; // folder lines that did not parse (left out with the folders below)
    int64_t leftOut = 0;  // folders below those, or repeated, left out
    bool cutShort = false;
};

class HistoryStore {
  public:
    HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;
    ~HistoryStore();

    // Opens the store at `path` (made when `create` and it is missing). False with Failure() set;
    // Missing() tells a store that is not there (without `create`).
    bool Open(const std::string& path, bool create);
    // Opens the store at `path` only to read it: nothing there is written or made, and a file
    // that holds no history yet counts as missing. Where SQLite cannot keep its shared memory
    // beside the file (a read-only file system), the file is read as it lies.
    bool OpenToRead(const std::string& path);
    bool Missing() const { return missing_; }
    const std::string& Failure() const { return failure_; }

    // Records one result whole in one transaction, or nothing. `stopped`: the survey was
    // stopped before its end; `unreadable`: its unreadable folders, -1 when not known.
    bool Record(ResultLines& lines, bool stopped, int64_t unreadable, RecordOutcome* outcome);

    // Every survey, newest first by its date and start (then by id).
    bool Surveys(std::vector<HistorySurvey>* surveys);
    // False with Failure() empty when there is no survey `id`.
    bool Survey(int64_t id, HistorySurvey* survey);
    // The last survey of the same folder made before survey `id` that was not stopped; false
    // with Failure() empty when there is none.
    bool PreviousSurvey(int64_t id, HistorySurvey* previous);
    // The folder dictionary's entry of a surveyed folder's path as a result names it (ending
    // with "/"); 0 when there is none.
    bool FolderOf(TextView path, int64_t* folder);
    // `folder` and its ancestors in the dictionary, nearest first.
    bool AncestorsOf(int64_t folder, std::vector<int64_t>* chain);

    // The survey's lines as its result file held them, header first; `line` returns false to
    // stop (then false with Failure() empty).
    bool Lines(int64_t id, const std::function<bool(TextView)>& line);

    // `folder`'s figures in each of `surveys` that holds it, in the order given.
    bool FolderTrend(int64_t folder, const std::vector<HistorySurvey>& surveys,
                     std::vector<TrendPoint>* points);
    // The subtree of `folder` down to `depth` levels below it, its occupied size per survey.
    bool SubtreeTrend(int64_t folder, int32_t depth, const std::vector<HistorySurvey>& surveys,
                      TrendFolder* top);

    // Removes the surveys `ids`: what later surveys kept against them moves into those, folders
    // that no survey holds any more leave the dictionary, and the file gives the space back.
    bool Prune(const std::vector<int64_t>& ids);
    // SQLite's integrity check and the store's own: each survey read back whole and consistent.
    // `problems` gets one line each; false only when the checks could not run.
    bool Check(std::vector<std::string>* problems);

  private:
    bool Fail(const std::string& what);
    bool Connect(const std::string& path, bool create, bool reading);

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string failure_;
    bool missing_ = false;
};
