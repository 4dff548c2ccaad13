// The files a program is about to write, checked before it writes any: none may be the history
// or a file SQLite keeps beside it, and no two may be one file.
#pragma once

#include <string>
#include <vector>

// One file a program will write, and the option that names it.
struct NamedOutput {
    std::string option; // "--output"
    std::string path;   // the file written; empty when the option is not given
};

// Says on one line the first output that is the history (`history`, the --history value, or the
// default history when empty) or one of its -wal, -shm and -journal files, or the first two
// outputs that are one file, and gives kExitUsage; -1 when they lie apart.
int RefuseClashingOutputs(const std::string& program, const std::vector<NamedOutput>& outputs,
                          const std::string& history);
