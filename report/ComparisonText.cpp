/*
 * Turns a finished comparison of two surveys into text in two forms. The summary for people lines
 * up its columns by padding and works in two steps: the comparison names the largest places, then
 * a walk over the folders finds their paths. The table for scripts is built in a single walk and
 * handed to the caller's function in pieces. Both walks feed a path builder that knows only the
 * path it stands on, so folders must arrive parents first, each subtree in one run.
 */
#include "report/ComparisonText.h"

#include "support/EscapedText.h"
#include "support/PersonText.h"
#include "support/SizeText.h"
#include "support/TextHelpers.h"

#include <cmath>
#include <cstdio>

namespace {

std::string Utf8(TextView text) {
    return PersonText(text);
}

// Code points, which is what a terminal column holds for these texts.
size_t Width(const std::string& text) {
    size_t width = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: "é" is C3 A9, two
    // bytes but width 1. Padding by size() would leave such rows short.
    for (unsigned char c : text) width += (c & 0xC0) != 0x80;
    return width;
}

// Pads on the left, so numbers line up at their last digit. Text as wide as the column or wider
// comes back whole: a long value shifts the rest of its row but is not cut.
std::string Right(const std::string& text, size_t width) {
    const size_t w = Width(text);
    return w >= width ? text : std::string(width - w, ' ') + text;
}

std::string Left(const std::string& text, size_t width) {
    const size_t w = Width(text);
    return w >= width ? text : text + std::string(width - w, ' ');
}

// to_string writes the minus itself, so only a gain needs a sign added: 3 gives "+3", -3 gives
// "-3", 0 stays "0".
std::string SignedCount(int64_t n) {
    return (n > 0 ? "+" : "") + std::to_string(n);
}

std::string SizeOf(double bytes) {
    return Utf8(SizeWithUnit(bytes, u" "));
}

const char* MarkOf(FolderStatus status) {
    switch (status) {
    case FolderStatus::New:
        return "new";
    case FolderStatus::Gone:
        return "gone";
    default:
        return "";
    }
}

// The path below the surveyed folder, "." for it, from the names along the way.
class PathBuilder {
  public:
    // ends_[d] is the length of the path down to depth d, so going to another folder is a cut and
    // an append. After "a/" and "b/" path_ is "a/b/" and ends_ is 0, 2, 4; "c/" at depth 1 cuts
    // both back to the first end and leaves "c/" with 0, 2. The depth may grow by at most one per
    // call: a skipped level would fill ends_ with zeros and lose the ancestors' names.
    void Enter(int32_t depth, TextView name) {
        if (depth == 0) {
            path_.clear();
            ends_.assign(1, 0);
            return;
        }
        ends_.resize(static_cast<size_t>(depth));
        path_.resize(ends_.back());
        path_ += name;
        ends_.push_back(path_.size());
    }
    // Without the last name's trailing "/".
    TextView Path() const {
        // The result is a view into path_, good only until the next Enter; callers convert it at
        // once.
        if (path_.empty()) return u".";
        TextView path(path_);
        if (path.back() == u'/') path.remove_suffix(1);
        return path;
    }

  private:
    Text path_;
    std::vector<size_t> ends_;
};

// A negative index means the folder is absent from that survey. The new survey is asked first, so
// the old one is read only for a folder that is gone, and at least one index must be valid.
TextView NameOf(const SurveyComparison& comparison, const ComparedFolder& folder) {
    return folder.newIndex >= 0 ? comparison.New().Name(comparison.New().At(folder.newIndex))
                                : comparison.Old().Name(comparison.Old().At(folder.oldIndex));
}

double SizeOf(const FolderInfo& info, SizeKind kind) {
    switch (kind) {
    case SizeKind::Logical:
        return info.totalSize;
    case SizeKind::Stored:
        return info.totalStoredSize;
    default:
        return info.totalOccupiedSize;
    }
}

// "%.0f" gives plain digits without exponent or decimals, where std::to_string would add six
// decimals to a double.
void AppendWhole(std::string& out, double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    out += buffer;
}

} // namespace

// The words also become column names of the table, such as "old_occupied", so a change here
// reaches the scripts that read it.
const char* SizeKindName(SizeKind kind) {
    switch (kind) {
    case SizeKind::Logical:
        return "logical";
    case SizeKind::Stored:
        return "stored";
    default:
        return "occupied";
    }
}

Text SignedSizeText(double bytes) {
    const Text sign = bytes > 0 ? u"+" : bytes < 0 ? u"-" : u"";
    return sign + SizeWithUnit(std::fabs(bytes), u" ");
}

