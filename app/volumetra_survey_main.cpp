/*
 * Hands the command line to RunSurveyCommand and exits with its result.
 */
#include "app/SurveyCommand.h"

int main(int argc, char** argv) {
    return RunSurveyCommand(argc, argv);
}
