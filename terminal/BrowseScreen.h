// The terminal while the browser runs: ncursesw in cbreak mode with keys decoded, lines drawn
// as wide text, boxes that wait for a key, and the terminal given back on every way out.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A key read: a character typed, or one of curses' function keys (KEY_UP...).
struct ScreenKey {
    bool none = true; // nothing came within the wait
    bool function = false;
    int code = 0;

    bool Is(wchar_t character) const { return !none && !function && code == character; }
    bool IsKey(int key) const { return !none && function && code == key; }
};

class BrowseScreen {
  public:
    BrowseScreen() = default;
    BrowseScreen(const BrowseScreen&) = delete;
    BrowseScreen& operator=(const BrowseScreen&) = delete;
    // Gives the terminal back.
    ~BrowseScreen() { End(); }

    // Takes the terminal: false with `why` when it cannot be driven. Colours only without
    // NO_COLOR, and on the terminal's own background.
    bool Start(std::string* why);
    // Gives the terminal back as it was; again is harmless.
    void End();

    int Height() const;
    int Width() const;
    // Waits up to `milliseconds` for a key.
    ScreenKey ReadKey(int milliseconds);

    void Erase();
    // Line `y` from column 0: `text` cut or padded to the width; `strong` bold, `selected`
    // in reverse video.
    void Line(int y, std::wstring_view text, bool strong = false, bool selected = false);
    // Writes `text` at `x` of line `y` in the bar's colour (none without colours).
    void Bar(int y, int x, std::string_view text);
    void Show();

    // A framed box of `lines` under `title` in the middle of the screen, until a key comes
    // (that key) or `giveUp` says to stop waiting (no key).
    ScreenKey Box(std::wstring_view title, const std::vector<std::wstring>& lines,
                  const std::function<bool()>& giveUp);

    // Leaves the screen to a program that uses the terminal, and takes it back after.
    void Suspend();
    void Resume();

  private:
    bool started_ = false;
    bool colours_ = false;
    void* terminal_ = nullptr; // curses' SCREEN
};
