// Vertex buffers written by a game in release mode (the unchecked vertex
// writers): 64-bit integers as the buffer index and as values land as the
// numbers they are, in the buffer they name, like the reals beside them.
#include "GameBuilder.h"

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

} // namespace
