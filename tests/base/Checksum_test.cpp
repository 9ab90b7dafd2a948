/*
 * Tests the CRC-32, MD5, SHA-1 and Base64 routines against published test vectors and against the
 * command-line tools md5sum, sha1sum and base64 and Python's zlib, run on random data through the
 * TestTools helpers. The MD5 and SHA-1 helpers feed input in pieces of a chosen size, so partial
 * blocks held in the context between updates are exercised as well as single calls. CRC32_OfBytes
 * and CRC32_OfString return the running value without the final complement, so comparisons with
 * standard CRC-32 values apply ~ first. Base64 decoding is checked for where it stops, where it
 * writes its terminator and that it stays inside the given capacity.
 */
#include "base/Checksum.h"

#include "TestTools.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace testtools;
using namespace std::string_literals;

namespace {

// A chunk of 0 means one update with all the data; for empty input it becomes 1 so the loop step
// is never zero, and the loop then makes no update call at all.
std::string MD5Hex(const std::string& data, size_t chunk = 0)
{
    SMD5Context ctx;
    MD5_Init(&ctx);
    if (chunk == 0) chunk = data.size() ? data.size() : 1;
    for (size_t i = 0; i < data.size(); i += chunk)
        MD5_Update(&ctx, data.data() + i, (uint32_t)std::min(chunk, data.size() - i));
    MD5_Final(&ctx);
    // The digest is 16 bytes, which Hex turns into the 32 characters md5sum prints.
    return Hex(ctx.digest, 16);
}

// Writes the five 32-bit words most significant byte first, which is the byte order of a printed
// SHA-1 digest.
std::string SHA1Words(const SSHA1Context& ctx)
{
    uint8_t b[20];
    for (int i = 0; i < 5; ++i) {
        b[4 * i] = (uint8_t)(ctx.Intermediate_Hash[i] >> 24);
        b[4 * i + 1] = (uint8_t)(ctx.Intermediate_Hash[i] >> 16);
        b[4 * i + 2] = (uint8_t)(ctx.Intermediate_Hash[i] >> 8);
        b[4 * i + 3] = (uint8_t)ctx.Intermediate_Hash[i];
    }
    return Hex(b, 20);
}

std::string SHA1Hex(const std::string& data, size_t chunk = 0, int repeat = 1)
{
    SSHA1Context ctx;
    SHA1_Reset(&ctx);
    if (chunk == 0) chunk = data.size() ? data.size() : 1;
    // repeat feeds the whole input again, so "a" with repeat 1000000 hashes a million bytes
    // without building that string.
    for (int r = 0; r < repeat; ++r)
        for (size_t i = 0; i < data.size(); i += chunk)
            SHA1_Input(&ctx, data.data() + i, (uint32_t)std::min(chunk, data.size() - i));
    // A failed result gives a text that can never match a digest, so the failure shows in the
    // comparison.
    if (!SHA1_Result(&ctx)) return "corrupted";
    return SHA1Words(ctx);
}

std::string Encode(const std::string& data)
{
    // The area is filled with 0x7f beforehand, so a missing terminator would show as extra
    // characters; for 6 bytes it holds 12, room for 8 characters and the terminator.
    std::string out(data.size() * 4 / 3 + 4, '\x7f');
    Base64_EncodeBytes(data.data(), (int32_t)data.size(), out.data());
    return std::string(out.c_str());
}

} // namespace

// ---- CRC-32 -----------------------------------------------------------------

