#include "cli/SurveyCommand.h"

#include "cli/CommandLine.h"
#include "cli/CompareCommand.h"
#include "cli/OutputClash.h"
#include "history/HistoryStore.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/DescriptorLimit.h"
#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "platform/Processors.h"
#include "platform/SaveTarget.h"
#include "report/HtmlReport.h"
#include "report/MapPage.h"
#include "report/MapResultBuilder.h"
#include "report/PersonView.h"
#include "support/EscapedText.h"
#include "support/PathHelpers.h"
#include "support/PersonText.h"
#include "support/TextHelpers.h"
#include "survey/FolderSurvey.h"
#include "survey/ResultFile.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int kExitStopped = 130;

const char kUsage[] =
    "usage: volumetra-survey [--human [--depth N]] [--output FILE] [--cpu N] [--threads N]\n"
    "                        [--exclude PATTERN]... [--exclude-from FILE]... [--exclude-caches]\n"
    "                        [--count-links-once]\n"
    "                        [--html DIR [--slot S] [--row R] [--open] [--date] [--time]]\n"
    "                        [--map PAGE [--largest N]] [--ncdu FILE]\n"
    "                        [--record [--history FILE]] FOLDER\n"
    "       volumetra-survey [--output FILE] [--cpu N] --compare OLD [--top N]\n"
    "                        [--size logical|stored|occupied] [--tsv] [--html FILE] [--strict] "
    "FOLDER\n"
    "\n"
    "Surveys FOLDER and everything below it: one line per folder with its logical,\n"
    "stored and cluster-rounded sizes and its file and folder counts. Sizes are\n"
    "capped at 8 EiB (2^63 bytes); the folders that reach it are counted on standard\n"
    "error (and under the folders with --human).\n"
    "\n"
    "  --human        print for people instead: each folder's occupied size, its files\n"
    "                 and folders in total and its path, the largest first under each\n"
    "                 parent, down to --depth\n"
    "  --depth N      show folders down to N levels below FOLDER (default 1);\n"
    "                 implies --human\n"
    "  --output FILE  write the result file (UTF-16LE) to FILE instead of printing\n"
    "                 the lines as UTF-8 on standard output; - prints them\n"
    "  --cpu N        run the survey on processor N only, on one thread (0: any processor)\n"
    "  --threads N    walk with N threads (1: one; default: one per processor, up to 8,\n"
    "                 growing to 16 while they wait on a cold disk)\n"
    "  --exclude PATTERN\n"
    "                 leave out what PATTERN matches, in gitignore syntax on the path\n"
    "                 below FOLDER: neither counted nor listed, a folder not entered;\n"
    "                 may be given again, the last pattern that matches deciding\n"
    "  --exclude-from FILE\n"
    "                 read such patterns from FILE, one a line, # for comments\n"
    "  --exclude-caches\n"
    "                 leave out folders tagged with a CACHEDIR.TAG\n"
    "  --count-links-once\n"
    "                 count a file of several hard links once, as du does: at the name\n"
    "                 that comes first in the result; its other names count as files\n"
    "                 of size 0\n"
    "  --html DIR     when the survey ends unstopped, write its HTML report into DIR\n"
    "                 as VLMT_<slot><row>.html, as the window does for that slot and row\n"
    "  --slot S       survey slot for the report's name, 1 to 4 (default 1)\n"
    "  --row R        folder row for the report's name, 1 to 8 (default 1)\n"
    "  --open         write the report with every subtree open and no script\n"
    "  --date         add the date to the report's name (_yyyymmdd)\n"
    "  --time         add the hour, minute and day of the month to it (_hhmmdd)\n"
    "  --map PAGE     write the map page to PAGE: a treemap of the folders, the\n"
    "                 largest files and the kinds of files (a stopped survey too)\n"
    "  --largest N    list the N largest files on the map page (default 50)\n"
    "  --ncdu FILE    also write every entry met to FILE in ncdu's JSON export\n"
    "                 format, as the walk goes (- for standard output), for ncdu -f\n"
    "                 or gdu -f to browse, or volumetra-import to read back\n"
    "  --compare OLD  after the survey, print where the space went since the result\n"
    "                 OLD instead of the lines, as volumetra-compare OLD NEW does;\n"
    "                 --top, --size, --tsv and --strict as there, --html FILE\n"
    "                 writes the comparison page to FILE instead of the report\n"
    "  --record       also keep the survey in the history (volumetra-history), a\n"
    "                 stopped one too, marked as stopped\n"
    "  --history FILE the history to record in (default:\n"
    "                 $XDG_DATA_HOME/volumetra/history.sqlite)\n"
    "  --help         show this help\n"
    "  --version      show the version\n";

