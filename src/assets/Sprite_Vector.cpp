// Vector sprites: the reader of their data block, their gradient and bitmap
// textures, freeing, and drawing a frame through the vertex batch with
// anti-aliased fringes and clip layers (stencil).
//
// The data block (little-endian 32-bit words; a colour word holds the bytes
// red, green, blue, alpha; a matrix is 9 floats a, c, tx, b, d, ty and three
// unused; every uint16 takes a whole word):
//   tables word (bit 31: a version word follows, bits 0-30 the length L;
//   clear: version 4, the word is L), [version], L bytes of shared JPEG
//   tables padded to 4, item count N, N items, then the bounds.
//   Item: type, id; type 1 (shape): 4 floats of bounds, group count, groups
//   (fill count F, line count L, subshape count S, F fills, L colours, S
//   subshapes); type 2 (bitmap): kind, width, height, three lengths and the
//   three data parts padded together to 4; other types: nothing more.
//   Fill: type; 1 colour; 2 kind, matrix, stop count, stops (ratio,
//   colour); 3 bitmap kind, bitmap id, matrix; others nothing more.
//   Subshape: reserved, fill index, line index, counts A B C D E, [FE FV]
//   from version 5, [LE LV] from version 6; then A points, B pairs, C
//   triangles, D points, E triangles, FE edges, FV vectors, LE edges, LV
//   vectors.
//   Bounds: a word, frame count, left, right, top, bottom, mask count M,
//   mask width and height, the frames (instance count K, 4 floats, K
//   instances of 25 words), then M masks (length, run-length bytes padded).
// Every count, length and index is checked against the block before it is
// used; a block that does not hold what it announces is refused.
#include "assets/Sprite_Vector.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "assets/Sprite_Class.h"
#include "base/Console.h"
#include "base/Image_Decode.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "base/Stream.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/state/Shader.h"

// When nonzero, DrawVector draws every non-clip instance with anti-aliased fringes; clip layers
// drawn into the stencil never get fringes.
uint8_t g_SwfAntiAlias = 0;
// Scales the fringe width that FringeWidth works out: at level 1, a data unit that spans 4 pixels
// on screen gives a fringe of 1 / (4 / 2) = 0.5 data units.
float g_SwfAntiAliasLevel = 1.0f;

namespace {

// The largest number of points a subshape draws (indices are 16 bits).
constexpr uint32_t kMaxPoints = 65536;

// D3D stencil functions and operations.
constexpr uint32_t kCmpEqual = 3, kCmpAlways = 8;
// DrawVector increments the stencil over a clip layer when it opens, decrements it when the layer
// closes, and keeps it while ordinary shapes are tested against it.
constexpr uint32_t kOpKeep = 1, kOpIncrement = 7, kOpDecrement = 8;

// Example: the word 0x80332211 holds the bytes 11, 22, 33, 80, so red 0x11, green 0x22, blue 0x33
// and alpha 0x80 come out as 0x80112233.
uint32_t ColourFromWord(uint32_t w)
{
    // Bytes red, green, blue, alpha -> 0xAARRGGBB.
    const uint32_t r = w & 0xFF, g = (w >> 8) & 0xFF, b = (w >> 16) & 0xFF, a = w >> 24;
    return a << 24 | r << 16 | g << 8 | b;
}

// A bounded cursor over the block. Every read checks the bytes left; the
// first failure keeps its reason and makes every later read fail.
class CVectorReader {
public:
    // The reader keeps only the pointer and never copies the block. The block must stay alive
    // while reading, and the pointers that Here returns point into it.
    CVectorReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    // Only the first message is kept, so the error names the first thing that went wrong. It
    // always returns false, which lets a caller write `return r.Fail(...)`.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (m_Error[0] == '\0') {
            va_list args;
            va_start(args, format);
            std::vsnprintf(m_Error, sizeof m_Error, format, args);
            va_end(args);
        }
        return false;
    }
    bool Failed() const { return m_Error[0] != '\0'; }
    const char* Error() const { return m_Error; }
    // Every advance is checked against what is left first, so m_At never passes m_Size and this
    // never wraps.
    size_t Left() const { return m_Size - m_At; }
    size_t At() const { return m_At; }
    // Callers take spans here, such as the JPEG tables, the bitmap parts and the masks, just
    // before they Skip over them.
    const uint8_t* Here() const { return m_Data + m_At; }

    // memcpy copies the four bytes in the host's byte order, and it works whatever the alignment
    // of the block.
    bool U32(uint32_t* out, const char* what)
    {
        if (Failed()) return false;
        if (Left() < 4) return Fail("%s at byte %zu runs past the end of the data", what, m_At);
        std::memcpy(out, m_Data + m_At, 4);
        m_At += 4;
        return true;
    }
    // The bits are kept as they are, so the word 0xFFFFFFFF reads as -1, the value the fill and
    // line indices use for "none".
    bool I32(int32_t* out, const char* what)
    {
        uint32_t v = 0;
        if (!U32(&v, what)) return false;
        *out = (int32_t)v;
        return true;
    }
    // A NaN or an infinity passes through unchanged. Bounds that become integers are checked later
    // by Truncate.
    bool F32(float* out, const char* what)
    {
        uint32_t v = 0;
        if (!U32(&v, what)) return false;
        std::memcpy(out, &v, 4);
        return true;
    }
    bool Colour(uint32_t* out, const char* what)
    {
        uint32_t v = 0;
        if (!U32(&v, what)) return false;
        *out = ColourFromWord(v);
        return true;
    }
    // Bytes padded to a whole number of words.
    bool Skip(uint64_t bytes, const char* what)
    {
        if (Failed()) return false;
        // The padding is worked out in 64 bits: 5 bytes take 8, 8 take 8, and a length near 2^32
        // cannot wrap before the comparison.
        const uint64_t padded = (bytes + 3) & ~uint64_t(3);
        if (padded > Left()) return Fail("%s of %llu bytes at byte %zu runs past the end of the data", what,
                                         (unsigned long long)bytes, m_At);
        m_At += (size_t)padded;
        return true;
    }
    // A count of elements of `words` words each that must all fit in what is left.
    bool Count(uint32_t* out, uint32_t words, const char* what)
    {
        // The count is checked only as a lower bound and no bytes are taken for it. For example,
        // 10 elements of 3 words need at least 120 bytes left after the count word.
        if (!U32(out, what)) return false;
        // The product is formed in 64 bits, so a count near 2^32 times 25 words cannot overflow
        // and slip past the check.
        if ((uint64_t)*out * words * 4 > Left())
            return Fail("%s %u at byte %zu is more than the data holds", what, *out, m_At - 4);
        return true;
    }
    bool Floats(std::vector<float>* out, uint64_t count, const char* what)
    {
        if (Failed()) return false;
        // count is a number of floats, so a run of points passes twice the point count.
        if ((uint64_t)count * 4 > Left()) return Fail("%s run past the end of the data", what);
        out->resize(count);
        // The copy is skipped for zero floats, so memcpy is never given the data pointer of an
        // empty vector.
        if (count) std::memcpy(out->data(), m_Data + m_At, (size_t)count * 4);
        m_At += (size_t)count * 4;
        return true;
    }
    // Words holding uint16 indices; each must be below `limit`.
    bool Indices(std::vector<uint16_t>* out, uint64_t count, uint32_t limit, const char* what)
    {
        if (Failed()) return false;
        if ((uint64_t)count * 4 > Left()) return Fail("%s run past the end of the data", what);
        out->resize(count);
        for (size_t i = 0; i < count; ++i) {
            uint32_t w;
            std::memcpy(&w, m_Data + m_At + (size_t)i * 4, 4);
            // Only the low 16 bits of each word are kept; the high half is ignored.
            const uint16_t v = (uint16_t)(w & 0xFFFF);
            // The limit is exclusive: with 3 points, indices 0 to 2 pass and 3 fails. If one index
            // fails, the cursor does not advance and the reader stays failed.
            if (v >= limit) return Fail("%s name point %u of %u", what, v, limit);
            (*out)[i] = v;
        }
        m_At += (size_t)count * 4;
        return true;
    }
    bool Matrix(SVectorMatrix* out, const char* what)
    {
        float v[9] = {};
        for (float& f : v)
            if (!F32(&f, what)) return false;
        // The other entries of the 4x4 are zero, with 1 on the diagonal for z and w. The last
        // three floats of the nine are read and then dropped.
        std::memset(out->m, 0, sizeof out->m);
        out->m[0] = v[0];   // a
        out->m[1] = v[3];   // b
        out->m[4] = v[1];   // c
        out->m[5] = v[4];   // d
        out->m[10] = 1;
        out->m[12] = v[2];  // tx
        out->m[13] = v[5];  // ty
        out->m[15] = 1;
        return true;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
    // vsnprintf truncates a message longer than this buffer.
    char m_Error[160] = "";
};

