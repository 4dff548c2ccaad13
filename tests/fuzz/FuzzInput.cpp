/*
 * Gives fuzz targets their input as UTF-16 text, as lines or as a file on disk. A file system call
 * that fails here aborts the process after printing the reason.
 */
#include "tests/fuzz/FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

Text Utf16Units(const uint8_t* data, size_t size) {
    Text text;
    text.reserve(size / 2);
    // Comparing i + 1 keeps an odd last byte out and, unlike size - 1, can't wrap when size is 0.
    for (size_t i = 0; i + 1 < size; i += 2)
        text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    return text;
}

std::vector<Text> Utf16Lines(const uint8_t* data, size_t size) {
    const Text text = Utf16Units(data, size);
    std::vector<Text> lines;
    size_t start = 0;
    // A mark at the front is no part of the first line, as in the program's files.
    if (!text.empty() && text[0] == 0xFEFF) start = 1;
    // An LF ends a line rather than starting one: "a\n" gives one line, "a\n\nb" gives three.
    while (start < text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == Text::npos) end = text.size();
        // Without end > start, an empty first line would index before the text.
        size_t cut = end > start && text[end - 1] == u'\r' ? end - 1 : end;
        lines.push_back(text.substr(start, cut - start));
        start = end + 1;
    }
    return lines;
}

const std::string& ScratchFolder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base ? base : "/tmp") + "/volumetra-fuzz-XXXXXX";
        // mkdtemp writes the real name over the X's, which must come last, so the slash is added
        // afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        return pattern + "/";
    }();
    return folder;
}

void WriteScratchFile(const std::string& path, const uint8_t* data, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror("open");
        std::abort();
    }
    size_t done = 0;
    // write may take only part of the bytes, so each round resumes at `done`.
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            std::perror("write");
            std::abort();
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
}
