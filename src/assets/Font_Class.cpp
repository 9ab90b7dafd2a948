// CFontFW: see Font_Class.h. The FreeType constructor, LoadFreeType and
// the glyph cache are in Font_FreeType.cpp.
#include "assets/Font_Class.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/Font_Main.h"
#include "assets/Sprite_Main.h"
#include "base/Common.h"
#include "base/DataReader.h"
#include "base/MemoryManager.h"
#include "graphics/common/Graphics_Colour.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/state/Graphics_VertexBatch.h"

// clang-format off
const uint8_t g_DefaultFontGlyphs[105 * 4] = {
    255,2,7,13, 7,2,7,13, 16,2,7,13, 24,2,12,13, 37,2,10,13, 48,2,15,13, 64,2,11,13, 76,2,9,13,
    86,2,7,13, 94,2,7,13, 102,2,10,13, 113,2,10,13, 124,2,7,13, 132,2,5,13, 138,2,6,13, 145,2,9,13,
    0,17,11,13, 12,17,10,13, 23,17,10,13, 34,17,9,13, 45,17,11,13, 57,17,10,13, 68,17,10,13, 79,17,10,13,
    90,17,11,13, 102,17,10,13, 113,17,6,13, 120,17,6,13, 127,17,9,13, 137,17,10,13, 148,17,10,13, 159,17,9,13,
    0,32,13,13, 14,32,11,13, 26,32,11,13, 38,32,10,13, 49,32,11,13, 61,32,10,13, 72,32,10,13, 83,32,10,13,
    94,32,11,13, 106,32,5,13, 112,32,9,13, 122,32,10,13, 133,32,10,13, 144,32,12,13, 157,32,12,13, 170,32,11,13,
    1,48,11,15, 13,48,11,15, 25,48,10,15, 36,48,10,15, 47,48,10,15, 58,48,11,15, 70,48,10,15, 81,48,15,15,
    97,48,11,15, 109,48,10,15, 120,48,10,15, 131,48,6,15, 138,48,11,15, 150,48,6,15, 157,48,9,15, 167,48,10,15,
    1,65,9,14, 11,65,9,14, 21,65,11,14, 33,65,9,14, 43,65,10,14, 54,65,11,14, 66,65,8,14, 75,65,10,14,
    86,65,11,14, 98,65,5,14, 104,65,7,14, 112,65,9,14, 123,65,5,14, 129,65,15,14, 145,65,10,14, 156,65,10,14,
    1,81,10,15, 12,81,10,15, 23,81,8,15, 33,81,8,15, 42,81,8,15, 52,81,8,15, 62,81,11,15, 74,81,13,15,
    88,81,10,15, 99,81,10,15, 110,81,9,15, 120,81,8,15, 129,81,4,15, 134,81,8,15, 143,81,8,15, 152,81,14,15,
    13,104,11,13, 26,104,13,13, 39,104,12,13, 51,104,11,13, 66,104,18,13, 86,104,12,13, 100,104,16,13,
    118,104,14,13, 134,103,13,13,
};
// clang-format on

namespace {

// A vertex is three floats of position, one packed colour and two texture coordinates, 24 bytes in
// all. The field order is the order in which GR_D3D_AllocVerts receives the vertex data.
struct V24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

constexpr int LAYOUT_XYZ_COLOUR_UV = 24;

STexture* TextureSlot(int32_t id)
{
    // This gives null for an id out of range, for a missing table and for a slot that is not in
    // use. Callers then draw nothing.
    if (id < 0 || id >= g_Textures.count || g_Textures.items == nullptr) return nullptr;
    STexture* t = g_Textures.items[id];
    return t && t->inUse ? t : nullptr;
}

// The corner number in the lowest bits of red and blue, for shaders that
// ask for it: top-left 0, top-right 1 (blue), bottom-right 2 (red), bottom-left 3.
uint32_t CornerId(uint32_t colour, int corner)
{
    if (!g_CornerIDEnabled) return colour;
    // Both marker bits are cleared first, so a colour that already carries bits gets the right
    // corner.
    colour &= ~0x00010001u;
    if (corner == 1 || corner == 3) colour |= 0x00000001u;
    if (corner == 2 || corner == 3) colour |= 0x00010000u;
    return colour;
}

// The gradient of a line: a fraction of the line's width, 0 for a line
// without width.
double Fraction(double t, int32_t width) { return width != 0 ? t / (double)width : 0.0; }

} // namespace

