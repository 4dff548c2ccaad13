// How the command-line programs end and speak: their exit statuses, and their messages on
// standard error, one line each, headed by the program's name.
#pragma once

#include <string>

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1; // something could not be read or written
constexpr int kExitUsage = 2;

// Names the program in its messages from here on (ReadCommandLine does it first thing).
void SetProgramName(const std::string& program);
const std::string& ProgramName();

// "PROGRAM: MESSAGE" on standard error, names shown safely on a terminal.
void Say(const std::string& program, const std::string& message);

// The same, headed by this program's name.
void Say(const std::string& message);

// Says on one line what is wrong with the command line and where the help is; kExitUsage.
int UsageError(const std::string& message);
