// One folder entry of a folder listing, as the walk takes it: its name and attribute bits (the
// listing sums its files' sizes itself and hands out folders alone, which have none).
#pragma once

#include "platform/NameCodec.h"
#include "platform/Text.h"

#include <cstdint>
#include <string>

struct FileAttribute {
    Text name; // ends with "/"
    int32_t attributes = 0;
};

// A folder entry's name as the system takes it: its bytes, without the trailing "/".
inline std::string FolderNameBytes(const Text& name) {
    return TextToBytes(TextView(name).substr(0, name.empty() ? 0 : name.size() - 1));
}
