#include "report/MapPage.h"

#include "platform/NameCodec.h"
#include "report/HtmlEscaping.h"
#include "report/PageAssets.h"
#include "report/ReportPage.h"
#include "support/ControlCharacters.h"
#include "support/LineFileWriter.h"
#include "support/SizeText.h"
#include "support/TextHelpers.h"

#include <algorithm>
#include <cmath>

namespace {

// The page's script: assets/map.js with the treemap's layout, assets/map-layout.mjs, in place
// of its include line.
Text MapScript() {
    static constexpr TextView kInclude = u"// @include map-layout.mjs\n";
    Text script = ScriptText(AssetMapJs());
    const size_t at = script.find(kInclude);
    if (at != Text::npos)
        script.replace(at, kInclude.size(), ScriptText(AssetMapLayoutMjs()) + u"\n");
    return u"<script>\n" + script + u"\n</script>";
}

// Appends `name` as a quoted JSON string that is also safe inside a script element: "<", ">",
// "&" and the line separators are escaped, a carried control character becomes its Control
// Picture and a carried undecodable byte (or any lone surrogate) U+FFFD, as the report shows them.
void AppendScriptString(Text& out, TextView name) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    out += u'"';
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i];
        if (const char16_t code = CarriedControl(name, i)) {
            out += ControlPicture(code);
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < name.size() &&
                   name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            out += unit;
            out += name[++i];
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += u"\\ufffd";
        } else if (unit == u'"' || unit == u'\\') {
            out += u'\\';
            out += unit;
        } else if (unit < 0x20 || unit == 0x7F || unit == u'<' || unit == u'>' || unit == u'&' ||
                   unit == 0x2028 || unit == 0x2029) {
            out += u"\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
        } else {
            out += unit;
        }
    }
    out += u'"';
}

void AppendNumber(Text& out, double value) {
    out += u',';
    AppendIntText(out, static_cast<int64_t>(std::llround(value)));
}

// A size as the report writes it: number, blank, unit.
void AppendSize(Text& out, double bytes) {
    out += SizeWithUnit(bytes, u" ");
}

void AppendShare(Text& out, double part, double whole) {
    if (!(whole > 0)) {
        out += u'-';
        return;
    }
    AppendFloatText(out, std::round(1000 * part / whole) / 10);
    out += u'%';
}

// The survey's largest files, largest first, each leading to its folder in the map.
void WriteLargestFiles(LineFileWriter& page, const FileTally& files, double rootSize) {
    const std::vector<TalliedFile> largest = files.LargestFiles();
    Text line = u"<h3>大きなファイル (上位 ";
    AppendIntText(line, static_cast<int64_t>(largest.size()));
    line += u" 個)</h3>";
    page.Write(line);
    page.Write(u"<table id='largest'>");
    int64_t rank = 0;
    for (const TalliedFile& file : largest) {
        const size_t slash = file.path.rfind(u'/');
        const TextView folder = TextView(file.path).substr(0, slash == Text::npos ? 0 : slash + 1);
        line = u"<tr data-path='";
        AppendHtmlText(line, file.path);
        line += u"' data-size='";
        AppendIntText(line, static_cast<int64_t>(std::llround(file.occupiedSize)));
        line += u"' data-folder='";
        AppendHtmlText(line, folder);
        line += u"' title='論理 ";
        AppendSize(line, file.size);
        line += u"　格納 ";
        AppendSize(line, file.storedSize);
        line += u"'><td class='num'>";
        AppendIntText(line, ++rank);
        line += u"</td><td class='num'>";
        AppendSize(line, file.occupiedSize);
        line += u"</td><td class='num'>";
        AppendShare(line, file.occupiedSize, rootSize);
        line += u"</td><td class='name'>";
        AppendHtmlText(line, file.path);
        line += u"</td></tr>";
        page.Write(line);
    }
    page.Write(u"</table>");
}

