// The map page: one self-contained page with a nested, shaded treemap of a survey's folders
// (and, from the survey's walk, its files) and, beside it, the current folder's children by
// size; a click or the keys of ncdu go down and up. It is written as UTF-8, the mark EF BB BF
// first.
//
// Its script reads the survey from <script type='application/json' id='map-data'>, one JSON
// object. Entries are in breadth-first order; entry 0 is the surveyed folder. The held children
// of a folder follow one another, the largest occupied size first (of equal sizes folders
// first, each in the survey's pre-order or name order); the children of entry i start at 1 +
// the sum of kids[j] for j < i. Names are JSON text with "<", ">", "&" and U+2028/9 escaped as
// \uXXXX, a control character shown as its Control Picture and an undecodable byte as U+FFFD.
// Every other value below is packed, so a page of a million-folder tree stays small: an array of
// strings, to be joined, of integers (bytes or counts) each zigzagged (n >= 0: 2n; n < 0:
// -2n - 1) and written as digits of base 32, the lowest first, "w"-"z", "A"-"Z", "-", "_" for
// a digit another follows, "0"-"9", "a"-"v" for a number's last.
//   "entries":   how many entries: the length of each value by entry.
//   "left":      folders and files below the surveyed folder the budget left out; 0 if none.
//   "withFiles": true when files are entries (a page written with the survey's walk); false
//                for a page of a result file, which has folders only.
//   "root":      the surveyed folder's full path, ending with "/", as a JSON string.
//   "name":      an array of JSON strings to be joined: the names of the entries after the
//                first, each once, in the order of first use; a folder's ends with its "/", a
//                file's is followed by a line feed. A folder's full path is the names from
//                entry 0 down, as the result's lines give it.
//   "ref":       by entry after the first: 0, the next new name of "name"; k > 0: the k-th name.
//   "kids":      by entry, the children the page holds (0 for a file).
//   "occ":       by entry, the occupied size: a folder's total as its line gives it; a file's
//                own as its folder's totals count it (0 at a name of a file counted once at
//                another name).
//   "log":       by entry, occ minus the logical size.
//   "sto":       by entry, occ minus the stored size.
//   "files", "folders": by folder, in the order the folders come among the entries: the files
//                and folders below it in all, as its line gives them.
//   "own":       without files only: by folder, 4 numbers: its own files' occupied size, that
//                minus their logical size, minus their stored size, and their count.
//   "kind":      with files only: by file, in the order the files come among the entries, the
//                index of its kind's row in the #kinds table (the last row's for one not listed).
//   "linked":    with files only: the entry indices, ascending, of files of several names.
// The script derives a folder's "smaller" tile, what the budget left out below it, from occ
// less its held children and own files, and the count of files and folders below it less the
// entries held below it.
#pragma once

#include "report/MapEntries.h"
#include "result/MapFilesOutput.h"
#include "result/ResultReader.h"
#include "result/SurveyResult.h"
#include "support/ExtendStringList.h"
#include "survey/FileTally.h"

#include <cstdint>
#include <string>
#include <vector>

// A survey's result read once: occupied sizes for the map, the other two beside them for the
// hover. `report` is what the page must tell of damage.
struct MapResult {
    SurveyResult occupied;
    std::vector<OtherSizes> sizes; // by folder index in `occupied`
    ResultReadReport report;
};

// Reads the result file at `path`; false with report.failure set when it is no result.
bool ReadMapResult(const std::string& path, MapResult& result);
// Reads a survey's lines as they are in memory, which name each folder once; false with
// report.failure set when they are no result.
bool ReadMapResult(const ExtendStringList& lines, MapResult& result);

// What a page of a survey's walk adds to its folders.
struct MapPageFiles {
    const FileTally* tally = nullptr;           // the largest files and the kinds of files
    const std::vector<MapFile>* held = nullptr; // files as entries; null: folders only
};

// Writes the page of `result` to `path`, replacing it whole, holding at most `budget` folders
// and files below the surveyed folder. Without `files.tally` the page says the largest files
// and kinds come from a survey's walk. False with errno set when it could not be written.
bool WriteMapPage(const MapResult& result, const MapPageFiles& files, const std::string& path,
                  size_t budget = kMapEntries);
