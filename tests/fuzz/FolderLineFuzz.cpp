// The folder-line reader on arbitrary text: whatever it reads, the line it writes back reads
// again to the same line.
#include "result/FolderLine.h"
#include "survey/FolderInfo.h"
#include "tests/fuzz/FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FolderInfo first;
    ReadFolderLineLeniently(Utf16Units(data, size), &first);
    Text written, again;
    AppendFolderLine(written, first);
    FolderInfo second;
    ReadFolderLineLeniently(written, &second);
    AppendFolderLine(again, second);
    if (again != written) std::abort();
    return 0;
}
