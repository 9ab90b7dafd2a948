/*
 * Checks that SValue_WriteToStream and SValue_ReadFromStream carry every value kind, and arrays
 * with their rows and nested arrays, through a MemoryValueStream and back. It also checks that
 * plain values keep a fixed little-endian byte layout, that lone kind words in the older form
 * still read, and that truncated, malformed, oversized or too deeply nested input is refused. The
 * fixture records g_MemLiveBlocks in SetUp and requires the same count in TearDown, so every value
 * a test makes or reads must be freed, including after a failed read. A last group runs the same
 * round trip through a growing Buffer_Standard.
 */
#include "base/ValueStream.h"

#include "base/MemoryManager.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Value-initialises and then zeroes every byte, padding included, so the value owns no block and a
// later set or read has nothing to release.
SValue Fresh()
{
    SValue v{};
    std::memset(&v, 0, sizeof(v));
    return v;
}

// The block from SValue_ToText is copied into a std::string and freed at once, so tracing or
// comparing a value leaves the live block count unchanged.
std::string Text(const SValue& v)
{
    char* t = SValue_ToText(&v);
    std::string s = t;
    MemoryManager_Free(t);
    return s;
}

// Each word is packed least significant byte first. The cast to uint32_t makes the shift logical,
// so -1 gives FF FF FF FF and 0x20000004 gives 04 00 00 20.
std::vector<uint8_t> Le32(std::initializer_list<int32_t> words)
{
    std::vector<uint8_t> out;
    for (int32_t w : words)
        for (int i = 0; i < 4; i++) out.push_back((uint8_t)((uint32_t)w >> (8 * i)));
    return out;
}

// The count is taken per test, so a leak in one test cannot hide behind a free in another.
class ValueStreamTest : public testing::Test {
protected:
    void SetUp() override { blocks_ = g_MemLiveBlocks; }
    void TearDown() override { EXPECT_EQ(g_MemLiveBlocks, blocks_) << "a block leaked"; }
    int32_t blocks_ = 0;
};

TEST_F(ValueStreamTest, EveryKindRoundTripsWithItsPayload)
{
    SValue values[9];
    for (SValue& v : values) v = Fresh();
    SValue_SetReal(&values[0], -2.75);
    SValue_SetString(&values[1], "h\xC3\xA9llo");
    SValue_SetString(&values[2], nullptr);
    SValue_SetInt64(&values[3], INT64_MIN + 3);
    SValue_SetInt32(&values[4], -123456);
    SValue_SetPointer(&values[5], (intptr_t)0x7FFF12345678);
    SValue_SetUndefined(&values[6]);
    SValue_SetReal(&values[7], 42);
    values[7].kind |= VALUE_FLAG_DSMAP; // a nested map's index
    SValue_SetString(&values[8], "");

    // Each value gets a stream of its own, and Remaining must reach 0, so the reader consumes
    // exactly the bytes the writer produced for that kind.
    for (const SValue& v : values) {
        SCOPED_TRACE(Text(v));
        MemoryValueStream s;
        ASSERT_TRUE(SValue_WriteToStream(&v, &s));
        SValue back = Fresh();
        ASSERT_TRUE(SValue_ReadFromStream(&back, &s));
        EXPECT_EQ(s.Remaining(), 0);
        EXPECT_EQ(back.kind, v.kind);
        // Texts are compared by content because the read builds its own block. Every other kind is
        // compared by its raw 64-bit payload, so -2.75 and the pointer must come back bit for bit.
        if (SValue_IsString(&v)) {
            if (v.str) EXPECT_STREQ(back.str, v.str);
            else EXPECT_EQ(back.str, nullptr);
        } else {
            EXPECT_EQ(back.bits, v.bits);
        }
        // Freed on each pass so that nine reads leave the fixture's block count where it started.
        SValue_Free(&back);
    }
    for (SValue& v : values) SValue_Free(&v);
}

