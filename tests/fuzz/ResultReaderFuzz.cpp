// A result file as volumetra-compare reads it (UTF-16LE with its mark, or UTF-8 lines; the first
// byte picks the size compared), then compared with itself and told as the summary and the
// table: no crash, no overrun, and nothing changed between a result and itself.
#include "report/ComparisonText.h"
#include "result/ResultReader.h"
#include "result/SurveyComparison.h"
#include "tests/fuzz/FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const SizeKind kind = static_cast<SizeKind>(data[0] % 3);
    static const std::string path = ScratchFolder() + "result.vmr";
    WriteScratchFile(path, data + 1, size - 1);
    SurveyResult result;
    ResultReadReport report;
    if (!ReadResultFile(path, kind, result, report)) return 0;
    const SurveyComparison comparison(result, result);
    std::string table;
    WriteComparisonTable(comparison, kind, [&](const std::string& piece) {
        table += piece;
        return true;
    });
    size_t changed = 0;
    comparison.Places(5, &changed);
    if (changed != 0 || ComparisonSummary(comparison, kind, 5, {}).empty()) std::abort();
    return 0;
}