// Frees each fill's gradient texture and the item's own bitmap texture, judging by a texture id of
// 0 or more. Null fill slots, which unknown fill types leave, are passed over by the check, and
// delete on them does nothing.
void FreeItem(SVectorItem* item)
{
    if (!item) return;
    for (SVectorStyleGroup& group : item->groups)
        for (SVectorFill* fill : group.fills) {
            if (fill && fill->textureId >= 0) Texture_Free(fill->textureId);
            delete fill;
        }
    if (item->textureId >= 0) Texture_Free(item->textureId);
    delete item;
}

// Returns null in two cases. An unknown fill type takes only its type word, and the reader stays
// good. A failed read also returns null, but the reader is failed. ReadShape tells the two apart
// with r.Failed().
SVectorFill* ReadFill(CVectorReader& r, const SVectorItem* const* items, uint32_t itemsBefore)
{
    uint32_t type = 0;
    if (!r.U32(&type, "a fill type")) return nullptr;
    if (type != VECTOR_FILL_SOLID && type != VECTOR_FILL_GRADIENT && type != VECTOR_FILL_BITMAP) return nullptr;
    auto* fill = new SVectorFill();
    fill->type = (int32_t)type;
    bool ok = true;
    if (type == VECTOR_FILL_SOLID) {
        ok = r.Colour(&fill->colour, "a solid fill's colour");
    } else if (type == VECTOR_FILL_GRADIENT) {
        uint32_t stops = 0;
        ok = r.I32(&fill->gradientKind, "a gradient's kind") && r.Matrix(&fill->matrix, "a gradient's matrix") &&
             r.Count(&stops, 2, "a gradient's stop count");
        // Count has already checked that the stops fit at 2 words each, so this resize can never
        // ask for more stops than the block holds.
        if (ok) fill->stops.resize(stops);
        for (uint32_t i = 0; ok && i < stops; ++i)
            ok = r.U32(&fill->stops[i].ratio, "a gradient stop") && r.Colour(&fill->stops[i].colour, "a gradient stop");
        // The gradient texture is built only after every stop is read, because
        // VectorGradient_ColourAt samples the full stop list.
        if (ok) VectorGradient_CreateTexture(fill);
    } else {
        ok = r.I32(&fill->bitmapKind, "a bitmap fill's kind") && r.U32(&fill->bitmapId, "a bitmap fill's id") &&
             r.Matrix(&fill->matrix, "a bitmap fill's matrix");
        // Only the items before this one are searched, so a fill can name a bitmap only if it
        // comes earlier in the block. The first item whose id matches wins. With no match,
        // bitmapItem keeps its initial value.
        for (uint32_t i = 0; ok && i < itemsBefore; ++i)
            if (items[i] && items[i]->id == fill->bitmapId) {
                fill->bitmapItem = (int32_t)i;
                break;
            }
    }
    if (!ok) {
        if (fill->textureId >= 0) Texture_Free(fill->textureId);
        delete fill;
        return nullptr;
    }
    return fill;
}

bool ReadSubshape(CVectorReader& r, uint32_t version, uint32_t fills, uint32_t lines, SVectorSubshape* s)
{
    uint32_t c[9] = {};
    if (!r.U32(&s->reserved, "a subshape") || !r.I32(&s->fill, "a subshape's fill index") ||
        !r.I32(&s->line, "a subshape's line index"))
        return false;
    // Version 4 reads 5 counts, version 5 reads 7 and version 6 or later reads 9. The counts that
    // are not read stay 0, so older blocks get empty fringe arrays and DrawShapePart then draws
    // them without fringes.
    const int n = version >= 6 ? 9 : version >= 5 ? 7 : 5;
    for (int i = 0; i < n; ++i)
        if (!r.U32(&c[i], "a subshape's counts")) return false;
    // -1 means the subshape has no fill or no line. Any other value must lie inside this group's
    // own fills or line colours, which DrawVectorShapes relies on when it indexes them without
    // checking.
    if (s->fill < -1 || (s->fill >= 0 && (uint32_t)s->fill >= fills))
        return r.Fail("a subshape's fill index %d is outside its %u fills", s->fill, fills);
    if (s->line < -1 || (s->line >= 0 && (uint32_t)s->line >= lines))
        return r.Fail("a subshape's line index %d is outside its %u line colours", s->line, lines);
    // The index limits are capped at the 65536 points that DrawShapePart draws. A subshape with
    // 70000 fill points still accepts only indices below 65536.
    const uint32_t fillPoints = std::min(c[0], kMaxPoints), linePoints = std::min(c[3], kMaxPoints);
    // The arrays are read in block order: points are 2 floats each, pairs and edges 2 indices, and
    // triangles 3. Pairs get the limit 0x10000, so any 16-bit value passes. The && chain stops at
    // the first failure.
    return r.Floats(&s->fillPoints, 2 * (uint64_t)c[0], "fill points") &&
           r.Indices(&s->pairs, 2 * (uint64_t)c[1], 0x10000, "point pairs") &&
           r.Indices(&s->fillTriangles, 3 * (uint64_t)c[2], fillPoints, "fill triangles") &&
           r.Floats(&s->linePoints, 2 * (uint64_t)c[3], "line points") &&
           r.Indices(&s->lineTriangles, 3 * (uint64_t)c[4], linePoints, "line triangles") &&
           r.Indices(&s->fillFringeEdges, 2 * (uint64_t)c[5], fillPoints, "fill fringe edges") &&
           r.Floats(&s->fillFringeVectors, 2 * (uint64_t)c[6], "fill fringe vectors") &&
           r.Indices(&s->lineFringeEdges, 2 * (uint64_t)c[7], linePoints, "line fringe edges") &&
           r.Floats(&s->lineFringeVectors, 2 * (uint64_t)c[8], "line fringe vectors");
}

