// What the tests of ncdu's export format share: a tree of hostile entries and the folder lines
// of the result files made from it.
#pragma once

#include "tests/TestTree.h"

#include <string>

// The folder lines of a result file (UTF-16LE), its header line and mark left out.
std::string FolderLines(const TestTree& tree, const std::string& relative);
// The folder lines as volumetra-survey prints them (UTF-8, names in the backslash form).
std::string Utf8Lines(const TestTree& tree, const std::string& relative);
// The program is on the path.
bool Have(const char* program);
// The test tree in t/: hostile names, links, hard links, a sparse file, a FIFO, a read-only
// folder, siblings that only letter case orders; `oddBytes`: a name that is no UTF-8. No link
// to a folder: ncdu's export cannot tell one.
void MakeHostileTree(const TestTree& tree, bool oddBytes);