CFontFW::CFontFW() { Clear(); }

CFontFW::CFontFW(const uint8_t* table, int32_t first, int32_t last, int32_t texture)
{
    // Clear sets every field to its default before the fixed font is built.
    Clear();
    m_pFaceName = MemStrDup("debug");
    m_Size = 10;
    m_AntiAlias = 3;
    m_First = first;
    m_Last = last;
    // The table holds one 4-byte entry per character from first to last. Each entry gives x, y,
    // width and height on the texture, and the width also serves as the advance. A range of
    // 32..136 uses 105 entries.
    const int32_t count = last - first + 1;
    auto* block = static_cast<SFontGlyph*>(MemoryManager_Alloc((size_t)std::max(count, 1) * sizeof(SFontGlyph)));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = table + 4 * i;
        block[i] = SFontGlyph{(uint16_t)(first + i), e[0], e[1], e[2], e[3], e[2], 0};
        m_LineHeight = std::max<int32_t>(m_LineHeight, e[3]);
    }
    SetGlyphs(block, count);
    // The entry covers the whole 256 by 128 texture and uses the given texture id. The font owns
    // it, so Clear forgets it in the texture module and then frees it.
    m_pPageEntry = static_cast<STexturePageEntry*>(MemoryManager_Alloc(sizeof(STexturePageEntry)));
    *m_pPageEntry = STexturePageEntry{0, 0, 256, 128, 0, 0, 256, 128, 256, 128, (int16_t)texture};
    m_OwnsPageEntry = 1;
    m_TextureWidth = 256;
    m_TextureHeight = 128;
}

CFontFW::CFontFW(int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    Clear();
    if (!Sprite_Exists(sprite)) return;
    const char* cursor = characters ? characters : "";
    std::vector<uint16_t> codes;
    // Decoding stops at the terminator or at a character that reads as 0. Each code becomes one
    // glyph, in the same order as the sprite's frames.
    while (*cursor) {
        const uint16_t c = UTF8_ReadChar(&cursor);
        if (c == 0) break;
        codes.push_back(c);
    }
    InitSpriteFont(sprite, codes.data(), (int32_t)codes.size(), proportional, separation);
}

CFontFW::CFontFW(int32_t sprite, const uint16_t* codes, int32_t count, bool proportional, int32_t separation)
{
    Clear();
    if (!Sprite_Exists(sprite)) return;
    InitSpriteFont(sprite, codes, count, proportional, separation);
}

CFontFW::~CFontFW() { Clear(); }

void CFontFW::Clear()
{
    // The constructors and the destructor both call this, so every pointer must be null or owned
    // here. The face is closed before the cache cells are freed, and only then is the cache reset
    // to its default.
    MemoryManager_Free(m_pFaceName);
    m_pFaceName = nullptr;
    if (m_Cache.face) FreeType_CloseFace(m_Cache.face);
    m_Cache.face = nullptr;
    m_Cache.FreeCells();
    MemoryManager_Free(m_pFontFile);
    m_pFontFile = nullptr;
    m_FontFileSize = 0;
    MemoryManager_Free(m_ppCells);
    m_ppCells = nullptr;
    FreeTexture();
    m_Cache = SGlyphCache{};
    MemoryManager_Free(m_pCoverage);
    m_pCoverage = nullptr;
    m_CoverageSize = 0;
    MemoryManager_Free(m_ppGlyphs);
    m_ppGlyphs = nullptr;
    MemoryManager_Free(m_pGlyphBlock);
    m_pGlyphBlock = nullptr;
    m_GlyphCount = 0;
    // Only an entry the font allocated itself is freed. An entry that points into the data file is
    // just dropped.
    if (m_OwnsPageEntry) {
        Texture_ForgetEntry(m_pPageEntry);
        MemoryManager_Free(m_pPageEntry);
    }
    m_pPageEntry = nullptr;
    m_OwnsPageEntry = 0;
    m_Size = 12;
    m_Bold = m_Italic = 0;
    m_Charset = 0;
    m_AntiAlias = 0;
    m_First = 32;
    m_Last = 128;
    m_XScale = m_YScale = 1.0f;
    m_Bias = 0.5f;
    m_Sprite = -1;
    m_Texture = -1;
    m_LineHeight = 0;
    m_TextureWidth = m_TextureHeight = 0;
}

