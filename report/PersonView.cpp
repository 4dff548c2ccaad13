#include "report/PersonView.h"

#include "support/PersonText.h"
#include "support/TextHelpers.h"
#include "survey/FolderInfo.h"

#include <algorithm>
#include <vector>

namespace {

struct Row {
    Text path;
    int32_t depth = 0;
    double occupied = 0;
    Text number; // the occupied size's number and unit, apart so numbers align
    Text unit;
    Text files;
    Text folders;
    std::vector<size_t> children;
};

Text Grouped(int32_t count, const Text& separator) {
    if (count < 0) return u"?";
    const std::string digits = std::to_string(count);
    Text out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += static_cast<char16_t>(digits[i]);
    }
    return out;
}

void AppendPadded(std::string& out, const Text& text, size_t width, bool right) {
    const std::string padding(width > text.size() ? width - text.size() : 0, ' ');
    if (right) out += padding;
    out += PersonText(text);
    if (!right) out += padding;
}

// Children of each row the largest first; equal sizes keep the survey's name order.
void SortChildren(std::vector<Row>& rows) {
    for (Row& row : rows)
        std::stable_sort(row.children.begin(), row.children.end(),
                         [&](size_t a, size_t b) { return rows[a].occupied > rows[b].occupied; });
}

} // namespace

std::string PersonView(const ExtendStringList& lines, int32_t maxDepth,
                       const SizeSeparators& separators) {
    std::vector<Row> rows;
    std::vector<size_t> roots;
    std::vector<size_t> open; // the row at each depth on the way down to the current line
    FolderInfo info;
    for (int32_t n = 1; n < lines.Count(); ++n) {
        Text rest;
        int32_t depth = 0;
        if (!TextToInt(SplitAtComma(lines.LineAt(n), &rest), &depth) || depth < 0 ||
            depth > maxDepth)
            continue;
        while (open.size() > static_cast<size_t>(depth)) open.pop_back();
        // A line deeper than the one before it by more than one has no parent to hang from.
        if (open.size() != static_cast<size_t>(depth)) continue;
        info.ParseLine(rest);
        Row row;
        row.path = (open.empty() ? Text() : rows[open.back()].path) + info.name;
        row.depth = depth;
        row.occupied = info.totalOccupiedSize;
        row.number = SizeText(info.totalOccupiedSize, 0, row.unit, separators);
        if (row.number.empty()) row.number = u"?";
        row.files = Grouped(info.totalFileCount, separators.thousands);
        row.folders = Grouped(info.totalFolderCount, separators.thousands);
        const size_t index = rows.size();
        (open.empty() ? roots : rows[open.back()].children).push_back(index);
        rows.push_back(std::move(row));
        open.push_back(index);
    }
    SortChildren(rows);

    const Text kOccupied = u"occupied", kFiles = u"files", kFolders = u"folders";
    size_t numberWidth = 0, unitWidth = 2, filesWidth = kFiles.size(),
           foldersWidth = kFolders.size();
    for (const Row& row : rows) {
        numberWidth = std::max(numberWidth, row.number.size());
        unitWidth = std::max(unitWidth, row.unit.size());
        filesWidth = std::max(filesWidth, row.files.size());
        foldersWidth = std::max(foldersWidth, row.folders.size());
    }
    const size_t sizeWidth = std::max(numberWidth + 1 + unitWidth, kOccupied.size());
    numberWidth = sizeWidth - 1 - unitWidth;

    std::string out;
    AppendPadded(out, kOccupied, sizeWidth, true);
    out += "  ";
    AppendPadded(out, kFiles, filesWidth, true);
    out += "  ";
    AppendPadded(out, kFolders, foldersWidth, true);
    out += "  path\n";

    // Pre-order over the sorted tree, without recursion: a deep tree is no deep stack.
    std::vector<size_t> pending(roots.rbegin(), roots.rend());
    while (!pending.empty()) {
        const Row& row = rows[pending.back()];
        pending.pop_back();
        AppendPadded(out, row.number, numberWidth, true);
        out += ' ';
        AppendPadded(out, row.unit, unitWidth, false);
        out += "  ";
        AppendPadded(out, row.files, filesWidth, true);
        out += "  ";
        AppendPadded(out, row.folders, foldersWidth, true);
        out += "  ";
        out.append(2 * static_cast<size_t>(row.depth), ' ');
        out += PersonText(row.path);
        out += '\n';
        pending.insert(pending.end(), row.children.rbegin(), row.children.rend());
    }
    return out;
}
