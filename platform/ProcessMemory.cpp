/*
 * Reads current memory use from /proc and the peak from getrusage, both converted to bytes.
 */
#include "platform/ProcessMemory.h"

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

int64_t ResidentBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "re");
    if (statm == nullptr) return -1;
    long long size = 0;
    long long resident = -1;
    // Both fields must parse, or the result is -1.
    const bool read = std::fscanf(statm, "%lld %lld", &size, &resident) == 2;
    std::fclose(statm);
    // statm counts pages: 1000 resident pages of 4096 bytes make 4096000.
    return read ? resident * sysconf(_SC_PAGESIZE) : -1;
}

int64_t PeakResidentBytes() {
    struct rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    return int64_t{usage.ru_maxrss} * 1024; // kilobytes on Linux
}
