/*
 * Splits a value off an option word in either spelling.
 */
#include "cli/Arguments.h"

bool TakeValue(int argc, char** argv, int* i, const std::string& name, std::string* value) {
    const std::string word = argv[*i];
    // A bare "NAME=" is taken too, with an empty value.
    if (word.size() > name.size() && word.compare(0, name.size() + 1, name + "=") == 0) {
        *value = word.substr(name.size() + 1);
        return true;
    }
    if (word != name || *i + 1 >= argc) return false;
    *value = argv[++*i];
    return true;
}
