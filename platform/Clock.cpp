/*
 * Wraps the C library's clocks and its conversions between seconds since 1970 and local calendar
 * time. struct tm counts years from 1900 and months from 0, while LocalTime holds both as people
 * write them, so each conversion shifts them on the way in or out. The monotonic clock has an
 * origin of its own, so its readings serve for differences, not as dates.
 */
#include "platform/Clock.h"

#include <cerrno>
#include <ctime>

namespace {

LocalTime LocalAt(time_t when) {
    struct tm parts {};
    localtime_r(&when, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

} // namespace

LocalTime LocalTimeAgo(long long seconds) {
    return LocalAt(time(nullptr) - static_cast<time_t>(seconds));
}

long long NowSeconds() {
    return static_cast<long long>(time(nullptr));
}

namespace {

int64_t Nanoseconds(clockid_t clock) {
    struct timespec now {};
    // 0 stands for a clock that cannot be read.
    if (clock_gettime(clock, &now) != 0) return 0;
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

int64_t SteadyNanoseconds() {
    return Nanoseconds(CLOCK_MONOTONIC);
}

int64_t ThreadCpuNanoseconds() {
    return Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
}

LocalTime NowLocal() {
    time_t now = time(nullptr);
    struct tm parts {};
    localtime_r(&now, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

bool LocalTimeAt(int64_t seconds, LocalTime* time) {
    const time_t when = static_cast<time_t>(seconds);
    struct tm parts {};
    // On failure `*time` keeps what the caller had in it.
    if (localtime_r(&when, &parts) == nullptr) return false;
    *time = {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
             parts.tm_hour,        parts.tm_min,     parts.tm_sec};
    return true;
}

bool SecondsAtLocal(const LocalTime& time, int64_t* seconds) {
    struct tm parts {};
    // The reverse shift: March 2024 goes in as year 124, month 2.
    parts.tm_year = time.year - 1900;
    parts.tm_mon = time.month - 1;
    parts.tm_mday = time.day;
    parts.tm_hour = time.hour;
    parts.tm_min = time.minute;
    parts.tm_sec = time.second;
    parts.tm_isdst = -1; // the zone's rule for that day decides
    // -1 is also the valid time one second before 1970, so errno, cleared first, tells a failure
    // from it.
    errno = 0;
    const time_t when = mktime(&parts);
    if (when == static_cast<time_t>(-1) && errno != 0) return false;
    *seconds = static_cast<int64_t>(when);
    return true;
}
