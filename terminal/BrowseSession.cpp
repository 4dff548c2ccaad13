/*
 * Runs the browser's loop: take in what the surveys did, draw, wait briefly for a key, act on it,
 * until q or a stop signal. The tree is shared with surveys that may still be filling it, so it is
 * read and changed here under its mutex. Key handlers mostly change the folder, filter, order or
 * selection and mark the rows stale; the next Draw makes the rows again from the tree. Deleting
 * and surveying again wait until no survey runs. Messages for the user go through one string that
 * Draw puts above the bottom line.
 */
#include "terminal/BrowseSession.h"

#include "browse/EntryOrder.h"
#include "browse/EntryRemoval.h"
#include "browse/GrowthBaseline.h"
#include "platform/ChildShell.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/LinkTarget.h"
#include "platform/NameCodec.h"
#include "platform/Utf8.h"
#include "support/PersonText.h"
#include "terminal/BrowseScreen.h"
#include "terminal/RowText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <curses.h>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr int kPollMilliseconds = 200; // the figures refresh five times a second while surveying
constexpr size_t kBarWidth = 10;
constexpr wchar_t kEscape = 27;

const char kProgram[] = "volumetra-browse";

// Nothing ties this text to Handle: a key changed there must be changed here by hand. Its 17 lines
// need 19 rows with the frame, and Box drops the last ones on a lower screen.
const std::vector<std::wstring> kKeyHelp = {
    L"up, down, k, j      move",
    L"PgUp, PgDn          move a page",
    L"Home, End           first, last row",
    L"right, Enter, l     open the folder",
    L"left, h, Backspace  back up to the folder above",
    L"s  n  C  M          sort by size, name, count, time (again: reverse)",
    L"a                   occupied or logical size",
    L"/                   show names that hold a text (Esc: all)",
    L"i                   about the selected entry",
    L"space               mark or unmark, and move down",
    L"d                   delete the selected or the marked entries",
    L"t                   move them to the trash",
    L"r                   survey the selected folder again",
    L"b                   a shell in this folder",
    L"g                   growth since the last survey in the history",
    L"?                   these keys",
    L"q                   quit",
};

// Holds the screen, the setup and the tree by reference, so all three must outlive it, and
// setup.tree must not be null. The handlers run one at a time from Run; the tree is what they
// share with a running survey.
class Session {
  public:
    Session(BrowseScreen& screen, const BrowseSetup& setup)
        : screen_(screen), setup_(setup), tree_(*setup.tree) {
        message_ = setup.note;
    }

    void Run();

  private:
    bool Surveying() const;
    void Poll();
    void Rebuild();
    void Draw();
    void DrawRow(int y, size_t row, double largest, double whole);
    std::wstring HeaderText() const;
    std::wstring BottomText() const;
    int RowsShown() const;
    void Handle(const ScreenKey& key);
    void Move(long step);
    void Open();
    void Up();
    void Sort(SortKey key);
    void EditFilter();
    void Info();
    void Mark();
    void Remove(bool toTrash);
    void Refresh();
    void Shell();
    void Growth();
    bool ActionsAllowed(const char* what);
    bool Ask(const std::wstring& question);
    void CountUnreadable();
    // Gives kNoEntry when there are no rows, so callers test for it before they use the index with
    // the tree.
    EntryIndex Selected() const { return selected_ < rows_.size() ? rows_[selected_] : kNoEntry; }

    BrowseScreen& screen_;
    const BrowseSetup& setup_;
    BrowseTree& tree_;
    EntryIndex folder_ = kNoEntry;
    // The shown folder's entries after filter and sort. They can lag behind the tree until Rebuild
    // runs.
    std::vector<EntryIndex> rows_;
    // A position in rows_, not an entry: after a new sort the same number means another entry,
    // which is why keep_ exists.
    size_t selected_ = 0;
    size_t top_ = 0;
    EntryIndex keep_ = kNoEntry; // the entry to keep selected when the rows are made again
    EntryOrder order_;
    std::string filter_;
    // Marks from every folder visited, not just the one shown. Each entry here also carries
    // EntryFlag::Marked, which DrawRow reads, so list and flag must change together.
    std::vector<EntryIndex> marked_;
    std::string message_;
    bool quit_ = false;
    // Asks the next Draw to call Rebuild. Whatever changes the folder, the filter, the order or
    // the tree's entries has to set it.
    bool stale_ = true;
    bool ended_ = false; // the first survey's end was taken in
    int64_t unreadable_ = 0;
    // Set from Refresh until Poll sees the survey finished; while it runs, Surveying() is true and
    // a second one is refused.
    std::unique_ptr<TreeSurvey> refresh_;
    bool growth_ = false;
    bool growthLoaded_ = false;
    GrowthColumn column_;
    GrowthBaseline baseline_;
};

