// A folder line's figures (sizes, counts, attribute bits) as the entry table keeps them, declared
// once in kFigureColumns: the table's columns, the statements that write and read them and the
// bindings are all made from it. A new figure is one row here and one migration.
#pragma once

#include "survey/FolderInfo.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

class Statement;

enum class FigureKind {
    Size,  // a size: an integer where it is whole, else a real (no column type)
    Count, // a 32-bit count, INTEGER
    Bits,  // attribute bits, INTEGER
};

struct FigureColumn {
    const char* name; // in the entry table
    FigureKind kind;
    int since; // the history version that added it
    double FolderInfo::*size = nullptr;
    int32_t FolderInfo::*count = nullptr;
    uint32_t FolderInfo::*bits = nullptr;
};

// In the order of the entry table's columns.
inline constexpr FigureColumn kFigureColumns[] = {
    {"size", FigureKind::Size, 1, &FolderInfo::totalSize},
    {"stored", FigureKind::Size, 1, &FolderInfo::totalStoredSize},
    {"occupied", FigureKind::Size, 1, &FolderInfo::totalOccupiedSize},
    {"sub_size", FigureKind::Size, 1, &FolderInfo::subfolderSize},
    {"sub_stored", FigureKind::Size, 1, &FolderInfo::subfolderStoredSize},
    {"sub_occupied", FigureKind::Size, 1, &FolderInfo::subfolderOccupiedSize},
    {"files", FigureKind::Count, 1, nullptr, &FolderInfo::fileCount},
    {"total_files", FigureKind::Count, 1, nullptr, &FolderInfo::totalFileCount},
    {"folders", FigureKind::Count, 1, nullptr, &FolderInfo::folderCount},
    {"total_folders", FigureKind::Count, 1, nullptr, &FolderInfo::totalFolderCount},
    {"attributes", FigureKind::Bits, 1, nullptr, nullptr, &FolderInfo::attributes},
};
inline constexpr size_t kFigureCount = std::size(kFigureColumns);

// A folder line's figures and its place among its siblings: the folder it follows, 0 for the
// first.
struct Figures {
    double values[kFigureCount] = {}; // by kFigureColumns, each exactly as FolderInfo holds it
    int64_t after = 0;

    // Bit for bit, so a size that changed only in its sign or form is still kept.
    bool operator==(const Figures& other) const;
    static Figures Of(const FolderInfo& info, int64_t after);
    void Fill(FolderInfo* info) const;
    // The folder's occupied size with its subfolders.
    double Occupied() const;
};

// "after, size, …, attributes, line": the entry table's columns beside its key.
std::string EntryColumns();
// The entry table as a store of history version `version` makes it.
std::string EntryTableSql(int version);
// The statement that adds `column` to the entry table of an older store.
std::string AddFigureColumnSql(const FigureColumn& column);

// Reads `after` and the figures from the columns from `first` on, in EntryColumns' order.
void ReadFigures(const Statement& s, int first, Figures* f);
// Binds `after` and the figures to the parameters from `first` on, in EntryColumns' order.
void BindFigures(Statement& s, int first, const Figures& f);
