// Looking files up by name without opening them: whether one is there, and the newest of a
// folder's files whose names pass a test.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// A regular file (links followed) is at `path`.
bool RegularFileExists(const std::string& path);

// The name of the regular file in `folder` that `wanted` accepts and that was modified last;
// empty when there is none or the folder cannot be read.
std::string NewestFileIn(const std::string& folder,
                         const std::function<bool(std::string_view name)>& wanted);
