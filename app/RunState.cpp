/*
 * Defines the window's run-time globals, which start null or zero; slotRow thus begins at 0, not
 * at kIdleRow.
 */
#include "app/RunState.h"

int32_t cpuCount = 0;
std::unique_ptr<FolderSurvey> slotThread[5];
int32_t slotRow[5] = {};
QTableWidget* slotGrid[5] = {};
QComboBox* slotCpuBox[5] = {};
QProgressBar* slotBar[5] = {};
QPushButton* slotButton[5] = {};
QTableWidget* focusedGrid = nullptr;
