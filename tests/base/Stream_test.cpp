/*
 * Exercises CStream, a byte block with a read/write position, and the functions built on it:
 * growth on write, little-endian values and length-prefixed strings, seeking, reads and writes
 * that fail without moving, hex text, borrowing or copying from another stream, loading files
 * through the save and game folders, inflating zlib data, and the seeded byte-substitution
 * descrambler. Reference compressed data is made by python3's zlib through RunCommand, so the
 * inflate tests need python3. File tests run inside a TempRoots tree, which redirects the file
 * layer and the current directory while it lives.
 */
#include "base/Stream.h"
#include "base/MemoryManager.h"

#include "TestTools.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace testtools;

namespace {

// Copies the first n bytes of the block whatever the position is; n must not exceed the stream's
// size.
std::string Contents(const CStream& s, int64_t n)
{
    return std::string((const char*)s.GetData(), (size_t)n);
}

// A u32 length followed by that many bytes: the form ZDecompressStream reads.
std::unique_ptr<CStream> LengthPrefixed(const std::string& packed)
{
    auto s = std::make_unique<CStream>(0);
    s->WriteInteger((int32_t)packed.size());
    s->Write(packed.data(), (int64_t)packed.size());
    s->SetPosition(0);
    return s;
}

// Data that compresses in some places and not in others, larger than the
// 16 KB chunks of the inflate loop on both sides.
std::string MixedData()
{
    std::string data;
    // The 3000 short lines drawn from 1000 numbers compress well, the 40000 random bytes hardly at
    // all and the 30000 'z' bytes almost completely, so each level meets both kinds of stretch.
    for (int i = 0; i < 3000; ++i) data += "line " + std::to_string(i * 7919 % 1000) + " of the sample text\n";
    data += RandomBytes(40000, 7);
    data += std::string(30000, 'z');
    return data;
}

// Streams made by python3's zlib at each level 0..9, from one input file.
std::vector<std::string> PythonCompressed(const std::string& data)
{
    TempFile in(data);
    TempFile out;
    // For each level 0 to 9 the script writes a little-endian u32 length and then the
    // zlib.compress output, all into one file; both paths are mkstemp names passed in single
    // quotes.
    RunCommand("python3 -c \"import sys,zlib,struct\n"
               "d=open(sys.argv[1],'rb').read()\n"
               "o=open(sys.argv[2],'wb')\n"
               "for lv in range(10):\n"
               "  c=zlib.compress(d,lv); o.write(struct.pack('<I',len(c))+c)\" '" +
               in.path() + "' '" + out.path() + "'");
    std::string all = ReadFileBytes(out.path());
    std::vector<std::string> streams;
    size_t pos = 0;
    // Splits the file back into records, stopping when fewer than 4 bytes remain; the length is
    // copied in host order, which matches the '<I' packing on a little-endian host, and substr
    // clamps a short last record.
    while (pos + 4 <= all.size()) {
        uint32_t len;
        std::memcpy(&len, all.data() + pos, 4);
        streams.push_back(all.substr(pos + 4, len));
        pos += 4 + len;
    }
    return streams;
}

} // namespace

// ---- growth, positions and plain values -------------------------------------

TEST(Stream, WritesGrowTheBlockByDoublingOrToTheNeededSize)
{
    // Initial block size, position before the write, bytes written and the size the block must
    // reach. With 16 bytes, writing 4 at position 15 needs 19, and doubling to 32 covers it; with
    // 4 bytes, writing 2 at position 30 needs 32, more than the doubled 8, so 32 is used.
    struct Case {
        int32_t initial;
        int64_t position;
        int64_t write;
        int64_t size;
    } cases[] = {
        {0, 0, 10, 10},   // empty stream: exactly what is needed
        {10, 10, 1, 20},  // then it doubles
        {16, 15, 4, 32},
        {16, 0, 16, 16},  // fits: no growth
        {4, 30, 2, 32},   // writing past the end: position + bytes wins
    };
    for (const Case& c : cases) {
        CStream s(c.initial);
        s.SetPosition(c.position);
        std::string bytes(c.write, 'x');
        EXPECT_EQ(s.Write(bytes.data(), c.write), c.write);
        EXPECT_EQ(s.GetSize(), c.size) << c.initial << "/" << c.position << "/" << c.write;
        EXPECT_EQ(s.GetPosition(), c.position + c.write);
        // The grown block is cleared beyond what was written.
        for (int64_t i = 0; i < c.size; ++i) {
            // This covers the bytes skipped when the position was set past the old end as well as
            // those after the write.
            if (i < c.position || i >= c.position + c.write) {
                EXPECT_EQ(s.GetData()[i], 0) << i;
            }
        }
    }
}

