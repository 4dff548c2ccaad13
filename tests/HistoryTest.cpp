// The survey history: what is recorded comes back byte for byte, history compare and grew say
// what volumetra-compare says, prune keeps the rest exact, and concurrent writers, kill -9, a
// full disk, a damaged, newer or planted store all leave it whole.
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kSurvey = VOLUMETRA_SURVEY_BIN;
const std::string kCompare = VOLUMETRA_COMPARE_BIN;
const std::string kHistory = VOLUMETRA_HISTORY_BIN;

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

struct Store {
    std::string path;

    CommandResult Run(const std::string& arguments, bool withErrors = true) const {
        return RunCommand(kHistory + " --history " + Quoted(path) + " " + arguments +
                          (withErrors ? " 2>&1" : " 2>/dev/null"));
    }
    // The survey ids as list prints them, newest first.
    std::vector<int> Ids() const {
        std::vector<int> ids;
        const std::string out = Run("list", false).out;
        size_t at = 0;
        while (at < out.size()) {
            ids.push_back(std::atoi(out.c_str() + at));
            at = out.find('\n', at);
            if (at == std::string::npos) break;
            ++at;
        }
        return ids;
    }
    std::string Show(int id, const TestTree& tree) const {
        const std::string file = tree.Path("shown.vmr");
        ::unlink(file.c_str());
        if (Run("show " + std::to_string(id) + " --output " + Quoted(file)).status != 0) return "";
        return tree.ReadFile("shown.vmr");
    }
};

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The lines as a result file: UTF-16LE with the mark and CR LF.
std::string Utf16Lines(const std::vector<std::u16string>& lines) {
    std::string out = "\xFF\xFE";
    for (const std::u16string& line : lines)
        for (char16_t u : line + u"\r\n") {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        }
    return out;
}

// A synthetic result of about `top` × 60 × 60 folders, for the tests that need a slow recording.
std::string LargeResult(int top, int salt) {
    std::vector<std::u16string> lines = {u"2026.12.01,02:00:00,02:10:00"};
    const int total = top * 60 * 60 + top * 60;
    auto wide = [](const std::string& text) { return std::u16string(text.begin(), text.end()); };
    auto line = [&](int depth, const std::u16string& name, long size, int folders) {
        const std::u16string s = wide(std::to_string(size));
        const std::u16string c =
            wide("/0/0/" + std::to_string(folders) + "/" + std::to_string(folders) + "/16");
        lines.push_back(wide(std::to_string(depth)) + u"," + name + u" > " + s + u"/" + s + u"/" +
                        s + u"/0/0/0" + c);
    };
    line(0, u"/srv/large/", 0, total);
    for (int a = 0; a < top; ++a) {
        line(1, u"dir" + std::u16string(1, static_cast<char16_t>(u'A' + a)) + u"/", 0, 60 * 61);
        for (int b = 0; b < 60; ++b) {
            std::string name = "sub" + std::to_string(b) + "/";
            line(2, std::u16string(name.begin(), name.end()), 0, 60);
            for (int c = 0; c < 60; ++c) {
                std::string leaf = "leaf-folder-" + std::to_string(c) + "/";
                line(3, std::u16string(leaf.begin(), leaf.end()), 4096L * (c + salt), 0);
            }
        }
    }
    return Utf16Lines(lines);
}

// The user nobody, who owns nothing here.
struct passwd Nobody() {
    const struct passwd* entry = ::getpwnam("nobody");
    struct passwd nobody {};
    nobody.pw_uid = entry != nullptr ? entry->pw_uid : 65534;
    nobody.pw_gid = entry != nullptr ? entry->pw_gid : 65534;
    return nobody;
}

