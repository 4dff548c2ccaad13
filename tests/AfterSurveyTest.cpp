// The steps after a survey: the names of its files, and the report, map page, record and
// comparison page written through the one interface the command line and the window call.
#include "aftersurvey/FinishSurvey.h"
#include "aftersurvey/OutputNames.h"
#include "history/HistoryStore.h"
#include "platform/NameCodec.h"
#include "run/FolderSurvey.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

Text T(const std::string& bytes) {
    return BytesToText(bytes);
}

// A clock that tells `times` in turn.
LocalTime (*FakeClock(std::vector<LocalTime> times))() {
    static std::vector<LocalTime> queue;
    queue = std::move(times);
    return [] {
        LocalTime next = queue.front();
        queue.erase(queue.begin());
        return next;
    };
}

// The survey of `folder` run to its end (or stopped before it walks), with the largest files
// tallied for the map page.
std::unique_ptr<FolderSurvey> Surveyed(const std::string& folder, bool stopped = false) {
    auto survey = std::make_unique<FolderSurvey>();
    survey->folderPath = T(folder);
    survey->files = std::make_unique<FileTally>();
    if (stopped) survey->RequestStop();
    survey->Start();
    survey->WaitFor();
    return survey;
}

// What the window asks for a row with an HTML folder: report, map page and comparison page.
AfterSurveyWants WindowWants(const std::string& htmlFolder, const std::string& history) {
    AfterSurveyWants wants;
    wants.slot = 2;
    wants.row = 3;
    wants.report = true;
    wants.reportOptions.htmlPath = T(htmlFolder);
    wants.mapBesideReport = true;
    wants.record = true;
    wants.history = history;
    wants.diffPage = true;
    return wants;
}

int64_t SurveysIn(const std::string& history) {
    HistoryStore store;
    std::vector<HistorySurvey> surveys;
    if (!store.OpenToRead(history) || !store.Surveys(&surveys)) return -1;
    return static_cast<int64_t>(surveys.size());
}

} // namespace

TEST(OutputNames, EveryPageOfAReportIsNamedFromOneClockReading) {
    const LocalTime morning{2024, 3, 31, 9, 5, 59};
    const LocalTime later{2025, 12, 1, 23, 59, 0};
    // Plain fields rather than an options aggregate: GCC 12 at -O3 takes a static array of
    // aggregates holding strings for uninitialised.
    struct Case {
        const char16_t* folder;
        int32_t addDate, addTime, slot, row;
        const char16_t* report;
        const char16_t* map;
        const char16_t* diff;
    };
    static const Case cases[] = {
        {u"/out/", 0, 0, 1, 8, u"/out/VLMT_18.html", u"/out/VLMT_18_map.html",
         u"/out/VLMT_18_diff.html"},
        {u"/out/", 0, 1, 3, 8, u"/out/VLMT_38_090531.html", u"/out/VLMT_38_090531_map.html",
         u"/out/VLMT_38_090531_diff.html"},
        {u"/out/", 1, 0, 2, 1, u"/out/VLMT_21_20240331.html", u"/out/VLMT_21_20240331_map.html",
         u"/out/VLMT_21_20240331_diff.html"},
        // The date comes first; the clock is read again for the time.
        {u"/out/", 1, 1, 4, 2, u"/out/VLMT_42_20240331_235901.html",
         u"/out/VLMT_42_20240331_235901_map.html", u"/out/VLMT_42_20240331_235901_diff.html"},
        // The folder is used as it stands.
        {u"/out", 0, 0, 1, 1, u"/outVLMT_11.html", u"/outVLMT_11_map.html",
         u"/outVLMT_11_diff.html"},
    };
    for (const Case& c : cases) {
        HtmlReportOptions options;
        options.htmlPath = c.folder;
        options.addDate = c.addDate;
        options.addTime = c.addTime;
        const Text report = HtmlReportPath(options, c.slot, c.row, FakeClock({morning, later}));
        EXPECT_EQ(report, c.report);
        EXPECT_EQ(MapPagePath(report), c.map);
        EXPECT_EQ(DiffPagePath(report), c.diff);
    }
    EXPECT_EQ(ResultFilePath(u"/opt/volumetra/volumetra", 4, 8),
              u"/opt/volumetra/volumetra_48.vmr");
    EXPECT_EQ(ResultFilePath(u"volumetra", 1, 1), u"volumetra_11.vmr");
}

