// volumetra-import against the real ncdu and gdu: their exports of a tree give the survey's own
// lines, and damaged exports a clear error with nothing written.
#include "ncdu/NcduImport.h"
#include "platform/NameCodec.h"
#include "tests/NcduTestTree.h"
#include "tests/TestTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kSurvey = VOLUMETRA_SURVEY_BIN;
const std::string kImport = VOLUMETRA_IMPORT_BIN;

CommandResult Import(const std::string& arguments) {
    return RunCommand(kImport + " " + arguments + " 2>&1");
}

} // namespace

// ncdu's export of a tree imports as the survey of it, with and without the extended export,
// plain and compressed with zstd; a mount point is counted, not entered, where one can be made.
TEST(NcduImport, AgreesWithTheSurveyOfTheSameTree) {
    if (!Have("ncdu") || !Have("zstd")) GTEST_SKIP() << "ncdu and zstd come with scripts/deps.sh";
    TestTree tree;
    MakeHostileTree(tree, true);
    tree.MakeFolder("t/mnt");
    const std::string root = tree.Path("t");
    std::string before;
    if (geteuid() == 0 &&
        RunCommand("unshare -m --propagation private true 2>/dev/null").status == 0)
        before = "unshare -m --propagation private sh -c 'mount -t tmpfs none " + root +
                 "/mnt && touch " + root + "/mnt/inside && ";
    else
        before = "sh -c '";
    const CommandResult scanned =
        RunCommand(before + kSurvey + " --threads 1 --output " + tree.Path("survey.vmr") + " " +
                   root + " && ncdu -x -o " + tree.Path("plain.json") + " " + root +
                   " && ncdu -x -e -o " + tree.Path("extended.json") + " " + root + "' 2>&1");
    ASSERT_EQ(scanned.status, 0) << scanned.out;
    ASSERT_EQ(RunCommand("zstd -q " + tree.Path("extended.json")).status, 0);
    const std::string survey = FolderLines(tree, "survey.vmr");
    if (before.find("mount") != std::string::npos) {
        EXPECT_NE(Utf8Lines(tree, "survey.vmr").find("1,mnt/ > 0/0/0/0/0/0/0/0/0/0/1040\n"),
                  std::string::npos);
    }

    for (const char* file : {"extended.json", "extended.json.zst"}) {
        const CommandResult imported =
            Import(tree.Path(file) + " --output " + tree.Path("imported.vmr"));
        ASSERT_EQ(imported.status, 0) << file << ": " << imported.out;
        EXPECT_EQ(FolderLines(tree, "imported.vmr"), survey) << file;
    }
    // Without the mode the read-only bit is unknown: the only line that differs is that folder's.
    ASSERT_EQ(Import(tree.Path("plain.json")).status, 0);
    const std::string lines = Utf8Lines(tree, "plain.vmr");
    std::string expected = Utf8Lines(tree, "survey.vmr");
    const std::string readOnly = "1,readonly/ > 3/3/4096/0/0/0/1/1/0/0/17\n";
    ASSERT_NE(expected.find(readOnly), std::string::npos) << expected;
    expected.replace(expected.find(readOnly), readOnly.size(),
                     "1,readonly/ > 3/3/4096/0/0/0/1/1/0/0/16\n");
    EXPECT_EQ(lines, expected);
    // The result's date is the export's.
    const std::string header =
        RunCommand("head -c 58 " + tree.Path("plain.vmr") + " | iconv -f UTF-16LE -t UTF-8").out;
    const std::string stamp =
        RunCommand("grep -o '\"timestamp\":[0-9]*' " + tree.Path("plain.json") +
                   " | cut -d: -f2 | xargs -I{} date -d @{} +%Y.%m.%d,%H:%M:%S,%H:%M:%S")
            .out;
    EXPECT_EQ(header.substr(header.size() - 28), stamp.substr(0, 28));
}