void CFontFW::SetGlyphs(SFontGlyph* block, int32_t count)
{
    // The font takes ownership of the block and frees any previous one. Lookups go through a
    // separate pointer array sorted by character, so the block's own order is kept.
    MemoryManager_Free(m_ppGlyphs);
    MemoryManager_Free(m_pGlyphBlock);
    m_pGlyphBlock = block;
    m_GlyphCount = count;
    m_ppGlyphs = static_cast<SFontGlyph**>(MemoryManager_Alloc((size_t)std::max(count, 1) * sizeof(SFontGlyph*)));
    for (int32_t i = 0; i < count; ++i) m_ppGlyphs[i] = &block[i];
    // The sort is stable, so glyphs with the same character keep their order from the block.
    // FindGlyph depends on this ascending order for its binary search.
    std::stable_sort(m_ppGlyphs, m_ppGlyphs + count,
                     [](const SFontGlyph* a, const SFontGlyph* b) { return a->character < b->character; });
}

bool CFontFW::LoadFromChunk(const uint8_t* file, size_t fileSize, uint32_t record, char* error, size_t errorSize)
{
    Clear();
    CDataReader r(file, fileSize);
    uint32_t faceOffset, size, bold, italic, firstWord, last, entry, count;
    float xscale, yscale;
    const char* face = nullptr;
    // The record has a fixed 44-byte head. Offset 4 holds the face name, then size, bold, italic,
    // a packed first word, the last character, the page entry, two float scales and the glyph
    // count at offset 40. After the head comes one 4-byte glyph offset per glyph.
    if (!r.Has(record, 44) || !r.U32((size_t)record + 4, &faceOffset) || !r.U32((size_t)record + 8, &size) ||
        !r.U32((size_t)record + 12, &bold) || !r.U32((size_t)record + 16, &italic) ||
        !r.U32((size_t)record + 20, &firstWord) || !r.U32((size_t)record + 24, &last) ||
        !r.U32((size_t)record + 28, &entry) || !r.U32((size_t)record + 40, &count)) {
        std::snprintf(error, errorSize, "the font record at %u lies outside the file", record);
        return false;
    }
    // Both scales were already bounds-checked by Has(record, 44). memcpy reads them whatever their
    // alignment.
    std::memcpy(&xscale, file + record + 32, 4);
    std::memcpy(&yscale, file + record + 36, 4);
    if (faceOffset != 0 && !r.StringField(faceOffset, &face)) {
        std::snprintf(error, errorSize, "the face name of the font record at %u lies outside the file", record);
        return false;
    }
    if (entry != 0 && !r.Has(entry, sizeof(STexturePageEntry))) {
        std::snprintf(error, errorSize, "the page entry of the font record at %u lies outside the file", record);
        return false;
    }
    // The check is that count glyph offsets fit between the head and the end of the file. With
    // fileSize 1000 and record 900, at most (1000 - 944) / 4 = 14 glyphs fit.
    if (count > (fileSize - ((size_t)record + 44)) / 4) {
        std::snprintf(error, errorSize, "the font record at %u has %u glyphs, more than the file holds", record,
                      count);
        return false;
    }
    auto* block = static_cast<SFontGlyph*>(MemoryManager_Alloc((size_t)std::max<uint32_t>(count, 1) * sizeof(SFontGlyph)));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        r.U32((size_t)record + 44 + 4 * (size_t)i, &at);
        // A glyph offset of 0 or one outside the file fails the whole load. The partly filled
        // block is freed first.
        if (!r.Has(at, sizeof(SFontGlyph)) || at == 0) {
            MemoryManager_Free(block);
            std::snprintf(error, errorSize, "glyph %u of the font record at %u lies outside the file", i, record);
            return false;
        }
        // Copied: the records need not be aligned in the file.
        std::memcpy(&block[i], file + at, sizeof(SFontGlyph));
    }
    if (entry != 0) {
        // The data file is the runner's own copy and outlives the font.
        m_pPageEntry = reinterpret_cast<STexturePageEntry*>(const_cast<uint8_t*>(file) + entry);
        m_TextureWidth = m_pPageEntry->width;
        m_TextureHeight = m_pPageEntry->height;
    }
    m_Size = (int32_t)size;
    m_Bold = bold != 0;
    m_Italic = italic != 0;
    // The first word is packed. Bits 0-15 hold the first character, bits 16-23 the charset and the
    // top byte the anti-alias level plus one; 0x03010020 gives first 32, charset 1 and anti-alias
    // 2. A zero charset or top byte keeps the defaults set by Clear.
    m_First = (int32_t)(firstWord & 0xFFFF);
    if ((firstWord >> 16 & 0xFF) != 0) m_Charset = (int32_t)(firstWord >> 16 & 0xFF);
    if ((firstWord >> 24) != 0) m_AntiAlias = (int32_t)(firstWord >> 24) - 1;
    m_Last = (int32_t)last;
    m_XScale = xscale;
    m_YScale = yscale;
    SetGlyphs(block, (int32_t)count);
    // The line height is the tallest glyph in the font.
    for (int32_t i = 0; i < m_GlyphCount; ++i) m_LineHeight = std::max<int32_t>(m_LineHeight, block[i].height);
    if (face) m_pFaceName = MemStrDup(face);
    return true;
}

