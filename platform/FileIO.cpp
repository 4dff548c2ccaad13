#include "platform/FileIO.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes all of `data`, riding out short writes and interrupted calls.
bool WriteFully(int fd, const std::string& data) {
    const char* next = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        next += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// Closes `fd` keeping the errno of an earlier failure.
void CloseKeepingErrno(int fd) {
    int saved = errno;
    ::close(fd);
    errno = saved;
}

// Removes a temporary file that will not be renamed; returns false with errno kept.
bool Discard(const std::string& temporary) {
    int saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    return false;
}

// A link is replaced where it points, so saving through it keeps the link.
std::string ResolveLinks(const std::string& path) {
    std::unique_ptr<char, decltype(&free)> resolved(::realpath(path.c_str(), nullptr), &free);
    if (resolved) return resolved.get();
    return path; // a new file: nothing to resolve
}

bool WriteInPlace(const std::string& path, const std::string& data) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    if (!WriteFully(fd, data)) {
        CloseKeepingErrno(fd);
        return false;
    }
    return ::close(fd) == 0;
}

} // namespace

bool SaveWholeFile(const std::string& path, const std::string& data) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::string target = ResolveLinks(path);
    struct stat old {};
    bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // Devices and pipes cannot be renamed over; they take the bytes as they come.
    if (exists && !S_ISREG(old.st_mode)) return WriteInPlace(target, data);

    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    static std::atomic<unsigned> serial{0};
    std::string temporary = folder + "." + base + ".tmp-" + std::to_string(::getpid()) + "-" +
                            std::to_string(serial.fetch_add(1));

    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = WriteFully(fd, data);
    if (ok && exists) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    if (ok) ok = ::fsync(fd) == 0;
    if (!ok) {
        CloseKeepingErrno(fd);
        return Discard(temporary);
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0)
        return Discard(temporary);
    return true;
}

FileReader::~FileReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileReader::Open(const std::string& path) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        errno = EISDIR;
        return false;
    }
    return true;
}

long FileReader::Read(char* buffer, size_t size) {
    if (fd_ < 0) return -1;
    for (;;) {
        ssize_t got = ::read(fd_, buffer, size);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}
