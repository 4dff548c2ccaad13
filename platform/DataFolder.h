// Folders the program makes for its own files: the settings and the survey history.
#pragma once

#include <string>

// Creates `folder` and its missing parents, each only for this user (0700); true when it is a
// folder afterwards.
bool MakeDataFolders(const std::string& folder);
