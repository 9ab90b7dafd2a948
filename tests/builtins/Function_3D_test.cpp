// The 3D built-ins: matrices built, read, written and multiplied, the view
// frustum and its sphere test, the lights as shaders and the device receive
// them, lit and fogged drawing on llvmpipe, and the reports of misuse.
#include <cmath>

#include "Graphics3DFixture.h"
#include "graphics/state/Shader.h"
#include "graphics/device/D3D9_Device.h"

namespace {

using Functions3D = Graphics3DTest;

std::vector<double> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Row vector (x, y, z, 1) times a 16-real matrix.
std::vector<double> Apply(const std::vector<double>& m, double x, double y, double z)
{
    std::vector<double> out(3);
    for (int c = 0; c < 3; ++c) out[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    return out;
}

uint32_t Channel(uint32_t px, int shift) { return (px >> shift) & 0xFF; }

TEST_F(Functions3D, MatrixBuildScalesRotatesAndMoves)
{
    auto m = Array("matrix_build", {R(0), R(0), R(0), R(0), R(0), R(0), R(1), R(1), R(1)});
    EXPECT_EQ(m, Identity());
    m = Array("matrix_build", {R(1), R(2), R(3), R(0), R(0), R(0), R(2), R(2), R(2)});
    EXPECT_EQ(m, (std::vector<double>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}));

    // Where points go: scaled first, then turned counter-clockwise on the
    // screen (y down) for a positive z angle, then moved.
    struct Case {
        double args[9];
        double in[3], out[3];
    } cases[] = {
        {{0, 0, 0, 0, 0, 90, 1, 1, 1}, {1, 0, 0}, {0, -1, 0}},
        {{1, 2, 3, 0, 0, 90, 2, 2, 2}, {1, 0, 0}, {1, 0, 3}},
        {{0, 0, 0, 90, 0, 0, 1, 1, 1}, {0, 1, 0}, {0, 0, -1}},
        {{0, 0, 0, 0, 90, 0, 1, 1, 1}, {1, 0, 0}, {0, 0, 1}},
        {{5, 0, 0, 0, 0, 180, 1, 3, 1}, {0, 1, 0}, {5, -3, 0}},
    };
    for (const Case& c : cases) {
        std::vector<TestValue> args;
        for (double d : c.args) args.push_back(R(d));
        const auto got = Apply(Array("matrix_build", args), c.in[0], c.in[1], c.in[2]);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.out[k], 1e-6) << c.args[3] << "," << c.args[4] << "," << c.args[5];
    }

    // A single rotation is the one the world-transform built-ins make.
    const struct {
        const char* name;
        int axis;
    } rotations[] = {{"d3d_transform_set_rotation_x", 0},
                     {"d3d_transform_set_rotation_y", 1},
                     {"d3d_transform_set_rotation_z", 2}};
    for (const auto& r : rotations)
        for (double angle : {30.0, -45.0, 90.0, 200.0}) {
            Real(r.name, {R(angle)});
            const auto world = Array("matrix_get", {R(2)});
            std::vector<TestValue> args = {R(0), R(0), R(0), R(0), R(0), R(0), R(1), R(1), R(1)};
            args[3 + r.axis] = R(angle);
            const auto built = Array("matrix_build", args);
            ASSERT_EQ(world.size(), 16u);
            for (int i = 0; i < 16; ++i) EXPECT_NEAR(built[i], world[i], 1e-6) << r.name << " " << angle << " [" << i << "]";
        }
    EXPECT_TRUE(NothingReported());
}

TEST_F(Functions3D, MatricesAreReadWrittenAndMultiplied)
{
    const std::vector<double> m = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9.5, 0, 10, 11, 12, 1};
    for (int type : {0, 1, 2}) {
        Real("matrix_set", {R(type), Row(m)});
        FillStackWithStaleStrings(); // the array is built from values of its own
        auto got = Array("matrix_get", {R(type)});
        ASSERT_EQ(got.size(), 16u);
        // A projection takes the half-pixel offset into its last row.
        const int compared = type == 1 ? 12 : 16;
        for (int i = 0; i < compared; ++i) EXPECT_EQ(got[i], m[i]) << type << " [" << i << "]";
    }
    const auto t = Array("matrix_build", {R(1), R(2), R(3), R(0), R(0), R(0), R(1), R(1), R(1)});
    const auto s = Array("matrix_build", {R(0), R(0), R(0), R(0), R(0), R(0), R(2), R(2), R(2)});
    // Translate, then scale: the translation is scaled too.
    EXPECT_EQ(Array("matrix_multiply", {Row(t), Row(s)}),
              (std::vector<double>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}));
    EXPECT_EQ(Array("matrix_multiply", {Row(s), Row(t)}),
              (std::vector<double>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}));

    Real("d3d_transform_set_translation", {R(1), R(2), R(3)});
    EXPECT_EQ(Array("d3d_transform_vertex", {R(1), R(1), R(1)}), (std::vector<double>{2, 3, 4}));
    EXPECT_TRUE(NothingReported());
}

