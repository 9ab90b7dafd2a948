// Buffers end to end: source-text games that save and load buffers
// asynchronously and react to the "Save-Load" event (other event 72) and its
// map, and games that save their state into a buffer and load it back.
//
// Kinds and types are written as numbers: 0 fixed, 1 grow; 1 u8, 3 u16,
// 5 u32; seek base 0 is the start.
#include "e2e/GameBuilder.h"

#include <cstdlib>
#include <string>

namespace {

using e2e::GameBuilder;
using e2e::GameCase;


// Each test process saves into a save area of its own.
class BufferE2E : public ::testing::TestWithParam<GameCase> {
protected:
    void SetUp() override
    {
        ASSERT_NE(mkdtemp(dir), nullptr);
        setenv("XDG_DATA_HOME", dir, 1);
    }
    void TearDown() override
    {
        std::string cleanup = std::string("rm -rf ") + dir;
        EXPECT_EQ(std::system(cleanup.c_str()), 0);
    }
    char dir[32] = "/tmp/fwbufe2eXXXXXX";
};

// The event's map as one line: whether "id" is the awaited request, then
// "status" and "error".
const char* const kReportEvent =
    "show_debug_message(\"event \" + string(ds_map_find_value(async_load, \"id\") == req) + \" status \""
    " + string(ds_map_find_value(async_load, \"status\")) + \" error \""
    " + string(ds_map_find_value(async_load, \"error\")));";

const GameCase kCases[] = {
    {"SaveThenLoadOutsideAGroup",
     [](GameBuilder& b) {
         int32_t ctl = b.Object("o_ctl");
         b.On(ctl, EVENT_CREATE, 0,
              "b = buffer_create(100, 0, 1);"
              "for (i = 0; i < 100; i += 1) buffer_write(b, 1, i);"
              "req = buffer_save_async(b, \"a.sav\", 0, 100);"
              // The file holds the bytes as they were at the call.
              "buffer_poke(b, 0, 1, 200);"
              "phase = 0;"
              "show_debug_message(\"request \" + string(req >= 0));");
         b.On(ctl, EVENT_OTHER, ev_save_load,
              std::string(kReportEvent) +
                  "if (phase == 0) {"
                  "  phase = 1;"
                  "  t = buffer_create(10, 0, 1);"
                  "  req = buffer_load_async(t, \"a.sav\", 0, -1);"
                  "} else if (phase == 1) {"
                  "  show_debug_message(\"size \" + string(buffer_get_size(t)) + \" first \""
                  "    + string(buffer_peek(t, 0, 1)) + \" last \" + string(buffer_peek(t, 99, 1)));"
                  "  phase = 2;"
                  "  buffer_poke(t, 0, 1, 42);"
                  "  req = buffer_load_async(t, \"missing.sav\", 0, -1);"
                  "} else {"
                  "  show_debug_message(\"unchanged \" + string(buffer_get_size(t)) + \" \" + string(buffer_peek(t, 0, 1)));"
                  "  room_goto(rm_end);"
                  "}");
         int32_t play = b.Room("rm_play", std::nullopt);
         b.Room("rm_end", std::string("show_debug_message(\"done\");"));
         b.Place(play, ctl);
     },
     {"request 1", "event 1 status 1 error 0", "event 1 status 1 error 0", "size 100 first 0 last 99",
      "event 1 status 0 error 0", "unchanged 100 42", "done"}},

    {"AGroupIsOneRequestInItsOwnFolder",
     [](GameBuilder& b) {
         int32_t ctl = b.Object("o_ctl");
         b.On(ctl, EVENT_CREATE, 0,
              "b = buffer_create(4, 0, 1);"
              "buffer_write(b, 5, 7);"
              "buffer_async_group_begin(\"slots\");"
              "r1 = buffer_save_async(b, \"one.sav\", 0, 4);"
              "r2 = buffer_save_async(b, \"two.sav\", 0, 2);"
              "r3 = buffer_save_async(b, \"three.sav\", 0, 1);"
              "req = buffer_async_group_end();"
              "show_debug_message(string(r1) + \" \" + string(r2) + \" \" + string(r3) + \" \" + string(req >= 0));"
              "phase = 0;");
         b.On(ctl, EVENT_OTHER, ev_save_load,
              std::string(kReportEvent) +
                  "if (phase == 0) {"
                  "  phase = 1;"
                  "  t = buffer_create(1, 1, 1);"
                  "  buffer_async_group_begin(\"slots\");"
                  "  buffer_load_async(t, \"one.sav\", 0, -1);"
                  "  buffer_load_async(t, \"two.sav\", 4, -1);"
                  "  buffer_load_async(t, \"three.sav\", 6, -1);"
                  "  req = buffer_async_group_end();"
                  "} else {"
                  "  show_debug_message(\"size \" + string(buffer_get_size(t)) + \" \" + string(buffer_peek(t, 0, 5))"
                  "    + \" \" + string(buffer_peek(t, 4, 3)) + \" \" + string(buffer_peek(t, 6, 1)));"
                  // The files are in the group's folder of the save area.
                  "  show_debug_message(\"two \" + string(buffer_get_size(buffer_load(\"slots/two.sav\"))));"
                  "  room_goto(rm_end);"
                  "}");
         int32_t play = b.Room("rm_play", std::nullopt);
         b.Room("rm_end", std::string("show_debug_message(\"done\");"));
         b.Place(play, ctl);
     },
     {"-1 -1 -1 1", "event 1 status 1 error 0", "event 1 status 1 error 0", "size 7 7 7 7", "two 2", "done"}},

    {"ABufferDeletedBeforeItsLoadIsNotTouched",
     [](GameBuilder& b) {
         int32_t ctl = b.Object("o_ctl");
         b.On(ctl, EVENT_CREATE, 0,
              "b = buffer_create(8, 0, 1);"
              "req = buffer_save_async(b, \"x.sav\", 0, 8);"
              "phase = 0;");
         b.On(ctl, EVENT_OTHER, ev_save_load,
              std::string(kReportEvent) +
                  "if (phase == 0) {"
                  "  phase = 1;"
                  "  t = buffer_create(8, 0, 1);"
                  "  req = buffer_load_async(t, \"x.sav\", 0, -1);"
                  "  buffer_delete(t);"
                  "} else room_goto(rm_end);");
         int32_t play = b.Room("rm_play", std::nullopt);
         b.Room("rm_end", std::string("show_debug_message(\"done\");"));
         b.Place(play, ctl);
     },
     {"event 1 status 1 error 0", "event 1 status 0 error 0", "done"}},

    // The new buffer takes the deleted one's id (and maybe its memory): the
    // load is for the deleted one and does not touch it.
    {"ABufferMadeInTheIdOfOneWhoseLoadIsPendingIsNotTouched",
     [](GameBuilder& b) {
         int32_t ctl = b.Object("o_ctl");
         b.On(ctl, EVENT_CREATE, 0,
              "b = buffer_create(8, 0, 1);"
              "buffer_fill(b, 0, 1, 5, 8);"
              "req = buffer_save_async(b, \"x.sav\", 0, 8);"
              "phase = 0;");
         b.On(ctl, EVENT_OTHER, ev_save_load,
              std::string(kReportEvent) +
                  "if (phase == 0) {"
                  "  phase = 1;"
                  "  t = buffer_create(8, 0, 1);"
                  "  req = buffer_load_async(t, \"x.sav\", 0, -1);"
                  "  buffer_delete(t);"
                  "  u = buffer_create(8, 0, 1);"
                  "  show_debug_message(\"same id \" + string(u == t));"
                  "} else {"
                  "  show_debug_message(\"untouched \" + string(buffer_peek(u, 0, 1)) + \" \" + string(buffer_peek(u, 7, 1)));"
                  "  room_goto(rm_end);"
                  "}");
         int32_t play = b.Room("rm_play", std::nullopt);
         b.Room("rm_end", std::string("show_debug_message(\"done\");"));
         b.Place(play, ctl);
     },
     {"event 1 status 1 error 0", "same id 1", "event 1 status 0 error 0", "untouched 0 0", "done"}},

    {"GameStateThroughABuffer",
     [](GameBuilder& b) {
         int32_t ctl = b.Object("o_ctl");
         b.On(ctl, EVENT_CREATE, 0, "n = 0;");
         b.On(ctl, EVENT_STEP, ev_step_normal,
              "if (path_exists(0)) {"
              "  show_debug_message(\"score \" + string(score) + \" read to \" + string(buffer_tell(b) == buffer_peek(c, 0, 5)));"
              "  room_goto(rm_end);"
              "} else if (n == 0) {"
              "  n = 1;"
              "  score = 10;"
              "  b = buffer_create(16, 1, 1);"
              // Buffers are not part of the state: c keeps where the stream ended.
              "  c = buffer_create(4, 0, 1);"
              "  buffer_write(b, 1, 9);"                        // the stream starts at the position
              "  game_save_buffer(b);"
              "  buffer_poke(c, 0, 5, buffer_tell(b));"
              "  show_debug_message(\"saved \" + string(buffer_tell(b) > 1));"
              "  score = 99;"
              "  buffer_seek(b, 0, 1);"
              "  game_load_buffer(b);"
              "  path_add();"
              "}");
         int32_t play = b.Room("rm_play", std::nullopt);
         b.Room("rm_end", std::string("show_debug_message(\"done\");"));
         b.Place(play, ctl);
     },
     {"saved 1", "score 10 read to 1", "done"}},
};

TEST_P(BufferE2E, Runs) { e2e::RunCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Buffers, BufferE2E, ::testing::ValuesIn(kCases), e2e::CaseName);

// A surface's pixels go into a buffer row by row (rows a gap apart, the gap
// left as it was) and from a buffer into a surface: a red 2 x 2 surface is
// read (blue, green, red, alpha: the texture's byte order), a lime one is
// read and written over the red one.
TEST(BufferSurfaceE2E, PixelsGoFromASurfaceIntoABufferAndBack)
{
    GameBuilder b;
    const int32_t painter = b.Object("fwl_painter");
    b.On(painter, EVENT_DRAW, ev_draw_normal, R"(
        red = surface_create(2, 2);
        surface_set_target(red); draw_clear(c_red); surface_reset_target();
        lime = surface_create(2, 2);
        surface_set_target(lime); draw_clear(c_lime); surface_reset_target();
        buf = buffer_create(24, 0, 1);
        buffer_fill(buf, 0, 1, 7, 24);
        buffer_get_surface(buf, red, 0, 0, 8);
        show_debug_message("row0 " + string(buffer_peek(buf, 0, 1)) + " " + string(buffer_peek(buf, 1, 1)) + " "
            + string(buffer_peek(buf, 2, 1)) + " " + string(buffer_peek(buf, 3, 1)));
        show_debug_message("gap " + string(buffer_peek(buf, 8, 1)) + " " + string(buffer_peek(buf, 15, 1)));
        show_debug_message("row1 " + string(buffer_peek(buf, 16, 1)) + " " + string(buffer_peek(buf, 19, 1)));
        small = buffer_create(8, 0, 1);
        buffer_get_surface(small, red, 0, 0, 0);
        show_debug_message("too small " + string(buffer_peek(small, 0, 1)));
        copy = buffer_create(32, 0, 1);
        buffer_get_surface(copy, lime, 0, 16, 0);
        buffer_set_surface(copy, red, 0, 16, 0);
        show_debug_message("written " + string(surface_getpixel(red, 0, 0)) + " " + string(surface_getpixel(red, 1, 1)));
        room = fwl_end;)");
    const int32_t room = b.Room("fwl_room", std::nullopt);
    b.Room("fwl_end", std::string("show_debug_message(\"done\");"));
    b.Place(room, painter);
    e2e::RunOutcome out = b.Run();
    ASSERT_TRUE(out.finished) << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.output << out.log;
    const std::vector<std::string> want = {"row0 0 0 255 255", "gap 7 7", "row1 0 255", "too small 0",
                                           "written 65280 65280", "done"};
    EXPECT_EQ(e2e::Lines(out.output), want) << out.output << out.log;
}

} // namespace
