// The SHDR chunk reader: slots, version blocks, missing sources, and chunks
// that refer outside the data file.
#include "ShaderTestSupport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

const char* kFragment = "float4 main(float4 col : COLOR0) : COLOR0 { return col; }";

// A data file image holding a SHDR chunk body: texts first, then the body.
struct ShaderImage {
    // The eight leading zero bytes keep every text and entry at offset 8 or later, so no real
    // offset collides with the zero that marks an absent one.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0); // offset 0 means none
    // Appends s with a NUL terminator and returns where it starts; the first call on a fresh image
    // returns 8.
    uint32_t Text(const std::string& s)
    {
        uint32_t at = (uint32_t)bytes.size();
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return at;
    }
    uint32_t Here() const { return (uint32_t)bytes.size(); }
    // Appends v's four bytes in host byte order, the same order Put overwrites in.
    void Word(uint32_t v) { bytes.insert(bytes.end(), (uint8_t*)&v, (uint8_t*)&v + 4); }
    // Overwrites a word built earlier; the refusal cases use it to corrupt one field, so at plus 4
    // must not pass the end of bytes.
    void Put(uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
    // One entry: name, kind word, texts 1-8 (5 and 6 given), attributes,
    // then the version block when version >= 0.
    uint32_t Entry(const char* name, uint32_t vertex, uint32_t fragment, int version, uint32_t attributes = 0)
    {
        // The name goes first so the entry's first word can point back at it. With no attributes
        // the entry is: name at +0, kind at +4, eight text words at +8..+36 (vertex at +24,
        // fragment at +28), attribute count at +40, version word at +44, blob pairs from +48.
        uint32_t n = Text(name);
        uint32_t at = Here();
        Word(n);
        // Kind 1, with the top bit saying a version block follows.
        Word(1u | (version >= 0 ? 0x80000000u : 0u));
        for (int i = 0; i < 8; ++i) Word(i == 4 ? vertex : i == 5 ? fragment : 0);
        Word(attributes);
        for (uint32_t i = 0; i < attributes; ++i) Word(n);
        if (version >= 0) {
            Word((uint32_t)version);
            // Version 1 gives four blob pairs and version 2 six, which is why sh_b has blobs[3]
            // but not blobs[4] while sh_c has blobs[5].
            const int pairs = version >= 2 ? 6 : version >= 1 ? 4 : 0;
            for (int i = 0; i < pairs; ++i) {
                Word(n); // the name's bytes stand in for a blob
                // Each blob's length: the first two bytes of the name.
                Word(2);
            }
        }
        return at;
    }
    // The body: count and offsets; returns its start.
    uint32_t Body(const std::vector<uint32_t>& entries)
    {
        uint32_t at = Here();
        Word((uint32_t)entries.size());
        for (uint32_t e : entries) Word(e);
        return at;
    }
    bool Load(uint32_t body)
    {
        // The chunk runs from the body to the image's end, while the whole image is passed as the
        // file that text and entry offsets resolve against.
        return Shader_Load(bytes.data() + body, (uint32_t)bytes.size() - body, bytes.data(), (uint32_t)bytes.size());
    }
};

} // namespace

