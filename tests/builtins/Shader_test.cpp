// Shaders compiled from HLSL and drawn on llvmpipe; the uniform writers'
// register packing; the SHDR chunk reader; the shader built-ins' errors.
#include "ShaderTestSupport.h"

#include "graphics/primitives/Graphics_Primitive.h"
#include "graphics/device/D3D9_Device.h"

namespace {

// Ignores its inputs and returns u_colour, so the pixels drawn show exactly the last value written
// to that uniform.
const char* kColourFragment = R"(
float4 u_colour;
struct PS_IN { float4 col : COLOR0; float2 uv : TEXCOORD0; };
float4 main(PS_IN i) : COLOR0 { return u_colour; }
)";

// Reads four float registers of the pixel stage.
std::vector<float> PixelRegisters(uint32_t start, uint32_t count)
{
    // count registers of four floats each: lane k of register start+r lands at index r*4+k.
    std::vector<float> r(count * 4);
    EXPECT_EQ(g_Device->GetPixelShaderConstantF(start, r.data(), count), D3D_OK);
    return r;
}

} // namespace

TEST_F(ShaderTest, UniformColourFillsWhatIsDrawnIntoASurface)
{
    // First in the shader list, so the built-ins below address it as handle 0.
    SShader* s = AddShader("sh_fill", kPassVertex, kColourFragment);
    ASSERT_EQ(s->errorText, nullptr);
    EXPECT_EQ(Real("shader_is_compiled", {R(0)}), 1.0);

    // A 16 x 8 surface; its index must be non-negative for the rest to mean anything.
    const int surface = (int)Real("surface_create", {R(16), R(8)});
    ASSERT_GE(surface, 0);
    ASSERT_EQ(Real("surface_set_target", {R(surface)}), 1.0);
    // The surface is now the target, so this clears it to opaque black and undrawn pixels read
    // 0xFF000000.
    GR_Clear(0xFF000000u);
    Real("shader_set", {R(0)});
    const double u = Real("shader_get_uniform", {R(0), S("u_colour")});
    ASSERT_GE(u, 0);
    // Opaque green, one value per lane of the float4.
    Real("shader_set_uniform_f", {R(u), R(0.0), R(1.0), R(0.0), R(1.0)});
    Quad(2, 1, 10, 5, 0xFFFFFFFFu);
    // Resetting the shader flushes the pending quad, as the selection test below shows, so the
    // pixels are on the surface before the target is reset and read.
    Real("shader_reset", {});
    ASSERT_EQ(Real("surface_reset_target", {}), 1.0);

    // The quad covers pixels 2..9 x 1..4 of the surface, in green.
    for (auto [x, y, want] : std::vector<std::tuple<int, int, double>>{
             {2, 1, 0xFF00FF00}, {9, 4, 0xFF00FF00}, {5, 3, 0xFF00FF00}, {1, 1, 0xFF000000}, {10, 4, 0xFF000000},
             {5, 0, 0xFF000000}, {5, 5, 0xFF000000}})
        EXPECT_EQ(Real("surface_getpixel_ext", {R(surface), R(x), R(y)}), want) << x << "," << y;
}

