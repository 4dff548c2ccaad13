// The settings loader on arbitrary file bytes: no crash, and every value it takes in is one the
// window can use.
#include "app/RunState.h"
#include "app/SettingRecord.h"
#include "app/SettingsFile.h"
#include "platform/NameCodec.h"
#include "tests/fuzz/FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string base = ScratchFolder() + "volumetra";
    WriteScratchFile(base + "_set.txt", data, size);
    LoadSettings(BytesToText(base), {u"NOAUTO"});
    const SettingRecord& s = ExecuteSetting;
    for (int32_t slot = 1; slot <= 4; ++slot)
        if (s.cpuChoice[slot] < 0 || s.cpuChoice[slot] > cpuCount) std::abort();
    if (s.paramList.Count() != 1) std::abort();
    return 0;
}
