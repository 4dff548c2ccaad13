/*
 * Writes a folder tree's occupied sizes over a series of surveys as an HTML page with inline SVG
 * charts. WriteTrendPage opens the file, writes the head, the top folder's large chart and the
 * legend, then lets Writer walk the tree depth first, each folder's row before its children's
 * block. Throughout, a negative value means the survey did not have the folder; the range, the
 * lines and the first and last figures all depend on that. Children are written in the order they
 * are given, so the sorting the legend promises must be done before the call.
 */
#include "report/TrendPage.h"

#include "platform/NameCodec.h"
#include "report/ComparisonText.h"
#include "report/HtmlEscaping.h"
#include "report/PageAssets.h"
#include "report/ReportPage.h"
#include "support/ControlCharacters.h"
#include "support/LineFileWriter.h"
#include "support/SizeText.h"
#include "support/TextHelpers.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// A control character of a name, as result lines carry it: raw for a link, which
// percent-encodes it, or its Control Picture for the eye.
Text Uncarried(TextView name, bool forLink) {
    // One unit is replaced by one unit, so the length and the index stay right during the loop; a
    // code of 0 means nothing is carried there.
    Text out(name);
    for (size_t i = 0; i < out.size(); ++i)
        if (const char16_t code = CarriedControl(out, i))
            out[i] = forLink ? code : ControlPicture(code);
    return out;
}

// The earliest value of a survey that had the folder, or -1 when none did. A size of 0 counts as
// present, hence the test for >= 0.
double First(const std::vector<double>& values) {
    for (double v : values)
        if (v >= 0) return v;
    return -1;
}

double Last(const std::vector<double>& values) {
    for (auto it = values.rbegin(); it != values.rend(); ++it)
        if (*it >= 0) return *it;
    return -1;
}

// Writes a coordinate with at most one decimal. Both parts come from the same rounding of ten
// times the value, so a carry reaches the whole part: 12.34 gives "12.3" and 12.96 gives "13".
void AppendNumber(Text& out, double value) {
    AppendIntText(out, static_cast<int64_t>(std::lround(value * 10) / 10));
    const int64_t tenth = std::llround(value * 10) % 10;
    if (tenth != 0) {
        out += u'.';
        AppendIntText(out, std::llabs(tenth));
    }
}

// The values as polylines in a box of `width` × `height` after a margin; a survey without the
// folder breaks the line, and a lone value shows as a dot.
void AppendLines(Text& out, const std::vector<double>& values, double left, double top,
                 double width, double height, double low, double high, double dot) {
    const size_t n = values.size();
    // Points are spread by index, not by date, from the left edge to the right one; a single
    // survey sits in the middle, which also avoids dividing by n - 1 = 0.
    auto x = [&](size_t i) {
        return n < 2 ? left + width / 2
                     : left + width * static_cast<double>(i) / static_cast<double>(n - 1);
    };
    // SVG counts y downwards, so the height is subtracted and the highest value lands on `top`.
    // When all values are equal there is no span to divide by, and the line runs through the
    // middle.
    auto y = [&](double v) {
        return high > low ? top + height - height * (v - low) / (high - low) : top + height / 2;
    };
    size_t i = 0;
    while (i < n) {
        if (values[i] < 0) {
            ++i;
            continue;
        }
        // `end` stops just past the run of present values starting at i. For 5, -1, 7, 9 the first
        // run is index 0 alone and becomes a dot; the second is indexes 2 and 3 and becomes a
        // polyline.
        size_t end = i;
        while (end < n && values[end] >= 0) ++end;
        if (end - i == 1) {
            out += u"<circle cx='";
            AppendNumber(out, x(i));
            out += u"' cy='";
            AppendNumber(out, y(values[i]));
            out += u"' r='";
            AppendNumber(out, dot);
            out += u"' fill='#0060c0'/>";
        } else {
            out += u"<polyline fill='none' stroke='#0060c0' stroke-width='1.5' points='";
            for (size_t k = i; k < end; ++k) {
                if (k > i) out += u' ';
                AppendNumber(out, x(k));
                out += u',';
                AppendNumber(out, y(values[k]));
            }
            out += u"'/>";
        }
        i = end;
    }
}