void CFontFW::InitSpriteFont(int32_t sprite, const uint16_t* codes, int32_t count, bool proportional,
                             int32_t separation)
{
    CSprite* s = Sprite_Get(sprite);
    if (s == nullptr) return;
    m_Sprite = sprite;
    bool hasSpace = false;
    // Only codes that have a frame become glyphs, so count is clipped to the frame count.
    const int32_t frames = std::max(s->m_FrameCount, 0);
    const int32_t n = std::min(std::max(count, 0), frames);
    for (int32_t i = 0; i < n; ++i) hasSpace |= codes[i] == 32;
    // When no code is a space, an extra space glyph is appended after the n glyphs.
    const int32_t total = hasSpace ? n : n + 1;
    auto* block = static_cast<SFontGlyph*>(MemoryManager_Alloc((size_t)std::max(total, 1) * sizeof(SFontGlyph)));
    int32_t widest = -999;
    for (int32_t j = 0; j < total; ++j) {
        const uint16_t c = j < n ? codes[j] : 32;
        // A fixed-width glyph spans the whole sprite. A proportional one uses the frame's cropped
        // page entry or, failing that, its collision bounds.
        int32_t left = 0, right = s->m_Width;
        if (j < frames && proportional) {
            const STexturePageEntry* e = s->m_ppPageEntries ? s->GetPageEntry(j) : nullptr;
            if (e != nullptr) {
                left = e->xOffset;
                right = e->xOffset + e->cropWidth;
            } else {
                const SCollisionRect b = s->GetFrameBounds(j);
                left = b.left;
                right = b.right;
            }
        }
        // For sprite fonts the width field holds the frame index, which Draw passes to the sprite
        // as the frame. The advance is separation + right - left, and the offset is -left. With
        // left 2, right 10 and separation 1, the advance is 9 and the offset -2.
        block[j] = SFontGlyph{c, 0, 0, (int16_t)j, (int16_t)s->m_Height, (int16_t)((int64_t)separation + right - left),
                              (int16_t)-left};
        if (j < n && c != 32) widest = std::max<int32_t>(widest, block[j].shift);
    }
    m_LineHeight = s->m_Height;
    // The added space glyph advances as far as the widest non-space glyph.
    if (!hasSpace) block[n].shift = (int16_t)widest;
    SetGlyphs(block, total);
    m_First = m_GlyphCount > 0 ? m_ppGlyphs[0]->character : 0;
    m_Last = m_First + m_GlyphCount;
}