std::wstring Wide(const std::string& utf8) {
    return ScreenText(utf8);
}

bool Session::Surveying() const {
    return (setup_.survey != nullptr && !setup_.survey->Finished()) ||
           (refresh_ != nullptr && !refresh_->Finished());
}

// Takes in what the surveys did since the last look.
void Session::Poll() {
    // Entries and sizes change under a running survey, so the rows are made and sorted again at
    // each turn of the loop.
    if (Surveying()) stale_ = true;
    if (setup_.survey != nullptr && !ended_ && setup_.survey->Finished()) {
        ended_ = true;
        // The survey may have added entries between the last poll and its end; Surveying() no
        // longer asks for the rebuild that shows them.
        stale_ = true;
        setup_.survey->WaitFor();
        if (setup_.surveyEnded) {
            const std::string said = setup_.surveyEnded();
            if (!said.empty()) message_ = said;
        }
        // Runs after the lock-free part above, as CountUnreadable takes the tree's mutex itself.
        CountUnreadable();
    }
    if (refresh_ != nullptr && refresh_->Finished()) {
        // The survey is waited for before it is destroyed on the next line.
        refresh_->WaitFor();
        refresh_.reset();
        // The survey's own message goes with it; another said meanwhile stays.
        if (message_.rfind("surveying ", 0) == 0) message_.clear();
        stale_ = true;
        CountUnreadable();
    }
}

// Folders below the root that could not be read, once the tree holds still.
void Session::CountUnreadable() {
    std::lock_guard lock(tree_.Mutex());
    unreadable_ = 0;
    if (tree_.Root() == kNoEntry) return;
    // The walk keeps its own stack instead of recursing, so a very deep tree cannot exhaust the
    // call stack. Children hang on a list from `first` through `next`, and kNoEntry ends it.
    std::vector<EntryIndex> open{tree_.Root()};
    while (!open.empty()) {
        const EntryIndex e = open.back();
        open.pop_back();
        const BrowseEntry& entry = tree_.At(e);
        if (entry.IsFolder() && entry.Is(EntryFlag::Unreadable)) ++unreadable_;
        for (EntryIndex child = entry.first; child != kNoEntry; child = tree_.At(child).next)
            if (tree_.At(child).IsFolder()) open.push_back(child);
    }
}

// Makes the current folder's rows again; the caller holds the tree's mutex.
void Session::Rebuild() {
    if (folder_ == kNoEntry) folder_ = tree_.Root();
    // The tree has no root yet. stale_ stays true, so the next Draw tries again.
    if (folder_ == kNoEntry) return;
    // An entry set by Up or Sort comes first; otherwise the one selected now is followed. If it
    // grows from row 3 to the top of a list sorted by size, selected_ goes from 3 to 0 with it.
    if (keep_ == kNoEntry) keep_ = Selected();
    tree_.EntriesOf(folder_, rows_);
    KeepMatching(tree_, rows_, filter_);
    SortEntries(tree_, rows_, order_);
    if (keep_ != kNoEntry) {
        const auto found = std::find(rows_.begin(), rows_.end(), keep_);
        if (found != rows_.end()) selected_ = static_cast<size_t>(found - rows_.begin());
    }
    keep_ = kNoEntry;
    // When the kept entry is gone the position stays, cut to the last row: with selected_ 4 and 3
    // rows left it becomes 2.
    if (selected_ >= rows_.size()) selected_ = rows_.empty() ? 0 : rows_.size() - 1;
    stale_ = false;
}

