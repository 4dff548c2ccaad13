// Reads a saved survey into a browsed tree as volumetra-browse --read does, so the benchmark can
// time it and take its peak memory: volumetra-read-bench FILE prints what was read.
#include "browse/SavedSurvey.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: volumetra-read-bench FILE\n", stderr);
        return 2;
    }
    BrowseTree tree;
    const SavedSurveyReading reading = ReadSavedSurvey(argv[1], tree);
    if (!reading.ok) {
        std::fprintf(stderr, "volumetra-read-bench: %s: %s\n", argv[1], reading.failure.c_str());
        return 1;
    }
    const BrowseEntry& root = tree.At(tree.Root());
    std::printf("%s: %zu entries, %u files and %u folders below, %s\n", reading.kind.c_str(),
                tree.Count(), root.files, root.folders,
                reading.damage.empty() ? "whole" : reading.damage.c_str());
    return 0;
}