TEST_F(ShaderTest, ArrayUniformsAndPartialWritesReachThePixels)
{
    SShader* s = AddShader("sh_array", kPassVertex, R"(
float4 u_cols[2];
float u_scalars[3];
float4 main(float4 col : COLOR0) : COLOR0 { return u_cols[1] + float4(0, u_scalars[2], 0, 1); }
)");
    ASSERT_EQ(s->errorText, nullptr) << s->errorText;
    Real("shader_set", {R(0)});
    const double cols = Real("shader_get_uniform", {R(0), S("u_cols")});
    const double scalars = Real("shader_get_uniform", {R(0), S("u_scalars")});
    ASSERT_GE(cols, 0);
    ASSERT_GE(scalars, 0);
    // Five values on a float4[2]: the second register holds (a4, 0, 0, 0).
    Real("shader_set_uniform_f_array", {R(cols), A({0.2, 0.2, 0.2, 0.2, 1.0})});
    // Each value of a float array in its own register.
    Real("shader_set_uniform_f_array", {R(scalars), A({0.0, 0.0, 1.0})});
    // Handles from shader_get_uniform index the device's uniform list directly, giving the
    // register each array starts at.
    const SShaderUniform& c = s->device->uniforms[(int)cols];
    const SShaderUniform& f = s->device->uniforms[(int)scalars];
    // Register 0 takes the first four values; register 1 holds the fifth in x with its other lanes
    // zeroed.
    EXPECT_EQ(PixelRegisters(c.registerIndex, 2), (std::vector<float>{0.2f, 0.2f, 0.2f, 0.2f, 1, 0, 0, 0}));
    // u_scalars[2] = 1 sits in x of the third register; lanes y, z and w of every register stay 0.
    EXPECT_EQ(PixelRegisters(f.registerIndex, 3), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    // A blue background; the check reads pixel (1, 1), well inside the 4 x 4 quad.
    GR_Clear(0xFF0000FFu);
    Quad(0, 0, 4, 4, 0xFFFFFFFFu);
    Real("shader_reset", {});
    // (1, 0, 0, 0) + (0, 1, 0, 1): opaque yellow.
    EXPECT_EQ(Read()[1 * W + 1], 0xFFFFFF00u);
}

TEST_F(ShaderTest, RegisterPackingOfTheWriters)
{
    SShader* s = AddShader("sh_regs", kPassVertex, R"(
float4 u_v;
float4x4 u_m;
float4x4 u_ms[2];
float4 main(float4 col : COLOR0) : COLOR0 { return u_v + u_m[1] + u_ms[1][2]; }
)");
    ASSERT_EQ(s->errorText, nullptr) << s->errorText;
    Real("shader_set", {R(0)});
    const SShaderUniform& v = s->device->uniforms[ShaderM_FindUniform(s, "u_v")];
    const SShaderUniform& m = s->device->uniforms[ShaderM_FindUniform(s, "u_m")];

    // One value on a float4: (1, 0, 0, 0), the rest of the register cleared.
    Real("shader_set_uniform_f", {R(v.vertexStage ? -1 : ShaderM_FindUniform(s, "u_v")), R(7), R(7), R(7), R(7)});
    Real("shader_set_uniform_f", {R(ShaderM_FindUniform(s, "u_v")), R(1)});
    EXPECT_EQ(PixelRegisters(v.registerIndex, 1), (std::vector<float>{1, 0, 0, 0}));

    // Values 0 to 19; only the first 16 fill the single float4x4.
    std::vector<double> sixteen(20);
    for (int i = 0; i < 20; ++i) sixteen[i] = i;
    // 20 values upload one matrix; a kind-1 shader gets it transposed.
    Real("shader_set_uniform_matrix_array", {R(ShaderM_FindUniform(s, "u_m")), A(sixteen)});
    std::vector<float> regs = PixelRegisters(m.registerIndex, 4);
    // Register r, lane c holds stored value c*4+r: register 1 lane 0 holds 1 and register 0 lane 1
    // holds 4, the transpose of the stored order.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(regs[r * 4 + c], (float)(c * 4 + r)) << r << "," << c;

    // 15 values are no matrix.
    m_Log.text.clear();
    // 15 is not a multiple of 16, so the call reports an illegal count.
    Real("shader_set_uniform_matrix_array", {R(ShaderM_FindUniform(s, "u_m")), A(std::vector<double>(15, 1.0))});
    EXPECT_TRUE(Logged("Illegal array count"));
}

TEST_F(ShaderTest, MatricesOfOtherKindsArriveAsStored)
{
    // The trailing 0 gives this shader kind 0 instead of the kind 1 the other tests get.
    SShader* s = AddShader("sh_kind0", kPassVertex, R"(
float4x4 u_m;
float4 main(float4 col : COLOR0) : COLOR0 { return u_m[0]; }
)",
                           0);
    ASSERT_EQ(s->errorText, nullptr);
    Real("shader_set", {R(0)});
    std::vector<double> values(16);
    for (int i = 0; i < 16; ++i) values[i] = i;
    Real("shader_set_uniform_matrix_array", {R(ShaderM_FindUniform(s, "u_m")), A(values)});
    const SShaderUniform& m = s->device->uniforms[ShaderM_FindUniform(s, "u_m")];
    std::vector<float> regs = PixelRegisters(m.registerIndex, 4);
    // Lanes follow the stored order: regs[i] is value i.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(regs[i], (float)i);
}

