#include "report/HtmlReport.h"

#include "report/HtmlEscaping.h"
#include "report/ReportPage.h"
#include "support/LineFileWriter.h"
#include "support/SizeText.h"
#include "support/TextHelpers.h"
#include "survey/FolderInfo.h"
#include "survey/FolderSurvey.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <vector>

namespace {

// The depth before the first "," of a folder line; false for a line to skip: one whose depth
// is not a number, or is below 0, which no survey writes.
bool FolderDepth(TextView line, int32_t* depth, Text* rest = nullptr) {
    const size_t comma = line.find(u',');
    if (rest != nullptr)
        rest->assign(comma == TextView::npos ? TextView() : line.substr(comma + 1));
    return TextToInt(Text(line.substr(0, comma)), depth) && *depth >= 0;
}

} // namespace

bool BuildHtmlReport(const ExtendStringList& lines, const Text& folderPath, bool openTree,
                     const HtmlPageSink& sink) {
    bool going = true;
    auto put = [&](TextView line) { return going = going && sink(line); };

    put(u"<html>");
    put(u"<head>");
    Text title = u"<title>- Vulumetra - ";
    AppendHtmlText(title, folderPath);
    title += u"</title>";
    put(title);
    for (const char16_t* line : kHead) put(line);
    if (!openTree)
        for (const char16_t* line : kScript) put(line);
    put(u"<body color='#ffffff'>");
    put(u"<table border='0' width='100%' bgcolor='#000077'><tr><td>");
    ExtendStringList header;
    header.SplitIntoLines(u",", lines.LineAt(0));
    put(u"<font color='#eeeeee'>　<b>- Volumetra - 計測結果</b>　[ " + header.LineAt(0) + u"　" +
        header.LineAt(2) + u" ]</font>");
    put(u"</tr></td></table>");
    put(u"<br>");
    put(u"<b>解説</b><br>");
    put(u"　フォルダ名(クリックで表示)　S:占有サイズ F:総ファイル数 D:総フォルダ数<br>");
    put(openTree ? u"　■■ 配下にフォルダがある　<br>"
                 : u"　■■ 配下にフォルダがある　クリックで開閉<br>");
    put(u"　□□ 配下にフォルダがない<br>");
    put(u"<br>");
    put(kLightTable);

    // The path stack, kept as the link text of the current folder's full path (names end with
    // "/", so they join with nothing between) and where each depth's name ends in it.
    Text link;
    std::vector<size_t> nameEnds;
    Text row;
    Text rest;
    Text unitText;
    FolderInfo info;
    // Layers open after the last row: the deepest the next row can be.
    int32_t open = 0;
    const size_t count = lines.Lines.size();
    for (size_t n = 1; n < count && going; ++n) {
        int32_t depth = 0;
        if (!FolderDepth(lines.Lines[n], &depth, &rest)) continue;
        depth = std::min(depth, open);
        // A line to skip counts as depth 0 for the row before it.
        int32_t nextDepth = 0;
        if (n + 1 < count && FolderDepth(lines.Lines[n + 1], &nextDepth))
            nextDepth = std::min(nextDepth, depth + 1);
        else
            nextDepth = 0;
        open = nextDepth;
        info.ParseLine(rest);

        while (nameEnds.size() > static_cast<size_t>(depth)) nameEnds.pop_back();
        link.resize(nameEnds.empty() ? 0 : nameEnds.back());
        AppendFileUrlPath(link, info.name);
        nameEnds.push_back(link.size());

        const bool hasSubfolders = nextDepth > depth;
        const Text number = IntToText(static_cast<int64_t>(n));
        row.clear();
        if (depth > 0) row += u" └ ";
        if (hasSubfolders)
            AppendToggle(row, openTree, number);
        else
            row += u"□□";
        row += u" - <a href='file://";
        row += link;
        row += u"' target='_brank'>";
        AppendHtmlText(row, LeftText(info.name, static_cast<int32_t>(info.name.size()) - 1));
        row += u"</a>　S:";
        row += SizeText(info.totalOccupiedSize, 0, unitText);
        row += unitText;
        row += u"　F:";
        AppendIntText(row, info.totalFileCount);
        row += u"　D:";
        AppendIntText(row, info.totalFolderCount);
        row += u"　<br>";
        put(row);

        if (hasSubfolders) {
            put(LayerOpening(openTree, number));
            put(depth % 2 == 0 ? kGreyTable : kLightTable);
        } else {
            for (int32_t k = nextDepth; k < depth && going; ++k) put(kLayerEnd);
        }
    }

    put(u"</td></tr></table>");
    put(u"</body>");
    put(u"</html>");
    return going;
}

void BuildHtmlReport(const ExtendStringList& lines, const Text& folderPath, bool openTree,
                     ExtendStringList& page) {
    page.Clear();
    BuildHtmlReport(lines, folderPath, openTree, [&page](TextView line) {
        page.Add(line);
        return true;
    });
}

Text HtmlReportPath(const HtmlReportOptions& options, int32_t slot, int32_t row,
                    LocalTime (*now)()) {
    Text path = options.htmlPath + FormatText(u"VLMT_%d%d", {slot, row});
    if (options.addDate != 0) {
        const LocalTime date = now();
        path += u"_" + Digits(date.year, 4) + Digits(date.month, 2) + Digits(date.day, 2);
    }
    if (options.addTime != 0) {
        const LocalTime time = now();
        // Day of the month last, after hour and minute, as the report names have always had.
        path += u"_" + Digits(time.hour, 2) + Digits(time.minute, 2) + Digits(time.day, 2);
    }
    return path + u".html";
}

bool WriteHtmlReport(const FolderSurvey& survey, int32_t slot, int32_t row,
                     const HtmlReportOptions& options, Text* path) {
    const Text file = HtmlReportPath(options, slot, row);
    if (path != nullptr) *path = file;
    try {
        LineFileWriter writer;
        if (!writer.Open(file)) return false;
        // Dropping the writer on a failure removes the partial page.
        return BuildHtmlReport(survey.lines, survey.folderPath, options.openTree != 0,
                               [&writer](TextView line) { return writer.Write(line); }) &&
               writer.Commit();
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
}
