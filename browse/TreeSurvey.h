// A survey whose every entry goes into a browsed tree as the walk goes: the whole tree at
// first, or one folder of it again, in place of what it held. The tree can be read (under its
// mutex) while the survey runs; its totals are exact once the survey has finished.
#pragma once

#include "browse/BrowseTree.h"
#include "run/FolderSurvey.h"

#include <memory>

class BrowseTreeOutput;

struct TreeSurveyOptions {
    Exclusions exclusions;       // what the survey leaves out
    bool countLinksOnce = false; // a file of several hard links counts at its first name alone
    int32_t threads = 0;         // 0: the default pool
    bool keepLines = false;      // keep the result's lines in survey().lines, to record them
};

class TreeSurvey {
  public:
    // Surveys into `tree`: as its root when `folder` is kNoEntry (the tree must be empty),
    // else `folder` of it again.
    TreeSurvey(BrowseTree& tree, const TreeSurveyOptions& options, EntryIndex folder = kNoEntry);
    ~TreeSurvey();
    TreeSurvey(const TreeSurvey&) = delete;
    TreeSurvey& operator=(const TreeSurvey&) = delete;

    // Starts the walk of `folderPath` (bytes; for a folder of the tree, its PathOf).
    void Start(const std::string& folderPath);
    bool Finished() const { return survey_.Finished(); }
    // Asks the walk to stop soon; what it reached stays in the tree.
    void RequestStop() { survey_.RequestStop(); }
    // Waits until the survey has finished and the tree took in its totals; the lines are
    // dropped then unless kept.
    void WaitFor();
    // The walk itself: live counts, problems, the lines when kept.
    FolderSurvey& survey() { return survey_; }
    const FolderSurvey& survey() const { return survey_; }
    // Folders that could not be opened or read, live.
    int64_t UnreadableFolders() const;

  private:
    std::unique_ptr<BrowseTreeOutput> output_; // told by survey_'s thread: outlives it
    FolderSurvey survey_;
    bool keepLines_ = false;
};