// Occupied size and count per kind of file: the largest kinds one by one, the rest together.
void WriteKinds(LineFileWriter& page, const FileTally& files) {
    constexpr size_t kShownKinds = 20;
    std::vector<FileKind> kinds = files.Kinds();
    FileKind rest;
    rest.rest = true;
    int64_t restKinds = 0;
    double total = 0;
    for (size_t i = 0; i < kinds.size(); ++i) {
        total += kinds[i].occupiedSize;
        if (i < kShownKinds && !kinds[i].rest) continue;
        rest.size += kinds[i].size;
        rest.occupiedSize += kinds[i].occupiedSize;
        rest.count += kinds[i].count;
        restKinds += kinds[i].rest ? 0 : 1;
    }
    while (kinds.size() > kShownKinds || (!kinds.empty() && kinds.back().rest)) kinds.pop_back();
    if (rest.count > 0) kinds.push_back(rest);
    const double largest = kinds.empty() ? 0 : std::max(kinds.front().occupiedSize, 1.0);
    page.Write(u"<h3>ファイルの種類 (拡張子ごと)</h3>");
    page.Write(u"<table id='kinds'>");
    Text line;
    for (const FileKind& kind : kinds) {
        line = u"<tr data-size='";
        AppendIntText(line, static_cast<int64_t>(std::llround(kind.occupiedSize)));
        line += u"' data-count='";
        AppendIntText(line, kind.count);
        line += u"'><td class='name'>";
        if (kind.rest) {
            line += u"(その他";
            if (restKinds > 0) {
                line += u" ";
                AppendIntText(line, restKinds);
                line += u" 種類";
            }
            line += u")";
        } else if (kind.name.empty()) {
            line += u"(拡張子なし)";
        } else {
            AppendHtmlText(line, kind.name);
        }
        line += u"</td><td class='num'>";
        AppendSize(line, kind.occupiedSize);
        line += u"</td><td><span class='bar' style='width:";
        AppendIntText(line, std::llround(std::min(1.0, kind.occupiedSize / largest) * 200));
        line += u"px'></span></td><td class='num'>";
        AppendShare(line, kind.occupiedSize, total);
        line += u"</td><td class='num'>";
        AppendIntText(line, kind.count);
        line += u" 個</td></tr>";
        page.Write(line);
    }
    page.Write(u"</table>");
}

} // namespace

std::vector<MapFolder> MapFolders(const SurveyResult& result, double share) {
    std::vector<MapFolder> folders;
    if (result.Count() == 0) return folders;
    const double smallest = result.At(0).total * share;
    // The map's index of each folder of the result, -1 when it is not held; a parent always
    // comes before its subfolders.
    std::vector<int32_t> held(static_cast<size_t>(result.Count()), -1);
    for (int32_t i = 0; i < result.Count(); ++i) {
        const ResultFolder& folder = result.At(i);
        const int32_t parent = folder.parent >= 0 ? held[static_cast<size_t>(folder.parent)] : -1;
        if (i > 0 && parent < 0) continue; // below a folder that is not held
        if (i > 0 && folder.total < smallest) {
            MapFolder& above = folders[static_cast<size_t>(parent)];
            above.restSize += folder.total;
            ++above.restCount;
            continue;
        }
        held[static_cast<size_t>(i)] = static_cast<int32_t>(folders.size());
        folders.push_back(MapFolder{i, parent, 0, 0});
    }
    return folders;
}

bool ReadMapResult(const std::string& path, MapResult& result) {
    ResultReader reader(result.occupied, SizeKind::Occupied, result.report);
    reader.KeepOtherSizes(&result.sizes);
    return ReadResultFile(path, {&reader}, result.report);
}

bool ReadMapResult(const ExtendStringList& lines, MapResult& result) {
    ResultReader reader(result.occupied, SizeKind::Occupied, result.report);
    reader.KeepOtherSizes(&result.sizes);
    reader.TrustNames();
    for (TextView line : lines.Lines) reader.AddLine(line);
    reader.Finish();
    return result.report.failure.empty();
}

