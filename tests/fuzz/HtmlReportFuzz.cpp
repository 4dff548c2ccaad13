// The HTML report built from arbitrary result lines (the first byte picks open or closed
// subtrees, the first line is also taken as the surveyed folder): no crash, no overrun, and
// markup that balances whatever the lines' depths.
#include "report/HtmlReport.h"
#include "tests/fuzz/FuzzInput.h"

#include <cstdlib>

namespace {

size_t Count(TextView line, TextView what) {
    size_t n = 0;
    for (size_t at = line.find(what); at != TextView::npos; at = line.find(what, at + 1)) ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool openTree = (data[0] & 1) != 0;
    ExtendStringList lines;
    for (const Text& line : Utf16Lines(data + 1, size - 1)) lines.Add(line);
    size_t opened = 0;
    size_t closed = 0;
    BuildHtmlReport(lines, lines.LineAt(1), openTree, [&](TextView line) {
        opened += Count(line, u"<div");
        closed += Count(line, u"</div>");
        return true;
    });
    if (opened != closed) std::abort();
    return 0;
}
