// The metrics for Prometheus: label values that keep every name apart, the figures of the
// result's own lines, the cap that keeps the shallowest folders, and the files volumetra-survey
// and volumetra-history write, with their faults.
#include "metrics/PrometheusMetrics.h"
#include "aftersurvey/FinishSurvey.h"
#include "platform/NameCodec.h"
#include "result/ResultFile.h"
#include "run/FolderSurvey.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSurvey = VOLUMETRA_SURVEY_BIN;
const std::string kHistory = VOLUMETRA_HISTORY_BIN;

std::string Label(const std::u16string& path) {
    std::string out;
    AppendLabelValue(out, path);
    return out;
}

// Each sample of an exposition, "name{labels}" to its value, and the families with a HELP line.
struct Samples {
    std::map<std::string, std::string> values;
    std::vector<std::string> helped;
};

Samples Read(const std::string& exposition) {
    Samples samples;
    std::istringstream in(exposition);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# HELP ", 0) == 0) {
            samples.helped.push_back(line.substr(7, line.find(' ', 7) - 7));
        } else if (!line.empty() && line[0] != '#') {
            const size_t space = line.rfind(' ');
            samples.values[line.substr(0, space)] = line.substr(space + 1);
        }
    }
    return samples;
}

std::string Key(const std::string& family, const std::string& root, const std::string& path) {
    return family + "{root=\"" + root + "\",path=\"" + path + "\"}";
}

