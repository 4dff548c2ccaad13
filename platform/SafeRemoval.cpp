#include "platform/SafeRemoval.h"

#include "platform/DirectoryReader.h"
#include "platform/EntryLook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

// One folder of the way down: what is still to be done in it.
struct Level {
    std::string name; // in its parent
    EntryLook seen;
    std::vector<std::string> folders; // subfolders listed and not yet removed
    bool kept = false;                // something in it stays, so it stays too
};

// A folder tree removed depth-first with one descriptor open at a time: the way back to a
// parent goes through "..", only to the very folder left.
class TreeRemoval {
  public:
    TreeRemoval(const EntryLook& volume, RemovalResult* result)
        : volume_(volume), result_(*result) {}

    void Run(int parent, const std::string& name, const EntryLook& top);

  private:
    std::string PathOf(const std::string& name) const;
    void Tell(const std::string& name, int error);
    void Count(const EntryLook& entry);
    void List(int fd);
    void RemoveFile(int fd, const std::string& name, const EntryLook& entry);
    int Enter(int fd);
    bool Leave(int* fd);

    EntryLook volume_;
    RemovalResult& result_;
    std::vector<Level> levels_;
};

// The path of `name` in the deepest level, relative to the removed folder.
std::string TreeRemoval::PathOf(const std::string& name) const {
    std::string path;
    for (size_t i = 1; i < levels_.size(); ++i) path += levels_[i].name + "/";
    return name.empty() && !path.empty() ? path.substr(0, path.size() - 1) : path + name;
}

// Tells the problem of `name` in the deepest level ("": the level itself), which then stays.
void TreeRemoval::Tell(const std::string& name, int error) {
    result_.problems.push_back({PathOf(name), error});
    levels_.back().kept = true;
}

void TreeRemoval::Count(const EntryLook& entry) {
    ++result_.entries;
    if (entry.folder || entry.links <= 1) result_.bytes += entry.bytes;
}

void TreeRemoval::RemoveFile(int fd, const std::string& name, const EntryLook& entry) {
    if (unlinkat(fd, name.c_str(), 0) == 0)
        Count(entry);
    else if (errno != ENOENT)
        Tell(name, errno);
}

// Removes the files of the open deepest level and notes its subfolders.
void TreeRemoval::List(int fd) {
    DirectoryReader reader(fd);
    std::string_view listed;
    while (reader.Next(&listed)) {
        const std::string name(listed);
        EntryLook entry;
        if (!LookAt(fd, name.c_str(), &entry)) {
            if (errno != ENOENT) Tell(name, errno);
        } else if (entry.folder) {
            levels_.back().folders.push_back(name);
        } else {
            RemoveFile(fd, name, entry);
        }
    }
    if (reader.Error() != 0) Tell("", reader.Error());
}

// Opens the next subfolder of the deepest level to remove, as a new level; -1 when there is
// none left to enter. The parent's descriptor stays open.
int TreeRemoval::Enter(int fd) {
    Level& level = levels_.back();
    while (!level.folders.empty()) {
        const std::string name = std::move(level.folders.back());
        level.folders.pop_back();
        EntryLook entry;
        if (!LookAt(fd, name.c_str(), &entry)) {
            if (errno != ENOENT) Tell(name, errno);
        } else if (!entry.folder) {
            RemoveFile(fd, name, entry);
        } else if (OnAnotherMount(entry, volume_)) {
            Tell(name, kRemovalOtherFileSystem);
        } else if (const int child = OpenSeenFolder(fd, name.c_str(), entry.device, entry.inode);
                   child < 0) {
            Tell(name, errno);
        } else {
            levels_.push_back({name, entry, {}, false});
            return child;
        }
    }
    return -1;
}

// Closes the emptied deepest level `*fd`, goes back to its parent and removes it there; false
// when the parent is not the folder left (moved meanwhile), which ends the removal.
bool TreeRemoval::Leave(int* fd) {
    Level done = std::move(levels_.back());
    levels_.pop_back();
    const EntryLook& above = levels_.back().seen;
    const int parent = OpenSameParentFolder(
        *fd, FolderId{above.device, above.inode, above.mount, above.mountKnown});
    const int error = errno;
    close(*fd);
    *fd = parent;
    if (parent < 0) {
        Tell("", error == ENOENT ? kRemovalNotSeen : error);
        return false;
    }
    if (done.kept) {
        levels_.back().kept = true;
        return true;
    }
    EntryLook entry;
    if (!LookAt(parent, done.name.c_str(), &entry) || !SameEntry(entry, done.seen))
        Tell(done.name, kRemovalNotSeen);
    else if (unlinkat(parent, done.name.c_str(), AT_REMOVEDIR) == 0)
        Count(done.seen);
    else
        Tell(done.name, errno);
    return true;
}

void TreeRemoval::Run(int parent, const std::string& name, const EntryLook& top) {
    int fd = OpenSeenFolder(parent, name.c_str(), top.device, top.inode);
    if (fd < 0) {
        result_.problems.push_back({"", errno});
        return;
    }
    levels_.push_back({name, top, {}, false});
    List(fd);
    for (;;) {
        if (const int child = Enter(fd); child >= 0) {
            close(fd);
            fd = child;
            List(fd);
        } else if (levels_.size() == 1) {
            break;
        } else if (!Leave(&fd)) {
            return;
        }
    }
    close(fd);
    if (levels_.back().kept) return;
    if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) {
        result_.problems.push_back({"", errno});
        return;
    }
    Count(top);
    result_.removed = true;
}

} // namespace

RemovalResult RemoveEntry(int parent, const std::string& name, uint64_t device, uint64_t inode) {
    RemovalResult result;
    EntryLook entry;
    EntryLook folder;
    if (!IsEntryName(name)) {
        result.problems.push_back({"", EINVAL});
    } else if (!LookAt(parent, name.c_str(), &entry) || !LookAt(parent, "", &folder)) {
        result.problems.push_back({"", errno});
    } else if (entry.device != device || entry.inode != inode) {
        result.problems.push_back({"", kRemovalNotSeen});
    } else if (!entry.folder) {
        if (unlinkat(parent, name.c_str(), 0) == 0) {
            result.removed = true;
            result.entries = 1;
            result.bytes = entry.links <= 1 ? entry.bytes : 0;
        } else {
            result.problems.push_back({"", errno});
        }
    } else if (OnAnotherMount(entry, folder)) {
        result.problems.push_back({"", kRemovalOtherFileSystem});
    } else {
        TreeRemoval(entry, &result).Run(parent, name, entry);
    }
    return result;
}

int OpenSeenFolder(int parent, const char* name, uint64_t device, uint64_t inode) {
    // Access times stay as they were where we may keep them.
    int fd = openat(parent, name, kOpenFlags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = openat(parent, name, kOpenFlags);
    if (fd < 0) {
        // A link or a file where the folder was: swapped since it was seen.
        if (errno == ELOOP || errno == ENOTDIR) errno = kRemovalNotSeen;
        return -1;
    }
    EntryLook now;
    if (LookAt(fd, "", &now) && now.device == device && now.inode == inode) return fd;
    close(fd);
    errno = kRemovalNotSeen;
    return -1;
}

bool IsEntryName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

int OpenEntryParent(const std::string& path, std::string* name) {
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        errno = path.empty() ? ENOENT : EINVAL;
        return -1;
    }
    const size_t slash = path.rfind('/', end);
    *name = path.substr(slash == std::string::npos ? 0 : slash + 1,
                        slash == std::string::npos ? end + 1 : end - slash);
    if (!IsEntryName(*name)) {
        errno = EINVAL;
        return -1;
    }
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
}
