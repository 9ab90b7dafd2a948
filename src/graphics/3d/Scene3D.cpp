/*
 * Builds object matrices from a position, rotation and scale, extracts six normalised view-frustum
 * planes from a combined matrix and tests spheres against them, and hands the ambient colour and
 * the eight fixed-function lights to the device. Light definitions and on flags go into the global
 * arrays whether or not a device exists, and to the device only when it does. Frustum_TestSphere
 * reports every sphere as outside until Frustum_Extract has run once.
 */
#include "graphics/3d/Scene3D.h"

#include <cmath>

#include "graphics/state/Graphics_DisplayState.h"
#include "graphics/state/Shader.h"
#include "graphics/device/D3D9_Device.h"

// Filler planes: Frustum_TestSphere returns before reading them while s_FrustumBuilt is false.
float g_FrustumPlanes[6][4] = {
    {-99999, -99999, -99999, -99999}, {-99999, -99999, -99999, -99999}, {-99999, -99999, -99999, -99999},
    {-99999, -99999, -99999, -99999}, {-99999, -99999, -99999, -99999}, {-99999, -99999, -99999, -99999},
};
D3DLIGHT9 g_DeviceLights[8] = {};
bool g_DeviceLightOn[8] = {};

namespace {

// Set by the first frustum build: before it every sphere is outside.
bool s_FrustumBuilt = false;

// Row-major 4x4 access: element (row, column) is m[row * 4 + column].
inline float M(const SMatrix& m, int row, int column) { return m.m[row * 4 + column]; }

} // namespace

// ---- matrices and the frustum -------------------------------------------------------------------

SMatrix Matrix_Build(float x, float y, float z, float ax, float ay, float az, float sx, float sy, float sz)
{
    // Each sine and cosine is rounded to float first, and the products are then formed in double.
    const double sX = (float)std::sin((double)ax), cX = (float)std::cos((double)ax);
    const double sY = (float)std::sin((double)ay), cY = (float)std::cos((double)ay);
    const double sZ = (float)std::sin((double)az), cZ = (float)std::cos((double)az);
    const double sXsZ = (float)(sX * sZ);
    const double nsXcZ = (float)(-sX * cZ);
    SMatrix r;
    float* m = r.m;
    // Columns 0, 1 and 2 of the rotation are scaled by sx, sy and sz, and row 3 (m[12..14]) holds
    // the translation. With all angles 0 this leaves m[0]=sx, m[5]=sy, m[10]=sz and the other
    // rotation entries 0.
    m[0] = (float)((cZ * cY - sY * sXsZ) * sx);
    m[4] = (float)(-sZ * cX * sx);
    m[8] = (float)((sXsZ * cY + cZ * sY) * sx);
    m[12] = x;
    m[1] = (float)((sY * sX * cZ + sZ * cY) * sy);
    m[5] = (float)(cZ * cX * sy);
    m[9] = (float)((sZ * sY + nsXcZ * cY) * sy);
    m[13] = y;
    m[2] = (float)(-sY * cX * sz);
    m[6] = (float)(sX * sz);
    m[10] = (float)(cY * cX * sz);
    m[14] = z;
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
    return r;
}

void Frustum_Extract(const SMatrix& m)
{
    // Copies column k as a plane candidate (a, b, c, d).
    auto column = [&](int k, double out[4]) {
        for (int r = 0; r < 4; ++r) out[r] = M(m, r, k);
    };
    double c0[4], c1[4], c2[4], c3[4];
    column(0, c0);
    column(1, c1);
    column(2, c2);
    column(3, c3);
    for (int i = 0; i < 4; ++i) {
        // Each plane is column 3 plus or minus another column. The near plane is column 2 alone,
        // so it bounds a depth range that starts at 0.
        g_FrustumPlanes[0][i] = (float)(c3[i] + c0[i]); // left
        g_FrustumPlanes[1][i] = (float)(c3[i] - c0[i]); // right
        g_FrustumPlanes[2][i] = (float)(c3[i] - c1[i]); // top
        g_FrustumPlanes[3][i] = (float)(c3[i] + c1[i]); // bottom
        g_FrustumPlanes[4][i] = (float)c2[i];           // near
        g_FrustumPlanes[5][i] = (float)(c3[i] - c2[i]); // far
    }
    for (auto& p : g_FrustumPlanes) {
        const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // A plane without a direction (a degenerate projection) stays as it is.
        if (length == 0.0f) continue;
        for (float& v : p) v /= length;
    }
    s_FrustumBuilt = true;
}

