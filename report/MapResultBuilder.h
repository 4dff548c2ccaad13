// Builds the map's result from folders given in pre-order with their depths, as a walk keeps
// them: a folder's parent is the last folder one level up, so no name is looked up.
#pragma once

#include "platform/Text.h"
#include "report/MapPage.h"
#include "result/FolderTree.h"
#include "result/FolderTreeOutput.h"

#include <cstdint>
#include <vector>

class MapResultBuilder {
  public:
    explicit MapResultBuilder(MapResult& result) : result_(result) {}

    // Takes the date and times of a header line; false when it is none.
    bool Header(TextView line);
    // The next folder in pre-order, `name` as its line spells it; false, and the folder and
    // those below it left out as a damaged line's, when its depth cannot follow the folder
    // before or its name is too long.
    bool Add(int32_t depth, TextView name, const TreeFolder& figures);
    // After the last folder: false with report.failure set when there was no surveyed folder;
    // a result with fewer folders than its surveyed folder counts is told as cut short.
    bool Finish();

  private:
    MapResult& result_;
    std::vector<int32_t> chain_; // the folder at each depth along the current path
    int32_t skipBelow_ = -1;     // folders deeper than this are left out; -1: none
    int64_t given_ = 0;          // folders given, left out or not
};

// The map's result of a survey's folders and its header line.
bool ReadMapResult(const FolderTree& folders, TextView header, MapResult& result);
// The same of the folders a walk kept.
bool ReadMapResult(const FolderTreeOutput& folders, TextView header, MapResult& result);