// A folder ncdu cannot read has a line of zero totals, as the survey gives it.
TEST(NcduImport, AnUnreadableFolder) {
    if (!Have("ncdu")) GTEST_SKIP() << "ncdu comes with scripts/deps.sh";
    TestTree tree;
    tree.MakeFolder("t");
    tree.MakeFolder("t/locked");
    tree.MakeFile("t/locked/f", 100);
    tree.MakeFile("t/open", 7);
    chmod(tree.Root().c_str(), 0755);
    chmod(tree.Path("t/locked").c_str(), 0);
    const std::string asNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    const CommandResult scanned = RunCommand(asNobody + "ncdu --ignore-config -e -o - " +
                                             tree.Path("t") + " 2>&1 > " + tree.Path("n.json"));
    if (scanned.out.find("setpriv:") != std::string::npos)
        GTEST_SKIP() << "cannot drop privileges here: " << scanned.out;
    RunCommand(asNobody + kSurvey + " --output - " + tree.Path("t") + " > " + tree.Path("s.txt") +
               " 2>/dev/null");
    ASSERT_NE(tree.ReadFile("n.json").find("\"read_error\":true"), std::string::npos);
    ASSERT_EQ(Import(tree.Path("n.json")).status, 0);
    const std::string survey = tree.ReadFile("s.txt");
    EXPECT_EQ(Utf8Lines(tree, "n.vmr"), survey.substr(survey.find('\n') + 1));
}

// gdu leaves folder sizes out and marks no FIFO; every figure it records agrees all the same.
TEST(NcduImport, ReadsGdusExport) {
    if (!Have("gdu")) GTEST_SKIP() << "gdu comes with scripts/deps.sh";
    TestTree tree;
    // gdu writes names as UTF-8 only, and reads no mode: no odd bytes, no read-only folder.
    MakeHostileTree(tree, false);
    chmod(tree.Path("t/readonly").c_str(), 0755);
    const std::string root = tree.Path("t");
    ASSERT_EQ(RunCommand(kSurvey + " --threads 1 --output " + tree.Path("survey.vmr") + " " + root +
                         " 2>&1")
                  .status,
              0);
    const CommandResult scanned =
        RunCommand("cd " + tree.Root() + " && gdu -n -p -o gdu.json " + root + " 2>&1");
    ASSERT_EQ(scanned.status, 0) << scanned.out;
    ASSERT_NE(tree.ReadFile("gdu.json").find("\"progname\":\"gdu\""), std::string::npos);
    const CommandResult imported = Import(tree.Path("gdu.json"));
    ASSERT_EQ(imported.status, 0) << imported.out;
    EXPECT_EQ(FolderLines(tree, "gdu.vmr"), FolderLines(tree, "survey.vmr"));
}