struct Options {
    std::string folder;
    std::string output;
    bool hasOutput = false;
    int32_t cpu = 0;
    int32_t threads = 0;
    bool hasHtml = false;
    HtmlReportOptions report;
    int32_t slot = 1;
    int32_t row = 1;
    bool human = false;
    int32_t depth = 1;
    bool hasCompare = false;
    std::string compareWith;
    CompareOptions compare;
    std::string htmlValue;   // --html as given: the comparison page's file with --compare
    bool reportOnly = false; // an option that only the report takes was given
    std::string map;         // --map: the map page's file
    std::string ncdu;        // --ncdu: ncdu's export
    int32_t largest = static_cast<int32_t>(FileTally::kLargest);
    bool hasLargest = false;
    Exclusions exclusions;
    bool excluding = false; // an exclusion option was given: the counts are told
    bool countLinksOnce = false;
    bool record = false;
    std::string history; // --history FILE; empty: the default history
};

const char kProgram[] = "volumetra-survey";

void Say(const std::string& message) {
    ::Say(kProgram, message);
}

int UsageError(const std::string& message) {
    return ::UsageError(kProgram, message, kUsage);
}

// A whole decimal number from `low` to `high`.
bool NumberInRange(const std::string& value, int32_t low, int32_t high, int32_t* number) {
    return !value.empty() && value.find_first_not_of("0123456789") == std::string::npos &&
           TextToInt(BytesToText(value), number) && *number >= low && *number <= high;
}

// The most a pattern file may hold, as the settings file: far more than any list of patterns
// needs, and /dev/zero or a runaway file is told instead of filling memory.
constexpr size_t kLargestPatternFile = 1 << 20;

// Adds the patterns of the file `path`; -1 to go on, or the exit status to end with.
int AddPatternFile(const std::string& path, Exclusions* exclusions) {
    std::string text;
    const std::string shown = PersonText(BytesToText(path));
    switch (ReadSmallFile(path, kLargestPatternFile, &text, StopSignalled)) {
    case SmallFileRead::Read:
        break;
    case SmallFileRead::Failed:
        Say("cannot read " + shown + ": " + ReasonText(errno));
        return kExitFailed;
    case SmallFileRead::TooLarge:
        Say("--exclude-from " + shown + ": larger than " +
            std::to_string(kLargestPatternFile >> 20) + " MiB, the most a pattern file may hold");
        return kExitFailed;
    case SmallFileRead::Stopped:
        Say("stopped while reading " + shown);
        return kExitStopped;
    }
    std::string error;
    bool tooLong = false;
    if (!exclusions->AddLines(text, &error, &tooLong)) {
        if (!tooLong) return UsageError("--exclude-from " + path + ": " + error);
        Say("--exclude-from " + shown + ": " + error);
        return kExitFailed;
    }
    return -1;
}

