/*
 * Writes the comparison of two surveys as an HTML tree whose branches fold. The folders are walked
 * twice: the first walk finds the largest change, which scales the bars, and the numbers of the
 * rows that must start open; the second writes the rows. Both walks count rows from 1, so they
 * must meet the folders in the same order, parents before their subfolders. In the second walk
 * each row is held back until the next folder's depth tells whether a layer opens or closes after
 * it.
 */
#include "report/ComparisonPage.h"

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
#include <vector>

namespace {

constexpr double kBarWidth = 200; // pixels for the largest change on the page

struct Sides {
    const ResultFolder* old = nullptr;
    const ResultFolder* now = nullptr;
    // A missing side counts as 0: a new folder changes by its whole total, and a gone one that
    // held 300 changes by -300.
    double Change() const { return (now ? now->total : 0) - (old ? old->total : 0); }
};

// A negative index leaves that side null, which marks the folder as absent from that survey. The
// pointers refer into the comparison and own nothing.
Sides SidesOf(const SurveyComparison& comparison, const ComparedFolder& folder) {
    Sides sides;
    if (folder.oldIndex >= 0) sides.old = &comparison.Old().At(folder.oldIndex);
    if (folder.newIndex >= 0) sides.now = &comparison.New().At(folder.newIndex);
    return sides;
}

// The newer survey's name wins. At least one index must be valid, since the old one is used
// unchecked when the new one is negative.
TextView NameOf(const SurveyComparison& comparison, const ComparedFolder& folder) {
    return folder.newIndex >= 0 ? comparison.New().Name(comparison.New().At(folder.newIndex))
                                : comparison.Old().Name(comparison.Old().At(folder.oldIndex));
}

// A control character of a name, as result lines carry it (0xDC00 + code): raw for a link,
// which percent-encodes it, or its Control Picture for the eye.
Text Uncarried(TextView name, bool forLink) {
    Text out(name);
    // One unit replaces one unit, so the length stays the same and the loop can edit in place.
    for (size_t i = 0; i < out.size(); ++i)
        if (const char16_t code = CarriedControl(out, i))
            out[i] = forLink ? code : ControlPicture(code);
    return out;
}

bool SameFolder(const ComparedFolder& a, const ComparedFolder& b) {
    return a.oldIndex == b.oldIndex && a.newIndex == b.newIndex;
}

} // namespace

