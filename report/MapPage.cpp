/*
 * Writes a survey as a single UTF-8 HTML page with a treemap: notes, legend, tables of the largest
 * files and of file kinds, then the data as JSON and last the script that draws it. A result is
 * first read from a file or from lines in memory, with the occupied sizes as the main ones and the
 * other two kept beside them. The entries the page may hold are then chosen, and the JSON arrays
 * follow their order, so a value is matched to its entry by position alone. The numbering of kinds
 * is shared between the table and the data. The page takes its place only with the final commit.
 */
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
#include <string>
#include <unordered_map>

namespace {

// The page's script: assets/map.js with the treemap's layout, assets/map-layout.mjs, in place
// of its include line.
Text MapScript() {
    // The line feed belongs to the text searched for, so it is replaced too and added back after
    // the layout code. If the line is not found, the script goes out without the layout.
    static constexpr TextView kInclude = u"// @include map-layout.mjs\n";
    Text script = ScriptText(AssetMapJs());
    const size_t at = script.find(kInclude);
    if (at != Text::npos)
        script.replace(at, kInclude.size(), ScriptText(AssetMapLayoutMjs()) + u"\n");
    return u"<script>\n" + script + u"\n</script>";
}

// Appends `name` as the inside of a JSON string that is also safe inside a script element: "<",
// ">", "&" and the line separators are escaped, a carried control character becomes its Control
// Picture and a carried undecodable byte (or any lone surrogate) U+FFFD, as the report shows them.
void AppendScriptText(Text& out, TextView name) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i];
        // Tested before the surrogates: a carried control is itself a unit in the low surrogate
        // range and would otherwise end as U+FFFD.
        if (const char16_t code = CarriedControl(name, i)) {
            out += ControlPicture(code);
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < name.size() &&
                   name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            // Both halves are taken in one step, so the low one is not met again and mistaken for
            // a lone surrogate.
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
}

// The same as a quoted JSON string.
void AppendScriptString(Text& out, TextView name) {
    out += u'"';
    AppendScriptText(out, name);
    out += u'"';
}

// A size as the report writes it: number, blank, unit.
void AppendSize(Text& out, double bytes) {
    out += SizeWithUnit(bytes, u" ");
}

// A share with one decimal always, as the page's script prints them: "5.0%".
void AppendShare(Text& out, double part, double whole) {
    // Written as a negation so that NaN is caught together with zero and negative totals; there is
    // no share to give then.
    if (!(whole > 0)) {
        out += u'-';
        return;
    }
    // Rounds in tenths of a percent, so whole-number arithmetic is enough for the digits: 50 of
    // 1000 gives 50 tenths, "5.0%".
    int64_t tenths = std::llround(1000 * part / whole);
    // The sign is written apart because the division below would lose it for small values: -3
    // tenths has the whole part 0 but must read "-0.3%".
    if (tenths < 0) {
        out += u'-';
        tenths = -tenths;
    }
    AppendIntText(out, tenths / 10);
    out += u'.';
    AppendIntText(out, tenths % 10);
    out += u'%';
}

// The survey's largest files, largest first, each leading to its folder in the map; a file of
// several names is marked as linked.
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
        // The folder part keeps its closing "/": "a/b/c.txt" gives "a/b/". A file directly in the
        // surveyed folder has no slash and gives an empty string.
        const TextView folder = TextView(file.path).substr(0, slash == Text::npos ? 0 : slash + 1);
        line = file.severalNames ? u"<tr class='linked' data-path='" : u"<tr data-path='";
        AppendHtmlText(line, file.path);
        line += u"' data-size='";
        // The attribute carries whole bytes, while the cell below shows the same size rounded with
        // a unit.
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
        line += u"</td><td class='mark'>";
        if (file.severalNames) line += u"リンク";
        line += u"</td><td class='name'>";
        AppendHtmlText(line, file.path);
        line += u"</td></tr>";
        page.Write(line);
    }
    page.Write(u"</table>");
}

// The kinds the table shows: the largest one by one, then the rest together, if any.
struct ShownKinds {
    std::vector<FileKind> kinds;
    int64_t restKinds = 0; // kinds in the rest
    // Occupied size of all kinds, those in the rest included, so the shares in the table add up to
    // the whole apart from rounding.
    double total = 0;
};

