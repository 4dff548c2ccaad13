// The memory this process holds, as the benchmark reports it.
#pragma once

#include <cstdint>

// Resident bytes now, and the most ever resident; -1 when the system does not tell.
int64_t ResidentBytes();
int64_t PeakResidentBytes();
