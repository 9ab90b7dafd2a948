/*
 * Exercises the shared helpers in base/Common through table-driven cases: UTF-8 reading, writing,
 * counting and comparing of code points up to 0xFFFF, joining texts into memory-manager blocks,
 * the in-place hash-to-carriage-return pass, wide-to-narrow conversion, the seeded random
 * generator and environment lookup. Tests that parse malformed text copy it into exact-size malloc
 * blocks so a sanitizer build reports any read past the terminator. Tests that reseed the
 * generator hold g_RandomState in a KeepGlobal so the state is restored afterwards, while the
 * seed-zero test expects its very first draw to come from the unseeded start state.
 */
#include "base/Common.h"

#include "base/MemoryManager.h"
#include "common/KeepGlobal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

// The expected value joins the lead byte's payload bits with six bits from each following byte;
// for C3 A9 that is (0x03 << 6) | 0x29 = 0xE9 with an advance of 2, and the four-byte lead case
// works out to 0x7D8.
TEST(Common, ReadCharDecodesOneTwoAndThreeByteCharacters)
{
    struct Case {
        const char* bytes;
        uint16_t codePoint;
        int advance;
    } cases[] = {
        {"A", 0x41, 1},
        {"\x7F", 0x7F, 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xDF\xBF", 0x7FF, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xEF\xBF\xBF", 0xFFFF, 3},
        // Continuation bytes are not checked; the lead byte decides.
        {"\xC3\x29", (uint16_t)((0x03 << 6) | 0x29), 2},
        // A lead byte of a 4-byte form reads as three bytes (bit 5 set).
        {"\xF0\x9F\x98", (uint16_t)(((0xF0 & 0x0F) << 12) | (0x1F << 6) | 0x18), 3},
    };
    for (const Case& c : cases) {
        // The raw bytes label a failing case, since the loop itself gives no index.
        SCOPED_TRACE(c.bytes);
        const char* cursor = c.bytes;
        EXPECT_EQ(UTF8_ReadChar(&cursor), c.codePoint);
        // The pointer difference is the number of bytes the read consumed.
        EXPECT_EQ(cursor - c.bytes, c.advance);
    }
}

// Malformed text from files or the network: a character cut short by the
// terminator ends the text there, and the cursor never passes the terminator.
TEST(Common, ReadingNeverPassesTheTerminator)
{
    // Each case is malformed or empty text that the reader must stop on cleanly.
    struct Case {
        const char* bytes;
        int stopsAt; // offset of the terminator
        // Whole characters counted before the text ends or is cut short.
        int32_t count;
    } cases[] = {
        {"", 0, 0},
        {"\xC3", 1, 0},
        {"\xE2", 1, 0},
        {"\xE2\x82", 2, 0},
        {"ab\xE2\x82", 4, 2},
        {"a\xC3", 2, 1},
    };
    for (const Case& c : cases) {
        // The offset labels the case because the bytes may be empty or unprintable.
        SCOPED_TRACE(c.stopsAt);
        // Copy into an exact-size heap block so that the sanitizer build
        // reports any read beyond the terminator.
        size_t n = std::strlen(c.bytes) + 1;
        char* text = (char*)std::malloc(n);
        std::memcpy(text, c.bytes, n);
        const char* cursor = text;
        // A read returns 0 both at the terminator and at a character cut short, so this drains the
        // text.
        while (UTF8_ReadChar(&cursor) != 0) {
        }
        EXPECT_EQ(cursor - text, c.stopsAt);
        // A read made again at the end returns 0 and leaves the cursor where it was.
        EXPECT_EQ(UTF8_ReadChar(&cursor), 0);
        EXPECT_EQ(cursor - text, c.stopsAt);
        // For "ab" followed by two bytes of a euro sign the count is 2, because the cut character
        // is not counted.
        EXPECT_EQ(UTF8_CountChars(text), c.count);
        std::free(text);
    }
}

