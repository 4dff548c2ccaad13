// An ncdu export as volumetra-import reads it (JSON, or a zstd stream of it): no crash, no
// overrun, no hang; a damaged export leaves no result, and an accepted one reads back as a
// result with no line skipped.
#include "ncdu/NcduImport.h"
#include "platform/NameCodec.h"
#include "result/ResultReader.h"
#include "result/SurveyResult.h"
#include "tests/fuzz/FuzzInput.h"

#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string input = ScratchFolder() + "export.json";
    static const std::string output = ScratchFolder() + "import.vmr";
    WriteScratchFile(input, data, size);
    unlink(output.c_str());
    NcduImportReport report;
    const bool imported = ImportNcduExport(input, BytesToText(output), report);
    const bool written = access(output.c_str(), F_OK) == 0;
    if (imported != written || (!imported && report.failure.empty())) std::abort();
    if (!imported) return 0;
    SurveyResult result;
    ResultReadReport read;
    if (!ReadResultFile(output, SizeKind::Occupied, result, read) || read.badLines != 0)
        std::abort();
    return 0;
}
