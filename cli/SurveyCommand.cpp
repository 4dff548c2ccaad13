#include "cli/SurveyCommand.h"

#include "aftersurvey/FinishSurvey.h"
#include "aftersurvey/OutputNames.h"
#include "cli/CommandLine.h"
#include "cli/CompareCommand.h"
#include "cli/OutputClash.h"
#include "cli/ProgramMessages.h"
#include "cli/SurveyOptions.h"
#include "metrics/PrometheusMetrics.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/DescriptorLimit.h"
#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "platform/Processors.h"
#include "platform/SaveTarget.h"
#include "report/PersonView.h"
#include "result/ResultFile.h"
#include "run/FolderSurvey.h"
#include "support/EscapedText.h"
#include "support/PathHelpers.h"
#include "support/PersonText.h"
#include "support/TextHelpers.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int kExitStopped = 130;

const char kSynopsis[] =
    "usage: volumetra-survey [--human [--depth N]] [--output FILE] [--cpu N] [--threads N]\n"
    "                        [--exclude PATTERN]... [--exclude-from FILE]... [--exclude-caches]\n"
    "                        [--count-links-once]\n"
    "                        [--html DIR [--slot S] [--row R] [--open] [--date] [--time]]\n"
    "                        [--map PAGE [--largest N] [--map-entries N]] [--ncdu FILE]\n"
    "                        [--prometheus FILE [--prometheus-depth N]]\n"
    "                        [--record [--history FILE]] FOLDER\n"
    "       volumetra-survey [--output FILE] [--cpu N] --compare OLD [--top N]\n"
    "                        [--size logical|stored|occupied] [--tsv] [--html FILE] [--strict] "
    "FOLDER\n"
    "\n"
    "Surveys FOLDER and everything below it: one line per folder with its logical,\n"
    "stored and cluster-rounded sizes and its file and folder counts. Sizes are\n"
    "capped at 8 EiB (2^63 bytes); the folders that reach it are counted on standard\n"
    "error (and under the folders with --human).\n"
    "\n";

struct Options {
    std::string folder;
    std::string output;
    bool hasOutput = false;
    int32_t cpu = 0;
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
    std::string prometheus;  // --prometheus: the metrics file
    int32_t prometheusDepth = 1;
    bool hasPrometheusDepth = false;
    int32_t largest = static_cast<int32_t>(FileTally::kLargest);
    bool hasLargest = false;
    int32_t mapEntries = static_cast<int32_t>(kMapEntries);
    bool hasMapEntries = false;
    SurveyOptions survey; // --threads, the exclusions, --record and --history
};

const char kProgram[] = "volumetra-survey";

