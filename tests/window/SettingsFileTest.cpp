/*
 * Checks how the window loads its settings file on opening and writes it back on closing. A test
 * puts a file in place before Open, or none, compares the controls with the expected values and,
 * except for the position test, closes the window and looks at what was saved. DefaultFile and
 * ExpectDefaults hold the same defaults, once as file lines and once as control states, so a
 * changed default needs both.
 */
#include "tests/window/WindowFixture.h"

#include "app/SettingRecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Gives the lines in the order the window is to write them: 12 lines, then for each of the 4 slots
// a blank line, the CPU choice and 8 folder rows, so 12 + 4 * 10 = 52.
std::vector<std::string> DefaultFile() {
    std::vector<std::string> lines = {"LEFT=4", "TOP=4",  "",       "PATH=",  "OPEN=0", "ADDD=1",
                                      "ADDT=0", "AUTO=0", "MEMO=1", "HIDE=0", "BACK=1", "QUIT=0"};
    for (int slot = 1; slot <= 4; ++slot) {
        lines.push_back("");
        lines.push_back("SURVEY" + std::to_string(slot) + "=0");
        for (int row = 1; row <= 8; ++row)
            lines.push_back("SURVEY" + std::to_string(slot) + std::to_string(row) + "=");
    }
    return lines;
}

// Searching for the key with its "=" keeps SURVEY1 from matching the line SURVEY11=. The first
// match wins, and the marker for an absent key differs from an empty value.
std::string ValueIn(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "<missing>";
}

// Slots count from 1 as in the file, but grid rows count from 0, so item(0, 0) of slot 1 stands
// for SURVEY11.
void ExpectDefaults(TFMmain& w) {
    EXPECT_EQ(w.pos(), QPoint(4, 4));
    EXPECT_TRUE(w.EDpath->text().isEmpty());
    const std::vector<std::pair<QAbstractButton*, bool>> options = {
        {w.CHopen, false}, {w.CHaddd, true},  {w.CHaddt, false}, {w.CHauto, false},
        {w.CHmemo, true},  {w.CHhide, false}, {w.RBback, true},  {w.RBquit, false}};
    for (auto [box, on] : options) EXPECT_EQ(box->isChecked(), on) << Utf8(box->text());
    for (int slot = 1; slot <= 4; ++slot) {
        EXPECT_EQ(Utf8(w.slotCpuBox[slot]->currentText()), "自動");
        for (int row = 0; row < 8; ++row)
            EXPECT_TRUE(w.slotGrid[slot]->item(row, 0)->text().isEmpty());
    }
}

} // namespace

TEST(SettingsFile, MissingFileGivesDefaultsAndCloseWritesTheFull52Lines) {
    WindowFixture f;
    TFMmain& w = f.Open();
    ExpectDefaults(w);
    EXPECT_EQ(Utf8(w.windowTitle()), " - Volumetra 1.1 -      Powered by " +
                                         std::to_string(w.model.cpuCount) +
                                         (w.model.cpuCount == 1 ? " CPU   " : " CPUs  "));
    // Entry 0 is the automatic choice, so CPU n sits at index n and the list is one longer than
    // the CPU count.
    ASSERT_EQ(w.slotCpuBox[1]->count(), w.model.cpuCount + 1);
    EXPECT_EQ(Utf8(w.slotCpuBox[1]->itemText(w.model.cpuCount)),
              "CPU" + std::to_string(w.model.cpuCount));
    EXPECT_FALSE(w.TMgo->isActive());
    EXPECT_FALSE(w.TMtimer->isActive());
    w.close();
    EXPECT_TRUE(f.ended);
    EXPECT_EQ(f.ReadSettings(), DefaultFile());
}