TEST(Stream, ValuesReadBackAsWrittenInLittleEndian)
{
    CStream s(0);
    s.WriteInteger(0x12345678);
    s.WriteInteger(-2);
    // -1.5 is the double 0xBFF8000000000000, stored low byte first at offsets 8 to 15 after the
    // two integers.
    s.WriteReal(-1.5);
    s.WriteString("hello");
    s.WriteString(nullptr);
    const uint8_t head[] = {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(s.GetData(), head, 8), 0);
    EXPECT_EQ(s.GetData()[15], 0xBF); // the real's sign and exponent byte comes last

    s.SetPosition(0);
    EXPECT_EQ(s.ReadInteger(), 0x12345678);
    EXPECT_EQ(s.ReadInteger(), -2);
    EXPECT_EQ(s.ReadReal(), -1.5);
    char* text = nullptr;
    s.ReadString(&text);
    EXPECT_STREQ(text, "hello");
    MemoryManager_Free(text);
    // Preset to a non-null value so the check proves ReadString writes null rather than leaving
    // the pointer alone.
    char* none = (char*)"sentinel";
    s.ReadString(&none);
    EXPECT_EQ(none, nullptr) << "a null string is written as length 0 and read as null";
}

TEST(Stream, SeekOrigins)
{
    struct Case {
        int64_t offset;
        int origin;
        int64_t position;
    } cases[] = {{5, 0, 5}, {5, 1, 15}, {-4, 2, 96}, {3, 7, 10}};
    for (const Case& c : cases) {
        CStream s(100);
        s.SetPosition(10);
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.position);
        EXPECT_EQ(s.GetPosition(), c.position);
    }
}

// Reads that do not fit give nothing and leave the position, whatever the
// position is (before the start, inside, at or past the end).
TEST(Stream, ReadsPastTheEndGiveNothingAndStay)
{
    // A plain Read takes whatever part is left, but ReadInteger needs all 4 bytes, so from
    // position 3 Read gets 3 bytes while ReadInteger gives 0 and stays put.
    struct Case {
        int64_t position;
        int64_t readable; // bytes left for a plain read
    } cases[] = {{-1, 0}, {-100000, 0}, {0, 6}, {3, 3}, {5, 1}, {6, 0}, {7, 0}, {1LL << 40, 0}};
    for (const Case& c : cases) {
        CStream s(6);
        std::memcpy(s.GetData(), "abcdef", 6);
        s.SetPosition(c.position);
        char buf[16] = {};
        EXPECT_EQ(s.Read(buf, 16), c.readable) << c.position;
        s.SetPosition(c.position);
        int32_t v = s.ReadInteger();
        if (c.readable >= 4) {
            EXPECT_EQ(v, 0x64636261);
        } else {
            EXPECT_EQ(v, 0) << c.position;
            EXPECT_EQ(s.GetPosition(), c.position);
        }
        s.SetPosition(c.position);
        // ReadReal needs 8 bytes and no position leaves that many in the 6-byte block, so every
        // row expects 0.0 and an unmoved position.
        EXPECT_EQ(s.ReadReal(), 0.0);
        EXPECT_EQ(s.GetPosition(), c.position);
        char* text = (char*)"x";
        s.SetPosition(c.position);
        // ReadString gives null only when the 4-byte length word itself cannot be read; with a
        // readable length word it returns the bytes present, as the next test shows.
        if (c.readable < 4) {
            s.ReadString(&text);
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(s.GetPosition(), c.position);
        }
    }
    CStream s(4);
    EXPECT_EQ(s.Read(nullptr, 4), 0);
    EXPECT_EQ(s.GetPosition(), 0);
}