// Fills `options`; returns -1 to go on, or the exit status to end with.
int ParseArguments(int argc, char** argv, Options* options) {
    bool haveFolder = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        std::string value;
        auto takeValue = [&](const std::string& name) {
            return TakeValue(argc, argv, &i, name, &value);
        };
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && AnswersHelpOrVersion(word, kProgram, kUsage)) {
            return kExitOk;
        } else if (!optionsEnded && word == "--human") {
            options->human = true;
        } else if (!optionsEnded && word.rfind("--depth", 0) == 0) {
            if (!takeValue("--depth") ||
                !NumberInRange(value, 0, std::numeric_limits<int32_t>::max(), &options->depth))
                return UsageError("--depth needs a whole number of levels, 0 or more");
            options->human = true;
        } else if (!optionsEnded && word.rfind("--output", 0) == 0) {
            if (!takeValue("--output") || value.empty())
                return UsageError("--output needs a file name");
            options->output = value;
            options->hasOutput = true;
        } else if (!optionsEnded && word.rfind("--cpu", 0) == 0) {
            if (!takeValue("--cpu") ||
                !NumberInRange(value, 0, std::numeric_limits<int32_t>::max(), &options->cpu))
                return UsageError("--cpu needs a processor number (0 for any)");
            // Pinning to a processor that is not there would run unpinned without a word.
            if (options->cpu > CpuCount())
                return UsageError("--cpu " + value + ": there are " + std::to_string(CpuCount()) +
                                  " processors");
        } else if (!optionsEnded && word.rfind("--threads", 0) == 0) {
            if (!takeValue("--threads") || !NumberInRange(value, 1, 64, &options->threads))
                return UsageError("--threads needs a thread count from 1 to 64");
        } else if (!optionsEnded && word == "--count-links-once") {
            options->countLinksOnce = true;
        } else if (!optionsEnded && word == "--exclude-caches") {
            options->exclusions.excludeCaches = true;
            options->excluding = true;
        } else if (!optionsEnded && word.rfind("--exclude-from", 0) == 0) {
            if (!takeValue("--exclude-from") || value.empty())
                return UsageError("--exclude-from needs a file of patterns");
            if (int status = AddPatternFile(value, &options->exclusions); status >= 0)
                return status;
            options->excluding = true;
        } else if (!optionsEnded && word.rfind("--exclude", 0) == 0) {
            if (!takeValue("--exclude") || value.empty())
                return UsageError("--exclude needs a pattern");
            std::string error;
            if (!options->exclusions.AddPattern(value, &error))
                return UsageError("--exclude \"" + value + "\": " + error);
            options->excluding = true;
        } else if (!optionsEnded && word.rfind("--html", 0) == 0) {
            if (!takeValue("--html") || value.empty()) return UsageError("--html needs a folder");
            // On the command line a folder is meant, so the name goes inside it.
            options->report.htmlPath = EnsureTrailingSeparator(BytesToText(value));
            options->hasHtml = true;
            options->htmlValue = value;
        } else if (!optionsEnded && word.rfind("--map", 0) == 0) {
            if (!takeValue("--map") || value.empty()) return UsageError("--map needs a file name");
            options->map = value;
        } else if (!optionsEnded && word.rfind("--ncdu", 0) == 0) {
            if (!takeValue("--ncdu") || value.empty())
                return UsageError("--ncdu needs a file name, or - for standard output");
            options->ncdu = value;
        } else if (!optionsEnded && word.rfind("--largest", 0) == 0) {
            if (!takeValue("--largest") || !NumberInRange(value, 0, 100000, &options->largest))
                return UsageError("--largest needs a file count from 0 to 100000");
            options->hasLargest = true;
        } else if (!optionsEnded && word.rfind("--compare", 0) == 0) {
            if (!takeValue("--compare") || value.empty())
                return UsageError("--compare needs the result file to compare with");
            options->compareWith = value;
            options->hasCompare = true;
        } else if (!optionsEnded && word == "--tsv") {
            options->compare.tsv = true;
        } else if (std::string error;
                   !optionsEnded && word.rfind("--", 0) == 0 &&
                   TakeCompareOption(argc, argv, &i, &options->compare, &error) != 0) {
            if (!error.empty()) return UsageError(error);
        } else if (!optionsEnded && word.rfind("--slot", 0) == 0) {
            if (!takeValue("--slot") || !NumberInRange(value, 1, 4, &options->slot))
                return UsageError("--slot needs a slot number from 1 to 4");
        } else if (!optionsEnded && word.rfind("--row", 0) == 0) {
            if (!takeValue("--row") || !NumberInRange(value, 1, 8, &options->row))
                return UsageError("--row needs a row number from 1 to 8");
        } else if (!optionsEnded && word == "--record") {
            options->record = true;
        } else if (!optionsEnded && word.rfind("--history", 0) == 0) {
            if (!takeValue("--history") || value.empty())
                return UsageError("--history needs a file name");
            options->history = value;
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
    if (!haveFolder || options->folder.empty()) return UsageError("no FOLDER given");
    if (options->hasLargest && options->map.empty()) return UsageError("--largest goes with --map");
    if (!options->history.empty() && !options->record)
        return UsageError("--history goes with --record");
    if (options->human && options->hasOutput && options->output == "-")
        return UsageError("--human and --output - both print on standard output");
    if (options->human && options->hasCompare)
        return UsageError("--human and --compare both print on standard output");
    // Only the lines or the comparison can share standard output with nothing.
    if (options->ncdu == "-" &&
        (options->human || options->hasCompare || !options->hasOutput || options->output == "-"))
        return UsageError("--ncdu - prints on standard output: give --output FILE, without "
                          "--human or --compare");
    if (options->hasCompare) {
        if (options->slot != 1 || options->row != 1 || options->report.openTree != 0 ||
            options->report.addDate != 0 || options->report.addTime != 0)
            return UsageError("--slot, --row, --open, --date and --time name a report, and "
                              "--compare writes the comparison page instead");
        options->compare.page = options->htmlValue;
        options->hasHtml = false;
    } else if (options->compare.tsv || options->compare.strict) {
        return UsageError("--tsv and --strict go with --compare");
    }
    return -1;
}

