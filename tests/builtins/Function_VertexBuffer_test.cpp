// Vertex formats and vertex buffers through their built-ins: format ids and
// layouts, element writing in any order, every misuse report, growth,
// freezing, release-mode writers, copies from byte buffers, and buffers
// drawn on llvmpipe.
#include <cstring>

#include "Graphics3DFixture.h"
#include "base/Buffer.h"
#include "base/BufferTable.h"
#include "builtins/Register.h"

namespace {

// memcpy reads the 4 bytes as a float at any alignment inside the buffer's byte data.
float FloatAt(const uint8_t* p) { float f; std::memcpy(&f, p, 4); return f; }
// The same unaligned read for 32-bit colour words.
uint32_t WordAt(const uint8_t* p) { uint32_t w; std::memcpy(&w, p, 4); return w; }

class VertexBufferTest : public Graphics3DTest {
protected:
    // Byte buffers made with BufferTable_Create during a test are freed here, before the base
    // teardown.
    void TearDown() override
    {
        BufferTable_FreeAll();
        Graphics3DTest::TearDown();
    }
    // Two triangles over [x1, x2) x [y1, y2) written with the checked
    // writers in a position + colour format.
    void WriteQuad(double b, float x1, float y1, float x2, float y2, double colour)
    {
        // Six vertices make two triangles that share the edge from (x2, y1) to (x1, y2). Each
        // vertex gets a position followed by a colour, so the buffer's format must hold exactly
        // those two elements for each pair of calls to complete one vertex.
        const float p[6][2] = {{x1, y1}, {x2, y1}, {x1, y2}, {x2, y1}, {x2, y2}, {x1, y2}};
        for (auto& v : p) {
            Real("vertex_position", {R(b), R(v[0]), R(v[1])});
            Real("vertex_colour", {R(b), R(colour), R(1)});
        }
    }
};

TEST_F(VertexBufferTest, FormatBuiltinsGiveIdsLayoutsAndReuseFreedIds)
{
    // Position takes 8 bytes at offset 0, colour 4 bytes at 8 and texcoord 8 bytes at 12, giving a
    // stride of 20. The three elements set the low three bits of the mask, 7.
    const int a = Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_textcoord"});
    EXPECT_EQ(a, 0x1000000);
    const CVertexFormat* f = VertexFormat_Get(a);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_Elements[1].offset, 8);
    EXPECT_EQ(f->m_Elements[2].offset, 12);
    EXPECT_EQ(f->m_Stride, 20);
    EXPECT_EQ(f->m_ElementMask, 7u);
    EXPECT_NE(f->m_Declaration, nullptr);

    // A format with no elements is accepted, has stride 0 and takes the next id.
    const int b = Format({});
    EXPECT_EQ(b, 0x1000001);
    EXPECT_EQ(VertexFormat_Get(b)->m_Stride, 0);

    Real("vertex_format_delete", {R(a)});
    EXPECT_EQ(VertexFormat_Get(a), nullptr);
    Real("vertex_format_delete", {R(12345)}); // no format has it: nothing happens
    EXPECT_TRUE(NothingReported());
    // The id freed by vertex_format_delete is handed out again to the next format made.
    EXPECT_EQ(Format({"vertex_format_add_normal"}), 0x1000000);
}

