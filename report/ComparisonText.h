// The comparison of two surveys as text: a summary with the places where the space went, for
// people, and one tab-separated line per folder, for scripts.
#pragma once

#include "platform/Text.h"
#include "result/SurveyComparison.h"

#include <functional>
#include <string>
#include <vector>

// "logical", "stored" or "occupied".
const char* SizeKindName(SizeKind kind);

// A signed size for people: "+1.25 GB", "-310 KB", "0 B".
Text SignedSizeText(double bytes);

// The summary: each survey's date, times, folder and totals with the change, then the `top`
// largest places; `remarks` (UTF-8 lines) go between the two.
std::string ComparisonSummary(const SurveyComparison& comparison, SizeKind kind, size_t top,
                              const std::vector<std::string>& remarks);

// A header line, then one line per folder; `write` receives the text in pieces and returns
// false to stop. False when a write failed.
bool WriteComparisonTable(const SurveyComparison& comparison, SizeKind kind,
                          const std::function<bool(const std::string&)>& write);
