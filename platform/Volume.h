// The cluster size of the volume that holds a folder.
#pragma once

#include <cstdint>
#include <string>

// Bytes per allocation unit; 0 when the volume cannot be asked.
int32_t ClusterSizeOf(const std::string& folder);
