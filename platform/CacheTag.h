// Cache directory tags (https://bford.info/cachedir/): a folder holding a file CACHEDIR.TAG
// that begins with the tag's signature holds only what can be made again.
#pragma once

#include <string>

// The subfolder `name` of the open folder `folder` holds a CACHEDIR.TAG with the signature.
bool HoldsCacheTag(int folder, const std::string& name);