const CommandLineTable kCommandLine{
    kProgram,
    kSynopsis,
    {
        {.name = "human",
         .help = "print for people instead: each folder's occupied size, its files\n"
                 "and folders in total and its path, the largest first under each\n"
                 "parent, down to --depth"},
        {.name = "depth",
         .value = "N",
         .needs = "a whole number of levels, 0 or more",
         .help = "show folders down to N levels below FOLDER (default 1);\nimplies --human"},
        {.name = "output",
         .value = "FILE",
         .needs = "a file name",
         .help = "write the result file (UTF-16LE) to FILE instead of printing\n"
                 "the lines as UTF-8 on standard output; - prints them"},
        {.name = "cpu",
         .value = "N",
         .needs = "a processor number (0 for any)",
         .help = "run the survey on processor N only, on one thread (0: any processor)"},
        SurveyOption("threads"),
        SurveyOption("exclude"),
        SurveyOption("exclude-from"),
        SurveyOption("exclude-caches"),
        SurveyOption("count-links-once"),
        {.name = "html",
         .value = "DIR",
         .needs = "a folder",
         .help = "when the survey ends unstopped, write its HTML report into DIR\n"
                 "as VLMT_<slot><row>.html, as the window does for that slot and row"},
        {.name = "slot",
         .value = "S",
         .needs = "a slot number from 1 to 4",
         .help = "survey slot for the report's name, 1 to 4 (default 1)"},
        {.name = "row",
         .value = "R",
         .needs = "a row number from 1 to 8",
         .help = "folder row for the report's name, 1 to 8 (default 1)"},
        {.name = "open", .help = "write the report with every subtree open and no script"},
        {.name = "date", .help = "add the date to the report's name (_yyyymmdd)"},
        {.name = "time", .help = "add the hour, minute and day of the month to it (_hhmmdd)"},
        {.name = "map",
         .value = "PAGE",
         .needs = "a file name",
         .help = "write the map page to PAGE: a treemap of the folders, the\n"
                 "largest files and the kinds of files (a stopped survey too)"},
        {.name = "largest",
         .value = "N",
         .needs = "a file count from 0 to 100000",
         .help = "list the N largest files on the map page (default 50)"},
        {.name = "map-entries",
         .value = "N",
         .needs = "a whole number of entries, 1 or more",
         .help = "hold at most N folders and files on the map page, the\n"
                 "largest first; the rest show as one tile each folder\n"
                 "(default 300000)"},
        {.name = "ncdu",
         .value = "FILE",
         .needs = "a file name, or - for standard output",
         .help = "also write every entry met to FILE in ncdu's JSON export\n"
                 "format, as the walk goes (- for standard output), for ncdu -f\n"
                 "or gdu -f to browse, or volumetra-import to read back"},
        {.name = "prometheus",
         .value = "FILE",
         .needs = "a file name",
         .help = "also write the survey's figures to FILE in Prometheus's text\n"
                 "format, for node_exporter's textfile collector: each folder's\n"
                 "sizes and counts, and how the survey went (a stopped one too)"},
        {.name = "prometheus-depth",
         .value = "N",
         .needs = "a whole number of levels, 0 or more",
         .help = "give figures for the folders down to N levels below FOLDER\n"
                 "(default 1), at most 10000 folders, the shallowest first"},
        {.name = "compare",
         .value = "OLD",
         .needs = "the result file to compare with",
         .help = "after the survey, print where the space went since the result\n"
                 "OLD instead of the lines, as volumetra-compare OLD NEW does;\n"
                 "--top, --size, --tsv and --strict as there, --html FILE\n"
                 "writes the comparison page to FILE instead of the report"},
        CompareOption("top"),
        CompareOption("size"),
        CompareOption("tsv"),
        CompareOption("strict"),
        SurveyOption("record"),
        SurveyOption("history"),
    },
    17};

// Takes one word of the command line into `options`; -1 to go on, or the exit status.
int TakeWord(const CommandWord& word, Options* options, bool* haveFolder) {
    const std::string& value = word.value;
    bool surveyOption = false;
    if (int status = TakeSurveyOption(word, &options->survey, &surveyOption); surveyOption)
        return status;
    if (word.option == nullptr) {
        if (*haveFolder) return UsageError("only one FOLDER can be surveyed at a time");
        options->folder = value;
        *haveFolder = true;
    } else if (word.Is("human")) {
        options->human = true;
    } else if (word.Is("depth")) {
        if (!NumberInRange(value, 0, std::numeric_limits<int32_t>::max(), &options->depth))
            return BadValue(word);
        options->human = true;
    } else if (word.Is("output")) {
        if (value.empty()) return BadValue(word);
        options->output = value;
        options->hasOutput = true;
    } else if (word.Is("cpu")) {
        if (!NumberInRange(value, 0, std::numeric_limits<int32_t>::max(), &options->cpu))
            return BadValue(word);
        // Pinning to a processor that is not there would run unpinned without a word.
        if (options->cpu > CpuCount())
            return UsageError("--cpu " + value + ": there are " + std::to_string(CpuCount()) +
                              " processors");
    } else if (word.Is("html")) {
        if (value.empty()) return BadValue(word);
        // On the command line a folder is meant, so the name goes inside it.
        options->report.htmlPath = EnsureTrailingSeparator(BytesToText(value));
        options->hasHtml = true;
        options->htmlValue = value;
    } else if (word.Is("map")) {
        if (value.empty()) return BadValue(word);
        options->map = value;
    } else if (word.Is("ncdu")) {
        if (value.empty()) return BadValue(word);
        options->ncdu = value;
    } else if (word.Is("largest")) {
        if (!NumberInRange(value, 0, 100000, &options->largest)) return BadValue(word);
        options->hasLargest = true;
    } else if (word.Is("map-entries")) {
        if (!NumberInRange(value, 1, std::numeric_limits<int32_t>::max(), &options->mapEntries))
            return BadValue(word);
        options->hasMapEntries = true;
    } else if (word.Is("prometheus")) {
        if (value.empty()) return BadValue(word);
        options->prometheus = value;
    } else if (word.Is("prometheus-depth")) {
        if (!NumberInRange(value, 0, std::numeric_limits<int32_t>::max(),
                           &options->prometheusDepth))
            return BadValue(word);
        options->hasPrometheusDepth = true;
    } else if (word.Is("compare")) {
        if (value.empty()) return BadValue(word);
        options->compareWith = value;
        options->hasCompare = true;
    } else if (word.Is("tsv")) {
        options->compare.tsv = true;
    } else if (int taken = TakeCompareOption(word, &options->compare); taken != 0) {
        if (taken < 0) return BadValue(word);
    } else if (word.Is("slot")) {
        if (!NumberInRange(value, 1, 4, &options->slot)) return BadValue(word);
    } else if (word.Is("row")) {
        if (!NumberInRange(value, 1, 8, &options->row)) return BadValue(word);
    } else if (word.Is("open")) {
        options->report.openTree = 1;
    } else if (word.Is("date")) {
        options->report.addDate = 1;
    } else if (word.Is("time")) {
        options->report.addTime = 1;
    }
    return -1;
}

