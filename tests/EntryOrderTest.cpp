/*
 * Plants one folder of entries in memory, without touching the disk, then checks how its list is
 * sorted and filtered. Each case takes a fresh list from the tree, has it sorted or narrowed in
 * place, and compares the names left, in order, with those expected. The filter test also sorts by
 * name, so it relies on that order being right.
 */
#include "browse/EntryOrder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Planted {
    const char* name;
    double occupied;
    double logical;
    uint32_t files;
    int64_t time;
};

// A folder of `planted` entries, each a folder holding `files` below it.
EntryIndex Plant(BrowseTree& tree, const std::vector<Planted>& planted) {
    const EntryIndex root = tree.AddRoot("/r", BrowseEntry{});
    for (const Planted& p : planted) {
        BrowseEntry facts;
        facts.occupiedSize = p.occupied;
        facts.size = p.logical;
        facts.files = p.files;
        facts.SetTime(p.time);
        facts.SetType(EntryType::Folder);
        tree.Add(root, p.name, facts);
    }
    return root;
}

std::vector<std::string> Names(const BrowseTree& tree, const std::vector<EntryIndex>& entries) {
    std::vector<std::string> names;
    for (const EntryIndex e : entries) names.emplace_back(tree.NameOf(e));
    return names;
}

} // namespace

TEST(EntryOrder, EachKeyEitherWayTiesByName) {
    BrowseTree tree;
    // The values tie on purpose: "a" and "b" both occupy 10, "b" and "d" both have 3 files and
    // time 100. "d" occupies least (5) but has the largest logical size (40), so the third flag of
    // the order visibly moves it from last to first.
    const EntryIndex root = Plant(
        tree,
        {{"b", 10, 1, 3, 100}, {"a", 10, 2, 1, 300}, {"C", 30, 3, 2, 200}, {"d", 5, 40, 3, 100}});
    // Reversing turns the key but not the tie: by size reversed, "a" still precedes "b". Names
    // compare by byte, so "C" comes before "a".
    struct Case {
        EntryOrder order;
        std::vector<std::string> names;
    } cases[] = {
        {{SortKey::Size, false, false}, {"C", "a", "b", "d"}},
        {{SortKey::Size, true, false}, {"d", "a", "b", "C"}},
        {{SortKey::Size, false, true}, {"d", "C", "a", "b"}},
        {{SortKey::Name, false, false}, {"C", "a", "b", "d"}},
        {{SortKey::Name, true, false}, {"d", "b", "a", "C"}},
        {{SortKey::Count, false, false}, {"b", "d", "C", "a"}},
        {{SortKey::Count, true, false}, {"a", "C", "b", "d"}},
        {{SortKey::Time, false, false}, {"a", "C", "b", "d"}},
    };
    for (const Case& c : cases) {
        std::vector<EntryIndex> entries;
        tree.EntriesOf(root, entries);
        SortEntries(tree, entries, c.order);
        EXPECT_EQ(Names(tree, entries), c.names)
            << static_cast<int>(c.order.key) << " reversed " << c.order.reversed;
    }
}

TEST(EntryOrder, FilterHoldsTextCaseFolded) {
    BrowseTree tree;
    const EntryIndex root = Plant(tree, {{"Report.PDF", 1, 1, 0, 0},
                                         {"notes.txt", 1, 1, 0, 0},
                                         {"ÉTÉ-photos", 1, 1, 0, 0},
                                         {"bad\xff name", 1, 1, 0, 0}});
    // The lone byte \xff is not valid UTF-8, yet it must still be found as it stands.
    struct Case {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"", {"Report.PDF", "notes.txt", "ÉTÉ-photos", "bad\xff name"}},
        {"pdf", {"Report.PDF"}},
        {"T", {"Report.PDF", "notes.txt", "ÉTÉ-photos"}},
        {"été", {"ÉTÉ-photos"}},
        {"\xff", {"bad\xff name"}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        std::vector<EntryIndex> entries;
        tree.EntriesOf(root, entries);
        KeepMatching(tree, entries, c.text);
        SortEntries(tree, entries, {SortKey::Name, false, false});
        std::vector<std::string> expected = c.names;
        // Byte order again, matching the name sort above: "É" starts with byte 0xC3, after all
        // ASCII letters.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(tree, entries), expected) << c.text;
    }
}