bool WriteMapPage(const MapResult& result, const FileTally* files, const std::string& path) {
    const SurveyResult& occupied = result.occupied;
    const ResultReadReport& report = result.report;
    LineFileWriter page;
    if (!page.Open(BytesToText(path))) return false;
    const PageLineSink put = [&page](TextView line) { return page.Write(line); };
    WritePageHead(put, occupied.root.name, StyleElement(AssetMapCss(), false), false);
    Text line;
    page.Write(u"<body color='#ffffff'>");
    page.Write(u"<table border='0' width='100%' bgcolor='#000077'><tr><td>");
    line = u"<font color='#eeeeee'>　<b>- Volumetra - 容量マップ</b>　[ ";
    line += occupied.date + u"　" + occupied.endTime + u" ]</font>";
    page.Write(line);
    page.Write(u"</tr></td></table>");
    if (report.cutShort)
        page.Write(u"<p class='note'>この結果ファイルは途中で切れています。"
                   u"読めたフォルダだけを表示しています。</p>");
    if (report.badLines > 0 || report.duplicates > 0 || report.skippedBelow > 0)
        page.Write(u"<p class='note'>この結果ファイルは壊れています。読めない行とその配下、"
                   u"重複したフォルダを除いて表示しています。</p>");
    page.Write(u"<br>");
    page.Write(u"<b>解説</b><br>");
    page.Write(u"　四角形の面積: 占有サイズ　色: 最上位のフォルダごと　濃さ: 深さ　"
               u"(小さなフォルダ): 全体の 1/20000 未満のフォルダの合計<br>");
    page.Write(u"　クリックまたは Enter・→ でフォルダを開く　Backspace・← で上へ　↑↓ で選択<br>");
    if (!files)
        page.Write(u"　結果ファイルにはフォルダの情報だけがあります。大きなファイルとファイルの"
                   u"種類は、計測と同時に作るページ (volumetra-survey --map) に表示します。<br>");
    page.Write(
        u"<noscript><p class='note'>このページの表示にはスクリプトが必要です。</p></noscript>");
    page.Write(u"<br>");
    page.Write(u"<div id='crumbs'></div>");
    page.Write(u"<div id='where'>表示中: <span id='current'></span></div>");
    page.Write(u"<div id='panes'><div id='map'></div>"
               u"<div id='listbox'><table id='list'></table></div></div>");
    if (files) {
        WriteLargestFiles(page, *files, occupied.At(0).total);
        WriteKinds(page, *files);
    }

    // The folders, one a line, a parent before its subfolders.
    page.Write(u"<script type='application/json' id='map-data'>[");
    const std::vector<MapFolder> folders =
        result.held.empty() ? MapFolders(occupied, kMapSmallestShare) : result.held;
    for (size_t k = 0; k < folders.size(); ++k) {
        const MapFolder& held = folders[k];
        const ResultFolder& folder = occupied.At(held.source);
        const OtherSizes* other = static_cast<size_t>(held.source) < result.sizes.size()
                                      ? &result.sizes[static_cast<size_t>(held.source)]
                                      : nullptr;
        line.assign(k == 0 ? u"[" : u",[");
        AppendIntText(line, held.parent);
        line += u',';
        AppendScriptString(line, k == 0 ? TextView(occupied.root.name) : occupied.Name(folder));
        AppendNumber(line, folder.total);
        AppendNumber(line, other ? other->logicalTotal : -1);
        AppendNumber(line, other ? other->storedTotal : -1);
        AppendNumber(line, folder.own);
        AppendNumber(line, other ? other->logicalOwn : -1);
        AppendNumber(line, other ? other->storedOwn : -1);
        AppendNumber(line, folder.files);
        AppendNumber(line, folder.totalFiles);
        AppendNumber(line, folder.totalFolders);
        AppendNumber(line, held.restSize);
        AppendNumber(line, held.restCount);
        line += u']';
        page.Write(line);
    }
    page.Write(u"]</script>");
    WriteLines(put, MapScript());
    page.Write(u"</body>");
    page.Write(u"</html>");
    return page.Commit();
}
