/*
 * Records result files in the history store, one survey per file. Each file is first compared with
 * the surveys already stored and skipped if it matches one; otherwise it is opened afresh and fed
 * line by line to HistoryStore::Record. A file that fails sets the exit status but does not keep
 * the following files from being tried, unless the store itself failed.
 */
#include "cli/history/HistorySubcommands.h"

#include "cli/ProgramMessages.h"
#include "platform/FileIO.h"
#include "result/ResultFile.h"
#include "support/PersonText.h"

namespace {

// The lines of a result file, for recording.
class FileLines : public ResultLines {
  public:
    // An empty file counts as a failure too, so a caller gets a reason in `why` whenever this
    // returns false.
    bool Open(const std::string& path, std::string* why) {
        if (!reader_.Open(path)) {
            *why = reader_.Failure();
            return false;
        }
        if (reader_.Empty()) {
            *why = "empty";
            return false;
        }
        return true;
    }
    // The view points into line_, so it holds only until the next call. False means the end or a
    // read error; Failure tells which.
    bool Next(TextView* line, bool* cut) override {
        if (!reader_.Next(&line_, cut)) return false;
        *line = line_;
        return true;
    }
    std::string Failure() const override { return reader_.Failure(); }

  private:
    ResultFileReader reader_;
    Text line_;
};

// Whether `file` was recorded already: a survey with the same date, start and end holds the
// very same lines, header and surveyed folder first. Only such a survey is read back, and only
// as far as it agrees, so a new result costs a look at its header.
bool AlreadyRecorded(HistoryStore& store, const std::string& file, int64_t* id) {
    FileLines header;
    std::string why;
    TextView line;
    bool cut = false;
    ResultHeader wanted;
    std::vector<HistorySurvey> surveys;
    // A file that cannot be read or parsed counts as not recorded. RunRecord then opens it again
    // and reports the reason itself.
    if (!header.Open(file, &why) || !header.Next(&line, &cut) || !ParseHeader(line, &wanted) ||
        !store.Surveys(&surveys))
        return false;
    for (const HistorySurvey& s : surveys) {
        if (s.date != wanted.date || s.startTime != wanted.startTime || s.endTime != wanted.endTime)
            continue;
        FileLines lines;
        if (!lines.Open(file, &why)) return false;
        bool same = true;
        // Returning false at the first difference ends the reading, so a mismatch costs no more
        // than the lines before it.
        store.Lines(s.id, [&](TextView stored) {
            same = lines.Next(&line, &cut) && line == stored;
            return same;
        });
        // Equal so far is not enough: the store must have read to its end without failing, and the
        // file must have no line left. The last test tells a true end of file from a read error.
        if (same && store.Failure().empty() && !lines.Next(&line, &cut) &&
            lines.Failure().empty()) {
            *id = s.id;
            return true;
        }
    }
    return false;
}

} // namespace

int RunRecord(HistorySession& session) {
    const HistoryArguments& args = session.Args();
    HistoryStore& store = session.Store();
    if (args.words.empty()) return UsageError("record needs the result files to record");
    // A status of 0 or more is an exit status to return at once; a negative one means go on.
    if (int status = session.Open(true); status >= 0) return status;
    int status = kExitOk;
    for (const std::string& file : args.words) {
        if (int64_t id = 0; AlreadyRecorded(store, file, &id)) {
            WriteForPeople(1, file + ": already recorded as survey " + std::to_string(id) + "\n");
            continue;
        }
        FileLines lines;
        std::string why;
        if (!lines.Open(file, &why)) {
            Say(file + ": " + why);
            status = kExitFailed;
            continue;
        }
        RecordOutcome outcome;
        if (!store.Record(lines, false, -1, &outcome)) {
            const std::string& failure = store.Failure();
            // A failure with this prefix ends the run; others concern just this file.
            if (failure.rfind("cannot record", 0) == 0) return session.StoreFailure();
            Say(file + ": " + failure);
            status = kExitFailed;
            continue;
        }
        // The survey is recorded even so and announced below, but the exit status tells that it is
        // not the whole file.
        if (outcome.badLines > 0 || outcome.leftOut > 0) {
            Say(file + ": " + std::to_string(outcome.badLines) + " lines did not parse; they and " +
                std::to_string(outcome.leftOut) + " folders below or repeated were left out");
            status = kExitFailed;
        }
        if (outcome.cutShort) Say(file + ": the result is cut short; recorded as stopped");
        WriteForPeople(1, "recorded " + file + " as survey " + std::to_string(outcome.id) + " of " +
                              PersonText(outcome.path) + " (" + std::to_string(outcome.lines) +
                              " folders, " + std::to_string(outcome.kept) + " kept)\n");
    }
    return status;
}
