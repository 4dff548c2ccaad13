#include "report/HtmlReport.h"

#include "report/HtmlEscaping.h"
#include "report/PageAssets.h"
#include "report/ReportPage.h"
#include "result/ResultFile.h"
#include "support/LineFileWriter.h"
#include "support/SizeText.h"
#include "support/TextHelpers.h"
#include "survey/FolderInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <new>
#include <vector>

namespace {

// Rows down to this depth are written as they always were: nested in their parent's layer, the
// link holding the folder's full path. Deeper ones would make the page grow with the square of
// the depth (a whole path in every row) and nest past what browsers keep nested (about 100
// levels in Chromium), so they are written flat under the row at this depth: one block a row,
// with its level, the link holding only its own name.
constexpr int32_t kNestedDepth = 64;

// The page may take 16 times the result file's bytes and 1 MiB more; a row at most
// kNestedDepth deep whose full path would go past that links by its name alone.
constexpr uint64_t kPageFactor = 16;
constexpr uint64_t kPageAllowance = uint64_t{1} << 20;

// Bytes a line takes in a saved file: UTF-16 code units, then CR LF.
uint64_t FileBytes(size_t units) {
    return 2 * static_cast<uint64_t>(units) + 4;
}

// Kept back from the allowance for what every page still writes after a row: the closing lines
// of the nested layers and the page's last three lines.
constexpr uint64_t kReserve = (kNestedDepth + 4) * (2 * 24 + 4);

// Layers open while a row of `depth` is written: one per nested ancestor.
int32_t NestedLayers(int32_t depth) {
    return std::min(depth, kNestedDepth + 1);
}

// The link's opening tag for a folder known by its name alone (percent-encoded).
void AppendNameLink(Text& row, TextView encodedName) {
    row += u"<a data-name='";
    row += encodedName;
    row += u"' target='_brank'>";
}

// What follows the link's opening tag: the shown name, the size and the totals.
void AppendFolderTotals(Text& row, const FolderInfo& info, Text& unitText) {
    AppendHtmlText(row, LeftText(info.name, static_cast<int32_t>(info.name.size()) - 1));
    row += u"</a>　S:";
    row += SizeText(info.totalOccupiedSize, 0, unitText);
    row += unitText;
    row += u"　F:";
    AppendIntText(row, info.totalFileCount);
    row += u"　D:";
    AppendIntText(row, info.totalFolderCount);
    row += u"　";
}

} // namespace

bool BuildHtmlReport(const ExtendStringList& lines, const Text& folderPath, bool openTree,
                     const HtmlPageSink& sink) {
    bool going = true;
    // The page's bytes as saved so far, against the result file's bytes read so far.
    uint64_t pageBytes = 2;
    uint64_t resultBytes = 2 + (lines.Lines.empty() ? 0 : FileBytes(lines.Lines[0].size()));
    auto put = [&](TextView line) {
        pageBytes += FileBytes(line.size());
        return going = going && sink(line);
    };

    WritePageHead(put, folderPath, {}, !openTree);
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
    // "/", so they join with nothing between) and where each depth's name ends in it; only
    // down to kNestedDepth, as deeper rows carry no path.
    Text link;
    std::vector<size_t> nameEnds;
    Text row;
    TextView rest;
    Text unitText;
    Text encodedName;
    FolderInfo info;
    bool scriptWritten = false;
    // Written once before the first row that links by its name (assets/name-links.js): a link
    // without a path gets its href when the pointer reaches it, from the rows above it, up to
    // one that has a full path; and the toggles of flat rows show and hide the rows below them.
    auto writeScriptOnce = [&] {
        if (!scriptWritten) {
            put(u"<style>" + AssetText(AssetNameLinksCss()) + u"</style>");
            put(u"<script>");
            WriteLines(put, ScriptText(AssetNameLinksJs()));
            put(u"</script>");
        }
        scriptWritten = true;
    };
    // Layers open after the last row: the deepest the next row can be.
    int32_t open = 0;
    const size_t count = lines.Lines.size();
    for (size_t n = 1; n < count && going; ++n) {
        resultBytes += FileBytes(lines.Lines[n].size());
        int32_t depth = 0;
        if (!ReadDepth(lines.Lines[n], &depth, &rest)) continue;
        depth = std::min(depth, open);
        // A line to skip counts as depth 0 for the row before it.
        int32_t nextDepth = 0;
        if (n + 1 < count && ReadDepth(lines.Lines[n + 1], &nextDepth))
            nextDepth = std::min(nextDepth, depth + 1);
        else
            nextDepth = 0;
        open = nextDepth;
        ReadFolderLineLeniently(Text(rest), &info);
        const bool hasSubfolders = nextDepth > depth;

        if (depth > kNestedDepth) {
            // A flat row: its level, the link by name; in a closed tree only the rows right
            // under the nested row start shown.
            writeScriptOnce();
            encodedName.clear();
            AppendFileUrlPath(encodedName, info.name);
            row.assign(u"<div data-level='");
            AppendIntText(row, depth);
            row += !openTree && depth > kNestedDepth + 1 ? u"' style='display:none'>[" : u"'>[";
            AppendIntText(row, depth);
            row += u"] └ ";
            if (!hasSubfolders)
                row += u"□□";
            else if (openTree)
                row += u"■■";
            else
                row += u"<a href='javascript:void(0)' class='fold'>■■</a>";
            row += u" - ";
            AppendNameLink(row, encodedName);
            AppendFolderTotals(row, info, unitText);
            row += u"</div>";
            put(row);
            if (!hasSubfolders)
                for (int32_t k = NestedLayers(nextDepth); k < NestedLayers(depth) && going; ++k)
                    put(kLayerEnd);
            continue;
        }

        while (nameEnds.size() > static_cast<size_t>(depth)) nameEnds.pop_back();
        const size_t nameStart = nameEnds.empty() ? 0 : nameEnds.back();
        link.resize(nameStart);
        AppendFileUrlPath(link, info.name);
        nameEnds.push_back(link.size());

        const Text number = IntToText(static_cast<int64_t>(n));
        row.clear();
        if (depth > 0) row += u" └ ";
        if (hasSubfolders)
            AppendToggle(row, openTree, number);
        else
            row += u"□□";
        row += u" - ";
        const size_t linkAt = row.size();
        row += u"<a href='file://";
        row += link;
        row += u"' target='_brank'>";
        const size_t linkEnd = row.size();
        AppendFolderTotals(row, info, unitText);
        row += u"<br>";
        const Text layer = hasSubfolders ? LayerOpening(openTree, number) : Text();
        const uint64_t layerBytes =
            hasSubfolders ? FileBytes(layer.size()) + FileBytes(std::size(kGreyTable) - 1) : 0;
        if (pageBytes + FileBytes(row.size()) + layerBytes + kReserve >
            kPageFactor * resultBytes + kPageAllowance) {
            writeScriptOnce();
            Text byName;
            AppendNameLink(byName, TextView(link).substr(nameStart));
            row.replace(linkAt, linkEnd - linkAt, byName);
        }
        put(row);

        if (hasSubfolders) {
            put(layer);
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

bool WriteHtmlReport(const ExtendStringList& lines, const Text& folderPath, bool openTree,
                     const Text& path) {
    try {
        LineFileWriter writer;
        if (!writer.Open(path)) return false;
        // Dropping the writer on a failure removes the partial page.
        return BuildHtmlReport(lines, folderPath, openTree,
                               [&writer](TextView line) { return writer.Write(line); }) &&
               writer.Commit();
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
}
