// The comparison of two survey results on the command line: volumetra-compare, and the same
// output after a fresh survey with volumetra-survey --compare.
#pragma once

#include "cli/CommandLine.h"
#include "result/ResultReader.h"
#include "result/SurveyResult.h"

#include <cstddef>
#include <string>

struct CompareOptions {
    size_t top = 20;
    SizeKind size = SizeKind::Occupied;
    bool tsv = false;
    bool strict = false;
    std::string page; // --html FILE; empty: no page
};

// The row of --top, --size, --strict or --tsv for a program's table, with the program's own
// help for it (none: its text tells of it).
CommandOption CompareOption(const char* name, const char* help = nullptr);

// Takes `word` when it is --top, --size or --strict: 1 when taken, 0 when it is another word,
// -1 when its value is wrong (BadValue tells it).
int TakeCompareOption(const CommandWord& word, CompareOptions* options);

// The same for volumetra-compare's own options besides: --tsv and --html FILE.
int TakeCompareOutputOption(const CommandWord& word, CompareOptions* options);

// Says on standard error, for `file`, what reading it skipped or found; true when the result
// is damaged (a line did not parse, a folder appeared again) or cut short.
bool TellReadNotes(const std::string& program, const std::string& file,
                   const ResultReadReport& report);

// Prints the comparison of `older` with `newer` on standard output and writes the page;
// returns the exit status (0, or 1 when something could not be written).
int PrintComparison(const std::string& program, const SurveyResult& older,
                    const ResultReadReport& olderReport, const SurveyResult& newer,
                    const ResultReadReport& newerReport, const CompareOptions& options);

// Two results read from anywhere (files, the history), named `olderName` and `newerName` in
// messages: tells what reading them skipped, prints the comparison and writes the page; the
// exit status, 1 with --strict when a result is damaged or cut short.
int CompareResults(const std::string& program, const std::string& olderName,
                   const SurveyResult& older, const ResultReadReport& olderReport,
                   const std::string& newerName, const SurveyResult& newer,
                   const ResultReadReport& newerReport, const CompareOptions& options);

int RunCompareCommand(int argc, char** argv);