// How many top-most folders and files the exclusions left out.
std::string ExcludedCounts(const FolderSurvey& survey) {
    return "excluded " + std::to_string(survey.FoldersExcluded()) + " folders, " +
           std::to_string(survey.FilesExcluded()) + " files";
}

std::string Counts(const FolderSurvey& survey) {
    return std::to_string(survey.FoldersSurveyed()) + " folders, " +
           std::to_string(survey.FilesSurveyed()) + " files";
}

// Runs the survey to its end; a stop signal ends the walk early. True when it was stopped.
bool RunToEnd(FolderSurvey& survey) {
    const bool showProgress = IsTerminal(2);
    // A signal that came while the program started stops the survey before it walks.
    if (StopSignalled()) survey.RequestStop();
    survey.Start();
    // Wakes the moment the survey ends; meanwhile looks at the stop signals every 50 ms and
    // refreshes the progress line every 250 ms.
    int tick = 0;
    while (!survey.AwaitFinish(50)) {
        if (StopSignalled()) survey.RequestStop();
        if (showProgress && ++tick % 5 == 0) WriteAll(2, "\r\033[K" + Counts(survey));
    }
    survey.WaitFor();
    if (showProgress) WriteAll(2, "\r\033[K");
    return survey.StopRequested();
}

// The lines as UTF-8 with LF; a control character or a backslash of a name goes out as its
// backslash escape, so a line stays a line and reads back as the same name, and a byte no name
// could decode goes out as the byte it was.
bool PrintLines(const ExtendStringList& lines) {
    std::string out;
    for (TextView line : lines.Lines) {
        AppendEscapedUtf8(out, line);
        out += '\n';
        if (out.size() >= (1 << 16)) {
            if (!WriteForPeople(1, out)) return false;
            out.clear();
        }
    }
    return WriteForPeople(1, out);
}

// One line per folder that could not be read, the first few, then how many there were in all.
bool TellUnreadable(const SurveyProblems& problems) {
    const int64_t count = problems.Count();
    if (count == 0) return false;
    const std::vector<SurveyProblem> first = problems.First();
    for (const SurveyProblem& problem : first)
        Say("cannot read " + PersonText(problem.path) + ": " + ReasonText(problem.reason));
    if (count > static_cast<int64_t>(first.size()))
        Say("... " + std::to_string(count) + " folders could not be read in all");
    return true;
}