// The steps run in order against one shared building state, and every step returns -1, including
// the begin and the custom element that succeed. Adding or ending before a begin is reported, and
// so is a second begin while one is open. Type 7, usage 15 and a wrong argument count are refused,
// while custom 6, 14 is added.
TEST_F(VertexBufferTest, FormatMisuseIsReportedAndLeavesTheBuildingStateAlone)
{
    struct Step {
        const char* name;
        std::vector<double> args;
        const char* message; // null: no report
    };
    const Step steps[] = {
        {"vertex_format_add_normal", {}, "vertex_format_add_normal(): haven't started a new format."},
        {"vertex_format_end", {}, "vertex_format_end(): Can't end format, you haven't started one yet."},
        {"vertex_format_begin", {}, nullptr},
        {"vertex_format_begin", {}, "vertex_format_begin(): Can't start a new format, still creating another one."},
        {"vertex_format_add_position", {1}, "vertex_format_add_position(): Illegal argument count"},
        {"vertex_format_add_custom", {7, 1}, "vertex_format_add_custom(): illegal types"},
        {"vertex_format_add_custom", {1, 15}, "vertex_format_add_custom(): illegal usage"},
        {"vertex_format_add_custom", {1}, "vertex_format_add_custom(): Illegal argument count"},
        {"vertex_format_add_custom", {6, 14}, nullptr},
    };
    for (const Step& s : steps) {
        std::vector<TestValue> args;
        for (double d : s.args) args.push_back(R(d));
        EXPECT_EQ(Real(s.name, args), -1.0) << s.name;
        if (s.message) EXPECT_TRUE(Reported(s.message)) << s.message;
        else EXPECT_TRUE(NothingReported()) << s.name;
    }
    // A string where the type is expected.
    Real("vertex_format_add_custom", {S("x"), R(1)});
    EXPECT_TRUE(Reported("vertex_format_add_custom(): incorrect formats."));
    ASSERT_NE(g_VertexFormatBuilding, nullptr);
    // None of the refused calls added an element; only custom 6, 14 did.
    EXPECT_EQ(g_VertexFormatBuilding->m_NumElements, 1); // only the good custom element

    // 32 elements fit; the 33rd is refused.
    for (int i = 1; i < 32; ++i) Real("vertex_format_add_position", {});
    EXPECT_TRUE(NothingReported());
    Real("vertex_format_add_position", {});
    EXPECT_TRUE(Reported("vertex_format_add_position(): Too many elements"));
    EXPECT_EQ(g_VertexFormatBuilding->m_NumElements, 32);
    const int id = (int)Real("vertex_format_end", {});
    // 32 elements set every bit of the 32-bit mask.
    EXPECT_EQ(VertexFormat_Get(id)->m_ElementMask, 0xFFFFFFFFu);
    Real("vertex_format_delete", {S("x")});
    EXPECT_TRUE(Reported("vertex_delete_buffer: Illegal argument type"));
}

TEST_F(VertexBufferTest, BufferSizesAndElementsWrittenInAnyOrder)
{
    // The plain create gives 32768 bytes. The ext form raises any size below 256, here 10 and -5,
    // to 256, and cuts 1000.9 down to 1000.
    EXPECT_EQ(Real("vertex_get_buffer_size", {R(Real("vertex_create_buffer", {}))}), 32768);
    for (auto [asked, got] : std::vector<std::pair<double, double>>{{10, 256}, {-5, 256}, {1000.9, 1000}}) {
        const double b = Real("vertex_create_buffer_ext", {R(asked)});
        EXPECT_EQ(Real("vertex_get_buffer_size", {R(b)}), got) << asked;
    }

    const int fmt = Format({"vertex_format_add_position", "vertex_format_add_colour"});
    const double b = Real("vertex_create_buffer", {});
    // Elements may come in any order within a vertex. A vertex is counted only once all of its
    // elements are written: after the colour alone the count is 0, and the position then makes it
    // 1.
    Real("vertex_begin", {R(b), R(fmt)});
    Real("vertex_colour", {R(b), R(0x0000FF), R(0.5)});
    EXPECT_EQ(Real("vertex_get_number", {R(b)}), 0);
    Real("vertex_position", {R(b), R(1.5), R(-2)});
    EXPECT_EQ(Real("vertex_get_number", {R(b)}), 1);
    Real("vertex_argb", {R(b), R(4278190335.0)}); // 0xFF0000FF, stored as it is
    Real("vertex_position", {R(b), R(3), R(4)});
    Real("vertex_end", {R(b)});
    EXPECT_TRUE(NothingReported());

    const SVertexBuffer* vb = VertexBuffer_Get((int)b);
    EXPECT_EQ(vb->vertexCount, 2);
    // Two vertices of stride 12 give 24 bytes.
    EXPECT_EQ(vb->writePosition, 24);
    EXPECT_FLOAT_EQ(FloatAt(vb->data + 0), 1.5f);
    EXPECT_FLOAT_EQ(FloatAt(vb->data + 4), -2.0f);
    // Colour 0x0000FF with alpha 0.5 is stored with 0x7F in the top byte and the colour's bytes in
    // reverse order below it.
    EXPECT_EQ(WordAt(vb->data + 8), 0x7FFF0000u);
    EXPECT_FLOAT_EQ(FloatAt(vb->data + 12), 3.0f);
    EXPECT_EQ(WordAt(vb->data + 20), 0xFF0000FFu);
}

