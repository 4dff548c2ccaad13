// The window's survey history: every survey a slot completes or stops is recorded in the
// default history (volumetra-history), on a thread of its own so the window never waits for it,
// with the comparison page against the previous survey of its folder where the steps after the
// survey put it.
#pragma once

#include <string>

class FolderSurvey;

// Takes the lines of a survey that has ended (the survey is freed next); `stopped`: it was asked
// to stop; `diffPage`, when not empty, receives the comparison page (FinishSurvey names it). A
// failure is told on standard error; the survey's own files never wait for it.
void RecordWindowSurvey(FolderSurvey& survey, bool stopped, std::string diffPage);
// The same for a survey stopped as the window closes: waits for it to end first.
void RecordClosingSurvey(FolderSurvey& survey);