// Keeps the first 20 kinds and folds the others into one rest row, together with a rest the tally
// may already hold. This relies on Kinds() giving the largest first and its own rest last, as rows
// are removed only from the end. With 25 kinds and a rest, 20 stay, five are folded and the table
// has 21 rows.
ShownKinds KindsShown(const FileTally& files) {
    constexpr size_t kShownKinds = 20;
    ShownKinds shown;
    std::vector<FileKind>& kinds = shown.kinds;
    kinds = files.Kinds();
    FileKind rest;
    rest.rest = true;
    for (size_t i = 0; i < kinds.size(); ++i) {
        shown.total += kinds[i].occupiedSize;
        if (i < kShownKinds && !kinds[i].rest) continue;
        rest.size += kinds[i].size;
        rest.occupiedSize += kinds[i].occupiedSize;
        rest.count += kinds[i].count;
        // The tally's own rest adds its sizes and files but not to the number of kinds, since how
        // many it stands for is not known here.
        shown.restKinds += kinds[i].rest ? 0 : 1;
    }
    while (kinds.size() > kShownKinds || (!kinds.empty() && kinds.back().rest)) kinds.pop_back();
    // Added last and only when it holds files; KindRows depends on the rest being the final row.
    if (rest.count > 0) kinds.push_back(rest);
    return shown;
}

