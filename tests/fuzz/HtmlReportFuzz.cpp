// The HTML report built from arbitrary result lines (the first byte picks open or closed
// subtrees, the first line is also taken as the surveyed folder): no crash, no overrun.
#include "report/HtmlReport.h"
#include "support/TextHelpers.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool openTree = (data[0] & 1) != 0;
    ExtendStringList lines;
    lines.Lines = Utf16Lines(data + 1, size - 1);
    // The page's size grows with how far a line's depth jumps, not with the input's size: deep
    // jumps are left to the writer's own tests so each run stays quick.
    for (const Text& line : lines.Lines) {
        int32_t depth = 0;
        if (TextToInt(SplitAtComma(line), &depth) && depth > 64) return 0;
    }
    ExtendStringList page;
    BuildHtmlReport(lines, lines.LineAt(1), openTree, page);
    return 0;
}
