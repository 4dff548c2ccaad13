/*
 * Turns two survey results into a comparison on standard output, with a page beside it when asked.
 * RunCompareCommand reads the command line into a CompareOptions and the two files into results,
 * then hands both to CompareResults, which tells the read notes of each side and has
 * PrintComparison build and write the comparison. The options are declared and taken by functions
 * of their own, so that another program's table can offer the same ones. Damage found while
 * reading changes the exit status only with --strict; a failed write does so regardless.
 */
#include "cli/CompareCommand.h"

#include "cli/CommandLine.h"
#include "cli/OutputClash.h"
#include "cli/ProgramMessages.h"
#include "platform/Console.h"
#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "platform/SaveTarget.h"
#include "report/ComparisonPage.h"
#include "report/ComparisonText.h"
#include "result/SurveyComparison.h"
#include "support/PersonText.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

const char kProgram[] = "volumetra-compare";

const char kSynopsis[] =
    "usage: volumetra-compare [--top N] [--size logical|stored|occupied] [--tsv]\n"
    "                         [--html FILE] [--strict] OLD NEW\n"
    "\n"
    "Compares two survey results (result files, or the lines volumetra-survey prints)\n"
    "folder by folder and tells where the space went.\n"
    "\n";

const CommandLineTable kCommandLine{
    kProgram,
    kSynopsis,
    {
        CompareOption("top", "list at most N places, largest change first (default 20)"),
        CompareOption("size", "the size compared: logical, stored or occupied (default)"),
        CompareOption("tsv", "one tab-separated line per folder instead, for scripts"),
        {.name = "html",
         .value = "FILE",
         .needs = "a file name",
         .help = "also write the comparison as a page to FILE"},
        CompareOption("strict", "exit with status 1 when a result is damaged or cut short"),
    },
    17};

} // namespace

CommandOption CompareOption(const char* name, const char* help) {
    CommandOption option{.name = name, .help = help};
    // Only these two get a placeholder; a row left without one is a switch to the parser and
    // refuses a value.
    if (std::strcmp(name, "top") == 0) {
        option.value = "N";
        option.needs = "a number of places";
    } else if (std::strcmp(name, "size") == 0) {
        option.value = "KIND";
        option.needs = "logical, stored or occupied";
    }
    return option;
}

