// Shaders and surfaces in a whole game: a shader shipped in the data file
// with a float uniform, selected in a draw event while a rectangle is drawn
// into a surface, the surface drawn into the room, pixels read back.
#include "GameBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;


const char* kVertex = R"(
float4x4 fw_Matrices[5];
struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VS_OUT main(VS_IN i)
{
    VS_OUT o;
    o.pos = mul(i.pos, fw_Matrices[4]);
    o.col = i.col;
    o.uv = i.uv;
    return o;
}
)";

// Red from the time uniform, the drawn colour's green kept.
const char* kFragment = R"(
float u_time;
float4 main(float4 col : COLOR0) : COLOR0 { return float4(u_time, col.g, 0, 1); }
)";

fwpack::Shader TimeShader()
{
    fwpack::Shader s;
    s.name = "sh_time";
    s.texts[4] = kVertex;
    s.texts[5] = kFragment;
    s.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    return s;
}

TEST(ShaderE2E, AShaderWithATimeUniformDrawsIntoASurface)
{
    GameBuilder b;
    b.game.shaders.push_back(TimeShader());
    const int a = b.Object("obj_painter");
    b.On(a, EVENT_CREATE, 0, "surf = -1; steps = 0;");
    b.On(a, EVENT_DRAW, ev_draw_normal, R"(
        if (!surface_exists(surf)) surf = surface_create(32, 32);
        surface_set_target(surf);
        draw_clear(c_black);
        shader_set(sh_time);
        u = shader_get_uniform(sh_time, "u_time");
        shader_set_uniform_f(u, 1);
        draw_set_colour(c_lime);
        draw_rectangle(4, 4, 11, 11, false);
        shader_reset();
        draw_rectangle(20, 20, 23, 23, false);
        surface_reset_target();
        draw_surface(surf, 10, 10);
        show_debug_message("compiled " + string(shader_is_compiled(sh_time)) + " handle " + string(u));
        show_debug_message("inside " + string(surface_getpixel(surf, 6, 6)));
        show_debug_message("outside " + string(surface_getpixel(surf, 1, 1)));
        show_debug_message("plain " + string(surface_getpixel(surf, 21, 21)));
        show_debug_message("size " + string(surface_get_width(surf)) + "x" + string(surface_get_height(surf)));
        steps += 1;
        if (steps == 1) room = rm_end;)");
    const int r = b.Room("rm", std::nullopt);
    b.Room("rm_end", "show_debug_message(\"done\");");
    b.Place(r, a, 0, 0);
    RunOutcome out = b.Run();
    EXPECT_EQ(out.exitCode, 0) << out.output << out.log;
    // The handle counts the vertex stage's matrices first. Yellow (red from the uniform, green from the colour) where the shader
    // drew; lime where the fixed-function stage drew after the reset.
    const std::vector<std::string> want = {"compiled 1 handle 1", "inside 65535", "outside 0", "plain 65280",
                                           "size 32x32", "done"};
    std::vector<std::string> got;
    for (const std::string& line : Lines(out.output))
        for (const char* prefix : {"compiled", "inside", "outside", "plain", "size", "done"})
            if (line.rfind(prefix, 0) == 0) got.push_back(line);
    EXPECT_EQ(got, want) << out.output << out.log;
}

} // namespace