// Another user (nobody) who watches `folder` and, the moment anything there is opened, creates
// the history's -wal and -shm, open to all, and keeps them open. Finish() tells whether root's
// data ever reached them.
class Racer {
  public:
    Racer(const std::string& folder, const std::string& name) {
        int ready[2], done[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(done, O_CLOEXEC) != 0) return;
        // Opened as root: nobody could not reach the folder through the test's own.
        const int at = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        const struct passwd nobody = Nobody();
        if (at >= 0 && watch >= 0 && ::inotify_add_watch(watch, folder.c_str(), IN_ALL_EVENTS) >= 0)
            child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            if (::setgroups(1, &nobody.pw_gid) != 0 ||
                ::setresgid(nobody.pw_gid, nobody.pw_gid, nobody.pw_gid) != 0 ||
                ::setresuid(nobody.pw_uid, nobody.pw_uid, nobody.pw_uid) != 0)
                ::_exit(3);
            ::umask(0);
            const std::string wal = name + "-wal", shm = name + "-shm";
            if (::write(ready[1], "r", 1) != 1) ::_exit(3);
            int held[2] = {-1, -1};
            pollfd wait[2] = {{watch, POLLIN, 0}, {done[0], POLLIN, 0}};
            for (;;) {
                if (::poll(wait, 2, -1) < 0) ::_exit(3);
                if ((wait[0].revents & POLLIN) != 0) {
                    char events[4096];
                    if (::read(watch, events, sizeof events) < 0) ::_exit(3);
                    if (held[0] < 0) {
                        held[0] = ::openat(at, wal.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
                        held[1] = ::openat(at, shm.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
                    }
                }
                if ((wait[1].revents & (POLLIN | POLLHUP)) != 0) break;
            }
            bool leaked = false;
            for (int fd : held) {
                struct stat info {};
                if (fd >= 0 && ::fstat(fd, &info) == 0 && info.st_size > 0) leaked = true;
            }
            ::_exit(leaked ? 1 : 0);
        }
        if (at >= 0) ::close(at);
        if (watch >= 0) ::close(watch);
        ::close(ready[1]);
        ::close(done[0]);
        done_ = done[1];
        char byte = 0;
        if (child_ > 0 && ::read(ready[0], &byte, 1) != 1) ::kill(child_, SIGKILL);
        ::close(ready[0]);
    }
    Racer(const Racer&) = delete;
    Racer& operator=(const Racer&) = delete;
    ~Racer() { Finish(); }

    // 0: nothing of root's reached a file the racer holds; 1: it did; else the racer failed.
    int Finish() {
        if (done_ >= 0) ::close(done_);
        done_ = -1;
        int status = 0;
        if (child_ <= 0 || ::waitpid(child_, &status, 0) != child_) return -1;
        child_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t child_ = -1;
    int done_ = -1;
};

} // namespace

// A tree surveyed and recorded after each of a series of changes; every survey comes back as
// the very file the survey wrote, and comparing any two from the history prints what
// volumetra-compare prints for their files.
TEST(History, RecordedSurveysComeBackByteForByteAndCompareAsTheirFiles) {
    TestTree tree;
    Store store{tree.Path("history.sqlite")};
    tree.MakeFolder("t");
    for (const char* folder : {"t/photos", "t/photos/2025", "t/logs", "t/projects",
                               "t/projects/old-build", "t/projects/site"})
        tree.MakeFolder(folder);
    tree.MakeFile("t/photos/2025/a.jpg", 300000);
    tree.MakeFile("t/logs/app.log", 600000);
    tree.MakeFile("t/projects/old-build/out.bin", 2500000);
    tree.MakeFile("t/projects/site/index.html", 4000);

    // Each step changes the tree before the next survey.
    const std::vector<std::string> steps = {
        "",
        "head -c 900000 /dev/zero > t/photos/2025/b.jpg",                              // grow
        "truncate -s 1000 t/logs/app.log",                                             // shrink
        "mkdir -p t/photos/2026/raw && head -c 70000 /dev/zero > t/photos/2026/raw/c", // add
        "rm -rf t/projects/old-build",                                                 // remove
        "mv t/photos/2025 t/photos/archive-2025",                                      // rename
        // Hostile names: a line feed, a tab, a byte that is not UTF-8, " > ", a backslash,
        // markup, a character beyond the BMP, a name that is only blanks.
        "mkdir -p \"t/mail/$(printf 'line\\nfeed')\" \"t/mail/$(printf 'tab\\there')\" "
        "\"t/mail/$(printf 'bad\\377byte')\" 't/mail/a > b' 't/mail/back\\slash' "
        "'t/mail/<img src=x onerror=alert(1)>' 't/mail/smile 😀' 't/mail/   ' && "
        "head -c 5000 /dev/zero > 't/mail/a > b/x'",
        "rm -rf \"t/mail/$(printf 'line\\nfeed')\" && mkdir t/projects/old-build", // and back
    };
    std::vector<std::string> files;
    for (size_t k = 0; k < steps.size(); ++k) {
        if (!steps[k].empty()) {
            ASSERT_EQ(RunCommand("cd " + Quoted(tree.Root()) + " && " + steps[k]).status, 0)
                << steps[k];
        }
        const std::string file = tree.Path("r" + std::to_string(k) + ".vmr");
        const CommandResult survey =
            RunCommand(kSurvey + " --output " + Quoted(file) + " --record --history " +
                       Quoted(store.path) + " " + Quoted(tree.Path("t")) + " 2>&1");
        ASSERT_EQ(survey.status, 0) << survey.out;
        files.push_back(file);
    }
    const std::vector<int> ids = store.Ids();
    ASSERT_EQ(ids.size(), files.size());
    // Newest first, as listed; all made within the same second or two, so the id breaks ties.
    for (size_t k = 0; k < files.size(); ++k) {
        const int id = ids[files.size() - 1 - k];
        EXPECT_EQ(store.Show(id, tree), ReadWhole(files[k])) << "survey " << id;
    }
    // Shown on standard output: the lines volumetra-survey prints.
    const CommandResult printed = store.Run("show " + std::to_string(ids[1]), false);
    EXPECT_EQ(printed.status, 0);
    EXPECT_NE(printed.out.find("mail/"), std::string::npos);

    // compare gives what volumetra-compare gives on the two files, in every output.
    for (const std::string& options :
         {std::string(""), std::string("--tsv"), std::string("--top 2"),
          std::string("--size logical"), std::string("--size stored --tsv"),
          std::string("--strict")}) {
        for (size_t k = 1; k < files.size(); ++k) {
            const int older = ids[files.size() - k], newer = ids[files.size() - 1 - k];
            const CommandResult fromHistory = store.Run(
                "compare " + options + " " + std::to_string(older) + " " + std::to_string(newer),
                false);
            const CommandResult fromFiles =
                RunCommand(kCompare + " " + options + " " + Quoted(files[k - 1]) + " " +
                           Quoted(files[k]) + " 2>/dev/null");
            EXPECT_EQ(fromHistory.status, fromFiles.status);
            EXPECT_EQ(fromHistory.out, fromFiles.out) << options << " " << older << " " << newer;
        }
    }
    // The comparison page too.
    ASSERT_EQ(store
                  .Run("compare --html " + Quoted(tree.Path("h.html")) + " " +
                       std::to_string(ids.back()) + " " + std::to_string(ids.front()))
                  .status,
              0);
    ASSERT_EQ(RunCommand(kCompare + " --html " + Quoted(tree.Path("c.html")) + " " +
                         Quoted(files.front()) + " " + Quoted(files.back()) + " >/dev/null")
                  .status,
              0);
    EXPECT_EQ(tree.ReadFile("h.html"), tree.ReadFile("c.html"));

    // grew: the latest against the last one at or before a time; a date in the future takes
    // the latest itself, a long age none at all.
    const CommandResult grew =
        store.Run("grew --tsv " + Quoted(tree.Path("t")) + " --since 2099-01-01", false);
    const CommandResult same =
        RunCommand(kCompare + " --tsv " + Quoted(files.back()) + " " + Quoted(files.back()));
    EXPECT_EQ(grew.status, 0);
    EXPECT_EQ(grew.out, same.out);
    const CommandResult none = store.Run("grew " + Quoted(tree.Path("t")) + " --since 1000w");
    EXPECT_EQ(none.status, 2) << none.out;
    EXPECT_NE(none.out.find("no survey of"), std::string::npos) << none.out;

    // The history is consistent.
    const CommandResult check = store.Run("check");
    EXPECT_EQ(check.status, 0) << check.out;
}

// A result file's own lines, whatever they hold, come back as they were: figures written in
// another form, a UTF-8 result, a cut-short result marked as stopped.
TEST(History, RecordedFilesComeBackAsWrittenAndCutShortOnesAreStopped) {
    TestTree tree;
    Store store{tree.Path("h.sqlite")};
    const std::string odd = Utf16Lines({u"2026.11.30,23:59:58,00:00:03",
                                        u"0,/srv/odd/ > 8192/8192/8192/4096/4096/4096/1/2/1/1/16",
                                        u"01,sub/ > 4096/4096/4096/0/0/0/1/1/0/0/16"});
    WriteWhole(tree.Path("odd.vmr"), odd);
    // A name with a lone surrogate and a character beyond the BMP, as UTF-16 can hold them.
    std::u16string strange = u"1,";
    strange += static_cast<char16_t>(0xD800);
    strange += u"x\U0001F600y/ > 0/0/0/0/0/0/0/0/0/0/16";
    const std::string wide = Utf16Lines(
        {u"2026.12.01,01:00:00,01:00:01", u"0,/srv/wide/ > 0/0/0/0/0/0/0/0/1/1/16", strange});
    WriteWhole(tree.Path("wide.vmr"), wide);
    const std::string cut = Utf16Lines({u"2026.12.02,01:00:00,01:00:01",
                                        u"0,/srv/odd/ > 8192/8192/8192/4096/4096/4096/1/2/2/2/16",
                                        u"1,sub/ > 4096/4096/4096/0/0/0/1/1/0/0/16"});
    WriteWhole(tree.Path("cut.vmr"), cut);
    const CommandResult recorded =
        store.Run("record " + Quoted(tree.Path("odd.vmr")) + " " + Quoted(tree.Path("wide.vmr")) +
                  " " + Quoted(tree.Path("cut.vmr")));
    ASSERT_EQ(recorded.status, 0) << recorded.out;
    EXPECT_NE(recorded.out.find("cut short"), std::string::npos) << recorded.out;
    EXPECT_EQ(store.Show(1, tree), odd);
    EXPECT_EQ(store.Show(2, tree), wide);
    EXPECT_EQ(store.Show(3, tree), cut);
    const std::string list = store.Run("list").out;
    EXPECT_NE(list.find("3  /srv/odd/  2026-12-02 01:00:00"), std::string::npos) << list;
    EXPECT_NE(list.find("(stopped)"), std::string::npos) << list;
    // Listed newest first by the survey's date, not by when it was recorded.
    EXPECT_LT(list.find("3  /srv/odd/"), list.find("2  /srv/wide/")) << list;
    EXPECT_LT(list.find("2  /srv/wide/"), list.find("1  /srv/odd/")) << list;

    // The lines volumetra-survey prints record as the file it writes.
    tree.MakeFolder("s");
    tree.MakeFolder("s/x");
    tree.MakeFile("s/x/f", 100);
    ASSERT_EQ(RunCommand(kSurvey + " --output " + Quoted(tree.Path("self.vmr")) + " " +
                         Quoted(tree.Path("s")) + " && " + kSurvey + " " + Quoted(tree.Path("s")) +
                         " > " + Quoted(tree.Path("self.txt")))
                  .status,
              0);
    ASSERT_EQ(store.Run("record " + Quoted(tree.Path("self.txt"))).status, 0);
    const std::string shown = store.Show(4, tree);
    const std::string file = tree.ReadFile("self.vmr");
    // The two surveys' headers may differ by a second.
    ASSERT_GT(shown.size(), 60u);
    EXPECT_EQ(shown.substr(60), file.substr(60));

    // An endless input is told by what is wrong with it, and nothing is recorded.
    const CommandResult zeros = store.Run("record /dev/zero");
    EXPECT_EQ(zeros.status, 1) << zeros.out;
    EXPECT_EQ(zeros.out.find("empty"), std::string::npos) << zeros.out;
    EXPECT_NE(zeros.out.find("/dev/zero: "), std::string::npos) << zeros.out;
    EXPECT_EQ(store.Ids().size(), 4u);
}

// A survey stopped by a signal is recorded too, marked as stopped, and its partial result
// comes back whole.
TEST(History, StoppedSurveyIsRecordedAsStopped) {
    TestTree tree;
    Store store{tree.Path("h.sqlite")};
    // Many folders, so the survey is still walking when the signal comes.
    ASSERT_EQ(RunCommand("cd " + Quoted(tree.Root()) + " && bash -c 'mkdir -p t/{1..40}/{1..100}'")
                  .status,
              0);
    const CommandResult run =
        RunCommand(kSurvey + " --threads 1 --output " + Quoted(tree.Path("r.vmr")) +
                   " --record --history " + Quoted(store.path) + " " + Quoted(tree.Path("t")) +
                   " 2>&1 & pid=$!; sleep 0.02; kill -INT $pid; wait $pid");
    ASSERT_TRUE(run.status == 130 || run.status == 0) << run.out;
    const std::string list = store.Run("list").out;
    EXPECT_EQ(list.find("(stopped)") != std::string::npos, run.status == 130) << list;
    EXPECT_EQ(store.Show(1, tree), tree.ReadFile("r.vmr"));
}

// Bad input is told as bad usage, status 2.
// Dates that do not parse and bad options are usage errors (status 2); what the history does not
// hold, an unknown id, a folder never surveyed, no survey since WHEN, or no history at all where
// one is read, is its answer in one line (status 1). Ages take minutes, dates a final Z (UTC).
TEST(History, BadDatesAreUsageErrorsAndWhatIsNotThereFails) {
    TestTree tree;
    Store store{tree.Path("h.sqlite")};
    tree.MakeFolder("t");
    ASSERT_EQ(RunCommand(kSurvey + " --output /dev/null --record --history " + Quoted(store.path) +
                         " " + Quoted(tree.Path("t")))
                  .status,
              0);
    struct Case {
        std::string arguments, said;
        int status;
    };
    const std::string t = Quoted(tree.Path("t"));
    for (const Case& c : std::vector<Case>{
             {"show 99", "no survey 99", 1},
             {"show x1", "not a survey id", 2},
             {"compare 1 7", "no survey 7", 1},
             {"grew " + t + " --since 2026-13-01", "not a date", 2},
             {"grew " + t + " --since yesterday", "not a date", 2},
             {"grew " + t + " --since 5x", "not a date", 2},
             {"grew " + t + " --since 7dZ", "not a date", 2},
             {"grew " + Quoted(tree.Path("elsewhere")) + " --since 7d", "was never surveyed", 1},
             {"trend " + Quoted(tree.Path("elsewhere")), "was never surveyed", 1},
             {"list " + Quoted(tree.Path("elsewhere")), "was never surveyed", 1},
             {"trend " + t + " --since 2099-01-01T00:00Z", "no survey holds", 1},
             {"trend " + t + " --since 30m", "", 0},
             {"trend " + t + " --since 90min", "", 0},
             {"grew " + t + " --since 2000-01-01T08:30Z", "no survey of", 2},
             {"grew " + t, "needs --since", 2},
             {"list --top 3", "go with compare", 2},
             {"prune", "--keep N or --before WHEN", 2},
             {"frobnicate", "unknown command", 2},
         }) {
        const CommandResult r = store.Run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << c.arguments << "\n" << r.out;
        if (c.status == 1) {
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        }
    }
    // No file at the history's path is told by every command that reads it; record makes it.
    const Store none{tree.Path("typo.sqlite")};
    for (const char* command :
         {"list", "show 1", "compare 1 2", "grew /srv --since 1d", "trend /srv", "check"}) {
        const CommandResult r = none.Run(command);
        EXPECT_EQ(r.status, 1) << command << "\n" << r.out;
        EXPECT_EQ(r.out, "volumetra-history: no history at " + none.path + "\n") << command;
    }
    EXPECT_EQ(::access(none.path.c_str(), F_OK), -1);
}

// prune --keep and --before remove surveys and keep the rest exact; the dictionary keeps only
// what is still used.
TEST(History, PruneKeepsTheRestExact) {
    TestTree tree;
    Store store{tree.Path("h.sqlite")};
    std::vector<std::string> files;
    for (int k = 0; k < 6; ++k) {
        std::vector<std::u16string> lines = {u"2026.12.0" +
                                             std::u16string(1, static_cast<char16_t>(u'1' + k)) +
                                             u",01:00:00,01:00:01"};
        // Each survey drops one folder and adds one: the dictionary grows with them.
        lines.push_back(u"0,/srv/p/ > 0/0/0/0/0/0/0/0/3/3/16");
        for (int f = 0; f < 3; ++f) {
            std::string name = "f" + std::to_string(k + f) + "/";
            lines.push_back(u"1," + std::u16string(name.begin(), name.end()) + u" > " +
                            std::u16string(1, static_cast<char16_t>(u'1' + f)) +
                            u"/0/0/0/0/0/0/0/0/0/16");
        }
        files.push_back(tree.Path("p" + std::to_string(k) + ".vmr"));
        WriteWhole(files.back(), Utf16Lines(lines));
        ASSERT_EQ(store.Run("record " + Quoted(files.back())).status, 0);
    }
    // grew: the latest survey against the last one at or before the time given.
    for (const std::string& options : {std::string(""), std::string("--tsv")}) {
        const CommandResult grew =
            store.Run("grew " + options + " /srv/p --since 2026-12-03T12:00", false);
        const CommandResult fromFiles =
            RunCommand(kCompare + " " + options + " " + Quoted(files[2]) + " " + Quoted(files[5]));
        EXPECT_EQ(grew.status, 0);
        EXPECT_EQ(grew.out, fromFiles.out) << options;
    }
    EXPECT_EQ(store.Run("grew /srv/p --since 2026-12-01").status, 2);
    const CommandResult pruned = store.Run("prune --keep 3");
    ASSERT_EQ(pruned.status, 0) << pruned.out;
    EXPECT_EQ(store.Ids(), (std::vector<int>{6, 5, 4}));
    for (int id : {4, 5, 6}) EXPECT_EQ(store.Show(id, tree), ReadWhole(files[id - 1])) << id;
    EXPECT_EQ(store.Run("check").status, 0) << store.Run("check").out;
    ASSERT_EQ(store.Run("prune --before 2026-12-06").status, 0);
    EXPECT_EQ(store.Ids(), (std::vector<int>{6}));
    EXPECT_EQ(store.Show(6, tree), ReadWhole(files[5]));
    // The dictionary: "/", "srv/", "p/" and the three folders of the one survey left.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM folder", -1, &count, nullptr);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 6);
    sqlite3_finalize(count);
    sqlite3_close(db);
}

// Four slots and a cron run recording at the same moment all land.
TEST(History, ConcurrentRecordingsAllLand) {
    TestTree tree;
    Store store{tree.Path("h.sqlite")};
    std::string command;
    for (int k = 0; k < 5; ++k) {
        WriteWhole(tree.Path("c" + std::to_string(k) + ".vmr"), LargeResult(2, k));
        command += kHistory + " --history " + Quoted(store.path) + " record " +
                   Quoted(tree.Path("c" + std::to_string(k) + ".vmr")) +
                   " 2>&1 & pids=\"$pids $!\"; ";
    }
    const CommandResult all =
        RunCommand("pids=''; " + command +
                   "fail=0; for pid in $pids; do wait $pid || fail=1; done; exit $fail");
    EXPECT_EQ(all.status, 0) << all.out;
    const std::vector<int> ids = store.Ids();
    ASSERT_EQ(ids.size(), 5u);
    // Each one came back as one of the files.
    std::vector<std::string> files;
    for (int k = 0; k < 5; ++k) files.push_back(tree.ReadFile("c" + std::to_string(k) + ".vmr"));
    for (int id : ids) {
        const std::string shown = store.Show(id, tree);
        EXPECT_NE(std::find(files.begin(), files.end(), shown), files.end()) << id;
    }
    EXPECT_EQ(store.Run("check").status, 0);
}

// A recording whose input stalls holds no lock meanwhile: a survey recorded then lands at once.
TEST(History, StalledInputBlocksNoOtherRecorder) {
    TestTree tree;
    Store store{tree.Path("h.sqlite")};
    tree.MakeFolder("t");
    tree.MakeFile("t/a", 3);
    WriteWhole(tree.Path("big.vmr"), LargeResult(4, 1));
    ASSERT_EQ(::mkfifo(tree.Path("slow").c_str(), 0600), 0);
    // Past the reader's first piece and the pipe's buffer: once written, the recorder is reading
    // its input, and then it stalls.
    const CommandResult run =
        RunCommand("{ head -c 1500000 " + Quoted(tree.Path("big.vmr")) + "; touch " +
                   Quoted(tree.Path("sent")) + "; exec sleep 600; } >" + Quoted(tree.Path("slow")) +
                   " & writer=$!; " + kHistory + " --history " + Quoted(store.path) + " record " +
                   Quoted(tree.Path("slow")) + " >/dev/null 2>&1 & recorder=$!; " +
                   "while [ ! -e " + Quoted(tree.Path("sent")) + " ]; do sleep 0.05; done; " +
                   "timeout 120 " + kSurvey + " --output " + Quoted(tree.Path("r.vmr")) +
                   " --record --history " + Quoted(store.path) + " " + Quoted(tree.Path("t")) +
                   " 2>&1; status=$?; kill $writer; wait $recorder; exit $status");
    EXPECT_EQ(run.status, 0) << run.out;
    // Newest first: the survey of today, before the stalled one's 2026.12.01.
    ASSERT_FALSE(store.Ids().empty());
    EXPECT_EQ(store.Show(store.Ids().front(), tree), tree.ReadFile("r.vmr"));
}

// kill -9 during a recording leaves the history without that survey or with all of it.
TEST(History, KilledRecordingLeavesAllOrNothing) {
    TestTree tree;
    Store store{tree.Path("h.sqlite")};
    WriteWhole(tree.Path("big.vmr"), LargeResult(4, 1));
    WriteWhole(tree.Path("big2.vmr"), LargeResult(4, 2));
    ASSERT_EQ(store.Run("record " + Quoted(tree.Path("big.vmr"))).status, 0);
    const std::string second = tree.ReadFile("big2.vmr");
    int landed = 0, lost = 0;
    for (int delay : {5, 30, 80, 150, 250, 400, 2000}) {
        const CommandResult killed = RunCommand(
            kHistory + " --history " + Quoted(store.path) + " record " +
            Quoted(tree.Path("big2.vmr")) + " >/dev/null 2>&1 & pid=$!; sleep " +
            std::to_string(delay / 1000.0) + "; kill -9 $pid 2>/dev/null; wait $pid; true");
        const std::vector<int> ids = store.Ids();
        ASSERT_GE(ids.size(), 1u);
        for (int id : ids)
            if (id != 1) {
                EXPECT_EQ(store.Show(id, tree), second) << "survey " << id;
            }
        if (static_cast<int>(ids.size()) > 1 + landed)
            ++landed;
        else
            ++lost;
        const CommandResult check = store.Run("check");
        ASSERT_EQ(check.status, 0) << check.out;
    }
    EXPECT_EQ(store.Show(1, tree), tree.ReadFile("big.vmr"));
    EXPECT_GT(landed + lost, 0);
}

// Rows changed by hand: a far folder id is read back as any other, and loops and nonsense end
// in a clean failure, never in a hang or an allocation sized by the damage.
TEST(History, HandDamagedRowsFailCleanly) {
    TestTree tree;
    tree.MakeFolder("t");
    tree.MakeFolder("t/a");
    tree.MakeFolder("t/a/b");
    tree.MakeFile("t/a/f", 5000);
    ASSERT_EQ(RunCommand(kSurvey + " --output " + Quoted(tree.Path("r.vmr")) + " " +
                         Quoted(tree.Path("t")) + " && " + kSurvey + " --output " +
                         Quoted(tree.Path("r2.vmr")) + " " + Quoted(tree.Path("t")))
                  .status,
              0);
    const std::string result = tree.ReadFile("r.vmr");
    struct Case {
        const char* damage;
        bool readable;
    };
    const Case cases[] = {
        // The surveyed folder moved to an id past 2^31, everywhere it is named.
        {"UPDATE folder SET parent=2147483648 WHERE parent=(SELECT folder FROM survey);"
         "UPDATE entry SET folder=2147483648 WHERE folder=(SELECT folder FROM survey);"
         "UPDATE folder SET id=2147483648 WHERE id=(SELECT folder FROM survey);"
         "UPDATE survey SET folder=2147483648",
         true},
        {"UPDATE survey SET base=id", false},
        {"UPDATE folder SET parent=id", false},
        {"UPDATE survey SET lines=9223372036854775807, kept=9223372036854775807", false},
        {"UPDATE entry SET folder=-5-folder", false},
        {"UPDATE entry SET after='text', files='many'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        Store store{tree.Path("h.sqlite")};
        for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((store.path + suffix).c_str());
        ASSERT_EQ(store.Run("record " + Quoted(tree.Path("r.vmr"))).status, 0);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store.path.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, c.damage, nullptr, nullptr, &error), SQLITE_OK) << error;
        sqlite3_free(error);
        sqlite3_close(db);
        if (c.readable) {
            EXPECT_EQ(store.Show(1, tree), result);
            EXPECT_EQ(store.Run("check").status, 0) << store.Run("check").out;
        }
        // Every reader ends with an answer; a second recording is kept against the first or
        // refused with the reason.
        for (const std::string& command :
             {std::string("show 1 --output /dev/null"), std::string("check"),
              "trend " + Quoted(tree.Path("t/a")), "record " + Quoted(tree.Path("r2.vmr")),
              std::string("list")}) {
            const CommandResult r = store.Run(command);
            EXPECT_TRUE(r.status >= 0 && r.status <= 2) << command << ": " << r.out;
            EXPECT_EQ(r.out.find("out of memory"), std::string::npos) << command << ": " << r.out;
        }
    }
}

