// The store's shared containers against plain ones: every kept version reads as it did when it was made, however
// many versions were made from it since.

#include "store/shared_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using mivora::server::SharedList;
using mivora::server::SharedMap;

// Makes long runs of versions of the shared list and map next to a std::vector and a std::map that
// take the same writes. Pairs of copies are set aside along the way and compared only after the
// last write, so a write that leaked into storage shared with an older copy shows as a difference
// there. The generators have fixed seeds, so a failure comes again with the same writes.
TEST(SharedTables, ListVersionsKeepTheirItems)
{
    // Sizes around the node boundaries: one leaf, a full level, a level more.
    for (const int size : {0, 1, 31, 32, 33, 1023, 1024, 1025, 40000}) {
        SharedList<int> list;
        std::vector<int> plain;
        std::vector<std::pair<SharedList<int>, std::vector<int>>> kept;
        std::mt19937 random(static_cast<unsigned>(size));
        for (int i = 0; i < size; ++i) {
            list.push_back(i);
            plain.push_back(i);
            // The copies hold 1, 998, 1995 and so on items; as 997 is no multiple of 32, they end
            // at different places in a leaf.
            if (i % 997 == 0)
                kept.emplace_back(list, plain);
        }
        // An empty list has no index to write, and plain.size() - 1 would wrap round to the
        // largest std::size_t.
        for (int i = 0; i < 300 && size > 0; ++i) {
            const auto at = std::uniform_int_distribution<std::size_t>(0, plain.size() - 1)(random);
            list.set(at, -i);
            plain[at] = -i;
            if (i % 50 == 0)
                kept.emplace_back(list, plain);
        }
        kept.emplace_back(list, plain);
        for (const auto& [version, expected] : kept) {
            ASSERT_EQ(version.size(), expected.size()) << size;
            std::vector<int> read;
            version.forEach([&](std::size_t index, int item) {
                EXPECT_EQ(index, read.size());
                read.push_back(item);
            });
            ASSERT_EQ(read, expected) << size;
            for (std::size_t i = 0; i < expected.size(); i += 7)
                ASSERT_EQ(version[i], expected[i]) << size << " at " << i;
            // More than 40 items keep the range from being empty: for 1023 items it covers the
            // indexes 17 to 1013.
            if (expected.size() > 40) {
                std::vector<int> middle;
                version.forEach(
                    17, expected.size() - 9, [&](std::size_t, int item) { middle.push_back(item); });
                EXPECT_EQ(middle, std::vector<int>(expected.begin() + 17, expected.end() - 9)) << size;
            }
        }
    }
}

TEST(SharedTables, MapVersionsKeepTheirEntries)
{
    SharedMap<std::size_t> map;
    std::map<std::string, std::size_t> plain;
    std::vector<std::pair<SharedMap<std::size_t>, std::map<std::string, std::size_t>>> kept;
    std::mt19937 random(7);
    for (std::size_t i = 0; i < 30000; ++i) {
        // Some keys come again (replaced values), most are new; hex like the records' ids.
        const std::size_t number = random() % 3 == 0 && i > 0 ? random() % i : i;
        // Room for twelve fixed characters, twelve hex digits and the closing null. The largest
        // product, 29999 * 2654435761, is below 2^48, so it fits the twelve digits and different
        // numbers give different keys.
        char key[25];
        std::snprintf(key, sizeof key, "65f0a1b2c3d4%012zx", number * 2654435761u);
        map.insert_or_assign(key, i);
        plain[key] = i;
        if (i % 4999 == 0)
            kept.emplace_back(map, plain);
    }
    kept.emplace_back(map, plain);
    for (const auto& [version, expected] : kept) {
        ASSERT_EQ(version.size(), expected.size());
        for (const auto& [key, value] : expected) {
            const std::size_t* found = version.find(key);
            ASSERT_NE(found, nullptr) << key;
            ASSERT_EQ(*found, value) << key;
        }
        EXPECT_EQ(version.find("65f0a1b2c3d4ffffffffffff"), nullptr);
        EXPECT_EQ(version.find(""), nullptr);
    }
}

} // namespace