SFontGlyph* CFontFW::FindGlyph(uint16_t character)
{
    // This is a binary search over the sorted pointer array. With codes 32, 65 and 66, a search
    // for 66 checks middle 1 (65) and then middle 2.
    int32_t low = 0, high = m_GlyphCount - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        SFontGlyph* g = m_ppGlyphs[middle];
        if (g->character == character) {
            // With a glyph cache, m_ppCells runs parallel to the sorted array. A glyph at (-1, -1)
            // has no cell yet and is given one on first use. A glyph with a cell has its last-use
            // frame updated.
            if (m_ppCells != nullptr) {
                const int64_t frame = GlyphCache_CurrentFrame();
                if (g->x == -1 && g->y == -1) m_ppCells[middle] = m_Cache.Allocate(g, frame);
                if (m_ppCells[middle] != nullptr) m_ppCells[middle]->lastUse = frame;
            }
            return g;
        }
        if (g->character < character) low = middle + 1;
        else high = middle - 1;
    }
    return nullptr;
}

int32_t CFontFW::GetShift(uint16_t character)
{
    const SFontGlyph* g = FindGlyph(character);
    return g ? g->shift : 0;
}

int32_t CFontFW::TextWidth(const uint16_t* text)
{
    if (text == nullptr) return 0;
    int32_t sum = 0;
    // A character with no glyph adds 0 to the width.
    for (; *text; ++text) sum += GetShift(*text);
    return sum;
}

int32_t CFontFW::GetLineHeight(const uint16_t*) const { return m_LineHeight; }

int64_t CFontFW::GetTexture() const
{
    if (m_pPageEntry != nullptr) return Texture_EntryHandle(m_pPageEntry);
    return m_Texture;
}

void CFontFW::InitTexture()
{
    FreeTexture();
    if (m_Sprite >= 0 || m_pFaceName == nullptr || m_pFaceName[0] == '\0') return;
    // Only a font given a coverage image of the right size has one to make.
    if (m_pCoverage == nullptr || (int64_t)m_CoverageSize < (int64_t)m_TextureWidth * m_TextureHeight) return;
    // The coverage bytes are one alpha value per texel. A 256 by 128 texture needs 32768 of them.
    m_Texture = Texture_CreateFromAlpha(m_TextureWidth, m_TextureHeight, m_pCoverage);
}

void CFontFW::FreeTexture()
{
    if (m_Texture >= 0) Texture_Free(m_Texture);
    m_Texture = -1;
}

// ---- drawing ---------------------------------------------------------------------------------------

STexture* CFontFW::DrawTexture() const
{
    // A page entry takes priority over the font's own texture. The result is null when the slot is
    // unused or has no device texture.
    STexture* t = m_pPageEntry ? TextureSlot(m_pPageEntry->texture) : TextureSlot(m_Texture);
    return t && t->texture ? t : nullptr;
}

// corners: top-left, top-right, bottom-right, bottom-left as x, y pairs.
bool CFontFW::DrawGlyphQuad(const SFontGlyph* g, STexture* t, const float corners[8], const uint32_t colours[4])
{
    // The six vertices form two triangles, tl-tr-br and br-bl-tl. If no space is available, the
    // function gives false and the caller stops drawing the text.
    auto* v = static_cast<V24*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, t->texture, LAYOUT_XYZ_COLOUR_UV, 6));
    if (v == nullptr) return false;
    float u0, v0, u1, v1;
    if (m_pPageEntry) {
        const float s = m_Bias;
        // On a page, the glyph's rectangle is offset by the entry's position and widened by the
        // bias on each side, matching the widened corners. With page x 10, glyph x 5, width 8,
        // bias 0.5 and texel width 1/256, u runs from 14.5/256 to 23.5/256.
        u0 = ((float)(m_pPageEntry->x + g->x) - s) * t->texelWidth;
        u1 = ((float)(m_pPageEntry->x + g->x + g->width) + s) * t->texelWidth;
        v0 = ((float)(m_pPageEntry->y + g->y) - s) * t->texelHeight;
        v1 = ((float)(m_pPageEntry->y + g->y + g->height) + s) * t->texelHeight;
    } else {
        u0 = (float)g->x * t->texelWidth;
        u1 = (float)(g->x + g->width) * t->texelWidth;
        v0 = (float)g->y * t->texelHeight;
        v1 = (float)(g->y + g->height) * t->texelHeight;
    }
    const float z = g_DrawDepth;
    const V24 tl{corners[0], corners[1], z, colours[0], u0, v0};
    const V24 tr{corners[2], corners[3], z, colours[1], u1, v0};
    const V24 br{corners[4], corners[5], z, colours[2], u1, v1};
    const V24 bl{corners[6], corners[7], z, colours[3], u0, v1};
    v[0] = tl;
    v[1] = tr;
    v[2] = br;
    v[3] = br;
    v[4] = bl;
    v[5] = tl;
    return true;
}

