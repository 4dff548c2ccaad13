/*
 * Keeps one program name for the whole process and heads messages with it; until SetProgramName
 * runs, that name is empty.
 */
#include "cli/ProgramMessages.h"

#include "platform/FileIO.h"
#include "support/PersonText.h"

namespace {

// A function-local static is built on first use, whichever caller comes first.
std::string& Name() {
    static std::string name;
    return name;
}

} // namespace

void SetProgramName(const std::string& program) {
    Name() = program;
}

const std::string& ProgramName() {
    return Name();
}

void Say(const std::string& program, const std::string& message) {
    WriteForPeople(2, program + ": " + message + "\n");
}

void Say(const std::string& message) {
    Say(Name(), message);
}

int UsageError(const std::string& message) {
    Say(message + " (see " + Name() + " --help)");
    return kExitUsage;
}