bool ReadShape(CVectorReader& r, uint32_t version, SVectorItem* item, const SVectorItem* const* items, uint32_t index)
{
    uint32_t groups = 0;
    for (float& b : item->bounds)
        if (!r.F32(&b, "a shape's bounds")) return false;
    // A group takes at least its three counts.
    if (!r.Count(&groups, 3, "a shape's group count")) return false;
    item->groups.resize(groups);
    for (SVectorStyleGroup& g : item->groups) {
        uint32_t fills = 0, lines = 0, subshapes = 0;
        // A subshape takes at least 8 words: the reserved word, the fill index, the line index and
        // the five counts that every version has.
        if (!r.Count(&fills, 1, "a group's fill count") || !r.Count(&lines, 1, "a group's line count") ||
            !r.Count(&subshapes, 8, "a group's subshape count"))
            return false;
        // Starting every slot at null lets FreeItem free a group that was only partly read.
        g.fills.assign(fills, nullptr);
        for (uint32_t i = 0; i < fills; ++i) {
            // index is this item's own position, so ReadFill searches only the items before it for
            // bitmaps.
            g.fills[i] = ReadFill(r, items, index);
            // A null slot with no failure is an unknown fill type. It stays null, and
            // DrawVectorShapes skips it.
            if (r.Failed()) return false;
        }
        g.lineColours.resize(lines);
        for (uint32_t i = 0; i < lines; ++i)
            if (!r.Colour(&g.lineColours[i], "a line colour")) return false;
        g.subshapes.resize(subshapes);
        for (SVectorSubshape& s : g.subshapes)
            if (!ReadSubshape(r, version, fills, lines, &s)) return false;
    }
    return true;
}

bool ReadBitmapItem(CVectorReader& r, SVectorItem* item, const uint8_t* tables, uint32_t tablesLength)
{
    uint32_t kind = 0, width = 0, height = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!r.U32(&kind, "a bitmap's kind") || !r.U32(&width, "a bitmap's width") || !r.U32(&height, "a bitmap's height") ||
        !r.U32(&l1, "a bitmap's lengths") || !r.U32(&l2, "a bitmap's lengths") || !r.U32(&l3, "a bitmap's lengths"))
        return false;
    // The sum is formed in 64 bits so three large lengths cannot wrap. Skip then checks the padded
    // total again.
    const uint64_t total = (uint64_t)l1 + l2 + l3;
    if (total > r.Left()) return r.Fail("a bitmap's %llu bytes run past the end of the data", (unsigned long long)total);
    // The three parts lie back to back from here, and they are only padded together at the end.
    const uint8_t* d1 = r.Here();
    // The stored width and height are what cases 5 to 9 of VectorBitmap_CreateTexture read. They
    // are replaced by the decoded size whenever a texture is made.
    item->width = (int32_t)std::min(width, 0x7FFFFFFFu);
    item->height = (int32_t)std::min(height, 0x7FFFFFFFu);
    // If decoding fails, the item still loads, just without a texture. Bitmap fills that name it
    // are then skipped when drawing.
    VectorBitmap_CreateTexture(item, (int32_t)kind, d1, l1, d1 + l1, l2, d1 + l1 + l2, l3, tables, tablesLength);
    return r.Skip(total, "a bitmap's data");
}

bool ReadInstance(CVectorReader& r, SVectorInstance* in)
{
    // An instance is exactly 25 words: 4 header words, 4 multiply, 4 add, 4 bounds and a 9-float
    // matrix. This matches the Count of 25 in LoadVectorData.
    if (!r.U32(&in->visible, "an instance") || !r.U32(&in->item, "an instance") || !r.I32(&in->depth, "an instance") ||
        !r.I32(&in->clipDepth, "an instance"))
        return false;
    for (int32_t& m : in->multiply)
        if (!r.I32(&m, "an instance's colour")) return false;
    for (int32_t& a : in->add)
        if (!r.I32(&a, "an instance's colour")) return false;
    // DrawVectorShapes uses fringeAdd in place of add for fringe colours. It equals add except
    // that element 2 is 0.
    in->fringeAdd[0] = in->add[0];
    in->fringeAdd[1] = in->add[1];
    in->fringeAdd[2] = 0;
    in->fringeAdd[3] = in->add[3];
    float b[4] = {};
    for (float& f : b)
        if (!r.F32(&f, "an instance's bounds")) return false;
    in->left = b[0] * VECTOR_UNIT;
    in->right = b[1] * VECTOR_UNIT;
    in->top = b[2] * VECTOR_UNIT;
    in->bottom = b[3] * VECTOR_UNIT;
    return r.Matrix(&in->matrix, "an instance's matrix");
}

// A float bound as an integer, truncated toward zero; false when it is no number or too large.
bool Truncate(float v, int32_t* out)
{
    if (!std::isfinite(v) || v >= 2147483647.0f || v <= -2147483648.0f) return false;
    *out = (int32_t)v;
    return true;
}

} // namespace

// ---- gradients and bitmaps ----------------------------------------------------------------------

uint32_t VectorGradient_ColourAt(const SVectorFill* fill, int32_t position)
{
    // With no stops, the colour is 0 (every byte zero).
    if (!fill || fill->stops.empty()) return 0;
    const auto& stops = fill->stops;
    position = std::clamp(position, 0, 255);
    if ((uint32_t)position < stops[0].ratio) return stops[0].colour;
    size_t i = 1;
    while (i < stops.size() && stops[i].ratio < (uint32_t)position) ++i;
    // Positions past the last stop's ratio take the last stop's colour.
    if (i >= stops.size()) return stops.back().colour;
    const int64_t r0 = stops[i - 1].ratio, r1 = stops[i].ratio;
    // t is how far the position lies between the two stops, in 256ths. Equal ratios give t = 0 and
    // avoid dividing by zero. Example: black 0xFF000000 at ratio 0 and white 0xFFFFFFFF at 255, at
    // position 128: t = 128*256/255 = 128. Red is 0 + 255*128/256 = 127 and alpha is 127 + 127 =
    // 254.
    const int64_t t = r1 == r0 ? 0 : ((int64_t)position - r0) * 256 / (r1 - r0);
    uint32_t out = 0;
    // Every byte is interpolated the same way, alpha included.
    for (int shift = 0; shift < 32; shift += 8) {
        const int64_t a = (stops[i - 1].colour >> shift) & 0xFF, b = (stops[i].colour >> shift) & 0xFF;
        const int64_t v = (a * (256 - t)) / 256 + (b * t) / 256;
        out |= (uint32_t)(v & 0xFF) << shift;
    }
    return out;
}

