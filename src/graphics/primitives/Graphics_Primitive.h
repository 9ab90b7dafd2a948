// The draw colour and alpha that every untinted drawing uses, and the 2D
// primitives: clears, points, lines, triangles, rectangles, ellipses and
// circles from a shared sine/cosine table, rounded rectangles, arrows,
// buttons, health bars, and the user primitive scripts build vertex by
// vertex. Every primitive writes its vertices straight into the vertex batch
// at the drawing depth.
//
// Colours given here are script colours (0xBBGGRR); the draw colour itself
// is kept in Graphics_DrawColour.h.
#pragma once

#include <cstdint>

#include "graphics/state/Graphics_DrawColour.h"

struct STexturePageEntry;

constexpr int CIRCLE_TABLE_SIZE = 65;
extern int32_t g_CirclePrecision;
extern float g_CircleCos[CIRCLE_TABLE_SIZE];
extern float g_CircleSin[CIRCLE_TABLE_SIZE];

constexpr int PRIMITIVE_MAX_VERTICES = 1001;
struct SPrimitiveVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
extern SPrimitiveVertex g_PrimitiveVertices[PRIMITIVE_MAX_VERTICES];
extern int32_t g_PrimitiveCount;
extern int32_t g_PrimitiveKind;
extern int32_t g_PrimitiveTexture;
extern STexturePageEntry* g_PrimitivePageEntry;
extern float g_PrimitivePageWidth, g_PrimitivePageHeight;

// Colour.
uint32_t GR_MakeColour(int r, int g, int b);
void GR_SetColour(uint32_t colour);
void GR_SetAlpha(float alpha);
uint32_t GR_GetColour();
float GR_GetAlpha();
void GR_Clear(uint32_t colour);
void GR_ClearAlpha(uint32_t colour, float alpha);

// Primitives.
void GR_DrawPoint(float x, float y);
void GR_DrawPointColour(float x, float y, uint32_t colour);
void GR_DrawLine(float x1, float y1, float x2, float y2);
void GR_DrawLineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
void GR_DrawLineWidth(float x1, float y1, float x2, float y2, float width);
void GR_DrawLineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2);
void GR_DrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_DrawTriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                           uint32_t colour2, uint32_t colour3, bool outline);
void GR_DrawRectangle(float x1, float y1, float x2, float y2, bool outline);
void GR_DrawRectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, bool outline);
void GR_DrawEllipseGeneral(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void GR_DrawEllipse(float x1, float y1, float x2, float y2, bool outline);
void GR_DrawEllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void GR_DrawCircle(float x, float y, float r, bool outline);
void GR_DrawCircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline);
void GR_DrawRoundRectGeneral(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre,
                             uint32_t edge, bool outline);
void GR_DrawRoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline);
void GR_DrawRoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre,
                            uint32_t edge, bool outline);
void GR_DrawArrow(float x1, float y1, float x2, float y2, float size);
void GR_DrawButton(float x1, float y1, float x2, float y2, bool up);
void GR_DrawHealthbar(float x1, float y1, float x2, float y2, float amount, uint32_t backColour, uint32_t colour0,
                      uint32_t colour1, uint32_t colour2, int direction, bool showBack, bool showBorder);
void GR_SetCirclePrecision(int n);
void GR_InitCircleTable();

// The user primitive.
void GR_PrimitiveBegin(int kind, int texture);
void GR_Vertex(float x, float y);
void GR_VertexColour(float x, float y, uint32_t colour, float alpha);
void GR_VertexTexture(float x, float y, float u, float v);
void GR_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
void GR_PrimitiveEnd();
