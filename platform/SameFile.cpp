#include "platform/SameFile.h"

#include "platform/SaveTarget.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file as the system knows it: the file's own device and inode, or its folder's and the name
// it will get there.
struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name; // empty: the file exists and the device and inode are its own
};

// False when `path` names no file that a save could write.
bool KeyOf(const std::string& path, FileKey* key) {
    SaveTarget target;
    if (!FindSaveTarget(path, &target)) return false;
    struct stat info {};
    bool known = false;
    if (!target.discard) {
        if (::fstatat(target.folder, target.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            known = true;
        } else if (errno == ENOENT && ::fstat(target.folder, &info) == 0) {
            key->name = target.name;
            known = true;
        }
    }
    ::close(target.folder);
    key->device = info.st_dev;
    key->inode = info.st_ino;
    return known;
}

} // namespace

bool NameOneFile(const std::string& a, const std::string& b) {
    FileKey first, second;
    return KeyOf(a, &first) && KeyOf(b, &second) && first.device == second.device &&
           first.inode == second.inode && first.name == second.name;
}