// Exports as each version and program writes them, by hand: the lines each gives.
TEST(NcduImport, VersionsAndEntryKinds) {
    const std::string head = "[1,%d,{\"progname\":\"ncdu\",\"progver\":\"1.x\",\"timestamp\":0},\n";
    struct Case {
        int minor;
        const char* root;
        const char* lines;
    } cases[] = {
        // A file, a sparse file (dsize below asize by a cluster), a small inline file.
        {0,
         R"([{"name":"/r","asize":4096},{"name":"f","asize":100,"dsize":4096},)"
         R"({"name":"s","asize":1048576,"dsize":8192},{"name":"i","asize":60}])",
         "0,/r/ > 1048736/8352/16384/0/0/0/3/3/0/0/0\n"},
        // othfs (ncdu 1.15 to 1.18) and otherfs: mount points, as an array or an object.
        {1,
         R"([{"name":"/"},[{"name":"m","excluded":"othfs"}],{"name":"n","excluded":"otherfs"},)"
         R"({"name":".p","excluded":"pattern","asize":9},[{"name":"q","excluded":"pattern"},)"
         R"({"name":"inside","asize":7}]])",
         "0,/ > 0/0/0/0/0/0/0/0/2/2/0\n1,m/ > 0/0/0/0/0/0/0/0/0/0/1040\n"
         "1,n/ > 0/0/0/0/0/0/0/0/0/0/1040\n"},
        // notreg counts as a file of size 0; an entry ncdu could not stat counts nowhere; an
        // unreadable folder keeps what it has; a read-only hidden folder by its mode.
        {2,
         R"([{"name":"/r"},{"name":"l","asize":5,"notreg":true},{"name":"gone","read_error":true},)"
         R"([{"name":".ro","mode":16749,"read_error":true},{"name":"f","asize":1}],)"
         R"({"name":"unknown","future":[1,{"a":[]},"x"],"asize":2}])",
         "0,/r/ > 3/3/8192/1/1/4096/2/3/1/1/0\n1,.ro/ > 1/1/4096/0/0/0/1/1/0/0/19\n"},
        // gdu gives folder sizes as totals: a folder's own sizes never count.
        {2,
         R"([{"name":"/g","asize":999,"dsize":9999},[{"name":"sub","asize":5,"dsize":4096},)"
         R"({"name":"f","asize":5,"dsize":4096}]])",
         "0,/g/ > 5/5/4096/5/5/4096/0/1/1/1/0\n1,sub/ > 5/5/4096/0/0/0/1/1/0/0/16\n"},
        // Escapes: \u to UTF-8, a pair to one character; names ordered ignoring case.
        {2,
         R"([{"name":"/e"},[{"name":"b\u00e9\ud83d\ude00"}],[{"name":"A\n\"\\"}],[{"name":"a"}]])",
         "0,/e/ > 0/0/0/0/0/0/0/0/3/3/0\n1,A\\n\"\\\\/ > 0/0/0/0/0/0/0/0/0/0/16\n"
         "1,a/ > 0/0/0/0/0/0/0/0/0/0/16\n1,b\xc3\xa9\xf0\x9f\x98\x80/ > "
         "0/0/0/0/0/0/0/0/0/0/16\n"},
    };
    TestTree tree;
    for (const Case& c : cases) {
        char prefix[200];
        snprintf(prefix, sizeof prefix, head.c_str(), c.minor);
        const std::string json = std::string(prefix) + c.root + "]\n";
        FILE* file = fopen(tree.Path("e.json").c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs(json.c_str(), file);
        fclose(file);
        const CommandResult imported = Import(tree.Path("e.json"));
        ASSERT_EQ(imported.status, 0) << json << imported.out;
        const std::string lines = Utf8Lines(tree, "e.vmr");
        const std::string expected = c.lines;
        EXPECT_EQ(lines, expected) << json;
    }
}

