/*
 * Turns the command-line words that shape a survey into a SurveyOptions. One table holds the rows
 * of these options; SurveyOption copies single rows out of it for a program's own table, and
 * TakeSurveyOption matches a parsed word by name and stores its value. Patterns from --exclude and
 * --exclude-from go into the same Exclusions in the order the words are handed over, which matters
 * because the last matching pattern decides. A result of -1 means go on; zero or more is an exit
 * status and ends the run.
 */
#include "cli/SurveyOptions.h"

#include "cli/ProgramMessages.h"
#include "platform/Console.h"
#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "support/PersonText.h"
#include "support/TextHelpers.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// 128 + 2, the status a shell reports for a program ended by SIGINT, so a script can tell a stop
// from a failure.
constexpr int kExitStopped = 130;

const CommandOption kSurveyOptions[] = {
    {.name = "threads",
     .value = "N",
     .needs = "a thread count from 1 to 64",
     .help = "walk with N threads (1: one; default: one per processor, up to 8,\n"
             "growing to 16 while they wait on a cold disk)"},
    {.name = "exclude",
     .value = "PATTERN",
     .needs = "a pattern",
     .help = "leave out what PATTERN matches, in gitignore syntax on the path\n"
             "below FOLDER: neither counted nor listed, a folder not entered;\n"
             "may be given again, the last pattern that matches deciding"},
    {.name = "exclude-from",
     .value = "FILE",
     .needs = "a file of patterns",
     .help = "read such patterns from FILE, one a line, # for comments"},
    {.name = "exclude-caches", .help = "leave out folders tagged with a CACHEDIR.TAG"},
    {.name = "count-links-once",
     .help = "count a file of several hard links once, as du does: at the name\n"
             "that comes first in the result; its other names count as files\n"
             "of size 0"},
    {.name = "record",
     .help = "also keep the survey in the history (volumetra-history), a\n"
             "stopped one too, marked as stopped"},
    {.name = "history",
     .value = "FILE",
     .needs = "a file name",
     .help = "the history to record in (default:\n$XDG_DATA_HOME/volumetra/history.sqlite)"},
};

// The most a pattern file may hold, as the settings file: far more than any list of patterns
// needs, and /dev/zero or a runaway file is told instead of filling memory.
constexpr size_t kLargestPatternFile = 1 << 20;

// Adds the patterns of the file `path`; -1 to go on, or the exit status to end with.
int AddPatternFile(const std::string& path, Exclusions* exclusions) {
    std::string text;
    // Made before the read, so that no conversion of the path stands between a failing read and
    // the use of errno.
    const std::string shown = PersonText(BytesToText(path));
    // StopSignalled is handed in so that a stop signal can end the read; that case has its own
    // exit status below.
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
    // Two kinds of refusal: a pattern that does not parse is the caller's usage error, while
    // tooLong ends with kExitFailed and no usage message.
    if (!exclusions->AddLines(text, &error, &tooLong)) {
        if (!tooLong) return UsageError("--exclude-from " + path + ": " + error);
        Say("--exclude-from " + shown + ": " + error);
        return kExitFailed;
    }
    return -1;
}

} // namespace

bool NumberInRange(const std::string& value, int32_t low, int32_t high, int32_t* number) {
    // The digit test comes first and refuses signs, spaces and points, so "+4" fails before any
    // conversion. For 1 to 64, "65" converts and then fails the range, so *number may have changed
    // although the result is false.
    return !value.empty() && value.find_first_not_of("0123456789") == std::string::npos &&
           TextToInt(BytesToText(value), number) && *number >= low && *number <= high;
}

CommandOption SurveyOption(const char* name) {
    for (const CommandOption& option : kSurveyOptions)
        if (std::strcmp(option.name, name) == 0) return option;
    // An unknown name gives a row with nothing but that name, and the row keeps the caller's
    // pointer.
    return CommandOption{.name = name};
}

int TakeSurveyOption(const CommandWord& word, SurveyOptions* options, bool* taken) {
    const std::string& value = word.value;
    *taken = true;
    if (word.Is("threads")) {
        if (!NumberInRange(value, 1, 64, &options->threads)) return BadValue(word);
    } else if (word.Is("count-links-once")) {
        options->countLinksOnce = true;
    } else if (word.Is("exclude-caches")) {
        options->exclusions.excludeCaches = true;
        options->excluding = true;
    } else if (word.Is("exclude-from")) {
        if (value.empty()) return BadValue(word);
        // excluding is set after the file was taken in; a status of 0 or more leaves at once, with
        // *taken still true.
        if (int status = AddPatternFile(value, &options->exclusions); status >= 0) return status;
        options->excluding = true;
    } else if (word.Is("exclude")) {
        if (value.empty()) return BadValue(word);
        std::string error;
        if (!options->exclusions.AddPattern(value, &error))
            return UsageError("--exclude \"" + value + "\": " + error);
        options->excluding = true;
    } else if (word.Is("record")) {
        options->record = true;
    } else if (word.Is("history")) {
        if (value.empty()) return BadValue(word);
        options->history = value;
    } else {
        *taken = false;
    }
    return -1;
}
