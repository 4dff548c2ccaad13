// A shell for the person, started from a full-screen program that waits for it to end.
#pragma once

#include <string>

// Runs `shell` in `folder` on this terminal and waits for it. Meanwhile Ctrl-C and Ctrl-\ go to
// the shell alone: this program ignores them until it returns. Its exit status, 128 + the
// signal that ended it, or -1 with errno when it could not be started.
int RunShellIn(const std::string& shell, const std::string& folder);
