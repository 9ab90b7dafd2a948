/*
 * Tests the typed read and write interface of Buffer_Standard and Buffer_Fast: alignment setup,
 * the byte encoding of every numeric type, bounds behaviour of fixed, growing and wrapping
 * buffers, seeking, strings, peek and poke at absolute offsets, and raw byte transfers. Each test
 * creates its buffers locally, and values pass through the Val wrapper so every SValue is freed at
 * scope exit. Many expectations trace how the position moves after each call, because later reads
 * and writes in the same test start from it.
 */
#include "base/Buffer.h"
#include "base/MemoryManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Owns one SValue for the length of a scope and frees it in the destructor.
struct Val {
    SValue v{};
    // The default value is a real with all other fields zeroed, which suits an output argument.
    Val() { v.kind = VALUE_REAL; }
    explicit Val(double d) { v = SValue_Real(d); }
    // Starts from the real 0 so the value is fully set up before the string is attached.
    explicit Val(const char* s) { v = SValue_Real(0); SValue_SetString(&v, s); }
    ~Val() { SValue_Free(&v); }
    // Overloading & makes &val yield the inner SValue*, so tests pass a Val wherever the buffer
    // API takes an SValue pointer.
    SValue* operator&() { return &v; }
};

std::vector<uint8_t> Bytes(const IBuffer& b, int from, int n)
{
    // Bytes are taken from offset from without any check, so from + n must stay within the buffer.
    return std::vector<uint8_t>(b.GetData() + from, b.GetData() + from + n);
}

// Reads at the current position, which the read advances; the buffer's return code goes to result
// when asked for, and the value is expected to come back as a real.
double ReadReal(IBuffer& b, int type, int* result = nullptr)
{
    Val out;
    int r = b.Read(type, &out);
    if (result) *result = r;
    EXPECT_EQ(SValue_Kind(&out.v), (uint32_t)VALUE_REAL);
    return out.v.val;
}

} // namespace

TEST(Buffer, AlignmentArgumentRoundsToPowerOfTwo)
{
    // 0 becomes 1 and other values round up to a power of two, as long as that power is at most
    // 512; 1024 and 513 fall back to 1.
    struct { int given, expected; } cases[] = {{0, 1}, {1, 1}, {3, 4}, {8, 8}, {511, 512}, {1024, 1}, {513, 1}};
    for (auto c : cases) {
        Buffer_Standard b(16, eBuffer_Fixed, c.given);
        EXPECT_EQ(b.GetAlignment(), c.expected) << c.given;
        EXPECT_EQ(b.GetUsedSize(), 16);
        EXPECT_EQ((uintptr_t)b.GetData() % c.expected, 0u);
    }
}

