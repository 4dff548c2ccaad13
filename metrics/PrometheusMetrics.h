// Surveys in Prometheus's text exposition format, the one home of the metrics files: each
// folder's sizes and counts down to a depth below its surveyed folder, and how each survey went,
// as gauges that node_exporter's textfile collector reads.
#pragma once

#include "platform/Text.h"

#include <cstdint>
#include <string>
#include <vector>

// How a survey went, beside its lines.
struct SurveyFigures {
    double seconds = 0;      // how long it took
    int64_t endedAt = 0;     // when it ended, seconds since 1970
    bool complete = true;    // false: stopped, or its result cut short
    int64_t unreadable = -1; // folders that could not be read; -1: not known, no sample
    int64_t excluded = -1;   // entries the exclusions left out; -1: not known, no sample
};

// The most folders one file holds: five series each, well within what a scrape should carry.
constexpr size_t kMostMetricFolders = 10000;

class PrometheusMetrics {
  public:
    // Folders down to `depth` levels below each surveyed folder, at most `most` in all; past it
    // the shallowest are kept, and of one depth those met first.
    explicit PrometheusMetrics(int32_t depth, size_t most = kMostMetricFolders);

    // The survey of `root` (its path ending with "/") whose result lines come next.
    void BeginSurvey(TextView root, const SurveyFigures& figures);
    // One line of that survey's result, the header line first; a folder line that does not
    // parse is skipped with the folders below it.
    void AddLine(TextView line);

    // The whole file.
    std::string Exposition();
    // Folders within the depth that the cap left out.
    int64_t LeftOut() const;

  private:
    struct Folder {
        uint64_t order = 0; // the order met, across surveys
        int32_t depth = 0;
        uint32_t survey = 0;
        std::string path; // as a label value
        double logical = 0, stored = 0, occupied = 0;
        int64_t files = 0, folders = 0;
    };
    struct Survey {
        std::string root; // as a label value
        SurveyFigures figures;
    };
    void Keep(size_t most);

    int32_t depth_;
    size_t most_;
    std::vector<Survey> surveys_;
    std::vector<Folder> folders_;
    std::vector<Text> chain_; // the names along the current path, down to the depth
    bool header_ = false;     // the next line is a survey's header
    int32_t skipBelow_ = -1;  // lines deeper than this are dropped; -1: none
    uint64_t met_ = 0;
    int64_t seen_ = 0; // folders within the depth
};

// For people: `leftOut` folders did not fit in one file.
std::string LeftOutNote(int64_t leftOut);

// Appends `path` as a label's value: its UTF-8 with a backslash doubled and a byte that is no
// UTF-8 as the four characters \xNN, so that no two names share a value, and then the format's
// own escapes of a backslash, a double quote and a line feed.
void AppendLabelValue(std::string& out, TextView path);

// Saves `exposition` at `path` whole, never half a file; false with errno set.
bool SaveMetrics(const std::string& path, const std::string& exposition);
