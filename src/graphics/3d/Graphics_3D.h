// The 3D primitive builder: scripts and the model recorder add 36-byte
// vertices (position, normal, colour, texture coordinates) one at a time;
// the builder draws them through the vertex batch when the primitive ends
// or when it is full, carrying strips and fans on across such flushes. The
// shapes (block, cylinder, cone, ellipsoid, wall, floor) are built from the
// same vertices.
//
// Colours: a vertex that takes the draw colour keeps it with bit 0 cleared;
// a vertex given its own colour has the red channel's low bit set. The model
// recorder tells the two apart this way when it recolours a recording.
#pragma once

#include <cstdint>

#include "graphics/3d/Vertex3D.h"

struct STexturePageEntry;


constexpr int PRIM3D_CAPACITY = 1001;

extern S3DVertex g_Prim3DVertices[PRIM3D_CAPACITY];
extern int32_t g_Prim3DCount;
extern int32_t g_Prim3DKind;
extern int32_t g_Prim3DTexture;
extern STexturePageEntry* g_Prim3DPageEntry;
extern float g_Prim3DPageWidth, g_Prim3DPageHeight;
extern int32_t g_Prim3DLimit;
// Flush limits by primitive kind 0..6 (a triangle list stops at a multiple of 3).
extern const int32_t g_Prim3DMaxVertices[7];

// The explicit colour of a vertex: script colour (0xBBGGRR) and alpha 0..1
// as 0xAARRGGBB with the red channel's low bit set.
uint32_t GR_3D_ExplicitColour(int32_t colour, float alpha);
// The draw colour as a 3D vertex stores it (bit 0 cleared).
uint32_t GR_3D_DrawColour();

// Primitive kinds 1..6 (point list, line list, line strip, triangle list,
// triangle strip, triangle fan). The texture is a texture id, -1 for none, or
// a page-entry handle; anything else draws without texture.
void GR_3D_PrimitiveBegin(int kind, int64_t texture);
void GR_3D_PrimitiveEnd();

void GR_3D_Vertex(float x, float y, float z);
void GR_3D_VertexColour(float x, float y, float z, int32_t colour, float alpha);
void GR_3D_VertexTexture(float x, float y, float z, float u, float v);
void GR_3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha);
void GR_3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void GR_3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha);
void GR_3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void GR_3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                     int32_t colour, float alpha);

// Shapes, each drawn whole in the draw colour with texture repeat on.
void GR_3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                     float vrepeat);
void GR_3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                        float vrepeat, bool closed, int steps);
void GR_3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                    float vrepeat, bool closed, int steps);
void GR_3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                         float vrepeat, int steps);
void GR_3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                    float vrepeat);
void GR_3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                     float vrepeat);