// A length word larger than what is left gives the bytes that are there.
TEST(Stream, ReadStringWithALengthLargerThanTheStream)
{
    for (uint32_t length : {7u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        CStream s(7); // exactly the length word and three bytes
        // 0xFFFFFFFF goes in as -1 through the int32_t cast; every length still yields only the
        // three bytes present.
        s.WriteInteger((int32_t)length);
        s.Write("abc", 3);
        s.SetPosition(0);
        char* text = nullptr;
        s.ReadString(&text);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "abc");
        // The allocation holds the three bytes and the terminator, sized by what was read rather
        // than by the length word.
        EXPECT_EQ(MemoryManager_BlockSize(text), 4);
        EXPECT_EQ(s.GetPosition(), 7);
        MemoryManager_Free(text);
    }
}

TEST(Stream, WritesThatCannotBeDoneWriteNothing)
{
    CStream s(8);
    EXPECT_EQ(s.Write("abc", 0), 0);
    EXPECT_EQ(s.Write("abc", -3), 0);
    EXPECT_EQ(s.Write(nullptr, 3), 0);
    s.SetPosition(-1);
    EXPECT_EQ(s.Write("abc", 3), 0);
    // 0x7FFFFFFF plus 3 bytes would pass INT32_MAX, so the write is refused, just like the zero or
    // negative counts, null source and negative position above, and the block keeps its 8 bytes.
    s.SetPosition(0x7FFFFFFF);
    EXPECT_EQ(s.Write("abc", 3), 0) << "a stream never passes 2 GB";
    EXPECT_EQ(s.GetSize(), 8);
}

// ---- hex text ----------------------------------------------------------------

TEST(Stream, HexTextOfTheBytesBeforeThePosition)
{
    CStream s(0);
    char* text = (char*)"x";
    // With nothing before the position there is no text: the count is 0 and the pointer is set to
    // null.
    EXPECT_EQ(s.ToHexString(&text), 0);
    EXPECT_EQ(text, nullptr);
    const uint8_t bytes[] = {0x01, 0xAB};
    s.Write(bytes, 2);
    EXPECT_EQ(s.ToHexString(&text), 2);
    EXPECT_STREQ(text, "01AB");
    MemoryManager_Free(text);
    // A position set past the size converts only the bytes that exist.
    s.SetPosition(1000);
    EXPECT_EQ(s.ToHexString(&text), 2);
    EXPECT_STREQ(text, "01AB");
    MemoryManager_Free(text);
}

TEST(Stream, FromHexTextTakesTheValidPairs)
{
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"01ab", {0x01, 0xAB}},
        {"01AB", {0x01, 0xAB}},
        {"01abc", {0x01, 0xAB}},       // odd length: the last character is ignored
        {"01zz02", {0x01, 0x02}},      // a pair that is not hex is skipped
        {"0g1", {}},
        {"fF00", {0xFF, 0x00}},
    };
    // In "0g1" the pair "0g" is skipped and the single trailing "1" is ignored, which leaves no
    // bytes.
    for (const Case& c : cases) {
        CStream s(0);
        // Old contents are written first so the checks prove FromHexString replaces the block and
        // rewinds to 0 rather than appending.
        s.Write("old contents", 12);
        s.FromHexString(c.text);
        EXPECT_EQ(s.GetSize(), (int64_t)c.bytes.size()) << c.text;
        EXPECT_EQ(s.GetPosition(), 0);
        std::vector<uint8_t> got(c.bytes.size());
        EXPECT_EQ(s.Read(got.data(), 100), (int64_t)c.bytes.size());
        EXPECT_EQ(got, c.bytes) << c.text;
    }
    CStream s(3);
    s.FromHexString("");
    EXPECT_EQ(s.GetSize(), 3) << "an empty text changes nothing";
}

