// The HTML report of a finished survey: a heading bar, a legend and the folder tree, one row
// per folder with a link, its occupied size and its file and folder totals; subtrees open and
// close through a few lines of inline script, or are all written open.
#pragma once

#include "support/ExtendStringList.h"

#include <cstdint>
#include <functional>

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

// Writes the report of a survey's `lines` (as BuildHtmlReport takes them) to `path`, replacing
// a file of that name. The page is written as it is built; until it is complete the old file
// stays and nothing is left under the name. False when it could not be saved, with errno
// telling why (ENOMEM when memory ran out).
bool WriteHtmlReport(const ExtendStringList& lines, const Text& folderPath, bool openTree,
                     const Text& path);
