/*
 * Keeps the affinity mask read at start in file-wide state, from which processors are counted and
 * a pinned thread is set free again.
 */
#include "platform/Processors.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace {
cpu_set_t processorMask;
bool maskRead = false;
} // namespace

void ReadProcessorMask() {
    // Later calls change nothing, so a mask narrowed by pinning cannot replace the first one.
    if (maskRead) return;
    CPU_ZERO(&processorMask);
    if (sched_getaffinity(0, sizeof processorMask, &processorMask) != 0) {
        for (int i = 0; i < CPU_SETSIZE; ++i) CPU_SET(i, &processorMask);
    }
    maskRead = true;
}

int CpuCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

int UsableProcessorCount() {
    cpu_set_t set;
    // The stored mask is preferred because sched_getaffinity would tell a pinned thread only about
    // its own processor.
    if (maskRead) {
        set = processorMask;
    } else if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return CpuCount();
    }
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

void PinCurrentThread(int cpu) {
    cpu_set_t set;
    if (cpu <= 0) {
        if (!maskRead) return; // nothing was read to restore
        set = processorMask;
    } else {
        if (cpu > CPU_SETSIZE) return;
        CPU_ZERO(&set);
        // Numbers count from 1 here: cpu 1 sets bit 0, and CPU_SETSIZE the last bit.
        CPU_SET(cpu - 1, &set);
    }
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}
