// The comparison of two surveys as a page that looks like the report: each folder with its old
// and new size, the signed change and a bar for it, new and gone folders marked.
#pragma once

#include "result/SurveyComparison.h"

#include <string>

// Writes the page to `path` (UTF-16LE with the mark, CR LF), replacing it whole. Subtrees
// start closed except along the path to the `top` largest places; with scripts off every
// subtree shows open. False with errno set when it could not be written.
bool WriteComparisonPage(const SurveyComparison& comparison, SizeKind kind, size_t top,
                         const std::string& path);
