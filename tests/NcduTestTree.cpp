/*
 * Builds a folder of awkward entries on disk and reads result files back as comparable text. One
 * reader cuts raw UTF-16LE bytes after the first line break; the other decodes line by line and
 * escapes names into UTF-8.
 */
#include "tests/NcduTestTree.h"

#include "result/ResultFile.h"
#include "support/EscapedText.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

std::string FolderLines(const TestTree& tree, const std::string& relative) {
    const std::string bytes = tree.ReadFile(relative);
    // The explicit length 4 keeps the NUL bytes of a UTF-16LE CR LF in the pattern. Without a line
    // break the whole content is returned.
    const size_t headerEnd = bytes.find(std::string("\r\0\n\0", 4));
    return headerEnd == std::string::npos ? bytes : bytes.substr(headerEnd + 4);
}

std::string Utf8Lines(const TestTree& tree, const std::string& relative) {
    ResultFileReader reader;
    // The failure comes back as text, so a comparison shows it.
    if (!reader.Open(tree.Path(relative))) return "cannot open " + relative;
    std::string out;
    Text line;
    bool cut = false;
    for (bool header = true; reader.Next(&line, &cut); header = false) {
        if (header) continue;
        AppendEscapedUtf8(out, line);
        out += '\n';
    }
    return out;
}

bool Have(const char* program) {
    return RunCommand(std::string("command -v ") + program + " >/dev/null").status == 0;
}

void MakeHostileTree(const TestTree& tree, bool oddBytes) {
    tree.MakeFolder("t");
    tree.MakeFolder("t/B");
    tree.MakeFolder("t/a");
    tree.MakeFolder("t/a/deeper");
    tree.MakeFile("t/a/deeper/five", 5000);
    tree.MakeFile("t/a/one", 1);
    tree.MakeFolder("t/.hidden");
    tree.MakeFile("t/.hidden/f", 4096);
    tree.MakeFolder("t/quote\"back\\slash");
    tree.MakeFolder("t/new\nline\ttab");
    tree.MakeFolder("t/arrow > name");
    tree.MakeFolder("t/\xc3\xa9t\xc3\xa9");
    if (oddBytes) tree.MakeFolder("t/bad\xff\xfe");
    tree.MakeFile("t/B/\x01control", 10);
    tree.MakeFolder("t/readonly");
    tree.MakeFile("t/readonly/x", 3);
    // Write permission goes only after x is inside, since a 0555 folder refuses new entries to
    // ordinary users.
    chmod(tree.Path("t/readonly").c_str(), 0555);
    tree.MakeFile("t/hard", 12345);
    if (link(tree.Path("t/hard").c_str(), tree.Path("t/a/hardtoo").c_str()) != 0 ||
        symlink("hard", tree.Path("t/link").c_str()) != 0 ||
        mkfifo(tree.Path("t/fifo").c_str(), 0644) != 0)
        ADD_FAILURE() << "cannot make the links";
    const int fd = open(tree.Path("t/sparse").c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) {
        // Length 10 MiB with one byte written at 5 MiB, leaving holes on both sides where the file
        // system supports them.
        if (ftruncate(fd, 10 << 20) != 0 || pwrite(fd, "x", 1, 5 << 20) != 1) ADD_FAILURE();
        close(fd);
    }
}
