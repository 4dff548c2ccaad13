// What the window knows only while it runs: processors, each slot's survey and row cursor,
// and the slot's controls. Never stored.
#pragma once

#include "survey/FolderSurvey.h"

#include <cstdint>
#include <memory>

class QComboBox;
class QProgressBar;
class QPushButton;
class QTableWidget;

// The row cursor of a slot that is idle or has been asked to stop.
constexpr int32_t kIdleRow = 2147483647;

extern int32_t cpuCount;
// Indexed by slot 1..4 directly; element 0 stays empty.
extern std::unique_ptr<FolderSurvey> slotThread[5];
extern int32_t slotRow[5];
extern QTableWidget* slotGrid[5];
extern QComboBox* slotCpuBox[5];
extern QProgressBar* slotBar[5];
extern QPushButton* slotButton[5];
extern QTableWidget* focusedGrid;
