// The steps after a survey, for the command line and the window alike: the HTML report, the map
// page, the metrics, the record in the history with the comparison page, each named and written
// in one place.
#pragma once

#include "aftersurvey/OutputNames.h"
#include "report/MapEntries.h"

#include <cstdint>
#include <string>
#include <vector>

class FolderSurvey;

// What became of one page: None when it was not asked for or not due.
enum class PageOutcome { None, Written, Failed, OutOfMemory };

// The outputs a survey that has ended is to get.
struct AfterSurveyWants {
    int32_t slot = 1; // the slot (1-4) and row (1-8) the report is named after
    int32_t row = 1;
    // The HTML report into report.htmlPath; a stopped survey gets none.
    bool report = false;
    HtmlReportOptions reportOptions;
    bool mapBesideReport = false;    // the map page beside a report that was written
    std::string mapPage;             // the map page at this path, a stopped survey's too
    size_t mapEntries = kMapEntries; // folders and files the map page holds at most
    // The survey's figures for Prometheus at this path, down to metricsDepth levels below the
    // surveyed folder; a stopped survey's too.
    std::string metrics;
    int32_t metricsDepth = 1;
    // Recorded in the history at `history` (the default one when empty), a stopped one too.
    bool record = false;
    std::string history;
    // The comparison page against the previous survey of the folder, beside the report of a
    // survey that was not stopped, written as it is recorded.
    bool diffPage = false;
};

// What the steps wrote and what failed.
struct AfterSurveyOutcome {
    PageOutcome report = PageOutcome::None;
    int reportError = 0; // errno when the report failed
    Text reportPath;     // set once the report was tried
    PageOutcome map = PageOutcome::None;
    int mapError = 0; // errno when the map page failed
    std::string mapPath;
    PageOutcome metrics = PageOutcome::None;
    int64_t metricsLeftOut = 0; // folders within the depth past what one file holds
    // Where the comparison page goes as the survey is recorded; empty: none is due.
    std::string diffPage;
    bool recordFailed = false;
    // Each failure in a line, as the command line tells it.
    std::vector<std::string> failures;
};

// Runs the steps `wants` asks for on a survey that has ended, `stopped` when it was asked to
// stop: report, map page, metrics, then the record, which the files never wait for. A failure of
// one step keeps none of the others from being tried, except that a map page beside the report
// needs the report.
AfterSurveyOutcome FinishSurvey(const FolderSurvey& survey, bool stopped,
                                const AfterSurveyWants& wants);
