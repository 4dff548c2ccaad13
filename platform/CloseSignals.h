// SIGTERM, SIGINT and SIGHUP turned into readable bytes on a pipe, so an event loop can close
// the program in order (logout, kill, Ctrl-C) instead of dying mid-write.
#pragma once

// Installs the handlers; returns the pipe's read end (non-blocking), or -1 when no pipe could
// be made. Call once.
int OpenCloseSignalPipe();
// Empties the pipe; true when at least one signal had arrived.
bool DrainCloseSignalPipe(int fd);
