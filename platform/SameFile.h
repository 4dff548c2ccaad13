// Whether two paths reach one file, as a save or the history would reach it, so that a program
// can refuse before it writes to tell one of its files over another.
#pragma once

#include <string>

// Whether `a` and `b` name one file. Each is resolved as a save resolves it (SaveTarget.h); a
// file that exists is known by its device and inode, one not there yet by its folder's device
// and inode and its name, so "x", "./x" and "d/../x" are one file before it is made. The null
// device, and a path that cannot be resolved (where nothing can be written), name no file.
bool NameOneFile(const std::string& a, const std::string& b);
