#include "cli/CompareCommand.h"

#include "cli/CommandLine.h"
#include "cli/OutputClash.h"
#include "platform/Console.h"
#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "platform/SaveTarget.h"
#include "report/ComparisonPage.h"
#include "report/ComparisonText.h"
#include "support/PersonText.h"
#include "survey/SurveyComparison.h"

#include <cerrno>
#include <vector>

namespace {

const char kProgram[] = "volumetra-compare";

const char kUsage[] =
    "usage: volumetra-compare [--top N] [--size logical|stored|occupied] [--tsv]\n"
    "                         [--html FILE] [--strict] OLD NEW\n"
    "\n"
    "Compares two survey results (result files, or the lines volumetra-survey prints)\n"
    "folder by folder and tells where the space went.\n"
    "\n"
    "  --top N        list at most N places, largest change first (default 20)\n"
    "  --size KIND    the size compared: logical, stored or occupied (default)\n"
    "  --tsv          one tab-separated line per folder instead, for scripts\n"
    "  --html FILE    also write the comparison as a page to FILE\n"
    "  --strict       exit with status 1 when a result is damaged or cut short\n"
    "  --help         show this help\n"
    "  --version      show the version\n";

int UsageError(const std::string& message) {
    return ::UsageError(kProgram, message, kUsage);
}

} // namespace

int TakeCompareOption(int argc, char** argv, int* i, CompareOptions* options, std::string* error) {
    const std::string word = argv[*i];
    std::string value;
    auto takeValue = [&](const std::string& name) {
        return TakeValue(argc, argv, i, name, &value);
    };
    if (word == "--strict") {
        options->strict = true;
        return 1;
    }
    if (word.rfind("--top", 0) == 0) {
        if (!takeValue("--top") || value.empty() || value.size() > 9 ||
            value.find_first_not_of("0123456789") != std::string::npos) {
            *error = "--top needs a number of places";
            return -1;
        }
        options->top = std::stoul(value);
        return 1;
    }
    if (word.rfind("--size", 0) == 0) {
        if (takeValue("--size")) {
            if (value == "logical")
                options->size = SizeKind::Logical;
            else if (value == "stored")
                options->size = SizeKind::Stored;
            else if (value == "occupied")
                options->size = SizeKind::Occupied;
            else
                value.clear();
        }
        if (value.empty()) {
            *error = "--size needs logical, stored or occupied";
            return -1;
        }
        return 1;
    }
    return 0;
}

int TakeCompareOutputOption(int argc, char** argv, int* i, CompareOptions* options,
                            std::string* error) {
    const std::string word = argv[*i];
    if (word == "--tsv") {
        options->tsv = true;
        return 1;
    }
    if (word.rfind("--html", 0) == 0 && (word == "--html" || word.rfind("--html=", 0) == 0)) {
        std::string page;
        if (!TakeValue(argc, argv, i, "--html", &page) || page.empty()) {
            *error = "--html needs a file name";
            return -1;
        }
        options->page = page;
        return 1;
    }
    return TakeCompareOption(argc, argv, i, options, error);
}

bool TellReadNotes(const std::string& program, const std::string& file,
                   const ResultReadReport& report) {
    for (const ResultNote& note : report.notes)
        Say(program, file + ":" + std::to_string(note.line) + ": " + note.text);
    const int64_t told = static_cast<int64_t>(report.notes.size());
    const int64_t all = report.badLines + report.duplicates;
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
    const SurveyComparison comparison(older, newer, newerReport.cutShort);
    if (newerReport.cutShort)
        remarks.push_back("The new result is cut short: compared as far as it goes; " +
                          std::to_string(comparison.NotCompared()) +
                          " folders of the old one are not in it and could not be compared.");
    bool failed = false;
    bool written = true;
    if (options.tsv) {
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
    if (!options.page.empty() &&
        !WriteComparisonPage(comparison, options.size, options.top, options.page)) {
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
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        std::string error;
        if (optionsEnded || word == "-" || word.empty() || word[0] != '-') {
            files.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (AnswersHelpOrVersion(word, kProgram, kUsage)) {
            return kExitOk;
        } else if (int taken = TakeCompareOutputOption(argc, argv, &i, &options, &error);
                   taken != 0) {
            if (taken < 0) return UsageError(error);
        } else {
            return UsageError("unknown option " + word);
        }
    }
    if (files.size() != 2) return UsageError("give two results: OLD and NEW");
    if (int status = RefuseClashingOutputs(kProgram, {{"--html", options.page}}, std::string());
        status >= 0)
        return status;

    SurveyResult results[2];
    ResultReadReport reports[2];
    for (int k = 0; k < 2; ++k) {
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
    if (TellReadNotes(program, newerName, newerReport)) damaged = true;
    const int status = PrintComparison(program, older, olderReport, newer, newerReport, options);
    if (status == kExitOk && damaged && options.strict) return kExitFailed;
    return status;
}
