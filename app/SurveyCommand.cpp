/*
 * Parses the command line, runs one FolderSurvey to its end and turns what came of it into output
 * and an exit status. ParseArguments fills Options or ends the command early; RunSurveyCommand
 * then resolves and checks the folder, hands the survey its settings and lets RunToEnd poll it.
 * Results are read only after RunToEnd has waited for the survey: first the lines, then the
 * optional report, last the folders that could not be read. Result lines go to descriptor 1,
 * messages and progress to descriptor 2, so piped results hold no messages.
 */
#include "app/SurveyCommand.h"

#include "platform/Console.h"
#include "platform/NameCodec.h"
#include "platform/Processors.h"
#include "report/HtmlReport.h"
#include "support/PathHelpers.h"
#include "support/TextHelpers.h"
#include "survey/FolderSurvey.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

namespace {

// 130 is what a shell reports for a command ended by SIGINT (128 + 2), so a script can tell a
// stopped survey from a failed one.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStopped = 130;

const char kUsage[] =
    "usage: volumetra-survey [--output FILE] [--cpu N]\n"
    "                        [--html DIR [--slot S] [--row R] [--open] [--date] [--time]] FOLDER\n"
    "\n"
    "Surveys FOLDER and everything below it: one line per folder with its logical,\n"
    "stored and cluster-rounded sizes and its file and folder counts.\n"
    "\n"
    "  --output FILE  write the result file (UTF-16LE) to FILE instead of printing\n"
    "                 the lines as UTF-8 on standard output\n"
    "  --cpu N        run the survey on processor N only (0: any processor)\n"
    "  --html DIR     when the survey ends unstopped, write its HTML report into DIR\n"
    "                 as VLMT_<slot><row>.html, as the window does for that slot and row\n"
    "  --slot S       survey slot for the report's name, 1 to 4 (default 1)\n"
    "  --row R        folder row for the report's name, 1 to 8 (default 1)\n"
    "  --open         write the report with every subtree open and no script\n"
    "  --date         add the date to the report's name (_yyyymmdd)\n"
    "  --time         add the hour, minute and day of the month to it (_hhmmdd)\n"
    "  --help         show this help\n";

// hasOutput chooses between the result file and standard output, hasHtml whether a report is
// written; slot and row are checked even without --html but then have no effect.
struct Options {
    std::string folder;
    std::string output;
    bool hasOutput = false;
    int32_t cpu = 0;
    bool hasHtml = false;
    HtmlReportOptions report;
    int32_t slot = 1;
    int32_t row = 1;
};

void Say(const std::string& message) {
    WriteAll(2, "volumetra-survey: " + message + "\n");
}

int UsageError(const std::string& message) {
    Say(message);
    WriteAll(2, kUsage);
    return kExitUsage;
}

// A whole decimal number from `low` to `high`.
bool NumberInRange(const std::string& value, int32_t low, int32_t high, int32_t* number) {
    // The digit test refuses "-1" and "+3" before the conversion. A number out of range, such as 9
    // for a slot, is already stored in *number when the call fails, so callers must not go on with
    // it.
    return !value.empty() && value.find_first_not_of("0123456789") == std::string::npos &&
           TextToInt(BytesToText(value), number) && *number >= low && *number <= high;
}

// Fills `options`; returns -1 to go on, or the exit status to end with.
int ParseArguments(int argc, char** argv, Options* options) {
    bool haveFolder = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        std::string value;
        // Accepts both spellings: in "--cpu=2" the first six characters match and "2" is the rest;
        // for "--cpu 2" the next argument is taken, even one that begins with a dash, and i moves
        // past it so the loop does not read it again. The branches below match by prefix, so
        // "--cpux" gets here too and fails.
        auto takeValue = [&](const std::string& name) {
            if (word.size() > name.size() && word.compare(0, name.size() + 1, name + "=") == 0) {
                value = word.substr(name.size() + 1);
                return true;
            }
            if (word != name || i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        // Each option branch tests optionsEnded, so after "--" a folder named "-old" is taken as a
        // folder.
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (word == "--help" || word == "-h")) {
            WriteAll(1, kUsage);
            return kExitOk;
        } else if (!optionsEnded && word.rfind("--output", 0) == 0) {
            if (!takeValue("--output") || value.empty())
                return UsageError("--output needs a file name");
            options->output = value;
            options->hasOutput = true;
        } else if (!optionsEnded && word.rfind("--cpu", 0) == 0) {
            if (!takeValue("--cpu") ||
                !NumberInRange(value, 0, std::numeric_limits<int32_t>::max(), &options->cpu))
                return UsageError("--cpu needs a processor number (0 for any)");
        } else if (!optionsEnded && word.rfind("--html", 0) == 0) {
            if (!takeValue("--html") || value.empty()) return UsageError("--html needs a folder");
            // On the command line a folder is meant, so the name goes inside it.
            options->report.htmlPath = EnsureTrailingSeparator(BytesToText(value));
            options->hasHtml = true;
        } else if (!optionsEnded && word.rfind("--slot", 0) == 0) {
            if (!takeValue("--slot") || !NumberInRange(value, 1, 4, &options->slot))
                return UsageError("--slot needs a slot number from 1 to 4");
        } else if (!optionsEnded && word.rfind("--row", 0) == 0) {
            if (!takeValue("--row") || !NumberInRange(value, 1, 8, &options->row))
                return UsageError("--row needs a row number from 1 to 8");
        } else if (!optionsEnded && word == "--open") {
            options->report.openTree = 1;
        } else if (!optionsEnded && word == "--date") {
            options->report.addDate = 1;
        } else if (!optionsEnded && word == "--time") {
            options->report.addTime = 1;
        } else if (!optionsEnded && word.size() > 1 && word[0] == '-') {
            return UsageError("unknown option " + word);
        } else if (haveFolder) {
            return UsageError("only one FOLDER can be surveyed at a time");
        } else {
            options->folder = word;
            haveFolder = true;
        }
    }
    // An empty argument sets haveFolder but is refused here.
    if (!haveFolder || options->folder.empty()) return UsageError("no FOLDER given");
    return -1;
}

std::string Counts(const FolderSurvey& survey) {
    return std::to_string(survey.FoldersSurveyed()) + " folders, " +
           std::to_string(survey.FilesSurveyed()) + " files";
}

// Runs the survey to its end; a stop signal ends the walk early. True when it was stopped.
bool RunToEnd(FolderSurvey& survey) {
    // Progress is drawn only on a terminal, so a redirected error stream gets no escape codes.
    const bool showProgress = IsTerminal(2);
    CatchStopSignals();
    survey.Start();
    int tick = 0;
    while (!survey.Finished()) {
        SleepMilliseconds(50);
        // The request does not end the loop: the survey is polled until it reports itself
        // finished.
        if (StopSignalled()) survey.RequestStop();
        // Every fifth pass of 50 ms, about four times a second. The codes return to the start of
        // the line and erase it, so a shorter count leaves nothing of a longer one.
        if (showProgress && ++tick % 5 == 0) WriteAll(2, "\r\033[K" + Counts(survey));
    }
    survey.WaitFor();
    if (showProgress) WriteAll(2, "\r\033[K");
    return survey.StopRequested();
}

// The lines as UTF-8 with LF; a byte no name could decode goes out as the byte it was.
bool PrintLines(const ExtendStringList& lines) {
    std::string out;
    for (TextView line : lines.Lines) {
        out += TextToBytes(line);
        out += '\n';
        // Written in pieces of about 64 KiB, cut after a whole line, which spares both a write per
        // line and one huge string.
        if (out.size() >= (1 << 16)) {
            if (!WriteAll(1, out)) return false;
            out.clear();
        }
    }
    return WriteAll(1, out);
}

// One line per folder that could not be read, the first few, then how many there were in all.
bool TellUnreadable(const SurveyProblems& problems) {
    const int64_t count = problems.Count();
    if (count == 0) return false;
    const std::vector<SurveyProblem> first = problems.First();
    for (const SurveyProblem& problem : first)
        Say("cannot read " + TextToBytes(problem.path) + ": " + ReasonText(problem.reason));
    // The total includes the folders already named: with 25 in all and 10 kept, ten lines are
    // followed by one that says 25.
    if (count > static_cast<int64_t>(first.size()))
        Say("... " + std::to_string(count) + " folders could not be read in all");
    return true;
}

} // namespace

