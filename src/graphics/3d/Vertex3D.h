// The vertex of the 3D primitive builder and of the model recorder's lists:
// position, normal, colour and texture coordinates in 36 bytes, the layout
// the device reads them in.
#pragma once

#include <cstdint>

struct S3DVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour; // 0xAARRGGBB
    float u, v;
};
static_assert(sizeof(S3DVertex) == 36, "a 3D vertex is 36 bytes");