void VectorGradient_CreateTexture(SVectorFill* fill)
{
    if (!fill) return;
    std::vector<uint32_t> pixels;
    int width, height;
    // Kind 0 makes a 256 x 1 strip with one texel per ratio, kind 1 makes a 64 x 64 radial image,
    // and any other kind returns without a texture.
    if (fill->gradientKind == 0) {
        width = 256;
        height = 1;
        pixels.resize(256);
        for (int i = 0; i < 256; ++i) pixels[(size_t)i] = VectorGradient_ColourAt(fill, i);
    } else if (fill->gradientKind == 1) {
        width = height = 64;
        pixels.resize(64 * 64);
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 64; ++j) {
                // This is the distance from texel (31,31), with 31 texels mapped to ratio 255.
                // Texel (62,31) gives exactly 255. A corner such as (0,0) lies about 43.8 away and
                // gives about 360, which ColourAt clamps to 255.
                const float d = std::sqrt((float)((j - 31) * (j - 31) + (i - 31) * (i - 31)));
                pixels[(size_t)(i * 64 + j)] = VectorGradient_ColourAt(fill, (int32_t)(d / 31.0f * 255.0f));
            }
    } else {
        return;
    }
    // The data size is in bytes, at 4 bytes per 0xAARRGGBB texel.
    fill->textureId = Texture_CreateFromData(width, height, pixels.data(), width * height * 4);
    // texture stays null when the texture could not be created, and DrawVectorShapes then skips
    // the fill.
    fill->texture = fill->textureId >= 0 ? Texture_GetDeviceTexture(fill->textureId) : nullptr;
}

void VectorBitmap_CreateTexture(SVectorItem* item, int32_t kind, const uint8_t* data1, uint32_t length1,
                                const uint8_t* data2, uint32_t length2, const uint8_t* data3, uint32_t length3,
                                const uint8_t* tables, uint32_t tablesLength)
{
    if (!item) return;
    int32_t w = 0, h = 0;
    uint32_t* pixels = nullptr;  // a memory-manager block
    // An int-sized copy of the length for the decoders; 0x7FFFFFFF is the most it can hold.
    const int32_t len1 = (int32_t)std::min(length1, 0x7FFFFFFFu);
    switch (kind) {
    case 0:
        // The shared JPEG tables from the head of the block are put in front of this image's data
        // and the joined bytes are decoded. With no tables, the data is decoded alone.
        if (tablesLength > 0) {
            std::vector<uint8_t> joined(tables, tables + tablesLength);
            joined.insert(joined.end(), data1, data1 + length1);
            if (joined.size() <= 0x7FFFFFFFu) pixels = JPEG_Decode(joined.data(), (int32_t)joined.size(), &w, &h);
        } else {
            pixels = JPEG_Decode(data1, len1, &w, &h);
        }
        break;
    case 1: pixels = JPEG_Decode(data1, len1, &w, &h); break;
    case 2:
        pixels = JPEG_Decode(data1, len1, &w, &h);
        // The length word plus the packed bytes must fit the int32 sizes of the stream, so longer
        // alpha data leaves the JPEG's own alpha.
        if (pixels && length2 <= 0x7FFFFFFFu - 4) {
            // The alpha plane: one byte per pixel once inflated, read through
            // a stream that holds the packed bytes after their length.
            CStream packed(0);
            packed.WriteInteger((int32_t)length2);
            if (length2 > 0) packed.Write(data2, (int64_t)length2);
            packed.SetPosition(0);
            if (CStream* alpha = ZDecompressStream(&packed)) {
                // Only as many pixels as both the image and the inflated plane cover are changed.
                // A short plane leaves the rest of the pixels with the alpha the JPEG decode gave.
                const size_t n = std::min((size_t)w * (size_t)h, (size_t)alpha->GetSize());
                const uint8_t* a = alpha->GetData();
                // Only the top byte changes, which is alpha in 0xAARRGGBB.
                for (size_t i = 0; i < n; ++i) pixels[i] = (pixels[i] & 0x00FFFFFFu) | (uint32_t)a[i] << 24;
                Stream_Delete(alpha);
            }
        }
        break;
    case 3: {
        // The PNG loader's buffer is released by PNG_Free, so the pixels are first copied into a
        // memory-manager block that the common path below can free. PNG_Free runs whether or not
        // the load succeeded.
        uint32_t* held = PNG_Load(data1, len1, &w, &h, 0);
        if (held) {
            pixels = (uint32_t*)MemoryManager_AllocNoClear((size_t)w * (size_t)h * 4);
            std::memcpy(pixels, held, (size_t)w * (size_t)h * 4);
        }
        PNG_Free();
        break;
    }
    case 4: pixels = GIF_Decode(data1, len1, &w, &h); break;
    case 5:
    case 8: {
        // One index byte per pixel, rows padded to 4; a palette of 4-byte colours.
        w = item->width;
        h = item->height;
        if (!Image_SizeAllowed(w, h)) break;
        // Each row of indices is padded to 4 bytes: width 5 gives a stride of 8, width 8 gives 8.
        const uint64_t stride = ((uint64_t)w + 3) & ~uint64_t(3);
        // The index bytes must cover every padded row. Otherwise no texture is made.
        if (stride * (uint64_t)h > length1) break;
        // The palette size comes from the third part. An index past its end gives the word 0,
        // which ColourFromWord turns into 0.
        const uint32_t colours = length3 / 4;
        pixels = (uint32_t*)MemoryManager_AllocNoClear((size_t)w * (size_t)h * 4);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t index = data1[(size_t)y * stride + (size_t)x];
                uint32_t word = 0;
                if (index < colours) std::memcpy(&word, data3 + (size_t)index * 4, 4);
                pixels[(size_t)y * (size_t)w + (size_t)x] = ColourFromWord(word);
            }
        break;
    }
    case 6:
    case 7:
    case 9: {
        w = item->width;
        h = item->height;
        // Kinds 6, 7 and 9 hold one 4-byte colour per pixel, so the first part must hold at least
        // width times height words.
        if (!Image_SizeAllowed(w, h) || (uint64_t)w * (uint64_t)h > length1 / 4) break;
        const size_t n = (size_t)w * (size_t)h;
        pixels = (uint32_t*)MemoryManager_AllocNoClear(n * 4);
        for (size_t i = 0; i < n; ++i) {
            uint32_t word;
            std::memcpy(&word, data1 + i * 4, 4);
            pixels[i] = ColourFromWord(word);
        }
        break;
    }
    default: break;
    }
    // Without decoded pixels, no texture is made, and the item keeps the size it was read with.
    if (!pixels) return;
    item->textureId = Texture_CreateFromData(w, h, pixels, w * h * 4);
    item->texture = item->textureId >= 0 ? Texture_GetDeviceTexture(item->textureId) : nullptr;
    // The item's size becomes the decoded size. DrawVectorShapes divides by it to map bitmap fills
    // onto the texture.
    item->width = w;
    item->height = h;
    MemoryManager_Free(pixels);
}

// ---- loading and freeing ---------------------------------------------------------------------------

