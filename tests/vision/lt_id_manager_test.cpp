#include <algorithm>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/vision/lt_id_manager_impl.h"
#include "tests/support/test_support.h"

using namespace kesa::vision;

TEST(lt_code_book, sizes_for_every_length)
{
    const std::map<std::int32_t, std::size_t> sizes = {
        {1, 0},   {2, 0},   {3, 0},    {4, 1},    {5, 2},    {6, 7},    {7, 11},  {8, 23},   {9, 39},   {10, 71},
        {11, 121}, {12, 224}, {13, 387}, {14, 703}, {15, 1258}, {16, 2281}, {17, 210}, {18, 328}, {19, 492}, {20, 765}};
    for (const auto& [length, size] : sizes) {
        const lt_code_book book = lt_code_book::build(length);
        EXPECT_EQ(book.codes.size(), size) << "length " << length;
        EXPECT_EQ(book.rotation_table.size(), std::size_t{1} << length);
        EXPECT_EQ(book.code_length, length);
        for (std::size_t i = 1; i < book.codes.size(); ++i)
            ASSERT_LT(book.codes[i - 1], book.codes[i]) << "length " << length;
    }
}

TEST(lt_code_book, every_rotation_decodes_to_its_code)
{
    for (std::int32_t length = 4; length <= 20; ++length) {
        const lt_code_book book = lt_code_book::build(length);
        for (std::size_t i = 0; i < book.codes.size(); ++i) {
            const std::int32_t code = book.codes[i];
            ASSERT_EQ(book.code_index.at(code), static_cast<std::int32_t>(i));
            for (std::int32_t j = 0; j < length; ++j)
                ASSERT_EQ(book.rotation_table[static_cast<std::size_t>(rotate_left(code, j, length))], code)
                    << "length " << length << " code " << code << " rotation " << j;
        }
        // Each table entry belongs to exactly one class: entries that decode
        // are exactly the rotations counted above.
        std::size_t decoding = 0;
        for (std::int32_t c : book.rotation_table)
            decoding += c > 0 ? 1 : 0;
        std::size_t rotations = 0;
        for (std::int32_t code : book.codes) {
            std::vector<std::int32_t> seen;
            for (std::int32_t j = 0; j < length; ++j) {
                const std::int32_t r = rotate_left(code, j, length);
                if (std::find(seen.begin(), seen.end(), r) == seen.end())
                    seen.push_back(r);
            }
            rotations += seen.size();
        }
        EXPECT_EQ(decoding, rotations) << "length " << length;
    }
}

TEST(lt_code_book, known_codes_and_invalid_windows)
{
    const lt_code_book b14 = lt_code_book::build(14);
    EXPECT_EQ(b14.codes.front(), 1093); // 000 1 000 1 000 101
    const lt_code_book b4 = lt_code_book::build(4);
    ASSERT_EQ(b4.codes, std::vector<std::int32_t>{5});
    EXPECT_EQ(b4.rotation_table[0b0101], 5);
    EXPECT_EQ(b4.rotation_table[0b1010], 5);
    EXPECT_EQ(b4.rotation_table[0], -1);
    EXPECT_EQ(b14.rotation_table[0], -1);
    EXPECT_EQ(b14.rotation_table[0b11000011111111], -1); // four zeros in a row
    EXPECT_EQ(b14.rotation_table[(1 << 14) - 1], -1);    // a steady light
}

TEST(lt_id_manager, ranks_and_reports)
{
    lt_id_manager ids;
    {
        std::lock_guard<std::recursive_mutex> lock(ids.mutex());
        ids.load_bit_cache(14);
    }
    EXPECT_EQ(ids.code_length(), 14);
    EXPECT_EQ(ids.id_of(1093), 1);
    EXPECT_EQ(ids.id_of(ids.codes().back()), 703);
    EXPECT_EQ(ids.id_of(-1), -1);

    kesa::test::log_capture log;
    EXPECT_EQ(ids.id_of(0), -1);
    EXPECT_EQ(ids.id_of(1 << 20), -1);
    EXPECT_EQ(log.containing("id > 0 && id < ((1 << 20) - 1)").size(), 2u);

    {
        std::lock_guard<std::recursive_mutex> lock(ids.mutex());
        ids.load_bit_cache(21);
    }
    EXPECT_EQ(ids.code_length(), 20);
    EXPECT_EQ(ids.codes().size(), 765u);
    EXPECT_EQ(log.containing("code_length > 0 && code_length <= 20").size(), 1u);
}

TEST(lt_bit_cache, two_managers_at_once_build_the_book_once)
{
    // Length 19 is asked for by no other test of this program.
    const std::int32_t before = lt_bit_cache::instance().build_count();
    lt_id_manager a, b;
    auto load = [](lt_id_manager& m) {
        std::lock_guard<std::recursive_mutex> lock(m.mutex());
        m.load_bit_cache(19);
    };
    std::thread ta(load, std::ref(a));
    std::thread tb(load, std::ref(b));
    ta.join();
    tb.join();
    EXPECT_EQ(lt_bit_cache::instance().build_count(), before + 1);
    EXPECT_EQ(a.codes(), b.codes());
    EXPECT_EQ(a.codes().size(), 492u);
    EXPECT_NE(a.codes().data(), b.codes().data());
}
