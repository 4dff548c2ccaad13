// What the window's four survey slots run by and hold while it runs: the settings record, each
// slot's survey and row cursor, and the report each row last wrote. No widgets: the window
// shows it and drives it.
#pragma once

#include "aftersurvey/FinishSurvey.h"
#include "app/SettingRecord.h"
#include "run/FolderSurvey.h"

#include <cstdint>
#include <memory>

// The row cursor of a slot that is idle or has been asked to stop.
constexpr int32_t kIdleRow = 2147483647;

class SlotModel {
  public:
    SlotModel();

    SettingRecord settings; // as the settings file holds them and the window collects them
    int32_t cpuCount = 0;   // the processors a slot may be put on
    // Indexed by slot 1..4 (and row 1..8) directly; element 0 stays empty.
    std::unique_ptr<FolderSurvey> slotThread[5];
    int32_t slotRow[5];
    Text writtenReport[5][9]; // the report last written for the row in this run

    // Whether any slot holds a survey, running or ended and not yet taken in.
    bool AnySurvey() const;
    // Whether the slot lists a folder in any row.
    bool Listed(int32_t slot) const;
    // The slot whose survey this is; 0 when none holds it.
    int32_t SlotOf(const FolderSurvey* survey) const;
    // The survey of the row, ready to start: its result file, processor, folder and tallies.
    std::unique_ptr<FolderSurvey> PrepareSurvey(int32_t slot, int32_t row) const;
    // The steps after the row's survey that the settings ask for; the history is recorded apart.
    AfterSurveyWants WantsOf(int32_t slot, int32_t row) const;
};