TEST(Common, WriteCharRoundTripsEveryCodePoint)
{
    EXPECT_EQ(UTF8_CountChars(""), 0);
    char buffer[4] = {};
    char* out = buffer;
    UTF8_WriteChar(&out, 0x20AC);
    EXPECT_EQ(out - buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), "\xE2\x82\xAC");
    // The loop starts at 1 because a read returning 0 means the text has ended.
    for (uint32_t cp = 1; cp <= 0xFFFF; ++cp) {
        char bytes[4] = {};
        char* w = bytes;
        UTF8_WriteChar(&w, (uint16_t)cp);
        // Below 0x80 the form takes one byte, below 0x800 two, and otherwise three; 0x7FF takes 2
        // and 0x800 takes 3.
        int length = cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
        // ASSERT stops the loop at the first failing code point, which is streamed into the
        // message, instead of reporting thousands of failures.
        ASSERT_EQ(w - bytes, length) << cp;
        const char* r = bytes;
        ASSERT_EQ(UTF8_ReadChar(&r), cp);
        // The reader must consume exactly the bytes the writer produced.
        ASSERT_EQ(r, w);
    }
    // The literal is split so that "b" is not swallowed by the preceding hex escape; it holds 4
    // characters in 1 + 2 + 3 + 1 = 7 bytes.
    EXPECT_EQ(UTF8_CountChars("a\xC3\xA9\xE2\x82\xAC" "b"), 4);
}

// The result is the difference of the first differing code points within n characters, and 0 when
// none differ; a text that has ended counts as 0, so "ab" against "abc" gives 0 - 'c'. The euro
// and é case gives 0x20AC - 0xE9, a difference of code points rather than of lead bytes.
TEST(Common, CompareChars)
{
    struct Case {
        const char* a;
        const char* b;
        int32_t n;
        int32_t result;
    } cases[] = {
        {"abc", "abd", 2, 0},
        {"abc", "abd", 3, 'c' - 'd'},
        {"abc", "abc", 10, 0},          // both end together
        {"ab", "abc", 3, 0 - 'c'},       // a ends early
        {"abc", "ab", 3, 'c'},
        {"", "", 1, 0},
        {"x", "y", 0, 0},
        {"\xE2\x82\xAC", "\xC3\xA9", 1, 0x20AC - 0xE9},
        {"a\xC3\xA9z", "a\xC3\xA9y", 3, 'z' - 'y'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b << " / " << c.n);
        EXPECT_EQ(UTF8_CompareChars(c.a, c.b, c.n), c.result);
    }
}

// Null and empty texts are skipped, and the result is a memory-manager block.
TEST(Common, JoinStrings)
{
    char* joined = Common_JoinStrings(nullptr, "a", "", nullptr, "bc");
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, "abc");
    // Because the block belongs to the memory manager, it is released with MemoryManager_Free
    // further down.
    EXPECT_TRUE(MemoryManager_IsOwnBlock(joined));

    // All ten null or empty: null, and the target is left alone.
    EXPECT_EQ(Common_JoinStrings(joined, nullptr, "", nullptr, nullptr, "", nullptr, nullptr, nullptr, nullptr, ""),
              nullptr);
    // The null result leaves the old block readable and unchanged.
    EXPECT_STREQ(joined, "abc");

    // The target itself among the texts is read as it was before the call,
    // even when the join has to move it.
    joined = Common_JoinStrings(joined, joined, "-", joined, "-", "a much longer tail that forces the block to grow");
    EXPECT_STREQ(joined, "abc-abc-a much longer tail that forces the block to grow");
    // joined + 4 points into the target itself, at "abc-a much...", so the source of the copy is
    // the interior of the block being replaced.
    joined = Common_JoinStrings(joined, "x", joined + 4);
    EXPECT_STREQ(joined, "xabc-a much longer tail that forces the block to grow");

    // Ten texts in argument order.
    char* ten = Common_JoinStrings(nullptr, "0", "1", "2", "3", "4", "5", "6", "7", "8", "9");
    EXPECT_STREQ(ten, "0123456789");
    MemoryManager_Free(ten);
    MemoryManager_Free(joined);
}

// A '#' becomes '\r', a backslash directly before '#' is dropped and keeps the '#', any other
// backslash stays, and the return value is the character count afterwards. So two backslashes and
// a hash give "\#" with a count of 2.
TEST(Common, HashToNewline)
{
    struct Case {
        const char* in;
        const char* out;
        int32_t count;
    } cases[] = {
        {"a#b", "a\rb", 3},
        {"a\\#b", "a#b", 3},
        {"##", "\r\r", 2},
        {"\\#\\#", "##", 2},
        {"\\\\#", "\\#", 2},
        {"\\#", "#", 1},
        {"#\\", "\r\\", 2},
        {"", "", 0},
        {"\xE2\x82\xAC#\xC3\xA9", "\xE2\x82\xAC\r\xC3\xA9", 3},
        {"ab\xE2\x82", "ab", 2}, // cut short at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        size_t n = std::strlen(c.in) + 1;
        char* text = (char*)std::malloc(n);
        std::memcpy(text, c.in, n);
        EXPECT_EQ(Common_HashToNewline(text), c.count);
        EXPECT_STREQ(text, c.out);
        std::free(text);
    }
    // A null text converts nothing and counts 0.
    EXPECT_EQ(Common_HashToNewline(nullptr), 0);
}