// The lowest and highest present values, both -1 when there are none. As present values are never
// negative, -1 also serves as "nothing found yet", and a first value of 0 still replaces it.
void Range(const std::vector<double>& values, double* low, double* high) {
    *low = -1;
    *high = -1;
    for (double v : values) {
        if (v < 0) continue;
        if (*low < 0 || v < *low) *low = v;
        if (v > *high) *high = v;
    }
}

Text Sparkline(const std::vector<double>& values) {
    double low, high;
    Range(values, &low, &high);
    Text out = u"<svg class='spark' width='120' height='22' viewBox='0 0 120 22'>";
    // The box of 116 × 18 leaves a margin of 2 on each side of the 120 × 22 picture, so strokes
    // and dots at the edges are not cut off.
    AppendLines(out, values, 2, 2, 116, 18, low, high, 1.5);
    out += u"</svg>";
    return out;
}

Text Chart(const std::vector<double>& values, const std::vector<Text>& when) {
    double low, high;
    Range(values, &low, &high);
    // With no present value the axis labels still need sizes, so both become 0 instead of the -1
    // marker.
    if (low < 0) low = high = 0;
    // The chart starts at 0 unless the values lie far above it.
    if (low < high * 0.5) low = 0;
    Text out = u"<svg class='chart' width='720' height='240' viewBox='0 0 720 240'>";
    out += u"<line x1='90' y1='20' x2='90' y2='200' stroke='#aaaaaa'/>";
    out += u"<line x1='90' y1='200' x2='700' y2='200' stroke='#aaaaaa'/>";
    out += u"<text class='axis' x='84' y='24' text-anchor='end'>" + SizeWithUnit(high) + u"</text>";
    out += u"<text class='axis' x='84' y='200' text-anchor='end'>" + SizeWithUnit(low) + u"</text>";
    if (!when.empty()) {
        out += u"<text class='axis' x='90' y='218'>";
        AppendHtmlText(out, when.front());
        out += u"</text><text class='axis' x='700' y='218' text-anchor='end'>";
        AppendHtmlText(out, when.back());
        out += u"</text>";
    }
    AppendLines(out, values, 100, 20, 590, 180, low, high, 3);
    // Each survey's point with its date and size on hover.
    const size_t n = values.size();
    for (size_t i = 0; i < n; ++i) {
        if (values[i] < 0) continue;
        // These formulas repeat AppendLines for the box passed above (100, 20, 590, 180) and must
        // change with it, or the hover points leave the line. 395 is 100 + 590 / 2, 110 is 20 +
        // 180 / 2 and 200 is the bottom edge.
        const double x =
            n < 2 ? 395 : 100 + 590.0 * static_cast<double>(i) / static_cast<double>(n - 1);
        const double y = high > low ? 200 - 180 * (values[i] - low) / (high - low) : 110;
        out += u"<circle cx='";
        AppendNumber(out, x);
        out += u"' cy='";
        AppendNumber(out, y);
        out += u"' r='3' fill='#0060c0'><title>";
        if (i < when.size()) AppendHtmlText(out, when[i]);
        out += u"　" + SizeWithUnit(values[i]) + u"</title></circle>";
    }
    out += u"</svg>";
    return out;
}

// The values at the first and the last survey and the change between: a folder that came after
// the first starts from 0 and is marked new, one gone by the last ends at 0 and is marked gone.
Text FirstAndLast(const std::vector<double>& values) {
    // `known` is tested first because front() and back() need a non-empty list. A gap between two
    // present values sets neither mark: 5, -1, 8 reads 5 → 8, while -1, 5, 8 reads 0 → 8 and is
    // marked new.
    const bool known = First(values) >= 0;
    const bool added = known && values.front() < 0, gone = known && values.back() < 0;
    const double first = added ? 0 : First(values), last = gone ? 0 : Last(values);
    Text out = u"　S:";
    out += first >= 0 ? SizeWithUnit(first) : u"-";
    out += u" → ";
    out += last >= 0 ? SizeWithUnit(last) : u"-";
    // A folder no survey had shows "-" at both ends, and its -1 markers count as 0 here, so the
    // change is 0.
    const double change = (last >= 0 ? last : 0) - (first >= 0 ? first : 0);
    out += u"　<span class='";
    out += change > 0 ? u"grow" : change < 0 ? u"shrink" : u"same";
    out += u"'>" + SignedSizeText(change) + u"</span>";
    if (added) out += u"　新規";
    if (gone) out += u"　削除";
    return out;
}

