// What a command-line program needs of its process: the terminal, stop signals, the current
// folder and a look at a path.
#pragma once

#include <string>

bool IsTerminal(int fd);

// SIGINT and SIGTERM only set a flag from now on; StopSignalled() reads it. A stop signal that
// was blocked and pending since the program started counts as soon as this is called.
void CatchStopSignals();
bool StopSignalled();

// The current folder, or empty when it cannot be read.
std::string CurrentFolder();
// 0 when `path` is a folder (links followed), else the reason as an errno value.
int FolderProblem(const std::string& path);
std::string ReasonText(int error);
