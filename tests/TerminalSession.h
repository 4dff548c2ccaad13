// A program run on a terminal of its own for a test: a detached tmux session of a fixed size on
// a server of its own, keys sent to it and its screen read back.
#pragma once

#include <string>

class TerminalSession {
  public:
    // Runs `command` (a shell command line) in a `width` x `height` terminal. When it ends, the
    // pane shows "[exited STATUS]" and the terminal's echo and icanon settings as stty tells
    // them, so that a test sees what the program left behind.
    explicit TerminalSession(const std::string& command, int width = 100, int height = 30);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Sends tmux key names ("Down", "Enter", "Space", "q"), each word one key.
    void Keys(const std::string& keys) const;
    // Sends `text` as typed, character by character.
    void Type(const std::string& text) const;
    // The screen's lines; with `attributes`, with the escapes of its colours and attributes.
    std::string Screen(bool attributes = false) const;
    // Waits until the screen holds `text` (or, with `present` false, no longer holds it), for
    // at most `seconds`; false when it never did.
    bool WaitFor(const std::string& text, double seconds = 15, bool present = true) const;
    // Makes the terminal `width` x `height`, as a window resized does.
    void Resize(int width, int height) const;
    // The program's process id (the child of the pane's shell), 0 when it is gone.
    int ProgramPid() const;

  private:
    std::string Tmux(const std::string& arguments) const;
    std::string socket_;
};