TEST_F(ValueStreamTest, PlainValuesKeepTheirByteLayout)
{
    SValue r = SValue_Real(1.5);
    MemoryValueStream s;
    SValue_WriteToStream(&r, &s);
    // A real is written as the kind word 0 followed by the eight bytes of the double in machine
    // order, for 12 bytes in all.
    std::vector<uint8_t> expect = Le32({0});
    double d = 1.5;
    expect.insert(expect.end(), (uint8_t*)&d, (uint8_t*)&d + 8);
    EXPECT_EQ(s.Bytes(), expect);

    SValue nul = Fresh();
    SValue_SetString(&nul, nullptr);
    MemoryValueStream s2;
    SValue_WriteToStream(&nul, &s2);
    // A null text is written as the kind word 1 and two further bytes, with no characters.
    EXPECT_EQ(s2.Bytes(), (std::vector<uint8_t>{1, 0, 0, 0, 4, 0}));

    SValue i = Fresh();
    SValue_SetInt32(&i, 7);
    MemoryValueStream s3;
    SValue_WriteToStream(&i, &s3);
    // An int32 of 7 is written as the kind word 0x20000004 and then its 64-bit payload as the two
    // words 7 and 0.
    std::vector<uint8_t> withPayload = Le32({0x20000004, 7, 0});
    EXPECT_EQ(s3.Bytes(), withPayload);
}

TEST_F(ValueStreamTest, ArraysRoundTripWithRowsAndNesting)
{
    SValue a = Fresh(), inner = Fresh(), s = Fresh(), x = SValue_Real(1.25);
    SValue_SetString(&s, "str");
    SValue_SetIndexed(&inner, &x, 2);
    SValue_SetIndexed(&a, &s, 0);
    // 32000 * 2 + 1 addresses row 2, column 1. The expected text shows row 1 as empty and row 2 as
    // a padding 0 followed by the nested array.
    SValue_SetIndexed(&a, &inner, 32000 * 2 + 1);
    MemoryValueStream st;
    ASSERT_TRUE(SValue_WriteToStream(&a, &st));
    SValue back = Fresh();
    ASSERT_TRUE(SValue_ReadFromStream(&back, &st));
    EXPECT_EQ(Text(back), Text(a));
    EXPECT_EQ(Text(back), "{ { str }, {  }, { 0,{ { 0,0,1.25 },  } },  }");
    // The read array is owned by the value it was read into, and the nested array is a new block
    // rather than a share of inner's.
    EXPECT_EQ(back.arr->owner, &back);
    EXPECT_NE(back.arr->rows[2].values[1].arr, inner.arr);
    for (SValue* v : {&a, &inner, &s, &back}) SValue_Free(v);
}

TEST_F(ValueStreamTest, NullArrayReadsBackAsAnEmptyArrayAndKeepsTheStreamInStep)
{
    SValue nullArray = Fresh(), after = SValue_Real(9);
    // An array kind with a null array pointer is still written as an array.
    nullArray.kind = VALUE_ARRAY;
    MemoryValueStream st;
    SValue_WriteToStream(&nullArray, &st);
    SValue_WriteToStream(&after, &st);
    SValue a = Fresh(), b = Fresh();
    ASSERT_TRUE(SValue_ReadFromStream(&a, &st));
    ASSERT_TRUE(SValue_ReadFromStream(&b, &st));
    EXPECT_EQ(Text(a), "{  }");
    // The real after the null array reads back as 9, so the null array took exactly the bytes the
    // reader expected.
    EXPECT_EQ(b.val, 9.0);
    // Only a is freed, because b is a real and owns no block.
    SValue_Free(&a);
}

