// Reading the command-line words of the programs here.
#pragma once

#include <string>

// Takes the option `name`'s value at argv[*i], given as "NAME=VALUE" or as "NAME VALUE" (moving
// *i past the value); false when the word is another option or the value is missing.
bool TakeValue(int argc, char** argv, int* i, const std::string& name, std::string* value);
