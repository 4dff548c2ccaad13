// The folder-line reader on arbitrary text: whatever it reads, the line it writes back reads
// again to the same line.
#include "survey/FolderInfo.h"
#include "tests/fuzz/FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FolderInfo first;
    first.ParseLine(Utf16Units(data, size));
    Text written, again;
    first.AppendLine(written);
    FolderInfo second;
    second.ParseLine(written);
    second.AppendLine(again);
    if (again != written) std::abort();
    return 0;
}
