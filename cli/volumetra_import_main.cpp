/*
 * Passes the command line to RunImportCommand, whose result becomes the exit status.
 */
#include "cli/ImportCommand.h"

int main(int argc, char** argv) {
    return RunImportCommand(argc, argv);
}
