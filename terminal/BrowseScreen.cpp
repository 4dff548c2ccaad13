/*
 * Drives the terminal through curses' global stdscr. After Start, a frame is made with Erase, Line
 * and Bar, which change only curses' memory, and Show sends the result to the terminal. Box lays a
 * window of its own over that frame and waits there for a key. Suspend and Resume lend the
 * terminal to another program in between. Apart from End, the methods count on Start having
 * succeeded.
 */
#include "terminal/BrowseScreen.h"

#include "terminal/RowText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <curses.h>

namespace {

constexpr short kBarColours = 1;

// NO_COLOR set to anything but empty asks for no colours at all.
bool ColoursWanted() {
    const char* noColour = std::getenv("NO_COLOR");
    return (noColour == nullptr || *noColour == '\0') && has_colors();
}

} // namespace

bool BrowseScreen::Start(std::string* why) {
    const char* name = std::getenv("TERM");
    // newterm returns null for a terminal it cannot drive, where initscr would end the program.
    SCREEN* screen = newterm(name, stdout, stdin);
    if (screen == nullptr) {
        *why = "the terminal " + std::string(name != nullptr ? name : "(TERM unset)") +
               " cannot be driven";
        return false;
    }
    terminal_ = screen;
    started_ = true;
    // cbreak, not raw: Ctrl-C stays a signal, which ends the browser in order.
    cbreak();
    noecho();
    // With nonl, Enter arrives as \r rather than \n, so whoever reads keys must accept \r too.
    nonl();
    keypad(stdscr, TRUE);
    // A lone Esc is told from the start of a function key's sequence by a wait of 25 ms.
    set_escdelay(25);
    curs_set(0);
    if (ColoursWanted() && start_color() == OK) {
        // The terminal's own foreground and background stay: never white on black forced.
        use_default_colors();
        init_pair(kBarColours, COLOR_GREEN, -1);
        colours_ = true;
    }
    return true;
}

void BrowseScreen::End() {
    if (!started_) return;
    started_ = false;
    curs_set(1);
    endwin();
    delscreen(static_cast<SCREEN*>(terminal_));
    terminal_ = nullptr;
}

int BrowseScreen::Height() const {
    return getmaxy(stdscr);
}

int BrowseScreen::Width() const {
    return getmaxx(stdscr);
}

ScreenKey BrowseScreen::ReadKey(int milliseconds) {
    timeout(milliseconds);
    wint_t code = 0;
    const int read = get_wch(&code);
    ScreenKey key;
    if (read == ERR) return key;
    key.none = false;
    // Characters and function keys share one int; this flag keeps KEY_UP from passing for the
    // character of the same number.
    key.function = read == KEY_CODE_YES;
    key.code = static_cast<int>(code);
    return key;
}

void BrowseScreen::Erase() {
    erase();
}

void BrowseScreen::Line(int y, std::wstring_view text, bool strong, bool selected) {
    const auto width = static_cast<size_t>(std::max(Width(), 0));
    // The last column of the last line is left alone: writing there scrolls some terminals.
    const size_t room = y == Height() - 1 && width > 0 ? width - 1 : width;
    const std::wstring shown = PadColumns(text, room);
    attr_t attributes = A_NORMAL;
    if (strong) attributes |= A_BOLD;
    if (selected) attributes |= A_REVERSE;
    attrset(attributes);
    mvaddnwstr(y, 0, shown.c_str(), static_cast<int>(shown.size()));
    attrset(A_NORMAL);
}

void BrowseScreen::Bar(int y, int x, std::string_view text) {
    if (!colours_) return;
    attron(COLOR_PAIR(kBarColours));
    mvaddnstr(y, x, text.data(), static_cast<int>(text.size()));
    attroff(COLOR_PAIR(kBarColours));
}

void BrowseScreen::Show() {
    refresh();
}

ScreenKey BrowseScreen::Box(std::wstring_view title, const std::vector<std::wstring>& lines,
                            const std::function<bool()>& giveUp) {
    const int height = Height(), width = Width();
    size_t inner = Columns(title) + 2;
    for (const std::wstring& line : lines) inner = std::max(inner, Columns(line));
    inner = std::min(inner, static_cast<size_t>(std::max(width - 4, 1)));
    // Lines that do not fit are left out: 24 rows hold 22 lines. With 17 lines the box is 19 high
    // and starts at row (24 - 19) / 2 = 2.
    const int shownLines = std::min(static_cast<int>(lines.size()), std::max(height - 2, 1));
    const int boxHeight = shownLines + 2, boxWidth = static_cast<int>(inner) + 2;
    WINDOW* frame = newwin(boxHeight, boxWidth, std::max((height - boxHeight) / 2, 0),
                           std::max((width - boxWidth) / 2, 0));
    if (frame == nullptr) return ScreenKey();
    box(frame, 0, 0);
    const std::wstring heading = FitColumns(title, inner - 2);
    mvwaddnwstr(frame, 0, 2, heading.c_str(), static_cast<int>(heading.size()));
    for (int i = 0; i < shownLines; ++i) {
        const std::wstring line = PadColumns(lines[static_cast<size_t>(i)], inner);
        mvwaddnwstr(frame, i + 1, 1, line.c_str(), static_cast<int>(line.size()));
    }
    wrefresh(frame);
    ScreenKey key;
    // A resize only redraws: the box waits on for a real key.
    while (!giveUp()) {
        key = ReadKey(200);
        if (!key.none && !key.IsKey(KEY_RESIZE)) break;
        // Forgets a resize, so that a stop by `giveUp` right after it still returns no key.
        key = ScreenKey();
    }
    delwin(frame);
    // Deleting a window does not repaint what it covered; touching stdscr makes the next refresh
    // do so.
    touchwin(stdscr);
    return key;
}

void BrowseScreen::Suspend() {
    def_prog_mode();
    endwin();
    std::fflush(stdout);
}

void BrowseScreen::Resume() {
    reset_prog_mode();
    // The other program has drawn over the screen, so curses must repaint it whole instead of
    // sending differences.
    clearok(stdscr, TRUE);
    refresh();
}
