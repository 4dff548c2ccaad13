// volumetra-history's subcommands, one file each; each gives its exit status.
#pragma once

#include "cli/history/HistorySession.h"

int RunRecord(HistorySession& session);  // record RESULT...
int RunList(HistorySession& session);    // list [FOLDER]
int RunShow(HistorySession& session);    // show ID
int RunCompare(HistorySession& session); // compare ID1 ID2
int RunGrew(HistorySession& session);    // grew FOLDER --since WHEN
int RunTrend(HistorySession& session);   // trend PATH
int RunPrune(HistorySession& session);   // prune --keep N | --before WHEN [FOLDER]
int RunCheck(HistorySession& session);   // check
int RunMetrics(HistorySession& session); // metrics [FOLDER...]
