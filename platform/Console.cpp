#include "platform/Console.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The signal may land on any thread, so the flag is an atomic (lock-free, hence safe in a handler)
// rather than a volatile sig_atomic_t, which is only safe within one thread.
std::atomic<int> stopSignalled{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void NoteStopSignal(int) {
    stopSignalled.store(1, std::memory_order_relaxed);
}
} // namespace

bool IsTerminal(int fd) {
    return isatty(fd) == 1;
}

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A mask inherited blocked would hold a stop back for the whole survey.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

bool StopSignalled() {
    return stopSignalled.load(std::memory_order_relaxed) != 0;
}

std::string CurrentFolder() {
    std::string path(4096, '\0');
    while (getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE) return std::string();
        path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    return path;
}

int FolderProblem(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::string ReasonText(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);
}