int Session::RowsShown() const {
    // The header and the bottom line take two rows and a message a third: 24 rows leave 22, or 21
    // with a message. The minimum of 1 keeps paging and scrolling working on a tiny terminal.
    return std::max(screen_.Height() - 2 - (message_.empty() ? 0 : 1), 1);
}

std::wstring Session::HeaderText() const {
    std::wstring text = Wide(kProgram) + L"  ";
    text += folder_ == kNoEntry ? L"" : ShownName(tree_.PathOf(folder_));
    if (growth_ && baseline_.found) text += L"  (growth since " + Wide(baseline_.date) + L")";
    return text;
}

// Reads the tree without locking: Draw calls it with the mutex held, as it does HeaderText and
// DrawRow.
std::wstring Session::BottomText() const {
    std::string text;
    if (folder_ != kNoEntry) {
        const BrowseEntry& here = tree_.At(folder_);
        text = " Total " + SizeShown(ShownSize(here, order_.logical)) + " (" +
               (order_.logical ? "logical" : "occupied") + "), " + CountShown(here.files) +
               " files, " + CountShown(here.folders) + " folders";
    }
    if (Surveying()) {
        const TreeSurvey* running =
            refresh_ != nullptr && !refresh_->Finished() ? refresh_.get() : setup_.survey;
        text += "  surveying: " +
                CountShown(static_cast<uint64_t>(running->survey().FoldersSurveyed())) +
                " folders, " +
                CountShown(static_cast<uint64_t>(running->survey().FilesSurveyed())) + " files";
    }
    if (tree_.readOnly) text += "  read-only";
    if (!marked_.empty()) {
        double sum = 0;
        // Adds occupied sizes even when logical ones are shown, the same figure Remove gives in
        // its question.
        for (const EntryIndex e : marked_) sum += tree_.At(e).occupiedSize;
        text += "  marked " + CountShown(marked_.size()) + ": " + SizeShown(sum);
    }
    // unreadable_ is counted only once the tree holds still, so during the first survey the
    // survey's own running count is shown. While a folder is surveyed again, the former count
    // stays until Poll counts anew.
    const int64_t unreadable = Surveying() && setup_.survey != nullptr && !setup_.survey->Finished()
                                   ? setup_.survey->UnreadableFolders()
                                   : unreadable_;
    if (unreadable > 0)
        text += "  unreadable folders: " + CountShown(static_cast<uint64_t>(unreadable));
    if (!filter_.empty()) text += "  filter: " + filter_;
    return Wide(text);
}

// Builds the row from columns of fixed width, so that rows line up, and gives the name whatever is
// left. `largest` scales the bar and `whole` the share, both in the size kind chosen by
// order_.logical.
void Session::DrawRow(int y, size_t row, double largest, double whole) {
    const EntryIndex e = rows_[row];
    const BrowseEntry& entry = tree_.At(e);
    const double size = ShownSize(entry, order_.logical);
    std::string text;
    text += entry.Is(EntryFlag::Marked) ? '*' : ' ';
    // There is one place for both signs, and unreadable wins over not entered.
    text += entry.Is(EntryFlag::Unreadable) ? '!' : entry.Is(EntryFlag::NotEntered) ? '>' : ' ';
    const std::string sizeText = SizeShown(size);
    text += std::string(sizeText.size() < 10 ? 10 - sizeText.size() : 0, ' ') + sizeText;
    const bool withBar = screen_.Width() >= 60;
    int barColumn = 0;
    if (withBar) {
        text += " [";
        // A byte count used as a screen column, which holds only while the text before it is plain
        // ASCII. Two signs, ten places of size and " [" put the bar at column 14.
        barColumn = static_cast<int>(text.size());
        text += BarShown(size, largest, kBarWidth) + "]";
    }
    text += " " + ShareShown(size, whole);
    const std::string count = entry.IsFolder() ? CountShown(entry.Below()) : std::string();
    // Right-aligned to 10 places: a count of 3 characters gets 7 spaces, one of 9 gets 1. A longer
    // count still gets one space and pushes the rest right. Entries that are not folders get 10
    // blanks.
    text += std::string(count.size() < 9 ? 10 - count.size() : 1, ' ') + count;
    if (growth_) {
        std::string change;
        if (entry.IsFolder()) {
            const std::optional<double> grown = column_.ChangeOf(tree_, e);
            // A folder for which the baseline gives no change is shown as new; other entries leave
            // the column blank.
            change = grown ? ChangeShown(*grown) : "new";
        }
        text += std::string(change.size() < 11 ? 12 - change.size() : 1, ' ') + change;
    }
    text += "  ";
    std::wstring line = Wide(text);
    std::wstring name = ShownName(tree_.NameOf(e));
    if (entry.IsFolder()) name += L'/';
    if (entry.Type() == EntryType::Link) {
        std::string target;
        // The target is read from the disk at each drawing, for visible rows only. If that fails,
        // the name stands alone.
        if (ReadLinkTarget(tree_.PathOf(e), &target)) name += L" -> " + ShownName(target);
    }
    const size_t used = Columns(line);
    const auto width = static_cast<size_t>(std::max(screen_.Width(), 0));
    // Measured in screen columns, not characters, since a wide character takes two: with 80
    // columns and 45 used, the name gets 35. The subtraction is guarded because size_t would wrap
    // round on a narrow screen.
    line += FitColumns(name, width > used ? width - used : 0);
    const bool selected = row == selected_;
    screen_.Line(y, line, false, selected);
    // Paints the same bar again in colour over the cells Line has just written, so it must come
    // second. The selected row is left out to stay in reverse video throughout.
    if (withBar && !selected) screen_.Bar(y, barColumn, BarShown(size, largest, kBarWidth));
}

