#include "data_models.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace mivora {
namespace {

// A text of `size` bytes that differs from one of another size or seed at every place.
std::string sample(std::size_t size, char seed = 'a')
{
    std::string out(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>(seed + (i * 7 + size) % 26);
    return out;
}

class TextSizes : public testing::TestWithParam<std::size_t> { };

// Either side of the longest text kept in place, and texts many times longer.
INSTANTIATE_TEST_SUITE_P(Text, TextSizes, testing::Values(0, 1, 15, 16, 29, 30, 31, 32, 200, 5000));

TEST_P(TextSizes, KeepsItsBytesThroughCopiesMovesAndAssignments)
{
    const std::string bytes = sample(GetParam());
    const Text made(bytes);
    EXPECT_EQ(made.view(), bytes);
    EXPECT_EQ(made.size(), bytes.size());
    EXPECT_EQ(made.c_str()[bytes.size()], '\0');

    Text copy = made;
    Text moved = std::move(copy);
    EXPECT_TRUE(copy.empty()); // NOLINT: a moved-from text is empty
    Text assigned("something else entirely, and longer than thirty bytes");
    assigned = moved;
    {
        Text dropped = assigned;
        dropped = "short";
    }
    moved = Text();
    EXPECT_EQ(assigned.view(), bytes);
    EXPECT_EQ(made.view(), bytes);
    EXPECT_EQ(assigned, made);
    EXPECT_EQ(assigned.str(), bytes);
}

TEST(Text, ComparesAsItsBytes)
{
    const Text name("Gurpreet Kaur");
    EXPECT_EQ(name, "Gurpreet Kaur");
    EXPECT_EQ(name, std::string("Gurpreet Kaur"));
    EXPECT_NE(name, "Gurpreet");
    EXPECT_LT(Text("A-2000"), Text("A-2001"));
    EXPECT_LT(Text(sample(40, 'a')), sample(40, 'b'));
    EXPECT_EQ(Text(std::string("a\0b", 3)).size(), 3u);
    EXPECT_EQ(name + "/" + Text("A-17"), "Gurpreet Kaur/A-17");
}

// Requests are built from records' texts in places: a text is a JSON text, never a list of characters.
TEST(Text, IsWrittenToJsonAsText)
{
    Json request;
    request["useId"] = Text("65a1b2c3d4e5f60718293a10");
    request["note"] = Text(sample(64));
    EXPECT_EQ(request.dump(), R"({"useId":"65a1b2c3d4e5f60718293a10","note":")" + sample(64) + R"("})");
}

// The texts of one read share the store's blocks; each lives on with whatever holds it, in any order and on any
// thread.
TEST(TextStore, TextsOutliveTheStoreAndOneAnother)
{
    std::vector<std::string> bytes;
    std::vector<Text> kept;
    {
        TextStore store(1 << 20);
        for (std::size_t i = 0; i < 2000; ++i) {
            // Short, long, and longer than a block's quarter, mixed.
            const std::size_t size = i % 10 == 0 ? 5000 : 20 + i % 90;
            bytes.push_back(sample(size, static_cast<char>('a' + i % 5)));
            // Bytes read from a document have room after them to be read in one load.
            const std::string padded = bytes.back() + std::string(32, '#');
            if (i % 2)
                store.write(kept.emplace_back(), bytes.back());
            else
                store.writePadded(kept.emplace_back(), std::string_view(padded.data(), size));
        }
    }
    // Every other text dropped, the rest copied onto threads that drop their copies.
    for (std::size_t i = 0; i < kept.size(); i += 2)
        kept[i] = Text();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([kept] {
            std::vector<Text> copies(kept.begin(), kept.end());
            copies.clear();
        });
    for (auto& thread : threads)
        thread.join();
    // Memory freed too early would be handed out again here and written over.
    const std::vector<std::string> scribbles(256, std::string(16 * 1024, 'X'));
    for (std::size_t i = 1; i < kept.size(); i += 2) {
        ASSERT_EQ(kept[i].view(), bytes[i]) << i;
        ASSERT_EQ(kept[i].c_str()[bytes[i].size()], '\0') << i;
    }
}

// A short document's long texts take a block the size of the document, and a text longer than that still fits.
TEST(TextStore, ABlockForAShortDocumentStillHoldsItsTexts)
{
    TextStore store(40);
    const std::string first = sample(35);
    const std::string second = sample(900, 'c');
    Text a;
    Text b("held before");
    Text c(sample(300));
    store.write(a, first);
    store.write(b, second);
    store.write(c, first);
    EXPECT_EQ(a.view(), first);
    EXPECT_EQ(b.view(), second);
    EXPECT_EQ(c.view(), first);
}

// Records read from a page keep their texts after the page is gone.
TEST(TextStore, RecordsKeepTheirTextsAfterThePageIsDropped)
{
    const std::string address = "House 12, Gali 4, Model Town, near the old water tank, Ludhiana";
    std::string text = "[";
    for (int i = 0; i < 300; ++i) {
        if (i)
            text += ",";
        text += R"({"_id":"65a1b2c3d4e5f60718293a)" + std::to_string(100 + i) + R"(","valueType":"medicine",)"
            R"("valueName":"Arnica Montana )" + std::to_string(i) + R"(","cabinDataAbbreviation":"Arn",)"
            R"("cabinDataHindi":")" + address + R"(","cabinDataPunjabi":"","cabinDataEnglish":"twice \"daily\"",)"
            R"("materiaRemarks":"","status":1,"createdAt":"2026-03-10T00:00:00.000Z",)"
            R"("updatedAt":"2026-03-10T00:00:00.000Z"})";
    }
    text += "]";
    std::vector<MedicineInfo> kept;
    {
        const std::vector<MedicineInfo> page = decodeList<MedicineInfo>(text);
        ASSERT_EQ(page.size(), 300u);
        kept = {page[0], page[150], page[299]};
    }
    EXPECT_EQ(kept[1].id, "65a1b2c3d4e5f60718293a250");
    EXPECT_EQ(kept[1].valueName, "Arnica Montana 150");
    EXPECT_EQ(kept[2].cabinDataHindi, address);
    EXPECT_EQ(kept[2].cabinDataEnglish, "twice \"daily\"");
    EXPECT_EQ(kept[0], decodeListStrict<MedicineInfo>(text)[0]);
}

} // namespace
} // namespace mivora
