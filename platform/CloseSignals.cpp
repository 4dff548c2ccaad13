/*
 * Signal handlers cannot do much, so this one only writes a byte to a pipe, and the event loop
 * finds the read end readable and drains it. Signals that arrive before a drain merge into one
 * answer.
 */
#include "platform/CloseSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace {
int writeEnd = -1;

extern "C" void NoteCloseSignal(int) {
    const int saved = errno; // the handler may interrupt code that reads errno
    const char byte = 1;
    if (writeEnd >= 0 && write(writeEnd, &byte, 1) < 0) {
        // a full pipe already holds the news
    }
    errno = saved;
}
} // namespace

int OpenCloseSignalPipe() {
    int fds[2];
    // Non-blocking at both ends: a full pipe cannot hang the handler, and draining ends at an
    // empty one.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    // Set before the handlers go in, so the first signal finds it.
    writeEnd = fds[1];
    struct sigaction action {};
    action.sa_handler = NoteCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
    return fds[0];
}

bool DrainCloseSignalPipe(int fd) {
    char buffer[64];
    bool any = false;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return any;
    }
}
