/*
 * Gives tests a uniquely named folder under /tmp, helpers that work on paths relative to it, and a
 * way to run shell commands and capture their output. Setup failures such as a missing parent
 * folder throw, whereas RunCommand reports failure through its status.
 */
#include "tests/TestTree.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TestTree::TestTree() {
    char pattern[] = "/tmp/volumetra-test-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    // mkdtemp has replaced the X's in place; the slash lets Path() simply append.
    root_ = std::string(pattern) + "/";
}

TestTree::~TestTree() {
    // rm copes with trees deeper than any path length limit; chmod lets it into locked folders.
    std::string command = "chmod -R u+rwx '" + root_ + "' 2>/dev/null; rm -rf '" + root_ + "'";
    // A failed removal is passed over, so the destructor never throws for it.
    if (std::system(command.c_str()) != 0) return;
}

void TestTree::MakeFolder(const std::string& relative) const {
    if (mkdir(Path(relative).c_str(), 0755) != 0) throw std::runtime_error("mkdir " + relative);
}

void TestTree::MakeFile(const std::string& relative, size_t size) const {
    int fd = open(Path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("create " + relative);
    std::string data(size, 'x');
    size_t done = 0;
    while (done < data.size()) {
        // A write may take only part of the data, so the next one starts where it stopped.
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
}

std::string TestTree::ReadFile(const std::string& relative) const {
    int fd = open(Path(relative).c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("open " + relative);
    std::string data;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<size_t>(n));
    close(fd);
    return data;
}

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    // Leaves status at -1, which no finished command yields.
    if (!pipe) return result;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    int status = pclose(pipe);
    // Death by a signal is told as shells do: signal 9 gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

bool Exists(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself, so a dangling one still counts as existing.
    return lstat(path.c_str(), &info) == 0;
}
