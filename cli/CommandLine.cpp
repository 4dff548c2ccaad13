#include "cli/CommandLine.h"

#include "platform/FileIO.h"
#include "support/PersonText.h"
#include "support/Version.h"

void Say(const std::string& program, const std::string& message) {
    WriteForPeople(2, program + ": " + message + "\n");
}

int UsageError(const std::string& program, const std::string& message, const char* usage) {
    Say(program, message);
    WriteAll(2, usage);
    return kExitUsage;
}

bool AnswersHelpOrVersion(const std::string& word, const std::string& program, const char* usage) {
    if (word == "--help" || word == "-h") {
        WriteAll(1, usage);
        return true;
    }
    if (word == "--version") {
        WriteAll(1, program + " " VOLUMETRA_VERSION "\n");
        return true;
    }
    return false;
}

bool TakeValue(int argc, char** argv, int* i, const std::string& name, std::string* value) {
    const std::string word = argv[*i];
    if (word.size() > name.size() && word.compare(0, name.size() + 1, name + "=") == 0) {
        *value = word.substr(name.size() + 1);
        return true;
    }
    if (word != name || *i + 1 >= argc) return false;
    *value = argv[++*i];
    return true;
}