void Session::Draw() {
    // Held until the screen is shown, as Rebuild and the text helpers below read the tree without
    // locking. Callers must therefore have released it before they call Draw.
    std::lock_guard lock(tree_.Mutex());
    if (stale_) Rebuild();
    screen_.Erase();
    screen_.Line(0, HeaderText(), true);
    const int shown = RowsShown();
    // Scrolls just far enough to show the selection: with 22 rows shown and row 30 selected, top_
    // goes from 0 to 9, so that row 30 is the last one visible.
    if (selected_ < top_) top_ = selected_;
    if (selected_ >= top_ + static_cast<size_t>(shown))
        top_ = selected_ - static_cast<size_t>(shown) + 1;
    // Leaves no blank space at the end when there are rows to fill it: if top_ is 9 and only 25
    // rows remain, 22 of them shown, it falls back to 3.
    if (top_ + static_cast<size_t>(shown) > rows_.size())
        top_ = rows_.size() > static_cast<size_t>(shown) ? rows_.size() - shown : 0;
    if (folder_ != kNoEntry) {
        // Taken over all rows, not just the visible ones, so the bars keep their scale while
        // scrolling.
        double largest = 0;
        for (const EntryIndex e : rows_)
            largest = std::max(largest, ShownSize(tree_.At(e), order_.logical));
        // The folder's full size, also under a filter, so filtered rows keep their share of the
        // whole folder.
        const double whole = ShownSize(tree_.At(folder_), order_.logical);
        for (int i = 0; i < shown && top_ + static_cast<size_t>(i) < rows_.size(); ++i)
            DrawRow(1 + i, top_ + static_cast<size_t>(i), largest, whole);
        if (rows_.empty())
            screen_.Line(1,
                         filter_.empty() ? L"  (empty folder)" : L"  (no name holds the filter)");
    } else {
        screen_.Line(1, L"  surveying...");
    }
    if (!message_.empty()) screen_.Line(screen_.Height() - 2, Wide(" " + message_), true);
    screen_.Line(screen_.Height() - 1, BottomText(), true);
    screen_.Show();
}

void Session::Move(long step) {
    if (rows_.empty()) return;
    const long last = static_cast<long>(rows_.size()) - 1;
    // Computed in signed long because a step up may pass zero: from row 2, a step of -22 gives
    // -20, which is clamped to 0.
    selected_ = static_cast<size_t>(std::clamp(static_cast<long>(selected_) + step, 0L, last));
}

void Session::Open() {
    std::lock_guard lock(tree_.Mutex());
    const EntryIndex e = Selected();
    if (e == kNoEntry || !tree_.At(e).IsFolder()) return;
    folder_ = e;
    // A filter belongs to the folder it was typed in; kept on, it could hide everything in the
    // next one.
    filter_.clear();
    selected_ = 0;
    top_ = 0;
    stale_ = true;
}

