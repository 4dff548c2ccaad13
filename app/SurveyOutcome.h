// What became of one survey, as the user is told in the notice and the slot's tool tip: a
// failure is named, never passed off as a finished survey.
#pragma once

#include "aftersurvey/FinishSurvey.h"
#include "platform/Text.h"

#include <QString>

#include <cstdint>

struct SurveyOutcome {
    using Report = PageOutcome;

    Text folder;            // the surveyed folder as listed
    bool stopped = false;   // asked to stop before it ended
    int rootReason = 0;     // errno when the folder itself could not be opened
    int64_t unreadable = 0; // folders below it that could not be read
    int saveError = 0;      // errno when the result file could not be saved
    Report report = Report::None;
    int reportError = 0; // errno when the report could not be saved
    // The map page beside a written report (Failed with mapError); None when no report was
    // written.
    Report map = Report::None;
    int mapError = 0;

    bool Failed() const;
};

// One or more sentences in Japanese, the folder named in the first.
QString OutcomeText(const SurveyOutcome& outcome);
// Why a file or folder operation failed, in a few Japanese words.
QString ReasonWords(int error);
