/*
 * Passes the calls of one walk on to a list of outputs. Prepare must come before the walk's other
 * calls: it fills wanting_, on which both WantsEntries and Entry rely.
 */
#include "survey/WalkFanOut.h"

void WalkFanOut::Prepare(size_t threads) {
    // Without this a second Prepare would list an output twice and send it each entry twice.
    wanting_.clear();
    for (WalkOutput* output : outputs_) {
        output->Prepare(threads);
        // Asked only after the output's own Prepare: a fan-out used as an output knows its answer
        // only then.
        if (output->WantsEntries()) wanting_.push_back(output);
    }
}

void WalkFanOut::OpenFolder(size_t thread, const WalkFolder& folder) {
    for (WalkOutput* output : outputs_) output->OpenFolder(thread, folder);
}

void WalkFanOut::Entry(size_t thread, const WalkEntry& entry) {
    for (WalkOutput* output : wanting_) output->Entry(thread, entry);
}

void WalkFanOut::CloseFolder(size_t thread, const WalkFolder& folder, const FolderInfo* totals,
                             const std::vector<LinkedFile>& linked) {
    for (WalkOutput* output : outputs_) output->CloseFolder(thread, folder, totals, linked);
}

void WalkFanOut::Marked(size_t thread, WalkMark mark) {
    for (WalkOutput* output : outputs_) output->Marked(thread, mark);
}

void WalkFanOut::Complete(size_t thread, WalkMark opened, int32_t depth, const FolderInfo& totals) {
    for (WalkOutput* output : outputs_) output->Complete(thread, opened, depth, totals);
}

void WalkFanOut::Join(size_t thread, WalkMark from, WalkMark to) {
    for (WalkOutput* output : outputs_) output->Join(thread, from, to);
}

void WalkFanOut::Joined() {
    for (WalkOutput* output : outputs_) output->Joined();
}
