// The line list's file loading on arbitrary bytes: no crash, and no line keeps a line break or
// a NUL, whatever the file holds.
#include "platform/NameCodec.h"
#include "support/ExtendStringList.h"
#include "tests/fuzz/FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = ScratchFolder() + "lines.txt";
    WriteScratchFile(path, data, size);
    ExtendStringList list;
    if (!list.LoadFromFile(BytesToText(path))) std::abort();
    for (TextView line : list.Lines)
        if (line.find_first_of(std::u16string_view(u"\r\n\0", 3)) != TextView::npos) std::abort();
    return 0;
}
