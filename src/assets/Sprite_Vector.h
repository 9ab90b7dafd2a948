// The records a vector sprite (kind 1) keeps: items (shapes and bitmaps),
// the frames that place them, and what the drawer needs of them. The data
// block these come from is one run of little-endian 32-bit words; its
// layout is described in Sprite_Vector.cpp beside the reader. Coordinates
// are in twentieths of a pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SDeviceTexture;

// The factor from data units to pixels.
constexpr float VECTOR_UNIT = 0.05f;

// Anti-aliasing of vector sprites: fringes on or off, and their level 0..1.
// The display built-ins set them.
extern uint8_t g_SwfAntiAlias;
extern float g_SwfAntiAliasLevel;

enum : int32_t { VECTOR_FILL_SOLID = 1, VECTOR_FILL_GRADIENT = 2, VECTOR_FILL_BITMAP = 3 };
enum : int32_t { VECTOR_ITEM_SHAPE = 1, VECTOR_ITEM_BITMAP = 2 };

// A 2D affine map kept as a 4 x 4 row-vector matrix: rows (a, b, 0, 0),
// (c, d, 0, 0), (0, 0, 1, 0), (tx, ty, 0, 1); (x, y) -> (a x + c y + tx, b x + d y + ty).
struct SVectorMatrix {
    float m[16];
};

// The same map as six floats, as the drawer composes it.
struct SVectorAffine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    void Apply(float x, float y, float* ox, float* oy) const
    {
        *ox = a * x + c * y + tx;
        *oy = b * x + d * y + ty;
    }
};

struct SVectorGradientStop {
    uint32_t ratio;   // 0..255
    uint32_t colour;  // 0xAARRGGBB
};

struct SVectorFill {
    int32_t type = 0;
    uint32_t colour = 0;  // solid
    int32_t gradientKind = 0;  // 0 linear, 1 radial
    SVectorMatrix matrix{};
    std::vector<SVectorGradientStop> stops;
    int32_t textureId = -1;  // gradient
    SDeviceTexture* texture = nullptr;
    int32_t bitmapKind = 0;  // 0 and 2 repeat, 1 and 3 clamp
    uint32_t bitmapId = 0;
    int32_t bitmapItem = -1;  // index of the bitmap item, -1 when none came before
};

struct SVectorSubshape {
    uint32_t reserved = 0;
    int32_t fill = -1, line = -1;  // index into the group's fills and line colours, or -1
    std::vector<float> fillPoints;      // x, y pairs
    std::vector<uint16_t> pairs;        // kept, never drawn
    std::vector<uint16_t> fillTriangles;
    std::vector<float> linePoints;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fillFringeEdges;
    std::vector<float> fillFringeVectors;
    std::vector<uint16_t> lineFringeEdges;
    std::vector<float> lineFringeVectors;
};

struct SVectorStyleGroup {
    std::vector<SVectorSubshape> subshapes;
    std::vector<SVectorFill*> fills;  // null for an unknown fill type
    std::vector<uint32_t> lineColours;
};

struct SVectorItem {
    int32_t type = 0;
    uint32_t id = 0;
    float bounds[4] = {};  // shape
    std::vector<SVectorStyleGroup> groups;
    int32_t textureId = -1;  // bitmap
    SDeviceTexture* texture = nullptr;
    int32_t width = 0, height = 0;
};

struct SVectorInstance {
    uint32_t visible = 0;
    uint32_t item = 0;
    int32_t depth = 0;
    int32_t clipDepth = 0;
    int32_t multiply[4] = {256, 256, 256, 256};  // red, green, blue, alpha; 256 = unchanged
    int32_t add[4] = {};
    int32_t fringeAdd[4] = {};  // the adds with blue 0, for the fringe colour
    float left = 0, right = 0, top = 0, bottom = 0;
    SVectorMatrix matrix{};
};

struct SVectorFrame {
    std::vector<SVectorInstance> instances;
    float left = 0, right = 0, top = 0, bottom = 0;
};

struct SVectorBounds {
    std::vector<SVectorFrame> frames;
    float left = 0, right = 0, top = 0, bottom = 0;
};

// The colour of a gradient at a position 0..255 (0 without stops).
uint32_t VectorGradient_ColourAt(const SVectorFill* fill, int32_t position);
// Makes the gradient's texture (linear 256 x 1, radial 64 x 64).
void VectorGradient_CreateTexture(SVectorFill* fill);
// Decodes a bitmap item's data (kinds 0..9) into its texture; nothing is
// made when the data does not decode. `tables` are the shared JPEG tables.
void VectorBitmap_CreateTexture(SVectorItem* item, int32_t kind, const uint8_t* data1, uint32_t length1,
                                const uint8_t* data2, uint32_t length2, const uint8_t* data3, uint32_t length3,
                                const uint8_t* tables, uint32_t tablesLength);
