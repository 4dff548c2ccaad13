// One survey: a thread that walks a folder tree, keeps the header line and one folder line
// per folder in `lines`, and saves them as the result file when the walk is over.
#pragma once

#include "ncdu/NcduExport.h"
#include "result/FolderTreeOutput.h"
#include "result/MapFilesOutput.h"
#include "support/ExtendStringList.h"
#include "survey/Exclusions.h"
#include "survey/FileTally.h"
#include "survey/SurveyProblems.h"
#include "survey/SurveyProgress.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class FolderSurvey {
  public:
    // Created, not started: set the inputs below, then Start().
    FolderSurvey() = default;
    FolderSurvey(const FolderSurvey&) = delete;
    FolderSurvey& operator=(const FolderSurvey&) = delete;
    // Waits for the thread; ask it to stop first to make that quick.
    ~FolderSurvey();

    Text folderPath;         // ends with "/"
    int32_t clusterSize = 0; // found by the thread; 0 when the volume cannot be asked
    int32_t cpu = 0;         // 0: any processor the program may use; n: processor n alone
    // Threads that walk: 0 decides from `cpu`: one on a chosen processor, else one per
    // processor the program may use, up to 8. A pinned survey always walks on one.
    int32_t threads = 0;
    ExtendStringList lines; // FilePath: where the result file goes; empty: it is kept, not saved
    // Set before Start to have the largest files and the kinds of files tallied as well.
    std::unique_ptr<FileTally> files;
    // Set before Start, opened, to have every entry written to ncdu's export as well; it is
    // finished when the walk is over (stopped or not), and dropped when memory ran out.
    std::unique_ptr<NcduExport> ncdu;
    // Set before Start to have every folder kept in memory as well, structured, for a view
    // that draws the tree; when it is not Exact() after the walk, read `lines` instead.
    std::unique_ptr<FolderTreeOutput> folderTree;
    // Set before Start to have the files a map page may hold kept as well, each by its folder.
    std::unique_ptr<MapFilesOutput> mapFiles;
    // Set before Start to have another output told everything as well, as the walk goes: a
    // view of the tree. It must outlive the survey.
    WalkOutput* view = nullptr;
    Exclusions exclusions;       // what the survey leaves out
    bool countLinksOnce = false; // a file of several hard links counts at its first name alone

    void Start();
    void RequestStop() { stop_.store(true, std::memory_order_relaxed); }
    bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    void WaitFor();
    // Waits until the survey has finished or `milliseconds` have passed; true when finished.
    bool AwaitFinish(int milliseconds);

    // Live counts, readable from any thread while the survey runs.
    int64_t FoldersSurveyed() const { return progress_.folders.load(std::memory_order_relaxed); }
    int64_t FilesSurveyed() const { return progress_.files.load(std::memory_order_relaxed); }
    // Top-most folders and files the exclusions left out.
    int64_t FoldersExcluded() const {
        return progress_.excludedFolders.load(std::memory_order_relaxed);
    }
    int64_t FilesExcluded() const {
        return progress_.excludedFiles.load(std::memory_order_relaxed);
    }
    // After Finished(): folders whose sizes reached the largest a result holds, and were capped
    // at it.
    int64_t FoldersCapped() const {
        return progress_.cappedFolders.load(std::memory_order_relaxed);
    }
    // After Finished(): how long the walk took, and when it ended (seconds since 1970), as its
    // header line's end time was read.
    double Seconds() const { return seconds_; }
    int64_t EndedAt() const { return endedAt_; }
    // After Finished(): 0 when the result file was saved, else the reason (an errno value).
    int SaveError() const { return saveError_; }
    // After Finished(): 0 when ncdu's export was written whole, else the reason.
    int ExportError() const { return exportError_; }
    // After Finished(): the walk ran out of memory; there are no lines and nothing was saved.
    bool OutOfMemory() const { return outOfMemory_; }
    // Folders that could not be opened or read, live; each counts as an empty folder.
    const SurveyProblems& Problems() const { return problems_; }

  private:
    void Execute();

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::mutex finishMutex_;
    std::condition_variable finishedSignal_;
    SurveyProgress progress_;
    SurveyProblems problems_;
    double seconds_ = 0;
    int64_t endedAt_ = 0;
    int saveError_ = 0;
    int exportError_ = 0;
    bool outOfMemory_ = false;
};
