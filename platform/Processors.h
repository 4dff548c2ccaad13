// Processors: how many are online, the set the process may use, and pinning a thread.
#pragma once

// Reads the process's allowed processor set; call once at start, before any survey runs.
void ReadProcessorMask();
int CpuCount();
// Processors this process may run on: the set read at start, or the current one before that.
int UsableProcessorCount();
// cpu 0 (or negative): the whole set read at start; n: processor n alone. A refusal is ignored.
void PinCurrentThread(int cpu);
