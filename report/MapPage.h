// The map page: one self-contained page with a squarified treemap of a survey's folders and,
// beside it, the current folder's subfolders by size; a click or the keys of ncdu go down and up.
#pragma once

#include "result/ResultReader.h"
#include "result/SurveyResult.h"
#include "support/ExtendStringList.h"
#include "survey/FileTally.h"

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

// A survey's result read once: occupied sizes for the map, the other two beside them for the
// hover. `report` is what the page must tell of damage.
struct MapResult {
    SurveyResult occupied;
    std::vector<OtherSizes> sizes; // by folder index in `occupied`
    ResultReadReport report;
    // The folders the page holds, when what was read is those alone (MapResultBuilder); empty:
    // MapFolders makes them from `occupied`.
    std::vector<MapFolder> held;
};

// Reads the result file at `path`; false with report.failure set when it is no result.
bool ReadMapResult(const std::string& path, MapResult& result);
// Reads a survey's lines as they are in memory, which name each folder once; false with
// report.failure set when they are no result.
bool ReadMapResult(const ExtendStringList& lines, MapResult& result);

// Writes the page of `result` to `path`, UTF-16LE with the mark, replacing it whole. `files`,
// from the survey's walk, adds the largest files and the kinds of files; null: a result file
// alone, which has folders only, and the page says so. False with errno set when it could not
// be written.
bool WriteMapPage(const MapResult& result, const FileTally* files, const std::string& path);
