// The person's view of a survey: one line per folder down to a depth, with its occupied size,
// its files and folders in total and where it is, the largest first under each parent.
#pragma once

#include "support/ExtendStringList.h"
#include "support/SizeText.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Receives the view a piece at a time, each piece whole lines; false stops the view.
using PersonViewSink = std::function<bool(std::string_view lines)>;

// UTF-8 lines of `lines` (header line first, then folder lines in pre-order) down to
// `maxDepth` below the surveyed folder, after a heading line, handed to `sink` as they are made;
// columns aligned, texts shown with PersonText. A folder down to 64 levels deep is indented two
// blanks a level and shown by its full path; a deeper one is indented as at 64 and shown as its
// level in brackets and its own name ("[65] name/"), so the view grows with the depth, not its
// square. Lines that are no survey's folder lines are skipped. False when the sink stopped it.
bool PersonView(const ExtendStringList& lines, int32_t maxDepth, const SizeSeparators& separators,
                const PersonViewSink& sink);
// The same view as one text.
std::string PersonView(const ExtendStringList& lines, int32_t maxDepth,
                       const SizeSeparators& separators);
