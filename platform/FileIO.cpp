#include "platform/FileIO.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes all of `size` bytes, riding out short writes and interrupted calls.
bool WriteFully(int fd, const char* next, size_t left) {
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

// A link is replaced where it points, so saving through it keeps the link.
std::string ResolveLinks(const std::string& path) {
    std::unique_ptr<char, decltype(&free)> resolved(::realpath(path.c_str(), nullptr), &free);
    if (resolved) return resolved.get();
    return path; // a new file: nothing to resolve
}

} // namespace

FileSaver::~FileSaver() {
    if (fd_ >= 0) Fail();
}

// Drops the save: closes, removes the temporary file, keeps errno.
bool FileSaver::Fail() {
    int saved = errno;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    errno = saved;
    return false;
}

bool FileSaver::Open(const std::string& path) {
    if (fd_ >= 0) Fail();
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    target_ = ResolveLinks(path);
    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        errno = EISDIR;
        return false;
    }
    keepMode_ = exists;
    mode_ = old.st_mode & 07777;
    // Devices and pipes cannot be renamed over; they take the bytes as they come.
    inPlace_ = exists && !S_ISREG(old.st_mode);
    if (inPlace_) {
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        return fd_ >= 0;
    }
    size_t slash = target_.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    static std::atomic<unsigned> serial{0};
    temporary_ = folder + "." + base + ".tmp-" + std::to_string(::getpid()) + "-" +
                 std::to_string(serial.fetch_add(1));
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        temporary_.clear();
        return false;
    }
    return true;
}

bool FileSaver::Write(const char* data, size_t size) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return WriteFully(fd_, data, size) || Fail();
}

bool FileSaver::Commit() {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (inPlace_) {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    if (keepMode_ && ::fchmod(fd_, mode_) != 0) return Fail();
    if (::fsync(fd_) != 0) return Fail();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fd_ = -1;
        return Fail();
    }
    temporary_.clear();
    return true;
}

bool SaveWholeFile(const std::string& path, const std::string& data) {
    FileSaver saver;
    return saver.Open(path) && saver.Write(data) && saver.Commit();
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
