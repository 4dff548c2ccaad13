// The seam between the walk and its outputs: whatever the number of threads, the streams
// joined piece by piece give the one-thread stream, each piece once, every waiting folder its
// totals before the join; an output that wants no entries gets none.
#include "platform/NameCodec.h"
#include "result/FolderLine.h"
#include "survey/FolderWalk.h"
#include "survey/WalkFanOut.h"
#include "tests/TestTree.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Writes down each thread's stream as lines, checks the marks the walk gives against its own
// count, and joins the streams as the walk says.
class Recorder : public WalkOutput {
  public:
    explicit Recorder(bool wantsEntries) : wantsEntries_(wantsEntries) {}

    void Prepare(size_t threads) override { streams_.assign(threads, Stream()); }
    bool WantsEntries() const override { return wantsEntries_; }
    void OpenFolder(size_t thread, const WalkFolder& folder) override {
        Stream& s = streams_[thread];
        EXPECT_EQ(folder.at, s.mark);
        EXPECT_FALSE(joining_);
        s.events.push_back("open " + std::to_string(folder.depth) + " " + std::string(folder.name) +
                           (folder.entered ? "" : " (not entered)"));
        ++s.mark.opened;
    }
    void Entry(size_t thread, const WalkEntry& entry) override {
        ++entries_;
        const std::string size = entry.stat ? std::to_string(entry.stat->apparent) : "-";
        streams_[thread].events.push_back("entry " + std::string(entry.name) + " " + size);
    }
    void CloseFolder(size_t thread, const WalkFolder& folder, const FolderInfo* totals,
                     const std::vector<LinkedFile>&) override {
        Stream& s = streams_[thread];
        if (totals) {
            s.events.push_back("close " + std::string(folder.name) + " " + Totals(*totals));
        } else {
            s.waiting[{folder.at.opened, folder.at.closed}] = s.events.size();
            s.events.push_back("close " + std::string(folder.name) + " waits");
        }
        ++s.mark.closed;
    }
    void Marked(size_t thread, WalkMark mark) override {
        Stream& s = streams_[thread];
        EXPECT_EQ(mark, s.mark);
        s.places[{mark.opened, mark.closed}] = s.events.size();
    }
    void Complete(size_t thread, WalkMark opened, int32_t, const FolderInfo& totals) override {
        EXPECT_FALSE(joining_);
        Stream& s = streams_[thread];
        const auto found = s.waiting.find({opened.opened, opened.closed});
        ASSERT_NE(found, s.waiting.end());
        std::string& close = s.events[found->second];
        close.replace(close.size() - 5, 5, Totals(totals));
        s.waiting.erase(found);
    }
    void Join(size_t thread, WalkMark from, WalkMark to) override {
        joining_ = true;
        Stream& s = streams_[thread];
        ASSERT_TRUE(s.places.count({from.opened, from.closed}));
        ASSERT_TRUE(s.places.count({to.opened, to.closed}));
        for (size_t i = s.places[{from.opened, from.closed}]; i < s.places[{to.opened, to.closed}];
             ++i) {
            joined_.push_back(s.events[i]);
            ++s.joined;
        }
    }
    void Joined() override {
        for (const Stream& s : streams_) {
            EXPECT_TRUE(s.waiting.empty());
            EXPECT_EQ(s.joined, s.events.size()); // every piece once
        }
        done_ = true;
    }

    const std::vector<std::string>& Events() const { return joined_; }
    int64_t EntriesSeen() const { return entries_; }
    bool Done() const { return done_; }

  private:
    struct Stream {
        WalkMark mark;
        std::vector<std::string> events;
        std::map<std::pair<uint64_t, uint64_t>, size_t> places;  // Marked, as event indexes
        std::map<std::pair<uint64_t, uint64_t>, size_t> waiting; // closes waiting for totals
        size_t joined = 0;
    };
    static std::string Totals(const FolderInfo& totals) {
        Text line;
        AppendFolderLine(line, totals);
        return TextToBytes(line);
    }

    bool wantsEntries_;
    std::vector<Stream> streams_;
    std::vector<std::string> joined_;
    std::atomic<int64_t> entries_{0};
    bool joining_ = false;
    bool done_ = false;
};

struct Recorded {
    std::vector<std::string> withEntries;
    std::vector<std::string> foldersOnly;
    int64_t entriesToTheOther = 0;
};

// Walks `folder` on `threads` threads into two recorders at once through a fan-out: one that
// wants entries and one that does not.
Recorded Walk(const std::string& folder, int threads) {
    Recorder all(true);
    Recorder folders(false);
    WalkFanOut fanOut;
    fanOut.Add(all);
    fanOut.Add(folders);
    std::atomic<bool> stop{false};
    SurveyProgress progress;
    SurveyProblems problems;
    FolderWalk(fanOut, 4096, stop, progress, problems, 256).Run(BytesToText(folder), threads);
    EXPECT_TRUE(all.Done());
    EXPECT_TRUE(folders.Done());
    return {all.Events(), folders.Events(), folders.EntriesSeen()};
}

} // namespace

TEST(WalkOutput, JoinedStreamsGiveTheOneThreadOrder) {
    TestTree tree;
    // 8 + 64 + 512 folders, each with a file; a link to a folder, counted without entering it.
    for (int a = 0; a < 8; ++a) {
        const std::string top = "t" + std::to_string(a);
        tree.MakeFolder(top);
        for (int b = 0; b < 8; ++b) {
            const std::string mid = top + "/m" + std::to_string(b);
            tree.MakeFolder(mid);
            tree.MakeFile(mid + "/f", static_cast<size_t>(a * 100 + b));
            for (int c = 0; c < 8; ++c) {
                tree.MakeFolder(mid + "/l" + std::to_string(c));
                tree.MakeFile(mid + "/l" + std::to_string(c) + "/g", static_cast<size_t>(c));
            }
        }
    }
    ASSERT_EQ(symlink("t0", tree.Path("to-t0").c_str()), 0);

    const Recorded one = Walk(tree.Root(), 1);
    ASSERT_EQ(one.foldersOnly.size(), 2 * (1 + 8 + 64 + 512 + 1u));
    ASSERT_EQ(one.withEntries.size(), one.foldersOnly.size() + 64 + 512);
    EXPECT_EQ(one.entriesToTheOther, 0);
    EXPECT_EQ(one.withEntries.front().rfind("open 0 ", 0), 0u);
    EXPECT_EQ(one.withEntries.back().rfind("close ", 0), 0u);
    for (int threads : {4, 16}) {
        const Recorded many = Walk(tree.Root(), threads);
        EXPECT_EQ(many.withEntries, one.withEntries) << threads;
        EXPECT_EQ(many.foldersOnly, one.foldersOnly) << threads;
        EXPECT_EQ(many.entriesToTheOther, 0) << threads;
    }
}