void CFontFW::Draw(float x, float y, const uint16_t* text, uint32_t colour, float alpha)
{
    if (text == nullptr || text[0] == 0) return;
    const float xs = m_XScale, ys = m_YScale;
    // A sprite font draws each glyph as its frame, the index held in width. A space draws nothing
    // but still advances.
    if (m_Sprite >= 0) {
        CSprite* sprite = Sprite_Get(m_Sprite);
        if (sprite == nullptr) return;
        for (; *text; ++text) {
            const SFontGlyph* g = FindGlyph(*text);
            if (g == nullptr) continue;
            if (g->character != 32) sprite->DrawExt(g->width, x + (float)g->offset * xs, y, xs, ys, 0, colour, alpha);
            x += (float)g->shift * xs;
        }
        return;
    }
    // The colour and alpha are combined once, and each corner gets its corner id. Every glyph then
    // uses the same four colours.
    const uint32_t c = Colour_MakeARGB(colour, alpha);
    const uint32_t colours[4] = {CornerId(c, 0), CornerId(c, 1), CornerId(c, 2), CornerId(c, 3)};
    const float s = m_Bias;
    for (; *text; ++text) {
        const SFontGlyph* g = FindGlyph(*text);
        if (g == nullptr) continue;
        // Looked up first: bringing a glyph into the cache may flush the batch.
        STexture* t = DrawTexture();
        if (t == nullptr) return;
        // The quad is widened by the bias on every side, like the texture coordinates in
        // DrawGlyphQuad.
        const float left = x + (float)g->offset * xs - s, right = x + (float)g->offset * xs + (float)g->width * xs + s;
        const float top = y - s, bottom = y + (float)g->height * ys + s;
        const float corners[8] = {left, top, right, top, right, bottom, left, bottom};
        if (!DrawGlyphQuad(g, t, corners, colours)) return;
        x += (float)g->shift * xs;
    }
}

