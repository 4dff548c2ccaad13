// A scratch folder for one test, removed with everything below it when the test ends.
#pragma once

#include <string>

class TestTree {
  public:
    TestTree();
    TestTree(const TestTree&) = delete;
    TestTree& operator=(const TestTree&) = delete;
    ~TestTree();

    const std::string& Root() const { return root_; } // ends with "/"
    std::string Path(const std::string& relative) const { return root_ + relative; }
    void MakeFolder(const std::string& relative) const;
    void MakeFile(const std::string& relative, size_t size) const;
    std::string ReadFile(const std::string& relative) const;

  private:
    std::string root_;
};

// Whether `path` names an entry, a link itself included (not followed).
bool Exists(const std::string& path);

// Runs a command line through the shell; its standard output and exit status.
struct CommandResult {
    int status = -1;
    std::string out;
};
CommandResult RunCommand(const std::string& command);

// The levels of the deepest chains: 100,000 in the plain suite; 5,000 under the sanitizers,
// which run each level many times slower and show a fault of the deep paths at that depth too.
#ifdef VOLUMETRA_SANITIZED_SIZES
constexpr bool kSanitizedSizes = true;
#else
constexpr bool kSanitizedSizes = false;
#endif
constexpr int kDeepestChain = kSanitizedSizes ? 5000 : 100000;