void Session::Up() {
    std::lock_guard lock(tree_.Mutex());
    if (folder_ == kNoEntry || folder_ == tree_.Root()) return;
    // Has Rebuild select the folder just left among its parent's rows, so going up and then
    // opening returns to the same place.
    keep_ = folder_;
    folder_ = tree_.At(folder_).parent;
    filter_.clear();
    stale_ = true;
}

void Session::Sort(SortKey key) {
    if (order_.key == key) {
        order_.reversed = !order_.reversed;
    } else {
        order_.key = key;
        // A key chosen anew starts in its usual direction; only choosing the same key again turns
        // it round.
        order_.reversed = false;
    }
    keep_ = Selected();
    stale_ = true;
}

// Reads the filter's text from the keys, the rows following as it is typed: Enter keeps it,
// Esc drops it.
void Session::EditFilter() {
    for (;;) {
        // Set on each turn, as Poll may have put a message of its own there. The text typed so far
        // is shown nowhere else but in the filter note on the bottom line.
        message_ = "filter (Enter keeps, Esc clears): " + filter_ + "_";
        stale_ = true;
        Draw();
        const ScreenKey key = screen_.ReadKey(kPollMilliseconds);
        if (StopSignalled()) break;
        // This loop stands in for Run's while the filter is typed, so it must poll too, or a
        // running survey's end would go unnoticed.
        Poll();
        if (key.none || key.IsKey(KEY_RESIZE)) continue;
        if (key.Is(kEscape)) {
            filter_.clear();
            break;
        }
        if (key.Is(L'\n') || key.Is(L'\r') || key.IsKey(KEY_ENTER)) break;
        // Terminals differ in what Backspace sends: a decoded function key, 127 or 8.
        if (key.IsKey(KEY_BACKSPACE) || key.Is(127) || key.Is(8)) {
            // Back over one whole UTF-8 character.
            while (!filter_.empty() && (static_cast<unsigned char>(filter_.back()) & 0xC0) == 0x80)
                filter_.pop_back();
            // Takes the first byte of the character, or the only one for ASCII. For é, stored as
            // C3 A9, the loop above removes A9 and this removes C3.
            if (!filter_.empty()) filter_.pop_back();
        } else if (!key.function && key.code >= 0x20 && key.code != 127) {
            AppendUtf8(static_cast<char32_t>(key.code), filter_);
        }
        selected_ = 0;
    }
    message_.clear();
    selected_ = 0;
    top_ = 0;
    stale_ = true;
}

std::string TimeShown(int64_t seconds) {
    LocalTime time;
    // Zero counts as no time known, so it is not shown as a date in 1970.
    if (seconds == 0 || !LocalTimeAt(seconds, &time)) return "unknown";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second);
    return text;
}

std::string BytesShown(double bytes) {
    char exact[32];
    // Sizes are doubles; %.0f writes them in full, without fraction or exponent.
    std::snprintf(exact, sizeof exact, "%.0f", bytes);
    return SizeShown(bytes) + " (" + exact + " bytes)";
}

void Session::Info() {
    std::vector<std::wstring> lines;
    {
        // The lines are made as text inside this block, so the mutex is free while the box waits
        // for a key and a survey can go on.
        std::lock_guard lock(tree_.Mutex());
        const EntryIndex e = Selected();
        if (e == kNoEntry) return;
        const BrowseEntry& entry = tree_.At(e);
        lines.push_back(L"path:      " + ShownName(tree_.PathOf(e)));
        const char* kind = entry.IsFolder()                      ? "folder"
                           : entry.Type() == EntryType::File     ? "file"
                           : entry.Type() == EntryType::Link     ? "symbolic link"
                           : entry.Type() == EntryType::OwnFiles ? "the folder's own files"
                                                                 : "other";
        lines.push_back(Wide(std::string("type:      ") + kind));
        lines.push_back(Wide("logical:   " + BytesShown(entry.size)));
        lines.push_back(Wide("stored:    " + BytesShown(entry.storedSize)));
        lines.push_back(Wide("occupied:  " + BytesShown(entry.occupiedSize)));
        if (entry.IsFolder()) {
            lines.push_back(Wide("below:     " + CountShown(entry.files) + " files, " +
                                 CountShown(entry.folders) + " folders"));
        } else if (entry.Type() == EntryType::OwnFiles) {
            lines.push_back(Wide("files:     " + CountShown(entry.files)));
        } else {
            lines.push_back(Wide("links:     " + CountShown(entry.Links())));
        }
        lines.push_back(Wide("modified:  " + TimeShown(entry.Time())));
        if (entry.Is(EntryFlag::Unreadable))
            lines.push_back(L"could not be read whole: its figures are what was read");
        if (entry.Is(EntryFlag::NotEntered))
            lines.push_back(L"not entered: another file system or left out");
    }
    screen_.Box(L"about", lines, [] { return StopSignalled(); });
}

