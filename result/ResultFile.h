// The result file: its header line, and a reader of the file in either form (UTF-16LE with the
// mark FF FE and CR LF, or UTF-8 lines with LF, names in the backslash form of
// support/EscapedText). Its folder lines are result/FolderLine's.
#pragma once

#include "platform/Clock.h"
#include "platform/FileIO.h"
#include "platform/Text.h"
#include "result/FolderLine.h"

#include <cstdint>
#include <memory>
#include <string>

// "yyyy.mm.dd,hh:nn:ss," for the start of a survey, and "hh:nn:ss" for its end: the header line
// is the two joined.
Text HeaderStart(const LocalTime& time);
Text HeaderEnd(const LocalTime& time);

struct ResultHeader {
    Text date;      // yyyy.mm.dd
    Text startTime; // hh:nn:ss
    Text endTime;   // hh:nn:ss
};

// True when `line` is a header line, "yyyy.mm.dd,hh:nn:ss,hh:nn:ss"; fills `header` when given.
bool ParseHeader(TextView line, ResultHeader* header = nullptr);

// The start and end of the survey `header` tells, in seconds since 1970, read in the local time
// zone; an end time before the start time is on the next day, as the header has no end date.
// False when the fields are not a header's or the system cannot tell the time.
bool HeaderSeconds(const ResultHeader& header, int64_t* start, int64_t* end);

// The longest line a result can hold, in bytes of either form: a surveyed folder's path is at
// most PATH_MAX bytes, a name at most 255, and each of its bytes takes at most four in the UTF-8
// form; the figures add a few hundred.
constexpr size_t kMostResultLineBytes = size_t{1} << 16;

// Reads a result file line by line in pieces, never holding more than a line and a piece.
class ResultFileReader {
  public:
    // False when the file cannot be opened, with the reason in Failure().
    bool Open(const std::string& path);
    // The next line without its end, control characters carried as in the UTF-16 form; `cut`
    // is set for a last piece that has no line end. False at the end or on a failure.
    bool Next(Text* line, bool* cut);
    // Set when reading failed or a line was longer than kMostResultLineBytes.
    const std::string& Failure() const { return failure_; }
    // Whether the file held any byte beyond its mark.
    bool Empty() const { return empty_; }

  private:
    bool Fill();
    void MakeRoom(size_t room);
    void Decode(const std::string& bytes, Text* line) const;

    FileReader file_;
    std::unique_ptr<char[]> buffer_;
    size_t room_ = 0;     // the buffer's size
    bool filled_ = false; // the last read took all the room it was given
    size_t at_ = 0;
    size_t size_ = 0;
    bool utf16_ = false;
    bool ended_ = false;
    bool empty_ = true;
    int64_t lineNumber_ = 0;
    std::string pending_; // the bytes of the line being read
    std::string failure_;
};
