// Reads a survey's result into a SurveyResult: a result file (UTF-16LE with the mark FF FE,
// CR LF) or the UTF-8 lines the surveyor prints, told apart by the mark. Lines that do not
// parse are skipped and noted with their numbers; a folder seen twice counts once.
#pragma once

#include "platform/Text.h"
#include "result/SurveyResult.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct ResultNote {
    int64_t line = 0; // 1 for the header line
    std::string text; // UTF-8, for people
};

struct ResultReadReport {
    std::string failure;           // set when the input is no result at all
    std::vector<ResultNote> notes; // the first few skipped lines and folders seen twice
    int64_t badLines = 0;          // folder lines that did not parse
    int64_t skippedBelow = 0;      // folders dropped with a bad or repeated folder above them
    int64_t duplicates = 0;        // folders seen before
    bool cutShort = false;         // fewer folders than the surveyed folder counts, or cut mid-line
};

// A folder's logical and stored sizes, kept beside a result read for its occupied sizes.
struct OtherSizes {
    double logicalTotal = 0;
    double logicalOwn = 0;
    double storedTotal = 0;
    double storedOwn = 0;
};

class ResultReader {
  public:
    static constexpr size_t kMaxNotes = 20;

    ResultReader(SurveyResult& result, SizeKind kind, ResultReadReport& report);
    // One line without its line end; lines are numbered in the order given, from 1. `cut`
    // marks the piece after the last line end: when it does not parse it is the place the
    // result was cut, not a bad line.
    void AddLine(TextView line, bool cut = false);
    // After the last line; `ended` is false when the input stopped inside a line.
    void Finish(bool ended = true);
    // Also keeps each folder's logical and stored sizes in `sizes`, by its index in the result:
    // one read serves a page that shows every size.
    void KeepOtherSizes(std::vector<OtherSizes>* sizes) { otherSizes_ = sizes; }
    // The lines are a walk's own, which names each folder once below its parent: folders are
    // taken without looking for one seen before.
    void TrustNames() { trusted_ = true; }

  private:
    void AddHeader(TextView line);
    void AddFolder(TextView line, bool lastPiece);
    void Note(const std::string& text);
    std::string PathBelow(size_t depth, TextView name) const;

    SurveyResult& result_;
    SizeKind kind_;
    ResultReadReport& report_;
    int64_t lineNumber_ = 0;
    std::vector<int32_t> chain_; // the folder at each depth along the current path
    int32_t skipBelow_ = -1;     // lines deeper than this are dropped; -1: none
    int64_t folderLines_ = 0;
    std::vector<OtherSizes>* otherSizes_ = nullptr;
    bool trusted_ = false;
};

// Reads the file at `path` whole; false when it is missing, unreadable, empty or not a result,
// with the reason in report.failure.
bool ReadResultFile(const std::string& path, SizeKind kind, SurveyResult& result,
                    ResultReadReport& report);

// The same file read once for several readers, each keeping its own size kind; `report` is the
// first reader's, which also receives the file's own failures.
bool ReadResultFile(const std::string& path, std::initializer_list<ResultReader*> readers,
                    ResultReadReport& report);
