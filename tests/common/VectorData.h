// Writes vector sprite data blocks for the tests and benchmarks: shapes of
// filled triangles (solid, gradient or bitmap fills, optional fringes),
// bitmap items of raw colours, and frames that place the items. Coordinates
// are given in pixels and written in data units (20 per pixel).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vector_test {

// A colour word: bytes red, green, blue, alpha.
inline uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16 | (uint32_t)a << 24;
}

struct Fill {
    uint32_t type = 1;
    uint32_t colour = 0;
    uint32_t gradientKind = 0;
    std::vector<std::pair<uint32_t, uint32_t>> stops;
    uint32_t bitmapKind = 1;
    uint32_t bitmapId = 0;
    float matrix[6] = {1, 0, 0, 0, 1, 0};  // a, c, tx, b, d, ty
};

struct Subshape {
    int32_t fill = 0, line = -1;
    std::vector<float> points;       // in pixels
    std::vector<uint32_t> triangles;
    std::vector<uint32_t> fringeEdges;
    std::vector<float> fringeVectors;  // in data units
};

struct Shape {
    uint32_t id = 1;
    std::vector<Fill> fills;
    std::vector<uint32_t> lineColours;
    std::vector<Subshape> subshapes;
};

struct Instance {
    uint32_t visible = 1, item = 0;
    int32_t depth = 1, clipDepth = 0;
    int32_t multiply[4] = {256, 256, 256, 256};
    int32_t add[4] = {0, 0, 0, 0};
    float matrix[6] = {1, 0, 0, 0, 1, 0};
};

class Writer {
public:
    std::vector<uint8_t> bytes;

    void U32(uint32_t v)
    {
        const size_t n = bytes.size();
        bytes.resize(n + 4);
        std::memcpy(bytes.data() + n, &v, 4);
    }
    void F32(float v)
    {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        U32(w);
    }
    void Matrix(const float m[6])
    {
        for (int i = 0; i < 6; ++i) F32(m[i]);
        F32(0);
        F32(0);
        F32(1);
    }

    // Header of version 6 without JPEG tables, and the item count.
    void Header(uint32_t items, uint32_t version = 6)
    {
        U32(0x80000000u);
        U32(version);
        U32(items);
    }
    void ShapeItem(const Shape& s, uint32_t version = 6)
    {
        U32(1);
        U32(s.id);
        for (int i = 0; i < 4; ++i) F32(0);
        U32(1);  // one group
        U32((uint32_t)s.fills.size());
        U32((uint32_t)s.lineColours.size());
        U32((uint32_t)s.subshapes.size());
        for (const Fill& f : s.fills) {
            U32(f.type);
            if (f.type == 1) U32(f.colour);
            if (f.type == 2) {
                U32(f.gradientKind);
                Matrix(f.matrix);
                U32((uint32_t)f.stops.size());
                for (auto [ratio, colour] : f.stops) {
                    U32(ratio);
                    U32(colour);
                }
            }
            if (f.type == 3) {
                U32(f.bitmapKind);
                U32(f.bitmapId);
                Matrix(f.matrix);
            }
        }
        for (uint32_t c : s.lineColours) U32(c);
        for (const Subshape& p : s.subshapes) {
            U32(0);
            U32((uint32_t)p.fill);
            U32((uint32_t)p.line);
            const uint32_t a = (uint32_t)p.points.size() / 2;
            const uint32_t c = (uint32_t)p.triangles.size() / 3;
            const bool line = p.line >= 0;
            U32(line ? 0 : a);
            U32(0);
            U32(line ? 0 : c);
            U32(line ? a : 0);
            U32(line ? c : 0);
            if (version >= 5) {
                U32(line ? 0 : (uint32_t)p.fringeEdges.size() / 2);
                U32(line ? 0 : (uint32_t)p.fringeVectors.size() / 2);
            }
            if (version >= 6) {
                U32(line ? (uint32_t)p.fringeEdges.size() / 2 : 0);
                U32(line ? (uint32_t)p.fringeVectors.size() / 2 : 0);
            }
            auto points = [&] {
                for (float v : p.points) F32(v * 20.0f);
            };
            auto triangles = [&] {
                for (uint32_t v : p.triangles) U32(v);
            };
            auto fringe = [&] {
                for (uint32_t v : p.fringeEdges) U32(v);
                for (float v : p.fringeVectors) F32(v);
            };
            if (!line) {
                points();
                triangles();
                if (version >= 5) fringe();
            } else {
                points();
                triangles();
                if (version >= 6) fringe();
            }
        }
    }
    // A bitmap item of raw colours (kind 9), rows top-down.
    void BitmapItem(uint32_t id, int32_t width, int32_t height, const std::vector<uint32_t>& colours)
    {
        U32(2);
        U32(id);
        U32(9);
        U32((uint32_t)width);
        U32((uint32_t)height);
        U32((uint32_t)colours.size() * 4);
        U32(0);
        U32(0);
        for (uint32_t c : colours) U32(c);
    }
    // The bounds in pixels and the frames (each a list of instances); no masks.
    void Bounds(float right, float bottom, const std::vector<std::vector<Instance>>& frames)
    {
        U32(0);
        U32((uint32_t)frames.size());
        F32(0);
        F32(right * 20.0f);
        F32(0);
        F32(bottom * 20.0f);
        U32(0);
        U32(0);
        U32(0);
        for (const auto& frame : frames) {
            U32((uint32_t)frame.size());
            F32(0);
            F32(right * 20.0f);
            F32(0);
            F32(bottom * 20.0f);
            for (const Instance& in : frame) {
                U32(in.visible);
                U32(in.item);
                U32((uint32_t)in.depth);
                U32((uint32_t)in.clipDepth);
                for (int32_t m : in.multiply) U32((uint32_t)m);
                for (int32_t a : in.add) U32((uint32_t)a);
                for (int i = 0; i < 4; ++i) F32(0);
                float m[6];
                for (int i = 0; i < 6; ++i) m[i] = in.matrix[i];
                m[2] *= 20.0f;
                m[5] *= 20.0f;
                Matrix(m);
            }
        }
    }
};

// A rectangle as two triangles of a solid subshape, in pixels.
inline Subshape Rectangle(float x0, float y0, float x1, float y1, int32_t fill = 0)
{
    Subshape s;
    s.fill = fill;
    s.points = {x0, y0, x1, y0, x1, y1, x0, y1};
    s.triangles = {0, 1, 2, 0, 2, 3};
    return s;
}

// One shape (item 0) of one solid rectangle, drawn by one instance in one frame.
inline std::vector<uint8_t> SolidRectangle(float x0, float y0, float x1, float y1, uint32_t colour, float right,
                                           float bottom)
{
    Shape shape;
    Fill f;
    f.colour = colour;
    shape.fills = {f};
    shape.subshapes = {Rectangle(x0, y0, x1, y1)};
    Writer w;
    w.Header(1);
    w.ShapeItem(shape);
    w.Bounds(right, bottom, {{Instance{}}});
    return w.bytes;
}

} // namespace vector_test
