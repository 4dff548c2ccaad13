/*
 * Reads one result file, or standard input, and writes it as a map page. The page's path comes
 * from --output or is derived from the result's name, and it is checked against the history before
 * anything is read. ReadMapResult fills a MapResult, whose report carries the failure text and the
 * notes to tell, and WriteMapPage then takes that result with the entry budget. A result that is
 * cut short still becomes a page.
 */
#include "cli/MapCommand.h"

#include "cli/CommandLine.h"
#include "cli/CompareCommand.h"
#include "cli/OutputClash.h"
#include "cli/ProgramMessages.h"
#include "cli/SurveyOptions.h"
#include "platform/Console.h"
#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "platform/SaveTarget.h"
#include "report/MapPage.h"
#include "result/ResultReader.h"
#include "result/SurveyResult.h"
#include "support/PersonText.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

const char kProgram[] = "volumetra-map";

const char kSynopsis[] =
    "usage: volumetra-map [--output PAGE] [--map-entries N] RESULT\n"
    "       volumetra-map --output PAGE [--map-entries N] -\n"
    "\n"
    "Writes a survey's result file (- for standard input) as a page with a treemap\n"
    "of its folders, to open in a browser.\n"
    "\n";

const CommandLineTable kCommandLine{
    kProgram,
    kSynopsis,
    {
        {.name = "output",
         .value = "PAGE",
         .needs = "a file name",
         .help = "write the page to PAGE (default: RESULT with .html in place\nof its extension; "
                 "needed when RESULT is -)"},
        {.name = "map-entries",
         .value = "N",
         .needs = "a whole number of entries, 1 or more",
         .help = "hold at most N folders on the page, the largest first; the\n"
                 "rest show as one tile each folder (default 300000)"},
    },
    17};

// The result's path with ".html" in place of its last name's extension.
std::string DefaultPage(const std::string& result) {
    const size_t slash = result.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = result.rfind('.');
    // The dot must lie past the first character of the last name. So runs/home.vmr gives
    // runs/home.html, while runs.d/home, whose dot belongs to the folder, gives runs.d/home.html,
    // and .vmr, where the dot opens the name, gives .vmr.html.
    if (dot != std::string::npos && dot > start) return result.substr(0, dot) + ".html";
    return result + ".html";
}

} // namespace

int RunMapCommand(int argc, char** argv) {
    std::string page;
    std::vector<std::string> files;
    // The default stands unless --map-entries replaces it.
    int32_t budget = static_cast<int32_t>(kMapEntries);
    if (int status = ReadCommandLine(
            kCommandLine, argc, argv,
            [&](const CommandWord& word) {
                // A word without an option is an operand. For map-entries the check itself stores
                // the number in budget, so nothing is left to do for it afterwards; the other
                // option's value only has to be non-empty.
                if (word.option == nullptr)
                    files.push_back(word.value);
                else if (word.Is("map-entries")
                             ? !NumberInRange(word.value, 1, std::numeric_limits<int32_t>::max(),
                                              &budget)
                             : word.value.empty())
                    return BadValue(word);
                else if (word.Is("output"))
                    page = word.value;
                return -1;
            });
        status >= 0)
        return status;
    if (files.size() != 1) return UsageError("give one result file");
    // Standard input has no name to put the page beside.
    const bool piped = files[0] == "-";
    if (piped && page.empty()) return UsageError("reading standard input needs --output PAGE");
    // The device path lets a piped result go through the same path-taking reader as a file, while
    // messages use the plainer name.
    const std::string file = piped ? std::string("/dev/stdin") : files[0];
    const std::string shown = piped ? std::string("standard input") : file;
    if (page.empty()) page = DefaultPage(file);
    if (int status = RefuseClashingOutputs(kProgram, {{"--output", page}}, std::string());
        status >= 0)
        return status;

    MapResult result;
    if (!ReadMapResult(file, result)) {
        Say(shown + ": " + result.report.failure);
        return kExitFailed;
    }
    TellReadNotes(kProgram, shown, result.report);
    // A warning only: the page is still written and the exit status can still be success.
    if (result.report.cutShort)
        Say(shown + ": the result is cut short; the page shows what was read");

    // The budget is at least 1 here, so the cast to an unsigned size cannot wrap.
    if (!WriteMapPage(result, MapPageFiles{}, page, static_cast<size_t>(budget))) {
        // Kept before the message is built, because later calls may change errno.
        const int reason = errno;
        Say("cannot write " + PersonText(BytesToText(page)) + ": " +
            PersonText(BytesToText(SaveProblemText(page, reason))));
        return kExitFailed;
    }
    return kExitOk;
}
