/*
 * Walks one folder on a thread of its own, then saves the lines under a header that holds the
 * walk's start and end times.
 */
#include "survey/FolderSurvey.h"

#include "platform/Clock.h"
#include "platform/NameCodec.h"
#include "platform/Processors.h"
#include "platform/Volume.h"
#include "support/TextHelpers.h"
#include "survey/FolderWalk.h"

#include <cerrno>

namespace {

Text ClockText(const LocalTime& time) {
    return Digits(time.hour, 2) + u":" + Digits(time.minute, 2) + u":" + Digits(time.second, 2);
}

} // namespace

Text HeaderStart(const LocalTime& time) {
    return Digits(time.year, 4) + u"." + Digits(time.month, 2) + u"." + Digits(time.day, 2) + u"," +
           ClockText(time) + u",";
}

Text HeaderEnd(const LocalTime& time) {
    return ClockText(time);
}

FolderSurvey::~FolderSurvey() {
    // Destroying a std::thread that is still joinable would end the program.
    WaitFor();
}

void FolderSurvey::Start() {
    // A thread that has ended stays joinable until WaitFor, so a Start before that does nothing.
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { Execute(); });
}

void FolderSurvey::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

void FolderSurvey::Execute() {
    PinCurrentThread(cpu);
    Text header = HeaderStart(NowLocal());
    lines.Clear();
    problems_.Clear();
    clusterSize = ClusterSizeOf(TextToBytes(folderPath));
    FolderWalk(lines, clusterSize, stop_, progress_, problems_).Run(folderPath);
    header += HeaderEnd(NowLocal());
    lines.Insert(0, header);
    // A failed save that leaves errno at 0 becomes EIO, since 0 stands for success.
    saveError_ = lines.Save() ? 0 : (errno != 0 ? errno : EIO);
    // Set last, with release order, so a thread that loads it with acquire also sees saveError_
    // and the lines.
    finished_.store(true, std::memory_order_release);
}
