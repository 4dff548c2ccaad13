// The size of a file without reading it.
#pragma once

#include <cstdint>
#include <string>

// Bytes in the file at `path` (links followed); -1 when it cannot be asked.
int64_t FileSizeOf(const std::string& path);
