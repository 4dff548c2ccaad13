// The browser's growth column: each folder's occupied size now against the latest recorded
// survey of the browsed folder or of a folder above it, from the history.
#pragma once

#include "browse/BrowseTree.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The survey compared against.
struct GrowthBaseline {
    bool found = false;
    std::string date;    // its date and start, as people write them: "2026-12-16 03:02:52"
    std::string failure; // why none was found, for people: no history, no survey, a store fault
};

class GrowthColumn {
  public:
    // Reads the occupied size of every folder at and below `rootPath` (bytes, ends with "/") in
    // the latest complete survey of it or of a folder above it that holds it, from the history
    // at `historyPath` ("": the default one), which is only read. False with out->failure set
    // when there is no such survey.
    bool Load(const std::string& historyPath, const std::string& rootPath, GrowthBaseline* out);
    // `folder`'s occupied size now less then; nullopt for a file, or a folder that did not exist
    // then. Read under the tree's mutex while a survey may change it.
    std::optional<double> ChangeOf(const BrowseTree& tree, EntryIndex folder) const;

  private:
    // One folder of the survey, its subfolders side by side and sorted by name.
    struct Folder {
        double occupied = 0;
        uint32_t nameAt = 0;
        uint32_t nameSize = 0;
        uint32_t first = 0; // its first subfolder in folders_
        uint32_t count = 0;
    };
    std::string_view NameOf(const Folder& folder) const {
        return std::string_view(names_).substr(folder.nameAt, folder.nameSize);
    }
    // The subfolder `name` of `folder`'s, or nullptr.
    const Folder* Find(const Folder& folder, std::string_view name) const;

    std::vector<Folder> folders_; // the surveyed folder first; empty when nothing is loaded
    std::string names_;
};
