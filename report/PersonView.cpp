#include "report/PersonView.h"

#include "result/ResultFile.h"
#include "support/PersonText.h"
#include "support/TextHelpers.h"
#include "survey/FolderInfo.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Deeper folders are indented no further and shown by name, not by their whole path.
constexpr int32_t kIndentedDepth = 64;
// The view goes to the sink in pieces of about this many bytes.
constexpr size_t kPieceBytes = size_t{1} << 16;
constexpr uint32_t kNoParent = std::numeric_limits<uint32_t>::max();

// A folder shown: only what orders it among its siblings and finds its line again; the texts
// are made from the line once for the column widths and once more when it is printed.
struct Row {
    uint32_t line = 0;
    uint32_t parent = kNoParent;
    double occupied = 0;
    // Its children, largest first, as a range of the sorted order.
    uint32_t childrenBegin = 0;
    uint32_t childrenEnd = 0;
};

// The texts of one row's columns.
struct Columns {
    Text number; // the occupied size's number and unit, apart so numbers align
    Text unit;
    Text files;
    Text folders;
};

Text Grouped(int32_t count, const Text& separator) {
    if (count < 0) return u"?";
    Text out;
    AppendGrouped(out, std::to_string(count), separator);
    return out;
}

void Fill(Columns& columns, const FolderInfo& info, const SizeSeparators& separators) {
    columns.number = SizeText(info.totalOccupiedSize, 0, columns.unit, separators);
    if (columns.number.empty()) columns.number = u"?";
    columns.files = Grouped(info.totalFileCount, separators.thousands);
    columns.folders = Grouped(info.totalFolderCount, separators.thousands);
}

// The depth of folder line `index` and its fields; false for a line that is no folder line.
bool ParseFolder(const ExtendStringList& lines, int32_t index, int32_t* depth, FolderInfo* info) {
    const Text line = lines.LineAt(index);
    TextView rest;
    if (!ReadDepth(line, depth, &rest)) return false;
    ReadFolderLineLeniently(Text(rest), info);
    return true;
}

void AppendPadded(std::string& out, const Text& text, size_t width, bool right) {
    const std::string padding(width > text.size() ? width - text.size() : 0, ' ');
    if (right) out += padding;
    out += PersonText(text);
    if (!right) out += padding;
}

// Orders every row's children the largest first (equal sizes keep the survey's name order)
// and notes where they lie in `order`; the rows at the top are the last range of it.
std::vector<uint32_t> SortChildren(std::vector<Row>& rows, uint32_t* topBegin) {
    std::vector<uint32_t> order(rows.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        if (rows[a].parent != rows[b].parent) return rows[a].parent < rows[b].parent;
        return rows[a].occupied > rows[b].occupied;
    });
    *topBegin = static_cast<uint32_t>(order.size());
    for (uint32_t at = 0; at < order.size(); ++at) {
        const uint32_t parent = rows[order[at]].parent;
        if (parent == kNoParent) {
            *topBegin = std::min(*topBegin, at);
            continue;
        }
        if (rows[parent].childrenEnd == 0) rows[parent].childrenBegin = at;
        rows[parent].childrenEnd = at + 1;
    }
    return order;
}

} // namespace

bool PersonView(const ExtendStringList& lines, int32_t maxDepth, const SizeSeparators& separators,
                const PersonViewSink& sink) {
    const Text kOccupied = u"occupied", kFiles = u"files", kFolders = u"folders";
    size_t numberWidth = 0, unitWidth = 2, filesWidth = kFiles.size(),
           foldersWidth = kFolders.size();
    std::vector<Row> rows;
    std::vector<uint32_t> open; // the row at each depth on the way down to the current line
    FolderInfo info;
    Columns columns;
    for (int32_t n = 1; n < lines.Count(); ++n) {
        int32_t depth = 0;
        if (!ParseFolder(lines, n, &depth, &info) || depth > maxDepth) continue;
        while (open.size() > static_cast<size_t>(depth)) open.pop_back();
        // A line deeper than the one before it by more than one has no parent to hang from.
        if (open.size() != static_cast<size_t>(depth)) continue;
        Fill(columns, info, separators);
        numberWidth = std::max(numberWidth, columns.number.size());
        unitWidth = std::max(unitWidth, columns.unit.size());
        filesWidth = std::max(filesWidth, columns.files.size());
        foldersWidth = std::max(foldersWidth, columns.folders.size());
        Row row;
        row.line = static_cast<uint32_t>(n);
        row.parent = open.empty() ? kNoParent : open.back();
        row.occupied = info.totalOccupiedSize;
        open.push_back(static_cast<uint32_t>(rows.size()));
        rows.push_back(row);
    }
    open = {};
    uint32_t topBegin = 0;
    const std::vector<uint32_t> order = SortChildren(rows, &topBegin);
    const size_t sizeWidth = std::max(numberWidth + 1 + unitWidth, kOccupied.size());
    numberWidth = sizeWidth - 1 - unitWidth;

    std::string out;
    AppendPadded(out, kOccupied, sizeWidth, true);
    out += "  ";
    AppendPadded(out, kFiles, filesWidth, true);
    out += "  ";
    AppendPadded(out, kFolders, foldersWidth, true);
    out += "  path\n";

    // The full path of the row in hand, down to kIndentedDepth, and where each depth's name
    // ends in it.
    std::string path;
    std::vector<size_t> pathEnds;
    // Pre-order over the sorted tree, without recursion: a deep tree is no deep stack.
    std::vector<uint32_t> pending(order.rbegin(), order.rend() - topBegin);
    while (!pending.empty()) {
        const Row& row = rows[pending.back()];
        pending.pop_back();
        int32_t depth = 0;
        ParseFolder(lines, static_cast<int32_t>(row.line), &depth, &info);
        Fill(columns, info, separators);
        AppendPadded(out, columns.number, numberWidth, true);
        out += ' ';
        AppendPadded(out, columns.unit, unitWidth, false);
        out += "  ";
        AppendPadded(out, columns.files, filesWidth, true);
        out += "  ";
        AppendPadded(out, columns.folders, foldersWidth, true);
        out += "  ";
        if (depth <= kIndentedDepth) {
            pathEnds.resize(static_cast<size_t>(depth));
            path.resize(pathEnds.empty() ? 0 : pathEnds.back());
            path += PersonText(info.name);
            pathEnds.push_back(path.size());
            out.append(2 * static_cast<size_t>(depth), ' ');
            out += path;
        } else {
            out.append(2 * static_cast<size_t>(kIndentedDepth), ' ');
            out += '[';
            out += std::to_string(depth);
            out += "] ";
            out += PersonText(info.name);
        }
        out += '\n';
        pending.insert(pending.end(), order.rbegin() + (order.size() - row.childrenEnd),
                       order.rbegin() + (order.size() - row.childrenBegin));
        if (out.size() >= kPieceBytes) {
            if (!sink(out)) return false;
            out.clear();
        }
    }
    return sink(out);
}

std::string PersonView(const ExtendStringList& lines, int32_t maxDepth,
                       const SizeSeparators& separators) {
    std::string view;
    PersonView(lines, maxDepth, separators, [&view](std::string_view piece) {
        view += piece;
        return true;
    });
    return view;
}
