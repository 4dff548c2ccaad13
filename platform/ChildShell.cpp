#include "platform/ChildShell.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

int RunShellIn(const std::string& shell, const std::string& folder) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInt {};
    struct sigaction oldQuit {};
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    const pid_t child = fork();
    if (child == 0) {
        // The shell gets the signals' usual ends back, and a folder gone leaves it where it is.
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        if (chdir(folder.c_str()) != 0) {
            // Stays in the program's folder rather than refusing the shell.
        }
        const char* arguments[] = {shell.c_str(), nullptr};
        execv(shell.c_str(), const_cast<char* const*>(arguments));
        _exit(127);
    }
    int status = -1;
    int error = errno;
    if (child > 0) {
        int waited = 0;
        while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        if (waited < 0) {
            error = errno;
            status = -1;
        } else if (WIFEXITED(status)) {
            status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            status = 128 + WTERMSIG(status);
        }
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    errno = error;
    return status;
}
