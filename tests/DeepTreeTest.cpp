// A chain of folders far deeper than any path may be long, surveyed by the command: its report
// and the person's view grow with the depth, not with its square.
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folders "a" `depth` levels down from `root`, each made from an open handle on its parent.
void MakeChain(const std::string& root, int depth) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth && fd >= 0; ++level) {
        if (mkdirat(fd, "a", 0755) != 0) break;
        const int next = openat(fd, "a", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    if (fd < 0) throw std::runtime_error("chain stopped short");
    close(fd);
}

// Removes the chain from the bottom up, climbing by "..": rm takes far longer on one this deep.
void RemoveChain(const std::string& root, int depth) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth && fd >= 0; ++level) {
        const int next = openat(fd, "a", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    for (int level = 0; level < depth && fd >= 0; ++level) {
        const int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = parent;
        if (fd >= 0 && unlinkat(fd, "a", AT_REMOVEDIR) != 0) break;
    }
    if (fd >= 0) close(fd);
}

// UTF-16LE bytes as UTF-8 for ASCII and the page's few other characters; enough to search in.
std::string Utf16ToUtf8(const std::string& bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    std::string out;
    for (char16_t u : units) {
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | u >> 6);
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | u >> 12);
            out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::string Repeated(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

} // namespace

TEST(DeepTree, ReportAndViewOfAChainFiveThousandDeepGrowWithTheDepth) {
    TestTree tree;
    tree.MakeFolder("chain");
    tree.MakeFolder("out");
    MakeChain(tree.Path("chain"), 5000);
    const CommandResult view = RunCommand(
        std::string(VOLUMETRA_SURVEY_BIN) + " --human --depth 200000 --html '" + tree.Path("out") +
        "' --output '" + tree.Path("r.vmr") + "' '" + tree.Path("chain") + "' 2>/dev/null");
    RemoveChain(tree.Path("chain"), 5000);
    ASSERT_EQ(view.status, 0);

    const std::string result = tree.ReadFile("r.vmr");
    const std::string page = tree.ReadFile("out/VLMT_11.html");
    EXPECT_LE(page.size(), 16 * result.size() + (1u << 20));
    const std::string text = Utf16ToUtf8(page);
    // Down to 64 levels a row links by its full path, below by its name and shows its level.
    const std::string top = tree.Path("chain/");
    EXPECT_NE(text.find("<a href='file://" + top + Repeated("a/", 64) + "' target='_brank'>a</a>"),
              std::string::npos);
    EXPECT_EQ(text.find("<a href='file://" + top + Repeated("a/", 65)), std::string::npos);
    EXPECT_NE(text.find("<div data-level='5000' style='display:none'>[5000] └ □□ - "
                        "<a data-name='a/' target='_brank'>a</a>"),
              std::string::npos);

    // One line a folder, with the heading; a full path on each would take 25 MB.
    EXPECT_EQ(std::count(view.out.begin(), view.out.end(), '\n'), 5002);
    EXPECT_LT(view.out.size(), 5002u * (300 + top.size()));
    EXPECT_NE(view.out.find(std::string(128, ' ') + top + Repeated("a/", 64) + "\n"),
              std::string::npos);
    EXPECT_EQ(view.out.substr(view.out.size() - 138), std::string(128, ' ') + "[5000] a/\n");
}