TEST(Stream, HexTextRoundTrip)
{
    std::string data = RandomBytes(300, 3);
    CStream a(0);
    a.Write(data.data(), (int64_t)data.size());
    char* text = nullptr;
    a.ToHexString(&text);
    CStream b(0);
    b.FromHexString(text);
    MemoryManager_Free(text);
    ASSERT_EQ(b.GetSize(), 300);
    EXPECT_EQ(Contents(b, 300), data);
}

// ---- copying ------------------------------------------------------------------

TEST(Stream, CopyFromBorrowsCopiesOrTakesTheWhole)
{
    CStream src(0);
    src.Write("0123456789", 10);

    // Borrow: a view of the next n bytes, never more than there are.
    src.SetPosition(2);
    {
        CStream view(5);
        // Borrowing takes the smaller of n and the bytes left from the source's position: 3 from
        // position 2, then only 5 from position 5, each time advancing the source.
        EXPECT_EQ(view.CopyFrom(&src, 3, true), 3);
        // m_Borrowed marks a block that belongs to another stream, which is why the view cannot
        // grow it and leaves it in place when the view goes out of scope.
        EXPECT_EQ(view.m_Borrowed, 1);
        EXPECT_EQ(view.GetData(), src.GetData() + 2);
        EXPECT_EQ(view.GetSize(), 3);
        EXPECT_EQ(src.GetPosition(), 5);
        EXPECT_EQ(view.Write("abcd", 4), 0) << "a borrowed block is never grown";
        EXPECT_EQ(view.CopyFrom(&src, 1000, true), 5);
        EXPECT_EQ(src.GetPosition(), 10);
    }
    EXPECT_EQ(Contents(src, 10), "0123456789") << "the view did not free the source";

    // Copy n: only what the source has left.
    src.SetPosition(6);
    CStream copy(0);
    // A copy also takes only what is left: 4 bytes from position 6, then nothing once the source
    // is at its end.
    EXPECT_EQ(copy.CopyFrom(&src, 100, false), 4);
    EXPECT_EQ(Contents(copy, 4), "6789");
    EXPECT_EQ(src.GetPosition(), 10);
    EXPECT_EQ(copy.CopyFrom(&src, 5, false), 0);

    // n = 0: the whole source, whatever its position.
    src.SetPosition(4);
    CStream whole(0);
    // A count of 0 copies all 10 bytes from the start even though the source was at position 4,
    // and leaves the source at its end.
    EXPECT_EQ(whole.CopyFrom(&src, 0, false), 10);
    EXPECT_EQ(Contents(whole, 10), "0123456789");
    EXPECT_EQ(src.GetPosition(), 10);

    // Borrowing past the end of the source gives an empty view.
    src.SetPosition(50);
    CStream empty(0);
    // At position 50 the 10-byte source has nothing left, so the view has no readable bytes.
    EXPECT_EQ(empty.CopyFrom(&src, 4, true), 0);
    char buf[4];
    empty.SetPosition(0);
    EXPECT_EQ(empty.Read(buf, 4), 0);
}

// ---- files ----------------------------------------------------------------------

TEST(Stream, LoadFileSkipsTheFirstBytes)
{
    TempRoots roots;
    WriteFileBytes(roots.Game("twenty.bin"), "ABCDEFGHIJKLMNOPQRST");

    CStream s(4);
    s.SetPosition(3);
    // The name is resolved against the folders TempRoots set; 8 of the 20 bytes are skipped,
    // leaving 12 that fill the block from offset 0 while the position stays 3.
    ASSERT_TRUE(s.LoadFile("twenty.bin", 8));
    EXPECT_EQ(s.GetSize(), 12);
    EXPECT_EQ(Contents(s, 12), "IJKLMNOPQRST");
    EXPECT_EQ(s.GetPosition(), 3) << "the position is left as it was";

    ASSERT_TRUE(s.LoadFile("twenty.bin", 50));
    EXPECT_EQ(s.GetSize(), 0);
}

