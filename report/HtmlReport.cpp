#include "report/HtmlReport.h"

#include "report/HtmlEscaping.h"
#include "report/ReportPage.h"
#include "support/SizeText.h"
#include "support/TextHelpers.h"
#include "survey/FolderInfo.h"
#include "survey/FolderSurvey.h"

#include <vector>

namespace {

// The depth before the first "," of a folder line; false for a line to skip: one whose depth
// is not a number, or is below 0, which no survey writes.
bool FolderDepth(const Text& line, int32_t* depth, Text* rest = nullptr) {
    return TextToInt(SplitAtComma(line, rest), depth) && *depth >= 0;
}

} // namespace

void BuildHtmlReport(const ExtendStringList& lines, const Text& folderPath, bool openTree,
                     ExtendStringList& page) {
    page.Clear();
    page.Lines.reserve(static_cast<size_t>(lines.Count()) * 2 + 48);

    page.Add(u"<html>");
    page.Add(u"<head>");
    Text title = u"<title>- Vulumetra - ";
    AppendHtmlText(title, folderPath);
    title += u"</title>";
    page.Add(std::move(title));
    for (const char16_t* line : kHead) page.Add(line);
    if (!openTree)
        for (const char16_t* line : kScript) page.Add(line);
    page.Add(u"<body color='#ffffff'>");
    page.Add(u"<table border='0' width='100%' bgcolor='#000077'><tr><td>");
    ExtendStringList header;
    header.SplitIntoLines(u",", lines.LineAt(0));
    page.Add(u"<font color='#eeeeee'>　<b>- Volumetra - 計測結果</b>　[ " + header.LineAt(0) +
             u"　" + header.LineAt(2) + u" ]</font>");
    page.Add(u"</tr></td></table>");
    page.Add(u"<br>");
    page.Add(u"<b>解説</b><br>");
    page.Add(u"　フォルダ名(クリックで表示)　S:占有サイズ F:総ファイル数 D:総フォルダ数<br>");
    page.Add(openTree ? u"　■■ 配下にフォルダがある　<br>"
                      : u"　■■ 配下にフォルダがある　クリックで開閉<br>");
    page.Add(u"　□□ 配下にフォルダがない<br>");
    page.Add(u"<br>");
    page.Add(kLightTable);

    // The path stack, kept as the link text of the current folder's full path (names end with
    // "/", so they join with nothing between) and where each depth's name ends in it.
    Text link;
    std::vector<size_t> nameEnds;
    Text row;
    Text unitText;
    FolderInfo info;
    const int32_t count = lines.Count();
    for (int32_t n = 1; n < count; ++n) {
        int32_t depth = 0;
        Text rest;
        if (!FolderDepth(lines.Lines[static_cast<size_t>(n)], &depth, &rest)) continue;
        int32_t nextDepth = 0;
        if (n + 1 < count && !FolderDepth(lines.Lines[static_cast<size_t>(n) + 1], &nextDepth))
            nextDepth = 0;
        info.ParseLine(rest);

        while (nameEnds.size() > static_cast<size_t>(depth)) nameEnds.pop_back();
        link.resize(nameEnds.empty() ? 0 : nameEnds.back());
        AppendFileUrlPath(link, info.name);
        nameEnds.push_back(link.size());

        const bool hasSubfolders = nextDepth > depth;
        const Text number = IntToText(n);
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
        page.Add(row);

        if (hasSubfolders) {
            page.Add(LayerOpening(openTree, number));
            page.Add(depth % 2 == 0 ? kGreyTable : kLightTable);
        } else {
            for (int32_t k = nextDepth; k < depth; ++k) page.Add(kLayerEnd);
        }
    }

    page.Add(u"</td></tr></table>");
    page.Add(u"</body>");
    page.Add(u"</html>");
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
    ExtendStringList page;
    BuildHtmlReport(survey.lines, survey.folderPath, options.openTree != 0, page);
    const Text file = HtmlReportPath(options, slot, row);
    if (path != nullptr) *path = file;
    return page.SaveToFile(file);
}