TEST(SettingsFile, UnreadableFilesStartWithDefaultsAndAreRewrittenWhole) {
    std::string huge = "\xFF\xFE";
    // 2 << 20 is 2,097,152 bytes. After the byte order mark two of them make one UTF-16 unit,
    // 0x4141, so the line has 1,048,576 characters.
    huge.append(2 << 20, 'A'); // one line of a CJK character, no key anywhere
    // None of these may replace a default; 2147483648 is one more than a 32-bit int can hold.
    std::vector<std::string> outOfRange = {
        "LEFT=-99999", "TOP=99999",          "OPEN=x",  "ADDD=",   "SURVEY1=99", "SURVEY2=-3",
        "SURVEY3=abc", "SURVEY4=2147483648", "MEMO=0x", "BACK=1.5"};
    std::string outOfRangeBytes;
    {
        // This fixture only turns the lines into the file's own encoding, so that the case can go
        // through WriteSettingsBytes like the others.
        WindowFixture scratch;
        scratch.WriteSettings(outOfRange);
        outOfRangeBytes = scratch.tree.ReadFile("volumetra_set.txt");
    }
    // The junk gets its length of 10 explicitly, since the literal alone would end at its leading
    // zero byte and repeat the empty case. In the UTF-8 case the values contradict the defaults,
    // so taking even one line of it would show.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"binary junk", std::string("\x00\x01\xFF\xFE\x80\r\n\x00=\x9C", 10)},
        {"UTF-8 text", "LEFT=100\nADDD=0\nMEMO=0\n"},
        {"huge", huge},
        {"every value out of range", outOfRangeBytes},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        WindowFixture f;
        f.WriteSettingsBytes(bytes);
        TFMmain& w = f.Open();
        ExpectDefaults(w);
        w.close();
        EXPECT_EQ(f.ReadSettings(), DefaultFile());
    }
}

TEST(SettingsFile, ValuesAreReadLooselyAndWrittenBackInNormalForm) {
    WindowFixture f;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Keys match in either case, the first of two equal keys wins, a value may contain another
    // "=", and 2 or -1 switch an option on like 1. With BACK and QUIT both on, QUIT wins. Blanks
    // around a folder go, the wide U+3000 ones included, while the one inside the name stays.
    f.WriteSettings({"//LEFT=9", "left=" + std::to_string(screen.width() - 8), "TOP=-1",
                     "PATH=/out/=x", "OPEN=2", "ADDD=0", "ADDT=-1", "MEMO=0", "BACK=1", "QUIT=1",
                     "UNKNOWN=1", "SURVEY1=9999", "SURVEY2=1", "SURVEY4=-2",
                     "SURVEY11= \xE3\x80\x80/Data/Mixed Case\xE3\x80\x80 ", "SURVEY23=/tmp/",
                     "SURVEY48=relative", "survey12=/first", "SURVEY12=/second"});
    TFMmain& w = f.Open();
    EXPECT_EQ(w.pos(), QPoint(screen.width() - 8, 4));
    EXPECT_EQ(Utf8(w.EDpath->text()), "/out/=x/");
    EXPECT_TRUE(w.CHopen->isChecked());
    EXPECT_FALSE(w.CHaddd->isChecked());
    EXPECT_TRUE(w.CHaddt->isChecked());
    EXPECT_FALSE(w.RBback->isChecked());
    EXPECT_TRUE(w.RBquit->isChecked());
    EXPECT_EQ(w.slotCpuBox[1]->currentIndex(), 0);
    EXPECT_EQ(w.slotCpuBox[2]->currentIndex(), 1);
    EXPECT_EQ(Utf8(w.slotCpuBox[4]->currentText()), "自動");
    EXPECT_EQ(Utf8(w.slotGrid[1]->item(0, 0)->text()), "/Data/Mixed Case/");
    EXPECT_EQ(Utf8(w.slotGrid[1]->item(1, 0)->text()), "/first/");
    EXPECT_EQ(Utf8(w.slotGrid[4]->item(7, 0)->text()), "relative/");
    w.close();

    const std::vector<std::string> saved = f.ReadSettings();
    ASSERT_EQ(saved.size(), 52u);
    EXPECT_EQ(saved[0], "LEFT=" + std::to_string(screen.width() - 8));
    EXPECT_EQ(saved[1], "TOP=4");
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"PATH", "/out/=x/"},
                                                          {"OPEN", "1"},
                                                          {"ADDD", "0"},
                                                          {"ADDT", "1"},
                                                          {"BACK", "0"},
                                                          {"QUIT", "1"},
                                                          {"SURVEY1", "0"},
                                                          {"SURVEY2", "1"},
                                                          {"SURVEY4", "0"},
                                                          {"SURVEY11", "/Data/Mixed Case/"},
                                                          {"SURVEY23", "/tmp/"}})
        EXPECT_EQ(ValueIn(saved, key), value) << key;
    // Saving writes the known keys afresh instead of editing the old file, so comment lines and
    // unknown keys are gone.
    for (const std::string& line : saved) {
        EXPECT_EQ(line.find("UNKNOWN"), std::string::npos);
        EXPECT_NE(line.rfind("//", 0), 0u);
    }
}

