// 3D models in a whole game: a model with a quad of its own colour and a quad
// that takes the draw colour, drawn into a surface each frame. The first draw
// replays the model through the 3D primitive builder and records it; the
// later ones play the recording, moved by the draw's offset and recoloured
// when the draw colour changed. Pixels are read back on both executors.
#include "GameBuilder.h"

namespace {

using namespace e2e;

void ModelGame(GameBuilder& b)
{
    const int a = b.Object("obj_modeller");
    b.On(a, EVENT_CREATE, 0, R"(
        surf = -1;
        f = 0;
        m = d3d_model_create();
        d3d_model_primitive_begin(m, pr_trianglelist);
        d3d_model_vertex_colour(m, 2, 2, 0, c_red, 1);
        d3d_model_vertex_colour(m, 10, 2, 0, c_red, 1);
        d3d_model_vertex_colour(m, 2, 10, 0, c_red, 1);
        d3d_model_vertex_colour(m, 10, 2, 0, c_red, 1);
        d3d_model_vertex_colour(m, 10, 10, 0, c_red, 1);
        d3d_model_vertex_colour(m, 2, 10, 0, c_red, 1);
        d3d_model_vertex(m, 20, 2, 0);
        d3d_model_vertex(m, 28, 2, 0);
        d3d_model_vertex(m, 20, 10, 0);
        d3d_model_vertex(m, 28, 2, 0);
        d3d_model_vertex(m, 28, 10, 0);
        d3d_model_vertex(m, 20, 10, 0);
        d3d_model_primitive_end(m);)");
    // Frame 0 records, frame 1 plays moved 4 pixels right, frame 2 plays in
    // another draw colour.
    b.On(a, EVENT_DRAW, ev_draw_normal, R"(
        if (!surface_exists(surf)) surf = surface_create(40, 20);
        var dx, colour;
        dx = 0;
        colour = c_white;
        if (f == 1) dx = 4;
        if (f == 2) colour = c_blue;
        surface_set_target(surf);
        draw_clear(c_black);
        draw_set_colour(colour);
        d3d_model_draw(m, dx, 0, 0, -1);
        surface_reset_target();
        show_debug_message(string(f) + " own " + string(surface_getpixel(surf, 6 + dx, 6))
            + " drawn " + string(surface_getpixel(surf, 24 + dx, 6))
            + " left " + string(surface_getpixel(surf, 3, 6))
            + " outside " + string(surface_getpixel(surf, 34, 15)));
        f += 1;
        if (f == 3) { d3d_model_destroy(m); game_end(); })");
    const int room = b.Room("rm", std::nullopt);
    b.Place(room, a, 0, 0);
}

// A model recorded with a surface's texture, then the surface freed in the
// same draw event and the model drawn again with the same texture value: the
// recording made for the freed texture goes and the model is recorded again
// without a texture (the quad in the draw colour). A new surface made next
// takes the freed texture id; the model drawn with it shows the new
// surface's colour, and the surface drawn itself too. Before, the old
// recording bound the freed texture record.
void ModelTextureFreedGame(GameBuilder& b)
{
    const int a = b.Object("obj_modeller");
    b.On(a, EVENT_CREATE, 0, R"(
        dest = -1;
        f = 0;
        m = d3d_model_create();
        d3d_model_primitive_begin(m, pr_trianglelist);
        d3d_model_vertex_texture(m, 2, 2, 0, 0, 0);
        d3d_model_vertex_texture(m, 10, 2, 0, 1, 0);
        d3d_model_vertex_texture(m, 2, 10, 0, 0, 1);
        d3d_model_vertex_texture(m, 10, 2, 0, 1, 0);
        d3d_model_vertex_texture(m, 10, 10, 0, 1, 1);
        d3d_model_vertex_texture(m, 2, 10, 0, 0, 1);
        d3d_model_primitive_end(m);)");
    b.On(a, EVENT_DRAW, ev_draw_normal, R"(
        if (!surface_exists(dest)) dest = surface_create(40, 20);
        draw_set_colour(c_white);
        if (f == 0) {
            src = surface_create(16, 16);
            surface_set_target(src);
            draw_clear(c_red);
            surface_reset_target();
            tex = surface_get_texture(src);
            surface_set_target(dest);
            draw_clear(c_black);
            d3d_model_draw(m, 0, 0, 0, tex);
            surface_reset_target();
            show_debug_message("recorded " + string(surface_getpixel(dest, 6, 6)));
        }
        if (f == 1) {
            surface_free(src);
            surface_set_target(dest);
            draw_clear(c_black);
            d3d_model_draw(m, 0, 0, 0, tex);
            surface_reset_target();
            show_debug_message("freed " + string(surface_getpixel(dest, 6, 6)));
            src2 = surface_create(16, 16);
            surface_set_target(src2);
            draw_clear(c_lime);
            surface_reset_target();
            tex2 = surface_get_texture(src2);
            surface_set_target(dest);
            draw_clear(c_black);
            d3d_model_draw(m, 0, 0, 0, tex2);
            draw_surface(src2, 20, 2);
            surface_reset_target();
            show_debug_message("same id " + string(tex2 == tex) + " new " + string(surface_getpixel(dest, 6, 6))
                + " surface " + string(surface_getpixel(dest, 24, 6)));
        }
        if (f == 2) {
            surface_set_target(dest);
            draw_clear(c_black);
            d3d_model_draw(m, 0, 0, 0, tex2);
            surface_reset_target();
            show_debug_message("again " + string(surface_getpixel(dest, 6, 6)));
            d3d_model_destroy(m);
            surface_free(src2);
            game_end();
        }
        f += 1;)");
    const int room = b.Room("rm", std::nullopt);
    b.Place(room, a, 0, 0);
}

// A vertex that takes the draw colour carries it with bit 0 cleared, the
// mark by which a recording finds the vertices to recolour: the drawn quad
// is white and blue with the low bit of their blue cleared (16711679 and
// 16646144); the quad of its own colour is exact red.
const GameCase kCases[] = {
    {"RecordedThenPlayedMovedAndRecoloured", ModelGame,
     {"0 own 255 drawn 16711679 left 255 outside 0", "1 own 255 drawn 16711679 left 0 outside 0",
      "2 own 255 drawn 16646144 left 255 outside 0"}},
    {"SurfaceTextureFreedThenNewSurface", ModelTextureFreedGame,
     {"recorded 255", "freed 16711679", "same id 1 new 65280 surface 65280", "again 65280"}},
};

class ModelOnScreen : public ::testing::TestWithParam<GameCase> {};
TEST_P(ModelOnScreen, PixelsMatch) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Model3DE2E, ModelOnScreen, ::testing::ValuesIn(kCases), CaseName);

} // namespace
