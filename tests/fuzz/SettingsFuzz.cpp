// The settings loader on arbitrary file bytes: no crash, and every value it takes in is one the
// window can use.
#include "app/SettingRecord.h"
#include "app/SettingsFile.h"
#include "platform/NameCodec.h"
#include "platform/Processors.h"
#include "tests/fuzz/FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string base = ScratchFolder() + "volumetra";
    WriteScratchFile(base + "_set.txt", data, size);
    ReadProcessorMask();
    const int32_t cpuCount = CpuCount();
    SettingRecord s;
    LoadSettings(BytesToText(base), {u"NOAUTO"}, cpuCount, s);
    for (int32_t slot = 1; slot <= 4; ++slot)
        if (s.cpuChoice[slot] < 0 || s.cpuChoice[slot] > cpuCount) std::abort();
    if (s.paramList.Count() != 1) std::abort();
    return 0;
}