TEST_F(ShaderTest, WorldViewProjectionReachesTheShaderAtEveryMatrixChange)
{
    SShader* s = AddShader("sh_wvp", kPassVertex, kColourFragment);
    ASSERT_EQ(s->errorText, nullptr);
    Real("shader_set", {R(0)});
    // Opaque red, so the moved quad stands out from the black background.
    Real("shader_set_uniform_f", {R(Real("shader_get_uniform", {R(0), S("u_colour")})), R(1), R(0), R(0), R(1)});
    GR_Clear(0xFF000000u);
    // The world matrix moves the quad 20 pixels right after the shader was set.
    SMatrix world;
    Matrix_Identity(world);
    // Element 12 carries the x translation, so drawn x grows by 20.
    world.m[12] = 20;
    // Set after shader_set: the shader has to be given the new world-view-projection at this
    // change, not only when it was selected.
    GR_D3D_SetMatrix(2, world);
    Quad(0, 0, 4, 4, 0xFFFFFFFFu);
    Real("shader_reset", {});
    auto px = Read();
    // Pixel (21, 1) lies in the quad moved from 0..3 to 20..23; (1, 1), where it would have been,
    // stays black.
    EXPECT_EQ(px[1 * W + 21], 0xFFFF0000u);
    EXPECT_EQ(px[1 * W + 1], 0xFF000000u);
}

TEST_F(ShaderTest, UnderscoreNamesWinAndMissingNamesGiveMinusOne)
{
    SShader* s = AddShader("sh_names", kPassVertex, R"(
float4 u_tint;
float4 _u_tint;
sampler2D s_tex;
float4 main(float2 uv : TEXCOORD0) : COLOR0 { return u_tint + _u_tint + tex2D(s_tex, uv); }
)");
    ASSERT_EQ(s->errorText, nullptr);
    // Both u_tint and _u_tint are declared; looking up u_tint resolves to the underscore-prefixed
    // one.
    const int32_t plain = ShaderM_FindUniform(s, "u_tint");
    ASSERT_GE(plain, 0);
    EXPECT_STREQ(s->device->uniforms[plain].name, "_u_tint");
    EXPECT_EQ(Real("shader_get_uniform", {R(0), S("nothing")}), -1.0);
    // s_tex is the only sampler, at stage 0.
    EXPECT_EQ(Real("shader_get_sampler_index", {R(0), S("s_tex")}), 0.0);
    // A name that is not a sampler gives that uniform's register index rather than -1.
    EXPECT_EQ(Real("shader_get_sampler_index", {R(0), S("u_tint")}), (double)s->device->uniforms[plain].registerIndex);
    // The pass-through vertex shader's matrices come first in the list.
    EXPECT_EQ(s->matricesHandle, 0);
    EXPECT_EQ(s->baseTextureSampler, -1);
}

