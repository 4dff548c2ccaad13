/*
 * Passes the command line to RunMapCommand, whose result becomes the exit status.
 */
#include "cli/MapCommand.h"

int main(int argc, char** argv) {
    return RunMapCommand(argc, argv);
}
