#include "cli/SurveyCommand.h"
#include "platform/Console.h"

int main(int argc, char** argv) {
    // Before anything else: a stop that comes while the program starts still ends the survey in
    // order, with its partial result written, instead of killing it with nothing written.
    CatchStopSignals();
    return RunSurveyCommand(argc, argv);
}