// `kind` only chooses the label in the legend; the totals are shown as the comparison holds them.
bool WriteComparisonPage(const SurveyComparison& comparison, SizeKind kind, size_t top,
                         const std::string& path) {
    // First pass: the largest change, and the rows on the way to the top places.
    const std::vector<ChangePlace> places = comparison.Places(top);
    double largest = 0;
    std::vector<int64_t> openRows;
    {
        std::vector<int64_t> ancestors;
        int64_t row = 0;
        comparison.ForEachFolder([&](const ComparedFolder& folder) {
            largest = std::max(largest, std::fabs(SidesOf(comparison, folder).Change()));
            // Cutting to the folder's depth leaves just the row numbers of its ancestors: after a
            // folder at depth 3, one at depth 1 keeps only the root's. A top place's own number is
            // not added, so its row is visible but its own layer stays closed unless a deeper
            // place needs it.
            ancestors.resize(static_cast<size_t>(folder.depth));
            for (const ChangePlace& place : places)
                if (SameFolder(place.folder, folder))
                    openRows.insert(openRows.end(), ancestors.begin(), ancestors.end());
            ancestors.push_back(++row);
        });
        // Sorted for the binary search in `finish`; places that share ancestors leave duplicates,
        // which do no harm there.
        std::sort(openRows.begin(), openRows.end());
    }

    LineFileWriter page;
    if (!page.Open(BytesToText(path))) return false;
    const SurveyResult& a = comparison.Old();
    const SurveyResult& b = comparison.New();
    WritePageHead([&page](TextView line) { return page.Write(line); }, b.root.name,
                  TreePageStyle(AssetComparisonCss()), true);
    page.Write(u"<body color='#ffffff'>");
    page.Write(u"<table border='0' width='100%' bgcolor='#000077'><tr><td>");
    Text line = u"<font color='#eeeeee'>　<b>- Volumetra - 比較結果</b>　[ ";
    line += a.date + u"　" + a.endTime + u" → " + b.date + u"　" + b.endTime + u" ]</font>";
    page.Write(line);
    page.Write(u"</tr></td></table>");
    page.Write(u"<br>");
    page.Write(u"<b>解説</b><br>");
    line = u"　フォルダ名(クリックで表示)　S:";
    line += kind == SizeKind::Logical  ? u"論理サイズ"
            : kind == SizeKind::Stored ? u"格納サイズ"
                                       : u"占有サイズ";
    line += u"(前回 → 今回)　変化<br>";
    page.Write(line);
    page.Write(u"　<span class='bar grow' style='width:20px'></span> <span class='grow'>+</span> "
               u"増加　<span class='bar shrink' style='width:20px'></span> <span "
               u"class='shrink'>-</span> 減少　<span class='mark new'>新規</span> 新しいフォルダ　"
               u"<span class='mark gone'>削除</span> なくなったフォルダ<br>");
    page.Write(u"　■■ 配下にフォルダがある　クリックで開閉<br>");
    page.Write(u"　□□ 配下にフォルダがない<br>");
    if (a.root.name != b.root.name) {
        line = u"　前回の計測フォルダ: ";
        AppendHtmlText(line, a.root.name);
        line += u"<br>";
        page.Write(line);
    }
    page.Write(u"<br>");
    page.Write(kLightTable);

    // Each row is written once the next one shows whether it has subfolders.
    Text link;
    // Length of `link` after each name on the current path, by depth. Measured on the escaped
    // text, since percent-encoding makes it longer than the names.
    std::vector<size_t> nameEnds;
    Text row;
    bool pending = false;
    ComparedFolder held;
    Text heldRow;
    int64_t number = 0;
    // Writes the held row, then opens or closes layers. It must run before `number` goes up, while
    // that is still the held row's number.
    auto finish = [&](int32_t nextDepth) {
        const bool hasSubfolders = nextDepth > held.depth;
        const Text id = IntToText(number);
        row.clear();
        if (held.depth > 0) row += u" └ ";
        if (hasSubfolders)
            AppendToggle(row, false, id);
        else
            row += u"□□";
        row += heldRow;
        page.Write(row);
        if (hasSubfolders) {
            if (std::binary_search(openRows.begin(), openRows.end(), number))
                page.Write(u"<div id='layer_" + id +
                           u"' style='display:block;position:relative' class='open'>");
            else
                page.Write(LayerOpening(false, id));
            // Bands alternate by depth: the root's row is on the light table, depth 1 on grey,
            // depth 2 on light again.
            page.Write(held.depth % 2 == 0 ? kGreyTable : kLightTable);
        } else {
            // Going from depth 3 to depth 1 closes two layers; a sibling at the same depth closes
            // none.
            for (int32_t k = nextDepth; k < held.depth; ++k) page.Write(kLayerEnd);
        }
    };
    comparison.ForEachFolder([&](const ComparedFolder& folder) {
        if (pending) finish(folder.depth);
        ++number;
        const TextView name = NameOf(comparison, folder);
        nameEnds.resize(static_cast<size_t>(folder.depth));
        // Cuts the link back to the parent's part before this name is added: after "/" and
        // "home/", a sibling "etc/" starts again from "/".
        link.resize(nameEnds.empty() ? 0 : nameEnds.back());
        AppendFileUrlPath(link, Uncarried(name, true));
        nameEnds.push_back(link.size());

        const Sides sides = SidesOf(comparison, folder);
        // The last character is dropped for display, but a name of one character is kept whole so
        // that the row is not blank.
        const Text shown =
            Uncarried(name.size() > 1 ? name.substr(0, name.size() - 1) : name, false);
        heldRow.clear();
        if (sides.now) {
            heldRow += u" - <a href='file://";
            heldRow += link;
            heldRow += u"' target='_brank'>";
            AppendHtmlText(heldRow, shown);
            heldRow += u"</a>";
        } else {
            // Gone: nothing left to open.
            heldRow += u" - <span class='gonename'>";
            AppendHtmlText(heldRow, shown);
            heldRow += u"</span>";
        }
        heldRow += u"　S:";
        // A dash, not a zero size, tells a folder that was absent from one that was empty.
        heldRow += sides.old ? SizeWithUnit(sides.old->total) : u"-";
        heldRow += u" → ";
        heldRow += sides.now ? SizeWithUnit(sides.now->total) : u"-";
        const double change = sides.Change();
        const TextView direction = change > 0 ? u"grow" : u"shrink";
        heldRow += u"　<span class='";
        heldRow += change == 0 ? u"same" : direction;
        heldRow += u"'>";
        heldRow += SignedSizeText(change);
        heldRow += u"</span>";
        if (change != 0 && largest > 0) {
            // With a largest change of 1000, a change of -250 gets 50 pixels; a change of 1 would
            // round to 0 and is raised to 1 so that it still shows.
            const double width = std::max(1.0, std::round(kBarWidth * std::fabs(change) / largest));
            heldRow += u" <span class='bar ";
            heldRow += direction;
            heldRow += u"' style='width:";
            AppendIntText(heldRow, static_cast<int64_t>(width));
            heldRow += u"px'></span>";
        }
        if (folder.status == FolderStatus::New) heldRow += u" <span class='mark new'>新規</span>";
        if (folder.status == FolderStatus::Gone) heldRow += u" <span class='mark gone'>削除</span>";
        heldRow += u"　<br>";
        // Copied, because `finish` needs the depth during the next call, when this reference may
        // no longer hold.
        held = folder;
        pending = true;
    });
    // The last row has no successor; depth 0 closes every layer still open. With no folders at
    // all, nothing is pending and no row is written.
    if (pending) finish(0);

    page.Write(u"</td></tr></table>");
    page.Write(u"</body>");
    page.Write(u"</html>");
    return page.Commit();
}