// A damaged or unusable history is told with the reason, and the survey still writes its
// result file; a history of a newer version is refused without change.
TEST(History, DamagedNewerOrUnusableHistoryIsToldAndTheSurveyStillSaved) {
    TestTree tree;
    tree.MakeFolder("t");
    const std::string damaged = tree.Path("damaged.sqlite");
    WriteWhole(damaged, std::string(8192, 'x'));
    CommandResult r =
        RunCommand(kSurvey + " --output " + Quoted(tree.Path("r.vmr")) + " --record --history " +
                   Quoted(damaged) + " " + Quoted(tree.Path("t")) + " 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("not a database"), std::string::npos) << r.out;
    EXPECT_GT(tree.ReadFile("r.vmr").size(), 40u);

    // A folder where the history should be.
    tree.MakeFolder("folder.sqlite");
    r = RunCommand(kSurvey + " --output /dev/null --record --history " +
                   Quoted(tree.Path("folder.sqlite")) + " " + Quoted(tree.Path("t")) + " 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("directory"), std::string::npos) << r.out;

    // A newer version.
    Store newer{tree.Path("newer.sqlite")};
    ASSERT_EQ(newer.Run("record " + Quoted(tree.Path("r.vmr"))).status, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(newer.path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=2", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string before = ReadWhole(newer.path);
    r = newer.Run("record " + Quoted(tree.Path("r.vmr")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("newer"), std::string::npos) << r.out;
    EXPECT_EQ(ReadWhole(newer.path), before);
    EXPECT_EQ(newer.Run("list").status, 1);

    // Another program's SQLite file.
    const std::string other = tree.Path("other.sqlite");
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    r = RunCommand(kHistory + " --history " + Quoted(other) + " record " +
                   Quoted(tree.Path("r.vmr")) + " 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("not a Volumetra history"), std::string::npos) << r.out;
}

// A full disk during a recording is told, and nothing recorded before is lost.
TEST(History, FullDiskIsToldAndNothingRecordedIsLost) {
    TestTree tree;
    Store store{tree.Path("h.sqlite")};
    WriteWhole(tree.Path("small.vmr"), Utf16Lines({u"2026.12.01,01:00:00,01:00:01",
                                                   u"0,/srv/s/ > 0/0/0/0/0/0/0/0/0/0/16"}));
    ASSERT_EQ(store.Run("record " + Quoted(tree.Path("small.vmr"))).status, 0);
    WriteWhole(tree.Path("big.vmr"), LargeResult(3, 1));
    // Files may grow to 1 MiB at most; the signal that would end the program is ignored, so
    // the write fails as on a full disk.
    const CommandResult full =
        RunCommand("bash -c \"trap '' XFSZ; ulimit -f 1024; exec " + kHistory + " --history " +
                   Quoted(store.path) + " record " + Quoted(tree.Path("big.vmr")) + "\" 2>&1");
    EXPECT_EQ(full.status, 1) << full.out;
    EXPECT_NE(full.out.find("cannot record"), std::string::npos) << full.out;
    EXPECT_EQ(store.Ids(), std::vector<int>{1});
    EXPECT_EQ(store.Show(1, tree), tree.ReadFile("small.vmr"));
    EXPECT_EQ(store.Run("check").status, 0);
}

// A store of another user, a link planted at its path by another user, or a FIFO there is
// treated as the result file's save treats it.
TEST(History, PlantedLinksAndOtherUsersStoresAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
    TestTree tree;
    WriteWhole(tree.Path("r.vmr"), Utf16Lines({u"2026.12.01,01:00:00,01:00:01",
                                               u"0,/srv/s/ > 0/0/0/0/0/0/0/0/0/0/16"}));
    WriteWhole(tree.Path("target"), "precious");
    ASSERT_EQ(::symlink(tree.Path("target").c_str(), tree.Path("planted.sqlite").c_str()), 0);
    ASSERT_EQ(::lchown(tree.Path("planted.sqlite").c_str(), 12345, 12345), 0);
    CommandResult r =
        Store{tree.Path("planted.sqlite")}.Run("record " + Quoted(tree.Path("r.vmr")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("belongs to another user"), std::string::npos) << r.out;
    EXPECT_EQ(tree.ReadFile("target"), "precious");

    // A link planted beside the store, where SQLite keeps its log.
    Store store{tree.Path("h.sqlite")};
    ASSERT_EQ(store.Run("record " + Quoted(tree.Path("r.vmr"))).status, 0);
    ASSERT_EQ(::symlink(tree.Path("target").c_str(), tree.Path("h.sqlite-wal").c_str()), 0);
    ASSERT_EQ(::lchown(tree.Path("h.sqlite-wal").c_str(), 12345, 12345), 0);
    r = store.Run("record " + Quoted(tree.Path("r.vmr")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("symbolic link"), std::string::npos) << r.out;
    EXPECT_EQ(tree.ReadFile("target"), "precious");
    ::unlink(tree.Path("h.sqlite-wal").c_str());

    // A store another user made.
    ASSERT_EQ(::chown(store.path.c_str(), 12345, 12345), 0);
    r = store.Run("list");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("belongs to another user"), std::string::npos) << r.out;

    // A FIFO.
    ASSERT_EQ(::mkfifo(tree.Path("fifo.sqlite").c_str(), 0600), 0);
    r = Store{tree.Path("fifo.sqlite")}.Run("record " + Quoted(tree.Path("r.vmr")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("FIFO"), std::string::npos) << r.out;
}

// trend: one line per survey that holds the folder, and a page of its subtree.
TEST(History, TrendTellsEachSurveyAndWritesItsPage) {
    TestTree tree;
    Store store{tree.Path("h.sqlite")};
    tree.MakeFolder("t");
    tree.MakeFolder("t/<img src=x onerror=alert(1)>");
    for (int k = 0; k < 3; ++k) {
        tree.MakeFile("t/<img src=x onerror=alert(1)>/f" + std::to_string(k), 10000);
        ASSERT_EQ(RunCommand(kSurvey + " --output /dev/null --record --history " +
                             Quoted(store.path) + " " + Quoted(tree.Path("t")))
                      .status,
                  0);
    }
    const CommandResult trend =
        store.Run("trend " + Quoted(tree.Path("t/<img src=x onerror=alert(1)>")) + " --html " +
                  Quoted(tree.Path("trend.html")));
    ASSERT_EQ(trend.status, 0) << trend.out;
    EXPECT_EQ(std::count(trend.out.begin(), trend.out.end(), '\n'), 4) << trend.out;
    EXPECT_NE(trend.out.find("  12288  "), std::string::npos) << trend.out;
    const std::string page = tree.ReadFile("trend.html");
    std::u16string text(page.size() / 2 - 1, u' ');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(page[2 + 2 * i]) |
                                        (static_cast<unsigned char>(page[3 + 2 * i]) << 8));
    EXPECT_NE(text.find(u"<svg"), std::u16string::npos);
    EXPECT_NE(text.find(u"&lt;img src=x onerror=alert(1)&gt;"), std::u16string::npos);
    EXPECT_EQ(text.find(u"<img src=x onerror=alert(1)>"), std::u16string::npos);
}

// Three surveys of a folder whose subfolder old/ is gone by the last and fresh/ comes with the
// second: the page starts fresh/ from 0 and ends old/ at 0, marks them, and sorts them by that
// growth; trend of old/ ends with the survey it was gone in; --tsv gives bytes and ISO dates.
TEST(History, TrendEndsGoneFoldersAtZeroAndStartsNewOnesThere) {
    TestTree tree;
    Store store{tree.Path("h.sqlite")};
    const std::u16string sizes[3][3] = {// keep/, old/, fresh/; empty: not there
                                        {u"1000", u"980000", u""},
                                        {u"1000", u"980000", u"500000"},
                                        {u"1000", u"", u"700000"}};
    const std::u16string totals[3] = {u"981000", u"1481000", u"701000"};
    const std::u16string names[3] = {u"keep/", u"old/", u"fresh/"};
    for (int k = 0; k < 3; ++k) {
        std::vector<std::u16string> lines = {u"2026.12.0" +
                                             std::u16string(1, static_cast<char16_t>(u'1' + k)) +
                                             u",01:00:00,01:00:01"};
        const std::u16string& t = totals[k];
        lines.push_back(u"0,/srv/a\\b/ > " + t + u"/" + t + u"/" + t + u"/0/0/0/0/0/2/2/16");
        for (int f = 0; f < 3; ++f)
            if (!sizes[k][f].empty())
                lines.push_back(u"1," + names[f] + u" > " + sizes[k][f] + u"/" + sizes[k][f] +
                                u"/" + sizes[k][f] + u"/0/0/0/0/0/0/0/16");
        const std::string file = tree.Path("r" + std::to_string(k) + ".vmr");
        WriteWhole(file, Utf16Lines(lines));
        ASSERT_EQ(store.Run("record " + Quoted(file)).status, 0);
    }
    struct Case {
        std::string arguments, out;
    };
    for (const Case& c : std::vector<Case>{
             {"trend '/srv/a\\b/old'",
              "date                     occupied      files    folders  survey\n"
              "2026-12-01 01:00:00           980000          0          0  1\n"
              "2026-12-02 01:00:00           980000          0          0  2\n"
              "2026-12-03 01:00:00  gone (survey 3)\n"},
             {"trend --tsv '/srv/a\\b/old'", "date\toccupied\tfiles\tfolders\tsurvey\tstatus\n"
                                             "2026-12-01T01:00:00\t980000\t0\t0\t1\tpresent\n"
                                             "2026-12-02T01:00:00\t980000\t0\t0\t2\tpresent\n"
                                             "2026-12-03T01:00:00\t0\t0\t0\t3\tgone\n"},
             {"list --tsv", "id\tdate\toccupied\tchange\tstopped\tfolder\n"
                            "3\t2026-12-03T01:00:00\t701000\t-780000\t0\t/srv/a\\\\b/\n"
                            "2\t2026-12-02T01:00:00\t1481000\t500000\t0\t/srv/a\\\\b/\n"
                            "1\t2026-12-01T01:00:00\t981000\t\t0\t/srv/a\\\\b/\n"},
         }) {
        const CommandResult r = store.Run(c.arguments);
        EXPECT_EQ(r.status, 0) << c.arguments;
        EXPECT_EQ(r.out, c.out) << c.arguments;
    }
    // A date with Z is UTC: 2026-11-30T16:30Z is 2026-12-01 01:30 nine hours east, after the
    // first survey.
    const CommandResult east =
        RunCommand("TZ=JST-9 " + kHistory + " --history " + Quoted(store.path) +
                   " trend --tsv '/srv/a\\b/old' --since 2026-11-30T16:30Z");
    EXPECT_EQ(east.out, "date\toccupied\tfiles\tfolders\tsurvey\tstatus\n"
                        "2026-12-02T01:00:00\t980000\t0\t0\t2\tpresent\n"
                        "2026-12-03T01:00:00\t0\t0\t0\t3\tgone\n");
    ASSERT_EQ(store.Run("trend '/srv/a\\b' --tsv --html " + Quoted(tree.Path("t.html"))).status, 0);
    const std::string page = tree.ReadFile("t.html");
    std::u16string text(page.size() / 2 - 1, u' ');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(page[2 + 2 * i]) |
                                        (static_cast<unsigned char>(page[3 + 2 * i]) << 8));
    // Each subfolder's figures from its row's name to its line end, in the page's order.
    std::vector<std::u16string> rows;
    for (const std::u16string name : {u"fresh", u"keep", u"old"}) {
        const size_t at = text.find(u">" + name + u"</a>");
        ASSERT_NE(at, std::u16string::npos) << std::string(name.begin(), name.end());
        const size_t figures = text.find(u"S:", at);
        rows.push_back(text.substr(figures, text.find(u"<br>", figures) - figures));
    }
    EXPECT_LT(text.find(u">fresh</a>"), text.find(u">keep</a>"));
    EXPECT_LT(text.find(u">keep</a>"), text.find(u">old</a>"));
    EXPECT_EQ(rows[0].find(u"S:0"), 0u);
    EXPECT_NE(rows[0].find(u"'grow'"), std::u16string::npos);
    EXPECT_NE(rows[0].find(u"　新規"), std::u16string::npos);
    EXPECT_EQ(rows[1].find(u"新規"), std::u16string::npos);
    EXPECT_EQ(rows[1].find(u"削除"), std::u16string::npos);
    EXPECT_NE(rows[2].find(u" → 0"), std::u16string::npos);
    EXPECT_NE(rows[2].find(u"'shrink'"), std::u16string::npos);
    EXPECT_NE(rows[2].find(u"　削除"), std::u16string::npos);
}

// A result file recorded again, by name or as a copy, is passed over and told; one that differs
// in a line or in its end time is a survey of its own.
TEST(History, RecordingTheSameFileTwiceIsToldAndSkipped) {
    TestTree tree;
    Store store{tree.Path("h.sqlite")};
    auto write = [&](const std::string& name, const std::u16string& end, const std::u16string& x) {
        WriteWhole(tree.Path(name),
                   Utf16Lines({u"2026.12.01,01:00:00," + end, u"0,/srv/r/ > 0/0/0/0/0/0/0/0/1/1/16",
                               u"1,x/ > " + x + u"/0/0/0/0/0/0/0/0/0/16"}));
        return Quoted(tree.Path(name));
    };
    const std::string first = write("a.vmr", u"01:00:01", u"1");
    ASSERT_EQ(store.Run("record " + first).status, 0);
    struct Case {
        std::string file, said;
        size_t surveys;
    };
    for (const Case& c : std::vector<Case>{
             {first, "already recorded as survey 1", 1},
             {write("copy.vmr", u"01:00:01", u"1"), "already recorded as survey 1", 1},
             {write("other-line.vmr", u"01:00:01", u"2"), "as survey 2", 2},
             {write("other-end.vmr", u"01:00:02", u"1"), "as survey 3", 3},
             {write("other-end-again.vmr", u"01:00:02", u"1"), "already recorded as survey 3", 3},
         }) {
        const CommandResult r = store.Run("record " + c.file);
        EXPECT_EQ(r.status, 0) << c.file << "\n" << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << c.file << "\n" << r.out;
        EXPECT_EQ(store.Ids().size(), c.surveys) << c.file;
    }
}

// A history's folder where another user could put a file, or a path another user could turn
// elsewhere, is refused by every command, reading ones too, before SQLite makes anything there;
// a racer who plants the -wal and -shm the moment the history opens never gets root's data.
TEST(History, FoldersOtherUsersCanChangeAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TestTree tree;
    WriteWhole(tree.Path("r.vmr"), Utf16Lines({u"2026.12.01,01:00:00,01:00:01",
                                               u"0,/srv/secret-name/ > 0/0/0/0/0/0/0/0/0/0/16"}));
    tree.MakeFolder("t");
    struct Case {
        std::string folder;
        mode_t mode;
        uid_t owner;
        std::string said;
    };
    tree.MakeFolder("open");
    ASSERT_EQ(::chmod(tree.Path("open").c_str(), 0777), 0);
    for (const Case& c : std::vector<Case>{
             {"sticky", 01777, 0, "must belong to you and be writable by no one else"},
             {"all", 0777, 0, "writable by others"},
             {"group", 0775, 0, "writable by its group"},
             {"nobodys", 0755, Nobody().pw_uid, "belongs to another user"},
             // Safe itself, but in a folder where another user could put another in its place.
             {"open/safe", 0700, 0, "could put another folder in its place"},
         }) {
        tree.MakeFolder(c.folder);
        ASSERT_EQ(::chmod(tree.Path(c.folder).c_str(), c.mode), 0);
        ASSERT_EQ(::chown(tree.Path(c.folder).c_str(), c.owner, 0), 0);
        const Store store{tree.Path(c.folder + "/h.sqlite")};
        for (const std::string& command :
             {std::string("list"), std::string("check"), "record " + Quoted(tree.Path("r.vmr"))}) {
            const CommandResult r = store.Run(command);
            EXPECT_EQ(r.status, 1) << c.folder << " " << command << "\n" << r.out;
            EXPECT_NE(r.out.find(tree.Path(c.folder)), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(c.said), std::string::npos) << c.folder << "\n" << r.out;
        }
        const CommandResult survey = RunCommand(
            kSurvey + " --output " + Quoted(tree.Path("s.vmr")) + " --record --history " +
            Quoted(store.path) + " " + Quoted(tree.Path("t")) + " 2>&1");
        EXPECT_EQ(survey.status, 1) << survey.out;
        EXPECT_NE(survey.out.find(c.said), std::string::npos) << survey.out;
        EXPECT_EQ(RunCommand("ls -A " + Quoted(tree.Path(c.folder))).out, "") << c.folder;
    }
    // A folder of this user in a sticky one of root (as the test's own in /tmp) is safe.
    tree.MakeFolder("sticky/mine");
    ASSERT_EQ(::chmod(tree.Path("sticky/mine").c_str(), 0700), 0);
    const CommandResult recorded =
        Store{tree.Path("sticky/mine/h.sqlite")}.Run("record " + Quoted(tree.Path("r.vmr")));
    EXPECT_EQ(recorded.status, 0) << recorded.out;

    // The racer, against a history in the sticky folder (moved there, so it is root's own)
    // that is recorded into and listed.
    Store store{tree.Path("sticky/h.sqlite")};
    ASSERT_EQ(::rename(tree.Path("sticky/mine/h.sqlite").c_str(), store.path.c_str()), 0);
    for (int round = 0; round < 20; ++round) {
        for (const char* suffix : {"-wal", "-shm"}) ::unlink((store.path + suffix).c_str());
        Racer racer(tree.Path("sticky"), "h.sqlite");
        const CommandResult r =
            store.Run(round % 2 == 0 ? "record " + Quoted(tree.Path("r.vmr")) : "list");
        EXPECT_EQ(racer.Finish(), 0) << "round " << round << ": root's data in nobody's file";
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(tree.Path("sticky") + ": the folder must belong to you"),
                  std::string::npos)
            << r.out;
    }
}

// Commands that only read write nothing: an empty file is no history yet and stays as it was,
// with nothing made beside it.
TEST(History, ReadingCommandsLeaveAnEmptyFileAsItWas) {
    TestTree tree;
    tree.MakeFolder("h");
    Store store{tree.Path("h/h.sqlite")};
    WriteWhole(store.path, "");
    struct Case {
        std::string command;
        int status;
    };
    for (const Case& c : std::vector<Case>{
             {"list", 0},
             {"check", 0},
             {"show 1", 1},
             {"compare 1 2", 1},
             {"trend /srv", 1},
             {"grew /srv --since 7d", 1},
             {"list /srv", 1},
             {"prune --keep 1", 0},
         }) {
        const CommandResult r = store.Run(c.command);
        EXPECT_EQ(r.status, c.status) << c.command << "\n" << r.out;
        EXPECT_EQ(r.out.find("not a"), std::string::npos) << c.command << "\n" << r.out;
        EXPECT_EQ(RunCommand("ls -A " + Quoted(tree.Path("h"))).out, "h.sqlite\n") << c.command;
        EXPECT_EQ(ReadWhole(store.path).size(), 0u) << c.command;
    }
    EXPECT_NE(store.Run("check").out.find("no history recorded yet"), std::string::npos);
}

// On a read-only file system, where SQLite cannot make the -shm that WAL mode needs, the
// commands that only read still read the history, and it comes back as recorded.
TEST(History, ReadingCommandsReadAHistoryOnAReadOnlyFileSystem) {
    TestTree tree;
    tree.MakeFolder("ro");
    const std::string folder = Quoted(tree.Path("ro"));
    const std::string readOnly = "unshare --mount --propagation private sh -c \"mount --bind " +
                                 folder + " " + folder + " && mount -o remount,bind,ro " + folder +
                                 " " + folder + " && ";
    if (RunCommand(readOnly + "true\" 2>/dev/null").status != 0)
        GTEST_SKIP() << "cannot mount a read-only bind mount here (needs root and mount rights)";
    Store store{tree.Path("ro/h.sqlite")};
    std::vector<std::string> files;
    for (int k = 0; k < 2; ++k) {
        files.push_back(tree.Path("r" + std::to_string(k) + ".vmr"));
        WriteWhole(files.back(),
                   Utf16Lines({u"2026.12.0" + std::u16string(1, static_cast<char16_t>(u'1' + k)) +
                                   u",01:00:00,01:00:01",
                               u"0,/srv/ro/ > 0/0/0/0/0/0/0/0/1/1/16",
                               u"1,x/ > " + std::u16string(1, static_cast<char16_t>(u'1' + k)) +
                                   u"/0/0/0/0/0/0/0/0/0/16"}));
        ASSERT_EQ(store.Run("record " + Quoted(files.back())).status, 0);
    }
    const std::string history = kHistory + " --history " + Quoted(store.path);
    const std::string listed = store.Run("list", false).out;
    const std::string before = ReadWhole(store.path);
    struct Case {
        std::string command;
        int status;
        std::string out;
    };
    for (const Case& c : std::vector<Case>{
             {"list", 0, listed},
             {"check", 0, "ok: 2 surveys\n"},
             {"show 1 --output " + Quoted(tree.Path("shown.vmr")), 0, ""},
             {"compare 1 2", 0, store.Run("compare 1 2", false).out},
             {"record " + Quoted(files[0]), 1, ""},
         }) {
        const CommandResult r = RunCommand(readOnly + history + " " + c.command + " 2>/dev/null\"");
        EXPECT_EQ(r.status, c.status) << c.command << "\n" << r.out;
        if (c.status == 0) {
            EXPECT_EQ(r.out, c.out) << c.command;
        }
    }
    EXPECT_EQ(tree.ReadFile("shown.vmr"), ReadWhole(files[0]));
    EXPECT_EQ(ReadWhole(store.path), before);
}
