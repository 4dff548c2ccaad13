/*
 * Passes the command line to RunCompareCommand, whose result becomes the exit status.
 */
#include "cli/CompareCommand.h"

int main(int argc, char** argv) {
    return RunCompareCommand(argc, argv);
}
