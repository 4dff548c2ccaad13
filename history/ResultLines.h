// A result's lines as the history records them: read from a file or a pipe, or held in memory.
#pragma once

#include "platform/Text.h"

#include <cstddef>
#include <memory>
#include <string>

// The lines of a result one by one, without their ends, control characters carried as the
// UTF-16 form holds them; `cut` marks a last piece without a line end.
class ResultLines {
  public:
    virtual ~ResultLines() = default;
    virtual bool Next(TextView* line, bool* cut) = 0;
    // After Next returned false: why the lines ended early, or empty at their end.
    virtual std::string Failure() const { return std::string(); }
    // The lines are written as a survey writes them, so none needs to be kept as written.
    virtual bool Canonical() const { return false; }
    // The lines are in memory already: reading them never waits.
    virtual bool Held() const { return false; }
};

// A survey's lines held in memory (FolderSurvey::lines).
class LineStore;
class StoredResultLines : public ResultLines {
  public:
    explicit StoredResultLines(const LineStore& lines) : lines_(lines) {}
    bool Next(TextView* line, bool* cut) override;
    bool Canonical() const override { return true; }
    bool Held() const override { return true; }

  private:
    const LineStore& lines_;
    size_t at_ = 0;
};

// Another source's lines read whole into memory, with where it was cut and why it ended early.
class HeldResultLines : public ResultLines {
  public:
    HeldResultLines();
    ~HeldResultLines() override;
    // Reads every line `source` gives; may throw std::bad_alloc.
    void ReadAll(ResultLines& source);
    bool Next(TextView* line, bool* cut) override;
    std::string Failure() const override { return failure_; }
    bool Held() const override { return true; }

  private:
    std::unique_ptr<LineStore> lines_;
    size_t at_ = 0;
    bool lastCut_ = false;
    std::string failure_;
};
