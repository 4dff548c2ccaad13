// A survey saved earlier, read into a tree to browse it: a result file, which holds folders
// only, or an ncdu or gdu export (plain or zstd), which holds every entry. Such a tree tells of
// another time and maybe another machine: it is read-only.
#pragma once

#include "browse/BrowseTree.h"

#include <string>

struct SavedSurveyReading {
    bool ok = false;
    std::string failure; // no survey: why
    std::string damage;  // read in part: what went wrong; the tree holds what could be read
    std::string kind;    // "result file", "ncdu export", "gdu export"
};

// The name of the entry that holds a result's folder's own files.
constexpr const char* kOwnFilesName = "(files)";

// Reads the survey saved at `path` into `tree`, which must be empty, and marks it read-only.
// A result's folder gets its totals as its line gives them, and its own files as one entry
// (EntryType::OwnFiles, `files` their count); an export's entries get their sizes as
// volumetra-import counts them, and its folders the sums of what they hold.
SavedSurveyReading ReadSavedSurvey(const std::string& path, BrowseTree& tree);
