// How far a running survey has come; written by its thread, read by any other.
#pragma once

#include <atomic>
#include <cstdint>

struct SurveyProgress {
    std::atomic<int64_t> folders{0};
    std::atomic<int64_t> files{0};
    // Top-most entries left out by the exclusions.
    std::atomic<int64_t> excludedFolders{0};
    std::atomic<int64_t> excludedFiles{0};
    // Folders whose lines hold a size capped at the largest a line carries.
    std::atomic<int64_t> cappedFolders{0};
};
