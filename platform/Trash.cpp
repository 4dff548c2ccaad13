#include "platform/Trash.h"

#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/EntryLook.h"
#include "platform/SafeRemoval.h"
#include "platform/XdgFolders.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
// Names tried before a trash is taken to be unusable.
constexpr int kMostNames = 10000;

// A descriptor closed when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int Get() const { return fd_; }
    void Reset(int fd) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

// The current path of the open folder `fd`; empty when it cannot be told.
std::string PathOfFolder(int fd) {
    char buffer[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(self.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer || buffer[0] != '/') return {};
    return std::string(buffer, static_cast<size_t>(n));
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The value of Path=: a path's bytes with all but letters, digits, "/" and the marks a URI
// leaves unescaped as %XX.
std::string EscapedPath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') ||
            std::string_view("/-_.~!*'()").find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::string InfoText(const std::string& path) {
    const LocalTime now = NowLocal();
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    return "[Trash Info]\nPath=" + EscapedPath(path) + "\nDeletionDate=" + date + "\n";
}

// The folder `name` of `folder`, made for this user alone when missing; -1 unless it is then a
// folder of this user's, not a link.
int OwnFolderAt(int folder, const char* name) {
    if (mkdirat(folder, name, 0700) != 0 && errno != EEXIST) return -1;
    const int fd = openat(folder, name, kFolderFlags);
    EntryLook seen;
    if (fd < 0 || (LookAt(fd, "", &seen) && seen.owner == geteuid())) return fd;
    close(fd);
    errno = EPERM;
    return -1;
}

// One trash: its folder's path, its files/ and info/, and the place Path= is told from.
struct TrashFolder {
    std::string path;
    Descriptor files;
    Descriptor info;
    std::string base; // empty: Path= is absolute
};

bool OpenInside(int trash, TrashFolder* out) {
    out->files.Reset(OwnFolderAt(trash, "files"));
    out->info.Reset(OwnFolderAt(trash, "info"));
    return out->files.Get() >= 0 && out->info.Get() >= 0;
}

// The home trash, when the home's data folder lies on `device`.
bool OpenHomeTrash(uint64_t device, TrashFolder* out) {
    const std::string data = XdgBaseFolder(XdgFolder::Data);
    if (data.empty()) return false;
    // The data folder may not be made yet: the nearest folder of its path that is tells.
    std::string there = data;
    struct stat info {};
    while (stat(there.c_str(), &info) != 0) {
        const size_t slash = there.rfind('/');
        if (slash == std::string::npos || slash == 0) return false;
        there.resize(slash);
    }
    if (info.st_dev != device) return false;
    out->path = data + "/Trash";
    if (!MakeDataFolders(out->path)) return false;
    Descriptor trash(open(out->path.c_str(), kFolderFlags));
    return trash.Get() >= 0 && OpenInside(trash.Get(), out);
}

// The top folder of the mount that holds the folder `path`, seen as `folder`: the shortest
// leading part of the path still on that mount.
std::string TopFolder(const std::string& path, const EntryLook& folder) {
    std::string top = path;
    while (top != "/") {
        const size_t slash = top.rfind('/');
        const std::string above = slash == 0 ? "/" : top.substr(0, slash);
        EntryLook seen;
        if (!LookAt(AT_FDCWD, above.c_str(), &seen) || seen.device != folder.device ||
            seen.mount != folder.mount)
            break;
        top = above;
    }
    return top;
}

// $topdir/.Trash/$uid when .Trash is a sticky folder and no link, else $topdir/.Trash-$uid.
bool OpenTopTrash(const std::string& top, const EntryLook& folder, TrashFolder* out) {
    Descriptor topFd(open(top.c_str(), kFolderFlags));
    EntryLook seen;
    if (topFd.Get() < 0 || !LookAt(topFd.Get(), "", &seen) || seen.device != folder.device ||
        seen.mount != folder.mount)
        return false;
    const std::string uid = std::to_string(geteuid());
    out->base = top;
    EntryLook shared;
    if (LookAt(topFd.Get(), ".Trash", &shared) && S_ISDIR(shared.mode) &&
        (shared.mode & S_ISVTX) != 0) {
        Descriptor sharedFd(openat(topFd.Get(), ".Trash", kFolderFlags));
        Descriptor own(sharedFd.Get() < 0 ? -1 : OwnFolderAt(sharedFd.Get(), uid.c_str()));
        out->path = Join(top, ".Trash/" + uid);
        if (own.Get() >= 0 && OpenInside(own.Get(), out)) return true;
    }
    const std::string name = ".Trash-" + uid;
    Descriptor own(OwnFolderAt(topFd.Get(), name.c_str()));
    out->path = Join(top, name);
    return own.Get() >= 0 && OpenInside(own.Get(), out);
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Moves `name` of `parent` into files/ of `trash` under a free name, its info file made first.
// EXDEV in `result` when the trash lies on another file system.
void MoveInto(int parent, const std::string& name, const std::string& path,
              const TrashFolder& trash, const EntryLook& seen, TrashResult* result) {
    const std::string text =
        InfoText(trash.base.empty() ? path : path.substr(Join(trash.base, "").size()));
    result->outcome = TrashOutcome::Failed;
    for (int number = 1; number <= kMostNames; ++number) {
        const std::string trashName = number == 1 ? name : name + "." + std::to_string(number);
        const std::string infoName = trashName + ".trashinfo";
        const int fd = openat(trash.info.Get(), infoName.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0 || !WriteAll(fd, text) || fsync(fd) != 0) {
            result->error = errno;
            if (fd >= 0) {
                close(fd);
                unlinkat(trash.info.Get(), infoName.c_str(), 0);
            }
            return;
        }
        close(fd);
        // Checked again after the info file: the entry moved is the one seen, and a link as a
        // link.
        EntryLook now;
        int moved = -1;
        if (!LookAt(parent, name.c_str(), &now) || now.device != seen.device ||
            now.inode != seen.inode) {
            errno = 0;
            result->outcome = TrashOutcome::NotSeen;
        } else {
            moved = renameat2(parent, name.c_str(), trash.files.Get(), trashName.c_str(),
                              RENAME_NOREPLACE);
            if (moved != 0 && errno == EINVAL) {
                // A file system without the flag: the name is free when nothing holds it now.
                EntryLook taken;
                moved = LookAt(trash.files.Get(), trashName.c_str(), &taken)
                            ? (errno = EEXIST, -1)
                            : renameat(parent, name.c_str(), trash.files.Get(), trashName.c_str());
            }
        }
        if (moved == 0) {
            result->outcome = TrashOutcome::Trashed;
            result->trash = trash.path;
            result->name = trashName;
            return;
        }
        const int error = errno;
        unlinkat(trash.info.Get(), infoName.c_str(), 0);
        if (error == EEXIST || error == ENOTEMPTY) continue;
        result->error = error;
        return;
    }
    result->error = EEXIST;
}

} // namespace

TrashResult MoveToTrash(int parent, const std::string& name, uint64_t device, uint64_t inode) {
    TrashResult result;
    EntryLook seen;
    EntryLook folder;
    if (!IsEntryName(name)) {
        result.error = EINVAL;
        return result;
    }
    if (!LookAt(parent, name.c_str(), &seen) || !LookAt(parent, "", &folder)) {
        result.error = errno;
        return result;
    }
    if (seen.device != device || seen.inode != inode) {
        result.outcome = TrashOutcome::NotSeen;
        return result;
    }
    const std::string folderPath = PathOfFolder(parent);
    if (folderPath.empty()) {
        result.error = errno ? errno : ENOENT;
        return result;
    }
    const std::string path = Join(folderPath, name);
    result.error = EXDEV;
    for (const bool home : {true, false}) {
        TrashFolder trash;
        errno = 0;
        if (home ? !OpenHomeTrash(seen.device, &trash)
                 : !OpenTopTrash(TopFolder(folderPath, folder), folder, &trash)) {
            if (!home) result.error = errno != 0 ? errno : EXDEV;
            continue;
        }
        MoveInto(parent, name, path, trash, seen, &result);
        if (result.outcome != TrashOutcome::Failed || result.error != EXDEV) return result;
    }
    result.outcome = TrashOutcome::NoTrash;
    return result;
}
