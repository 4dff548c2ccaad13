/*
 * Passes the command line to RunHistoryCommand, whose result becomes the exit status.
 */
#include "cli/HistoryCommand.h"

int main(int argc, char** argv) {
    return RunHistoryCommand(argc, argv);
}