// The result OLD, read before the survey so that --output may replace that very file.
struct OldResult {
    SurveyResult result;
    ResultReadReport report;
    bool read = false;
};

void ReadOld(const Options& options, OldResult* old) {
    old->read = ReadResultFile(options.compareWith, options.compare.size, old->result, old->report);
    if (!old->read) Say(options.compareWith + ": " + old->report.failure);
}

// The comparison of the result OLD with the fresh survey, printed as volumetra-compare does.
int CompareWithOld(const Options& options, const OldResult& old, const FolderSurvey& survey) {
    const CompareOptions& compare = options.compare;
    if (!old.read) return kExitFailed;
    const SurveyResult& older = old.result;
    const ResultReadReport& olderReport = old.report;
    const bool damaged = TellReadNotes("volumetra-survey", options.compareWith, olderReport);
    SurveyResult newer;
    ResultReadReport newerReport;
    ResultReader reader(newer, compare.size, newerReport);
    for (TextView line : survey.lines.Lines) reader.AddLine(line);
    reader.Finish();
    if (!newerReport.failure.empty()) {
        Say("the survey's own result cannot be compared: " + newerReport.failure);
        return kExitFailed;
    }
    const int status =
        PrintComparison("volumetra-survey", older, olderReport, newer, newerReport, compare);
    return status == kExitOk && damaged && compare.strict ? kExitFailed : status;
}

// The map page of the survey, with its largest files and kinds: from the folders the walk kept,
// else from its lines as they are in memory.
bool WriteMap(const std::string& page, const FolderSurvey& survey) {
    MapResult result;
    const bool kept = survey.folderTree && survey.folderTree->Exact() && survey.lines.Count() > 0;
    if (kept ? !ReadMapResult(*survey.folderTree, survey.lines.Lines[0], result)
             : !ReadMapResult(survey.lines, result)) {
        Say("the survey's own result cannot be mapped: " + result.report.failure);
        return false;
    }
    if (WriteMapPage(result, survey.files.get(), page)) return true;
    const int reason = errno;
    Say("cannot write " + PersonText(BytesToText(page)) + ": " +
        PersonText(BytesToText(SaveProblemText(page, reason))));
    return false;
}

// The files the survey will write, each with its option.
std::vector<NamedOutput> OutputsOf(const Options& options) {
    std::string page = options.compare.page;
    if (options.hasHtml)
        page = TextToBytes(HtmlReportPath(options.report, options.slot, options.row));
    return {{"--output", options.output == "-" ? std::string() : options.output},
            {"--html", page},
            {"--map", options.map},
            {"--ncdu", options.ncdu == "-" ? std::string() : options.ncdu}};
}

} // namespace