bool CSprite::LoadVectorData(const uint8_t* data, size_t available, int32_t xorigin, int32_t yorigin)
{
    // Reads the whole block, and only then sets the sprite's size, box, origin, frame count and
    // cull radius. Any failure frees everything read so far and leaves the sprite with no vector
    // data.
    if (!data || available == 0) return false;
    // Data from an earlier load is freed first, so loading again replaces it rather than leaking
    // it.
    if (m_ppVectorItems || m_pVectorBounds) FreeVectorData();
    CVectorReader r(data, available);
    uint32_t word = 0, version = 4;
    if (!r.U32(&word, "the tables word")) {
        g_OutputConsole->Output("Vector sprite refused: %s\n", r.Error());
        return false;
    }
    // If the version cannot be read, version stays 4, but the reader is failed, so every later
    // read fails and the block is refused further on.
    if (word & 0x80000000u) r.U32(&version, "the version");
    const uint32_t tablesLength = word & 0x7FFFFFFFu;
    // The tables pointer is taken before skipping. Only bitmaps of kind 0 use it.
    const uint8_t* tables = r.Here();
    r.Skip(tablesLength, "the JPEG tables");

    uint32_t count = 0;
    // An item takes at least its type and id.
    if (r.Count(&count, 2, "the item count")) {
        // The array has at least one slot, and every slot starts null, so FreeVectorData can free
        // an array that was only partly filled.
        m_ppVectorItems = new SVectorItem*[count ? count : 1]();
        // The count is stored before any item is read, so FreeVectorData visits every slot. Slots
        // the loop never reached stay null and FreeItem ignores them.
        m_VectorItemCount = (int32_t)count;
        for (uint32_t i = 0; i < count && !r.Failed(); ++i) {
            auto* item = new SVectorItem();
            // The item goes into its slot before it is read, so it is freed even if reading it
            // fails.
            m_ppVectorItems[i] = item;
            uint32_t type = 0;
            if (!r.U32(&type, "an item's type") || !r.U32(&item->id, "an item's id")) break;
            item->type = (int32_t)type;
            // The results are ignored here; the loop condition stops at the first failure. Items
            // of other types consist of their type and id alone.
            if (type == VECTOR_ITEM_SHAPE) ReadShape(r, version, item, m_ppVectorItems, i);
            else if (type == VECTOR_ITEM_BITMAP) ReadBitmapItem(r, item, tables, tablesLength);
        }
    }

    // The bounds object is attached at once so that FreeVectorData frees it on failure.
    auto* bounds = new SVectorBounds();
    m_pVectorBounds = bounds;
    uint32_t frames = 0, masks = 0;
    int32_t maskWidth = 0, maskHeight = 0;
    // The first word of the bounds is read and not kept.
    r.U32(&word, "the bounds");
    // A frame takes at least its count and bounds.
    r.Count(&frames, 5, "the frame count");
    r.F32(&bounds->left, "the bounds");
    r.F32(&bounds->right, "the bounds");
    r.F32(&bounds->top, "the bounds");
    r.F32(&bounds->bottom, "the bounds");
    r.Count(&masks, 1, "the mask count");
    r.I32(&maskWidth, "the mask size");
    r.I32(&maskHeight, "the mask size");
    // The bounds are scaled and the frames sized only when every header read succeeded. That keeps
    // the frame loop below from running after a failure.
    if (!r.Failed()) {
        bounds->left *= VECTOR_UNIT;
        bounds->right *= VECTOR_UNIT;
        bounds->top *= VECTOR_UNIT;
        bounds->bottom *= VECTOR_UNIT;
        bounds->frames.resize(frames);
    }
    for (uint32_t f = 0; f < frames && !r.Failed(); ++f) {
        SVectorFrame& frame = bounds->frames[f];
        uint32_t instances = 0;
        if (!r.Count(&instances, 25, "a frame's instance count")) break;
        float b[4] = {};
        for (float& v : b) r.F32(&v, "a frame's bounds");
        frame.left = b[0] * VECTOR_UNIT;
        frame.right = b[1] * VECTOR_UNIT;
        frame.top = b[2] * VECTOR_UNIT;
        frame.bottom = b[3] * VECTOR_UNIT;
        frame.instances.resize(instances);
        for (SVectorInstance& in : frame.instances)
            if (!ReadInstance(r, &in)) break;
    }
    // After a failure, no mask is read at all.
    std::vector<const uint8_t*> blocks(r.Failed() ? 0 : masks);
    std::vector<int32_t> lengths(blocks.size());
    for (size_t k = 0; k < blocks.size() && !r.Failed(); ++k) {
        uint32_t length = 0;
        if (!r.U32(&length, "a mask's length")) break;
        // The mask pointers point into the caller's block, which LoadVectorFile frees once loading
        // ends.
        blocks[k] = r.Here();
        lengths[k] = (int32_t)std::min(length, 0x7FFFFFFFu);
        r.Skip(length, "a mask");
    }
    int32_t width = 0, height = 0, left = 0, right = 0, top = 0, bottom = 0;
    if (!r.Failed()) {
        // With masks, the sprite takes the mask size. Without them, it takes the truncated scaled
        // right and bottom bounds: a right bound of 100.7 gives a width of 100.
        if (masks > 0) {
            if (!Image_SizeAllowed(maskWidth, maskHeight))
                r.Fail("its masks of %d x %d pixels are not a usable size", maskWidth, maskHeight);
            width = maskWidth;
            height = maskHeight;
        } else if (!Truncate(bounds->right, &width) || !Truncate(bounds->bottom, &height)) {
            r.Fail("its bounds are not usable numbers");
        }
        // The box is the four scaled bounds truncated toward zero, and all four must be usable
        // whatever the masks.
        if (!Truncate(bounds->left, &left) || !Truncate(bounds->right, &right) || !Truncate(bounds->top, &top) ||
            !Truncate(bounds->bottom, &bottom))
            r.Fail("its bounds are not usable numbers");
    }
    if (r.Failed()) {
        g_OutputConsole->Output("Vector sprite refused: %s\n", r.Error());
        FreeVectorData();
        return false;
    }

    m_Width = width;
    m_Height = height;
    // When m_FromDataFile is 0, as LoadVectorFile sets it, the precise flag follows whether there
    // are masks, and the box mode and preload are set. Otherwise those members keep their values.
    const bool fromFile = m_FromDataFile == 0;
    if (fromFile) m_Precise = masks > 0 ? 1 : 0;
    if (masks > 0) SetMasksRLE(blocks.data(), lengths.data(), (int32_t)masks);
    if (fromFile) {
        m_BBoxMode = 0;
        m_Preload = 1;
    }
    // The box and origin are set only in that case or when the sprite is precise. Otherwise the
    // cull radius below is worked out from the values the sprite already had.
    if (fromFile || m_Precise) {
        m_BBoxLeft = left;
        m_BBoxRight = right;
        m_BBoxTop = top;
        m_BBoxBottom = bottom;
        m_XOrigin = xorigin;
        m_YOrigin = yorigin;
    }
    m_FrameCount = (int32_t)std::min(frames, 0x7FFFFFFFu);
    m_Transparent = 1;
    // The largest distance from the origin to a corner of the box, truncated.
    float radius = 0;
    const float xs[2] = {(float)m_BBoxLeft, (float)m_BBoxRight}, ys[2] = {(float)m_BBoxTop, (float)m_BBoxBottom};
    for (float x : xs)
        for (float y : ys) {
            const float dx = x - (float)m_XOrigin, dy = y - (float)m_YOrigin;
            radius = std::max(radius, std::sqrt(dx * dx + dy * dy));
        }
    // Example: a box from 0 to 100 across and 0 to 50 down, with the origin at (0,0). The far
    // corner lies 111.8 away, so the radius is 111. A radius too large for int32 becomes
    // 0x7FFFFFFF.
    m_CullRadius = radius >= 2147483647.0f ? 0x7FFFFFFF : (int32_t)radius;
    return true;
}

