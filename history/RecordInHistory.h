// Recording a survey's lines in the history as volumetra-survey --record and the window do, and
// the comparison page of two recorded surveys.
#pragma once

#include "history/HistoryStore.h"

#include <cstdint>
#include <string>

class LineStore;

// Records a survey's lines in the history at `path` (the default one when empty, its folder made
// when missing), as volumetra-survey --record and the window do. With `diffPage`, a survey
// that was not stopped also gets the comparison page of the previous survey of its folder
// against it written there, when the history holds one. False with `why` set.
bool RecordInHistory(const std::string& path, const LineStore& lines, bool stopped,
                     int64_t unreadable, RecordOutcome* outcome, std::string* why,
                     const std::string& diffPage = std::string());

// Writes the comparison page of survey `older` against survey `newer` to `page`, as
// volumetra-compare --html writes it for their files. False with `why` set.
bool WriteHistoryComparisonPage(HistoryStore& store, int64_t older, int64_t newer,
                                const std::string& page, std::string* why);
