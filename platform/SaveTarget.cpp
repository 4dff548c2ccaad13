#include "platform/SaveTarget.h"

#include "platform/Console.h"

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// As the kernel allows on one lookup.
constexpr int kMostLinks = 40;

// Owns one descriptor.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(-1); }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int Get() const { return fd_; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// A link that another user made may point anywhere they like; ours and root's may be trusted.
bool MayFollow(const struct stat& link) {
    return link.st_uid == ::geteuid() || link.st_uid == 0;
}

// Puts the components of `path` before those in `parts`; empty ones mean nothing.
void PushFront(std::deque<std::string>& parts, const std::string& path) {
    std::deque<std::string> front;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) front.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    parts.insert(parts.begin(), front.begin(), front.end());
}

bool ReadLinkAt(int folder, const std::string& name, std::string* target) {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t n = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            *target = buffer;
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "not a regular file";
}

bool Refuse(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    errno = EPERM;
    return false;
}

bool IsNullDevice(const struct stat& info) {
    return S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 3);
}

// Resolves `path` as FindSaveTarget says; `why`, when given, receives a refusal's text.
bool Resolve(const std::string& path, SaveTarget* target, std::string* why) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    // A name ending in "/" (or "." or "..") names a folder, never a file to save.
    if (path.back() == '/') {
        errno = EISDIR;
        return false;
    }
    Fd folder(::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) return false;
    std::string walked = path[0] == '/' ? "/" : ""; // for messages: the path as resolved
    std::deque<std::string> parts;
    PushFront(parts, path);
    int links = 0;
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        const bool last = parts.empty();
        if (last && (part == "." || part == "..")) {
            errno = EISDIR;
            return false;
        }
        if (part == ".") continue;
        struct stat info {};
        if (!last) {
            const int next =
                ::openat(folder.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next >= 0) {
                folder.Reset(next);
                walked += part + "/";
                continue;
            }
            if (errno != ENOTDIR && errno != ELOOP) return false;
            if (::fstatat(folder.Get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                return false;
            if (!S_ISLNK(info.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
        } else {
            if (::fstatat(folder.Get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) return false;
                target->name = part;
                break;
            }
            if (S_ISREG(info.st_mode)) {
                target->name = part;
                target->exists = true;
                target->keepMode = info.st_uid == ::geteuid();
                target->mode = info.st_mode & 0777;
                break;
            }
            if (S_ISDIR(info.st_mode)) {
                errno = EISDIR;
                return false;
            }
            if (IsNullDevice(info)) {
                target->discard = true;
                break;
            }
            if (!S_ISLNK(info.st_mode))
                return Refuse(why, walked + part + " is " + KindOf(info.st_mode) +
                                       ", not a regular file");
        }
        if (!MayFollow(info))
            return Refuse(why, "not following " + walked + part +
                                   ": a symbolic link that belongs to another user");
        std::string to;
        if (++links > kMostLinks) {
            errno = ELOOP;
            return false;
        }
        if (!ReadLinkAt(folder.Get(), part, &to)) return false;
        if (to.empty()) {
            errno = ENOENT;
            return false;
        }
        if (to[0] == '/') {
            folder.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (folder.Get() < 0) return false;
            walked = "/";
        }
        // A link to "name/" at the end names a folder.
        if (last && to.back() == '/') {
            errno = EISDIR;
            return false;
        }
        PushFront(parts, to);
        if (parts.empty()) { // a link to "/"
            errno = EISDIR;
            return false;
        }
    }
    target->folder = folder.Release();
    return true;
}

// How another user could change the entries of a folder, or null when only this user and root
// can.
const char* OpenToOthers(const struct stat& folder) {
    if (!MayFollow(folder)) return "belongs to another user";
    if ((folder.st_mode & S_IWOTH) != 0) return "is writable by others";
    if ((folder.st_mode & S_IWGRP) != 0) return "is writable by its group";
    return nullptr;
}

// Whether no other user can put a file into `folder` (open, found at `real`: absolute, without
// links, ending with "/"), nor make `real` name another folder. SQLite opens the file and its
// companions by path and creates them without O_EXCL, so that path is all that keeps another
// user's file out. Handing SQLite /proc/self/fd/N would not do: it resolves the links of a path
// itself and would open the folder's path anyway. So `folder` must belong to this user or root
// and be writable by no one else, and each folder on the way must be one no other user can
// change, or a sticky one of this user or root (as /tmp), where only the owner of an entry may
// move it.
bool CheckFolderPath(int folder, const std::string& real, std::string* why) {
    struct stat last {};
    if (::fstat(folder, &last) != 0) return false;
    const std::string shown = real.size() > 1 ? real.substr(0, real.size() - 1) : real;
    if (const char* problem = OpenToOthers(last))
        return Refuse(why, shown +
                               ": the folder must belong to you and be writable by no one else "
                               "(it " +
                               problem + ")");
    Fd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (at.Get() < 0 || ::fstat(at.Get(), &info) != 0) return false;
    std::string walked = "/";
    size_t start = 1;
    while (start < real.size()) {
        const size_t slash = real.find('/', start);
        const std::string part = real.substr(start, slash - start);
        start = slash + 1;
        Fd next(::openat(at.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat nextInfo {};
        if (next.Get() < 0 || ::fstat(next.Get(), &nextInfo) != 0) return false;
        const char* problem = OpenToOthers(info);
        if (problem != nullptr && !((info.st_mode & S_ISVTX) != 0 && MayFollow(info)))
            return Refuse(why,
                          walked + part + " lies in " +
                              (walked.size() > 1 ? walked.substr(0, walked.size() - 1) : walked) +
                              ", which " + problem +
                              ", so another user could put another folder in its place");
        at.Reset(next.Release());
        info = nextInfo;
        walked += part + "/";
    }
    if (info.st_dev != last.st_dev || info.st_ino != last.st_ino) {
        errno = ESTALE; // the folder was moved while it was opened
        return false;
    }
    return true;
}

} // namespace

bool FindSaveTarget(const std::string& path, SaveTarget* target) {
    *target = SaveTarget();
    return Resolve(path, target, nullptr);
}

std::string SaveProblemText(const std::string& path, int error) {
    if (error == EPERM) {
        SaveTarget target;
        std::string why;
        if (!Resolve(path, &target, &why) && !why.empty()) return why;
        if (target.folder >= 0) ::close(target.folder);
    }
    return ReasonText(error);
}

bool FindOpenTarget(const std::string& path, std::initializer_list<const char*> suffixes,
                    std::string* resolved, bool* exists, std::string* why) {
    why->clear();
    SaveTarget target;
    std::string refusal;
    if (!Resolve(path, &target, &refusal)) {
        *why = !refusal.empty() ? refusal : ReasonText(errno);
        return false;
    }
    Fd folder(target.folder);
    if (target.discard) {
        *why = path + " is a character device, not a regular file";
        return false;
    }
    // The folder's own path, as the kernel resolved it while it was opened.
    std::string real(4096, '\0');
    const std::string self = "/proc/self/fd/" + std::to_string(folder.Get());
    const ssize_t n = ::readlink(self.c_str(), real.data(), real.size());
    if (n <= 0 || static_cast<size_t>(n) >= real.size() || real[0] != '/') {
        *why = "cannot tell where " + path + " lies: " + ReasonText(n < 0 ? errno : ENAMETOOLONG);
        return false;
    }
    real.resize(static_cast<size_t>(n));
    if (real.back() != '/') real += '/';
    if (!CheckFolderPath(folder.Get(), real, why)) {
        if (why->empty()) *why = "cannot check " + real + ": " + ReasonText(errno);
        return false;
    }
    *exists = target.exists;
    const std::string name = target.name;
    auto check = [&](const std::string& file, bool mustExist) {
        struct stat info {};
        if (::fstatat(folder.Get(), file.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return !mustExist && errno == ENOENT;
        if (!S_ISREG(info.st_mode)) {
            *why = real + file + " is " +
                   (S_ISLNK(info.st_mode) ? std::string("a symbolic link") : KindOf(info.st_mode)) +
                   ", not a regular file";
            return false;
        }
        if (!MayFollow(info)) {
            *why = real + file + " belongs to another user";
            return false;
        }
        return true;
    };
    if (target.exists && !check(name, true)) {
        if (why->empty()) *why = ReasonText(errno);
        return false;
    }
    for (const char* suffix : suffixes) {
        if (!check(name + suffix, false)) {
            if (why->empty()) *why = ReasonText(errno);
            return false;
        }
    }
    *resolved = real + name;
    return true;
}