bool Frustum_TestSphere(float x, float y, float z, float radius)
{
    if (!s_FrustumBuilt) return false;
    for (const auto& p : g_FrustumPlanes) {
        const float distance = (float)((double)p[0] * x + (double)p[1] * y + (double)p[2] * z + (double)p[3]);
        // A sphere is out when its centre lies more than the radius behind any plane; touching
        // counts as inside. For plane (1, 0, 0, 0), a centre at x = -3 with radius 2 gives -1 and
        // is rejected, while radius 3 gives 0 and is kept.
        if ((float)((double)distance + radius) < 0.0f) return false;
    }
    return true;
}

// ---- lights -------------------------------------------------------------------------------------------

void GR_D3D_SetAmbient(uint32_t colour)
{
    if (g_Device == nullptr) return;
    // A white material leaves the lit colour to the light and ambient colours alone.
    D3DMATERIAL9 material{};
    material.Diffuse = material.Ambient = material.Specular = D3DCOLORVALUE{1, 1, 1, 1};
    material.Emissive = D3DCOLORVALUE{0, 0, 0, 0};
    material.Power = 1.0f;
    g_Device->SetMaterial(&material);
    // Swaps the low and third bytes, keeping alpha and green: 0x000000FF becomes 0x00FF0000.
    const uint32_t device = (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
    g_Device->SetRenderState(D3DRS_AMBIENT, device);
}

namespace {

D3DCOLORVALUE Diffuse(uint32_t colour)
{
    // The low byte goes to red, then green, then blue, each scaled to 0..1; alpha is 0. For
    // example, 0x0080FF gives red 1.0, green about 0.502 and blue 0.
    return D3DCOLORVALUE{(float)(colour & 0xFF) / 255.0f, (float)((colour >> 8) & 0xFF) / 255.0f,
                         (float)((colour >> 16) & 0xFF) / 255.0f, 0.0f};
}

void SetDeviceLight(int index, const D3DLIGHT9& light)
{
    // Masking with 7 folds any index into slots 0..7: 9 goes to 1 and -1 goes to 7.
    g_DeviceLights[index & 7] = light;
    if (g_Device != nullptr) g_Device->SetLight((uint32_t)(index & 7), &light);
}

} // namespace

void GR_D3D_DefineDirectionalLight(int index, float dx, float dy, float dz, uint32_t colour)
{
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = Diffuse(colour);
    light.Direction = D3DVECTOR{dx, dy, dz};
    SetDeviceLight(index, light);
}

void GR_D3D_DefinePointLight(int index, float x, float y, float z, float range, uint32_t colour)
{
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = Diffuse(colour);
    light.Position = D3DVECTOR{x, y, z};
    light.Range = range;
    light.Attenuation0 = 1.0f;
    // The falloff is 1 / (1 + d / range), so intensity is halved at distance range. A range of 0
    // or less leaves only the constant term.
    light.Attenuation1 = range > 0.0f ? 1.0f / range : 0.0f;
    light.Attenuation2 = 0.0f;
    SetDeviceLight(index, light);
}

void GR_D3D_LightEnable(int index, bool on)
{
    g_DeviceLightOn[index & 7] = on;
    if (g_Device != nullptr) g_Device->LightEnable((uint32_t)(index & 7), on ? 1 : 0);
}

void GR_D3D_OnViewChanged() {}
