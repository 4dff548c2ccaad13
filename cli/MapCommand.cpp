#include "cli/MapCommand.h"

#include "cli/CommandLine.h"
#include "cli/CompareCommand.h"
#include "cli/OutputClash.h"
#include "platform/Console.h"
#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "platform/SaveTarget.h"
#include "report/MapPage.h"
#include "support/PersonText.h"
#include "survey/ResultReader.h"
#include "survey/SurveyResult.h"

#include <cerrno>
#include <string>
#include <vector>

namespace {

const char kProgram[] = "volumetra-map";

const char kUsage[] =
    "usage: volumetra-map [--output PAGE] RESULT\n"
    "\n"
    "Writes a survey's result file as a page with a treemap of its folders, to open\n"
    "in a browser.\n"
    "\n"
    "  --output PAGE  write the page to PAGE (default: RESULT with .html in place\n"
    "                 of its extension)\n"
    "  --help         show this help\n"
    "  --version      show the version\n";

void Say(const std::string& message) {
    ::Say(kProgram, message);
}

int UsageError(const std::string& message) {
    return ::UsageError(kProgram, message, kUsage);
}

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
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (optionsEnded || word == "-" || word.empty() || word[0] != '-') {
            files.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (AnswersHelpOrVersion(word, kProgram, kUsage)) {
            return kExitOk;
        } else if (word.rfind("--output", 0) == 0) {
            if (!TakeValue(argc, argv, &i, "--output", &page) || page.empty())
                return UsageError("--output needs a file name");
        } else {
            return UsageError("unknown option " + word);
        }
    }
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