void Session::Mark() {
    std::lock_guard lock(tree_.Mutex());
    const EntryIndex e = Selected();
    if (e == kNoEntry) return;
    BrowseEntry& entry = tree_.At(e);
    const bool marking = !entry.Is(EntryFlag::Marked);
    entry.SetFlag(EntryFlag::Marked, marking);
    if (marking)
        marked_.push_back(e);
    else
        std::erase(marked_, e);
    // Stepping down lets repeated presses of space mark a run of entries. Move does not lock, so
    // it may be called with the mutex held.
    Move(1);
}

// Whether deleting, trashing or refreshing may run now; says why not.
bool Session::ActionsAllowed(const char* what) {
    // Checked first, as waiting would not help with a read-only tree. The second check keeps a
    // removal or a new survey from changing the tree while another survey is still filling it.
    if (tree_.readOnly) {
        message_ = std::string("read-only: a saved survey cannot be ") + what;
        return false;
    }
    if (Surveying()) {
        message_ = std::string("the survey is still running: ") + what +
                   " waits for its end; press again then";
        return false;
    }
    return true;
}

// Asks `question` on the message line; true for y.
bool Session::Ask(const std::wstring& question) {
    for (;;) {
        screen_.Line(screen_.Height() - 2, question + L" (y/n)", true);
        screen_.Show();
        const ScreenKey key = screen_.ReadKey(kPollMilliseconds);
        if (StopSignalled()) return false;
        if (key.none || key.IsKey(KEY_RESIZE)) {
            // Draw paints the whole screen at its new size and wipes the question, which the next
            // turn writes again.
            if (key.IsKey(KEY_RESIZE)) Draw();
            continue;
        }
        // Any other key counts as no, Enter and Esc included.
        return key.Is(L'y') || key.Is(L'Y');
    }
}

