// The person's view of a survey: one line per folder down to a depth, with its occupied size,
// its files and folders in total and its full path, the largest first under each parent.
#pragma once

#include "support/ExtendStringList.h"
#include "support/SizeText.h"

#include <cstdint>
#include <string>

// UTF-8 lines of `lines` (header line first, then folder lines in pre-order) down to
// `maxDepth` below the surveyed folder, after a heading line; columns aligned, paths indented
// by depth and shown with PersonText. Lines that are no survey's folder lines are skipped.
std::string PersonView(const ExtendStringList& lines, int32_t maxDepth,
                       const SizeSeparators& separators);