TEST_F(VertexBufferTest, TwoElementsOfOneKindAreFilledInCallOrder)
{
    // The format holds two texcoords with a position between them. Each writer fills the first
    // unwritten element of its kind, so the data reads 1 to 6 in element order and makes one
    // vertex.
    const int fmt = Format({"vertex_format_add_textcoord", "vertex_format_add_position", "vertex_format_add_textcoord"});
    const double b = Real("vertex_create_buffer", {});
    Real("vertex_begin", {R(b), R(fmt)});
    Real("vertex_texcoord", {R(b), R(1), R(2)});
    Real("vertex_float2", {R(b), R(3), R(4)}); // any usage: the first unwritten float2 is the position
    Real("vertex_texcoord", {R(b), R(5), R(6)});
    Real("vertex_end", {R(b)});
    EXPECT_TRUE(NothingReported());
    const uint8_t* d = VertexBuffer_Get((int)b)->data;
    const float want[6] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(FloatAt(d + 4 * i), want[i]) << i;
    EXPECT_EQ(Real("vertex_get_number", {R(b)}), 1);
}

// The first table runs before any vertex_begin on b. Writing, submitting a buffer never written,
// beginning with format 5 and naming unknown buffers are all reported. Freezing a buffer that was
// never begun passes without a report.
TEST_F(VertexBufferTest, MisuseIsReportedAndChangesNothing)
{
    const int fmt = Format({"vertex_format_add_position", "vertex_format_add_colour"});
    const double b = Real("vertex_create_buffer", {});
    const double unused = Real("vertex_create_buffer", {});
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* message;
    };
    // Before vertex_begin.
    const Case before[] = {
        {"vertex_position", {b, 1, 2}, "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
        {"vertex_submit", {unused, 4, -1}, "vertex_submit: Must finish with vertex_end() before submitting."},
        {"vertex_freeze", {unused}, nullptr},
        {"vertex_begin", {b, 5}, "vertex_create_buffer: Illegal vertex format specified"},
        {"vertex_begin", {99, (double)fmt}, "vertex_begin: Illegal vertex buffer specified."},
        {"vertex_delete_buffer", {77}, "vertex_delete_buffer: Invalid vertex buffer specified"},
        {"vertex_get_number", {77}, "vertex_get_number: specified vertex buffer doesn't exists"},
    };
    for (const Case& c : before) {
        std::vector<TestValue> args;
        for (double d : c.args) args.push_back(R(d));
        Call(c.name, args);
        if (c.message) EXPECT_TRUE(Reported(c.message)) << c.message;
        else EXPECT_TRUE(NothingReported()) << c.name;
    }

    // From here b has a vertex that holds only its position, and each misuse in the second table
    // must leave it that way.
    Real("vertex_begin", {R(b), R(fmt)});
    Real("vertex_position", {R(b), R(1), R(2)});
    const Case during[] = {
        {"vertex_position", {b, 3, 4}, "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"},
        {"vertex_normal", {b, 0, 0, 1}, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
        {"vertex_position", {b, 1}, "VERTEX BUILDER: Illegal argument count"},
        {"vertex_position", {99, 1, 2}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_end", {b}, "vertex_end: Must finish writing vertex before end."},
        {"vertex_freeze", {b}, "vertex_freeze: must end the vertex builder first"},
    };
    for (const Case& c : during) {
        std::vector<TestValue> args;
        for (double d : c.args) args.push_back(R(d));
        Call(c.name, args);
        EXPECT_TRUE(Reported(c.message)) << c.message;
    }
    Call("vertex_colour", {R(b), S("red"), R(1)});
    EXPECT_TRUE(Reported("VERTEX BUILDER: Illegal argument type"));
    // The half-written vertex is still the one being written.
    const SVertexBuffer* vb = VertexBuffer_Get((int)b);
    // Mask 1 means only the position is written, so the colour below completes the vertex and
    // vertex_end then succeeds.
    EXPECT_EQ(vb->writtenMask, 1u);
    EXPECT_FLOAT_EQ(FloatAt(vb->data), 1.0f);
    Real("vertex_colour", {R(b), R(0), R(1)});
    Real("vertex_end", {R(b)});
    EXPECT_TRUE(NothingReported());
    EXPECT_EQ(vb->vertexCount, 1);

    // Primitive 6 is refused, while 4 is the one the draw tests in this file submit with.
    Call("vertex_submit", {R(b), R(6), R(-1)});
    EXPECT_TRUE(Reported("vertex_submit: Primitive type error."));
    Call("vertex_submit", {R(b), R(4), S("tex")});
    EXPECT_TRUE(Reported("vertex_submit: Illegal argument type"));
}

TEST_F(VertexBufferTest, AFullBlockGrowsAndKeepsItsVertices)
{
    // A 3D position is 12 bytes, so 100 vertices need 1200 bytes, more than the 256 the buffer
    // starts with.
    const int fmt = Format({"vertex_format_add_position_3d"});
    const double b = Real("vertex_create_buffer_ext", {R(256)});
    Real("vertex_begin", {R(b), R(fmt)});
    for (int i = 0; i < 100; ++i) Real("vertex_position_3d", {R(b), R(i), R(-i), R(i * 0.5)});
    Real("vertex_end", {R(b)});
    EXPECT_TRUE(NothingReported());
    const SVertexBuffer* vb = VertexBuffer_Get((int)b);
    EXPECT_EQ(vb->vertexCount, 100);
    // Each growth adds half the old size, rounded down, plus one 12-byte vertex; for example 921 +
    // 460 + 12 = 1393.
    EXPECT_GE(vb->capacity, 1200u);
    // 256 bytes hold 21 whole vertices (252 bytes), so vertex 21 is the first written after a
    // growth. Checking 21 and 22 shows the copy kept the data on both sides of it.
    for (int i : {0, 21, 22, 99}) {
        EXPECT_FLOAT_EQ(FloatAt(vb->data + 12 * i), (float)i) << i;
        EXPECT_FLOAT_EQ(FloatAt(vb->data + 12 * i + 8), i * 0.5f) << i;
    }
    // Growth is by half plus a vertex: 256 -> 396 -> 606 -> 921 -> 1393.
    EXPECT_EQ(vb->capacity, 1393u);
}

// The same buffer is submitted twice, first as written and then frozen. Freezing frees the byte
// data but must draw the same pixels, and afterwards the buffer can be counted and measured but
// not begun, frozen again or kept after delete.
TEST_F(VertexBufferTest, SubmittedAndFrozenBuffersDrawTheSamePixels)
{
    const int fmt = Format({"vertex_format_add_position", "vertex_format_add_colour"});
    const double b = Real("vertex_create_buffer", {});
    Real("vertex_begin", {R(b), R(fmt)});
    WriteQuad(b, 8, 8, 24, 20, 0x0000FF);
    Real("vertex_end", {R(b)});

    for (bool frozen : {false, true}) {
        // Clearing before each submit means the frozen draw is checked on its own pixels, not on
        // those left by the first draw.
        GR_D3D_Clear(0, 1.0f, 0, 1);
        Real("vertex_submit", {R(b), R(4), R(-1)});
        EXPECT_TRUE(NothingReported());
        EXPECT_EQ(Compare([](float x, float y) {
                      return x > 8 && x < 24 && y > 8 && y < 20 ? 0xFFFF0000u : 0u;
                  }),
                  0)
            << (frozen ? "frozen" : "submitted");
        if (!frozen) {
            Real("vertex_freeze", {R(b)});
            EXPECT_TRUE(NothingReported());
            ASSERT_EQ(VertexBuffer_Get((int)b)->frozen, 1);
            EXPECT_EQ(VertexBuffer_Get((int)b)->data, nullptr);
        }
    }
    // Frozen: counted and measured, never written or frozen again.
    EXPECT_EQ(Real("vertex_get_number", {R(b)}), 6);
    EXPECT_EQ(Real("vertex_get_buffer_size", {R(b)}), 32768);
    Call("vertex_begin", {R(b), R(fmt)});
    EXPECT_TRUE(Reported("vertex_begin: Illegal vertex buffer specified."));
    Call("vertex_freeze", {R(b)});
    EXPECT_TRUE(Reported("vertex_freeze: Illegal vertex buffer specified."));
    // Delete returns -1 here, and the buffer is gone afterwards.
    EXPECT_EQ(Real("vertex_delete_buffer", {R(b)}), -1);
    EXPECT_EQ(VertexBuffer_Get((int)b), nullptr);
}

TEST_F(VertexBufferTest, ATextureArgumentTexturesTheSubmittedVertices)
{
    // The 4 by 4 quadrant texture is stretched over a 16 by 16 quad, so each texel covers 4 by 4
    // pixels, and the pixels at 2 and 13 fall inside each quadrant.
    const int tex = MakeTexture(4, 4, Quadrants());
    const int fmt = Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_textcoord"});
    const double b = Real("vertex_create_buffer", {});
    Real("vertex_begin", {R(b), R(fmt)});
    const float p[6][4] = {{0, 0, 0, 0}, {16, 0, 1, 0}, {0, 16, 0, 1}, {16, 0, 1, 0}, {16, 16, 1, 1}, {0, 16, 0, 1}};
    for (auto& v : p) {
        Real("vertex_position", {R(b), R(v[0]), R(v[1])});
        // Opaque white vertices leave the texture's own colours as the drawn result.
        Real("vertex_argb", {R(b), R(4294967295.0)});
        Real("vertex_texcoord", {R(b), R(v[2]), R(v[3])});
    }
    Real("vertex_end", {R(b)});
    // A texture id as the third argument, where the other submits in this file pass -1.
    Real("vertex_submit", {R(b), R(4), R(tex)});
    EXPECT_TRUE(NothingReported());
    auto px = Read();
    EXPECT_EQ(px[2 * W + 2], 0xFFFF0000u);   // red quadrant
    EXPECT_EQ(px[2 * W + 13], 0xFF00FF00u);  // green
    EXPECT_EQ(px[13 * W + 2], 0xFF0000FFu);  // blue
    EXPECT_EQ(px[13 * W + 13], 0xFFFFFFFFu); // white
}

TEST_F(VertexBufferTest, ReleaseModeWritersAppendWithoutChecksUntilChecksReturn)
{
    Real("vertex_format_begin", {});
    Real("vertex_format_add_position", {});
    // Position (8 bytes) plus this 4-byte custom element gives a 12-byte stride, which the byte
    // counts below assume.
    Real("vertex_format_add_custom", {R(6), R(5)});
    const int f2 = (int)Real("vertex_format_end", {});
    ASSERT_NE(VertexFormat_Get(f2), nullptr);
    EXPECT_TRUE(NothingReported());

    const double b = Real("vertex_create_buffer_ext", {R(256)});
    Real("vertex_begin", {R(b), R(f2)});
    // Switches to the release-mode writers, which append without checking the buffer, the element
    // or the order.
    VertexBuffer_BindWriters(false);
    const SVertexBuffer* vb = VertexBuffer_Get((int)b);
    for (int i = 0; i < 30; ++i) {
        Real("vertex_position", {R(b), R(i), R(1)});
        const int before = vb->writePosition;
        // 257 is stored as byte 0x01 and -1 as 0xFF, giving the word 0xFF030201 seen at the last
        // vertex.
        Real("vertex_ubyte4", {R(b), R(257), R(2), R(3), R(-1)});
        EXPECT_EQ(vb->writePosition, before + 4);
    }
    Real("vertex_position", {R(99), R(0), R(0)}); // no such buffer: ignored
    EXPECT_EQ(vb->vertexCount, 30);
    // 30 vertices of 12 bytes give 360, past the 256 the buffer started with, so it grew in
    // release mode too.
    EXPECT_EQ(vb->writePosition, 360);
    EXPECT_GE(vb->capacity, 360u);
    EXPECT_EQ(WordAt(vb->data + 12 * 29 + 8), 0xFF030201u);
    EXPECT_FLOAT_EQ(FloatAt(vb->data + 12 * 29), 29.0f);
    EXPECT_TRUE(NothingReported());

    // The checked writers are bound again, so the same unknown buffer is now reported.
    VertexBuffer_BindWriters(true);
    Real("vertex_position", {R(99), R(0), R(0)});
    EXPECT_TRUE(Reported("VERTEX BUILDER: Illegal vertex buffer specified."));
}

TEST_F(VertexBufferTest, ReleaseModeWritersReadIntegersAsNumbersAndReportOtherKinds)
{
    const int fmt = Format({"vertex_format_add_position", "vertex_format_add_colour"});
    // idle must be index 0. If integer arguments were read as a real's bytes the index could come
    // out as 0, and writes would land in idle, whose write position is checked at the end.
    const double idle = Real("vertex_create_buffer", {}); // index 0: not being written
    const double b = Real("vertex_create_buffer", {});
    ASSERT_EQ(idle, 0);
    Real("vertex_begin", {R(b), R(fmt)});
    VertexBuffer_BindWriters(false);
    struct Case {
        TestValue index, x, colour;
        float storedX;
        uint32_t storedColour;
        const char* report; // null: none
    };
    const Case cases[] = {
        {R(b), R(2.5), R(0x0000FF), 2.5f, 0xFFFF0000u, nullptr},
        // The bytes of an integer are not a real's: 1 as an index is not 0.
        {I64(1), I64(5), I64(0x00FF00), 5.0f, 0xFF00FF00u, nullptr},
        {I32(1), I32(-7), I32(0xFF0000), -7.0f, 0xFF0000FFu, nullptr},
        {R(b), S("x"), R(0), 0.0f, 0xFF000000u, "vertex_position argument 2 incorrect type expecting a Number"},
    };
    const SVertexBuffer* vb = VertexBuffer_Get((int)b);
    for (const Case& c : cases) {
        const int at = vb->writePosition;
        Call("vertex_position", {c.index, c.x, R(1)});
        if (c.report) EXPECT_TRUE(Reported(c.report)) << c.report;
        else EXPECT_TRUE(NothingReported()) << c.storedX;
        Call("vertex_colour", {c.index, c.colour, R(1)});
        ASSERT_EQ(vb->writePosition, at + 12) << c.storedX;
        EXPECT_FLOAT_EQ(FloatAt(vb->data + at), c.storedX);
        EXPECT_FLOAT_EQ(FloatAt(vb->data + at + 4), 1.0f);
        EXPECT_EQ(WordAt(vb->data + at + 8), c.storedColour) << c.storedX;
    }
    // All four cases count as vertices, the reported one included.
    EXPECT_EQ(vb->vertexCount, 4);
    EXPECT_EQ(VertexBuffer_Get((int)idle)->writePosition, 0);
    // The checked writers are put back before the test ends.
    VertexBuffer_BindWriters(true);
}

TEST_F(VertexBufferTest, BuffersMadeFromByteBuffersAreFinishedAtOnce)
{
    // A 3D position (12 bytes), a colour (4) and a texcoord (8) make the 24-byte stride.
    const int fmt = Format({"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_textcoord"});
    ASSERT_EQ(VertexFormat_Get(fmt)->m_Stride, 24);
    const int bytes = BufferTable_Create(100, 0, 1);
    IBuffer* source = BufferTable_Get(bytes);
    uint8_t pattern[100];
    for (int i = 0; i < 100; ++i) pattern[i] = (uint8_t)(i + 1);
    source->WriteBytes(pattern, 1, 100);
    ASSERT_EQ(source->GetUsedSize(), 100);

    // The whole 100 used bytes are copied. 100 / 24 gives 4 whole vertices, the trailing 4 bytes
    // are kept in writePosition, and the capacity is 256.
    const double b = Real("vertex_create_buffer_from_buffer", {R(bytes), R(fmt)});
    ASSERT_GE(b, 0);
    const SVertexBuffer* vb = VertexBuffer_Get((int)b);
    EXPECT_EQ(vb->vertexCount, 4);
    EXPECT_EQ(vb->capacity, 256u);
    EXPECT_EQ(vb->writePosition, 100);
    EXPECT_EQ(std::memcmp(vb->data, pattern, 100), 0);
    EXPECT_EQ(vb->format, fmt);

    // The ext form: exactly stride x count bytes from an offset.
    const double e = Real("vertex_create_buffer_from_buffer_ext", {R(bytes), R(fmt), R(24), R(2)});
    const SVertexBuffer* ve = VertexBuffer_Get((int)e);
    EXPECT_EQ(ve->capacity, 48u);
    EXPECT_EQ(ve->vertexCount, 2);
    EXPECT_EQ(ve->data[0], 25);
    EXPECT_EQ(ve->data[47], 72);
    EXPECT_TRUE(NothingReported());

    struct Case {
        const char* name;
        std::vector<double> args;
        const char* message;
    } cases[] = {
        {"vertex_create_buffer_from_buffer", {99, (double)fmt}, "vertex_create_buffer_from_buffer: specified buffer doesn't exists"},
        {"vertex_create_buffer_from_buffer", {(double)bytes, 5}, "vertex_create_buffer_from_buffer: specified vertex format doesn't exist"},
        {"vertex_create_buffer_from_buffer", {(double)bytes}, "vertex_create_buffer_from_buffer: Illegal argument count"},
        {"vertex_create_buffer_from_buffer_ext", {(double)bytes, (double)fmt, 0, -3},
         "vertex_create_buffer_from_buffer_ext: could not create vertex buffer"},
    };
    // Every failure gives -1 together with its own report.
    for (const Case& c : cases) {
        std::vector<TestValue> args;
        for (double d : c.args) args.push_back(R(d));
        EXPECT_EQ(Real(c.name, args), -1) << c.message;
        EXPECT_TRUE(Reported(c.message)) << c.message;
    }

    // The copy is what the byte-buffer side reads back.
    SVertexBufferBytes out;
    ASSERT_TRUE(VertexBuffer_GetBytes((int)b, &out));
    EXPECT_EQ(out.stride, 24);
    EXPECT_EQ(out.vertexCount, 4);
    EXPECT_FALSE(out.frozen);
    EXPECT_FALSE(VertexBuffer_GetBytes(12345, &out));
}

TEST_F(VertexBufferTest, ADeletedFormatLeavesItsBuffersUndrawnButSafe)
{
    const int fmt = Format({"vertex_format_add_position", "vertex_format_add_colour"});
    // The six vertices take 72 bytes of a 256-byte block.
    const double b = Real("vertex_create_buffer_ext", {R(256)});
    Real("vertex_begin", {R(b), R(fmt)});
    WriteQuad(b, 0, 0, 10, 10, 0xFFFFFF);
    Real("vertex_end", {R(b)});
    Real("vertex_format_delete", {R(fmt)});
    // A much wider format takes the freed id: the old vertices are never
    // read past their block.
    Real("vertex_format_begin", {});
    // 32 custom elements of type 4, usage 1 make a 512-byte stride, 16 bytes each, and take the
    // freed id of fmt.
    for (int i = 0; i < 32; ++i) Real("vertex_format_add_custom", {R(4), R(1)});
    const int huge = (int)Real("vertex_format_end", {});
    ASSERT_EQ(huge, fmt);
    ASSERT_EQ(VertexFormat_Get(huge)->m_Stride, 512);
    EXPECT_TRUE(NothingReported());
    GR_D3D_Clear(0, 1.0f, 0, 1);
    // No pixels are checked here, only that the vertex count times the new stride still fits
    // inside the 256-byte block.
    Real("vertex_submit", {R(b), R(4), R(-1)});
    SVertexBufferBytes out;
    ASSERT_TRUE(VertexBuffer_GetBytes((int)b, &out));
    EXPECT_LE((int64_t)out.vertexCount * out.stride, 256);
}

} // namespace
