// The fixed-function pipeline of the device layer as generated GLSL: the
// parts of the device state that change the program form a small key, and
// each key's program is built once and cached.
#pragma once

#include <cstdint>
#include <string>

// Bit layout of the key (uint32):
//  0      position is pre-transformed (x, y in pixels, z, 1/w)
//  1      the vertex has a normal
//  2      the vertex has a colour
//  3      the vertex has texture coordinates
//  4      a texture is bound at stage 0
//  5-7    stage 0 colour operation (D3DTOP_ 1..7)
//  8-9    colour argument 1, 10-11 colour argument 2 (D3DTA_ 0..3)
//  12-14  stage 0 alpha operation, 15-16 alpha argument 1, 17-18 argument 2
//  19     alpha test on; 20-23 alpha compare function (D3DCMP_ 1..8)
//  24-25  fog: 0 off, 1 vertex fog on eye depth, 2 table fog on eye depth,
//         3 table fog on device depth (orthographic projections)
//  26     range-based vertex fog
//  27     lighting
//  28     flat shading
struct SFixedFunctionKey {
    uint32_t bits = 0;
};

namespace FixedFunction {
constexpr uint32_t PRETRANSFORMED = 1u << 0;
constexpr uint32_t HAS_NORMAL = 1u << 1;
constexpr uint32_t HAS_COLOUR = 1u << 2;
constexpr uint32_t HAS_TEXCOORD = 1u << 3;
constexpr uint32_t HAS_TEXTURE = 1u << 4;
constexpr int COLOROP_SHIFT = 5, COLORARG1_SHIFT = 8, COLORARG2_SHIFT = 10;
constexpr int ALPHAOP_SHIFT = 12, ALPHAARG1_SHIFT = 15, ALPHAARG2_SHIFT = 17;
constexpr uint32_t ALPHATEST = 1u << 19;
constexpr int ALPHAFUNC_SHIFT = 20;
constexpr int FOG_SHIFT = 24;
constexpr uint32_t RANGEFOG = 1u << 26;
constexpr uint32_t LIGHTING = 1u << 27;
constexpr uint32_t FLAT = 1u << 28;

constexpr int MAX_LIGHTS = 8;

// GLSL 330 sources of the vertex and fragment stage for a key.
void BuildSources(uint32_t key, std::string& vertex, std::string& fragment);
} // namespace FixedFunction
