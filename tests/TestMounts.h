// What the tests of removal and trash plant on a real disk: a file system of their own, an
// entry the system will not remove, and a change made by another user.
#pragma once

#include <string>

// A tmpfs mounted on `folder` for the life of the object; Mounted() false where not permitted.
class TmpfsMount {
  public:
    explicit TmpfsMount(const std::string& folder);
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    ~TmpfsMount();
    bool Mounted() const { return mounted_; }

  private:
    std::string folder_;
    bool mounted_ = false;
};

// Sets or clears the immutable flag of `path`; false where the file system does not keep it.
bool SetImmutable(const std::string& path, bool on);

// Runs `command` through the shell as the user nobody, in `folder`; true when it succeeded.
bool RunAsNobody(const std::string& folder, const std::string& command);

// An environment variable set for the life of the object, then put back as it was.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value);
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable();

  private:
    std::string name_;
    std::string saved_;
    bool hadOld_ = false;
};
