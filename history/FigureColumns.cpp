/*
 * Converts a folder's figures between FolderInfo, the Figures array and the entry table, and
 * builds the SQL that names their columns. Everything loops over kFigureColumns, so an index k
 * means the same figure in the array, the column list and the bindings. Of and Fill are inverses,
 * as are BindFigures and ReadFigures.
 */
#include "history/FigureColumns.h"

#include "history/StoreStatement.h"

#include <cstring>

namespace {

// Returns kFigureCount for an unknown name, which the static_assert below turns into a build error
// if the column is ever renamed.
constexpr size_t FigureIndex(std::string_view name) {
    for (size_t k = 0; k < kFigureCount; ++k)
        if (name == kFigureColumns[k].name) return k;
    return kFigureCount;
}

constexpr size_t kOccupiedFigure = FigureIndex("occupied");
static_assert(kOccupiedFigure < kFigureCount);

// SQLite converts nothing in a column without a type, so a size stays the integer or real it was
// bound as.
const char* ColumnType(FigureKind kind) {
    return kind == FigureKind::Size ? "" : " INTEGER";
}

} // namespace

bool Figures::operator==(const Figures& other) const {
    // Comparing bytes makes 0.0 and -0.0 differ, while a NaN equals its own copy.
    return std::memcmp(values, other.values, sizeof values) == 0 && after == other.after;
}

Figures Figures::Of(const FolderInfo& info, int64_t after) {
    Figures f;
    for (size_t k = 0; k < kFigureCount; ++k) {
        const FigureColumn& c = kFigureColumns[k];
        switch (c.kind) {
        case FigureKind::Size:
            f.values[k] = info.*c.size;
            break;
        case FigureKind::Count:
            // A double holds every 32-bit integer exactly, signed or unsigned, so counts and bits
            // survive the trip through `values` and the casts back in Fill.
            f.values[k] = info.*c.count;
            break;
        case FigureKind::Bits:
            f.values[k] = info.*c.bits;
            break;
        }
    }
    f.after = after;
    return f;
}

void Figures::Fill(FolderInfo* info) const {
    for (size_t k = 0; k < kFigureCount; ++k) {
        const FigureColumn& c = kFigureColumns[k];
        switch (c.kind) {
        case FigureKind::Size:
            info->*c.size = values[k];
            break;
        case FigureKind::Count:
            info->*c.count = static_cast<int32_t>(values[k]);
            break;
        case FigureKind::Bits:
            info->*c.bits = static_cast<uint32_t>(values[k]);
            break;
        }
    }
}

double Figures::Occupied() const {
    return values[kOccupiedFigure];
}

std::string EntryColumns() {
    std::string out = "after, ";
    for (const FigureColumn& c : kFigureColumns) out += std::string(c.name) + ", ";
    return out + "line";
}

std::string EntryTableSql(int version) {
    std::string out = "CREATE TABLE entry(survey INTEGER NOT NULL, folder INTEGER NOT NULL,"
                      " after INTEGER NOT NULL, ";
    // Leaves out columns newer than `version`; those are added by AddFigureColumnSql.
    for (const FigureColumn& c : kFigureColumns)
        if (c.since <= version) out += std::string(c.name) + ColumnType(c.kind) + " NOT NULL, ";
    // `line` alone may be NULL.
    return out + "line BLOB, PRIMARY KEY(survey, folder)) WITHOUT ROWID";
}

std::string AddFigureColumnSql(const FigureColumn& column) {
    // SQLite refuses to add a NOT NULL column without a default. The new column lands after
    // `line`, which does no harm to statements that name their columns through EntryColumns.
    return std::string("ALTER TABLE entry ADD COLUMN ") + column.name + ColumnType(column.kind) +
           " NOT NULL DEFAULT 0";
}

void ReadFigures(const Statement& s, int first, Figures* f) {
    f->after = s.Int(first);
    for (size_t k = 0; k < kFigureCount; ++k) {
        // With first = 0, `after` is column 0, the eleven figures are columns 1 to 11, and `line`
        // is 12.
        const int at = first + 1 + static_cast<int>(k);
        switch (kFigureColumns[k].kind) {
        case FigureKind::Size:
            f->values[k] = s.Size(at);
            break;
        case FigureKind::Count:
            f->values[k] = static_cast<int32_t>(s.Int(at));
            break;
        case FigureKind::Bits:
            f->values[k] = static_cast<uint32_t>(s.Int(at));
            break;
        }
    }
}

void BindFigures(Statement& s, int first, const Figures& f) {
    s.Bind(first, f.after);
    for (size_t k = 0; k < kFigureCount; ++k) {
        const int at = first + 1 + static_cast<int>(k);
        if (kFigureColumns[k].kind == FigureKind::Size)
            s.BindSize(at, f.values[k]);
        else
            s.Bind(at, static_cast<int64_t>(f.values[k]));
    }
}
