// A folder's figures over a series of surveys, as the history reads them back for the trend
// page and the trend listing.
#pragma once

#include "platform/Text.h"
#include "survey/FolderInfo.h"

#include <cstdint>
#include <vector>

// A folder's figures at one survey.
struct TrendPoint {
    int64_t survey = 0;
    Text date, startTime;
    FolderInfo info;
};

// A folder of a subtree over a series of surveys, for the trend page.
struct TrendFolder {
    Text name; // its own name (the subtree's top: its full path)
    int32_t depth = 0;
    std::vector<double> occupied; // per survey; -1 where the folder was not there
    std::vector<TrendFolder> children;
};
