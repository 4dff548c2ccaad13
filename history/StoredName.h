// Names and paths as the store keeps them: blobs of each code unit sequence as UTF-8, a lone
// surrogate as its own three bytes, so every text (carried bytes and controls included) comes
// back exactly.
#pragma once

#include "platform/Text.h"

#include <cstddef>
#include <string>
#include <vector>

std::string EncodeName(TextView text);
// Appends the text of `size` stored bytes; a damaged one throws StoreError.
void AppendDecodedName(const unsigned char* bytes, size_t size, Text& out);
Text DecodeName(const std::string& bytes);

// The parts of a surveyed folder's path by which it is interned: "/" for a path from the root,
// then each name with its "/"; "/srv/a/" gives "/", "srv/", "a/".
std::vector<Text> PathParts(TextView path);