// Carries the running number through the recursion. One Writer must serve the whole tree, as a
// second would start at 1 again and repeat layer ids.
struct Writer {
    LineFileWriter& page;
    int64_t number = 0;

    void Folder(const TrendFolder& folder, const Text& link, int32_t depth) {
        // Leaves take a number too, though they have no layer; ids then have gaps but stay unique.
        const Text id = IntToText(++number);
        Text row;
        if (depth > 0) row += u" └ ";
        const bool open = !folder.children.empty();
        if (open)
            AppendToggle(row, false, id);
        else
            row += u"□□";
        // The closing "/" is dropped for display, except for a name that is just "/", which would
        // otherwise be empty.
        const TextView name = folder.name;
        const Text shown = Uncarried(
            name.size() > 1 && name.back() == u'/' ? name.substr(0, name.size() - 1) : name, false);
        row += u" - <a href='file://" + link + u"' target='_brank'>";
        AppendHtmlText(row, shown);
        row += u"</a>　" + Sparkline(folder.occupied) + FirstAndLast(folder.occupied) + u"　<br>";
        page.Write(row);
        if (!open) return;
        // The first level shows open; deeper ones start closed.
        if (depth == 0)
            page.Write(u"<div id='layer_" + id +
                       u"' style='display:block;position:relative' class='open'>");
        else
            page.Write(LayerOpening(false, id));
        // The colour follows the parent's depth: the top folder's children get grey, their
        // children light, alternating with the light table around the whole tree.
        page.Write(depth % 2 == 0 ? kGreyTable : kLightTable);
        for (const TrendFolder& child : folder.children) {
            // Each child extends its own copy of the parent's link, so siblings do not build on
            // each other. No separator is added here; the names must bring theirs.
            Text childLink = link;
            AppendFileUrlPath(childLink, Uncarried(child.name, true));
            Folder(child, childLink, depth + 1);
        }
        page.Write(kLayerEnd);
    }
};

} // namespace

bool WriteTrendPage(const TrendFolder& top, const std::vector<Text>& when,
                    const std::string& path) {
    LineFileWriter page;
    if (!page.Open(BytesToText(path))) return false;
    WritePageHead([&page](TextView line) { return page.Write(line); }, top.name,
                  TreePageStyle(AssetTrendCss()), true);
    page.Write(u"<body color='#ffffff'>");
    page.Write(u"<table border='0' width='100%' bgcolor='#000077'><tr><td>");
    Text line = u"<font color='#eeeeee'>　<b>- Volumetra - 推移</b>　[ ";
    if (!when.empty()) {
        AppendHtmlText(line, when.front());
        line += u" → ";
        AppendHtmlText(line, when.back());
    }
    line += u" ]</font>";
    page.Write(line);
    page.Write(u"</tr></td></table>");
    page.Write(u"<br>");
    line = u"<b>";
    AppendHtmlText(line, Uncarried(top.name, false));
    line += u"</b>　計測 ";
    AppendIntText(line, static_cast<int64_t>(when.size()));
    line += u" 回" + FirstAndLast(top.occupied) + u"<br>";
    page.Write(line);
    page.Write(Chart(top.occupied, when));
    page.Write(u"<br>");
    page.Write(u"<b>解説</b><br>");
    page.Write(
        u"　フォルダ名(クリックで表示)　占有サイズの推移　S:最初 → 最後　変化(増加の大きい順)<br>");
    page.Write(u"　■■ 配下にフォルダがある　クリックで開閉<br>");
    page.Write(u"　□□ 配下にフォルダがない<br>");
    page.Write(u"<br>");
    page.Write(kLightTable);
    Text link;
    AppendFileUrlPath(link, Uncarried(top.name, true));
    Writer{page}.Folder(top, link, 0);
    page.Write(u"</td></tr></table>");
    page.Write(u"</body>");
    page.Write(u"</html>");
    // The result is Commit's, so it comes last, once the closing tags are written.
    return page.Commit();
}
