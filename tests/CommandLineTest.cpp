#include "cli/CommandLine.h"
#include "cli/ProgramMessages.h"
#include "tests/TestTree.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::vector<CommandOption> kOptions = {
    {.name = "output", .value = "FILE", .needs = "a file name", .help = "write to FILE"},
    {.name = "tsv", .help = "tab-separated"},
    {.name = "verbose", .letter = 'v'},
    {.name = "name", .letter = 'n', .value = "NAME"},
    {.name = "name-list", .value = "FILE"},
};

// Parses `words` as argv[1] on, the taker ending with status 7 at the word `stopAt`: what was
// taken, one word each ("--name=VALUE", "--switch" or "[operand]"), and the status and fault.
struct Parsed {
    std::string taken;
    int status = 0;
    std::string fault;
};

Parsed Parse(std::vector<std::string> words, const char* stopAt = nullptr) {
    words.insert(words.begin(), "program");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    Parsed parsed;
    parsed.status = ParseCommandLine(
        kOptions, static_cast<int>(words.size()), argv.data(),
        [&](const CommandWord& word) {
            if (!parsed.taken.empty()) parsed.taken += ' ';
            if (word.option == nullptr)
                parsed.taken += "[" + word.value + "]";
            else
                parsed.taken += std::string("--") + word.option->name +
                                (word.option->value != nullptr ? "=" + word.value : "");
            return stopAt != nullptr && word.value == stopAt ? 7 : -1;
        },
        &parsed.fault);
    return parsed;
}

const std::string kVolumetraBins[] = {VOLUMETRA_SURVEY_BIN, VOLUMETRA_COMPARE_BIN,
                                      VOLUMETRA_MAP_BIN, VOLUMETRA_IMPORT_BIN,
                                      VOLUMETRA_HISTORY_BIN};

} // namespace

TEST(CommandLine, ParsesByTheTable) {
    struct Case {
        std::vector<std::string> words;
        std::string taken;
        int status;
        std::string fault;
    };
    const std::vector<Case> cases = {
        // Values given both ways, long and short; options anywhere among the operands.
        {{"--output=a", "x", "--output", "b"}, "--output=a [x] --output=b", -1, ""},
        {{"a", "--tsv", "b", "-v", "-nme", "-n", "you"},
         "[a] --tsv [b] --verbose --name=me --name=you",
         -1,
         ""},
        {{"-vn", "x"}, "--verbose --name=x", -1, ""},
        // A value is taken as given, an empty one or one that looks like an option too.
        {{"--output", "--tsv", "--output="}, "--output=--tsv --output=", -1, ""},
        // "--" ends the options, "-" and "" are operands.
        {{"a", "--", "--tsv", "-v", "--"}, "[a] [--tsv] [-v] [--]", -1, ""},
        {{"-", "", "--tsv"}, "[-] [] --tsv", -1, ""},
        // Faults end the reading where they are met.
        {{"x", "--output"}, "[x]", 2, "--output needs a file name"},
        {{"-n"}, "", 2, "--name needs a value"},
        {{"--tsv", "--frob", "x"}, "--tsv", 2, "unknown option --frob"},
        {{"--frob=1"}, "", 2, "unknown option --frob"},
        {{"-x"}, "", 2, "unknown option -x"},
        {{"--tsv=1"}, "", 2, "--tsv takes no value"},
        // Only whole names: no abbreviation, even an unambiguous one.
        {{"--out", "a"}, "", 2, "unknown option --out"},
        {{"--out=a"}, "", 2, "unknown option --out"},
        {{"--ts"}, "", 2, "unknown option --ts"},
        {{"--nam", "x"}, "", 2, "unknown option --nam"},
        {{"--name-list", "x", "--name", "y"}, "--name-list=x --name=y", -1, ""},
        {{"-"}, "[-]", -1, ""},
        {{}, "", -1, ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& word : c.words) shown += "'" + word + "' ";
        SCOPED_TRACE(shown);
        const Parsed parsed = Parse(c.words);
        EXPECT_EQ(parsed.taken, c.taken);
        EXPECT_EQ(parsed.status, c.status);
        EXPECT_EQ(parsed.fault, c.fault);
    }
}

// The taker ends the reading with its status; the words after it are not taken.
TEST(CommandLine, TakerEndsTheReading) {
    const Parsed parsed = Parse({"a", "stop", "--tsv", "--", "b"}, "stop");
    EXPECT_EQ(parsed.taken, "[a] [stop]");
    EXPECT_EQ(parsed.status, 7);
    const Parsed afterEnd = Parse({"--", "a", "stop", "b"}, "stop");
    EXPECT_EQ(afterEnd.taken, "[a] [stop]");
    EXPECT_EQ(afterEnd.status, 7);
}

// POSIXLY_CORRECT would end the options at the first operand; the programs keep theirs anywhere.
TEST(CommandLine, OptionsAfterOperandsWhateverTheEnvironment) {
    setenv("POSIXLY_CORRECT", "1", 1);
    const Parsed parsed = Parse({"a", "--tsv", "b"});
    unsetenv("POSIXLY_CORRECT");
    EXPECT_EQ(parsed.taken, "[a] --tsv [b]");
    EXPECT_EQ(parsed.status, -1);
}

TEST(CommandLine, HelpTextFromTheTable) {
    const CommandLineTable table{
        "program",
        "usage: program [--output FILE] X\n\n",
        {
            {.name = "output", .value = "FILE", .help = "write to FILE instead\nof printing"},
            {.name = "exclude-from", .value = "FILE", .help = "read patterns"},
            {.name = "hidden", .value = "N"},
            {.name = "tsv", .help = "tab-separated"},
        },
        16};
    EXPECT_EQ(HelpText(table), "usage: program [--output FILE] X\n"
                               "\n"
                               "  --output FILE write to FILE instead\n"
                               "                of printing\n"
                               "  --exclude-from FILE\n"
                               "                read patterns\n"
                               "  --tsv         tab-separated\n"
                               "  --help        show this help\n"
                               "  --version     show the version\n");
}

// Every program tells a usage fault in one line that points to its help, with status 2, and
// lists its options for the documentation check.
TEST(CommandLine, ProgramsTellUsageFaultsInOneLine) {
    for (const std::string& bin : kVolumetraBins) {
        const std::string name = bin.substr(bin.rfind('/') + 1);
        SCOPED_TRACE(name);
        const CommandResult fault = RunCommand(bin + " --frob x 2>&1");
        EXPECT_EQ(fault.status, 2);
        EXPECT_EQ(fault.out, name + ": unknown option --frob (see " + name + " --help)\n");
        const CommandResult list = RunCommand(bin + " --list-options");
        EXPECT_EQ(list.status, 0);
        EXPECT_TRUE(list.out.ends_with("\n--help\n--version\n")) << list.out;
        EXPECT_EQ(list.out.find("--list-options"), std::string::npos) << list.out;
    }
    const std::string map = VOLUMETRA_MAP_BIN;
    EXPECT_EQ(RunCommand(map + " --list-options").out,
              "--output PAGE\n--map-entries N\n--help\n--version\n");
    EXPECT_EQ(RunCommand(map + " a --output 2>&1").out,
              "volumetra-map: --output needs a file name (see volumetra-map --help)\n");
    EXPECT_EQ(RunCommand(map + " -h").out.rfind("usage: volumetra-map [--output PAGE]", 0), 0u);
}
