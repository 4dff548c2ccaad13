// Which folders and files a map page holds, and in what order: every one but the surveyed
// folder competes for a budget of entries, filled largest first, and the held ones are laid out
// breadth-first, each folder's children the largest first, as the page reads them.
#pragma once

#include "result/MapFilesOutput.h"
#include "result/SurveyResult.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t kMapEntries = 300000;

struct MapEntries {
    // By entry, breadth-first from the surveyed folder: a folder's index in the result when at
    // least 0, else the file -1 - source of the files given.
    std::vector<int32_t> source;
    std::vector<int32_t> kids; // children held, by entry
    int64_t left = 0;          // folders and files below the surveyed folder not held
};

// Holds the `budget` largest of the folders of `folders` (in pre-order, each after its parent)
// and of `files` (null: none; each by its folder's index, by folder in pre-order), equal sizes
// in pre-order with a folder's files after it and before its subfolders, so an entry's parent
// is held before it; one whose parent is not held is not held either. Children follow their
// parent largest first; of equal sizes folders first, each in the order given.
MapEntries SelectMapEntries(const SurveyResult& folders, const std::vector<MapFile>* files,
                            size_t budget);
