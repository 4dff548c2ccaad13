// The HTML report of a finished survey: a heading bar, a legend and the folder tree, one row
// per folder with a link, its occupied size and its file and folder totals; subtrees open and
// close through a few lines of inline script, or are all written open.
#pragma once

#include "platform/Clock.h"
#include "support/ExtendStringList.h"

#include <cstdint>
#include <functional>

class FolderSurvey;

// The options the window keeps for reports; for the three switches 0 is off, anything else on.
struct HtmlReportOptions {
    Text htmlPath; // the output folder; the file name is appended to it as it stands
    int32_t openTree = 0;
    int32_t addDate = 0;
    int32_t addTime = 0;
};

// Receives the page line by line as it is built; false stops the build.
using HtmlPageSink = std::function<bool(TextView line)>;

// Builds the report of a survey's `lines` (header line first, then the folder lines in
// pre-order) and hands each line of the page to `sink`. A folder line more than one level
// deeper than the row before it counts as exactly one level deeper, so the markup balances
// whatever the lines. Rows more than 64 levels deep are written flat under the row at 64, each
// with its level and a link holding only its name, which a script written once on such a page
// completes from the rows above; a row nearer the top links so too when its full path would
// take the page past 16 times the result file and 1 MiB. False when the sink stopped it.
bool BuildHtmlReport(const ExtendStringList& lines, const Text& folderPath, bool openTree,
                     const HtmlPageSink& sink);

// htmlPath, "VLMT_" with slot and row, then "_yyyymmdd" and "_hhmmdd" (hour, minute, day of
// the month) as switched on, then ".html"; `now` is read once for each suffix.
Text HtmlReportPath(const HtmlReportOptions& options, int32_t slot, int32_t row,
                    LocalTime (*now)() = NowLocal);
// The map page that accompanies the report at `reportPath`: its name with "_map" before ".html".
Text MapPagePath(TextView reportPath);
// Whether `name` (a file name alone) is one HtmlReportPath gives for slot and row, with or
// without date and time; the pages named after a report (map, comparison) are not.
bool IsHtmlReportName(TextView name, int32_t slot, int32_t row);

// Writes the report of a finished survey for its slot (1-4) and row (1-8), replacing a file of
// that name. The page is written as it is built; until it is complete the old file stays and
// nothing is left under the name. False when it could not be saved, with errno telling why
// (ENOMEM when memory ran out); `path`, when given, receives the file's path either way.
bool WriteHtmlReport(const FolderSurvey& survey, int32_t slot, int32_t row,
                     const HtmlReportOptions& options, Text* path = nullptr);
// The same from a survey's `lines` and surveyed folder, as a result file holds them.
bool WriteHtmlReport(const ExtendStringList& lines, const Text& folderPath, int32_t slot,
                     int32_t row, const HtmlReportOptions& options, Text* path = nullptr);
