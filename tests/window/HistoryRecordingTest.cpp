// The window records every survey it completes or stops in the history, and writes the
// comparison page of a finished survey against the previous one of its folder beside its report.
#include "tests/window/WindowFixture.h"

#include "history/HistoryStore.h"
#include "platform/NameCodec.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The surveys of `folder` in the window's history, newest first.
std::vector<HistorySurvey> SurveysOf(const std::string& folder) {
    HistoryStore store;
    std::vector<HistorySurvey> all, of;
    if (!store.Open(DefaultHistoryPath(), false) || !store.Surveys(&all)) return of;
    for (const HistorySurvey& s : all)
        if (s.path == BytesToText(folder)) of.push_back(s);
    return of;
}

} // namespace

TEST(HistoryRecording, EachFinishedSurveyIsRecordedAndComparedWithTheOneBefore) {
    ASSERT_NE(std::getenv("XDG_DATA_HOME"), nullptr);
    WindowFixture f;
    f.tree.MakeFolder("a");
    f.tree.MakeFile("a/f", 10);
    f.tree.MakeFolder("html");
    f.WriteSettings({"PATH=" + f.tree.Path("html/"), "ADDD=0", "SURVEY11=" + f.tree.Path("a")});
    TFMmain& w = f.Open();
    QTest::mouseClick(w.BTexec1, Qt::LeftButton);
    Tick(w);
    ASSERT_TRUE(WaitFor([&] { return SurveysOf(f.tree.Path("a/")).size() == 1; }));
    // The first survey of a folder has nothing to be compared with.
    EXPECT_FALSE(FileExists(f.tree.Path("html/VLMT_11_diff.html")));

    f.tree.MakeFolder("a/new");
    f.tree.MakeFile("a/new/g", 50000);
    QTest::mouseClick(w.BTexec1, Qt::LeftButton);
    Tick(w);
    ASSERT_TRUE(WaitFor([&] { return FileExists(f.tree.Path("html/VLMT_11_diff.html")); }));
    const std::vector<HistorySurvey> surveys = SurveysOf(f.tree.Path("a/"));
    ASSERT_EQ(surveys.size(), 2u);
    EXPECT_FALSE(surveys[0].stopped);
    EXPECT_EQ(surveys[0].unreadable, 0);
    const std::vector<std::string> page =
        WindowFixture::ReadProgramFile(f.tree.Path("html/VLMT_11_diff.html"));
    std::string all;
    for (const std::string& line : page) all += line + "\n";
    EXPECT_NE(all.find("比較結果"), std::string::npos);
    EXPECT_NE(all.find("新規"), std::string::npos);
}