void Session::Remove(bool toTrash) {
    if (!ActionsAllowed(toTrash ? "trashed" : "deleted from")) return;
    std::vector<EntryIndex> going;
    std::wstring question;
    {
        std::lock_guard lock(tree_.Mutex());
        // Marks take precedence over the selection, including marks in folders not on screen.
        // Without marks the list holds the selected entry alone, which is kNoEntry in an empty
        // folder; the next line catches that.
        going = marked_.empty() ? std::vector<EntryIndex>{Selected()} : marked_;
        if (going.front() == kNoEntry) return;
        double bytes = 0;
        for (const EntryIndex e : going) bytes += tree_.At(e).occupiedSize;
        std::wstring what;
        if (going.size() == 1) {
            what = ShownName(tree_.NameOf(going.front()));
            if (tree_.At(going.front()).IsFolder()) what += L"/ and everything in it";
        } else {
            what = Wide(CountShown(going.size()) + " marked entries");
        }
        question = (toTrash ? L"Move " : L"Delete ") + what + (toTrash ? L" to the trash" : L"") +
                   L", freeing " + Wide(SizeShown(bytes)) + L"?";
    }
    // A blank but not empty message makes RowsShown give up one row. Otherwise the question,
    // written at Height() - 2, would cover the last entry.
    message_ = " ";
    Draw();
    if (!Ask(question)) {
        message_.clear();
        return;
    }
    {
        // The folder shown never goes: show the folder above what goes instead.
        std::lock_guard lock(tree_.Mutex());
        for (const EntryIndex e : going)
            if (e != folder_ && tree_.IsWithin(folder_, e)) folder_ = tree_.At(e).parent;
    }
    // A large tree takes a while to go: say so before, as the screen waits meanwhile.
    message_ = toTrash ? "moving to the trash..." : "deleting...";
    Draw();
    const RemovalReport report = RemoveEntries(tree_, going, toTrash, setup_.options);
    {
        std::lock_guard lock(tree_.Mutex());
        // All marks are dropped, also those of entries that could not be removed. The indexes are
        // still used after the removal, so At must go on accepting them.
        for (const EntryIndex e : marked_) tree_.At(e).SetFlag(EntryFlag::Marked, false);
    }
    marked_.clear();
    message_ = std::string(toTrash ? "moved " : "deleted ") + CountShown(report.entries) +
               (report.entries == 1 ? " entry" : " entries") + (toTrash ? " to the trash" : "") +
               ", freeing " + SizeShown(report.bytesFreed);
    if (!report.problems.empty()) {
        message_ += "; " + CountShown(report.problems.size()) + " could not be";
        std::vector<std::wstring> lines;
        for (const std::string& problem : report.problems) lines.push_back(ShownName(problem));
        stale_ = true;
        // Brings the rows and the summary message up to date behind the box before it opens.
        Draw();
        screen_.Box(toTrash ? L"not moved to the trash" : L"not deleted", lines,
                    [] { return StopSignalled(); });
    }
    stale_ = true;
    // Unreadable folders may have been among what was removed.
    CountUnreadable();
}

void Session::Refresh() {
    if (!ActionsAllowed("surveyed again")) return;
    EntryIndex folder = kNoEntry;
    std::string path;
    {
        std::lock_guard lock(tree_.Mutex());
        const EntryIndex e = Selected();
        // With a file or nothing selected, the folder shown is surveyed instead. Either way
        // folder_ is not below the folder surveyed, so its own entry is not among those made
        // again.
        folder = e != kNoEntry && tree_.At(e).IsFolder() ? e : folder_;
        if (folder == kNoEntry) return;
        path = tree_.PathOf(folder);
        // Marks below it would name entries that are about to be made again.
        std::erase_if(marked_, [&](EntryIndex m) {
            if (!tree_.IsWithin(m, folder) || m == folder) return false;
            tree_.At(m).SetFlag(EntryFlag::Marked, false);
            return true;
        });
    }
    TreeSurveyOptions options = setup_.options;
    options.keepLines = false;
    refresh_ = std::make_unique<TreeSurvey>(tree_, options, folder);
    refresh_->Start(path);
    // Poll recognises this message by its start, "surveying ", and clears it when the survey ends;
    // the two texts must be changed together.
    message_ = "surveying " + TerminalSafe(PersonText(BytesToText(path))) + " again";
    stale_ = true;
}

void Session::Shell() {
    std::string folder;
    {
        // Only the path is copied under the lock: the shell may run for long, and a survey holding
        // out for the mutex would stand still.
        std::lock_guard lock(tree_.Mutex());
        if (folder_ == kNoEntry) return;
        folder = tree_.PathOf(folder_);
    }
    const char* shell = std::getenv("SHELL");
    const std::string program = shell != nullptr && *shell != '\0' ? shell : "/bin/sh";
    // curses must let go of the terminal before the shell starts and take it back before anything
    // is drawn again.
    screen_.Suspend();
    const int status = RunShellIn(program, folder);
    screen_.Resume();
    if (status < 0)
        message_ = "cannot start " + program + ": " + ReasonText(errno);
    else if (status > 128)
        message_ = program + " ended by signal " + std::to_string(status - 128);
    // Makes the rows again from the tree, not from the disk: what was changed in the shell shows
    // only after the folder is surveyed again.
    stale_ = true;
}