// Fills `options`; returns -1 to go on, or the exit status to end with.
int ParseArguments(int argc, char** argv, Options* options) {
    bool haveFolder = false;
    if (int status = ReadCommandLine(
            kCommandLine, argc, argv,
            [&](const CommandWord& word) { return TakeWord(word, options, &haveFolder); });
        status >= 0)
        return status;
    if (!haveFolder || options->folder.empty()) return UsageError("no FOLDER given");
    if (options->hasLargest && options->map.empty()) return UsageError("--largest goes with --map");
    if (options->hasMapEntries && options->map.empty())
        return UsageError("--map-entries goes with --map");
    if (options->hasPrometheusDepth && options->prometheus.empty())
        return UsageError("--prometheus-depth goes with --prometheus");
    if (!options->survey.history.empty() && !options->survey.record)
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

// The files the survey will write, each with its option.
std::vector<NamedOutput> OutputsOf(const Options& options) {
    std::string page = options.compare.page;
    if (options.hasHtml)
        page = TextToBytes(HtmlReportPath(options.report, options.slot, options.row));
    return {{"--output", options.output == "-" ? std::string() : options.output},
            {"--html", page},
            {"--map", options.map},
            {"--ncdu", options.ncdu == "-" ? std::string() : options.ncdu},
            {"--prometheus", options.prometheus}};
}

} // namespace

int RunSurveyCommand(int argc, char** argv) {
    Options options;
    if (int status = ParseArguments(argc, argv, &options); status >= 0) return status;
    // Before the walk: a file written over the history, or over another output, is lost.
    if (int status = RefuseClashingOutputs(kProgram, OutputsOf(options), options.survey.history);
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
    survey.threads = options.survey.threads;
    if (!options.map.empty()) {
        survey.files = std::make_unique<FileTally>(static_cast<size_t>(options.largest));
        survey.folderTree = std::make_unique<FolderTreeOutput>();
        survey.mapFiles = std::make_unique<MapFilesOutput>(static_cast<size_t>(options.mapEntries));
    }
    survey.exclusions = options.survey.exclusions;
    survey.countLinksOnce = options.survey.countLinksOnce;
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
    if (printed && options.human && options.survey.excluding)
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
    // A stopped survey gets no report, as in the window; a lost result file still gets one. The
    // history comes last: the result file and the report never wait for it.
    AfterSurveyWants wants;
    wants.slot = options.slot;
    wants.row = options.row;
    wants.report = options.hasHtml;
    wants.reportOptions = options.report;
    wants.mapPage = options.map;
    wants.mapEntries = static_cast<size_t>(options.mapEntries);
    wants.metrics = options.prometheus;
    wants.metricsDepth = options.prometheusDepth;
    wants.record = options.survey.record;
    wants.history = options.survey.history;
    const AfterSurveyOutcome after = FinishSurvey(survey, stopped, wants);
    for (const std::string& failure : after.failures) Say(failure);
    // More folders than one file holds is no failure: the shallowest are there.
    if (after.metricsLeftOut > 0)
        Say(PersonText(BytesToText(options.prometheus)) + ": " + LeftOutNote(after.metricsLeftOut));
    if (!after.failures.empty()) failed = true;
    if (stopped) {
        if (options.survey.excluding) Say(ExcludedCounts(survey));
        return failed ? kExitFailed : kExitStopped;
    }
    if (options.hasCompare && CompareWithOld(options, old, survey) != kExitOk) failed = true;
    // As du does: the whole result is written, and then the folders it could not read are told.
    if (TellUnreadable(survey.Problems())) failed = true;
    // The last line, so that a script finds it with tail -n 1.
    if (options.survey.excluding) Say(ExcludedCounts(survey));
    return failed ? kExitFailed : kExitOk;
}