// Each damaged export gives status 1 and a reason, and leaves the output's old file as it was.
TEST(NcduImport, RefusesDamagedExports) {
    const std::string head = R"([1,2,{"progname":"ncdu","timestamp":1},)";
    const std::string good = head + R"([{"name":"/r"},{"name":"f","asize":1}]])";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() - 3)},
        {"cut in a string", head + R"([{"name":"/r"},{"name":"f)"},
        {"major 2", R"([2,0,{},[{"name":"/r"}]])"},
        {"major 0", R"([0,0,{},[{"name":"/r"}]])"},
        {"mode beyond 2^63", head + R"([{"name":"/r"},{"name":"f","mode":9223372036854775809}]])"},
        {"beyond 2^64", head + R"([{"name":"/r"},{"name":"f","dsize":99999999999999999999}]])"},
        {"year 571551", R"([1,2,{"timestamp":17974245134357},[{"name":"/r"}]])"},
        {"negative", head + R"([{"name":"/r"},{"name":"f","asize":-1}]])"},
        {"a fraction", head + R"([{"name":"/r"},{"name":"f","asize":1.5}]])"},
        {"slash", head + R"([{"name":"/r"},{"name":"a/b","asize":1}]])"},
        {"NUL", head + R"([{"name":"/r"},{"name":"a\u0000b","asize":1}]])"},
        {"NUL in the top", head + R"([{"name":"/srv\u0000/x"}]])"},
        {"empty name", head + R"([{"name":"/r"},{"name":"","asize":1}]])"},
        {"no name", head + R"([{"name":"/r"},{"asize":1}]])"},
        {"dot dot", head + R"([{"name":"/r"},[{"name":".."}]]])"},
        {"duplicate", head + R"([{"name":"/r"},{"name":"f"},[{"name":"f"}]]])"},
        {"lone surrogate", head + R"([{"name":"/r"},{"name":"\udc80"}]])"},
        {"trailing", good + "x"},
        {"not JSON", "hello"},
        {"root a file", head + R"({"name":"/r"}])"},
        {"invalid zstd", std::string("\x28\xb5\x2f\xfd", 4) + "garbage garbage garbage"},
    };
    TestTree tree;
    for (const auto& [label, json] : cases) {
        FILE* file = fopen(tree.Path("bad.json").c_str(), "w");
        ASSERT_NE(file, nullptr);
        fwrite(json.data(), 1, json.size(), file);
        fclose(file);
        FILE* old = fopen(tree.Path("old.vmr").c_str(), "w");
        fputs("old", old);
        fclose(old);
        const CommandResult r = Import(tree.Path("bad.json") + " --output " + tree.Path("old.vmr"));
        EXPECT_EQ(r.status, 1) << label << ": " << r.out;
        EXPECT_EQ(r.out.rfind("volumetra-import: ", 0), 0u) << label << ": " << r.out;
        EXPECT_EQ(tree.ReadFile("old.vmr"), "old") << label;
        EXPECT_EQ(Import(tree.Path("bad.json") + " --output " + tree.Path("new.vmr")).status, 1);
        EXPECT_NE(access(tree.Path("new.vmr").c_str(), F_OK), 0) << label;
    }
    // A compressed export cut short.
    FILE* file = fopen(tree.Path("good.json").c_str(), "w");
    fputs(good.c_str(), file);
    fclose(file);
    if (Have("zstd")) {
        ASSERT_EQ(RunCommand("zstd -q " + tree.Path("good.json")).status, 0);
        ASSERT_EQ(Import(tree.Path("good.json.zst") + " --output " + tree.Path("z.vmr")).status, 0);
        RunCommand("head -c 20 " + tree.Path("good.json.zst") + " > " + tree.Path("cut.zst"));
        const CommandResult cut = Import(tree.Path("cut.zst") + " --output " + tree.Path("c.vmr"));
        EXPECT_EQ(cut.status, 1) << cut.out;
    }
    // Neither a FIFO nor an endless device is waited on or read for ever.
    mkfifo(tree.Path("fifo").c_str(), 0644);
    for (const std::string& input : {tree.Path("fifo"), std::string("/dev/zero"), tree.Root()}) {
        const CommandResult r = RunCommand("timeout 10 " + kImport + " " + input + " --output " +
                                           tree.Path("f.vmr") + " 2>&1");
        EXPECT_EQ(r.status, 1) << input << ": " << r.out;
        EXPECT_NE(access(tree.Path("f.vmr").c_str(), F_OK), 0);
    }
    // Standard input is read when asked for.
    const CommandResult piped =
        RunCommand(kImport + " --output " + tree.Path("p.vmr") + " - < " + tree.Path("good.json"));
    EXPECT_EQ(piped.status, 0) << piped.out;
    for (const char* usage : {"", "a b", "--output", "-", "--bogus x", "- --output -"})
        EXPECT_EQ(Import(usage).status, 2) << usage;
}

// A NUL ends a path as it ends a name: the top folder's is refused alike.
TEST(NcduImport, RefusesANulInTheTopFolder) {
    TestTree tree;
    for (const auto& [json, said] : std::vector<std::pair<std::string, std::string>>{
             {R"([1,2,{},[{"name":"/srv\u0000/x"}]])", "a path that is no path"},
             {R"([1,2,{},[{"name":"/srv"},[{"name":"a\u0000"}]]])", "a name that is no file name"},
         }) {
        FILE* file = fopen(tree.Path("nul.json").c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs(json.c_str(), file);
        fclose(file);
        const CommandResult r = Import(tree.Path("nul.json"));
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(said), std::string::npos) << r.out;
        EXPECT_NE(access(tree.Path("nul.vmr").c_str(), F_OK), 0) << json;
    }
}