TEST(Common, WideStrings)
{
    const char16_t text[] = {u'H', 0x20AC, 0x0141, u'!', 0};
    EXPECT_EQ(WideStr_Length(text), 4);
    EXPECT_EQ(WideStr_Length(u""), 0);
    char* narrow = Common_WideToNarrow(text);
    // Four characters plus the terminator give a block of 5 bytes.
    EXPECT_EQ(MemoryManager_BlockSize(narrow), 5);
    // Each wide unit keeps only its low byte: 0x20AC becomes 0xAC and 0x0141 becomes 0x41, which
    // is 'A'.
    EXPECT_STREQ(narrow, "H\xAC\x41!");
    MemoryManager_Free(narrow);
    // The test expects a little-endian host.
    EXPECT_FALSE(Common_IsBigEndian());
}

TEST(Common, RandomSequenceOfSeedZero)
{
    // A game that never seeds draws the sequence of seed 0.
    EXPECT_EQ(Common_NextRandom(), 0x27C5F82Du);
    // Seeding returns the seed it was given.
    EXPECT_EQ(Common_SeedRandom(0), 0);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Common_NextRandom(), 0x27C5F82Du);
        EXPECT_EQ(Common_NextRandom(), 0x15B1730Fu);
        EXPECT_EQ(Common_NextRandom(), 0xB48C6B74u);
        // Reseeding at the end of the round makes the second round repeat the same three draws.
        Common_SeedRandom(0);
    }
}

TEST(Common, SeedingKeepsTheSeedAndFifteenBitWords)
{
    KeepGlobal keep(g_RandomState);
    // Negative and extreme seeds must be stored unchanged, the index reset to 0, and every word
    // must fit in 15 bits.
    for (int32_t seed : {0, 1, 2101988, -1, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(Common_SeedRandom(seed), seed);
        EXPECT_EQ(g_RandomState.seed, seed);
        EXPECT_EQ(g_RandomState.index, 0);
        for (uint32_t word : g_RandomState.words) EXPECT_LT(word, 32768u);
    }
    Common_SeedRandom(5);
    uint32_t first = Common_NextRandom();
    Common_SeedRandom(6);
    // Neighbouring seeds must already differ on their first draw.
    EXPECT_NE(Common_NextRandom(), first);
}

TEST(Common, RandomRanges)
{
    KeepGlobal keep(g_RandomState);
    Common_SeedRandom(12345);
    std::set<int32_t> seen;
    for (int i = 0; i < 20000; ++i) {
        double r = Common_RandomReal(1);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        // A bound of -6 yields 0 to 5, and 20000 draws are expected to reach all six values.
        int32_t k = Common_RandomInt(-6);
        ASSERT_GE(k, 0);
        ASSERT_LE(k, 5);
        seen.insert(k);
        // The result stays non-negative even for a bound whose magnitude does not fit in int32_t.
        int32_t big = Common_RandomInt(INT32_MIN);
        ASSERT_GE(big, 0);
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(Common_RandomInt(0), 0);
}

TEST(Common, EnvironmentVariables)
{
    setenv("FW_TEST_VALUE", "caf\xC3\xA9 au lait", 1);
    setenv("FW_TEST_EMPTY", "", 1);
    unsetenv("FW_TEST_UNSET");
    char* value = Platform_GetEnvironmentVariable("FW_TEST_VALUE");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "caf\xC3\xA9 au lait");
    EXPECT_EQ(MemoryManager_BlockSize(value), (int32_t)std::strlen(value) + 1);
    char* empty = Platform_GetEnvironmentVariable("FW_TEST_EMPTY");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    // An unset variable gives null, while an empty one gives a non-null empty string, so callers
    // can tell the two apart.
    EXPECT_EQ(Platform_GetEnvironmentVariable("FW_TEST_UNSET"), nullptr);
    EXPECT_EQ(Platform_GetEnvironmentVariable(nullptr), nullptr);
    MemoryManager_Free(value);
    MemoryManager_Free(empty);
}