TEST_F(Functions3D, MatrixAndFrustumMisuseIsReportedAndChangesNothing)
{
    const std::vector<double> fifteen(15, 1.0);
    Real("matrix_set", {R(2), Row(Identity())});
    struct Case {
        const char* name;
        std::vector<TestValue> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"matrix_get", {R(3)}, "Illegal matrix type"},
        {"matrix_get", {R(-1)}, "Illegal matrix type"},
        {"matrix_get", {S("view")}, "Illegal argument type"},
        {"matrix_get", {}, "Illegal argument count"},
        {"matrix_set", {R(2), Row(fifteen)}, "Illegal matrix"},
        {"matrix_set", {R(2), R(1)}, "Illegal argument type"},
        {"matrix_set", {R(5), Row(Identity())}, "Illegal matrix type"},
        {"matrix_multiply", {R(1), Row(Identity())}, "Illegal argument type"},
        {"matrix_multiply", {Row(Identity()), Row(fifteen)}, "Illegal matrix"},
        {"matrix_build", {R(0), R(0), R(0), R(0), R(0), R(0), R(1), R(1)}, "Illegal argument count or type"},
        {"matrix_build", {R(0), R(0), R(0), R(0), R(0), R(0), R(1), R(1), S("1")}, "Illegal argument type"},
        {"frustum_build", {R(1)}, "Illegal argument count or type"},
        {"frustum_test_sphere", {S("x"), R(0), R(0), R(1)}, "Illegal argument type"},
        {"frustum_test_sphere", {R(0), R(0), R(0)}, "Illegal argument count"},
        {"d3d_transform_vertex", {R(0), S("y"), R(0)}, "Illegal argument type"},
        {"d3d_transform_vertex", {R(0), R(0)}, "Illegal argument count or type"},
    };
    for (const Case& c : cases) {
        Call(c.name, c.args);
        EXPECT_TRUE(Reported(c.message)) << c.name << ": " << c.message;
    }
    EXPECT_EQ(Array("matrix_get", {R(2)}), Identity());
}

TEST_F(Functions3D, FrustumKeepsSpheresThatReachInsideEveryPlane)
{
    // Before any build every sphere is outside, wherever it is.
    for (auto p : std::vector<std::vector<double>>{{0, 0, 0, 1}, {-10, -10, -10, 1}, {5, 5, 5, 1000}})
        EXPECT_EQ(Real("frustum_test_sphere", {R(p[0]), R(p[1]), R(p[2]), R(p[3])}), 0) << p[0];

    // Camera at the origin looking along +z; 90 degrees wide and high,
    // near 1, far 100: the side planes are x = +-z and y = +-z.
    const double q = 100.0 / 99.0;
    Real("matrix_set", {R(0), Row(Identity())});
    Real("matrix_set", {R(1), Row({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, q, 1, 0, 0, -q, 0})});
    EXPECT_EQ(Real("frustum_build", {}), 0);
    struct Case {
        double x, y, z, r, inside;
    } cases[] = {
        {0, 0, 50, 1, 1},     {0, 0, -50, 1, 0},   // in front; behind the camera
        {60, 0, 50, 5, 0},    {54, 0, 50, 5, 1},   // beyond the right plane; reaching inside it
        {-60, 0, 50, 5, 0},   {0, 60, 50, 5, 0},   {0, -54, 50, 5, 1},
        {0, 0, 150, 1, 0},    {0, 0, 100.5, 1, 1}, // past the far plane; reaching back inside
        {0, 0, 0.5, 0.2, 0},  {0, 0, 0.5, 0.6, 1}, // before the near plane; reaching past it
    };
    for (const Case& c : cases)
        EXPECT_EQ(Real("frustum_test_sphere", {R(c.x), R(c.y), R(c.z), R(c.r)}), c.inside)
            << c.x << "," << c.y << "," << c.z << " r " << c.r;
    EXPECT_TRUE(NothingReported());
}

