#include "support/SizeText.h"
#include "platform/Locale.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const SizeSeparators kCommaPoint{u",", u"."};

struct Case {
    double bytes;
    int32_t unitIndex;
    Text number, unit;
};

void ExpectCases(std::initializer_list<Case> cases, const SizeSeparators& separators) {
    for (const Case& c : cases) {
        Text unit = u"junk";
        EXPECT_EQ(SizeText(c.bytes, c.unitIndex, unit, separators), c.number)
            << c.bytes << " in unit " << c.unitIndex;
        EXPECT_EQ(unit, c.unit) << c.bytes << " in unit " << c.unitIndex;
    }
}

// Compiles a locale from the system's sources into `folder`, for LOCPATH; false when the
// machine lacks the sources or localedef.
bool CompileLocale(const TestTree& tree, const std::string& source, const std::string& charmap,
                   const std::string& name) {
    return RunCommand("localedef -i " + source + " -f " + charmap + " " + tree.Path(name) +
                      " >/dev/null 2>&1")
               .status <= 1; // 1: compiled with warnings
}

// Runs `look` in a child process and returns what it returned. glibc's newlocale leaks its
// copy of LOCPATH, which leak checkers report; the child ends without running them.
std::string InChild(std::string (*look)()) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string found = look();
        ssize_t written = write(fds[1], found.data(), found.size());
        _exit(written == static_cast<ssize_t>(found.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string found;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        found.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return found;
}

std::string Both(const NumericSeparators& separators) {
    return separators.thousands + " " + separators.decimal;
}

} // namespace

TEST(SizeText, ChoosesTheUnitAndRoundsHalfAwayFromZero) {
    ExpectCases(
        {
            {0, 0, u"0", u"B"},
            {999, 0, u"999", u"B"},
            {1000, 0, u"0.98", u"KB"}, // 1000 or more moves up before the 1024 threshold
            {1023, 0, u"1.00", u"KB"},
            {1536, 0, u"1.50", u"KB"},
            {1048575, 0, u"1.00", u"MB"}, // not 1,024.00 KB
            {123456789, 0, u"117.74", u"MB"},
            {5e12, 0, u"4.55", u"TB"},
            {2e15, 0, u"1,818.99", u"TB"}, // TB is the last unit
            {1.2e18, 0, u"1,091,393.64", u"TB"},
            {-1, 0, u"", u""},
            // Exact halves of a hundredth go up (1.125 KB, 3.125 KB), where printf would round
            // to even.
            {1152, 0, u"1.13", u"KB"},
            {3200, 0, u"3.13", u"KB"},
            {1029, 0, u"1.00", u"KB"},
            {1034, 0, u"1.01", u"KB"},
            // A fixed unit never moves up.
            {123456789, 1, u"123,456,789", u"B"},
            {1024, 3, u"0.00", u"MB"},
            {1024, 2, u"1.00", u"KB"},
            {5 * 0x1p30, 4, u"5.00", u"GB"},
            {5 * 0x1p37, 5, u"0.63", u"TB"}, // 0.625 exactly
            {1 * 0x1p40, 9, u"1.00", u"TB"},
            {1 * 0x1p40, -1, u"1.00", u"TB"},
            {2.5, 1, u"3", u"B"},
            // No count either: nothing to show.
            {std::numeric_limits<double>::infinity(), 0, u"", u""},
            {std::numeric_limits<double>::quiet_NaN(), 0, u"", u""},
        },
        kCommaPoint);
}

TEST(SizeText, UsesTheSeparatorsGiven) {
    ExpectCases({{2e15, 0, u"1.818,99", u"TB"}, {123456789, 1, u"123.456.789", u"B"}},
                SizeSeparators{u".", u","});
    ExpectCases({{2e15, 0, u"1\u202F818,99", u"TB"}}, SizeSeparators{u"\u202F", u","});
}

TEST(SizeText, SeparatorsComeFromTheLocale) {
    for (const char* name : {"C", "POSIX", "no_SUCH.UTF-8"}) {
        NumericSeparators c = NumericSeparatorsOf(name);
        EXPECT_EQ(c.thousands, ",") << name;
        EXPECT_EQ(c.decimal, ".") << name;
    }

    TestTree tree;
    if (!CompileLocale(tree, "de_DE", "UTF-8", "de_DE.UTF-8") ||
        !CompileLocale(tree, "de_CH", "CP1252", "de_CH.CP1252"))
        GTEST_SKIP() << "cannot compile locales here";
    setenv("LOCPATH", tree.Root().c_str(), 1);
    unsetenv("LC_ALL");
    setenv("LANG", "C", 1);
    setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
    EXPECT_EQ(InChild([] { return Both(NumericSeparatorsOf("de_DE.UTF-8")); }), ". ,");
    // A locale in another character set: its separator (U+2019, 0x92 in CP1252) as UTF-8.
    EXPECT_EQ(InChild([] { return Both(NumericSeparatorsOf("de_CH.CP1252")); }), "\u2019 .");
    EXPECT_EQ(InChild([] { return Both(UserNumericSeparators()); }), ". ,");
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(InChild([] { return Both(UserNumericSeparators()); }), ", .");
    unsetenv("LC_ALL");
    unsetenv("LC_NUMERIC");
    unsetenv("LOCPATH");
}
