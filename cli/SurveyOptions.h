// The options that shape a survey and where it is kept, shared by the programs that survey:
// --threads, --exclude, --exclude-from, --exclude-caches, --count-links-once, --record and
// --history.
#pragma once

#include "cli/CommandLine.h"
#include "survey/Exclusions.h"

#include <cstdint>
#include <string>

struct SurveyOptions {
    int32_t threads = 0; // 0: the default pool
    Exclusions exclusions;
    bool excluding = false; // an exclusion option was given: the counts are told
    bool countLinksOnce = false;
    bool record = false;
    std::string history; // --history FILE; empty: the default history
};

// The row of one of those options for a program's table.
CommandOption SurveyOption(const char* name);

// Takes `word` when it is one of those options, setting `taken`: -1 to go on, or the exit
// status to end with (a bad value, a pattern file that cannot be read).
int TakeSurveyOption(const CommandWord& word, SurveyOptions* options, bool* taken);

// A whole decimal number from `low` to `high`.
bool NumberInRange(const std::string& value, int32_t low, int32_t high, int32_t* number);