// An export cut at any byte, plain or compressed, is told as cut short, whatever was being
// read there: a key, a string and its escapes, a number, a word, a comma.
TEST(NcduImport, TellsAnExportCutShort) {
    TestTree tree;
    const std::string good =
        R"([1, 2, {"progname": "ncdu", "timestamp": 1, "x": [true, null, 1.5e3, {"k": "v"}]},)"
        "\n"
        R"([{"name": "/r"}, {"name": "f\u00e9\ud83d\ude00\n", "asize": 10, "dsize": 4096},)"
        R"( [{"name": "d", "notreg": false}, {"name": "g", "asize": 1}]]])";
    auto import = [&](const std::string& bytes, const std::string& name) {
        FILE* file = fopen(tree.Path(name).c_str(), "w");
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        NcduImportReport report;
        const bool imported =
            ImportNcduExport(tree.Path(name), BytesToText(tree.Path("cut.vmr")), report);
        EXPECT_EQ(access(tree.Path("cut.vmr").c_str(), F_OK) == 0, imported) << name;
        unlink(tree.Path("cut.vmr").c_str());
        return report.failure;
    };
    ASSERT_EQ(import(good, "whole.json"), "");
    for (size_t size = 1; size < good.size(); ++size) {
        const std::string failure = import(good.substr(0, size), "cut.json");
        EXPECT_NE(failure.find("the export is cut short"), std::string::npos)
            << good.substr(0, size) << ": " << failure;
    }
    // As the program tells it: where it was cut.
    const CommandResult told = Import(tree.Path("cut.json") + " --output " + tree.Path("c.vmr"));
    EXPECT_EQ(told.out, "volumetra-import: " + tree.Path("cut.json") + ": at byte " +
                            std::to_string(good.size() - 1) + ": the export is cut short\n");
    if (!Have("zstd")) GTEST_SKIP() << "zstd comes with scripts/deps.sh";
    ASSERT_EQ(RunCommand("zstd -q -f " + tree.Path("whole.json")).status, 0);
    const std::string packed = tree.ReadFile("whole.json.zst");
    // From its magic number on: fewer bytes are no zstd frame.
    for (size_t size = 4; size < packed.size(); ++size) {
        const std::string failure = import(packed.substr(0, size), "cut.zst");
        EXPECT_EQ(failure, "the compressed export is cut short") << size;
    }
}