// Occupied size and count per kind of file, each row numbered as the data's "kind" names it.
void WriteKinds(LineFileWriter& page, const ShownKinds& shown) {
    const std::vector<FileKind>& kinds = shown.kinds;
    // At least 1, so the bar widths below never divide by zero when all files are empty.
    const double largest = kinds.empty() ? 0 : std::max(kinds.front().occupiedSize, 1.0);
    page.Write(u"<h3>ファイルの種類 (拡張子ごと)</h3>");
    page.Write(u"<table id='kinds'>");
    Text line;
    for (size_t k = 0; k < kinds.size(); ++k) {
        const FileKind& kind = kinds[k];
        line = u"<tr data-kind='";
        AppendIntText(line, static_cast<int64_t>(k));
        line += u"' data-size='";
        AppendIntText(line, static_cast<int64_t>(std::llround(kind.occupiedSize)));
        line += u"' data-count='";
        AppendIntText(line, kind.count);
        line += u"'><td class='name'><span class='swatch'></span>";
        if (kind.rest) {
            line += u"(その他";
            // Zero when only the tally's own rest was folded in; the label then names no number.
            if (shown.restKinds > 0) {
                line += u" ";
                AppendIntText(line, shown.restKinds);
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
        // Bars are up to 200 pixels wide: a quarter of the largest kind gives 50. The rest is a
        // sum and can exceed the first kind, hence the limit of 1.0.
        AppendIntText(line, std::llround(std::min(1.0, kind.occupiedSize / largest) * 200));
        line += u"px'></span></td><td class='num'>";
        AppendShare(line, kind.occupiedSize, shown.total);
        line += u"</td><td class='num'>";
        AppendIntText(line, kind.count);
        line += u" 個</td></tr>";
        page.Write(line);
    }
    page.Write(u"</table>");
}

// The row of each file's kind in the kinds table; the rest's (the row after those listed) for
// one not listed.
std::vector<int32_t> KindRows(const std::vector<MapFile>& files, const ShownKinds& shown) {
    std::unordered_map<std::string, int32_t> rows;
    int32_t listed = 0;
    for (const FileKind& kind : shown.kinds) {
        // Stopping here leaves `listed` at the row number of the rest. With 20 kinds listed they
        // have rows 0 to 19, and a file of another kind gets 20.
        if (kind.rest) break;
        rows.emplace(TextToBytes(kind.name), listed++);
    }
    std::vector<int32_t> kinds;
    kinds.reserve(files.size());
    std::string key;
    for (const MapFile& file : files) {
        // The kind is worked out by the tally's own function, so a file falls under the same name
        // here as when it was counted.
        FileTally::KindOf(file.name, key);
        const auto found = rows.find(key);
        kinds.push_back(found == rows.end() ? listed : found->second);
    }
    return kinds;
}

// Writes one packed JSON value, as MapPage.h describes it, as an array of strings a line each,
// so no line of the page grows long: numbers as digits of base 32, names one after another.
class PackedLines {
  public:
    // Begins with a comma, so a value can only follow an earlier member of the object. The key is
    // not escaped and must be plain text.
    PackedLines(LineFileWriter& page, TextView key) : page_(page), line_(u",\"") {
        line_ += key;
        line_ += u"\":[\"";
    }
    // Writes five bits per character, lowest first. The final digit comes from kLast and the ones
    // before it from kMore, so a number shows its own end and needs no separator. 5 doubles to 10
    // and gives "a"; 20 doubles to 40, which is 8 and then 1, and gives "E1"; -1 becomes 1 and
    // gives "1". Neither alphabet holds a character that JSON or HTML would need escaped.
    void Number(double value) {
        static constexpr char16_t kLast[] = u"0123456789abcdefghijklmnopqrstuv";
        static constexpr char16_t kMore[] = u"wxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
        const int64_t whole = std::llround(value);
        // Zigzag: the few negative numbers (a sparse file's sizes) take one bit, not a sign.
        uint64_t rest =
            whole < 0 ? ~(static_cast<uint64_t>(whole) << 1) : static_cast<uint64_t>(whole) << 1;
        for (; rest >= 32; rest >>= 5) line_ += kMore[rest & 31];
        line_ += kLast[rest];
        Wrap();
    }
    // A name, JSON-escaped, then "/" when it is a folder's (whose name already ends with it)
    // or a line feed when it is a file's.
    void Name(TextView name, bool folder) {
        AppendScriptText(line_, name);
        if (!folder) line_ += u"\\n";
        Wrap();
    }
    // Must be called once, after the last value: the text gathered since the last wrap is written
    // only here. `closing` lets the final value also close the object and its script element.
    void End(TextView closing) {
        line_ += u"\"]";
        line_ += closing;
        page_.Write(line_);
    }

  private:
    void Wrap() {
        // Called only after a complete number or name, so no value is split between two strings. A
        // line passes 4096 units by at most the value just added, and the array can end with an
        // empty string if the last value filled a line.
        if (line_.size() < 4096) return;
        line_ += u"\",";
        page_.Write(line_);
        line_.assign(u"\"");
    }

    LineFileWriter& page_;
    Text line_;
};

// The data the script reads, as MapPage.h describes it.
void WriteMapData(LineFileWriter& page, const MapResult& result, const MapPageFiles& files,
                  const MapEntries& entries, const ShownKinds* shown) {
    const SurveyResult& folders = result.occupied;
    const std::vector<MapFile>* held = files.held;
    // Turns a negative source back into a position: -1 is the first file, -3 the third. Valid only
    // when files are held.
    const auto file = [held](int32_t source) -> const MapFile& {
        return (*held)[static_cast<size_t>(-1 - source)];
    };
    // Folders for which no other sizes were kept fall back to the occupied ones, so the
    // differences written below become 0.
    const auto other = [&result](int32_t source) -> OtherSizes {
        if (static_cast<size_t>(source) < result.sizes.size())
            return result.sizes[static_cast<size_t>(source)];
        const ResultFolder& folder = result.occupied.At(source);
        return OtherSizes{folder.total, folder.own, folder.total, folder.own};
    };
    const size_t count = entries.source.size();
    Text line = u"<script type='application/json' id='map-data'>{\"entries\":";
    AppendIntText(line, static_cast<int64_t>(count));
    line += u",\"left\":";
    AppendIntText(line, entries.left);
    line += held ? u",\"withFiles\":true" : u",\"withFiles\":false";
    page.Write(line);

    line = u",\"root\":";
    // The surveyed folder's name stands alone, which is why the loop over names starts at entry 1.
    AppendScriptString(line, folders.root.name);
    page.Write(line);
    // Names repeat (a tree holds many "lib/" and "index.html"): each is written once, at its
    // first use, and an entry refers to it after.
    {
        PackedLines names(page, u"name");
        PackedLines refs(page, u"ref");
        std::unordered_map<Text, int64_t> known;
        known.reserve(count);
        Text key;
        // The references wait here until the names are finished. Both packers write to the same
        // page, and a line of one that filled up inside the other's array would break the JSON.
        std::vector<int64_t> order;
        order.reserve(count);
        for (size_t k = 1; k < count; ++k) {
            const int32_t source = entries.source[k];
            const bool folder = source >= 0;
            key.assign(folder ? TextView(folders.Name(folders.At(source)))
                              : TextView(BytesToText(file(source).name)));
            // Marks a file's key, so files and folders can share one table without being taken for
            // each other.
            if (!folder) key += u'\n';
            // Names are numbered from 1 in order of first use, which leaves 0 free to mean "take
            // the next new name". Entries "lib/", "a.txt", "lib/" give the references 0, 0, 1.
            const auto [at, fresh] = known.try_emplace(key, static_cast<int64_t>(known.size()) + 1);
            if (fresh) {
                // Name() adds the line feed in escaped form itself. The table has its own copy of
                // the key, so shortening this one does not touch it.
                if (!folder) key.pop_back();
                names.Name(key, folder);
            }
            order.push_back(fresh ? 0 : at->second);
        }
        names.End(u"");
        for (const int64_t ref : order) refs.Number(static_cast<double>(ref));
        refs.End(u"");
    }
    PackedLines kids(page, u"kids");
    for (const int32_t n : entries.kids) kids.Number(n);
    kids.End(u"");
    PackedLines occ(page, u"occ");
    for (const int32_t source : entries.source)
        occ.Number(source >= 0 ? folders.At(source).total : file(source).occupied);
    occ.End(u"");
    // Stored as the difference from the occupied size, which is usually small and packs shorter:
    // 4096 occupied and 4000 logical give 96, "w6", where 4000 itself would take three characters.
    // The reader subtracts it from the occupied size. The stored sizes below work the same way.
    PackedLines log(page, u"log");
    for (const int32_t source : entries.source)
        log.Number(source >= 0 ? folders.At(source).total - other(source).logicalTotal
                               : file(source).occupied - file(source).logical);
    log.End(u"");
    PackedLines sto(page, u"sto");
    for (const int32_t source : entries.source)
        sto.Number(source >= 0 ? folders.At(source).total - other(source).storedTotal
                               : file(source).occupied - file(source).stored);
    sto.End(u"");
    // One number per folder, not per entry: files are left out, so a reader moves on in this array
    // and the next only at folder entries.
    PackedLines fileCounts(page, u"files");
    for (const int32_t source : entries.source)
        if (source >= 0) fileCounts.Number(folders.At(source).totalFiles);
    fileCounts.End(u"");
    PackedLines folderCounts(page, u"folders");
    for (const int32_t source : entries.source)
        if (source >= 0) folderCounts.Number(folders.At(source).totalFolders);
    folderCounts.End(u"");
    // Without file entries, a folder's own files are known only as a sum. Four numbers per folder
    // describe them: occupied size, the differences to logical and stored, and the count. This
    // value then closes the data, so the two arrays for files are not written.
    if (!held) {
        PackedLines own(page, u"own");
        for (const int32_t source : entries.source) {
            if (source < 0) continue;
            const ResultFolder& folder = folders.At(source);
            const OtherSizes sizes = other(source);
            own.Number(folder.own);
            own.Number(folder.own - sizes.logicalOwn);
            own.Number(folder.own - sizes.storedOwn);
            own.Number(folder.files);
        }
        own.End(u"}</script>");
        return;
    }
    std::vector<int32_t> rows;
    // The rows go by position in the held files, not by entry. Without a tally there is no kinds
    // table and every file gets 0.
    if (shown) rows = KindRows(*held, *shown);
    PackedLines kinds(page, u"kind");
    for (const int32_t source : entries.source)
        if (source < 0) kinds.Number(rows.empty() ? 0 : rows[static_cast<size_t>(-1 - source)]);
    kinds.End(u"");
    // Lists the entry numbers of files with several names instead of a flag per entry. As the last
    // value it closes the object and the element, even when the list is empty.
    PackedLines linked(page, u"linked");
    for (size_t k = 0; k < count; ++k)
        if (entries.source[k] < 0 && file(entries.source[k]).severalNames)
            linked.Number(static_cast<double>(k));
    linked.End(u"}</script>");
}

} // namespace

bool ReadMapResult(const std::string& path, MapResult& result) {
    ResultReader reader(result.occupied, SizeKind::Occupied, result.report);
    // Has to be set before reading, as the other sizes are collected along with the folders.
    reader.KeepOtherSizes(&result.sizes);
    return ReadResultFile(path, {&reader}, result.report);
}

bool ReadMapResult(const ExtendStringList& lines, MapResult& result) {
    ResultReader reader(result.occupied, SizeKind::Occupied, result.report);
    reader.KeepOtherSizes(&result.sizes);
    reader.TrustNames();
    // The options above come before the first line and Finish after the last one. Lines that could
    // not be read do not by themselves make this false: they are counted in the report, and
    // WriteMapPage turns the counts into a note on the page.
    for (TextView line : lines.Lines) reader.AddLine(line);
    reader.Finish();
    return result.report.failure.empty();
}

bool WriteMapPage(const MapResult& result, const MapPageFiles& files, const std::string& path,
                  size_t budget) {
    const SurveyResult& occupied = result.occupied;
    const ResultReadReport& report = result.report;
    // Chosen before anything is written, because the note about left-out items needs the count and
    // the data at the end needs the order.
    const MapEntries entries = SelectMapEntries(occupied, files.held, budget);
    LineFileWriter page;
    if (!page.Open(BytesToText(path), LineFileWriter::Encoding::Utf8)) return false;
    // Lets the helpers shared with the other report write to the same page; it refers to `page`
    // and must not outlive it.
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
    if (entries.left > 0) {
        line = u"<p class='note' id='left'>";
        AppendGrouped(line, std::to_string(entries.left), u",");
        line += u" 個の項目 (小さい順) はページに収めず「(小さな項目)」にまとめました。</p>";
        page.Write(line);
    }
    page.Write(u"<br>");
    page.Write(u"<b>解説</b><br>");
    page.Write(u"　四角形の面積: 占有サイズ　色: ファイルの種類 (灰色: ファイルを一つずつ"
               u"持たないときのフォルダ自身のファイル)　盛り上がり: フォルダの入れ子　"
               u"(小さな項目): ページに収めなかった項目の合計<br>");
    page.Write(u"　クリックまたは Enter・→ でフォルダを開く　Backspace・← で上へ　↑↓ で選択<br>");
    // The tally and the held files are separate: without a tally the two tables are missing and
    // this hint explains why, whether or not the map itself shows files.
    if (!files.tally)
        page.Write(u"　結果ファイルにはフォルダの情報だけがあります。大きなファイルとファイルの"
                   u"種類は、計測と同時に作るページ (volumetra-survey --map) に表示します。<br>");
    page.Write(
        u"<noscript><p class='note'>このページの表示にはスクリプトが必要です。</p></noscript>");
    page.Write(u"<br>");
    page.Write(u"<div id='crumbs'></div>");
    page.Write(u"<div id='where'>表示中: <span id='current'></span></div>");
    page.Write(u"<div id='panes'><div id='map'><canvas id='canvas'></canvas><div id='tip'></div>"
               u"</div><div id='listbox'><table id='list'></table></div></div>");
    page.Write(u"<div id='details'></div>");
    // Lives until the data is written, so that the table's rows and the kind numbers in the data
    // come from the same list.
    ShownKinds shown;
    if (files.tally) {
        shown = KindsShown(*files.tally);
        // A result without folders has no entry 0 to ask; the total is then 0 and the shares show
        // as "-".
        WriteLargestFiles(page, *files.tally, occupied.Count() > 0 ? occupied.At(0).total : 0);
        WriteKinds(page, shown);
    }
    WriteMapData(page, result, files, entries, files.tally ? &shown : nullptr);
    // An inline script runs as soon as the browser reaches it, so it comes after the data and the
    // elements it works on.
    WriteLines(put, MapScript());
    page.Write(u"</body>");
    page.Write(u"</html>");
    // Until this succeeds the page is not complete under its name; dropping the writer without it
    // removes the partial page.
    return page.Commit();
}
