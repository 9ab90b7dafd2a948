// A surface freed while the drawing still holds it. A view that draws into a
// surface sets it as the target for the room's drawing and undoes that set
// afterwards; a script that frees the surface in its draw event undoes the
// set itself (the free of a target undoes one set), and the view then must
// not undo another: that one is the application surface's, and the views
// after it would draw past it, straight onto the back buffer. Beside it the
// same room without the free, and a surface freed inside a script's own set,
// whose draws after the free go into the target set before it, and vertices
// submitted with a surface's texture just before it is freed.
#include "GameBuilder.h"

namespace {

using namespace e2e;

// A 200 x 100 room with two views side by side: view 0 shows the left half
// and draws into the surface `s` (made in the creation code), view 1 shows
// the right half in its port on the application surface.
int32_t TwoViewRoom(GameBuilder& b)
{
    b.game.general->width = 200;
    b.game.general->height = 100;
    const int32_t room = b.Room("rm", std::nullopt);
    fwpack::Room& r = b.game.rooms[(size_t)room];
    r.width = 200;
    r.height = 100;
    r.flags = 1;  // views on
    for (int i = 0; i < 2; ++i) {
        fwpack::RoomView v;
        v.visible = true;
        v.xview = 100 * i, v.yview = 0, v.wview = 100, v.hview = 100;
        v.xport = 100 * i, v.yport = 0, v.wport = 100, v.hport = 100;
        r.views.push_back(v);
    }
    return room;
}

void ViewSurfaceGame(GameBuilder& b, bool freeInDraw)
{
    const int a = b.Object("obj_viewer");
    b.On(a, EVENT_CREATE, 0, R"(
        f = 0;
        s = surface_create(100, 100);
        view_surface_id[0] = s;)");
    b.On(a, EVENT_STEP, 0, R"(
        f += 1;
        if (f == 3) {
            show_debug_message("view 1 " + string(surface_getpixel(application_surface, 120, 20))
                + " exists " + string(surface_exists(s)));
            if (surface_exists(s)) surface_free(s);
            view_surface_id[0] = -1;
        }
        if (f == 4) game_end();)");
    b.On(a, EVENT_DRAW, ev_draw_normal, std::string(R"(
        if (f == 2 && view_current == 0) {)") + (freeInDraw ? "surface_free(s);" : "") + R"(}
        if (f == 2 && view_current == 1) {
            draw_set_colour(c_red);
            draw_rectangle(100, 0, 150, 50, false);
        })");
    b.Place(TwoViewRoom(b), a, 0, 0);
}

void ViewSurfaceFreedInItsDraw(GameBuilder& b) { ViewSurfaceGame(b, true); }
void ViewSurfaceKept(GameBuilder& b) { ViewSurfaceGame(b, false); }

void TargetFreedInsideItsSet(GameBuilder& b)
{
    const int a = b.Object("obj_setter");
    b.On(a, EVENT_DRAW, ev_draw_normal, R"(
        dest = surface_create(20, 20);
        s = surface_create(20, 20);
        surface_set_target(dest);
        draw_clear(c_black);
        surface_set_target(s);
        draw_clear(c_blue);
        surface_free(s);
        draw_set_colour(c_red);
        draw_rectangle(0, 0, 10, 10, false);
        surface_reset_target();
        show_debug_message("dest " + string(surface_getpixel(dest, 5, 5)) + " " + string(surface_getpixel(dest, 15, 15))
            + " freed " + string(surface_exists(s)));
        surface_free(dest);
        game_end();)");
    b.Place(b.Room("rm", std::nullopt), a, 0, 0);
}

// The same with the freed surface on the second target slot, which is set
// without a level of its own: the free lets go of that slot only, the draws
// after it still go into the first slot's target and the script's reset
// undoes that target's set. Before, the free undid the first slot's set, the
// draws went past it, and the script's reset undid the application surface's.
void SecondSlotFreedInsideItsSet(GameBuilder& b)
{
    const int a = b.Object("obj_setter");
    b.On(a, EVENT_DRAW, ev_draw_normal, R"(
        dest = surface_create(20, 20);
        s = surface_create(20, 20);
        surface_set_target(dest);
        draw_clear(c_black);
        surface_set_target_ext(1, s);
        surface_free(s);
        draw_set_colour(c_red);
        draw_rectangle(0, 0, 10, 10, false);
        show_debug_message("reset " + string(surface_reset_target()) + " dest " + string(surface_getpixel(dest, 5, 5))
            + " freed " + string(surface_exists(s)));
        surface_free(dest);
        game_end();)");
    b.Place(b.Room("rm", std::nullopt), a, 0, 0);
}

// Vertices submitted with a surface's texture wait in the batch; the surface
// freed before they are drawn has them drawn first, from its texture.
void SubmittedThenFreed(GameBuilder& b)
{
    const int a = b.Object("obj_submitter");
    b.On(a, EVENT_DRAW, ev_draw_normal, R"(
        vertex_format_begin();
        vertex_format_add_position();
        vertex_format_add_colour();
        vertex_format_add_textcoord();
        fmt = vertex_format_end();
        vb = vertex_create_buffer();
        vertex_begin(vb, fmt);
        vertex_position(vb, 0, 0); vertex_colour(vb, c_white, 1); vertex_texcoord(vb, 0, 0);
        vertex_position(vb, 10, 0); vertex_colour(vb, c_white, 1); vertex_texcoord(vb, 1, 0);
        vertex_position(vb, 0, 10); vertex_colour(vb, c_white, 1); vertex_texcoord(vb, 0, 1);
        vertex_end(vb);
        src = surface_create(8, 8);
        surface_set_target(src);
        draw_clear(c_lime);
        surface_reset_target();
        dest = surface_create(20, 20);
        surface_set_target(dest);
        draw_clear(c_black);
        vertex_submit(vb, pr_trianglelist, surface_get_texture(src));
        surface_free(src);
        surface_reset_target();
        show_debug_message("dest " + string(surface_getpixel(dest, 2, 2)));
        surface_free(dest);
        vertex_delete_buffer(vb);
        vertex_format_delete(fmt);
        game_end();)");
    b.Place(b.Room("rm", std::nullopt), a, 0, 0);
}

// A surface's texture bound at sampler stages by the script, the surface
// freed: the stages keep the device's texture until they are bound again, and
// the drawing after the free (untextured, then from a new surface) is right.
void StageBoundThenFreed(GameBuilder& b)
{
    const int a = b.Object("obj_stager");
    b.On(a, EVENT_DRAW, ev_draw_normal, R"(
        src = surface_create(8, 8);
        tex = surface_get_texture(src);
        texture_set_stage(0, tex);
        texture_set_stage(1, tex);
        surface_free(src);
        dest = surface_create(20, 20);
        surface_set_target(dest);
        draw_clear(c_black);
        draw_set_colour(c_red);
        draw_rectangle(0, 0, 9, 9, false);
        spare = surface_create(8, 8);
        surface_set_target(spare);
        draw_clear(c_blue);
        surface_reset_target();
        draw_surface(spare, 10, 10);
        surface_reset_target();
        show_debug_message("dest " + string(surface_getpixel(dest, 4, 4)) + " "
            + string(surface_getpixel(dest, 14, 14)));
        surface_free(spare);
        surface_free(dest);
        game_end();)");
    b.Place(b.Room("rm", std::nullopt), a, 0, 0);
}

// A primitive begun with a sprite's texture (a page entry of the sprite's
// own), the sprite deleted between its vertices: the vertices after the
// delete are still placed on the page the primitive was begun with, and the
// primitive ends without reading the freed entry. In 2D and in 3D.
void PrimitiveGame(GameBuilder& b, bool threeD)
{
    const int a = b.Object("obj_primitive");
    const std::string prefix = threeD ? "d3d_" : "draw_";
    // A vertex at x, y with texture coordinates u, v (at z 0 in 3D).
    auto vertex = [&](const std::string& xy, const std::string& uv) {
        return (threeD ? "d3d_vertex_texture(" + xy + ", 0, " : "draw_vertex_texture(" + xy + ", ") + uv + ");\n";
    };
    b.On(a, EVENT_DRAW, ev_draw_normal,
         "src = surface_create(8, 8);\n"
         "surface_set_target(src);\n"
         "draw_clear(c_lime);\n"
         "surface_reset_target();\n"
         "spr = sprite_create_from_surface(src, 0, 0, 8, 8, false, false, 0, 0);\n"
         "surface_free(src);\n"
         "dest = surface_create(20, 20);\n"
         "surface_set_target(dest);\n"
         "draw_clear(c_black);\n"
         "draw_set_colour(c_white);\n" +
             prefix + "primitive_begin_texture(pr_trianglelist, sprite_get_texture(spr, 0));\n" +
             vertex("0, 0", "0, 0") + vertex("16, 0", "1, 0") + "sprite_delete(spr);\n" + vertex("0, 16", "0, 1") +
             prefix + "primitive_end();\n"
             "surface_reset_target();\n"
             "show_debug_message(\"drawn \" + string(surface_getpixel(dest, 3, 3) != 0)"
             " + \" outside \" + string(surface_getpixel(dest, 15, 15)));\n"
             "surface_free(dest);\n"
             "game_end();\n");
    b.Place(b.Room("rm", std::nullopt), a, 0, 0);
}

void PrimitiveSpriteDeleted(GameBuilder& b) { PrimitiveGame(b, false); }
void Primitive3DSpriteDeleted(GameBuilder& b) { PrimitiveGame(b, true); }

const GameCase kCases[] = {
    {"ViewSurfaceFreedInItsDraw", ViewSurfaceFreedInItsDraw, {"view 1 255 exists 0"}},
    {"ViewSurfaceKept", ViewSurfaceKept, {"view 1 255 exists 1"}},
    {"TargetFreedInsideItsSet", TargetFreedInsideItsSet, {"dest 255 0 freed 0"}},
    {"SecondSlotFreedInsideItsSet", SecondSlotFreedInsideItsSet, {"reset 1 dest 255 freed 0"}},
    {"SubmittedThenFreed", SubmittedThenFreed, {"dest 65280"}},
    {"StageBoundThenFreed", StageBoundThenFreed, {"dest 255 16711680"}},
    {"PrimitiveSpriteDeleted", PrimitiveSpriteDeleted, {"drawn 1 outside 0"}},
    {"Primitive3DSpriteDeleted", Primitive3DSpriteDeleted, {"drawn 1 outside 0"}},
};

class SurfaceFreedWhileHeld : public ::testing::TestWithParam<GameCase> {};
TEST_P(SurfaceFreedWhileHeld, TheDrawingGoesOnIntoTheRightTarget) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(SurfaceFreedE2E, SurfaceFreedWhileHeld, ::testing::ValuesIn(kCases), CaseName);

} // namespace