// Five gauges per folder, five per survey, each family once.
const std::vector<std::string> kFamilies = {"volumetra_folder_occupied_bytes",
                                            "volumetra_folder_logical_bytes",
                                            "volumetra_folder_stored_bytes",
                                            "volumetra_folder_files",
                                            "volumetra_folder_folders",
                                            "volumetra_survey_duration_seconds",
                                            "volumetra_survey_end_time_seconds",
                                            "volumetra_survey_complete",
                                            "volumetra_survey_unreadable_folders",
                                            "volumetra_survey_excluded_entries"};

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Makes each folder of `folders`, parents first, then `file` of `size` bytes below them.
void Plant(const TestTree& tree, std::initializer_list<const char*> folders, const char* file,
           size_t size) {
    for (const char* folder : folders) tree.MakeFolder(folder);
    tree.MakeFile(file, size);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// A name as the printed lines carry it, its backslash escapes undone.
std::string Unescaped(const std::string& printed) {
    std::string out;
    for (size_t i = 0; i < printed.size(); ++i) {
        if (printed[i] != '\\' || i + 1 == printed.size()) {
            out += printed[i];
            continue;
        }
        const char next = printed[++i];
        if (next == 'x') {
            out += static_cast<char>(std::stoi(printed.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
        }
    }
    return out;
}

// The folder lines a survey printed, down to `depth`, as each folder's path and its figures in
// the order the metrics give them: logical, stored, occupied, files, folders.
std::map<std::string, std::vector<std::string>> FiguresOfLines(const std::string& printed,
                                                               int depth) {
    std::map<std::string, std::vector<std::string>> figures;
    std::vector<std::string> chain;
    for (const std::string& line : Lines(printed)) {
        const size_t comma = line.find(','), arrow = line.rfind(" > ");
        if (arrow == std::string::npos) continue; // the header
        const int d = std::atoi(line.c_str());
        chain.resize(static_cast<size_t>(d));
        chain.push_back(line.substr(comma + 1, arrow - comma - 1));
        if (d > depth) continue;
        std::string path;
        for (const std::string& name : chain) path += name;
        std::vector<std::string> fields;
        std::istringstream numbers(line.substr(arrow + 3));
        std::string field;
        while (std::getline(numbers, field, '/')) fields.push_back(field);
        figures[Unescaped(path)] = {fields[2], fields[0], fields[1], fields[7], fields[9]};
    }
    return figures;
}

TEST(PrometheusMetrics, LabelValuesKeepEveryNameApart) {
    const struct {
        std::u16string path;
        std::string label;
    } cases[] = {
        {u"/srv/a b/", "/srv/a b/"},
        {u"/q\"/", "/q\\\"/"},
        // A backslash doubled, then escaped: the text \xff and the byte 0xFF stay apart.
        {u"/x\\y/", "/x\\\\\\\\y/"},
        {u"/\\xff/", "/\\\\\\\\xff/"},
        {u"/\xDCFF/", "/\\\\xff/"},
        {u"/\xDC80\xDCC3/", "/\\\\x80\\\\xc3/"},
        // A line feed, raw or carried as a result line holds it; another control character as
        // itself.
        {u"/n\nl/", "/n\\nl/"},
        {u"/n\xDC0Al/", "/n\\nl/"},
        {u"/t\xDC09/", "/t\t/"},
        {u"/é\U0001F600/", "/\xC3\xA9\xF0\x9F\x98\x80/"},
        {u"/\xD800/", "/\xEF\xBF\xBD/"},
    };
    for (const auto& c : cases) EXPECT_EQ(Label(c.path), c.label) << c.label;
}

TEST(PrometheusMetrics, FiguresComeFromTheFolderLinesDownToTheDepth) {
    PrometheusMetrics metrics(1);
    SurveyFigures figures;
    figures.seconds = 1.25;
    figures.endedAt = 1797638410;
    figures.complete = false;
    figures.unreadable = 2;
    metrics.BeginSurvey(u"/srv/", figures);
    for (const char16_t* line : {
             u"2026.12.18,23:59:50,00:00:10",
             u"0,/srv/ > 300/300/12288/100/100/4096/1/3/2/3/0",
             u"1,a/ > 200/200/8192/0/0/0/2/2/0/0/16",
             u"1,bad/ > 1/2",                          // damaged: left out with its folders
             u"2,below-bad/ > 0/0/0/0/0/0/0/0/0/0/16", // too deep anyway
             u"1,b/ > 0/0/0/0/0/0/0/0/1/1/16",
             u"2,deep/ > 0/0/0/0/0/0/0/0/0/0/16",
         })
        metrics.AddLine(line);
    const std::string text = metrics.Exposition();
    const Samples s = Read(text);
    EXPECT_EQ(s.helped, kFamilies);
    EXPECT_EQ(s.values.at(Key("volumetra_folder_occupied_bytes", "/srv/", "/srv/")), "12288");
    EXPECT_EQ(s.values.at(Key("volumetra_folder_logical_bytes", "/srv/", "/srv/a/")), "200");
    EXPECT_EQ(s.values.at(Key("volumetra_folder_stored_bytes", "/srv/", "/srv/a/")), "200");
    EXPECT_EQ(s.values.at(Key("volumetra_folder_files", "/srv/", "/srv/")), "3");
    EXPECT_EQ(s.values.at(Key("volumetra_folder_folders", "/srv/", "/srv/b/")), "1");
    EXPECT_EQ(s.values.at("volumetra_survey_duration_seconds{root=\"/srv/\"}"), "1.250");
    EXPECT_EQ(s.values.at("volumetra_survey_end_time_seconds{root=\"/srv/\"}"), "1797638410");
    EXPECT_EQ(s.values.at("volumetra_survey_complete{root=\"/srv/\"}"), "0");
    EXPECT_EQ(s.values.at("volumetra_survey_unreadable_folders{root=\"/srv/\"}"), "2");
    // Three folders of five gauges, and four survey gauges: the exclusions are not known.
    EXPECT_EQ(s.values.size(), 3u * 5 + 4);
    EXPECT_EQ(text.find("bad"), std::string::npos);
    EXPECT_EQ(metrics.LeftOut(), 0);
}

TEST(PrometheusMetrics, PastTheCapTheShallowestFoldersStayInTheirOrder) {
    // Two surveys, depth 2; the cap of 4 keeps both roots and the first two folders of depth 1,
    // trimming on the way as more than twice the cap come in.
    PrometheusMetrics metrics(2, 4);
    for (const char16_t* root : {u"/one/", u"/two/"}) {
        metrics.BeginSurvey(root, SurveyFigures{});
        metrics.AddLine(u"2026.12.18,10:00:00,10:00:01");
        metrics.AddLine(Text(u"0,") + root + u" > 0/0/0/0/0/0/0/0/0/0/0");
        for (char16_t c = u'a'; c <= u'e'; ++c) {
            metrics.AddLine(Text(u"1,") + c + u"/ > 0/0/0/0/0/0/0/0/0/0/16");
            metrics.AddLine(Text(u"2,") + c + u"x/ > 0/0/0/0/0/0/0/0/0/0/16");
        }
    }
    const Samples s = Read(metrics.Exposition());
    std::vector<std::string> kept;
    for (const auto& [key, value] : s.values)
        if (key.rfind("volumetra_folder_files{", 0) == 0) kept.push_back(key);
    EXPECT_EQ(kept, (std::vector<std::string>{Key("volumetra_folder_files", "/one/", "/one/"),
                                              Key("volumetra_folder_files", "/one/", "/one/a/"),
                                              Key("volumetra_folder_files", "/one/", "/one/b/"),
                                              Key("volumetra_folder_files", "/two/", "/two/")}));
    EXPECT_EQ(metrics.LeftOut(), 2 * 11 - 4);
    EXPECT_NE(LeftOutNote(metrics.LeftOut()).find("18 folders left out"), std::string::npos);
}

TEST(PrometheusMetrics, HeaderTimesPassMidnight) {
    const char* zone = std::getenv("TZ");
    const std::string saved = zone != nullptr ? zone : "";
    setenv("TZ", "UTC", 1);
    tzset();
    int64_t start = 0, end = 0;
    EXPECT_TRUE(HeaderSeconds({u"2026.12.18", u"23:59:50", u"00:00:10"}, &start, &end));
    EXPECT_EQ(start, 1797638390);
    EXPECT_EQ(end, 1797638410);
    EXPECT_FALSE(HeaderSeconds({u"2026.12.1x", u"23:59:50", u"00:00:10"}, &start, &end));
    if (zone != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// The survey's file holds its own lines' figures, with the exclusions, links counted once and
// the record in the history, and names no format can take as they are.
TEST(PrometheusMetrics, SurveyFileHoldsTheResultsFigures) {
    TestTree tree;
    Plant(tree, {"t", "t/a"}, "t/a/one", 5000);
    Plant(tree, {"t/a/b"}, "t/a/b/two", 100);
    Plant(tree, {"t/a/b/c"}, "t/a/b/c/deep", 70000);
    Plant(tree, {"t/skip"}, "t/skip/x", 9000);
    tree.MakeFolder("t/q\"uo\\te");
    tree.MakeFolder("t/n\nl");
    tree.MakeFolder("t/x\xffy");
    tree.MakeFolder("t/x\\xffy");
    ASSERT_EQ(RunCommand("ln " + Quoted(tree.Path("t/a/one")) + " " +
                         Quoted(tree.Path("t/a/b/one-again")))
                  .status,
              0);
    const std::string prom = tree.Path("out.prom"), history = tree.Path("history.sqlite");
    const CommandResult survey =
        RunCommand(kSurvey + " --exclude skip --count-links-once --record --history " +
                   Quoted(history) + " --prometheus " + Quoted(prom) + " --prometheus-depth 2 " +
                   Quoted(tree.Path("t")) + " 2>/dev/null");
    ASSERT_EQ(survey.status, 0);
    const Samples s = Read(tree.ReadFile("out.prom"));
    EXPECT_EQ(s.helped, kFamilies);
    const std::string root = tree.Path("t/");
    const auto figures = FiguresOfLines(survey.out, 2);
    ASSERT_EQ(figures.size(), 7u); // t, a, a/b, and the four named ones; skip was left out
    size_t labelled = 0;
    for (const auto& [path, want] : figures) {
        std::string label;
        AppendLabelValue(label, BytesToText(path));
        for (size_t k = 0; k < 5; ++k) {
            const auto found = s.values.find(Key(kFamilies[k], root, label));
            ASSERT_NE(found, s.values.end()) << kFamilies[k] << " " << label;
            EXPECT_EQ(found->second, want[k]) << kFamilies[k] << " " << label;
        }
        ++labelled;
    }
    EXPECT_EQ(s.values.size(), labelled * 5 + 5);
    // The lines print the name with a byte 0xFF as the byte; its label is \\xff, apart from the
    // name whose text is \xff.
    EXPECT_TRUE(s.values.count(Key("volumetra_folder_files", root, root + "x\\\\xffy/")));
    EXPECT_TRUE(s.values.count(Key("volumetra_folder_files", root, root + "x\\\\\\\\xffy/")));
    EXPECT_EQ(s.values.at("volumetra_survey_excluded_entries{root=\"" + root + "\"}"), "1");
    EXPECT_EQ(s.values.at("volumetra_survey_complete{root=\"" + root + "\"}"), "1");
    const double ended =
        std::stod(s.values.at("volumetra_survey_end_time_seconds{root=\"" + root + "\"}"));
    EXPECT_LT(std::abs(ended - static_cast<double>(std::time(nullptr))), 600);
    EXPECT_EQ(RunCommand(kHistory + " --history " + Quoted(history) + " list | wc -l").out, "1\n");
}

TEST(PrometheusMetrics, StoppedSurveyIsNotComplete) {
    TestTree tree;
    Plant(tree, {"t", "t/a"}, "t/a/one", 10);
    FolderSurvey survey;
    survey.folderPath = BytesToText(tree.Path("t/"));
    survey.RequestStop();
    survey.Start();
    survey.WaitFor();
    AfterSurveyWants wants;
    wants.metrics = tree.Path("stopped.prom");
    const AfterSurveyOutcome outcome = FinishSurvey(survey, true, wants);
    EXPECT_EQ(outcome.metrics, PageOutcome::Written);
    const Samples s = Read(tree.ReadFile("stopped.prom"));
    EXPECT_EQ(s.values.at("volumetra_survey_complete{root=\"" + tree.Path("t/") + "\"}"), "0");
}

TEST(PrometheusMetrics, FaultsAndUsage) {
    TestTree tree;
    Plant(tree, {"t", "t/a"}, "t/a/one", 10);
    tree.MakeFolder("a-folder.prom");
    // A file that cannot be saved is told with its reason; the result is still written.
    CommandResult r =
        RunCommand(kSurvey + " --output " + Quoted(tree.Path("r.vmr")) + " --prometheus " +
                   Quoted(tree.Path("a-folder.prom")) + " " + Quoted(tree.Path("t")) + " 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("cannot write " + tree.Path("a-folder.prom")), std::string::npos) << r.out;
    EXPECT_TRUE(Exists(tree.Path("r.vmr")));
    // A bad depth is a usage error of at most two lines naming --help.
    for (const char* args :
         {"--prometheus x.prom --prometheus-depth -1", "--prometheus x.prom --prometheus-depth x",
          "--prometheus-depth 2", "--prometheus"}) {
        r = RunCommand(kSurvey + " " + std::string(args) + " " + Quoted(tree.Path("t")) + " 2>&1");
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_LE(Lines(r.out).size(), 2u) << r.out;
        EXPECT_NE(r.out.find("--help"), std::string::npos) << r.out;
    }
    const std::string history = tree.Path("history.sqlite");
    ASSERT_EQ(RunCommand(kSurvey + " --output /dev/null --record --history " + Quoted(history) +
                         " " + Quoted(tree.Path("t")))
                  .status,
              0);
    const std::string metrics = kHistory + " --history " + Quoted(history) + " metrics ";
    r = RunCommand(metrics + Quoted(tree.Path("t/a")) + " 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
    for (const char* depth : {"-1", "x", "65"}) {
        r = RunCommand(metrics + "--depth " + std::string(depth) + " 2>&1");
        EXPECT_EQ(r.status, 2) << depth;
        EXPECT_LE(Lines(r.out).size(), 2u) << r.out;
        EXPECT_NE(r.out.find("--help"), std::string::npos) << r.out;
    }
    r = RunCommand(metrics + "--output " + Quoted(tree.Path("a-folder.prom")) + " 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("cannot write"), std::string::npos) << r.out;
}

// One file for every root a machine records: each folder's latest survey, as the survey itself
// gave it, but for what the history does not keep.
TEST(PrometheusMetrics, HistoryGivesTheLatestSurveyOfEachRoot) {
    TestTree tree;
    Plant(tree, {"one", "one/a"}, "one/a/f", 3000);
    Plant(tree, {"two", "two/b", "two/b/c"}, "two/b/c/g", 50000);
    const std::string history = tree.Path("history.sqlite");
    const auto survey = [&](const std::string& folder, const std::string& prom) {
        return RunCommand(kSurvey + " --output /dev/null --record --history " + Quoted(history) +
                          " --prometheus " + Quoted(tree.Path(prom)) + " " +
                          Quoted(tree.Path(folder)))
            .status;
    };
    ASSERT_EQ(survey("one", "old.prom"), 0);
    tree.MakeFile("one/a/later", 9000);
    ASSERT_EQ(survey("one", "one.prom"), 0);
    ASSERT_EQ(survey("two", "two.prom"), 0);
    const CommandResult r = RunCommand(kHistory + " --history " + Quoted(history) + " metrics");
    ASSERT_EQ(r.status, 0);
    const Samples all = Read(r.out);
    EXPECT_EQ(all.helped, kFamilies);
    size_t compared = 0;
    for (const char* prom : {"one.prom", "two.prom"}) {
        for (const auto& [key, value] : Read(tree.ReadFile(prom)).values) {
            if (key.rfind("volumetra_survey_duration", 0) == 0 ||
                key.rfind("volumetra_survey_excluded", 0) == 0)
                continue; // the history holds the header's whole seconds, and no exclusions
            ASSERT_TRUE(all.values.count(key)) << key;
            EXPECT_EQ(all.values.at(key), value) << key;
            ++compared;
        }
    }
    // Both roots' folders, down to one level, and three survey gauges each; nothing else.
    EXPECT_EQ(compared, 2u * 2 * 5 + 2 * 3);
    EXPECT_EQ(all.values.size(), compared + 2);
}

} // namespace
