/*
 * Checks four name tables: frame image names, sticker image names, filter names and colour hex
 * codes. It covers their lengths, the order of their rows, the exact rows that repeat and the
 * letter case of the hex codes. It also checks that each accessor hands out the same table object,
 * even when two threads call it at once.
 */
#include "common/NameTables.h"

#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace {

// Returns only the rows seen more than once, each mapped to its count, so an empty map means no
// duplicates. Because std::map keeps its keys sorted, the comparisons below do not depend on row
// order.
std::map<std::string, int> repeats(const std::vector<std::string>& rows) {
    std::map<std::string, int> counts;
    for (const auto& row : rows)
        ++counts[row];
    std::map<std::string, int> repeated;
    for (const auto& [name, count] : counts)
        if (count > 1)
            repeated[name] = count;
    return repeated;
}

// Frames have 25 rows, with "NONE2" at 0 and then bg1 to bg24, so row i is "bg" + i. Stickers have
// 42 rows, stkr1 to stkr42, one ahead of the index. Filters have 37 rows and colours have 108.
TEST(NameTables, HaveTheirRowsInOrder) {
    const auto& frames = lumora::frameImageNames();
    ASSERT_EQ(frames.size(), 25u);
    EXPECT_EQ(frames[0], "NONE2");
    for (int i = 1; i <= 24; ++i)
        EXPECT_EQ(frames[i], "bg" + std::to_string(i));

    const auto& stickers = lumora::stickerImageNames();
    ASSERT_EQ(stickers.size(), 42u);
    for (int i = 0; i < 42; ++i)
        EXPECT_EQ(stickers[i], "stkr" + std::to_string(i + 1));

    const auto& filters = lumora::filterNames();
    ASSERT_EQ(filters.size(), 37u);
    EXPECT_EQ(filters[0], "NONE");
    EXPECT_EQ(filters[1], "CIColorInvert");
    EXPECT_EQ(filters[14], "CIColorCube");
    EXPECT_EQ(filters[36], "CIPhotoEffectNoir");

    const auto& colors = lumora::colorHexCodes();
    ASSERT_EQ(colors.size(), 108u);
    EXPECT_EQ(colors[0], "none2");
    EXPECT_EQ(colors[1], "ff477e");
    EXPECT_EQ(colors[96], "493548");
    EXPECT_EQ(colors[97], "4B4E6D");
    EXPECT_EQ(colors[107], "214E34");
}

// The filter table holds exactly three duplicated names, at the index pairs listed. The colour
// table holds thirteen duplicated codes, one of them ("f0efeb") three times. Frames and stickers
// have none.
TEST(NameTables, KeepTheirRepeatedRows) {
    const auto& filters = lumora::filterNames();
    for (auto [a, b] : {std::pair{11, 23}, {13, 33}, {19, 21}})
        EXPECT_EQ(filters[a], filters[b]) << a << " and " << b;
    EXPECT_EQ(repeats(filters),
              (std::map<std::string, int>{
                  {"CIPhotoEffectTransfer", 2}, {"CISharpenLuminance", 2}, {"CISpotColor", 2}}));
    EXPECT_EQ(repeats(lumora::colorHexCodes()), (std::map<std::string, int>{{"f0efeb", 3},
                                                                            {"eddcd2", 2},
                                                                            {"fff1e6", 2},
                                                                            {"f7a399", 2},
                                                                            {"f38375", 2},
                                                                            {"012a4a", 2},
                                                                            {"fad2e1", 2},
                                                                            {"c5dedd", 2},
                                                                            {"dbe7e4", 2},
                                                                            {"d6e2e9", 2},
                                                                            {"bcd4e6", 2},
                                                                            {"99c1de", 2},
                                                                            {"ffea00", 2}}));
    EXPECT_TRUE(repeats(lumora::frameImageNames()).empty());
    EXPECT_TRUE(repeats(lumora::stickerImageNames()).empty());
}

// The loop starts at row 1 because row 0 is "none2" and not a hex code. Every other row has six
// hex digits, with lower-case letters through row 96 and upper-case from row 97, such as "4B4E6D".
TEST(NameTables, ColorCodesAreLowerCaseUpToRow96AndUpperCaseAfter) {
    const auto& colors = lumora::colorHexCodes();
    for (size_t row = 1; row < colors.size(); ++row) {
        ASSERT_EQ(colors[row].size(), 6u) << row;
        for (char c : colors[row]) {
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << row;
            if (std::isalpha(static_cast<unsigned char>(c))) {
                if (row <= 96)
                    EXPECT_TRUE(std::islower(static_cast<unsigned char>(c))) << row;
                else
                    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(c))) << row;
            }
        }
    }
}

// For each table, a second thread calls the accessor while this one does. Both must see the same
// address and size, and a later call must return that same address again.
TEST(NameTables, AreMadeOnceWhenTwoThreadsGetThereTogether) {
    using Table = const std::vector<std::string>& (*)();
    Table tables[] = {lumora::frameImageNames, lumora::stickerImageNames, lumora::filterNames,
                      lumora::colorHexCodes};
    for (Table table : tables) {
        // Each thread writes only its own slot, and join() makes the other thread's writes visible
        // before the comparisons.
        const std::vector<std::string>* seen[2] = {nullptr, nullptr};
        size_t sizes[2] = {0, 0};
        std::thread other([&] {
            seen[1] = &table();
            sizes[1] = seen[1]->size();
        });
        seen[0] = &table();
        sizes[0] = seen[0]->size();
        other.join();
        EXPECT_EQ(seen[0], seen[1]);
        EXPECT_EQ(sizes[0], sizes[1]);
        EXPECT_EQ(&table(), seen[0]);
    }
}

} // namespace