void Session::Growth() {
    if (growth_) {
        growth_ = false;
        return;
    }
    if (!growthLoaded_) {
        std::string root;
        {
            std::lock_guard lock(tree_.Mutex());
            if (tree_.Root() == kNoEntry) return;
            root = tree_.PathOf(tree_.Root());
        }
        growthLoaded_ = true;
        // Loaded once and kept, so later presses of g only switch the column. It runs without the
        // mutex, on the copied root path.
        column_.Load(setup_.history, root, &baseline_);
    }
    if (!baseline_.found) {
        message_ = baseline_.failure.empty() ? "no earlier survey of this folder in the history"
                                             : baseline_.failure;
        // Lets the next press of g look in the history again.
        growthLoaded_ = false;
        return;
    }
    growth_ = true;
}

void Session::Handle(const ScreenKey& key) {
    // Taken before the message is cleared, so a page is what was visible when the key was pressed:
    // 21 rows rather than 22 on a 24-row screen with a message.
    const long page = RowsShown();
    // What was told stays until the next key.
    message_.clear();
    if (key.IsKey(KEY_UP) || key.Is(L'k')) {
        Move(-1);
    } else if (key.IsKey(KEY_DOWN) || key.Is(L'j')) {
        Move(1);
    } else if (key.IsKey(KEY_PPAGE)) {
        Move(-page);
    } else if (key.IsKey(KEY_NPAGE)) {
        Move(page);
    } else if (key.IsKey(KEY_HOME)) {
        // A step as long as the list reaches its end from any row, since Move clamps it.
        Move(-static_cast<long>(rows_.size()));
    } else if (key.IsKey(KEY_END)) {
        Move(static_cast<long>(rows_.size()));
    } else if (key.IsKey(KEY_RIGHT) || key.IsKey(KEY_ENTER) || key.Is(L'\n') || key.Is(L'\r') ||
               key.Is(L'l')) {
        Open();
    } else if (key.IsKey(KEY_LEFT) || key.IsKey(KEY_BACKSPACE) || key.Is(L'h') || key.Is(127) ||
               key.Is(8)) {
        Up();
    } else if (key.Is(L's')) {
        Sort(SortKey::Size);
    } else if (key.Is(L'n')) {
        Sort(SortKey::Name);
    } else if (key.Is(L'C')) {
        Sort(SortKey::Count);
    } else if (key.Is(L'M')) {
        Sort(SortKey::Time);
    } else if (key.Is(L'a')) {
        order_.logical = !order_.logical;
        // Sizes of the other kind may sort differently; the selection stays with its entry.
        keep_ = Selected();
        stale_ = true;
    } else if (key.Is(L'/')) {
        EditFilter();
    } else if (key.Is(kEscape)) {
        filter_.clear();
        message_.clear();
        stale_ = true;
    } else if (key.Is(L'i')) {
        Info();
    } else if (key.Is(L' ')) {
        Mark();
    } else if (key.Is(L'd')) {
        Remove(false);
    } else if (key.Is(L't')) {
        Remove(true);
    } else if (key.Is(L'r')) {
        Refresh();
    } else if (key.Is(L'b')) {
        Shell();
    } else if (key.Is(L'g')) {
        Growth();
    } else if (key.Is(L'?')) {
        screen_.Box(L"keys", kKeyHelp, [] { return StopSignalled(); });
    } else if (key.Is(L'q')) {
        // Only noted here; Run's loop sees it and stops the surveys on its way out.
        quit_ = true;
    }
}

void Session::Run() {
    // Without a first survey Poll has no end to take in, so the count is made here, once.
    if (setup_.survey == nullptr) CountUnreadable();
    while (!quit_ && !StopSignalled()) {
        Poll();
        Draw();
        // This wait also paces the loop: without keys it polls and redraws about every 200 ms, and
        // a stop signal is noticed as soon.
        const ScreenKey key = screen_.ReadKey(kPollMilliseconds);
        if (key.none || key.IsKey(KEY_RESIZE)) continue;
        Handle(key);
    }
    // Reached through q and through a stop signal alike. The surveys are only asked to stop;
    // nothing here waits for them.
    if (refresh_ != nullptr) refresh_->RequestStop();
    if (setup_.survey != nullptr) setup_.survey->RequestStop();
}

} // namespace

// The screen must have been started already. It is still taken on return, so giving it back is
// left to the caller.
void RunBrowseSession(BrowseScreen& screen, const BrowseSetup& setup) {
    Session session(screen, setup);
    session.Run();
}
