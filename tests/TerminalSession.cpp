/*
 * Drives an interactive program through tmux, each call being one tmux command run by a shell
 * against the session's own socket. The constructor starts a detached server there, the methods
 * send input and read the pane back as text, and the destructor kills the server with whatever
 * still runs in it. Only the socket name is kept between calls.
 */
#include "tests/TerminalSession.h"

#include "tests/TestTree.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

// The text quoted for the shell.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    // A single quote closes the string, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

TerminalSession::TerminalSession(const std::string& command, int width, int height) {
    static std::atomic<int> sessions{0};
    // The process id separates test processes running at once, the counter the sessions within
    // one.
    socket_ = "volumetra-test-" + std::to_string(getpid()) + "-" + std::to_string(sessions++);
    // After the program: its status and what it left of the terminal's modes, then a wait so
    // that the pane stays to be read. Ctrl-C reaches the shell too, which must outlive it.
    const std::string wrapped = "trap : INT; " + command +
                                "; echo \"[exited $?]\"; stty -a | tr ' ;' '\\n\\n' | "
                                "grep -xE -- '-?(echo|icanon)' | tr '\\n' ' '; echo; "
                                "exec sleep 600";
    // Quoted twice because two shells unwrap it: the one running tmux, then the one tmux starts
    // for the pane.
    Tmux("-f /dev/null new-session -d -x " + std::to_string(width) + " -y " +
         std::to_string(height) + " " +
         Quoted("env LANG=C.UTF-8 TERM=screen sh -c " + Quoted(wrapped)));
}

TerminalSession::~TerminalSession() {
    Tmux("kill-server");
}

std::string TerminalSession::Tmux(const std::string& arguments) const {
    // Errors are dropped and the status ignored, so a failed call looks like empty output.
    return RunCommand("tmux -u -L " + socket_ + " " + arguments + " 2>/dev/null").out;
}

void TerminalSession::Keys(const std::string& keys) const {
    // Left unquoted so that the shell splits the words into separate keys.
    Tmux("send-keys -t 0 " + keys);
}

void TerminalSession::Type(const std::string& text) const {
    Tmux("send-keys -t 0 -l " + Quoted(text));
}

std::string TerminalSession::Screen(bool attributes) const {
    return Tmux(std::string("capture-pane -p -t 0") + (attributes ? " -e" : ""));
}

bool TerminalSession::WaitFor(const std::string& text, double seconds, bool present) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        // Checked before the clock, so even zero seconds gives one look.
        if ((Screen().find(text) != std::string::npos) == present) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

void TerminalSession::Resize(int width, int height) const {
    Tmux("resize-window -t 0 -x " + std::to_string(width) + " -y " + std::to_string(height));
}

int TerminalSession::ProgramPid() const {
    const std::string shell = Tmux("display-message -p -t 0 '#{pane_pid}'");
    std::ifstream children("/proc/" + std::to_string(std::atoi(shell.c_str())) + "/task/" +
                           std::to_string(std::atoi(shell.c_str())) + "/children");
    // Stays 0 when the children list is missing or empty, as once the shell has become sleep.
    int pid = 0;
    children >> pid;
    return pid;
}
