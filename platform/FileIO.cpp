#include "platform/FileIO.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder part of `path` with its "/", or "" for a bare name.
std::string FolderPart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool ReadLink(const std::string& path, std::string* target) {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            *target = buffer;
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The kernel's rule for protected links: a link is followed when it is ours, when its folder is
// not sticky and world-writable, or when the folder's owner owns the link too. Elsewhere anyone
// may have planted it (in /tmp, say) to turn our save onto a file of their choosing.
bool MayFollowLink(const std::string& path, const struct stat& link) {
    if (link.st_uid == ::geteuid()) return true;
    const std::string folder = FolderPart(path);
    struct stat info {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return false;
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (info.st_mode & shared) != shared || info.st_uid == link.st_uid;
}

// The path the save replaces. Links at the end of `path` are followed as far as the rule above
// lets them be, so saving through one keeps it, and a dangling one gets its target created; a
// link that may not be followed is itself replaced by the file, never written through.
bool SaveTarget(const std::string& path, std::string* target) {
    std::string at = path;
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) || !MayFollowLink(at, info)) {
            *target = at;
            return true;
        }
        std::string next;
        if (hops == 40) {
            errno = ELOOP;
            return false;
        }
        if (!ReadLink(at, &next)) return false;
        at = !next.empty() && next[0] == '/' ? next : FolderPart(at) + next;
    }
}

} // namespace

bool WriteAll(int fd, std::string_view data) {
    const char* next = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        next += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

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
    if (!SaveTarget(path, &target_)) return false;
    struct stat old {};
    // A link left here is one not to follow: it is replaced like a missing file.
    const bool exists = ::lstat(target_.c_str(), &old) == 0 && !S_ISLNK(old.st_mode);
    if (exists && S_ISDIR(old.st_mode)) {
        errno = EISDIR;
        return false;
    }
    keepMode_ = exists;
    mode_ = old.st_mode & 07777;
    // Devices and pipes cannot be renamed over; they take the bytes as they come.
    inPlace_ = exists && !S_ISREG(old.st_mode);
    if (inPlace_) {
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        return fd_ >= 0;
    }
    const std::string folder = FolderPart(target_);
    const std::string base = target_.substr(folder.size());
    static std::atomic<unsigned> serial{0};
    temporary_ = folder + "." + base + ".tmp-" + std::to_string(::getpid()) + "-" +
                 std::to_string(serial.fetch_add(1));
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        temporary_.clear();
        // A folder that is there but takes no new file (/proc) answers "no such file": the
        // truth is that the file cannot be written.
        struct stat info {};
        if (errno == ENOENT && ::stat(folder.empty() ? "." : folder.c_str(), &info) == 0 &&
            S_ISDIR(info.st_mode))
            errno = EACCES;
        return false;
    }
    return true;
}

bool FileSaver::Write(const char* data, size_t size) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return WriteAll(fd_, std::string_view(data, size)) || Fail();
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