TEST_F(ValueStreamTest, OlderFormOfPayloadKindsStillReads)
{
    // Kind words alone, as older saves hold them: int32, nested-map real.
    struct Case { int32_t word; uint32_t kind; } cases[] = {
        {4, VALUE_INT32}, {3, VALUE_INT64}, {6, VALUE_PTR}, {5, VALUE_UNDEFINED},
        {(int32_t)0x80000000, VALUE_REAL | VALUE_FLAG_DSMAP}, {7, VALUE_VECTOR},
    };
    // Each case is a lone word with nothing after it, so the read must succeed without looking for
    // payload bytes.
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = Le32({c.word});
        MemoryValueStream st(bytes.data(), bytes.size());
        SValue v = SValue_Real(0);
        v.bits = 0x1122334455667788ull; // the payload stays as it was
        ASSERT_TRUE(SValue_ReadFromStream(&v, &st));
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.bits, 0x1122334455667788ull);
    }
}

TEST_F(ValueStreamTest, TruncatedOrMalformedDataIsRefusedWithoutLeaks)
{
    SValue a = Fresh(), s = Fresh();
    SValue_SetString(&s, "abc");
    SValue_SetIndexed(&a, &s, 3);
    // 32000 + 1 puts the second copy at row 1, column 1, so the stream holds two rows.
    SValue_SetIndexed(&a, &s, 32000 + 1);
    MemoryValueStream whole;
    SValue_WriteToStream(&a, &whole);
    const std::vector<uint8_t>& bytes = whole.Bytes();
    // Every proper prefix of a valid stream, from 0 bytes up to one byte short of the whole, must
    // fail and leave the target undefined. TearDown's count shows that any rows already built were
    // freed.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        MemoryValueStream st(bytes.data(), cut);
        SValue v = Fresh();
        EXPECT_FALSE(SValue_ReadFromStream(&v, &st)) << "cut at " << cut;
        EXPECT_EQ(v.kind, (uint32_t)VALUE_UNDEFINED);
    }
    SValue_Free(&a);
    SValue_Free(&s);

    const std::vector<uint8_t> malformed[] = {
        Le32({2, 0x7FFFFFFF}),         // more rows than bytes
        Le32({2, -1}),                 // negative row count
        Le32({2, 1, 0x40000000, 0}),   // row longer than the data
        Le32({2, 1, -3}),              // negative row length
        Le32({0x20000001, 0, 0}),      // a text cannot carry a raw payload
        Le32({0x20000005, 0, 0}),      // nor can undefined
    };
    for (const std::vector<uint8_t>& m : malformed) {
        MemoryValueStream st(m.data(), m.size());
        SValue v = Fresh();
        EXPECT_FALSE(SValue_ReadFromStream(&v, &st));
    }
}

// A source that claims far more bytes than a block can hold.
class HugeClaimStream : public MemoryValueStream {
public:
    using MemoryValueStream::MemoryValueStream;
    // Because of the 2^40 claimed bytes, checks against the remaining data pass, and only the
    // limit on what a block can hold can refuse the counts.
    int64_t Remaining() const override { return int64_t(1) << 40; }
};

TEST_F(ValueStreamTest, CountsNoBlockCanHoldAreRefused)
{
    // The first case claims 200000000 rows and the second claims one row of 200000000 values.
    for (const std::vector<uint8_t>& words : {Le32({2, 200000000}), Le32({2, 1, 200000000})}) {
        HugeClaimStream st(words.data(), words.size());
        SValue v = Fresh();
        EXPECT_FALSE(SValue_ReadFromStream(&v, &st));
    }
}