TEST_F(ShaderTest, CompileFailuresKeepTheShaderWithItsErrorText)
{
    // The vertex source does not parse; the fragment would compile on its own.
    SShader* bad = AddShader("sh_badvertex", "float4 main( : POSITION { }", kColourFragment);
    EXPECT_NE(bad->errorText, nullptr);
    // 0 marks the vertex stage as the one that failed; the fragment case below gets 1.
    EXPECT_EQ(bad->failedStage, 0);
    EXPECT_TRUE(Logged("Error in vertex shader \"sh_badvertex\":"));
    EXPECT_EQ(Real("shader_is_compiled", {R(0)}), 0.0);
    // A failed shader has no uniforms to find.
    EXPECT_EQ(Real("shader_get_uniform", {R(0), S("u_colour")}), -1.0);

    // Selecting it raises the fatal report in its shader form.
    Real("shader_set", {R(0)});
    EXPECT_TRUE(Logged("FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_badvertex\n\n\n"));
    Real("shader_reset", {});
    // Emptied so the second shader's texts are found on their own.
    m_Log.text.clear();
    // The fatal report ended the game; the next one is shown again.
    Code_Error_ResetState();

    // undefined_name is undeclared, so only the fragment stage fails.
    SShader* frag = AddShader("sh_badfragment", kPassVertex, "float4 main() : COLOR0 { return undefined_name; }");
    EXPECT_EQ(frag->failedStage, 1);
    EXPECT_NE(m_Log.text.find("Error in fragment shader \"sh_badfragment\""), std::string::npos);
    // Unlike the vertex case, this fatal report is already in the log after adding, without the
    // shader being selected.
    EXPECT_NE(m_Log.text.find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_badfragment"),
              std::string::npos);
}

TEST_F(ShaderTest, SelectingTheSameShaderAgainChangesNothing)
{
    AddShader("sh_fill", kPassVertex, kColourFragment);
    // -1 selects no shader.
    Real("shader_set", {R(-1)});
    EXPECT_EQ(g_ShaderApplied, nullptr);
    Real("shader_set", {R(0)});
    EXPECT_EQ(g_ShaderApplied, g_Shaders[0]);
    // A pending quad stays pending: nothing is flushed or uploaded.
    Quad(0, 0, 2, 2, 0xFFFFFFFFu);
    // Draw count taken while the quad is still pending.
    const int64_t draws = g_D3D9_DrawCalls;
    Real("shader_set", {R(0)});
    // Re-selecting the applied shader neither flushes nor marks a change.
    EXPECT_EQ(g_D3D9_DrawCalls, draws);
    EXPECT_EQ(g_ShaderChanged, 0);
    Real("shader_reset", {});
    // Reset does flush the pending quad.
    EXPECT_GT(g_D3D9_DrawCalls, draws);
}

TEST_F(ShaderTest, ArgumentErrorsAreReportedWithTheirTexts)
{
    AddShader("sh_fill", kPassVertex, kColourFragment);
    struct Case {
        const char* name;
        std::vector<SValue> args;
        const char* message;
        double result;
    };
    std::vector<Case> cases;
    // The handle must be a real, not a string.
    cases.push_back({"shader_set", {S("sh")}, "Illegal argument type", -1});
    // Only shader 0 exists, so 3 is out of range.
    cases.push_back({"shader_set", {R(3)}, "Illegal shader handle", -1});
    cases.push_back({"shader_set", {}, "shader_set: Illegal argument count", -1});
    cases.push_back({"shader_reset", {R(0)}, "shader_set: Illegal argument count", -1});
    // shader_is_compiled answers 0 rather than -1 on a bad handle.
    cases.push_back({"shader_is_compiled", {R(7)}, "Illegal shader handle", 0});
    cases.push_back({"shader_get_uniform", {R(0)}, "shader_get_uniform: Illegal argument count", -1});
    cases.push_back({"shader_get_uniform", {R(0), R(1)}, "Illegal argument type", -1});
    cases.push_back({"shader_get_sampler_index", {R(0)}, "shader_get_sampler_index: Illegal argument count", -1});
    cases.push_back({"shader_set_uniform_f", {R(0)}, "shader_set_uniform_f: Illegal argument count", -1});
    // Six arguments are more than the integer writer takes.
    cases.push_back({"shader_set_uniform_i", {R(0), R(1), R(2), R(3), R(4), R(5)},
                     "shader_set_uniform_i: Illegal argument count", -1});
    cases.push_back({"shader_set_uniform_f", {R(0), S("1")}, "Illegal argument type", -1});
    cases.push_back({"shader_set_uniform_f_array", {R(0), R(1)}, "Illegal argument type", -1});
    // An empty array has no values to write.
    cases.push_back({"shader_set_uniform_f_array", {R(0), A({})}, "Illegal array count", -1});
    cases.push_back({"shader_set_uniform_matrix_array", {R(0)}, "shader_set_uniform_matrix: Illegal argument count", -1});
    cases.push_back({"shaders_are_supported", {R(1)}, "shaders_are_supported: Illegal argument count", 0});
    for (Case& c : cases) {
        m_Log.text.clear();
        // Each case's arguments are moved into the call, so the list serves one pass.
        EXPECT_EQ(Real(c.name, std::move(c.args)), c.result) << c.name << " " << c.message;
        EXPECT_TRUE(Logged(c.message)) << c.name << " " << c.message;
    }
    // With no arguments the query reports support.
    EXPECT_EQ(Real("shaders_are_supported", {}), 1.0);
}

