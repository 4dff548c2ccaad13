// The listing of one folder: one entry per file or subfolder with three sizes and attribute
// bits, sortable by name, readable entry by entry or as entry lines.
#pragma once

#include "survey/FileAttribute.h"

#include <cstdint>
#include <string>
#include <vector>

class FilelistAccess {
  public:
    enum Kind : int32_t { AllEntries = 0, FilesOnly = 1, FoldersOnly = 2 };

    int32_t clusterSize = 0; // 0 or less: no rounding
    Text folderPrefix;       // the listed folder's path, from the last pattern
    FileAttribute current;   // the entry parsed last

    // Lists the entries that match `pattern`, a folder path and a wildcard; returns how many.
    int32_t ListFolder(const Text& pattern, int32_t kind);
    void SortEntries(bool caseSensitive);
    // What a walk needs of the open folder: its files' totals, and its subfolders alone as
    // entries, in SortEntries(false) order. Files are summed and not kept, so a folder of
    // 200,000 files costs little memory.
    int32_t ListForWalk(int folder, uint64_t device);
    void Clear();

    int32_t EntryCount() const { return static_cast<int32_t>(records_.size()); }
    int32_t FolderEntryCount() const { return folderCount_; }
    // 0, or why the last listing stopped short (errno of the folder's read).
    int ReadError() const { return readError_; }

    // The files of the last listing, summed while listing.
    struct FileTotals {
        double size = 0;
        double storedSize = 0;
        double occupiedSize = 0;
        int32_t count = 0;
    };
    const FileTotals& Files() const { return files_; }
    // Entry i parsed into `current`; null outside 0..EntryCount()-1.
    const FileAttribute* EntryAt(int32_t i);
    const FileAttribute* ParseEntry(const Text& line);
    Text EntryLine(int32_t i) const;
    std::vector<Text> Entries() const;

    // The smallest multiple of the cluster size not below `bytes`; 0, -1 and no clusters: as is.
    double RoundToClusters(double bytes) const;

  private:
    // Entries are kept compact and turned into texts and entry lines only on request: a
    // listing of 200,000 files must cost little beyond its system calls.
    struct Record {
        uint32_t nameStart;
        uint32_t nameLength;
        uint32_t keyStart;
        uint32_t keyLength;
        double size;
        double storedSize;
        double occupiedSize;
        int32_t attributes;
    };

    void Fill(const Record& record, FileAttribute* entry) const;
    int32_t List(int folder, uint64_t device, int32_t kind, const std::string& wildcard,
                 bool keepFiles);
    void Sort(std::vector<Record>::iterator first, std::vector<Record>::iterator last,
              bool caseSensitive);

    std::string names_; // the names' bytes, as the system gave them
    int32_t folderCount_ = 0;
    int readError_ = 0;
    std::string keys_;
    std::vector<Record> records_;
    FileTotals files_;
};