int RunSurveyCommand(int argc, char** argv) {
    Options options;
    if (int status = ParseArguments(argc, argv, &options); status >= 0) return status;
    // Before the walk: a file written over the history, or over another output, is lost.
    if (int status = RefuseClashingOutputs(kProgram, OutputsOf(options), options.history);
        status >= 0)
        return status;

    const Text folder = AbsoluteFolder(BytesToText(options.folder), BytesToText(CurrentFolder()));
    const std::string folderBytes = TextToBytes(folder);
    if (int problem = FolderProblem(folderBytes); problem != 0) {
        Say(PersonText(folder) + ": " + ReasonText(problem));
        return kExitFailed;
    }

    OldResult old;
    if (options.hasCompare) ReadOld(options, &old);
    ReadProcessorMask();
    RaiseDescriptorLimit();
    FolderSurvey survey;
    survey.folderPath = folder;
    survey.cpu = options.cpu;
    const bool toFile = options.hasOutput && options.output != "-";
    if (toFile) survey.lines.FilePath = BytesToText(options.output);
    survey.threads = options.threads;
    if (!options.map.empty()) {
        survey.files = std::make_unique<FileTally>(static_cast<size_t>(options.largest));
        survey.folderTree = std::make_unique<FolderTreeOutput>();
    }
    survey.exclusions = options.exclusions;
    survey.countLinksOnce = options.countLinksOnce;
    if (!options.ncdu.empty()) {
        // Opened first: a file that cannot be written is told before the walk, not after.
        survey.ncdu = std::make_unique<NcduExport>();
        if (!survey.ncdu->Open(options.ncdu, NowSeconds())) {
            Say("cannot write " + PersonText(BytesToText(options.ncdu)) + ": " +
                PersonText(BytesToText(SaveProblemText(options.ncdu, errno))));
            return kExitFailed;
        }
    }
    const bool stopped = RunToEnd(survey);

    if (survey.OutOfMemory()) {
        Say("cannot survey " + PersonText(folder) + ": " + ReasonText(ENOMEM));
        return kExitFailed;
    }
    bool failed = false;
    if (toFile && survey.SaveError() != 0) {
        Say("cannot write " + PersonText(BytesToText(options.output)) + ": " +
            PersonText(BytesToText(SaveProblemText(options.output, survey.SaveError()))));
        failed = true;
    }
    if (!options.ncdu.empty() && survey.ExportError() != 0) {
        Say("cannot write " + PersonText(BytesToText(options.ncdu)) + ": " +
            PersonText(BytesToText(SaveProblemText(options.ncdu, survey.ExportError()))));
        failed = true;
    }
    // With --compare the comparison is printed instead of the lines, unless --output - asks.
    bool printed =
        options.human ? PersonView(survey.lines, options.depth, UserSizeSeparators(),
                                   [](std::string_view piece) { return WriteForPeople(1, piece); })
        : toFile || (options.hasCompare && !options.hasOutput) ? true
                                                               : PrintLines(survey.lines);
    if (printed && options.human && options.excluding)
        printed = WriteForPeople(1, ExcludedCounts(survey) + "\n");
    // Told like the exclusions: under the folders for people, and on standard error.
    const int64_t capped = survey.FoldersCapped();
    if (printed && options.human && capped > 0)
        printed = WriteForPeople(1, CappedSizesNote(capped) + "\n");
    if (!printed) {
        Say("cannot write to standard output: " + ReasonText(errno));
        failed = true;
    }
    if (capped > 0) Say(CappedSizesNote(capped));
    // A stopped survey gets no report, as in the window; a lost result file still gets one.
    if (options.hasHtml && !stopped) {
        Text reportPath;
        if (!WriteHtmlReport(survey, options.slot, options.row, options.report, &reportPath)) {
            const int reason = errno;
            Say("cannot write " + PersonText(reportPath) + ": " +
                PersonText(BytesToText(SaveProblemText(TextToBytes(reportPath), reason))));
            failed = true;
        }
    }
    if (!options.map.empty() && !WriteMap(options.map, survey)) failed = true;
    // Kept in the history after the result file and the report, which never wait for it.
    if (options.record) {
        RecordOutcome outcome;
        std::string why;
        if (!RecordInHistory(options.history, survey.lines.Lines, stopped,
                             survey.Problems().Count(), &outcome, &why)) {
            Say("cannot record the survey: " + PersonText(BytesToText(why)));
            failed = true;
        }
    }
    if (stopped) {
        if (options.excluding) Say(ExcludedCounts(survey));
        return failed ? kExitFailed : kExitStopped;
    }
    if (options.hasCompare && CompareWithOld(options, old, survey) != kExitOk) failed = true;
    // As du does: the whole result is written, and then the folders it could not read are told.
    if (TellUnreadable(survey.Problems())) failed = true;
    // The last line, so that a script finds it with tail -n 1.
    if (options.excluding) Say(ExcludedCounts(survey));
    return failed ? kExitFailed : kExitOk;
}
