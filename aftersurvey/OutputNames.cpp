#include "aftersurvey/OutputNames.h"

#include "support/TextHelpers.h"

namespace {

// A report's name ends so; the pages named after it put their own word before that.
constexpr TextView kReportEnding = u".html";

// How the names of a slot's row's reports begin.
Text ReportHead(int32_t slot, int32_t row) {
    return FormatText(u"VLMT_%d%d", {slot, row});
}

// The report's name with `word` before its ".html".
Text BesideReport(TextView reportPath, TextView word) {
    TextView stem = reportPath;
    if (stem.ends_with(kReportEnding)) stem.remove_suffix(kReportEnding.size());
    return Text(stem) + Text(word) + Text(kReportEnding);
}

// Drops "_" and `count` digits from the front of `rest` when it begins so.
void SkipDigitGroup(TextView& rest, size_t count) {
    if (rest.size() <= count || rest[0] != u'_') return;
    for (size_t i = 1; i <= count; ++i)
        if (rest[i] < u'0' || rest[i] > u'9') return;
    rest.remove_prefix(count + 1);
}

} // namespace

Text ResultFilePath(const Text& basePath, int32_t slot, int32_t row) {
    return basePath + FormatText(u"_%d%d.vmr", {slot, row});
}

Text HtmlReportPath(const HtmlReportOptions& options, int32_t slot, int32_t row,
                    LocalTime (*now)()) {
    Text path = options.htmlPath + ReportHead(slot, row);
    if (options.addDate != 0) {
        const LocalTime date = now();
        path += u"_" + Digits(date.year, 4) + Digits(date.month, 2) + Digits(date.day, 2);
    }
    if (options.addTime != 0) {
        const LocalTime time = now();
        // Day of the month last, after hour and minute, as the report names have always had.
        path += u"_" + Digits(time.hour, 2) + Digits(time.minute, 2) + Digits(time.day, 2);
    }
    return path + Text(kReportEnding);
}

Text MapPagePath(TextView reportPath) {
    return BesideReport(reportPath, u"_map");
}

Text DiffPagePath(TextView reportPath) {
    return BesideReport(reportPath, u"_diff");
}

bool IsHtmlReportName(TextView name, int32_t slot, int32_t row) {
    const Text head = ReportHead(slot, row);
    if (!name.starts_with(head)) return false;
    // Only the date and time groups may follow, so the pages named after a report ("_map",
    // "_diff") are not taken for one, nor "VLMT_11" for the start of "VLMT_112".
    TextView rest = name.substr(head.size());
    SkipDigitGroup(rest, 8);
    SkipDigitGroup(rest, 6);
    return rest == kReportEnding;
}