// Nesting far deeper than any stack could recurse is read, and written in pre-order (5,000
// levels under the sanitizers, whose runs take many times longer).
TEST(NcduImport, ReadsAHundredThousandLevels) {
    TestTree tree;
    const int levels = kDeepestChain;
    std::string json = R"([1,2,{"timestamp":1},[{"name":"/d"})";
    for (int i = 0; i < levels; ++i) json += R"(,[{"name":"x"},{"name":"f","asize":1})";
    json.append(levels, ']');
    json += "]]";
    FILE* file = fopen(tree.Path("deep.json").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fwrite(json.data(), 1, json.size(), file);
    fclose(file);
    const CommandResult r = Import(tree.Path("deep.json"));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string lines = Utf8Lines(tree, "deep.vmr");
    const std::string n = std::to_string(levels), occupied = std::to_string(4096 * levels);
    EXPECT_EQ(lines.substr(0, lines.find('\n')), "0,/d/ > " + n + "/" + n + "/" + occupied + "/" +
                                                     n + "/" + n + "/" + occupied + "/0/" + n +
                                                     "/1/" + n + "/0");
    EXPECT_NE(lines.find("\n" + n + ",x/ > 1/1/4096/0/0/0/1/1/0/0/16\n"), std::string::npos);
}

// A chain of 200,000 folders compressed with zstd, each with a file of its own size, is written
// byte for byte as the survey writes such a tree: every line's sums and counts its own.
TEST(NcduImport, ReadsACompressedChainByteForByte) {
    if (!Have("zstd")) GTEST_SKIP() << "zstd comes with scripts/deps.sh";
    TestTree tree;
    const int64_t levels = 200000;
    std::string json = R"([1,2,{"timestamp":1},[{"name":"/x"})";
    for (int64_t d = 1; d <= levels; ++d) {
        const std::string size = std::to_string(4096 * d);
        json += R"(,[{"name":"a"},{"name":"f","asize":)" + size + R"(,"dsize":)" + size + "}";
    }
    json.append(static_cast<size_t>(levels), ']');
    json += "]]";
    FILE* file = fopen(tree.Path("chain.json").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fwrite(json.data(), 1, json.size(), file);
    fclose(file);
    ASSERT_EQ(RunCommand("zstd -q --rm " + tree.Path("chain.json")).status, 0);
    const CommandResult r = Import(tree.Path("chain.json.zst"));
    ASSERT_EQ(r.status, 0) << r.out;

    // Below level d: the files of d to the end, 4096 times the sum of their levels.
    const auto below = [&](int64_t d) {
        return std::to_string(4096 * (levels * (levels + 1) / 2 - d * (d - 1) / 2));
    };
    std::string lines;
    const std::string all = below(1);
    lines += "0,/x/ > " + all + "/" + all + "/" + all + "/" + all + "/" + all + "/" + all + "/0/" +
             std::to_string(levels) + "/1/" + std::to_string(levels) + "/0\r\n";
    for (int64_t d = 1; d <= levels; ++d) {
        const std::string total = below(d);
        const std::string sub = d < levels ? below(d + 1) : "0";
        lines += std::to_string(d) + ",a/ > " + total + "/" + total + "/" + total + "/" + sub +
                 "/" + sub + "/" + sub + "/1/" + std::to_string(levels - d + 1) + "/" +
                 (d < levels ? "1/" : "0/") + std::to_string(levels - d) + "/16\r\n";
    }
    const std::string written = tree.ReadFile("chain.vmr");
    // The header, dated by the export's time in this machine's zone, as the other tests check.
    const size_t headerEnd = written.find(std::string("\r\0\n\0", 4));
    ASSERT_NE(headerEnd, std::string::npos);
    std::string expected = written.substr(0, headerEnd + 4);
    expected.resize(headerEnd + 4 + 2 * lines.size(), '\0');
    char* units = expected.data() + headerEnd + 4;
    for (size_t i = 0; i < lines.size(); ++i) units[2 * i] = lines[i];
    EXPECT_TRUE(written == expected)
        << "the chain's result differs: " << written.size() << " bytes against " << expected.size();
}

// A small file that decompresses past a gigabyte, far past anything ncdu writes, is refused with
// the reason, and nothing is written.
TEST(NcduImport, RefusesADecompressionBomb) {
    if (!Have("zstd")) GTEST_SKIP() << "zstd comes with scripts/deps.sh";
    TestTree tree;
    // A frame of the export's head, then 1100 frames of a mebibyte of blanks each: about 55 KB.
    ASSERT_EQ(RunCommand("printf '[1,2,{},[{\"name\":\"/r\"}' | zstd -q -c > " +
                         tree.Path("bomb.zst") + " && head -c 1048576 /dev/zero | tr '\\0' ' ' | " +
                         "zstd -q -c > " + tree.Path("blank.zst"))
                  .status,
              0);
    const std::string blank = tree.ReadFile("blank.zst");
    FILE* file = fopen(tree.Path("bomb.zst").c_str(), "a");
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < 1100; ++i) fwrite(blank.data(), 1, blank.size(), file);
    fclose(file);
    const CommandResult r = Import(tree.Path("bomb.zst") + " --output " + tree.Path("bomb.vmr"));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("grows past 1 GiB and past 1000 times its size"), std::string::npos)
        << r.out;
    EXPECT_NE(access(tree.Path("bomb.vmr").c_str(), F_OK), 0);
}