TEST_F(ShaderTest, IntegerAndBooleanUniformsUseTheirOwnRegisters)
{
    SShader* s = AddShader("sh_int", kPassVertex, R"(
int u_count;
bool u_on;
float4 main(float4 col : COLOR0) : COLOR0 { return u_on ? float4(u_count / 255.0, 0, 0, 1) : float4(0, 0, 1, 1); }
)");
    ASSERT_EQ(s->errorText, nullptr) << s->errorText;
    Real("shader_set", {R(0)});
    const double count = Real("shader_get_uniform", {R(0), S("u_count")});
    // 128.9 goes to the integer register as 128.
    Real("shader_set_uniform_i", {R(count), R(128.9)});
    // Sets u_on true through the direct writer, with no built-in in between.
    ShaderM_SetUniformB(ShaderM_FindUniform(s, "u_on"), 1, 1, 0, 0, 0);
    GR_Clear(0xFF000000u);
    Quad(0, 0, 4, 4, 0xFFFFFFFFu);
    Real("shader_reset", {});
    // 128.9 truncated to 128.
    EXPECT_EQ(Read()[W + 1], 0xFF800000u);
}

TEST_F(ShaderTest, TexturesBoundToSamplerStagesAreSampled)
{
    SShader* s = AddShader("sh_stage", kPassVertex, R"(
sampler2D s_other : register(s8);
float4 main(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(s_other, float2(0.1, 0.9)); }
)");
    ASSERT_EQ(s->errorText, nullptr) << s->errorText;
    // register(s8) pins the sampler to stage 8.
    const double stage = Real("shader_get_sampler_index", {R(0), S("s_other")});
    EXPECT_EQ(stage, 8.0);
    // A 4 x 4 texture with one colour per quadrant.
    const int t = MakeTexture(4, 4, Quadrants());
    Real("shader_set", {R(0)});
    // Stage 9 is past the last stage: nothing is bound there.
    EXPECT_EQ(Real("texture_set_stage", {R(9), R(t)}), -1.0);
    // Binding to stage 8 also answers -1; the drawn pixel, not the result, shows the binding took
    // effect.
    EXPECT_EQ(Real("texture_set_stage", {R(stage), R(t)}), -1.0);
    GR_Clear(0xFF000000u);
    Quad(0, 0, 4, 4, 0xFFFFFFFFu);
    Real("shader_reset", {});
    // (0.1, 0.9) lies in the blue quadrant.
    EXPECT_EQ(Read()[W + 1], 0xFF0000FFu);

    // Texel sizes follow the device texture's power-of-two size.
    const int wide = Texture_Create(200, 20, false);
    EXPECT_EQ(Real("texture_get_texel_width", {R(wide)}), 1.0 / 256);
    EXPECT_EQ(Real("texture_get_texel_height", {R(wide)}), 1.0 / 32);
    // A texture index that does not exist gives 1.
    EXPECT_EQ(Real("texture_get_texel_width", {R(wide + 50)}), 1.0);
    m_Log.text.clear();
    // One argument is a count error.
    EXPECT_EQ(Real("texture_set_stage", {R(0)}), -1.0);
    EXPECT_TRUE(Logged("texture_set_stage: Illegal argument count"));
}
