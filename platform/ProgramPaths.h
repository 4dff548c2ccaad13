// Where the program lives and where it may keep its files.
#pragma once

#include <string>

// The running executable's full path (/proc/self/exe); empty when it cannot be read.
std::string ExecutablePath();
// Whether a file can be created in `folder`.
bool CanWriteFolder(const std::string& folder);
// $XDG_CONFIG_HOME, else ~/.config; empty when neither can be found.
std::string ConfigHome();
// Creates `folder` and its missing parents; true when it exists afterwards.
bool MakeFolders(const std::string& folder);
