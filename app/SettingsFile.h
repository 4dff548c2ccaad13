// The settings file: basePath + "_set.txt", name=value lines in UTF-16LE, read once when the
// window is made and rewritten whole when it closes.
#pragma once

#include "platform/Text.h"

#include <cstdint>
#include <vector>

class SettingRecord;

// Where the program keeps its files: the executable's path less its extension, or a folder
// under the user's configuration home when the executable's folder cannot be written or is
// the folder the program is installed into.
Text ProgramBasePath();

// Fills `settings` from the file at `basePath` + "_set.txt" (defaults for whatever is missing
// or unreadable), along with basePath and paramList; a processor choice above `cpuCount` is
// taken as automatic.
void LoadSettings(const Text& basePath, const std::vector<Text>& arguments, int32_t cpuCount,
                  SettingRecord& settings);
// Rewrites the file whole with the 52 lines of the record; a failure loses them silently.
void SaveSettings(SettingRecord& settings);