bool CSprite::LoadVectorFile(const char* path, int32_t xorigin, int32_t yorigin)
{
    if (!path) return false;
    int size = 0;
    uint8_t* data = LoadSave_ReadWholeFile(path, &size);
    if (!data) return false;
    // Set before loading so that LoadVectorData takes its path for a sprite read from a file.
    m_FromDataFile = 0;
    const bool ok = size > 0 && LoadVectorData(data, (size_t)size, xorigin, yorigin);
    // The kind changes only on success. A failed load leaves the sprite's kind as it was.
    if (ok) m_Kind = SPRITE_KIND_VECTOR;
    // The file's bytes are freed whether or not the load succeeded.
    MemoryManager_Free(data);
    return ok;
}

void CSprite::FreeVectorData()
{
    // With a count of 0 and null pointers, this does nothing, so it can run before any load or
    // twice in a row.
    for (int32_t i = 0; i < m_VectorItemCount; ++i) FreeItem(m_ppVectorItems[i]);
    delete[] m_ppVectorItems;
    m_ppVectorItems = nullptr;
    m_VectorItemCount = 0;
    delete m_pVectorBounds;
    m_pVectorBounds = nullptr;
}

// ---- drawing -----------------------------------------------------------------------------------

namespace {

// The 16-byte vertex for untextured drawing, matching VERTEX_XYZ_COLOUR.
struct SVertex16 {
    float x, y, z;
    uint32_t colour;
};
// The 24-byte vertex with texture coordinates, matching VERTEX_XYZ_COLOUR_UV.
struct SVertex24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};


// Picks out the six affine entries from where Matrix stored them in the 4x4.
SVectorAffine FromMatrix(const SVectorMatrix& m) { return {m.m[0], m.m[1], m.m[4], m.m[5], m.m[12], m.m[13]}; }

// first, then second.
SVectorAffine Then(const SVectorAffine& p, const SVectorAffine& q)
{
    // The formulas compose as if a point maps to (a x + c y + tx, b x + d y + ty). Example: p
    // moves by (1,0) and q scales by 2, so r.tx = 1*2 + 0 + 0 = 2.
    SVectorAffine r;
    r.a = p.a * q.a + p.b * q.c;
    r.b = p.a * q.b + p.b * q.d;
    r.c = p.c * q.a + p.d * q.c;
    r.d = p.c * q.b + p.d * q.d;
    r.tx = p.tx * q.a + p.ty * q.c + q.tx;
    r.ty = p.tx * q.b + p.ty * q.d + q.ty;
    return r;
}

uint32_t Channel(uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

// A solid colour through the tint and the instance's colour transform.
uint32_t SolidColour(uint32_t colour, uint32_t tint, const int32_t* multiply, const int32_t* add)
{
    // Shifts of alpha, red, green, blue in 0xAARRGGBB; multiply and add are red, green, blue, alpha.
    static const int shifts[4] = {16, 8, 0, 24};
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        // Index k of multiply and add goes with shifts[k]: red (16), green (8), blue (0), alpha
        // (24). Example: channel 200, tint 128, multiply 256, add 0 gives 200*128/255 = 100, then
        // 100*256 >> 8 = 100.
        const int64_t v = Channel(colour, shifts[k]), t = Channel(tint, shifts[k]);
        // The tint scales by t / 255, so that a full tint keeps the colour.
        const int64_t c = std::clamp((((v * t) / 255) * multiply[k] >> 8) + add[k], (int64_t)0, (int64_t)255);
        out |= (uint32_t)c << shifts[k];
    }
    return out;
}

// The tint alone through the colour transform (textured fills).
uint32_t TintColour(uint32_t tint, const int32_t* multiply, const int32_t* add)
{
    static const int shifts[4] = {16, 8, 0, 24};
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const int64_t t = Channel(tint, shifts[k]);
        const int64_t c = std::clamp(t * multiply[k] / 256 + add[k], (int64_t)0, (int64_t)255);
        out |= (uint32_t)c << shifts[k];
    }
    return out;
}

// What one subshape part (fill or line) draws with.
struct SPartStyle {
    uint32_t colour = 0, fringeColour = 0;
    SDeviceTexture* texture = nullptr;  // null: untextured
    SVectorAffine uv;                         // data point -> texture coordinates
    int32_t addressing = 1;             // 0 repeat, 1 clamp
};

// Scratch space kept per thread and reused between draws. It holds n transformed inner points,
// then n outer points when fringes are drawn.
thread_local std::vector<float> s_Points;  // transformed inner, then outer points