std::string ComparisonSummary(const SurveyComparison& comparison, SizeKind kind, size_t top,
                              const std::vector<std::string>& remarks) {
    // `kind` selects the root's numbers and the headings only. Folder totals and the changes of
    // places are taken as the comparison holds them, so it has to be the kind the two results were
    // read with.
    const SurveyResult& a = comparison.Old();
    const SurveyResult& b = comparison.New();
    std::string out;
    for (const auto& [label, result] : {std::pair{"old", &a}, std::pair{"new", &b}})
        out += std::string(label) + ": " + Utf8(result->date) + " " + Utf8(result->startTime) +
               "-" + Utf8(result->endTime) + "  " + Utf8(result->root.name) + "\n";
    const size_t sizeWidth = 14, countWidth = 12;
    out += "\n" + Left("", 8) + Right(SizeKindName(kind), sizeWidth) + Right("files", countWidth) +
           Right("folders", countWidth) + "\n";
    for (const auto& [label, result] : {std::pair{"old", &a}, std::pair{"new", &b}})
        out += Left(label, 8) + Right(SizeOf(SizeOf(result->root, kind)), sizeWidth) +
               Right(std::to_string(result->root.totalFileCount), countWidth) +
               Right(std::to_string(result->root.totalFolderCount), countWidth) + "\n";
    out +=
        Left("change", 8) +
        Right(Utf8(SignedSizeText(SizeOf(b.root, kind) - SizeOf(a.root, kind))), sizeWidth) +
        Right(SignedCount(int64_t{b.root.totalFileCount} - a.root.totalFileCount), countWidth) +
        Right(SignedCount(int64_t{b.root.totalFolderCount} - a.root.totalFolderCount), countWidth) +
        "\n";
    for (const std::string& remark : remarks) out += remark + "\n";

    // `count` receives the number of all changed places, while the list stops at `top`; the
    // heading shows both, as in "10 of 42 places".
    size_t count = 0;
    const std::vector<ChangePlace> places = comparison.Places(top, &count);
    out += "\n";
    if (count == 0) {
        out += "Nothing changed.\n";
        return out;
    }
    out += "Where the space went (" + std::string(SizeKindName(kind)) + " size, " +
           std::to_string(places.size()) + " of " + std::to_string(count) + " places):\n";
    out += Right("change", 13) + Right("files", 9) + Right("new size", 13) + "  " +
           Left("mark", 5) + "path\n";

    // The paths of the listed places, found in one pass over the folders.
    std::vector<std::string> paths(places.size());
    // With `top` 0 there can be changes but no places to list, and the walk is spared.
    if (!places.empty()) {
        PathBuilder builder;
        // A folder's path is known only while the walk stands on it, so each folder is checked
        // against all listed places. Both indexes must match: folders missing from one survey can
        // share the same negative index there.
        comparison.ForEachFolder([&](const ComparedFolder& folder) {
            builder.Enter(folder.depth, NameOf(comparison, folder));
            for (size_t k = 0; k < places.size(); ++k)
                if (places[k].folder.oldIndex == folder.oldIndex &&
                    places[k].folder.newIndex == folder.newIndex)
                    paths[k] = Utf8(builder.Path());
        });
    }
    for (size_t k = 0; k < places.size(); ++k) {
        const ChangePlace& place = places[k];
        // A folder that is gone has no entry in the new survey to look up, so its new size shows
        // as "-".
        const std::string newSize =
            place.folder.newIndex >= 0 ? SizeOf(b.At(place.folder.newIndex).total) : "-";
        out += Right(Utf8(SignedSizeText(place.sizeChange)), 13) +
               Right(SignedCount(place.fileChange), 9) + Right(newSize, 13) + "  " +
               Left(MarkOf(place.folder.status), 5) + paths[k] + "\n";
    }
    return out;
}

bool WriteComparisonTable(const SurveyComparison& comparison, SizeKind kind,
                          const std::function<bool(const std::string&)>& write) {
    const std::string size = SizeKindName(kind);
    std::string out = "status\told_" + size + "\tnew_" + size + "\tdelta_" + size +
                      "\told_files_total\tnew_files_total\tdelta_files_total"
                      "\told_folders_total\tnew_folders_total\tpath\n";
    // Indexed by the numeric value of FolderStatus, so the order here must follow the enum's.
    static const char* const kStatus[] = {"same", "changed", "new", "gone"};
    PathBuilder builder;
    bool ok = true;
    comparison.ForEachFolder([&](const ComparedFolder& folder) {
        // The callback returns nothing and cannot end the walk; after a failed write the remaining
        // folders are passed over without work.
        if (!ok) return;
        builder.Enter(folder.depth, NameOf(comparison, folder));
        const ResultFolder* a =
            folder.oldIndex >= 0 ? &comparison.Old().At(folder.oldIndex) : nullptr;
        const ResultFolder* b =
            folder.newIndex >= 0 ? &comparison.New().At(folder.newIndex) : nullptr;
        out += kStatus[static_cast<int>(folder.status)];
        out += '\t';
        // A side without the folder leaves its field empty but keeps the tab, so a row always has
        // ten fields. The change counts the missing side as 0: a new folder of 500 bytes gives an
        // empty field, 500 and 500.
        if (a) AppendWhole(out, a->total);
        out += '\t';
        if (b) AppendWhole(out, b->total);
        out += '\t';
        AppendWhole(out, (b ? b->total : 0) - (a ? a->total : 0));
        out += '\t';
        if (a) out += std::to_string(a->totalFiles);
        out += '\t';
        if (b) out += std::to_string(b->totalFiles);
        out += '\t';
        out += std::to_string(int64_t{b ? b->totalFiles : 0} - (a ? a->totalFiles : 0));
        out += '\t';
        if (a) out += std::to_string(a->totalFolders);
        out += '\t';
        if (b) out += std::to_string(b->totalFolders);
        out += '\t';
        AppendEscapedUtf8(out, builder.Path());
        out += '\n';
        // Checked only after a full line, so a piece handed to `write` ends at a line end. At 64
        // KiB the buffer is passed on and reused, which keeps memory flat for large trees.
        if (out.size() >= (size_t{1} << 16)) {
            ok = write(out);
            out.clear();
        }
    });
    // Sends what is left, the header at least if nothing was flushed before. After a failure
    // `write` is not called again.
    return ok && write(out);
}
