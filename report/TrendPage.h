// A folder's subtree over a series of surveys as a page that looks like the report: a line chart
// of the folder's occupied size, then its subfolders as a tree sorted by growth, each with a small
// line chart of its own and its first and last values.
#pragma once

#include "platform/Text.h"
#include "result/FolderTrend.h"

#include <string>
#include <vector>

// Writes the page to `path` (UTF-16LE with the mark, CR LF), replacing it whole. `top` holds the
// folder (its name the full path) with one value per survey, `when` each survey's date and
// time. False with errno set when it could not be written.
bool WriteTrendPage(const TrendFolder& top, const std::vector<Text>& when, const std::string& path);
