// What the command-line programs share: their exit statuses, their messages on standard error
// and the reading of an option's value.
#pragma once

#include <string>

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1; // something could not be read or written
constexpr int kExitUsage = 2;

// "PROGRAM: MESSAGE" on standard error, names shown safely on a terminal.
void Say(const std::string& program, const std::string& message);

// Says `message`, then `usage`; the status for bad usage.
int UsageError(const std::string& program, const std::string& message, const char* usage);

// For --help (or -h) prints `usage`, for --version the program's name and version; true when
// `word` was one of them and the program should end with kExitOk.
bool AnswersHelpOrVersion(const std::string& word, const std::string& program, const char* usage);

// Takes the option `name`'s value at argv[*i], given as "NAME=VALUE" or as "NAME VALUE" (moving
// *i past the value); false when the word is another option or the value is missing.
bool TakeValue(int argc, char** argv, int* i, const std::string& name, std::string* value);
