// The window's survey history: every survey a slot completes or stops is recorded in the
// default history (volumetra-history), on a thread of its own so the window never waits for it,
// and a finished survey with an HTML folder set gets the comparison page against the previous
// survey of its folder beside its report: VLMT_<slot><row>[_date][_time]_diff.html.
#pragma once

#include <cstdint>

class FolderSurvey;
class SettingRecord;

// Takes the lines of a survey that has ended (the survey is freed next); `stopped`: it was asked
// to stop. A failure is told on standard error; the survey's own files never wait for it.
void RecordWindowSurvey(FolderSurvey& survey, bool stopped, int32_t slot, int32_t row,
                        const SettingRecord& settings);
// The same for a survey stopped as the window closes: waits for it to end first.
void RecordClosingSurvey(FolderSurvey& survey);
