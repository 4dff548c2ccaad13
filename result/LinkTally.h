// Files of several hard links, counted once per survey, as du counts them: every name counts
// as a file, and a file's sizes go to the name that comes first in the result's pre-order. The
// walk meets names out of that order on several threads, so the sizes are only given once it
// is over and every line has its place; the result is then the same for any number of threads.
#pragma once

#include "support/LineStore.h"
#include "survey/FilelistAccess.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class LinkTally {
  public:
    // The files of several names in the folder whose line is `line`, which got no size for them.
    void Add(size_t line, const std::vector<FilelistAccess::LinkedFile>& files);
    bool empty() const { return names_.empty(); }
    // Moves every name's line to its place in the result: `place[line]`.
    void Renumber(const std::vector<size_t>& place);
    // Takes the names of `other`, whose lines are the result's already.
    void Take(LinkTally&& other);
    // Gives each file's sizes to the first of its names in `lines` (folder lines in pre-order
    // from `first` on, the names' lines being places there) and to the folders above it, and
    // rewrites those folders' lines. Returns how many of them it capped that were not.
    int64_t Settle(LineStore& lines, size_t first);

  private:
    struct Name {
        FilelistAccess::LinkedFile file;
        size_t line;
    };
    std::vector<Name> names_;
};