// The limits are width - 8 and height - 10, both still accepted. On a screen 1920 wide, 1913
// becomes 4 and 1912 stays, and the other coordinate is kept either way.
TEST(SettingsFile, PositionOffTheScreenMovesToFourOnThatAxisOnly) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const std::vector<std::tuple<int, int, QPoint>> cases = {
        {-20, 30, {4, 30}},
        {screen.width() - 7, 30, {4, 30}},
        {30, screen.height() - 9, {30, 4}},
        {30, screen.height() - 10, {30, screen.height() - 10}},
    };
    for (const auto& [left, top, expected] : cases) {
        WindowFixture f;
        f.WriteSettings({"LEFT=" + std::to_string(left), "TOP=" + std::to_string(top)});
        EXPECT_EQ(f.Open().pos(), expected) << left << "," << top;
    }
}

// Both off is a valid state: loading does not pick one of the two, and saving keeps it.
TEST(SettingsFile, BothRadioButtonsOffStayOff) {
    WindowFixture f;
    f.WriteSettings({"BACK=0", "QUIT=0"});
    TFMmain& w = f.Open();
    EXPECT_FALSE(w.RBback->isChecked());
    EXPECT_FALSE(w.RBquit->isChecked());
    w.close();
    EXPECT_EQ(ValueIn(f.ReadSettings(), "BACK"), "0");
    EXPECT_EQ(ValueIn(f.ReadSettings(), "QUIT"), "0");
}

// A word counts in any letter case but must match whole and without a leading slash or dash, so
// /NOHIDE, NOAUTOX and -NOAUTO change nothing. The option is switched off in what closing saves
// too, so it stays off at the next start.
TEST(SettingsFile, CommandLineWordsSwitchOffAutoRunAndHidingForGood) {
    const std::vector<std::tuple<std::vector<std::string>, bool, bool>> cases = {
        {{"noauto"}, false, true},
        {{"NoHide"}, true, false},
        {{"/NOHIDE", "NOAUTOX", "-NOAUTO"}, true, true},
        {{"x", "NOHIDE", "NOAUTO"}, false, false},
    };
    for (const auto& [words, autoRun, hide] : cases) {
        SCOPED_TRACE(words.front());
        WindowFixture f;
        // Without folders and with coming back on, an auto-run is harmless here.
        f.WriteSettings({"AUTO=1", "HIDE=1", "BACK=1"});
        TFMmain& w = f.Open(words);
        EXPECT_EQ(w.CHauto->isChecked(), autoRun);
        EXPECT_EQ(w.CHhide->isChecked(), hide);
        EXPECT_EQ(w.TMgo->isActive(), autoRun);
        w.TMgo->stop();
        w.close();
        const std::vector<std::string> saved = f.ReadSettings();
        EXPECT_EQ(ValueIn(saved, "AUTO"), autoRun ? "1" : "0");
        EXPECT_EQ(ValueIn(saved, "HIDE"), hide ? "1" : "0");
    }
}

TEST(SettingsFile, AFolderThatCannotBeWrittenLosesTheSettingsSilently) {
    WindowFixture f;
    // Set before Open, so that loading and saving both look in a folder that does not exist.
    // Closing must still end the program and must not create the folder.
    f.basePath = f.tree.Root() + "missing/volumetra";
    TFMmain& w = f.Open();
    ExpectDefaults(w);
    w.close();
    EXPECT_TRUE(f.ended);
    EXPECT_TRUE(FilesStartingWith(f.tree.Root(), "").size() <= 2u); // "." and ".." only
}