TEST_F(ValueStreamTest, DeepNestingIsCutOffOnWriteAndRefusedOnRead)
{
    SValue a = Fresh(), x = SValue_Real(1);
    SValue_SetIndexed(&a, &x, 0);
    SValue_SetIndexed(&a, &a, 1); // an array that holds itself
    MemoryValueStream st;
    // The writer cuts off at the nesting limit instead of following the cycle forever, and the
    // reader accepts what was cut off and consumes all of it.
    ASSERT_TRUE(SValue_WriteToStream(&a, &st));
    SValue back = Fresh();
    ASSERT_TRUE(SValue_ReadFromStream(&back, &st));
    EXPECT_EQ(st.Remaining(), 0);
    SValue_Free(&back);
    // a's element holds a reference to a's own array, so it is released first. Only then can
    // freeing a bring the array's count to zero.
    SValue_Free(&a.arr->rows[0].values[1]);
    SValue_Free(&a);

    // A stream of arrays nested past the limit.
    std::vector<uint8_t> deep;
    // This builds SVALUE_MAX_NESTING + 1 levels, each an array of one row holding one element,
    // ended by the lone word 5 (undefined in the older form).
    for (int i = 0; i <= SVALUE_MAX_NESTING; i++) {
        std::vector<uint8_t> level = Le32({2, 1, 1});
        deep.insert(deep.end(), level.begin(), level.end());
    }
    std::vector<uint8_t> tail = Le32({5});
    deep.insert(deep.end(), tail.begin(), tail.end());
    MemoryValueStream st2(deep.data(), deep.size());
    SValue v = Fresh();
    EXPECT_FALSE(SValue_ReadFromStream(&v, &st2));
}

TEST_F(ValueStreamTest, ReadReleasesWhatTheTargetOwned)
{
    SValue v = Fresh(), r = SValue_Real(3);
    SValue_SetString(&v, "owned");
    MemoryValueStream st;
    SValue_WriteToStream(&r, &st);
    // v held the text "owned" before the read, and the fixture's block count shows that the read
    // freed it.
    ASSERT_TRUE(SValue_ReadFromStream(&v, &st));
    EXPECT_EQ(v.val, 3.0);
}

} // namespace

#include "base/Buffer.h"

namespace {

TEST(ValueBufferForm, RoundTripThroughAGrowingBufferAndEndOfData)
{
    Buffer_Standard buffer(4, eBuffer_Grow, 1);
    SValue a{}, s{}, i{};
    std::memset(&a, 0, sizeof(a));
    std::memset(&s, 0, sizeof(s));
    std::memset(&i, 0, sizeof(i));
    SValue_SetString(&s, "saved");
    SValue_SetInt64(&i, -1234567890123LL);
    // Index 1 is row 0, column 1, and index 32000 starts row 1, so the array has two rows.
    SValue_SetIndexed(&a, &s, 1);
    SValue_SetIndexed(&a, &i, 32000);
    ASSERT_TRUE(SValue_WriteToBuffer(&a, &buffer));
    ASSERT_TRUE(SValue_WriteToBuffer(&i, &buffer));
    // This is where the second value ends, and the reads must stop at exactly this position.
    int end = buffer.GetPosition();

    buffer.Seek(0, 0);
    SValue back{}, back2{}, extra{};
    std::memset(&back, 0, sizeof(back));
    std::memset(&back2, 0, sizeof(back2));
    std::memset(&extra, 0, sizeof(extra));
    ASSERT_TRUE(SValue_ReadFromBuffer(&back, &buffer));
    ASSERT_TRUE(SValue_ReadFromBuffer(&back2, &buffer));
    EXPECT_EQ(Text(back), Text(a));
    EXPECT_EQ(back2.kind, (uint32_t)VALUE_INT64);
    EXPECT_EQ(back2.v64, -1234567890123LL);
    // Both reads together consumed exactly the bytes the two writes produced.
    EXPECT_EQ(buffer.GetPosition(), end);

    // Past the written bytes the growing buffer holds zeros up to its size,
    // then nothing: the read fails instead of giving -3.
    buffer.Seek(2, 0);
    // extra is not freed, because the read fails and leaves it owning nothing.
    EXPECT_FALSE(SValue_ReadFromBuffer(&extra, &buffer));
    // back2 and i hold int64 values and own no block, so only these four need freeing.
    for (SValue* v : {&a, &s, &back}) SValue_Free(v);
}

} // namespace
