// Where the program lives and where it may keep its files.
#pragma once

#include <string>

// The running executable's full path (/proc/self/exe); empty when it cannot be read.
std::string ExecutablePath();
// Whether a file can be created in `folder`.
bool CanWriteFolder(const std::string& folder);
// Whether the program may keep its own files in `folder`, the executable's: it can be written
// and is not the folder the program is installed into (/usr/bin is writable to root, and a
// package's folder is no place for a user's settings).
bool CanKeepFilesBesideProgram(const std::string& folder);