TEST_F(Functions3D, LightsReachTheShaderTableAndTheDevice)
{
    EXPECT_EQ(g_AmbientColour, 0xFFFFFFFFu);
    EXPECT_EQ(Real("d3d_light_define_direction", {R(0), R(0), R(0), R(-2), R(0xFFFFFF)}), -1);
    const float* d = g_ShaderLights.direction[0];
    EXPECT_EQ((std::vector<float>{d[0], d[1], d[2], d[3]}), (std::vector<float>{0, 0, 1, 1}));
    const float* c = g_ShaderLights.colour[0];
    EXPECT_EQ((std::vector<float>{c[0], c[1], c[2], c[3]}), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(g_DeviceLights[0].Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(g_DeviceLights[0].Direction.z, -1.0f);
    EXPECT_EQ(g_DeviceLights[0].Diffuse.a, 0.0f);

    // A point light: range in position w, attenuation 1 / range (none for range 0).
    Real("d3d_light_define_point", {R(3), R(10), R(20), R(30), R(50), R(0x0080FF)});
    const float* p = g_ShaderLights.posRange[3];
    EXPECT_EQ((std::vector<float>{p[0], p[1], p[2], p[3]}), (std::vector<float>{10, 20, 30, 50}));
    EXPECT_FLOAT_EQ(g_ShaderLights.colour[3][0], 1.0f);
    EXPECT_FLOAT_EQ(g_ShaderLights.colour[3][1], 128 / 255.0f);
    EXPECT_FLOAT_EQ(g_ShaderLights.colour[3][3], 1.0f);
    EXPECT_FLOAT_EQ(g_DeviceLights[3].Attenuation1, 0.02f);
    EXPECT_EQ(g_DeviceLights[3].Attenuation0, 1.0f);
    Real("d3d_light_define_point", {R(3), R(0), R(0), R(0), R(0), R(0)});
    EXPECT_EQ(g_DeviceLights[3].Attenuation1, 0.0f);

    // Flags at 0.5; indices outside 0..7 are refused and change nothing.
    Real("d3d_light_enable", {R(0), R(0.6)});
    EXPECT_EQ(g_ShaderLights.enabled[0], 1.0f);
    EXPECT_TRUE(g_DeviceLightOn[0]);
    Real("d3d_light_enable", {R(0), R(0.4)});
    EXPECT_EQ(g_ShaderLights.enabled[0], 0.0f);
    EXPECT_FALSE(g_DeviceLightOn[0]);
    EXPECT_TRUE(NothingReported());
    for (double bad : {8.0, -1.0}) {
        const SShaderLights before = g_ShaderLights;
        Real("d3d_light_define_direction", {R(bad), R(1), R(0), R(0), R(0)});
        EXPECT_TRUE(Reported("Light index out of range - must be between 0 and 7 (inclusive)")) << bad;
        Real("d3d_light_enable", {R(bad), R(1)});
        EXPECT_TRUE(Reported("Light index out of range - must be between 0 and 7 (inclusive)")) << bad;
        EXPECT_EQ(std::memcmp(&before, &g_ShaderLights, sizeof before), 0);
    }

    // Ambient: kept as given, on the device with red and blue exchanged.
    Real("d3d_light_define_ambient", {R(0x40302010)});
    EXPECT_EQ(g_AmbientColour, 0x40302010u);
    uint32_t ambient = 0;
    ASSERT_EQ(g_Device->GetRenderState(D3DRS_AMBIENT, &ambient), D3D_OK);
    EXPECT_EQ(ambient, 0x40102030u);
    Real("d3d_light_define_ambient", {S("white")});
    EXPECT_EQ(g_AmbientColour, 0x40302010u);

    Real("d3d_set_lighting", {R(1)});
    EXPECT_EQ(g_ShaderLights.lightingEnabled, 1);
    EXPECT_EQ(g_RenderStates.GetRenderState(RS_LIGHTING), 1u);
}

TEST_F(Functions3D, ADirectionalLightLightsTheSurfacesItFaces)
{
    // The room view looks along +z: a surface facing the camera has the
    // normal (0, 0, -1) and is lit by a light shining along +z.
    Real("d3d_light_define_ambient", {R(0)});
    Real("d3d_set_lighting", {R(1)});
    Real("d3d_light_enable", {R(0), R(1)});
    g_DrawColour = 0xFFFFFFFFu;
    struct Case {
        double dz;
        bool lit;
    } cases[] = {{1, true}, {-1, false}, {5, true}};
    for (const Case& c : cases) {
        GR_D3D_Clear(0, 1.0f, 0, 1);
        Real("d3d_light_define_direction", {R(0), R(0), R(0), R(c.dz), R(0x00FFFF)}); // yellow
        Real("d3d_primitive_begin", {R(5)});
        for (auto [x, y] : std::vector<std::pair<double, double>>{{8, 8}, {40, 8}, {8, 40}, {40, 40}})
            Real("d3d_vertex_normal", {R(x), R(y), R(0), R(0), R(0), R(-1)});
        Real("d3d_primitive_end", {});
        auto px = Read();
        const uint32_t centre = px[24 * W + 24];
        if (c.lit) {
            EXPECT_GE(Channel(centre, 16), 250u) << c.dz; // red
            EXPECT_GE(Channel(centre, 8), 250u) << c.dz;  // green
            EXPECT_LE(Channel(centre, 0), 2u) << c.dz;    // no blue in the light
        } else {
            EXPECT_EQ(centre & 0x00FFFFFFu, 0u) << c.dz;
        }
        EXPECT_EQ(px[2 * W + 2], 0u);
    }
    // Switched off: the vertex colour as it is.
    Real("d3d_light_enable", {R(0), R(0)});
    GR_D3D_Clear(0, 1.0f, 0, 1);
    Real("d3d_primitive_begin", {R(4)});
    Real("d3d_vertex_normal", {R(8), R(8), R(0), R(0), R(0), R(-1)});
    Real("d3d_vertex_normal", {R(40), R(8), R(0), R(0), R(0), R(-1)});
    Real("d3d_vertex_normal", {R(8), R(40), R(0), R(0), R(0), R(-1)});
    Real("d3d_primitive_end", {});
    EXPECT_EQ(Read()[12 * W + 12] & 0x00FFFFFFu, 0u); // lighting on, no light: black
    Real("d3d_set_lighting", {R(0)});
    Real("d3d_primitive_begin", {R(4)});
    Real("d3d_vertex_normal", {R(8), R(8), R(0), R(0), R(0), R(-1)});
    Real("d3d_vertex_normal", {R(40), R(8), R(0), R(0), R(0), R(-1)});
    Real("d3d_vertex_normal", {R(8), R(40), R(0), R(0), R(0), R(-1)});
    Real("d3d_primitive_end", {});
    EXPECT_EQ(Read()[12 * W + 12], 0xFFFFFFFEu);
}

TEST_F(Functions3D, FogBuiltinMixesTheFogColourByDistance)
{
    // Room view: z = 0 lies halfway between the eye and the far plane.
    Real("d3d_set_fog", {R(1), R(0x0000FF), R(0), R(32000)});
    Real("d3d_primitive_begin", {R(4)});
    Real("d3d_vertex_colour", {R(0), R(0), R(0), R(0xFF0000), R(1)});
    Real("d3d_vertex_colour", {R(16), R(0), R(0), R(0xFF0000), R(1)});
    Real("d3d_vertex_colour", {R(0), R(16), R(0), R(0xFF0000), R(1)});
    Real("d3d_primitive_end", {});
    auto px = Read();
    EXPECT_NEAR(Channel(px[4 * W + 4], 16), 128, 3.0);
    EXPECT_NEAR(Channel(px[4 * W + 4], 0), 127, 3.0);
    // Start and end are cut to 16 bits: 65536 + 100 is 100.
    Real("d3d_set_fog", {R(1), R(0x0000FF), R(65636), R(-1)});
    EXPECT_EQ(g_Fog.start, 100.0f);
    Real("d3d_set_fog", {R(0), R(0), R(0), R(0)});
    EXPECT_EQ(g_RenderStates.GetRenderState(RS_FOGENABLE), 0u);
}

TEST_F(Functions3D, StateBuiltinsReachTheRenderStates)
{
    Real("draw_enable_alphablend", {R(0)});
    EXPECT_EQ(g_RenderStates.GetRenderState(RS_ALPHABLENDENABLE), 0u);
    Real("Zuzo_EnableAlphaBlend", {R(1)});
    EXPECT_EQ(g_RenderStates.GetRenderState(RS_ALPHABLENDENABLE), 1u);
    Call("draw_enable_alphablend", {S("yes")});
    EXPECT_TRUE(Reported("Illegal argument type: true/false expected"));
    EXPECT_EQ(g_RenderStates.GetRenderState(RS_ALPHABLENDENABLE), 1u);
    Call("draw_enable_alphablend", {});
    EXPECT_TRUE(Reported("Illegal argument count"));

    Real("d3d_start", {});
    EXPECT_EQ(g_D3DEnabled, 1);
    Real("d3d_set_culling", {R(1)});
    EXPECT_EQ(g_RenderStates.GetRenderState(RS_CULLMODE), 2u);
    Real("d3d_set_zwriteenable", {R(0.2)});
    EXPECT_EQ(g_RenderStates.GetRenderState(RS_ZWRITEENABLE), 0u);
    Real("d3d_set_depth", {R(12.5)});
    EXPECT_EQ(g_DrawDepth, 12.5f);
    Real("d3d_end", {});
    EXPECT_EQ(g_D3DEnabled, 0);
}

} // namespace
