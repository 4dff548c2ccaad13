// How far a running survey has come; written by its thread, read by any other.
#pragma once

#include <atomic>
#include <cstdint>

struct SurveyProgress {
    std::atomic<int64_t> folders{0};
    std::atomic<int64_t> files{0};
};
