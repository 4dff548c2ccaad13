#include "survey/FolderSurvey.h"

#include "platform/Clock.h"
#include "platform/NameCodec.h"
#include "platform/Processors.h"
#include "platform/Volume.h"
#include "survey/FolderWalk.h"

#include <cerrno>
#include <cstdio>

namespace {

Text Digits(int value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    Text text;
    for (const char* p = buffer; *p; ++p) text += static_cast<char16_t>(*p);
    return text;
}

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
    WaitFor();
}

void FolderSurvey::Start() {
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
    saveError_ = lines.Save() ? 0 : (errno != 0 ? errno : EIO);
    finished_.store(true, std::memory_order_release);
}
