// Making a texture between two draws from the same texture page: the page is
// drawn into a surface, a texture is made (a surface, a background, a sprite
// from a surface), the page is drawn again, and both copies are read back.
// The making must leave what the device has bound for drawing as it was.
#include "GameBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;


struct MakerCase {
    const char* name;
    const char* make;  // the statement that makes a texture
};

class TextureMaking : public ::testing::TestWithParam<MakerCase> {};

TEST_P(TextureMaking, LeavesTheNextDrawFromTheBoundPageAlone)
{
    GameBuilder b;
    int a = b.Object("obj_painter");
    b.On(a, EVENT_CREATE, 0, "done = false;");
    b.On(a, EVENT_DRAW, ev_draw_normal, std::string(R"(
        if (!done) {
            red = surface_create(8, 8);
            surface_set_target(red);
            draw_clear(c_red);
            surface_reset_target();
            canvas = surface_create(32, 32);
            surface_set_target(canvas);
            draw_clear(c_black);
            draw_surface(red, 0, 0);
            surface_reset_target();
            )") + GetParam().make + R"(;
            surface_set_target(canvas);
            draw_surface(red, 16, 0);
            surface_reset_target();
            show_debug_message("first " + string(surface_getpixel(canvas, 2, 2)));
            show_debug_message("second " + string(surface_getpixel(canvas, 18, 2)));
            done = true;
            room = rm_end;
        })");
    int r = b.Room("rm", std::nullopt);
    b.Room("rm_end", R"(show_debug_message("done");)");
    b.Place(r, a);
    RunOutcome out = b.Run();
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.output << out.err;
    // c_red is 255 as a colour value.
    EXPECT_EQ(Lines(out.output), (std::vector<std::string>{"first 255", "second 255", "done"})) << out.output;
}

INSTANTIATE_TEST_SUITE_P(
    Textures, TextureMaking,
    ::testing::Values(MakerCase{"SurfaceCreate", "surface_create(8, 8)"},
                      MakerCase{"BackgroundCreateColour", "background_create_colour(8, 8, c_blue)"},
                      MakerCase{"SpriteCreateFromSurface", "sprite_create_from_surface(canvas, 0, 0, 8, 8, false, false, 0, 0)"}),
    [](const ::testing::TestParamInfo<MakerCase>& info) { return std::string(info.param.name); });

} // namespace
