// A clear gives its colour whatever drawing state the game has set, whether
// the device clears or (with -intel) a quad over the target is drawn in its
// place, and the drawing after it still has the game's state. Each state is
// tried both ways: -vanillaGFX keeps the device clear on every adapter.
#include "GameBuilder.h"
#include "common/PassVertexShader.h"

#include <string>
#include <vector>

namespace {

using namespace e2e;

// A shader that draws everything red.
fwpack::Shader RedShader()
{
    fwpack::Shader s;
    s.name = "sh_red";
    s.texts[4] = kPassVertex;
    s.texts[5] = R"(
float4 main(float4 col : COLOR0) : COLOR0 { return float4(1, 0, 0, 1); }
)";
    s.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    return s;
}

// A shader that draws what its own sampler at stage 0 holds, a texture the
// game binds there itself.
fwpack::Shader StageShader()
{
    fwpack::Shader s = RedShader();
    s.name = "sh_stage";
    s.texts[5] = R"(
sampler2D s_own : register(s0);
float4 main(float4 col : COLOR0) : COLOR0 { return tex2D(s_own, float2(0.5, 0.5)); }
)";
    return s;
}

// The game's state set by `setup`, then a blue clear of a black 16 x 16
// surface and a lime square drawn over its lower right quarter. The line
// printed: "clear <pixel at 2, 2> after <pixel at 12, 12>", and with a
// second target bound beside the surface " second <its pixel at 2, 2>".
struct ClearCase {
    const char* name;
    const char* setup;
    std::vector<std::string> args; // the runner's switches
    const char* expected;
    bool secondTarget = false;
};

const char* const kManual = "-intel";
const char* const kDevice = "-vanillaGFX";

// A lime surface's texture bound at stage 0 for sh_stage.
const char* const kOwnStage =
    "own = surface_create(4, 4); surface_set_target(own); draw_clear(c_lime); surface_reset_target();"
    " shader_set(sh_stage); texture_set_stage(shader_get_sampler_index(sh_stage, \"s_own\"), surface_get_texture(own));";

// Blue is 16711680. White fog at the near end of its range makes the lime
// square half white (8454016), the shader makes it red; with texture
// blending off an untextured shape is white, and sh_stage draws what the
// game bound at stage 0. The clear takes none of them, and leaves stage 0
// with the texture the game bound there.
const ClearCase kCases[] = {
    {"ManualWithFogOn", "d3d_set_fog(true, c_white, 0, 32000);", {kManual}, "clear 16711680 after 8454016"},
    {"DeviceWithFogOn", "d3d_set_fog(true, c_white, 0, 32000);", {kDevice}, "clear 16711680 after 8454016"},
    {"ManualWithFogOff", "d3d_set_fog(false, c_white, 0, 32000);", {kManual}, "clear 16711680 after 65280"},
    {"ManualWithAShader", "shader_set(sh_red);", {kManual}, "clear 16711680 after 255"},
    {"DeviceWithAShader", "shader_set(sh_red);", {kDevice}, "clear 16711680 after 255"},
    {"ManualWithTextureBlendingOff", "texture_set_blending(false);", {kManual}, "clear 16711680 after 16777215"},
    {"DeviceWithTextureBlendingOff", "texture_set_blending(false);", {kDevice}, "clear 16711680 after 16777215"},
    {"ManualWithLightingAlphaTestSubtractAndCulling",
     "d3d_start(); d3d_set_lighting(true); draw_set_alpha_test(true); draw_set_alpha_test_ref_value(254);"
     " draw_set_blend_mode(bm_subtract); d3d_set_culling(true);",
     {kManual}, "clear 16711680 after 16711680"},
    {"DeviceWithLightingAlphaTestSubtractAndCulling",
     "d3d_start(); d3d_set_lighting(true); draw_set_alpha_test(true); draw_set_alpha_test_ref_value(254);"
     " draw_set_blend_mode(bm_subtract); d3d_set_culling(true);",
     {kDevice}, "clear 16711680 after 16711680"},
    {"ManualWithATextureAtAShadersOwnStage", kOwnStage, {kManual}, "clear 16711680 after 65280"},
    {"DeviceWithATextureAtAShadersOwnStage", kOwnStage, {kDevice}, "clear 16711680 after 65280"},
    {"ManualIntoTwoTargets", "", {kManual}, "clear 16711680 after 65280 second 16711680", true},
    {"DeviceIntoTwoTargets", "", {kDevice}, "clear 16711680 after 65280 second 16711680", true},
};

std::string ClearGame(const ClearCase& c)
{
    const std::string second = c.secondTarget ? "t = surface_create(16, 16);\n"
                                                "surface_set_target(t);\n"
                                                "draw_clear(c_black);\n"
                                                "surface_reset_target();\n"
                                              : "";
    return second +
           "s = surface_create(16, 16);\n"
           "surface_set_target(s);\n"
           "draw_clear(c_black);\n" +
           (c.secondTarget ? "surface_set_target_ext(1, t);\n" : "") + c.setup +
           "\n"
           "draw_clear(c_blue);\n"
           "draw_set_colour(c_lime);\n"
           "draw_rectangle(8, 8, 15, 15, false);\n"
           "surface_reset_target();\n"
           "show_debug_message(\"clear \" + string(surface_getpixel(s, 2, 2)) + \" after \"\n"
           "  + string(surface_getpixel(s, 12, 12))" +
           (c.secondTarget ? " + \" second \" + string(surface_getpixel(t, 2, 2))" : "") +
           ");\n"
           "game_end();\n";
}

class ClearUnderState : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearUnderState, GivesItsColourAndLeavesTheStateAsItWas)
{
    const ClearCase& c = GetParam();
    GameBuilder b;
    b.game.shaders.push_back(RedShader());
    b.game.shaders.push_back(StageShader());
    const int32_t obj = b.Object("obj_clearer");
    b.On(obj, EVENT_DRAW, ev_draw_normal, ClearGame(c));
    b.Place(b.Room("rm", std::nullopt), obj, 0, 0);
    RunOutcome r = b.Run(c.args);
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(Lines(r.output), (std::vector<std::string>{c.expected})) << r.output << r.err << r.log;
}

INSTANTIATE_TEST_SUITE_P(ClearE2E, ClearUnderState, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ClearCase>& info) { return std::string(info.param.name); });

} // namespace
