// A saved survey read into a tree to browse: a result file, or an ncdu or gdu export.
#pragma once

#include "browse/BrowseTree.h"

#include <string>

struct SavedSurveyReading {
    bool ok = false;
    std::string failure; // no survey: why, for status 1
    std::string damage;  // read in part: what went wrong; the tree holds what could be read
    std::string kind;    // "result file", "ncdu export", "gdu export"
};

SavedSurveyReading ReadSavedSurvey(const std::string& path, BrowseTree& tree);