TEST(Stream, LoadFileReadsTheSaveAreaFirst)
{
    TempRoots roots;
    WriteFileBytes(roots.Game("data.bin"), "from the game");
    WriteFileBytes(roots.Save("data.bin"), "saved");
    WriteFileBytes(roots.Root("outside.bin"), "outside");

    CStream s(0);
    ASSERT_TRUE(s.LoadFile("data.bin", 0));
    EXPECT_EQ(Contents(s, s.GetSize()), "saved");

    EXPECT_FALSE(s.LoadFile("missing.bin", 0));
    EXPECT_FALSE(s.LoadFile("../outside.bin", 0)) << "names leaving the roots are refused";
    EXPECT_FALSE(s.LoadFile(nullptr, 0));
    // After the failed loads the stream is empty rather than still holding the 5 bytes loaded
    // before.
    EXPECT_EQ(s.GetSize(), 0);
}

// ---- inflate --------------------------------------------------------------------

TEST(Stream, InflatesStreamsOfEveryZlibLevel)
{
    const std::string data = MixedData();
    std::vector<std::string> streams = PythonCompressed(data);
    ASSERT_EQ(streams.size(), 10u);
    // Level 0 stores the data without compression and levels 1 to 9 pack it; each must give back
    // exactly the input, rewound to 0, with the source read up to its end.
    for (size_t level = 0; level < streams.size(); ++level) {
        auto src = LengthPrefixed(streams[level]);
        CStream* out = ZDecompressStream(src.get());
        ASSERT_NE(out, nullptr) << "level " << level;
        EXPECT_EQ(out->GetPosition(), 0);
        ASSERT_EQ(out->GetSize(), (int64_t)data.size()) << "level " << level;
        EXPECT_TRUE(Contents(*out, out->GetSize()) == data) << "level " << level;
        EXPECT_EQ(src->GetPosition(), src->GetSize());
        Stream_Delete(out);
    }
}

TEST(Stream, InflateOfAnEmptyInputGivesAnEmptyStream)
{
    std::vector<std::string> streams = PythonCompressed("");
    ASSERT_EQ(streams.size(), 10u);
    // Level 6 is zlib's default; even empty input packs to a header, a final block and a checksum,
    // and must inflate to a non-null empty stream.
    auto src = LengthPrefixed(streams[6]);
    CStream* out = ZDecompressStream(src.get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetSize(), 0);
    Stream_Delete(out);
}

// Damaged input: every cut and every kind of damage gives a clean failure.
TEST(Stream, TruncatedOrCorruptedStreamsFailCleanly)
{
    const std::string data = MixedData();
    const std::string good = PythonCompressed(data)[6];
    ASSERT_GT(good.size(), 100u);

    struct Case {
        const char* what;
        std::string packed;
    };
    std::vector<Case> cases = {
        {"nothing", ""},
        {"header only", good.substr(0, 2)},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"last byte missing", good.substr(0, good.size() - 1)},
        {"not zlib at all", std::string(64, 'q')},
    };
    std::string badHeader = good;
    // Changing the header's first byte makes the header fail zlib's check.
    badHeader[0] = 0x79;
    cases.push_back({"bad header", badHeader});
    std::string badChecksum = good;
    // The last byte belongs to the Adler-32 trailer, so the data inflates but the checksum no
    // longer matches.
    badChecksum[good.size() - 1] ^= 0x55;
    cases.push_back({"bad checksum", badChecksum});
    std::string badBlock = good;
    badBlock[2] = (char)0xFF; // reserved block type
    cases.push_back({"bad block type", badBlock});

    for (const Case& c : cases) {
        CStream src(0);
        src.Write(c.packed.data(), (int64_t)c.packed.size());
        src.SetPosition(0);
        CStream dest(0);
        // Every kind of damage, truncated input included, is reported as Z_DATA_ERROR, and
        // ZDecompressStream gives null for the same input rather than a partial stream.
        EXPECT_EQ(Stream_Inflate(&src, &dest), Z_DATA_ERROR) << c.what;

        auto prefixed = LengthPrefixed(c.packed);
        EXPECT_EQ(ZDecompressStream(prefixed.get()), nullptr) << c.what;
    }
}

