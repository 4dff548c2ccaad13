// What volumetra-history's subcommands share: the command line as read, the history opened as
// a subcommand needs it, the surveys and folders named on the command line, and the dates.
#pragma once

#include "cli/CompareCommand.h"
#include "history/HistoryStore.h"
#include "support/TextHelpers.h"

#include <cstdint>
#include <string>
#include <vector>

// What the command line asked for.
struct HistoryArguments {
    std::string history;
    std::string command;
    std::vector<std::string> words; // the subcommand's own operands
    CompareOptions compare;
    bool comparisonOptions = false;
    std::string output;
    std::string since, before;
    bool hasSince = false, hasBefore = false;
    int64_t keep = -1;
    int32_t depth = 3;
    bool hasDepth = false;
};

// The history of one run, and the steps its subcommands share; each step that fails has told
// why and gives the exit status in *status, or returns it.
class HistorySession {
  public:
    explicit HistorySession(const HistoryArguments& args);

    const HistoryArguments& Args() const { return args_; }
    HistoryStore& Store() { return store_; }
    const std::string& Path() const { return path_; }
    // The file holds no history yet (only after Open).
    bool Missing() const { return missing_; }

    // Opens the history; -1 to go on. A file that holds no history yet is no failure for
    // subcommands that only read, which then find nothing in it; no file at all is told, as it
    // is most likely a typo.
    int Open(bool create);
    // Tells the store's failure; kExitFailed.
    int StoreFailure();
    // A survey or folder the history does not hold: no usage fault, the history's answer.
    int NotFound(const std::string& message);
    // The survey of the id `word`.
    bool SurveyId(const std::string& word, HistorySurvey* survey, int* status);
    // The folder `word` names and its id in the history.
    bool FolderOf(const std::string& word, Text* folder, int64_t* id, int* status);
    // The lines of `survey` read back as a result.
    bool ReadSurvey(const HistorySurvey& survey, SizeKind kind, SurveyResult* result,
                    ResultReadReport* report);
    // Prints the comparison of two surveys as volumetra-compare does; the exit status.
    int Compare(const HistorySurvey& older, const HistorySurvey& newer);
    // Opens the history and reads its surveys, and the id of the FOLDER given, if any (else 0);
    // -1 to go on, or the exit status to end with (0 where nothing is recorded yet).
    int ReadSurveys(int64_t* only, std::vector<HistorySurvey>* surveys);

  private:
    const HistoryArguments& args_;
    std::string path_;
    HistoryStore store_;
    bool missing_ = false;
};

// A whole decimal number from `low` to `high`.
bool WholeNumber(const std::string& value, int64_t low, int64_t high, int64_t* number);

// WHEN as the header's form "yyyy.mm.dd hh:nn:ss", which sorts as the time: a date (its start)
// with an optional time, local unless it ends in Z (UTC), or an age before now. False when it
// does not parse.
bool ParseWhen(std::string when, Text* out);

// The header's date and time in ISO 8601, for scripts: "2026-12-16T03:02:52".
std::string IsoWhen(const Text& date, const Text& time);

// A size in whole bytes, for scripts.
void AppendBytes(std::string& out, double bytes);

// A size for people: "1.18 KB".
std::string SizeForPeople(double bytes);
