#include "platform/Console.h"
#include "terminal/BrowseCommand.h"

int main(int argc, char** argv) {
    // Before anything else: a stop that comes while the program starts still gives the
    // terminal back in order.
    CatchStopSignals();
    return RunBrowseCommand(argc, argv);
}
