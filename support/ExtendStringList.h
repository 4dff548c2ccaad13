// An ordered list of text lines bound to a file, with name=value look-ups and whole-file
// load and save in UTF-16LE (mark FF FE, CR LF after every line).
#pragma once

#include "support/Text.h"

#include <cstdint>
#include <vector>

class ExtendStringList {
  public:
    ExtendStringList() = default;
    ExtendStringList(const ExtendStringList&) = delete;
    ExtendStringList& operator=(const ExtendStringList&) = delete;
    virtual ~ExtendStringList() = default;

    std::vector<Text> Lines;
    Text FilePath;

    int32_t Count() const { return static_cast<int32_t>(Lines.size()); }
    Text LineAt(int32_t index) const;
    int32_t Add(const Text& line);
    int32_t Add(Text&& line);
    // Throws std::out_of_range outside 0..Count().
    void Insert(int32_t index, const Text& line);
    // Throws std::out_of_range outside 0..Count()-1.
    void Delete(int32_t index);
    Text Replace(int32_t index, const Text& line);
    void Clear() { Lines.clear(); }

    int32_t IndexOf(const Text& text) const;
    int32_t FindKey(const Text& key) const;
    Text ValueOf(const Text& key, const Text& fallback = Text()) const;
    int32_t IntValueOf(const Text& key, int32_t fallback = 0) const;
    bool SetValue(const Text& key, const Text& value);
    bool SetIntValue(const Text& key, int32_t value);

    Text JoinLines(const Text& separator) const;
    void SplitIntoLines(const Text& separator, const Text& text);

    bool LoadFromFile(const Text& path);
    // Replaces the file whole (temporary file, then rename); on failure errno tells why.
    bool SaveToFile(const Text& path);
    bool Save() { return SaveToFile(FilePath); }
};
