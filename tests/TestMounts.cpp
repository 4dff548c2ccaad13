/*
 * Sets up system state for tests by direct system calls and, for another user's actions, a shell
 * command. The two classes undo their change on destruction, while an immutable flag stays until
 * SetImmutable is called again with false.
 */
#include "tests/TestMounts.h"

#include "tests/TestTree.h"

#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

TmpfsMount::TmpfsMount(const std::string& folder) : folder_(folder) {
    mounted_ = mount("volumetra-test", folder.c_str(), "tmpfs", 0, "size=1m") == 0;
}

TmpfsMount::~TmpfsMount() {
    // Detaching works even while something still has the mount in use.
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

bool SetImmutable(const std::string& path, bool on) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Starts from the flags just read, so the others survive.
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return done;
}

bool RunAsNobody(const std::string& folder, const std::string& command) {
    return RunCommand("cd '" + folder +
                      "' && setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c '" +
                      command + "'")
               .status == 0;
}

ScopedVariable::ScopedVariable(const char* name, const std::string& value) : name_(name) {
    // Copied before setenv, which may invalidate the pointer; hadOld_ tells an empty value from an
    // unset one.
    if (const char* old = std::getenv(name)) saved_ = old, hadOld_ = true;
    setenv(name, value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
    if (hadOld_)
        setenv(name_.c_str(), saved_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}
