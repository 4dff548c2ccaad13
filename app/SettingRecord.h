// The one record of everything the window keeps between runs: options, window position, the
// HTML folder, each slot's CPU choice and folders. Its own lines are the settings file.
#pragma once

#include "support/ExtendStringList.h"

#include <cstdint>

class SettingRecord : public ExtendStringList {
  public:
    ExtendStringList paramList; // command-line words after the program name, upper-cased
    Text basePath;              // the settings and result files are named by appending to it

    int32_t left = 0;
    int32_t top = 0;
    Text htmlPath; // empty: no reports
    // Options: 0 off, anything else on; a collect from the window stores 0 or 1.
    int32_t openTree = 0;
    int32_t addDate = 0;
    int32_t addTime = 0;
    int32_t autoRun = 0;
    int32_t notifyDone = 0;
    int32_t hideOnRun = 0;
    int32_t backWhenDone = 0;
    int32_t quitWhenDone = 0;

    // Indexed by slot 1..4 and row 1..8 directly; element 0 stays empty.
    int32_t cpuChoice[5] = {};
    Text surveyPath[5][9];
};
