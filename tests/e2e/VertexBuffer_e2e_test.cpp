// Vertex buffers written by a game in release mode (the unchecked vertex
// writers): 64-bit integers as the buffer index and as values land as the
// numbers they are, in the buffer they name, like the reals beside them.
// And a primitive too short to draw anything followed by a whole triangle,
// through each way a game draws vertices: the triangle is drawn.
#include "GameBuilder.h"

#include <string>
#include <vector>

namespace {

TEST(VertexBufferE2E, ReleaseModeWritersTakeIntegersAsNumbers)
{
    e2e::GameBuilder b;
    const int32_t obj = b.Object("obj_writer");
    b.On(obj, EVENT_CREATE, 0,
         "vertex_format_begin();\n"
         "vertex_format_add_position();\n"
         "vertex_format_add_colour();\n"
         "fmt = vertex_format_end();\n"
         "first = vertex_create_buffer();\n"
         "vb = vertex_create_buffer();\n"
         "vertex_begin(vb, fmt);\n"
         "fwl_release_mode(true);\n"
         "vertex_position(int64(vb), int64(5), 7.5);\n"
         "vertex_colour(vb, int64(255), int64(1));\n"
         "vertex_position(vb, 6, int64(-3));\n"
         "vertex_argb(int64(vb), int64(4278190335));\n"
         "fwl_release_mode(false);\n"
         "vertex_end(vb);\n"
         "show_debug_message(\"vertices \" + string(vertex_get_number(first)) + \" \"\n"
         "  + string(vertex_get_number(vb)));\n"
         "f32 = 8; u32 = 5;\n"
         "buf = buffer_create_from_vertex_buffer(vb, 0, 1);\n"
         "show_debug_message(\"first \" + string(buffer_peek(buf, 0, f32)) + \" \"\n"
         "  + string(buffer_peek(buf, 4, f32)) + \" \" + string(buffer_peek(buf, 8, u32)));\n"
         "show_debug_message(\"second \" + string(buffer_peek(buf, 12, f32)) + \" \"\n"
         "  + string(buffer_peek(buf, 16, f32)) + \" \" + string(buffer_peek(buf, 20, u32)));\n"
         "room_goto(rm_end);\n");
    const int32_t room = b.Room("rm_first", std::nullopt);
    b.Place(room, obj, 0, 0);
    b.Room("rm_end", std::string("show_debug_message(\"done\");"));

    e2e::RunOutcome r = b.Run();
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    // Both vertices in the second buffer; the colour red at full alpha
    // (0xFFFF0000), the second colour stored as given.
    EXPECT_EQ(e2e::Lines(r.output), (std::vector<std::string>{"vertices 0 2", "first 5 7.50 4294901760",
                                                              "second 6 -3 4278190335", "done"}))
        << r.output << r.err;
}

// How the game hands its vertices over.
enum class DrawPath { VertexBuffer, Builder2D, Builder3D, Model };

// A first primitive of `count` red vertices of `kind`, then a lime triangle
// (0, 0), (24, 0), (0, 24) as a triangle list, both drawn the same way into
// a black 32 x 32 surface. The first primitive's vertices are taken in turn
// from (20, 20), (31, 20), (20, 31), (31, 31): three or four of them make a
// red triangle over (22, 22).
struct ShortPrimitiveCase {
    const char* name;
    DrawPath path;
    const char* kind;
    int count;
    std::vector<std::string> args; // the runner's switches
    const char* expected;          // "first <pixel at 22, 22> full <pixel at 4, 12>"
};

// The vertex calls of one primitive for the path, each vertex "x, y, colour".
std::string Vertices(DrawPath path, const std::string& target, const std::vector<std::string>& vertices)
{
    std::string out;
    for (const std::string& v : vertices) {
        switch (path) {
        case DrawPath::VertexBuffer: {
            const size_t comma = v.rfind(',');
            out += "vertex_position(" + target + ", " + v.substr(0, comma) + "); vertex_colour(" + target + "," +
                   v.substr(comma + 1) + ", 1);\n";
            break;
        }
        case DrawPath::Builder2D: out += "draw_vertex_colour(" + v + ", 1);\n"; break;
        case DrawPath::Builder3D: {
            const size_t comma = v.rfind(',');
            out += "d3d_vertex_colour(" + v.substr(0, comma) + ", 0," + v.substr(comma + 1) + ", 1);\n";
            break;
        }
        case DrawPath::Model: {
            const size_t comma = v.rfind(',');
            out += "d3d_model_vertex_colour(m, " + v.substr(0, comma) + ", 0," + v.substr(comma + 1) + ", 1);\n";
            break;
        }
        }
    }
    return out;
}

std::string ShortPrimitiveGame(const ShortPrimitiveCase& c)
{
    static const char* const kCorners[4] = {"20, 20, c_red", "31, 20, c_red", "20, 31, c_red", "31, 31, c_red"};
    const std::vector<std::string> first(kCorners, kCorners + c.count);
    const std::vector<std::string> full = {"0, 0, c_lime", "24, 0, c_lime", "0, 24, c_lime"};
    const std::string kind = c.kind;
    std::string before, draw;
    switch (c.path) {
    case DrawPath::VertexBuffer:
        before = "vertex_format_begin(); vertex_format_add_position(); vertex_format_add_colour();\n"
                 "fmt = vertex_format_end();\n"
                 "first = vertex_create_buffer(); vertex_begin(first, fmt);\n" +
                 Vertices(c.path, "first", first) +
                 "vertex_end(first);\n"
                 "full = vertex_create_buffer(); vertex_begin(full, fmt);\n" +
                 Vertices(c.path, "full", full) + "vertex_end(full);\n";
        draw = "vertex_submit(first, " + kind + ", -1);\nvertex_submit(full, pr_trianglelist, -1);\n";
        break;
    case DrawPath::Builder2D:
        draw = "draw_primitive_begin(" + kind + ");\n" + Vertices(c.path, "", first) +
               "draw_primitive_end();\ndraw_primitive_begin(pr_trianglelist);\n" + Vertices(c.path, "", full) +
               "draw_primitive_end();\n";
        break;
    case DrawPath::Builder3D:
        draw = "d3d_primitive_begin(" + kind + ");\n" + Vertices(c.path, "", first) +
               "d3d_primitive_end();\nd3d_primitive_begin(pr_trianglelist);\n" + Vertices(c.path, "", full) +
               "d3d_primitive_end();\n";
        break;
    case DrawPath::Model:
        before = "m = d3d_model_create();\nd3d_model_primitive_begin(m, " + kind + ");\n" +
                 Vertices(c.path, "", first) + "d3d_model_primitive_end(m);\nd3d_model_primitive_begin(m, pr_trianglelist);\n" +
                 Vertices(c.path, "", full) + "d3d_model_primitive_end(m);\n";
        draw = "d3d_model_draw(m, 0, 0, 0, -1);\n";
        break;
    }
    return before +
           "s = surface_create(32, 32);\n"
           "surface_set_target(s);\n"
           "draw_clear(c_black);\n"
           "draw_set_colour(c_white);\n" +
           draw +
           "surface_reset_target();\n"
           "show_debug_message(\"first \" + string(surface_getpixel(s, 22, 22)) + \" full \"\n"
           "  + string(surface_getpixel(s, 4, 12)));\n"
           "surface_free(s);\n"
           "game_end();\n";
}

// A primitive of fewer vertices than its kind needs draws nothing and leaves
// nothing behind: a vertex buffer left the batch's memory locked, so the
// next buffer of the same format was written after it and drawn from its
// start; the builders and models put the lone vertices in front of the
// triangle's in the same list. Three vertices, or one too many, are the
// nearest primitives that draw. (A colour given to a 3D vertex carries bit 0
// set, the mark of a colour of its own: lime reads 65281 there.)
const ShortPrimitiveCase kShortPrimitiveCases[] = {
    {"VertexBufferTwoVertexList", DrawPath::VertexBuffer, "pr_trianglelist", 2, {}, "first 0 full 65280"},
    {"VertexBufferTwoVertexStrip", DrawPath::VertexBuffer, "pr_trianglestrip", 2, {}, "first 0 full 65280"},
    {"VertexBufferThreeVertexList", DrawPath::VertexBuffer, "pr_trianglelist", 3, {}, "first 255 full 65280"},
    {"VertexBufferTwoVertexListOneDrawPerBuffer", DrawPath::VertexBuffer, "pr_trianglelist", 2, {"-intel"},
     "first 0 full 65280"},
    {"Builder2DFourVertexList", DrawPath::Builder2D, "pr_trianglelist", 4, {}, "first 255 full 65280"},
    {"Builder2DThreeVertexList", DrawPath::Builder2D, "pr_trianglelist", 3, {}, "first 255 full 65280"},
    {"Builder3DTwoVertexList", DrawPath::Builder3D, "pr_trianglelist", 2, {}, "first 0 full 65281"},
    {"Builder3DFourVertexList", DrawPath::Builder3D, "pr_trianglelist", 4, {}, "first 255 full 65281"},
    {"Builder3DThreeVertexList", DrawPath::Builder3D, "pr_trianglelist", 3, {}, "first 255 full 65281"},
    {"ModelTwoVertexList", DrawPath::Model, "pr_trianglelist", 2, {}, "first 0 full 65281"},
    {"ModelThreeVertexList", DrawPath::Model, "pr_trianglelist", 3, {}, "first 255 full 65281"},
};

class ShortPrimitive : public ::testing::TestWithParam<ShortPrimitiveCase> {};

TEST_P(ShortPrimitive, TheTriangleAfterItIsDrawn)
{
    const ShortPrimitiveCase& c = GetParam();
    e2e::GameBuilder b;
    const int32_t obj = b.Object("obj_drawer");
    b.On(obj, EVENT_DRAW, ev_draw_normal, ShortPrimitiveGame(c));
    b.Place(b.Room("rm", std::nullopt), obj, 0, 0);
    e2e::RunOutcome r = b.Run(c.args);
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(e2e::Lines(r.output), (std::vector<std::string>{c.expected})) << ShortPrimitiveGame(c) << r.output << r.err;
}

INSTANTIATE_TEST_SUITE_P(VertexBatchE2E, ShortPrimitive, ::testing::ValuesIn(kShortPrimitiveCases),
                         [](const ::testing::TestParamInfo<ShortPrimitiveCase>& info) { return std::string(info.param.name); });

} // namespace
