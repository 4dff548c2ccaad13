// An ordered list of text lines bound to a file, with name=value look-ups and whole-file
// load and save in UTF-16LE (mark FF FE, CR LF after every line).
#pragma once

#include "platform/Text.h"
#include "support/LineStore.h"

#include <cstdint>

class ExtendStringList {
  public:
    ExtendStringList() = default;
    ExtendStringList(const ExtendStringList&) = delete;
    ExtendStringList& operator=(const ExtendStringList&) = delete;
    virtual ~ExtendStringList() = default;

    LineStore Lines;
    Text FilePath;

    int32_t Count() const { return static_cast<int32_t>(Lines.size()); }
    Text LineAt(int32_t index) const;
    int32_t Add(TextView line);
    // Throws std::out_of_range outside 0..Count().
    void Insert(int32_t index, TextView line);
    Text Replace(int32_t index, TextView line);
    void Clear() { Lines.clear(); }

    int32_t IndexOf(const Text& text) const;
    int32_t FindKey(const Text& key) const;
    Text ValueOf(const Text& key, const Text& fallback = Text()) const;
    int32_t IntValueOf(const Text& key, int32_t fallback = 0) const;
    bool SetValue(const Text& key, const Text& value);
    bool SetIntValue(const Text& key, int32_t value);

    void SplitIntoLines(const Text& separator, const Text& text);

    // False when the file cannot be opened or read, or is too large to hold (errno ENOMEM);
    // the list is then empty.
    bool LoadFromFile(const Text& path);
    // Replaces the file whole (temporary file, then rename), written block by block; on
    // failure errno tells why and the old file stays.
    bool SaveToFile(const Text& path);
    bool Save() { return SaveToFile(FilePath); }
};
