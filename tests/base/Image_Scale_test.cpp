#include "base/Image_Decode.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(ImageBoxScale, FourPixelsAverageToOne)
{
    const uint32_t source[4] = {0xFF000000, 0xFF000004, 0xFF000008, 0xFF00000C};
    uint32_t target = 0;
    Image_BoxScale(1, 1, &target, 2, 2, source);
    EXPECT_EQ(target, 0xFF000006u);
}

TEST(ImageBoxScale, EachChannelIsAveragedOnItsOwn)
{
    // Sums that would carry into the next channel if channels were added
    // together, and remainders that are dropped.
    const uint32_t source[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFCFDFEFF};
    uint32_t target = 0;
    Image_BoxScale(1, 1, &target, 2, 2, source);
    EXPECT_EQ(target, 0xFEFEFEFFu);
}

// Halving of many sizes, odd ones included: the target pixel (x, y) is the
// 2 x 2 block whose corner is at (x * sw / tw, y * sh / th) in 16.16 steps;
// the same result in place and into a separate block.
TEST(ImageBoxScale, HalvingTable)
{
    struct Size {
        int32_t w, h;
    };
    const Size sizes[] = {{2, 2}, {4, 4}, {3, 3}, {5, 3}, {2, 7}, {9, 5}, {17, 16}, {64, 33}, {2, 40000}};
    std::mt19937 rng(1);
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        std::vector<uint32_t> source((size_t)s.w * s.h);
        for (uint32_t& p : source) p = rng();
        const int32_t tw = s.w / 2, th = s.h / 2;

        std::vector<uint32_t> expected((size_t)tw * th);
        const uint64_t xStep = ((uint64_t)s.w << 16) / tw, yStep = ((uint64_t)s.h << 16) / th;
        for (int32_t y = 0; y < th; ++y)
            for (int32_t x = 0; x < tw; ++x) {
                const size_t sx = (size_t)((x * xStep) >> 16), sy = (size_t)((y * yStep) >> 16);
                ASSERT_LT(sx + 1, (size_t)s.w);
                ASSERT_LT(sy + 1, (size_t)s.h);
                // Even sizes take exactly the block at (2x, 2y).
                if (s.w % 2 == 0) {
                    EXPECT_EQ(sx, (size_t)x * 2);
                }
                if (s.h % 2 == 0) {
                    EXPECT_EQ(sy, (size_t)y * 2);
                }
                const uint32_t q[4] = {source[sy * s.w + sx], source[sy * s.w + sx + 1], source[(sy + 1) * s.w + sx],
                                       source[(sy + 1) * s.w + sx + 1]};
                uint32_t out = 0;
                for (int c = 0; c < 32; c += 8) {
                    uint32_t sum = 0;
                    for (uint32_t v : q) sum += v >> c & 0xFF;
                    out |= (sum >> 2) << c;
                }
                expected[(size_t)y * tw + x] = out;
            }
        std::vector<uint32_t> separate((size_t)tw * th);
        Image_BoxScale(tw, th, separate.data(), s.w, s.h, source.data());
        EXPECT_EQ(separate, expected);

        std::vector<uint32_t> inPlace = source;
        Image_BoxScale(tw, th, inPlace.data(), s.w, s.h, inPlace.data());
        inPlace.resize((size_t)tw * th);
        EXPECT_EQ(inPlace, expected);
    }
}

TEST(ImageBoxScale, EdgesRepeatAndEmptyTargetsDoNothing)
{
    // Scaling a 2 x 2 image to itself would read a column and a row past
    // the source; the block repeats the last column and row instead.
    const uint32_t source[4] = {0x04040404, 0x08080808, 0x0C0C0C0C, 0x10101010};
    uint32_t target[4] = {};
    Image_BoxScale(2, 2, target, 2, 2, source);
    EXPECT_EQ(target[0], 0x0A0A0A0Au);
    EXPECT_EQ(target[1], 0x0C0C0C0Cu);
    EXPECT_EQ(target[2], 0x0E0E0E0Eu);
    EXPECT_EQ(target[3], 0x10101010u);

    // A 1-pixel source halves to nothing: no division by zero, no write.
    uint32_t untouched = 0x12345678;
    Image_BoxScale(0, 3, &untouched, 1, 6, source);
    Image_BoxScale(3, 0, &untouched, 6, 1, source);
    Image_BoxScale(1, 1, &untouched, 0, 0, source);
    EXPECT_EQ(untouched, 0x12345678u);
}

} // namespace
