// The growth column: each folder's change since an earlier survey in the history.
#pragma once

#include "browse/BrowseTree.h"

#include <optional>
#include <string>

struct GrowthBaseline {
    bool found = false;
    std::string date;
    std::string failure;
};

class GrowthColumn {
  public:
    bool Load(const std::string& historyPath, const std::string& rootPath, GrowthBaseline* out);
    // Occupied now minus then; nullopt: the folder did not exist then.
    std::optional<double> ChangeOf(const BrowseTree& tree, EntryIndex folder) const;
};