int RunSurveyCommand(int argc, char** argv) {
    Options options;
    if (int status = ParseArguments(argc, argv, &options); status >= 0) return status;

    const Text folder = AbsoluteFolder(BytesToText(options.folder), BytesToText(CurrentFolder()));
    const std::string folderBytes = TextToBytes(folder);
    // Checked before the survey gets its output path, so a folder refused here costs no existing
    // result file.
    if (int problem = FolderProblem(folderBytes); problem != 0) {
        Say(folderBytes + ": " + ReasonText(problem));
        return kExitFailed;
    }

    ReadProcessorMask();
    FolderSurvey survey;
    survey.folderPath = folder;
    survey.cpu = options.cpu;
    // The survey writes this file itself; below, only its SaveError is looked at.
    if (options.hasOutput) survey.lines.FilePath = BytesToText(options.output);
    const bool stopped = RunToEnd(survey);

    bool failed = false;
    // Done for a stopped survey too: its lines so far are still printed, or its save error told.
    if (options.hasOutput) {
        if (survey.SaveError() != 0) {
            Say("cannot write " + options.output + ": " + ReasonText(survey.SaveError()));
            failed = true;
        }
    } else if (!PrintLines(survey.lines)) {
        Say("cannot write to standard output: " + ReasonText(errno));
        failed = true;
    }
    // A stopped survey gets no report, as in the window; a lost result file still gets one.
    if (options.hasHtml && !stopped) {
        Text reportPath;
        if (!WriteHtmlReport(survey, options.slot, options.row, options.report, &reportPath)) {
            // Copied at once, since building the message could change errno before ReasonText
            // reads it.
            const int reason = errno;
            Say("cannot write " + TextToBytes(reportPath) + ": " + ReasonText(reason));
            failed = true;
        }
    }
    // A failed write outranks the stop and gives 1 instead of 130. Unreadable folders are not told
    // after a stop.
    if (stopped) return failed ? kExitFailed : kExitStopped;
    // As du does: the whole result is written, and then the folders it could not read are told.
    if (TellUnreadable(survey.Problems())) failed = true;
    return failed ? kExitFailed : kExitOk;
}
