#include "cli/MapCommand.h"

#include "cli/CommandLine.h"
#include "cli/CompareCommand.h"
#include "cli/OutputClash.h"
#include "cli/ProgramMessages.h"
#include "platform/Console.h"
#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "platform/SaveTarget.h"
#include "report/MapPage.h"
#include "result/ResultReader.h"
#include "result/SurveyResult.h"
#include "support/PersonText.h"

#include <cerrno>
#include <string>
#include <vector>

namespace {

const char kProgram[] = "volumetra-map";

const char kSynopsis[] =
    "usage: volumetra-map [--output PAGE] RESULT\n"
    "\n"
    "Writes a survey's result file as a page with a treemap of its folders, to open\n"
    "in a browser.\n"
    "\n";

const CommandLineTable kCommandLine{
    kProgram,
    kSynopsis,
    {
        {.name = "output",
         .value = "PAGE",
         .needs = "a file name",
         .help = "write the page to PAGE (default: RESULT with .html in place\nof its extension)"},
    },
    17};

// The result's path with ".html" in place of its last name's extension.
std::string DefaultPage(const std::string& result) {
    const size_t slash = result.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = result.rfind('.');
    if (dot != std::string::npos && dot > start) return result.substr(0, dot) + ".html";
    return result + ".html";
}

} // namespace

int RunMapCommand(int argc, char** argv) {
    std::string page;
    std::vector<std::string> files;
    if (int status = ReadOperandsAndValue(kCommandLine, argc, argv, &page, &files); status >= 0)
        return status;
    if (files.size() != 1) return UsageError("give one result file");
    const std::string& file = files[0];
    if (page.empty()) page = DefaultPage(file);
    if (int status = RefuseClashingOutputs(kProgram, {{"--output", page}}, std::string());
        status >= 0)
        return status;

    MapResult result;
    if (!ReadMapResult(file, result)) {
        Say(file + ": " + result.report.failure);
        return kExitFailed;
    }
    TellReadNotes(kProgram, file, result.report);
    if (result.report.cutShort)
        Say(file + ": the result is cut short; the page shows what was read");

    if (!WriteMapPage(result, nullptr, page)) {
        const int reason = errno;
        Say("cannot write " + PersonText(BytesToText(page)) + ": " +
            PersonText(BytesToText(SaveProblemText(page, reason))));
        return kExitFailed;
    }
    return kExitOk;
}
