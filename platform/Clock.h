// The current local date and time, in the local time zone.
#pragma once

#include <cstdint>

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

LocalTime NowLocal();
// The local date and time `seconds` before now.
LocalTime LocalTimeAgo(long long seconds);
// Seconds since the epoch, now.
long long NowSeconds();
// Nanoseconds of a clock that only goes forward, and of the processor time the calling thread
// has used: together they tell how much of its time a thread spends waiting.
int64_t SteadyNanoseconds();
int64_t ThreadCpuNanoseconds();
// The local date and time of `seconds` since 1970 (UTC); false when the system cannot tell it.
bool LocalTimeAt(int64_t seconds, LocalTime* time);
// Seconds since 1970 (UTC) of a local date and time; a day or time past its range carries over
// (the 32nd of a month is the 1st of the next). False when the system cannot tell it.
bool SecondsAtLocal(const LocalTime& time, int64_t* seconds);