int TakeCompareOption(const CommandWord& word, CompareOptions* options) {
    const std::string& value = word.value;
    if (word.Is("strict")) {
        options->strict = true;
        return 1;
    }
    if (word.Is("top")) {
        // Nine digits at most, so the largest number is 999999999 and std::stoul cannot throw. A
        // sign or a blank is refused as a non-digit; "0" passes.
        if (value.empty() || value.size() > 9 ||
            value.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        options->top = std::stoul(value);
        return 1;
    }
    if (word.Is("size")) {
        if (value == "logical")
            options->size = SizeKind::Logical;
        else if (value == "stored")
            options->size = SizeKind::Stored;
        else if (value == "occupied")
            options->size = SizeKind::Occupied;
        else
            return -1;
        return 1;
    }
    // Not a wrong value but another word, which the caller may still take itself.
    return 0;
}

int TakeCompareOutputOption(const CommandWord& word, CompareOptions* options) {
    if (word.Is("tsv")) {
        options->tsv = true;
        return 1;
    }
    if (word.Is("html")) {
        // An empty page name means "no page" later on, so "--html=" has to be refused here or it
        // would be silently ignored.
        if (word.value.empty()) return -1;
        options->page = word.value;
        return 1;
    }
    return TakeCompareOption(word, options);
}

bool TellReadNotes(const std::string& program, const std::string& file,
                   const ResultReadReport& report) {
    for (const ResultNote& note : report.notes)
        Say(program, file + ":" + std::to_string(note.line) + ": " + note.text);
    const int64_t told = static_cast<int64_t>(report.notes.size());
    const int64_t all = report.badLines + report.duplicates;
    // The totals are added when there are fewer notes than faults counted: 3 bad lines and 2
    // repeated folders with 4 notes give 5 > 4.
    if (all > told)
        Say(program, file + ": " + std::to_string(report.badLines) + " lines did not parse and " +
                         std::to_string(report.duplicates) + " folders appeared again in all");
    if (report.skippedBelow > 0)
        Say(program, file + ": " + std::to_string(report.skippedBelow) +
                         " folders below those were left out");
    return report.badLines > 0 || report.duplicates > 0 || report.skippedBelow > 0 ||
           report.cutShort;
}

int PrintComparison(const std::string& program, const SurveyResult& older,
                    const ResultReadReport& olderReport, const SurveyResult& newer,
                    const ResultReadReport& newerReport, const CompareOptions& options) {
    std::vector<std::string> remarks;
    if (older.root.name != newer.root.name)
        remarks.push_back("The surveyed folders differ; their trees are compared below them.");
    if (olderReport.cutShort)
        remarks.push_back("The old result is cut short: compared as far as it goes.");
    // Built between the remarks because the next one needs its count of folders that could not be
    // compared.
    const SurveyComparison comparison(older, newer, newerReport.cutShort);
    if (newerReport.cutShort)
        remarks.push_back("The new result is cut short: compared as far as it goes; " +
                          std::to_string(comparison.NotCompared()) +
                          " folders of the old one are not in it and could not be compared.");
    bool failed = false;
    bool written = true;
    if (options.tsv) {
        // The table is for scripts, so the remarks go out as messages and not among its lines; the
        // summary below takes them into its text.
        for (const std::string& remark : remarks) Say(program, remark);
        written = WriteComparisonTable(comparison, options.size, [](const std::string& text) {
            return WriteForPeople(1, text);
        });
    } else {
        written =
            WriteForPeople(1, ComparisonSummary(comparison, options.size, options.top, remarks));
    }
    if (!written) {
        Say(program, "cannot write to standard output: " + ReasonText(errno));
        failed = true;
    }
    // The page is tried even after standard output failed, so that one failure does not cost the
    // other output.
    if (!options.page.empty() &&
        !WriteComparisonPage(comparison, options.size, options.top, options.page)) {
        // Kept at once, since the calls that build the message may change errno.
        const int reason = errno;
        Say(program, "cannot write " + PersonText(BytesToText(options.page)) + ": " +
                         PersonText(BytesToText(SaveProblemText(options.page, reason))));
        failed = true;
    }
    return failed ? kExitFailed : kExitOk;
}

int RunCompareCommand(int argc, char** argv) {
    CompareOptions options;
    std::vector<std::string> files;
    if (int status = ReadCommandLine(kCommandLine, argc, argv,
                                     [&](const CommandWord& word) {
                                         if (word.option == nullptr) {
                                             files.push_back(word.value);
                                             return -1;
                                         }
                                         // A taken option answers 1, but the parser would end on
                                         // any status from 0 up, so everything except a wrong
                                         // value becomes -1 to go on.
                                         return TakeCompareOutputOption(word, &options) < 0
                                                    ? BadValue(word)
                                                    : -1;
                                     });
        status >= 0)
        return status;
    if (files.size() != 2) return UsageError("give two results: OLD and NEW");
    // Settled before the results are read, so that a refusal comes at once and nothing has been
    // written.
    if (int status = RefuseClashingOutputs(kProgram, {{"--html", options.page}}, std::string());
        status >= 0)
        return status;

    SurveyResult results[2];
    ResultReadReport reports[2];
    for (int k = 0; k < 2; ++k) {
        // Both files are read for the same size kind, the one compared later. The first that fails
        // ends the run, with nothing printed of the comparison.
        if (!ReadResultFile(files[k], options.size, results[k], reports[k])) {
            Say(kProgram, files[k] + ": " + reports[k].failure);
            return kExitFailed;
        }
    }
    return CompareResults(kProgram, files[0], results[0], reports[0], files[1], results[1],
                          reports[1], options);
}

int CompareResults(const std::string& program, const std::string& olderName,
                   const SurveyResult& older, const ResultReadReport& olderReport,
                   const std::string& newerName, const SurveyResult& newer,
                   const ResultReadReport& newerReport, const CompareOptions& options) {
    bool damaged = TellReadNotes(program, olderName, olderReport);
    // A statement of its own: joined to the call above with ||, it would be skipped when the older
    // result is damaged, and the newer one's notes would go untold.
    if (TellReadNotes(program, newerName, newerReport)) damaged = true;
    const int status = PrintComparison(program, older, olderReport, newer, newerReport, options);
    // Strictness is applied last, so the comparison is still printed in full; a status that
    // already tells of a failure is kept.
    if (status == kExitOk && damaged && options.strict) return kExitFailed;
    return status;
}
