// The map page: one self-contained page with a squarified treemap of a survey's folders and,
// beside it, the current folder's subfolders by size; a click or the keys of ncdu go down and up.
#pragma once

#include "survey/ResultReader.h"
#include "survey/SurveyResult.h"

#include <cstdint>
#include <string>
#include <vector>

// A folder the page holds.
struct MapFolder {
    int32_t source = 0;    // its index in the SurveyResult
    int32_t parent = -1;   // its parent's index among the map's folders; -1 for the surveyed one
    double restSize = 0;   // its subfolders too small to hold, together
    int32_t restCount = 0; // how many they are
};

// Below this share of the surveyed folder a folder is summed into its parent's rest, so the
// page of a tree of millions of folders stays small.
inline constexpr double kMapSmallestShare = 1.0 / 20000;

// The folders of `result` of at least `share` of the surveyed folder's size whose parent is
// held too, in the result's order; the others are counted into their held parent's rest, so a
// folder's own files, held subfolders and rest add up to its total as exactly as the result's.
std::vector<MapFolder> MapFolders(const SurveyResult& result, double share);

// Writes the page of `occupied` (a result read with SizeKind::Occupied) to `path`, UTF-16LE
// with the mark, replacing it whole. `logical` and `stored` are the same file read with those
// kinds, for the hover; `report` tells whether the page must say it is damaged or cut short.
// False with errno set when it could not be written.
bool WriteMapPage(const SurveyResult& occupied, const SurveyResult& logical,
                  const SurveyResult& stored, const ResultReadReport& report,
                  const std::string& path);
