#include "survey/FileTallyOutput.h"

void FileTallyOutput::Prepare(size_t threads) {
    threads_.clear();
    for (size_t i = 0; i < threads; ++i)
        threads_.push_back(std::make_unique<FileTally>(tally_.Largest()));
}

// A file counted once per hard link is left out: which of its names holds its sizes is only
// known once the walk is over.
void FileTallyOutput::Entry(size_t thread, const WalkEntry& entry) {
    if (entry.kind != WalkEntry::Kind::Stated || entry.linked) return;
    const EntryStat& stat = *entry.stat;
    threads_[thread]->Add(entry.name, stat.size, stat.storedSize, entry.occupiedSize,
                          [&entry]() -> const Text& { return entry.folder->Get(); });
}

void FileTallyOutput::Joined() {
    for (const std::unique_ptr<FileTally>& tally : threads_) tally_.Merge(*tally);
    threads_.clear();
}
