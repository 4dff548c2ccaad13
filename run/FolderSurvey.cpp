#include "run/FolderSurvey.h"

#include "platform/Clock.h"
#include "platform/DescriptorLimit.h"
#include "platform/NameCodec.h"
#include "platform/Processors.h"
#include "platform/Volume.h"
#include "result/FolderLines.h"
#include "result/ResultFile.h"
#include "support/TextHelpers.h"
#include "survey/FileTallyOutput.h"
#include "survey/FolderWalk.h"
#include "survey/WalkFanOut.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>

#include <cerrno>

namespace {

// Threads the default pool may grow to on a cold disk: measured on /usr, 16 keep the disk as
// busy as 32 or 64, with less processor time.
constexpr int32_t kMostWaitingThreads = 16;

} // namespace

FolderSurvey::~FolderSurvey() {
    WaitFor();
}

void FolderSurvey::Start() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { Execute(); });
}

void FolderSurvey::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

bool FolderSurvey::AwaitFinish(int milliseconds) {
    std::unique_lock<std::mutex> lock(finishMutex_);
    return finishedSignal_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                    [this] { return Finished(); });
}

void FolderSurvey::Execute() {
    PinCurrentThread(cpu);
    const int64_t began = SteadyNanoseconds();
    Text header = HeaderStart(NowLocal());
    lines.Clear();
    lines.Add(Text()); // the header's place, filled in at the end: no line moves for it
    problems_.Clear();
    clusterSize = ClusterSizeOf(TextToBytes(folderPath));
    const int32_t budget = SurveyDescriptorBudget();
    int32_t walkers = threads > 0 ? threads : std::min(8, UsableProcessorCount());
    if (cpu > 0) walkers = 1;
    try {
        // The folder lines alone go straight to the walk; with more, through a fan-out.
        FolderLines folderLines(lines, progress_);
        WalkFanOut outputs;
        std::optional<FileTallyOutput> tally;
        outputs.Add(folderLines);
        if (files) outputs.Add(tally.emplace(*files));
        if (ncdu) outputs.Add(*ncdu);
        if (folderTree) outputs.Add(*folderTree);
        if (mapFiles) outputs.Add(*mapFiles);
        if (view) outputs.Add(*view);
        WalkOutput& output = files || ncdu || folderTree || mapFiles || view
                                 ? static_cast<WalkOutput&>(outputs)
                                 : folderLines;
        FolderWalk walk(output, clusterSize, stop_, progress_, problems_, budget);
        if (exclusions.Active()) walk.SetExclusions(&exclusions);
        walk.SetLinksOnce(countLinksOnce);
        // The default pool may grow while the disk keeps its threads waiting; a number of
        // threads asked for, or a pinned survey, stays as it is.
        if (threads <= 0 && cpu <= 0) walk.AllowWaitingThreads(kMostWaitingThreads);
        walk.Run(folderPath, walkers);
        // One reading for the header's end time and for the end as a number.
        seconds_ = static_cast<double>(SteadyNanoseconds() - began) / 1e9;
        endedAt_ = NowSeconds();
        LocalTime end;
        header += HeaderEnd(LocalTimeAt(endedAt_, &end) ? end : NowLocal());
        lines.Replace(0, header);
    } catch (const std::bad_alloc&) {
        // A tree too large for memory: nothing is saved, the old result stays, and the reason
        // is told like any other failure to save.
        lines.Clear();
        outOfMemory_ = true;
    }
    if (ncdu && !outOfMemory_ && !ncdu->Finish()) exportError_ = errno != 0 ? errno : EIO;
    if (ncdu && outOfMemory_) exportError_ = ENOMEM;
    ncdu.reset(); // a dropped export leaves nothing behind
    if (outOfMemory_)
        saveError_ = ENOMEM;
    else if (!lines.FilePath.empty())
        saveError_ = lines.Save() ? 0 : (errno != 0 ? errno : EIO);
    {
        std::lock_guard<std::mutex> lock(finishMutex_);
        finished_.store(true, std::memory_order_release);
    }
    finishedSignal_.notify_all();
}
