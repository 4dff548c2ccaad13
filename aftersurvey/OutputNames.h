// The names of every file a survey leaves behind: the window's result file for a slot's row,
// the HTML report named after slot, row, date and time, and the map and comparison pages
// named after that report.
#pragma once

#include "platform/Clock.h"
#include "platform/Text.h"

#include <cstdint>

// The options the window keeps for reports; for the three switches 0 is off, anything else on.
struct HtmlReportOptions {
    Text htmlPath; // the output folder; the file name is appended to it as it stands
    int32_t openTree = 0;
    int32_t addDate = 0;
    int32_t addTime = 0;
};

// The window's result file of slot and row: `basePath` + "_<slot><row>.vmr".
Text ResultFilePath(const Text& basePath, int32_t slot, int32_t row);
// htmlPath, "VLMT_" with slot and row, then "_yyyymmdd" and "_hhmmdd" (hour, minute, day of
// the month) as switched on, then ".html"; `now` is read once for each suffix.
Text HtmlReportPath(const HtmlReportOptions& options, int32_t slot, int32_t row,
                    LocalTime (*now)() = NowLocal);
// The map page that accompanies the report at `reportPath`: its name with "_map" before ".html".
Text MapPagePath(TextView reportPath);
// The comparison page against the previous survey of the folder, beside the report at
// `reportPath`: its name with "_diff" before ".html".
Text DiffPagePath(TextView reportPath);
// Whether `name` (a file name alone) is one HtmlReportPath gives for slot and row, with or
// without date and time; the pages named after a report (map, comparison) are not.
bool IsHtmlReportName(TextView name, int32_t slot, int32_t row);