TEST(Stream, LengthWordLargerThanTheDataFails)
{
    const std::string good = PythonCompressed("some text to pack")[9];
    // Each length word claims more than the bytes that follow, which are also cut short by three;
    // 0xFFFFFFFF goes in as -1.
    for (uint32_t length : {(uint32_t)good.size() + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        CStream src(0);
        src.WriteInteger((int32_t)length);
        std::string cut = good.substr(0, good.size() - 3);
        src.Write(cut.data(), (int64_t)cut.size());
        src.SetPosition(0);
        EXPECT_EQ(ZDecompressStream(&src), nullptr) << length;
    }
    CStream empty(0);
    EXPECT_EQ(ZDecompressStream(&empty), nullptr) << "no length word at all";
    CStream three(3);
    EXPECT_EQ(ZDecompressStream(&three), nullptr);
}

TEST(Stream, StreamNeedingADictionaryFails)
{
    TempFile out;
    // python3 writes a raw zlib stream packed against a preset dictionary, with no length prefix.
    RunCommand("python3 -c \"import sys,zlib\n"
               "c=zlib.compressobj(zdict=b'dictionary words')\n"
               "open(sys.argv[1],'wb').write(c.compress(b'dictionary words again')+c.flush())\" '" +
               out.path() + "'");
    std::string packed = ReadFileBytes(out.path());
    ASSERT_FALSE(packed.empty());
    CStream src(0);
    src.Write(packed.data(), (int64_t)packed.size());
    src.SetPosition(0);
    CStream dest(0);
    // Stream_Inflate supplies no dictionary, so a stream that asks for one ends as Z_DATA_ERROR.
    EXPECT_EQ(Stream_Inflate(&src, &dest), Z_DATA_ERROR);
}

// Bytes after the end of the compressed stream are not inflated; the
// destination takes the stream's bytes at its own position.
TEST(Stream, InflateStopsAtTheEndOfTheCompressedStream)
{
    std::string packed = PythonCompressed("abcabcabc")[9];
    CStream src(0);
    src.Write(packed.data(), (int64_t)packed.size());
    src.Write("trailing", 8);
    src.SetPosition(0);
    CStream dest(0);
    dest.Write("> ", 2);
    // The destination sits at position 2 after "> ", so the 9 inflated bytes land there and it
    // ends at 11; 0 means success.
    ASSERT_EQ(Stream_Inflate(&src, &dest), 0);
    EXPECT_EQ(dest.GetPosition(), 11);
    EXPECT_EQ(Contents(dest, 11), "> abcabcabc");
}

// A borrowed destination that cannot grow ends the inflate with -1.
TEST(Stream, InflateIntoAFullBorrowedStreamFails)
{
    std::string packed = PythonCompressed(std::string(1000, 'a'))[9];
    CStream src(0);
    src.Write(packed.data(), (int64_t)packed.size());
    src.SetPosition(0);

    CStream backing(10);
    CStream dest(0);
    // dest borrows backing's 10-byte block, which it cannot grow, while the 1000 inflated bytes
    // need far more room.
    dest.CopyFrom(&backing, 10, true);
    dest.SetPosition(0);
    EXPECT_EQ(Stream_Inflate(&src, &dest), -1);
}

// ---- the descrambler ---------------------------------------------------------------------

namespace {

std::vector<uint8_t> Table(uint32_t seed)
{
    std::vector<uint8_t> table(256);
    Stream_BuildDescrambleTable(seed, table.data());
    return table;
}

// The substitution a writer of old-format text applies: the inverse of the
// descrambling table.
std::string Scrambled(const std::string& plain, uint32_t seed)
{
    std::vector<uint8_t> table = Table(seed);
    uint8_t inverse[256];
    // Inverting is only sound because the table is a permutation, which EverySeedGivesAPermutation
    // checks.
    for (int i = 0; i < 256; ++i) inverse[table[i]] = (uint8_t)i;
    std::string out = plain;
    for (char& c : out) c = (char)inverse[(uint8_t)c];
    return out;
}

std::unique_ptr<CStream> StreamOf(const std::string& bytes)
{
    auto s = std::make_unique<CStream>(0);
    s->Write(bytes.data(), (int64_t)bytes.size());
    return s;
}

TEST(StreamDescramble, EverySeedGivesAPermutation)
{
    for (uint32_t seed : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, STREAM_SCRIPT_SEED}) {
        SCOPED_TRACE(seed);
        std::vector<uint8_t> table = Table(seed);
        std::vector<bool> seen(256, false);
        for (uint8_t v : table) seen[v] = true;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
        // A substitution that leaves most bytes as they are would not hide
        // the text.
        int fixed = 0;
        for (int i = 0; i < 256; ++i) fixed += table[i] == i;
        EXPECT_LT(fixed, 16);
    }
    // Seeds that differ only in the lowest bit or only in the top bit must give different tables.
    EXPECT_NE(Table(0), Table(1));
    EXPECT_NE(Table(0x7FFFFFFFu), Table(0xFFFFFFFFu));
}

TEST(StreamDescramble, KnownScrambledTextOfTheScriptSeed)
{
    // A length-prefixed "fwl_total = 42;" as an old-format script stores it.
    const uint8_t stored[] = {0xd9, 0x8a, 0x8a, 0x8a, 0xd2, 0xbb, 0x38, 0x24, 0xae, 0xec,
                              0xae, 0x10, 0x38, 0xc7, 0x52, 0xc7, 0xd1, 0xce, 0x3d};
    auto s = StreamOf(std::string((const char*)stored, sizeof stored));
    // Start 0 with count 0 descrambles the whole block in place; the position is then rewound so
    // the length-prefixed string can be read.
    s->Descramble(STREAM_SCRIPT_SEED, 0, 0);
    s->SetPosition(0);
    char* text = nullptr;
    s->ReadString(&text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "fwl_total = 42;");
    MemoryManager_Free(text);
}

TEST(StreamDescramble, RangesOfTheBlock)
{
    std::string plain;
    for (int i = 0; i < 300; ++i) plain += (char)(i * 7);
    const uint32_t seed = 12345;
    std::string scrambled = Scrambled(plain, seed);
    struct Case {
        const char* name;
        int64_t start, count;
        // first and end bound the bytes that must come back plain; first equal to end means the
        // block is untouched.
        size_t first, end; // the bytes that come back plain
    } cases[] = {
        {"whole block, count 0", 0, 0, 0, 300},
        {"whole block, count -5", 0, -5, 0, 300},
        {"a middle range", 10, 20, 10, 30},
        {"a count past the end stops at the end", 290, 1000, 290, 300},
        {"the last byte", 299, 1, 299, 300},
        {"a start at the end changes nothing", 300, 0, 0, 0},
        {"a start past the end changes nothing", 5000, 10, 0, 0},
        {"a negative start changes nothing", -1, 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = StreamOf(scrambled);
        // A count of 0 or below runs to the end of the block and a count past the end is cut
        // there; a start outside 0 to size-1 does nothing.
        s->Descramble(seed, c.start, c.count);
        EXPECT_EQ(s->GetSize(), 300);
        std::string now = Contents(*s, 300);
        std::string expected = scrambled;
        // The expected bytes are the scrambled block with only the range from first up to end
        // restored from the plain text.
        expected.replace(c.first, c.end - c.first, plain, c.first, c.end - c.first);
        EXPECT_EQ(now, expected);
    }
    // An empty stream has no block to touch.
    CStream empty(0);
    empty.Descramble(seed, 0, 0);
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_EQ(empty.GetSize(), 0);
}

TEST(StreamDescramble, RoundTripOfEverySeedBound)
{
    std::string plain = RandomBytes(4096, 3);
    for (uint32_t seed : {0u, 0xFFFFFFFFu, STREAM_SCRIPT_SEED}) {
        SCOPED_TRACE(seed);
        auto s = StreamOf(Scrambled(plain, seed));
        EXPECT_NE(Contents(*s, 4096), plain);
        s->Descramble(seed, 0, 0);
        EXPECT_EQ(Contents(*s, 4096), plain);
    }
}

} // namespace
