/*
 * Two sources that hand out lines from memory one after another; the second is first filled from
 * another source, and keeps the reason that source gave for ending.
 */
#include "history/ResultLines.h"

#include "support/LineStore.h"

bool StoredResultLines::Next(TextView* line, bool* cut) {
    if (at_ >= lines_.size()) return false;
    *line = lines_[at_++];
    *cut = false;
    return true;
}

HeldResultLines::HeldResultLines() : lines_(std::make_unique<LineStore>()) {}

HeldResultLines::~HeldResultLines() = default;

void HeldResultLines::ReadAll(ResultLines& source) {
    TextView line;
    bool cut = false;
    while (source.Next(&line, &cut)) {
        lines_->Add(line);
        // Only a last piece can lack its line end.
        lastCut_ = cut;
    }
    // Asked once Next has returned false, since the reason is defined only from then on.
    failure_ = source.Failure();
}

bool HeldResultLines::Next(TextView* line, bool* cut) {
    if (at_ >= lines_->size()) return false;
    *line = (*lines_)[at_++];
    *cut = lastCut_ && at_ == lines_->size();
    return true;
}
