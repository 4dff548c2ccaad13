/*
 * Reads the volumetra-history command line and runs the one subcommand it names. TakeWord gathers
 * the words into a HistoryArguments without asking which subcommand they suit, as options may come
 * before the command. RunSubcommand then checks the options against the command, refuses clashing
 * outputs and only after that makes the HistorySession that the subcommand's function works with.
 * While words are read, -1 means to go on, and a status from 0 up ends the run.
 */
#include "cli/HistoryCommand.h"

#include "cli/CommandLine.h"
#include "cli/CompareCommand.h"
#include "cli/OutputClash.h"
#include "cli/ProgramMessages.h"
#include "cli/history/HistorySession.h"
#include "cli/history/HistorySubcommands.h"

#include <string>

namespace {

const char kProgram[] = "volumetra-history";

const char kSynopsis[] =
    "usage: volumetra-history [--history FILE] COMMAND [ARGUMENTS]\n"
    "\n"
    "Keeps every survey in a history and tells how folders grew over time.\n"
    "\n"
    "commands:\n"
    "  record RESULT...          record result files, dated by their header lines\n"
    "  list [--tsv] [FOLDER]     the surveys, newest first: id, folder, date,\n"
    "                            occupied size and the change since the one before\n"
    "  show ID [--output FILE]   write survey ID back as its result file (without\n"
    "                            --output, its lines on standard output)\n"
    "  compare ID1 ID2           compare two surveys as volumetra-compare does\n"
    "  grew FOLDER --since WHEN  compare FOLDER's latest survey with its last one at\n"
    "                            or before WHEN\n"
    "  trend PATH [--since WHEN] [--tsv] [--html PAGE [--depth N]]\n"
    "                            a folder's occupied size, files and folders at each\n"
    "                            survey; --html writes the page of its subtree\n"
    "  prune --keep N | --before WHEN [FOLDER]\n"
    "                            remove older surveys and give their space back\n"
    "  check                     check the history's integrity\n"
    "  metrics [--depth N] [--output FILE] [FOLDER...]\n"
    "                            the latest survey of each folder (of every one by\n"
    "                            default) in Prometheus's text format\n"
    "\n";

// One table serves all the subcommands, so an option's help names those that take it, and
// RunSubcommand has to refuse the pairs that do not fit.
const CommandLineTable kCommandLine{
    kProgram,
    kSynopsis,
    {
        {.name = "history",
         .value = "FILE",
         .needs = "a file name",
         .help = "the history (default: $XDG_DATA_HOME/volumetra/history.sqlite)"},
        {.name = "since",
         .value = "WHEN",
         .needs = "a date (2026-12-01) or an age (7d, 12h)",
         .help = "a date (2026-12-01, 2026-12-01T08:00, 2026-12-01T08:00Z in UTC)\n"
                 "or an age (30m, 90min, 12h, 7d, 2w)"},
        {.name = "output",
         .value = "FILE",
         .needs = "a file name",
         .help = "show: where it writes the result file; metrics: the metrics\n"
                 "file, saved whole (without it, standard output)"},
        CompareOption("top", "compare, grew: list at most N places (default 20)"),
        CompareOption("size", "compare, grew: logical, stored or occupied (default)"),
        CompareOption("tsv", "compare, grew: one tab-separated line per folder; list, trend: one\n"
                             "per survey, sizes in bytes and dates as 2026-12-01T02:00:00"),
        {.name = "html",
         .value = "FILE",
         .needs = "a file name",
         .help = "compare, grew: also write the comparison page; trend: the page"},
        CompareOption("strict", "compare, grew: status 1 when a survey is damaged or cut short"),
        {.name = "depth",
         .value = "N",
         .needs = "a number of levels from 0 to 64",
         .help = "trend: levels of subfolders on the page (default 3); metrics:\n"
                 "levels of folders below each surveyed folder (default 1)"},
        {.name = "keep",
         .value = "N",
         .needs = "a number of surveys, 1 or more",
         .help = "prune: keep the N newest surveys of each folder"},
        {.name = "before",
         .value = "WHEN",
         .needs = "a date (2026-12-01) or an age (7d, 12h)",
         .help = "prune: remove the surveys before WHEN"},
    },
    18};

// The subcommands by name.
struct Subcommand {
    const char* name;
    // Its return value becomes the program's exit status.
    int (*run)(HistorySession& session);
};

// A command added here that takes options must also be named in RunSubcommand's checks, or those
// options are refused before it runs.
const Subcommand kSubcommands[] = {
    {"record", RunRecord},   {"list", RunList},   {"show", RunShow},
    {"compare", RunCompare}, {"grew", RunGrew},   {"trend", RunTrend},
    {"prune", RunPrune},     {"check", RunCheck}, {"metrics", RunMetrics},
};

// Takes one word of the command line into `args`; -1 to go on, or the exit status.
int TakeWord(const CommandWord& word, HistoryArguments* args) {
    const std::string& value = word.value;
    if (word.option == nullptr) {
        // The first operand is the command and the later ones its arguments: "compare 3 5" gives
        // the command "compare" and the words "3" and "5".
        if (args->command.empty())
            args->command = value;
        else
            args->words.push_back(value);
    } else if (word.Is("history")) {
        if (value.empty()) return BadValue(word);
        args->history = value;
    } else if (word.Is("output")) {
        // RunSubcommand takes an empty output for an option not given, so an empty value must not
        // get through.
        if (value.empty()) return BadValue(word);
        args->output = value;
    } else if (word.Is("since")) {
        if (value.empty()) return BadValue(word);
        args->since = value;
        args->hasSince = true;
    } else if (word.Is("before")) {
        if (value.empty()) return BadValue(word);
        args->before = value;
        args->hasBefore = true;
    } else if (word.Is("keep")) {
        // An accepted count is at least 1, so it meets the keep >= 0 test by which RunSubcommand
        // sees that the option was given.
        if (!WholeNumber(value, 1, 1000000000, &args->keep)) return BadValue(word);
    } else if (word.Is("depth")) {
        int64_t depth = 0;
        if (!WholeNumber(value, 0, 64, &depth)) return BadValue(word);
        // At most 64 by now, so narrowing loses nothing. As 0 is a valid depth, a flag tells that
        // one was given.
        args->depth = static_cast<int32_t>(depth);
        args->hasDepth = true;
    } else if (int taken = TakeCompareOutputOption(word, &args->compare); taken != 0) {
        // Below 0 the option was known but its value wrong; 1 means it was taken. The flag
        // remembers that one of the comparison options appeared, whatever its value.
        if (taken < 0) return BadValue(word);
        args->comparisonOptions = true;
    }
    return -1;
}

// Checks that each option goes with the subcommand given, and runs it.
int RunSubcommand(const HistoryArguments& args) {
    const std::string& c = args.command;
    // --help and --version were answered while the words were read, so they need no command.
    if (c.empty()) return UsageError("no COMMAND given");
    // Each option goes with the subcommands that take it.
    const bool comparing = c == "compare" || c == "grew";
    // Judged by the values, not by the words given: "--top 20" equals the default and leaves this
    // true, "--top 5" makes it false.
    const bool onlyTsvOrPage =
        !args.compare.strict && args.compare.top == 20 && args.compare.size == SizeKind::Occupied;
    // Beyond compare and grew, trend may have --tsv and --html, and list --tsv alone: "list --html
    // p" fails on its page name.
    if (args.comparisonOptions && !comparing && !(c == "trend" && onlyTsvOrPage) &&
        !(c == "list" && onlyTsvOrPage && args.compare.page.empty()))
        return UsageError("--top, --size, --tsv, --html and --strict go with compare and grew "
                          "(--tsv with list and trend, and --html with trend)");
    if (!args.output.empty() && c != "show" && c != "metrics")
        return UsageError("--output goes with show and metrics");
    if (args.hasSince && c != "grew" && c != "trend")
        return UsageError("--since goes with grew and trend");
    if ((args.keep >= 0 || args.hasBefore) && c != "prune")
        return UsageError("--keep and --before go with prune");
    if (args.hasDepth && c != "trend" && c != "metrics")
        return UsageError("--depth goes with trend and metrics");
    // An empty name stands for an output not given, and "-" is passed on the same way, so neither
    // counts as a file that could clash.
    if (int status =
            RefuseClashingOutputs(ProgramName(),
                                  {{"--output", args.output == "-" ? std::string() : args.output},
                                   {"--html", args.compare.page}},
                                  args.history);
        status >= 0)
        return status;
    for (const Subcommand& subcommand : kSubcommands) {
        if (c != subcommand.name) continue;
        // Made only once the name has matched, so a usage error never gets as far as a session; it
        // lives until the subcommand returns.
        HistorySession session(args);
        return subcommand.run(session);
    }
    // Reached after the option checks, so an unknown command with --depth is told about --depth
    // first.
    return UsageError("unknown command " + c);
}

} // namespace

int RunHistoryCommand(int argc, char** argv) {
    HistoryArguments args;
    // The words are all read before anything runs, so a fault in the last one still keeps the
    // subcommand from starting.
    if (int status =
            ReadCommandLine(kCommandLine, argc, argv,
                            [&](const CommandWord& word) { return TakeWord(word, &args); });
        status >= 0)
        return status;
    return RunSubcommand(args);
}
