/*
 * Turns one export into one result file. The command line yields the export and perhaps an output
 * path; without one, the path is derived from the export's name. The output is checked for a clash
 * with the history before ImportNcduExport gets the path, so a refused run leaves the history
 * untouched. A failure ends in a message on standard error and a nonzero status.
 */
#include "cli/ImportCommand.h"

#include "cli/CommandLine.h"
#include "cli/OutputClash.h"
#include "cli/ProgramMessages.h"
#include "ncdu/NcduImport.h"
#include "platform/Console.h"
#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "platform/SaveTarget.h"
#include "result/ResultFile.h"
#include "support/PersonText.h"

#include <string>
#include <vector>

namespace {

const char kProgram[] = "volumetra-import";

const char kSynopsis[] =
    "usage: volumetra-import [--output RESULT] FILE\n"
    "\n"
    "Reads FILE, an export of ncdu or gdu (ncdu -o, gdu -o; plain JSON or compressed\n"
    "with zstd), and writes the result file that a survey of the same tree writes,\n"
    "dated by the export's time, for the report, the map and volumetra-compare.\n"
    "Sizes are capped at 8 EiB (2^63 bytes); the folders that reach it are counted\n"
    "on standard error.\n"
    "\n";

const CommandLineTable kCommandLine{
    kProgram,
    kSynopsis,
    {
        {.name = "output",
         .value = "RESULT",
         .needs = "a file name",
         .help = "write the result file to RESULT (default: FILE with .vmr in\nplace of its "
                 ".json or .zst extensions); needed when FILE is -"},
    },
    19};

// The export's path with ".vmr" in place of its ".zst", ".json" or ".ncdu" extensions.
std::string DefaultResult(const std::string& file) {
    std::string result = file;
    const size_t slash = result.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // Each ending is tried once, in this order, so stacked ones come off from the outside in:
    // runs/home.json.zst loses .zst, then .json, and gives runs/home.vmr.
    for (const char* extension : {".zst", ".json", ".ncdu"}) {
        const std::string ending = extension;
        if (result.size() > start + ending.size() &&
            result.compare(result.size() - ending.size(), ending.size(), ending) == 0)
            result.resize(result.size() - ending.size());
    }
    return result + ".vmr";
}

} // namespace

int RunImportCommand(int argc, char** argv) {
    std::string output;
    std::vector<std::string> files;
    if (int status = ReadOperandsAndValue(kCommandLine, argc, argv, &output, &files); status >= 0)
        return status;
    if (files.size() != 1 || files[0].empty()) return UsageError("give one export file");
    const std::string& file = files[0];
    if (output.empty()) {
        // The derived name would be "-.vmr", which says nothing about a piped export.
        if (file == "-") return UsageError("reading standard input needs --output");
        output = DefaultResult(file);
    }
    if (output == "-") return UsageError("the result is a file: give --output a file name");
    // There is no --history option here, so the empty string has the default history guarded.
    if (int status = RefuseClashingOutputs(kProgram, {{"--output", output}}, std::string());
        status >= 0)
        return status;

    const bool showProgress = IsTerminal(2);
    NcduImportReport report;
    const bool imported = ImportNcduExport(file, BytesToText(output), report, [&](int64_t folders) {
        // Returning to the line's start and erasing it lets each count replace the last one.
        if (showProgress) WriteAll(2, "\r\033[K" + std::to_string(folders) + " folders read");
    });
    if (showProgress) WriteAll(2, "\r\033[K");
    const std::string shown = file == "-" ? "standard input" : PersonText(BytesToText(file));
    // A nonzero saveError means the result could not be written, so the message names the output;
    // otherwise it names the export.
    if (!imported && report.saveError != 0) {
        Say("cannot write " + PersonText(BytesToText(output)) + ": " +
            PersonText(BytesToText(SaveProblemText(output, report.saveError))));
        return kExitFailed;
    }
    if (!imported) {
        Say(shown + ": " + PersonText(BytesToText(report.failure)));
        return kExitFailed;
    }
    // Capped sizes are told, but the exit status stays at success.
    if (report.cappedFolders > 0) Say(CappedSizesNote(report.cappedFolders));
    return kExitOk;
}