// Integer types keep the value modulo 2^bits after truncation toward zero, for example 300 gives
// 300 - 256 = 44 and -2.9 gives -2, stored as 254; bytes are little-endian.
TEST(Buffer, TypedWriteEncodingTable)
{
    struct Case {
        int type;
        double value;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {eBuffer_U8, 300, {44}},
        {eBuffer_U8, -1, {255}},
        {eBuffer_S8, 300, {44}},
        {eBuffer_U8, 2.9, {2}},
        {eBuffer_U8, -2.9, {254}},
        {eBuffer_U16, 65537, {1, 0}},
        {eBuffer_S16, -2, {0xFE, 0xFF}},
        {eBuffer_U32, 4294967295.0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {eBuffer_U32, -1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {eBuffer_S32, -2, {0xFE, 0xFF, 0xFF, 0xFF}},
        {eBuffer_S32, NAN, {0, 0, 0, 0x80}},
        {eBuffer_S32, 1e20, {0, 0, 0, 0x80}},
        {eBuffer_Bool, 0.5, {0}},
        {eBuffer_Bool, 0.6, {1}},
        {eBuffer_F32, 1.5, {0, 0, 0xC0, 0x3F}},
        {eBuffer_F64, 1.0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(8, eBuffer_Fixed, 1);
        Val v(c.value);
        // Each buffer starts at position 0, so after the write the position equals the width of
        // the type.
        ASSERT_EQ(b.Write(c.type, &v), BUFFER_OK) << c.type << " " << c.value;
        EXPECT_EQ(Bytes(b, 0, (int)c.bytes.size()), c.bytes) << c.type << " " << c.value;
        EXPECT_EQ(b.GetPosition(), (int)c.bytes.size());
    }
}

// The four bytes of -1 as S32 are all 0xFF, and each read below decodes them from offset 0 with a
// different type.
TEST(Buffer, ReadsDecodeSignedAndUnsigned)
{
    Buffer_Standard b(8, eBuffer_Fixed, 1);
    Val v(-1);
    b.Write(eBuffer_S32, &v);
    struct { int type; double expected; } cases[] = {
        {eBuffer_U8, 255}, {eBuffer_S8, -1}, {eBuffer_U16, 65535}, {eBuffer_S16, -1},
        {eBuffer_U32, 4294967295.0}, {eBuffer_S32, -1}, {eBuffer_Bool, 255},
    };
    for (auto c : cases) {
        b.Seek(0, 0);
        EXPECT_EQ(ReadReal(b, c.type), c.expected) << c.type;
    }
}

TEST(Buffer, UnsupportedTypeCodes)
{
    Buffer_Standard b(8, eBuffer_Fixed, 1);
    Val v(1);
    // Unknown codes and F16 are refused without moving the position; a number written as
    // eBuffer_String is refused too.
    for (int type : {0, (int)eBuffer_F16, 14, -3}) EXPECT_EQ(b.Write(type, &v), BUFFER_BAD_TYPE) << type;
    EXPECT_EQ(b.GetPosition(), 0);
    Val number(3);
    EXPECT_EQ(b.Write(eBuffer_String, &number), BUFFER_BAD_TYPE);

    // A 16-bit float read consumes its two bytes and gives nothing.
    int r;
    EXPECT_EQ(ReadReal(b, eBuffer_F16, &r), 0);
    EXPECT_EQ(r, BUFFER_BAD_TYPE);
    EXPECT_EQ(b.GetPosition(), 2);
}

TEST(Buffer, AlignedWriteButUnalignedPeek)
{
    Buffer_Standard b(16, eBuffer_Fixed, 8);
    b.Seek(0, 5);
    Val v(7);
    // With alignment 8 the write at position 5 first moves up to 8, so the byte lands at 8 and the
    // position ends at 9.
    ASSERT_EQ(b.Write(eBuffer_U8, &v), BUFFER_OK);
    EXPECT_EQ(b.GetData()[8], 7);
    EXPECT_EQ(b.GetPosition(), 9);
    Val out;
    // Poke and Peek take the offset as given, so offset 5 is used unaligned.
    b.Poke(5, eBuffer_U8, &v);
    b.Peek(5, eBuffer_U8, &out);
    EXPECT_EQ(out.v.val, 7);
}

TEST(Buffer, FixedBufferRunsOutOfRoom)
{
    Buffer_Standard b(4, eBuffer_Fixed, 1);
    Val v(1);
    EXPECT_EQ(b.Write(eBuffer_S32, &v), BUFFER_OK);
    EXPECT_EQ(b.Write(eBuffer_S32, &v), BUFFER_NO_ROOM);
    b.Seek(0, 2);
    int r;
    // A 4-byte read from offset 2 would cross the end: the read returns BUFFER_OK and puts
    // BUFFER_END_OF_DATA into the value.
    EXPECT_EQ(ReadReal(b, eBuffer_S32, &r), BUFFER_END_OF_DATA);
    EXPECT_EQ(r, BUFFER_OK);
    b.Seek(0, 3);
    EXPECT_EQ(b.Write(eBuffer_U16, &v), BUFFER_NO_ROOM); // would cross the end
}

TEST(Buffer, GrowingBufferDoublesUntilTheValueFits)
{
    Buffer_Standard b(4, eBuffer_Grow, 1);
    b.Seek(0, 4);
    Val v(2.25);
    // The 8-byte value at offset 4 needs 12 bytes, so the size doubles from 4 to 8 and then to 16.
    ASSERT_EQ(b.Write(eBuffer_F64, &v), BUFFER_OK);
    EXPECT_EQ(b.GetSize(), 16);
    b.Seek(0, 4);
    EXPECT_EQ(ReadReal(b, eBuffer_F64), 2.25);

    Buffer_Standard empty(0, eBuffer_Grow, 1);
    ASSERT_EQ(empty.Write(eBuffer_S32, &v), BUFFER_OK);
    EXPECT_GE(empty.GetSize(), 4);
}

TEST(Buffer, WrappingWriteKeepsAlignmentAcrossTheEnd)
{
    Buffer_Standard b(6, eBuffer_Wrap, 4);
    b.Seek(0, 4);
    Val v((double)0x44332211);
    // With size 6 the value is split: bytes at 4 and 5, then 0 and 1, leaving position 2.
    ASSERT_EQ(b.Write(eBuffer_S32, &v), BUFFER_OK);
    EXPECT_EQ(b.GetData()[4], 0x11);
    EXPECT_EQ(b.GetData()[5], 0x22);
    EXPECT_EQ(b.GetData()[0], 0x33);
    EXPECT_EQ(b.GetData()[1], 0x44);
    EXPECT_EQ(b.GetPosition(), 2);
    EXPECT_EQ(b.GetWrapOffset(), 2);
    Val one(1);
    ASSERT_EQ(b.Write(eBuffer_U8, &one), BUFFER_OK);
    EXPECT_EQ(b.GetData()[2], 1); // 2 + 2 is a multiple of 4

    // Reading the value back from 4 wraps the same way.
    b.Seek(0, 4);
    EXPECT_EQ(ReadReal(b, eBuffer_S32), (double)0x44332211);
}

TEST(Buffer, SeekTable)
{
    // Each row is kind, size, start position, seek base, offset and the position Seek returns.
    struct { int kind, size, start, base, offset, expected; } cases[] = {
        {eBuffer_Fixed, 10, 0, 2, 3, 7},
        {eBuffer_Fixed, 10, 0, 2, 20, 0},
        {eBuffer_Fixed, 10, 0, 2, -5, 10},
        {eBuffer_Fixed, 10, 4, 1, -9, 0},
        {eBuffer_Fixed, 10, 4, 1, 30, 34},
        {eBuffer_Wrap, 10, 4, 1, 13, 7},
        {eBuffer_Wrap, 10, 4, 1, -25, 9},
        {eBuffer_Fixed, 10, 0, 0, -4, 0},
        {eBuffer_Fixed, 10, 6, 9, 1, 6},
    };
    for (auto c : cases) {
        Buffer_Standard b(c.size, c.kind, 1);
        b.Seek(0, c.start);
        EXPECT_EQ(b.Seek(c.base, c.offset), c.expected) << c.base << " " << c.offset;
    }
}

TEST(Buffer, StringsAndTheMissingMarker)
{
    Buffer_Standard b(1, eBuffer_Grow, 1);
    // A null string is stored as a single marker byte, so the empty string's terminator follows it
    // at offset 1.
    b.WriteString(nullptr);
    b.WriteString("");
    b.WriteString("abc");
    EXPECT_EQ(Bytes(b, 0, 2), (std::vector<uint8_t>{0x04, 0}));
    b.Seek(0, 0);
    // The marker reads back as nullptr, while the empty string reads back as an allocated "" that
    // the caller frees with MemoryManager_Free.
    EXPECT_EQ(b.ReadString(), nullptr);
    char* empty = b.ReadString();
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    MemoryManager_Free(empty);
    char* abc = b.ReadString();
    EXPECT_STREQ(abc, "abc");
    MemoryManager_Free(abc);
    b.Seek(2, 0);
    EXPECT_EQ(b.ReadString(), nullptr); // at the end
}

TEST(Buffer, StringReadStopsAtUsedSizeWithoutTerminator)
{
    Buffer_Standard b(8, eBuffer_Grow, 1);
    // Resize(0) sets the used size to 0, so it afterwards counts only what is written.
    b.Resize(0);
    Val text("ab");
    b.Write(eBuffer_Text, &text); // no terminator
    EXPECT_EQ(b.GetUsedSize(), 2);
    b.Seek(0, 0);
    Val out;
    b.Read(eBuffer_String, &out);
    ASSERT_TRUE(SValue_IsString(&out.v));
    EXPECT_STREQ(out.v.str, "ab");
    // The position moves to 3, one past the used size, as if a terminator had been read.
    EXPECT_EQ(b.GetPosition(), 3);
}

TEST(Buffer, Int64RawRoundTrip)
{
    Buffer_Standard b(8, eBuffer_Fixed, 1);
    Val v(-123.456);
    // A 64-bit integer cannot hold -123.456, so the exact round trip shows the double's bytes are
    // stored unchanged.
    b.Write(eBuffer_U64, &v);
    b.Seek(0, 0);
    EXPECT_EQ(ReadReal(b, eBuffer_U64), -123.456);
}

TEST(Buffer, PeekAndPokeBounds)
{
    Buffer_Standard b(4, eBuffer_Fixed, 1);
    Val v(0x0102);
    // The 2-byte value at offset 3 would cross the end of the fixed buffer, so every byte stays 0.
    b.Poke(3, eBuffer_U16, &v); // does not fit: nothing
    EXPECT_EQ(Bytes(b, 0, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    b.Poke(2, eBuffer_U16, &v);
    EXPECT_EQ(Bytes(b, 2, 2), (std::vector<uint8_t>{2, 1}));
    b.Poke(-1, eBuffer_U8, &v);
    Val out(9);
    // An out-of-range peek sets the value to 0 rather than leaving the 9 in place.
    b.Peek(3, eBuffer_U16, &out);
    EXPECT_EQ(out.v.val, 0);
    b.Peek(2, eBuffer_U16, &out);
    EXPECT_EQ(out.v.val, 0x0102);
    b.Peek(-1, eBuffer_U8, &out);
    EXPECT_EQ(out.v.val, 0);

    Buffer_Standard w(4, eBuffer_Wrap, 1);
    w.Poke(7, eBuffer_U16, &v); // 7 mod 4 = 3, runs across the end
    EXPECT_EQ(w.GetData()[3], 2);
    EXPECT_EQ(w.GetData()[0], 1);
    // 11 mod 4 = 3, so this reads the same two bytes the poke at 7 wrote.
    w.Peek(11, eBuffer_U16, &out);
    EXPECT_EQ(out.v.val, 0x0102);
}

TEST(Buffer, ResizeBelowPositionResetsIt)
{
    Buffer_Standard b(16, eBuffer_Wrap, 4);
    b.Seek(0, 12);
    Val v(5);
    b.Write(eBuffer_U8, &v);
    // The new size 8 is below the position 13, so the position and wrap offset both return to 0.
    b.Resize(8);
    EXPECT_EQ(b.GetPosition(), 0);
    EXPECT_EQ(b.GetWrapOffset(), 0);
    EXPECT_EQ(b.GetSize(), 8);
}

TEST(Buffer, RawBytesPerKind)
{
    const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    Buffer_Standard fixed(4, eBuffer_Fixed, 1);
    fixed.Seek(0, 2);
    // The byte count is the product of the two numbers; from offset 2 only 2 of the 6 bytes fit,
    // and the next call at the end writes 0.
    EXPECT_EQ(fixed.WriteBytes(src, 1, 6), 2);
    EXPECT_EQ(fixed.WriteBytes(src, 1, 6), 0);

    Buffer_Standard grow(2, eBuffer_Grow, 1);
    grow.Seek(0, 1);
    EXPECT_EQ(grow.WriteBytes(src, 2, 3), 6);
    // A raw write grows the buffer to exactly 1 + 6 = 7 bytes, unlike the doubling of typed
    // writes.
    EXPECT_EQ(grow.GetSize(), 7);

    Buffer_Standard wrap(4, eBuffer_Wrap, 1);
    wrap.Seek(0, 3);
    EXPECT_EQ(wrap.WriteBytes(src, 1, 6), 6);
    // Six bytes from offset 3 go to 3, 0, 1, 2, 3, 0, so the later bytes overwrite the earlier
    // ones and the position ends at (3 + 6) mod 4 = 1.
    EXPECT_EQ(Bytes(wrap, 0, 4), (std::vector<uint8_t>{6, 3, 4, 5}) );
    EXPECT_EQ(wrap.GetPosition(), 1);

    uint8_t out[8] = {};
    EXPECT_EQ(wrap.ReadBytes(out, 1, 5), 5);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{3, 4, 5, 6, 3}));
    EXPECT_EQ(wrap.WriteBytes(src, -1, 3), 0);
    // 2^20 times 2^20 does not fit in int32, so the call writes nothing and reports 0.
    EXPECT_EQ(wrap.WriteBytes(src, 1 << 20, 1 << 20), 0); // size overflows int32
}

TEST(Buffer, FastBufferBytesOnly)
{
    // Buffer_Fast accepts only eBuffer_U8 for typed reads and writes and gives
    // BUFFER_FAST_WRONG_TYPE for any other type.
    Buffer_Fast b(2, eBuffer_Fast, 1);
    Val v(258);
    Val d(1);
    EXPECT_EQ(b.Write(eBuffer_S32, &d), BUFFER_FAST_WRONG_TYPE);
    // 258 as a byte keeps 258 - 256 = 2, which the read below returns.
    EXPECT_EQ(b.Write(eBuffer_U8, &v), BUFFER_OK);
    EXPECT_EQ(b.Write(eBuffer_U8, &v), BUFFER_OK);
    EXPECT_EQ(b.Write(eBuffer_U8, &v), BUFFER_NO_ROOM);
    b.Seek(0, 0);
    Val out;
    EXPECT_EQ(b.Read(eBuffer_U8, &out), BUFFER_OK);
    EXPECT_EQ(out.v.val, 2);
    EXPECT_EQ(b.Read(eBuffer_U16, &out), BUFFER_FAST_WRONG_TYPE);

    // Through the base interface the override still applies.
    IBuffer* base = &b;
    // Write is overridden, so a call through the IBuffer pointer still reaches the byte-only
    // check.
    EXPECT_EQ(base->Write(eBuffer_F64, &d), BUFFER_FAST_WRONG_TYPE);
}

TEST(Buffer, WrappingBufferOfSizeZeroRefusesEverything)
{
    // A wrapping buffer with no bytes has nothing to wrap into; each call below is made to check
    // that it returns without effect, and the raw transfers report 0 bytes.
    Buffer_Standard b(0, eBuffer_Wrap, 1);
    Val v(1), out;
    EXPECT_EQ(b.Write(eBuffer_U8, &v), BUFFER_NO_ROOM);
    b.Read(eBuffer_U8, &out);
    EXPECT_EQ(out.v.val, BUFFER_END_OF_DATA);
    b.Poke(3, eBuffer_U8, &v);
    b.Peek(3, eBuffer_U8, &out);
    uint8_t bytes[2] = {};
    EXPECT_EQ(b.WriteBytes(bytes, 1, 2), 0);
    EXPECT_EQ(b.ReadBytes(bytes, 1, 2), 0);
}
