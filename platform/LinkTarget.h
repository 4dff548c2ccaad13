// Where a symbolic link points, read when it is shown rather than kept for every link.
#pragma once

#include <string>

// The target of the link at `path` (bytes, as the link holds them); false with errno.
bool ReadLinkTarget(const std::string& path, std::string* target);