// Transforms the points, then fills one triangle list from the vertex batch: first the triangles,
// then six vertices for each fringe edge. Those six form two triangles that join the inner edge to
// its copy pushed out along the point vectors.
void DrawShapePart(const std::vector<float>& points, const std::vector<uint16_t>& triangles,
              const std::vector<uint16_t>& edges, const std::vector<float>& vectors, const SVectorAffine& matrix,
              const SPartStyle& style, bool fringe, float fringeWidth)
{
    // At most 65536 points take part, matching the index limits the reader used.
    const uint32_t n = (uint32_t)std::min<size_t>(points.size() / 2, kMaxPoints);
    // A part with no points or no triangles draws nothing, even if it has fringe edges.
    if (n == 0 || triangles.empty()) return;
    // Fringes are drawn only when they are asked for, there are edges, and there is a vector for
    // every drawn point.
    const bool withFringe = fringe && !edges.empty() && vectors.size() / 2 >= n;
    s_Points.resize((size_t)n * (withFringe ? 4 : 2));
    float* inner = s_Points.data();
    float* outer = inner + (size_t)n * 2;
    for (uint32_t i = 0; i < n; ++i) {
        // The outer point is pushed out in data units, before the transform, which is why
        // FringeWidth gives its width in data units.
        matrix.Apply(points[2 * i], points[2 * i + 1], &inner[2 * i], &inner[2 * i + 1]);
        if (withFringe)
            matrix.Apply(points[2 * i] + vectors[2 * i] * fringeWidth,
                         points[2 * i + 1] + vectors[2 * i + 1] * fringeWidth, &outer[2 * i], &outer[2 * i + 1]);
    }
    // Only triangles whose points all lie within the first n are drawn.
    const size_t triangleVerts = triangles.size() / 3 * 3;
    const size_t total = triangleVerts + (withFringe ? edges.size() / 2 * 6 : 0);
    // Nothing is drawn when the vertex count would not fit the int that GR_D3D_AllocVerts takes.
    if (total == 0 || total > 0x7FFFFFFF) return;
    const bool textured = style.texture != nullptr;
    // With a shader applied, untextured parts still use the vertex format with texture coordinates
    // and are bound to the white texture, with UV 0,0.
    const bool white = !textured && g_ShaderApplied != nullptr && g_WhiteDeviceTexture != nullptr;
    if (textured) {
        // Addressing is set only for textured parts. DrawVector restores both sampler states at
        // its end.
        g_RenderStates.SetSamplerState(0, SS_ADDRESSU, (uint32_t)style.addressing);
        g_RenderStates.SetSamplerState(0, SS_ADDRESSV, (uint32_t)style.addressing);
    }
    const float z = g_DrawDepth;
    auto emit = [&](uint8_t* out, size_t k, const float* at, uint32_t colour, float px, float py) {
        if (textured || white) {
            auto* v = reinterpret_cast<SVertex24*>(out) + k;
            float u = 0, w = 0;
            // Texture coordinates come from the untransformed data point through the style's uv
            // matrix.
            if (textured) style.uv.Apply(px, py, &u, &w);
            *v = SVertex24{at[0], at[1], z, colour, u, w};
        } else {
            *(reinterpret_cast<SVertex16*>(out) + k) = SVertex16{at[0], at[1], z, colour};
        }
    };
    SDeviceTexture* texture = textured ? style.texture : white ? g_WhiteDeviceTexture : nullptr;
    const int format = textured || white ? VERTEX_XYZ_COLOUR_UV : VERTEX_XYZ_COLOUR;
    // The space returned holds exactly total vertices of the chosen format. When it is null, the
    // part is skipped.
    auto* out = static_cast<uint8_t*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, texture, format, (int)total));
    if (!out) return;
    size_t k = 0;
    for (size_t t = 0; t < triangleVerts; ++t) {
        const uint16_t i = triangles[t];
        const bool inside = i < n;
        // An index at or past n falls back to point 0.
        const uint16_t j = inside ? i : 0;
        emit(out, k++, &inner[2 * j], style.colour, points[2 * j], points[2 * j + 1]);
    }
    if (withFringe)
        for (size_t e = 0; e + 1 < edges.size(); e += 2) {
            const uint16_t i0 = edges[e] < n ? edges[e] : 0, i1 = edges[e + 1] < n ? edges[e + 1] : 0;
            const float o0x = points[2 * i0] + vectors[2 * i0] * fringeWidth;
            const float o0y = points[2 * i0 + 1] + vectors[2 * i0 + 1] * fringeWidth;
            const float o1x = points[2 * i1] + vectors[2 * i1] * fringeWidth;
            const float o1y = points[2 * i1 + 1] + vectors[2 * i1 + 1] * fringeWidth;
            // The two triangles are (inner 0, inner 1, outer 1) and (inner 0, outer 1, outer 0).
            // Inner vertices take the colour and outer ones take the fringe colour.
            emit(out, k++, &inner[2 * i0], style.colour, points[2 * i0], points[2 * i0 + 1]);
            emit(out, k++, &inner[2 * i1], style.colour, points[2 * i1], points[2 * i1 + 1]);
            emit(out, k++, &outer[2 * i1], style.fringeColour, o1x, o1y);
            emit(out, k++, &inner[2 * i0], style.colour, points[2 * i0], points[2 * i0 + 1]);
            emit(out, k++, &outer[2 * i1], style.fringeColour, o1x, o1y);
            emit(out, k++, &outer[2 * i0], style.fringeColour, o0x, o0y);
        }
}

// The fringe width in data units for a point matrix: the fringe level over
// half the larger on-screen length of the unit vectors.
float FringeWidth(const SVectorAffine& m)
{
    const SMatrix& wvp = g_MatrixBlock[MATRIX_WORLD_VIEW_PROJECTION];
    // Half the viewport turns clip-space lengths into pixels.
    const float sx = (float)g_Viewport.width * 0.5f, sy = (float)g_Viewport.height * 0.5f;
    auto length = [&](float x, float y) {
        // Only the 2x2 part of the world-view-projection matrix is used, since translation does
        // not change a length.
        const float cx = (x * wvp.m[0] + y * wvp.m[4]) * sx, cy = (x * wvp.m[1] + y * wvp.m[5]) * sy;
        return std::sqrt(cx * cx + cy * cy);
    };
    const float l = std::max(length(m.a, m.b), length(m.c, m.d));
    // Example: at level 1, with the longer data unit vector 4 pixels long, the fringe is 1 / 2 =
    // 0.5 data units. A length of 0 uses the level itself to avoid dividing by zero.
    return l == 0 ? g_SwfAntiAliasLevel : g_SwfAntiAliasLevel / (l / 2);
}

// Together with the 0.5 offset in DrawVectorShapes, this maps gradient coordinates from -16384 to
// 16384 onto 0 to 1: 16384/32768 + 0.5 = 1.
constexpr float kGradientScale = 1.0f / 32768.0f;

} // namespace

void CSprite::DrawVectorShapes(const SVectorInstance& in, const SVectorAffine& spriteMatrix, uint32_t tint1,
                               uint32_t tint2, bool fringe)
{
    // Points go through the instance's matrix first, then the sprite's.
    const SVectorAffine points = Then(FromMatrix(in.matrix), spriteMatrix);
    // The width is worked out before the visibility check, and only when fringes are drawn.
    const float width = fringe ? FringeWidth(points) : 0;
    // An invisible instance, or one naming an item past the table, draws nothing.
    if (!in.visible || in.item >= (uint32_t)m_VectorItemCount) return;
    const SVectorItem* item = m_ppVectorItems[in.item];
    // Only shape items draw here. Bitmap items appear only through the bitmap fills that name
    // them.
    if (!item || item->type != VECTOR_ITEM_SHAPE) return;
    for (const SVectorStyleGroup& g : item->groups)
        for (const SVectorSubshape& s : g.subshapes) {
            if (s.fill >= 0 && !s.fillTriangles.empty()) {
                // ReadSubshape already kept the fill index inside this group's fills.
                const SVectorFill* fill = g.fills[(size_t)s.fill];
                SPartStyle style;
                bool draw = fill != nullptr;
                if (fill && fill->type == VECTOR_FILL_SOLID) {
                    style.colour = SolidColour(fill->colour, tint1, in.multiply, in.add);
                    // tint2 has a zero alpha byte, so a fringe's alpha comes only from the alpha
                    // add and the fringe fades out past the shape's edge.
                    style.fringeColour = SolidColour(fill->colour, tint2, in.multiply, in.fringeAdd);
                } else if (fill) {
                    // A textured fill takes its colours from the texture, so the vertex colour is
                    // the transformed tint alone.
                    style.colour = TintColour(tint1, in.multiply, in.add);
                    style.fringeColour = TintColour(tint2, in.multiply, in.fringeAdd);
                    const SVectorAffine fm = FromMatrix(fill->matrix);
                    if (fill->type == VECTOR_FILL_GRADIENT) {
                        style.texture = fill->texture;
                        style.uv = Then(fm, SVectorAffine{kGradientScale, 0, 0, kGradientScale, 0.5f, 0.5f});
                        // Gradients clamp, so positions past either end keep the end colours.
                        style.addressing = 1;
                    } else {
                        const SVectorItem* bitmap =
                            fill->bitmapItem >= 0 ? m_ppVectorItems[fill->bitmapItem] : nullptr;
                        draw = bitmap && bitmap->type == VECTOR_ITEM_BITMAP && bitmap->texture && bitmap->width > 0 &&
                               bitmap->height > 0;
                        if (draw) {
                            style.texture = bitmap->texture;
                            // Dividing by the bitmap's size makes the fill matrix work in the
                            // bitmap's pixels.
                            style.uv = Then(fm, SVectorAffine{1.0f / (float)bitmap->width, 0, 0,
                                                        1.0f / (float)bitmap->height, 0, 0});
                            // Bitmap kinds 0 and 2 repeat the texture, and every other kind clamps
                            // it.
                            style.addressing = (fill->bitmapKind == 0 || fill->bitmapKind == 2) ? 0 : 1;
                        }
                    }
                    // A textured fill with no texture, such as a gradient of another kind or one
                    // whose texture could not be made, is skipped.
                    draw = draw && style.texture != nullptr;
                }
                if (draw)
                    DrawShapePart(s.fillPoints, s.fillTriangles, s.fillFringeEdges, s.fillFringeVectors, points, style,
                             fringe, width);
            }
            if (s.line >= 0 && !s.lineTriangles.empty()) {
                SPartStyle style;
                // ReadSubshape already kept the line index inside this group's line colours. Lines
                // are always drawn in a solid colour.
                const uint32_t colour = g.lineColours[(size_t)s.line];
                style.colour = SolidColour(colour, tint1, in.multiply, in.add);
                style.fringeColour = SolidColour(colour, tint2, in.multiply, in.fringeAdd);
                DrawShapePart(s.linePoints, s.lineTriangles, s.lineFringeEdges, s.lineFringeVectors, points, style, fringe,
                         width);
            }
        }
}

