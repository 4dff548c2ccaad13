// A saved survey as volumetra-browse --read takes it (a result file, or an ncdu export plain or
// zstd, told apart by its first bytes): no crash, no overrun, no hang; a file refused leaves
// the tree empty with a reason, one taken gives a tree whose every entry has a path.
#include "browse/SavedSurvey.h"
#include "tests/fuzz/FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = ScratchFolder() + "saved";
    WriteScratchFile(path, data, size);
    BrowseTree tree;
    const SavedSurveyReading reading = ReadSavedSurvey(path, tree);
    if (!tree.readOnly || reading.ok != (tree.Root() != kNoEntry)) std::abort();
    if (!reading.ok) {
        if (reading.failure.empty() || tree.Count() != 0) std::abort();
        return 0;
    }
    for (EntryIndex entry = 0; entry < tree.Count(); ++entry) {
        const BrowseEntry& at = tree.At(entry);
        if (tree.PathOf(entry).empty() || (entry != tree.Root() && at.parent >= entry))
            std::abort();
    }
    return 0;
}