TEST_F(ShaderTest, EmptySlotsTakeNoIndexAndVersionBlocksAreRead)
{
    ShaderImage img;
    const uint32_t vs = img.Text(kPassVertex), fs = img.Text(kFragment);
    const uint32_t a = img.Entry("sh_a", vs, fs, -1, 3);
    const uint32_t b = img.Entry("sh_b", vs, fs, 1);
    const uint32_t c = img.Entry("sh_c", vs, fs, 2);
    // The 0 offset is an empty slot, skipped without using an index, so sh_b gets 1 and sh_c gets
    // 2.
    ASSERT_TRUE(img.Load(img.Body({a, 0, b, c})));
    ASSERT_EQ(g_ShaderCount, 3);
    EXPECT_EQ(Shader_Find("sh_a"), 0);
    EXPECT_EQ(Shader_Find("sh_b"), 1);
    // Lookup is case-sensitive.
    EXPECT_EQ(Shader_Find("SH_B"), -1);
    EXPECT_EQ(g_Shaders[0]->attributeCount, 3);
    // All three attribute words point at the entry's own name.
    EXPECT_STREQ(g_Shaders[0]->attributeNames[2], "sh_a");
    // No version block, so no blobs.
    EXPECT_EQ(g_Shaders[0]->blobs[0], nullptr);
    EXPECT_NE(g_Shaders[1]->blobs[3], nullptr);
    EXPECT_EQ(g_Shaders[1]->blobs[4], nullptr);
    EXPECT_EQ(g_Shaders[1]->blobSizes[3], 2u);
    EXPECT_NE(g_Shaders[2]->blobs[5], nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g_Shaders[i]->errorText, nullptr) << i;
    EXPECT_EQ(g_Shaders[2]->kind, 1);
}

TEST_F(ShaderTest, AShaderWithoutAFragmentSourceIsInvalid)
{
    ShaderImage img;
    // A fragment text that exists but is zero-length.
    const uint32_t vs = img.Text(kPassVertex), empty = img.Text("");
    const uint32_t a = img.Entry("sh_empty", vs, empty, -1);
    // The chunk still loads; only this shader is marked invalid.
    ASSERT_TRUE(img.Load(img.Body({a})));
    EXPECT_NE(m_Log.text.find("Invalid shader (is it marked as incompatible type for this target?) \"sh_empty\":\n"),
              std::string::npos);
    EXPECT_STREQ(g_Shaders[0]->errorText, "Invalid shader");
    EXPECT_EQ(Real("shader_is_compiled", {R(0)}), 0.0);
}

TEST_F(ShaderTest, ChunksReferringOutsideTheFileAreRefused)
{
    struct Case {
        const char* what;
        std::function<uint32_t(ShaderImage&)> build;
    };
    const std::vector<Case> cases = {
        {"entry past the end", [](ShaderImage& i) { return i.Body({0xFFFF0}); }},
        {"count past the chunk", [](ShaderImage& i) {
             // A body with no entries, whose count is then raised to 1000 so its offset table
             // would run past the chunk.
             uint32_t at = i.Body({});
             i.Put(at, 1000);
             return at;
         }},
        {"name without an end", [](ShaderImage& i) {
             // Text offsets of 0 mean no sources, so only the name matters here.
             uint32_t e = i.Entry("sh", 0, 0, -1);
             uint32_t body = i.Body({e});
             i.bytes.push_back('x'); // the file's last byte, not a NUL
             // The name now points at that last byte, so its string has no terminator inside the
             // file.
             i.Put(e, (uint32_t)i.bytes.size() - 1);
             return body;
         }},
        {"attribute count too large", [](ShaderImage& i) {
             uint32_t e = i.Entry("sh", 0, 0, -1);
             // +40 is the attribute count; 0x40000000 words of 4 bytes do not fit in 32 bits.
             i.Put(e + 40, 0x40000000u);
             return i.Body({e});
         }},
        {"blob past the end", [](ShaderImage& i) {
             uint32_t e = i.Entry("sh", 0, 0, 1);
             // +48 is the first blob's offset and +52 its size; 0x7FFFFFFF bytes reach far past
             // the image.
             i.Put(e + 48 + 4, 0x7FFFFFFFu);
             return i.Body({e});
         }},
    };
    for (const Case& c : cases) {
        // A fresh image per case, so one case's corruption cannot reach the next.
        ShaderImage img;
        const uint32_t body = c.build(img);
        EXPECT_FALSE(img.Load(body)) << c.what;
        // A refused chunk leaves no shaders registered.
        EXPECT_EQ(g_ShaderCount, 0) << c.what;
    }
}