void CSprite::DrawVector(int32_t frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha)
{
    if (!m_ppVectorItems || !m_pVectorBounds || m_pVectorBounds->frames.empty()) return;
    // Both sampler addressing states and six render states are saved here and written back at the
    // end, so drawing leaves them as it found them.
    const uint32_t savedU = g_RenderStates.GetSamplerState(0, SS_ADDRESSU);
    const uint32_t savedV = g_RenderStates.GetSamplerState(0, SS_ADDRESSV);
    static const int kSaved[6] = {RS_COLORWRITEENABLE, RS_ZWRITEENABLE, RS_STENCILENABLE,
                                  RS_STENCILFUNC, RS_STENCILPASS, RS_STENCILREF};
    uint32_t saved[6];
    for (int i = 0; i < 6; ++i) saved[i] = g_RenderStates.GetRenderState(kSaved[i]);

    const SVectorFrame& f = m_pVectorBounds->frames[(size_t)ReduceFrame(frame, (int32_t)m_pVectorBounds->frames.size())];
    const uint32_t tint1 = Colour_MakeARGB(colour, alpha);
    // The same tint with its alpha byte cleared, used for the outer edge of fringes.
    const uint32_t tint2 = tint1 & 0x00FFFFFFu;
    // Origin to 0 in data units, scale to pixels, rotate, place.
    const float radians = (float)((double)angle * 3.1415927410125732 / 180.0);
    const float cs = std::cos(radians), sn = std::sin(radians);
    const SVectorAffine toOrigin{1, 0, 0, 1, -xorigin / VECTOR_UNIT, -yorigin / VECTOR_UNIT};
    const SVectorAffine scale{VECTOR_UNIT * xscale, 0, 0, VECTOR_UNIT * yscale, 0, 0};
    const SVectorAffine rotate{cs, -sn, sn, cs, 0, 0};
    const SVectorAffine place{1, 0, 0, 1, x, y};
    // The steps apply in order: move to the origin, scale, rotate, then place at (x, y).
    const SVectorAffine matrix = Then(Then(Then(toOrigin, scale), rotate), place);

    // Turning writes off stops colour and depth output. Turning them on writes back the saved
    // values rather than forcing them on.
    auto writes = [&](bool on) {
        g_RenderStates.SetRenderState(RS_COLORWRITEENABLE, on ? saved[0] : 0);
        g_RenderStates.SetRenderState(RS_ZWRITEENABLE, on ? saved[1] : 0);
    };
    // Draws a clip instance's shapes only into the stencil: the test always passes and the pass
    // operation changes the count. No fringes are drawn, so the stencil covers only the triangles.
    auto drawIntoStencil = [&](const SVectorInstance& in, uint32_t op) {
        g_RenderStates.SetRenderState(RS_STENCILENABLE, 1);
        g_RenderStates.SetRenderState(RS_STENCILFUNC, kCmpAlways);
        g_RenderStates.SetRenderState(RS_STENCILPASS, op);
        writes(false);
        DrawVectorShapes(in, matrix, tint1, tint2, false);
    };
    // Later shapes pass only where the stencil equals the number of open layers, which is where
    // every open clip overlaps. With two nested clips open, the reference is 2.
    auto testAgainst = [&](size_t open) {
        g_RenderStates.SetRenderState(RS_STENCILREF, (uint32_t)open);
        g_RenderStates.SetRenderState(RS_STENCILFUNC, kCmpEqual);
        g_RenderStates.SetRenderState(RS_STENCILPASS, kOpKeep);
        writes(true);
    };
    // The clip instances currently open, innermost last.
    std::vector<const SVectorInstance*> layers;
    for (const SVectorInstance& in : f.instances) {
        // A layer closes once an instance lies deeper than its clipDepth. A clip with clipDepth 6
        // covers instances up to depth 6, and depth 7 closes it. Closing takes its area back out
        // of the stencil and tests against the layers that remain.
        while (!layers.empty() && layers.back()->clipDepth < in.depth) {
            const SVectorInstance* layer = layers.back();
            layers.pop_back();
            drawIntoStencil(*layer, kOpDecrement);
            testAgainst(layers.size());
        }
        // A clip instance is never drawn visibly. It only adds its area to the stencil.
        if (in.clipDepth > 0) {
            layers.push_back(&in);
            drawIntoStencil(in, kOpIncrement);
            testAgainst(layers.size());
            continue;
        }
        // With no open layer, the stencil test is turned off altogether.
        if (layers.empty()) g_RenderStates.SetRenderState(RS_STENCILENABLE, 0);
        DrawVectorShapes(in, matrix, tint1, tint2, g_SwfAntiAlias != 0);
    }
    // The layers still open after the last instance are taken back out, so the stencil counts
    // return to what they were before this draw.
    while (!layers.empty()) {
        drawIntoStencil(*layers.back(), kOpDecrement);
        layers.pop_back();
    }
    for (int i = 0; i < 6; ++i) g_RenderStates.SetRenderState(kSaved[i], saved[i]);
    g_RenderStates.SetSamplerState(0, SS_ADDRESSU, savedU);
    g_RenderStates.SetSamplerState(0, SS_ADDRESSV, savedV);
}
