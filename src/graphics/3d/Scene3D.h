// What the 3D built-ins add to the engine: the matrix built from a position,
// rotation and scale, the view frustum with its sphere test, the eight
// fixed-function lights with their copy for shaders, and the ambient colour.
#pragma once

#include <cstdint>

#include "graphics/state/Graphics_Matrix.h"
#include "graphics/device/D3D9_Types.h"

// Six planes (a, b, c, d): left, right, top, bottom, near, far.
extern float g_FrustumPlanes[6][4];
// The lights as last given to the device (slots 0..7) and whether each is on.
extern D3DLIGHT9 g_DeviceLights[8];
extern bool g_DeviceLightOn[8];

// Angles in radians; the row-vector matrix that scales, rotates and then
// moves a vertex.
SMatrix Matrix_Build(float x, float y, float z, float ax, float ay, float az, float sx, float sy, float sz);
void Frustum_Extract(const SMatrix& m);
// Whether the sphere lies at least partly inside every frustum plane.
bool Frustum_TestSphere(float x, float y, float z, float radius);

void GR_D3D_SetAmbient(uint32_t colour);
void GR_D3D_DefineDirectionalLight(int index, float dx, float dy, float dz, uint32_t colour);
void GR_D3D_DefinePointLight(int index, float x, float y, float z, float range, uint32_t colour);
void GR_D3D_LightEnable(int index, bool on);
void GR_D3D_OnViewChanged();

