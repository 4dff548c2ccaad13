// Folder paths in the program's normal form: trimmed, ending with "/".
#pragma once

#include "platform/Text.h"

// Adds the trailing "/" a folder path needs; an empty path stays empty.
Text EnsureTrailingSeparator(const Text& path);
// TrimWide, then the trailing "/" when the text is not empty. Case is kept: Linux tells it apart.
Text NormalFolder(const Text& path);
// `folder` exactly as given (not trimmed) made absolute against `currentFolder`, ending with "/",
// without resolving links: "." components and doubled separators go, ".." stays (a link may
// stand before it).
Text AbsoluteFolder(const Text& folder, const Text& currentFolder);