TEST(Checksum, CRC32IsTheComplementOfTheCommonCheckValue)
{
    CRC32_InitTable();
    // 0x340BC6D9 is the complement of the usual CRC-32 check value of "123456789", since the final
    // complement is not applied.
    EXPECT_EQ(CRC32_OfBytes("123456789", 9), 0x340BC6D9u);
    EXPECT_EQ(CRC32_OfString("123456789"), 0x340BC6D9u);
    EXPECT_EQ(~CRC32_OfString("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(Checksum, CRC32OfNothingIsTheStartValue)
{
    // A null pointer, an empty string and a zero or negative count all return the start value
    // unchanged.
    EXPECT_EQ(CRC32_OfString(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_OfString(""), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_OfBytes("abc", 0), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_OfBytes("abc", -5), 0xFFFFFFFFu);
    // Bytes after a zero count for CRC32_OfBytes but end CRC32_OfString.
    EXPECT_EQ(CRC32_OfString("ab\0cd"), CRC32_OfBytes("ab", 2));
    EXPECT_NE(CRC32_OfBytes("ab\0cd", 5), CRC32_OfBytes("ab", 2));
}

TEST(Checksum, CRC32TableIsTheSameBeforeAndAfterInit)
{
    uint32_t before[256];
    // The table already holds its values before the explicit init, and running the init again must
    // not change them.
    std::memcpy(before, g_CRC32Table, sizeof before);
    CRC32_InitTable();
    EXPECT_EQ(std::memcmp(before, g_CRC32Table, sizeof before), 0);
    // Entry 128 holds the reflected CRC-32 polynomial itself.
    EXPECT_EQ(g_CRC32Table[128], 0xEDB88320u);
}

// The map buckets that the containers rely on (4096 buckets, mask 4095).
TEST(Checksum, CRC32GivesTheMapBucketsOfKnownKeys)
{
    EXPECT_EQ(CRC32_OfString("a") & 4095, 444u);
    EXPECT_EQ(CRC32_OfString("b") & 4095, 6u);
    EXPECT_EQ(CRC32_OfString("") & 4095, 4095u);
    EXPECT_EQ(CRC32_OfString("a") & 15, 12u);
    double zero = 0.0, one = 1.0;
    // These hash the eight raw bytes of each double, not a text form of the number.
    EXPECT_EQ(CRC32_OfBytes(&zero, 8) & 4095, 150u);
    EXPECT_EQ(CRC32_OfBytes(&one, 8) & 4095, 3094u);
}

// ---- MD5 --------------------------------------------------------------------

TEST(Checksum, MD5MatchesRFC1321TestSuite)
{
    struct Case {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The same input is hashed whole, byte by byte and in 7-byte pieces, so partial blocks carried
    // between updates must give the same digest.
    for (const Case& c : cases) {
        EXPECT_EQ(MD5Hex(c.input), c.digest) << c.input;
        EXPECT_EQ(MD5Hex(c.input, 1), c.digest) << c.input << " byte by byte";
        EXPECT_EQ(MD5Hex(c.input, 7), c.digest) << c.input << " in 7-byte pieces";
    }
}

// Lengths around the padding boundary (55, 56, 63, 64, 65 bytes) and input
// in uneven pieces, against md5sum over random data.
TEST(Checksum, MD5AgreesWithMd5sumOnRandomData)
{
    const size_t sizes[] = {1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 65537};
    uint32_t seed = 1;
    for (size_t n : sizes) {
        std::string data = RandomBytes(n, seed++);
        TempFile f(data);
        // md5sum prints the digest followed by the file name, so only the first 32 characters are
        // kept.
        std::string ref = RunCommand("md5sum '" + f.path() + "'").substr(0, 32);
        ASSERT_EQ(ref.size(), 32u);
        EXPECT_EQ(MD5Hex(data), ref) << n;
        EXPECT_EQ(MD5Hex(data, 13), ref) << n << " in 13-byte pieces";
    }
}

// ---- SHA-1 ------------------------------------------------------------------

TEST(Checksum, SHA1MatchesRFC3174TestVectors)
{
    struct Case {
        std::string input;
        int repeat;
        const char* digest;
    } cases[] = {
        {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"0123456701234567012345670123456701234567012345670123456701234567", 10,
         "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
        {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    // A chunk of 0 passes each repetition in one call; the vector with repeat 10 feeds 64 bytes
    // ten times.
    for (const Case& c : cases) EXPECT_EQ(SHA1Hex(c.input, 0, c.repeat), c.digest) << c.input;
}

TEST(Checksum, SHA1ResultTwiceGivesTheSameDigest)
{
    SSHA1Context ctx;
    SHA1_Reset(&ctx);
    SHA1_Input(&ctx, "abc", 3);
    ASSERT_EQ(SHA1_Result(&ctx), 1);
    std::string first = SHA1Words(ctx);
    // A second result call on a finished context returns 1 again and leaves the five words
    // unchanged.
    ASSERT_EQ(SHA1_Result(&ctx), 1);
    EXPECT_EQ(SHA1Words(ctx), first);
    EXPECT_EQ(first, "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Checksum, SHA1InputAfterTheResultCorruptsTheContext)
{
    SSHA1Context ctx;
    SHA1_Reset(&ctx);
    SHA1_Input(&ctx, "abc", 3);
    ASSERT_EQ(SHA1_Result(&ctx), 1);
    // Input after the result marks the context as corrupted, later results return 0, and only a
    // reset clears the mark.
    SHA1_Input(&ctx, "d", 1);
    EXPECT_EQ(ctx.Corrupted, 1);
    EXPECT_EQ(SHA1_Result(&ctx), 0);
    SHA1_Reset(&ctx);
    EXPECT_EQ(ctx.Corrupted, 0);
}

TEST(Checksum, SHA1BitLengthPast2To64CorruptsTheContext)
{
    SSHA1Context ctx;
    SHA1_Reset(&ctx);
    ctx.Length_High = 0xFFFFFFFFu;
    ctx.Length_Low = 0xFFFFFFF0u; // room for two more bytes
    // The length counts bits: 0xFFFFFFF0 leaves 16, two bytes, before the 64-bit count overflows
    // on the third byte.
    SHA1_Input(&ctx, "abcd", 4);
    EXPECT_EQ(ctx.Corrupted, 1);
    EXPECT_EQ(ctx.Message_Block_Index, 2); // input stopped where it overflowed
    EXPECT_EQ(SHA1_Result(&ctx), 0);
}

TEST(Checksum, SHA1AgreesWithSha1sumOnRandomData)
{
    const size_t sizes[] = {1, 55, 56, 57, 63, 64, 65, 119, 120, 1000, 65537};
    uint32_t seed = 100;
    for (size_t n : sizes) {
        std::string data = RandomBytes(n, seed++);
        TempFile f(data);
        // sha1sum also prints the file name after the digest, so the first 40 characters are the
        // reference.
        std::string ref = RunCommand("sha1sum '" + f.path() + "'").substr(0, 40);
        ASSERT_EQ(ref.size(), 40u);
        EXPECT_EQ(SHA1Hex(data), ref) << n;
        EXPECT_EQ(SHA1Hex(data, 11), ref) << n << " in 11-byte pieces";
    }
}

// ---- Base64 -----------------------------------------------------------------

TEST(Checksum, Base64MatchesRFC4648Vectors)
{
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.plain), c.encoded);
        char out[32];
        std::memset(out, 0x7f, sizeof out);
        // With terminate set to 1 the decoded bytes end in a zero byte, so the result can be
        // compared as a C string.
        Base64_DecodeText(c.encoded, sizeof out, (uint8_t*)out, 1);
        EXPECT_STREQ(out, c.plain) << c.encoded;
    }
}

TEST(Checksum, Base64EncodeOfOneTwoThreeBytesGivesFourCharactersTerminated)
{
    const uint8_t bytes[] = {0xFB, 0xFF, 0xBF};
    const char* expected[] = {"+w==", "+/8=", "+/+/"};
    for (int n = 1; n <= 3; ++n) {
        char out[8];
        std::memset(out, 'x', sizeof out);
        // Any 1 to 3 bytes give one padded 4-character group, and the terminator lands at index 4
        // over the 'x' fill.
        Base64_EncodeBytes(bytes, n, out);
        EXPECT_EQ(out[4], '\0');
        EXPECT_STREQ(out, expected[n - 1]);
    }
}

TEST(Checksum, Base64DecodeStopsAtTheFirstCharacterOutsideTheAlphabet)
{
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"Zm9v\nYmFy", "foo"},      // a line break ends the text
        {"Zm9vYmFy=Zm9v", "foobar"}, // so does "="
        {"Zm9v YmFy", "foo"},
        {"Zm9vYmF", "fooba"},        // last group of three characters: two bytes
        {"Zm9vYm", "foob"},          // of two: one byte
        {"Zm9vY", "foo"},            // a single leftover character: nothing
        {"-_-_", ""},                // the URL alphabet is not this one
    };
    for (const Case& c : cases) {
        uint8_t out[32];
        std::memset(out, 0xAA, sizeof out);
        // The area is filled with 0xAA, so the expected zero after the data has to come from the
        // decoder's terminator.
        Base64_DecodeText(c.text, sizeof out, out, 1);
        EXPECT_EQ(std::string((char*)out, c.bytes.size()), c.bytes) << c.text;
        EXPECT_EQ(out[c.bytes.size()], 0) << c.text << ": terminated behind the data";
    }
}

// The last byte of the area never receives data; the terminator goes behind
// the data only while that is still before the last byte.
TEST(Checksum, Base64DecodeKeepsWithinTheCapacity)
{
    struct Case {
        const char* text;
        int32_t capacity;
        uint8_t terminate;
        std::string expect; // the whole area afterwards; '.' = untouched
    } cases[] = {
        {"Zm9vYmFy", 4, 1, "foo."s},  // 3 bytes, no room left for the terminator
        {"Zm9vYmFy", 4, 0, "foo."s},
        {"Zm8=", 4, 1, "fo\0."s},     // 2 bytes, terminated
        {"Zm8=", 4, 0, "fo.."s},
        {"Zm9vYmFy", 1, 1, "."s},     // nothing may be written at all
        {"Zm9vYmFy", 2, 1, "f."s},
        {"", 3, 1, "\0.."s},
    };
    for (const Case& c : cases) {
        uint8_t area[16];
        std::memset(area, '.', sizeof area);
        Base64_DecodeText(c.text, c.capacity, area, c.terminate);
        EXPECT_EQ(std::string((char*)area, c.expect.size()), c.expect) << c.text << " capacity " << c.capacity;
        // The byte at the capacity index itself must keep its '.' fill.
        EXPECT_EQ(area[c.capacity], '.') << "nothing written past the area";
    }
}

TEST(Checksum, Base64AgreesWithTheBase64ToolOnRandomData)
{
    for (size_t n : {1u, 2u, 3u, 4u, 5u, 100u, 1000u, 4097u}) {
        std::string data = RandomBytes(n, 500 + (uint32_t)n);
        TempFile f(data);
        // -w0 turns off line wrapping, so the tool's output is one line like Encode's.
        std::string ref = RunCommand("base64 -w0 '" + f.path() + "'");
        EXPECT_EQ(Encode(data), ref) << n;

        // With n + 2 bytes of capacity the n data bytes and the terminator fit in front of the
        // last byte, which the decoder never fills.
        std::string decoded(n + 2, '\0');
        Base64_DecodeText(ref.c_str(), (int32_t)decoded.size(), (uint8_t*)decoded.data(), 1);
        EXPECT_EQ(decoded.substr(0, n), data) << n;
    }
}

TEST(Checksum, CRC32AgreesWithPythonZlibComplemented)
{
    const size_t sizes[] = {1, 9, 255, 4096, 100000};
    std::vector<std::string> data;
    std::vector<std::unique_ptr<TempFile>> files;
    // One Python process prints zlib.crc32 of each file named on the command line, one line per
    // file in argument order, which the loop below reads back in the same order.
    std::string command = "python3 -c \"import sys,zlib\nfor n in sys.argv[1:]: print(zlib.crc32(open(n,'rb').read()))\"";
    for (size_t n : sizes) {
        data.push_back(RandomBytes(n, 900 + (uint32_t)n));
        files.push_back(std::make_unique<TempFile>(data.back()));
        command += " '" + files.back()->path() + "'";
    }
    std::istringstream ref(RunCommand(command));
    for (const std::string& d : data) {
        uint32_t expected = 0;
        ASSERT_TRUE(ref >> expected);
        // zlib returns the complemented value, so the running value is complemented before
        // comparing.
        EXPECT_EQ(~CRC32_OfBytes(d.data(), (int32_t)d.size()), expected) << d.size();
    }
}