TEST(OutputNames, OnlyAReportOfTheRowIsTakenForOne) {
    struct Case {
        const char16_t* name;
        bool ofSlot1Row1;
    };
    static const Case cases[] = {
        {u"VLMT_11.html", true},
        {u"VLMT_11_20240331.html", true},
        {u"VLMT_11_20240331_235901.html", true},
        {u"VLMT_11_map.html", false},
        {u"VLMT_11_20240331_map.html", false},
        {u"VLMT_11_235901.html", true},
        {u"VLMT_11_diff.html", false},
        {u"VLMT_11_20240331_235901_diff.html", false},
        {u"VLMT_11_2024033.html", false},
        {u"VLMT_11_copy.html", false},
        {u"VLMT_112.html", false},
        {u"VLMT_12.html", false},
        {u"VLMT_11.htm", false},
        {u"xVLMT_11.html", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsHtmlReportName(c.name, 1, 1), c.ofSlot1Row1) << TextToBytes(c.name);
}

// As the window runs a row twice: report and map page each time, both recorded, and the second
// survey compared with the first beside its report.
TEST(AfterSurvey, ReportMapRecordAndComparisonBesideTheReport) {
    TestTree tree;
    tree.MakeFolder("data");
    tree.MakeFile("data/a", 5000);
    tree.MakeFolder("html");
    const std::string history = tree.Path("history.sqlite");
    const AfterSurveyWants wants = WindowWants(tree.Path("html/"), history);

    auto survey = Surveyed(tree.Path("data/"));
    AfterSurveyOutcome first = FinishSurvey(*survey, false, wants);
    EXPECT_TRUE(first.failures.empty()) << first.failures[0];
    EXPECT_EQ(first.report, PageOutcome::Written);
    EXPECT_EQ(first.reportPath, T(tree.Path("html/VLMT_23.html")));
    EXPECT_EQ(first.map, PageOutcome::Written);
    EXPECT_EQ(first.mapPath, tree.Path("html/VLMT_23_map.html"));
    EXPECT_EQ(first.diffPage, tree.Path("html/VLMT_23_diff.html"));
    EXPECT_FALSE(first.recordFailed);
    EXPECT_EQ(SurveysIn(history), 1);
    // Nothing to compare with yet.
    EXPECT_NE(access(first.diffPage.c_str(), F_OK), 0);
    EXPECT_EQ(tree.ReadFile("html/VLMT_23_map.html").rfind("\xEF\xBB\xBF<html>", 0), 0u);

    tree.MakeFile("data/b", 7000);
    survey = Surveyed(tree.Path("data/"));
    const AfterSurveyOutcome second = FinishSurvey(*survey, false, wants);
    EXPECT_TRUE(second.failures.empty()) << second.failures[0];
    EXPECT_EQ(SurveysIn(history), 2);
    EXPECT_EQ(access(second.diffPage.c_str(), F_OK), 0);
}

// A stopped survey gets no report, map page beside it nor comparison page; a map page of its
// own and the record it still gets.
TEST(AfterSurvey, StoppedSurveyIsRecordedWithoutReport) {
    TestTree tree;
    tree.MakeFolder("html");
    const std::string history = tree.Path("history.sqlite");
    AfterSurveyWants wants = WindowWants(tree.Path("html/"), history);
    auto survey = Surveyed(tree.Root(), true);
    AfterSurveyOutcome outcome = FinishSurvey(*survey, true, wants);
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_EQ(outcome.report, PageOutcome::None);
    EXPECT_EQ(outcome.map, PageOutcome::None);
    EXPECT_TRUE(outcome.reportPath.empty());
    EXPECT_TRUE(outcome.diffPage.empty());
    EXPECT_EQ(SurveysIn(history), 1);

    wants.mapPage = tree.Path("stopped-map.html");
    outcome = FinishSurvey(*survey, true, wants);
    EXPECT_EQ(outcome.map, PageOutcome::Written);
    EXPECT_EQ(access(wants.mapPage.c_str(), F_OK), 0);
    EXPECT_EQ(SurveysIn(history), 2);
}

// Each failure is told in a line and named by its errno, and keeps none of the other steps
// from being tried; a map page beside a report that failed is not tried.
TEST(AfterSurvey, FailuresAreToldAndTheOtherStepsGoOn) {
    TestTree tree;
    tree.MakeFile("file", 10);
    tree.MakeFolder("data");
    auto survey = Surveyed(tree.Path("data/"));
    struct Case {
        const char* htmlFolder; // under the scratch folder; null: no report
        const char* mapPage;    // under the scratch folder; null: none of its own
        PageOutcome report, map;
        int reportError, mapError;
        std::vector<std::string> failures;
    };
    const std::string root = tree.Root();
    const Case cases[] = {
        {"file/",
         nullptr,
         PageOutcome::Failed,
         PageOutcome::None,
         ENOTDIR,
         0,
         {"cannot write " + root + "file/VLMT_23.html: Not a directory"}},
        {"missing/",
         "missing/map.html",
         PageOutcome::Failed,
         PageOutcome::Failed,
         ENOENT,
         ENOENT,
         {"cannot write " + root + "missing/VLMT_23.html: No such file or directory",
          "cannot write " + root + "missing/map.html: No such file or directory"}},
        {nullptr,
         "file/map.html",
         PageOutcome::None,
         PageOutcome::Failed,
         0,
         ENOTDIR,
         {"cannot write " + root + "file/map.html: Not a directory"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures[0]);
        AfterSurveyWants wants =
            WindowWants(c.htmlFolder ? tree.Path(c.htmlFolder) : "", tree.Path("history.sqlite"));
        wants.report = c.htmlFolder != nullptr;
        wants.diffPage = false; // beside a report that failed, it would fail as well
        if (c.mapPage != nullptr) wants.mapPage = tree.Path(c.mapPage);
        const AfterSurveyOutcome outcome = FinishSurvey(*survey, false, wants);
        EXPECT_EQ(outcome.report, c.report);
        EXPECT_EQ(outcome.reportError, c.reportError);
        EXPECT_EQ(outcome.map, c.map);
        EXPECT_EQ(outcome.mapError, c.mapError);
        EXPECT_EQ(outcome.failures, c.failures);
        EXPECT_FALSE(outcome.recordFailed);
    }
    EXPECT_EQ(SurveysIn(tree.Path("history.sqlite")), 3);

    // A history that cannot be made is told as the command line tells it.
    AfterSurveyWants wants;
    wants.record = true;
    wants.history = tree.Path("file/history.sqlite");
    const AfterSurveyOutcome outcome = FinishSurvey(*survey, false, wants);
    EXPECT_TRUE(outcome.recordFailed);
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].rfind("cannot record the survey: " + wants.history, 0), 0u)
        << outcome.failures[0];
}
