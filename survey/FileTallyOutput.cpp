#include "survey/FileTallyOutput.h"

void FileTallyOutput::Prepare(size_t threads) {
    threads_.clear();
    for (size_t i = 0; i < threads; ++i)
        threads_.push_back(std::make_unique<FileTally>(tally_.Largest()));
}

// A file counted once per hard link is left out of the kinds, as which of its names holds its
// sizes is only known once the walk is over; it may still be among the largest, listed once.
void FileTallyOutput::Entry(size_t thread, const WalkEntry& entry) {
    if (entry.kind != WalkEntry::Kind::Stated) return;
    const EntryStat& stat = *entry.stat;
    threads_[thread]->Add(
        entry.name, stat.size, stat.storedSize, entry.occupiedSize,
        [&entry]() -> const Text& { return entry.folder->Get(); },
        FileIdentity{stat.device, stat.inode, stat.links}, !entry.linked);
}

void FileTallyOutput::Joined() {
    for (const std::unique_ptr<FileTally>& tally : threads_) tally_.Merge(*tally);
    threads_.clear();
}
