#include "platform/FileIO.h"

#include "platform/SaveTarget.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tries for a free random name before giving up; another user cannot guess them all.
constexpr int kNameTries = 64;

// A fresh name for a new file that needs one for a moment: short, so any target name that the
// file system accepts still leaves room for it, and random, so nobody can take it first.
std::string RandomName() {
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<uint64_t> serial{0};
        const uint64_t mixed = (static_cast<uint64_t>(::getpid()) << 32) ^
                               static_cast<uint64_t>(::clock()) ^ (serial.fetch_add(1) << 48);
        std::memcpy(bytes, &mixed, sizeof bytes);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string name = ".volumetra-";
    for (unsigned char b : bytes) {
        name += kHex[b >> 4];
        name += kHex[b & 15];
    }
    return name;
}

// Gives the unnamed file `fd` the name `name` in `folder`; fails with EEXIST when it is taken.
bool LinkAs(int fd, int folder, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // Without /proc only a privileged process may link a descriptor by itself.
    return errno == ENOENT && ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0;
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

int OpenScratchFile() {
    const char* folder = ::getenv("TMPDIR");
    std::string where = folder && *folder ? folder : "/tmp";
    int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    // A file system without unnamed files: a named one, unnamed at once.
    std::string name = where + "/" + RandomName();
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

bool ReadAllAt(int fd, uint64_t offset, char* data, size_t size) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;
            return false;
        }
        data += got;
        size -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

void CloseFile(int fd) {
    if (fd >= 0) ::close(fd);
}

FileSaver::~FileSaver() {
    Fail();
}

// Drops the save: closes, removes a named new file, keeps errno.
bool FileSaver::Fail() {
    int saved = errno;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
    discard_ = false;
    errno = saved;
    return false;
}

bool FileSaver::Open(const std::string& path) {
    Fail();
    SaveTarget target;
    if (!FindSaveTarget(path, &target)) return false;
    discard_ = target.discard;
    if (discard_) return true;
    folder_ = target.folder;
    name_ = target.name;
    exists_ = target.exists;
    keepMode_ = target.keepMode;
    mode_ = target.mode;
    fd_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) return OpenNamed();
    if (fd_ < 0) return Fail();
    return true;
}

// Where the file system has no unnamed files: a random name, created exclusively.
bool FileSaver::OpenNamed() {
    for (int i = 0; i < kNameTries; ++i) {
        std::string name = RandomName();
        fd_ = ::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0666);
        if (fd_ >= 0) {
            temporary_ = std::move(name);
            return true;
        }
        if (errno != EEXIST) break;
    }
    // A folder that is there but takes no new file (/proc) answers "no such file": the truth is
    // that the file cannot be written.
    struct stat info {};
    if (errno == ENOENT && ::fstat(folder_, &info) == 0 && S_ISDIR(info.st_mode)) errno = EACCES;
    return Fail();
}

// Puts the unnamed file in place: straight under its name when there was none, else under a
// random name first and renamed over the old file, since a link never replaces a name.
bool FileSaver::LinkUnnamed() {
    if (!exists_) {
        if (LinkAs(fd_, folder_, name_)) return true;
        if (errno != EEXIST) return false;
    }
    for (int i = 0; i < kNameTries; ++i) {
        std::string name = RandomName();
        if (LinkAs(fd_, folder_, name)) {
            temporary_ = std::move(name);
            return ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) == 0;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool FileSaver::Write(const char* data, size_t size) {
    if (discard_) return true;
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return WriteAll(fd_, std::string_view(data, size)) || Fail();
}

bool FileSaver::Commit() {
    if (discard_) {
        discard_ = false;
        return true;
    }
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (keepMode_ && ::fchmod(fd_, mode_) != 0) return Fail();
    if (::fsync(fd_) != 0) return Fail();
    const bool placed = temporary_.empty()
                            ? LinkUnnamed()
                            : ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) == 0;
    if (!placed) return Fail();
    temporary_.clear();
    const int fd = fd_;
    fd_ = -1;
    const bool closed = ::close(fd) == 0;
    Fail(); // closes the folder
    return closed;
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

bool FileReader::OpenRegular(const std::string& path) {
    if (fd_ >= 0) ::close(fd_);
    if (path == "-") {
        fd_ = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
        return fd_ >= 0;
    }
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) return false;
    struct stat info {};
    const bool regular = ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
    if (!regular || ::fcntl(fd_, F_SETFL, O_RDONLY) != 0) {
        const int reason = regular ? errno : (S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        ::close(fd_);
        fd_ = -1;
        errno = reason;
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

int64_t FileReader::RegularSize() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
}

SmallFileRead ReadSmallFile(const std::string& path, size_t largest, std::string* bytes,
                            bool (*stopped)()) {
    bytes->clear();
    // Non-blocking, so that opening a FIFO does not wait for a writer: poll does, and wakes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return SmallFileRead::Failed;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int reason = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = reason;
        return SmallFileRead::Failed;
    }
    char piece[1 << 16];
    SmallFileRead outcome = SmallFileRead::Read;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 50);
        if (polled <= 0) {
            if (polled < 0 && errno != EINTR) {
                outcome = SmallFileRead::Failed;
                break;
            }
            if (stopped()) {
                outcome = SmallFileRead::Stopped;
                break;
            }
            continue;
        }
        // One byte past the bound tells a file too large without reading on.
        const size_t room = std::min(sizeof piece, largest + 1 - bytes->size());
        const ssize_t got = ::read(fd, piece, room);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            outcome = SmallFileRead::Failed;
            break;
        }
        bytes->append(piece, static_cast<size_t>(got));
        if (bytes->size() > largest) {
            outcome = SmallFileRead::TooLarge;
            break;
        }
    }
    const int reason = errno;
    ::close(fd);
    if (outcome != SmallFileRead::Read) bytes->clear();
    errno = reason;
    return outcome;
}
