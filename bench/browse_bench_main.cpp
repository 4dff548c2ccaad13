// Surveys a folder into a browsed tree as the terminal browser does and prints what the
// benchmark publishes of it: the time to the end of the survey, the peak resident size, the
// entries, the bytes per entry beside the names, and the time to sort the largest folder's rows
// by name and by size:
// volumetra-browse-bench [--survey-only] [--threads N] FOLDER
// (--survey-only: ends with the survey, for timing it against volumetra-survey's.)
#include "browse/EntryOrder.h"
#include "browse/TreeSurvey.h"
#include "platform/Clock.h"
#include "platform/ProcessMemory.h"
#include "platform/Processors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

double MillisecondsSince(int64_t start) {
    return static_cast<double>(SteadyNanoseconds() - start) / 1e6;
}

// The folder with the most entries of its own.
EntryIndex LargestFolder(const BrowseTree& tree) {
    std::vector<uint32_t> own(tree.Count(), 0);
    for (EntryIndex e = 0; e < tree.Count(); ++e)
        if (tree.At(e).parent != kNoEntry) ++own[tree.At(e).parent];
    return static_cast<EntryIndex>(std::max_element(own.begin(), own.end()) - own.begin());
}

// The rows of `folder` sorted as the browser sorts them (EntryOrder), by name or by occupied
// size; the milliseconds it took, the rows gathered included.
double SortTime(const BrowseTree& tree, EntryIndex folder, bool byName, size_t* rows) {
    const int64_t start = SteadyNanoseconds();
    std::vector<EntryIndex> entries;
    tree.EntriesOf(folder, entries);
    EntryOrder order;
    order.key = byName ? SortKey::Name : SortKey::Size;
    SortEntries(tree, entries, order);
    *rows = entries.size();
    return MillisecondsSince(start);
}

} // namespace

int main(int argc, char** argv) {
    int threads = 0;
    bool surveyOnly = false;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--survey-only")
            surveyOnly = true;
        else if (word == "--threads" && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else
            folder = word;
    }
    if (folder.empty()) {
        std::fputs("usage: volumetra-browse-bench [--survey-only] [--threads N] FOLDER\n", stderr);
        return 2;
    }
    ReadProcessorMask();
    const int64_t before = ResidentBytes();
    BrowseTree tree;
    TreeSurveyOptions options;
    options.threads = threads;
    const int64_t start = SteadyNanoseconds();
    {
        TreeSurvey survey(tree, options);
        survey.Start(folder);
        survey.WaitFor();
    }
    const double surveyed = MillisecondsSince(start);
    if (surveyOnly) {
        std::printf("survey_ms %.1f\n", surveyed);
        return 0;
    }
    const int64_t peak = PeakResidentBytes();
    const double entries = static_cast<double>(tree.Count());
    size_t rows = 0;
    const EntryIndex largest = LargestFolder(tree);
    // The folder was sorted once as it was first shown; a key re-sorts it.
    SortTime(tree, largest, false, &rows);
    const double byName = SortTime(tree, largest, true, &rows);
    const double bySize = SortTime(tree, largest, false, &rows);
    std::printf("survey_ms %.1f\n", surveyed);
    std::printf("peak_mib %.1f\n", static_cast<double>(peak) / 1048576);
    std::printf("start_mib %.1f\n", static_cast<double>(before) / 1048576);
    std::printf("entries %zu\n", tree.Count());
    std::printf("entry_bytes_per_entry %.1f\n", static_cast<double>(tree.EntryBytes()) / entries);
    std::printf("name_bytes_per_entry %.1f\n", static_cast<double>(tree.NameBytes()) / entries);
    std::printf("largest_folder_rows %zu\n", rows);
    std::printf("sort_name_ms %.2f\n", byName);
    std::printf("sort_size_ms %.2f\n", bySize);
    return 0;
}