void CFontFW::DrawTransformed(float x, float y, const uint16_t* text, float xscale, float yscale, float angle,
                              uint32_t colour, float alpha)
{
    if (text == nullptr || text[0] == 0) return;
    // A near-zero angle on a texture font reuses Draw with the given scales swapped in. The font's
    // own scales are restored afterwards.
    if (std::fabs(angle) < 0.001f && m_Sprite < 0) {
        const float sx = m_XScale, sy = m_YScale;
        m_XScale = xscale;
        m_YScale = yscale;
        Draw(x, y, text, colour, alpha);
        m_XScale = sx;
        m_YScale = sy;
        return;
    }
    // The angle is turned from degrees into radians. The screen's y axis points down, so the
    // baseline direction uses -sin. At 90 degrees the direction is (0, -1), and the text runs up
    // the screen.
    const float a = angle * 0.017453292f;
    const float c = std::cos(a), sn = std::sin(a);
    const float dx = c, dy = -sn; // along the baseline
    const float nx = sn, ny = c;  // downward
    if (m_Sprite >= 0) {
        CSprite* sprite = Sprite_Get(m_Sprite);
        if (sprite == nullptr) return;
        for (; *text; ++text) {
            const SFontGlyph* g = FindGlyph(*text);
            if (g == nullptr) continue;
            const float o = (float)g->offset * xscale;
            if (g->character != 32) sprite->DrawExt(g->width, x + o * dx, y + o * dy, xscale, yscale, angle, colour, alpha);
            x += (float)g->shift * xscale * dx;
            y += (float)g->shift * xscale * dy;
        }
        return;
    }
    const uint32_t col = Colour_MakeARGB(colour, alpha);
    const uint32_t colours[4] = {CornerId(col, 0), CornerId(col, 1), CornerId(col, 2), CornerId(col, 3)};
    const float s = m_Bias;
    for (; *text; ++text) {
        const SFontGlyph* g = FindGlyph(*text);
        if (g == nullptr) continue;
        STexture* t = DrawTexture();
        if (t == nullptr) return;
        const float px = x + (float)g->offset * xscale * dx, py = y + (float)g->offset * xscale * dy;
        const float w = (float)g->width * xscale, h = (float)g->height * yscale;
        // The corners run from the pen position along the baseline by the width and down by the
        // height. The bias is then added along the screen axes, not the rotated ones.
        const float corners[8] = {px - s,
                                  py - s,
                                  px + w * dx - s,
                                  py + w * dy - s,
                                  px + w * dx + h * nx + s,
                                  py + w * dy + h * ny + s,
                                  px + h * nx + s,
                                  py + h * ny + s};
        if (!DrawGlyphQuad(g, t, corners, colours)) return;
        x += (float)g->shift * xscale * dx;
        y += (float)g->shift * xscale * dy;
    }
}

void CFontFW::DrawColour(float x, float y, const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha)
{
    // The font's own scales are used, with no rotation.
    DrawTransformedColour(x, y, text, m_XScale, m_YScale, 0.0f, c1, c2, c3, c4, alpha);
}

void CFontFW::DrawTransformedColour(float x, float y, const uint16_t* text, float xscale, float yscale, float angle,
                                    uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    if (text == nullptr || text[0] == 0) return;
    CSprite* sprite = m_Sprite >= 0 ? Sprite_Get(m_Sprite) : nullptr;
    if (m_Sprite >= 0 && sprite == nullptr) return;
    // The total advance of the text is the length over which the gradient runs.
    const int32_t width = TextWidth(text);
    const float a = angle * 0.017453292f;
    const float dx = std::cos(a), dy = -std::sin(a);
    double t = 0;
    for (; *text; ++text) {
        const SFontGlyph* g = FindGlyph(*text);
        if (g == nullptr) continue;
        // The top edge blends c1 toward c2, and the bottom edge blends c4 toward c3, by each
        // glyph's position in the advance. For a text 20 wide, a first glyph with shift 10 gets
        // fraction 0 on its left and 0.5 on its right.
        const uint32_t tl = Colour_Merge(c1, c2, Fraction(t, width));
        const uint32_t tr = Colour_Merge(c1, c2, Fraction(t + g->shift, width));
        const uint32_t br = Colour_Merge(c4, c3, Fraction(t + g->shift, width));
        const uint32_t bl = Colour_Merge(c4, c3, Fraction(t, width));
        const float o = (float)g->offset * xscale;
        const float px = x + o * dx, py = y + o * dy;
        if (sprite != nullptr) {
            if (g->character != 32)
                sprite->DrawGeneral(g->width, 0, 0, (float)sprite->m_Width, (float)sprite->m_Height, px, py, xscale,
                                    yscale, angle, tl, tr, br, bl, alpha);
        } else if (m_pPageEntry != nullptr) {
            // The texture calls take the angle in radians, while the sprite call above takes it in
            // degrees.
            Texture_DrawEntryGeneral(m_pPageEntry, g->x, g->y, g->width, g->height, px, py, xscale, yscale, a, tl, tr,
                                     br, bl, alpha);
        } else {
            Texture_DrawGeneral(m_Texture, g->x, g->y, g->width, g->height, px, py, xscale, yscale, a, tl, tr, br, bl,
                                alpha);
        }
        // The running advance t is unscaled, like width, so the fraction does not depend on the
        // scale.
        t += g->shift;
        x += (float)g->shift * xscale * dx;
        y += (float)g->shift * xscale * dy;
    }
}
