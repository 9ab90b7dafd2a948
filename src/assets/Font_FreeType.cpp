// Fonts made at run time from a font file through FreeType, and their glyph
// cache. The glyph table holds the metrics of every character of the face;
// a glyph's image is rendered into a cell of the font's cache texture the
// first time the glyph is looked up, and when every cell is taken the cell
// assigned longest ago is reused.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "assets/Font_Class.h"
#include "assets/Font_Main.h"
#include "base/Console.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "graphics/state/Graphics_VertexBatch.h"

namespace {

// The single FreeType library handle used by every font. It is null until FreeType_Init succeeds,
// and null again after a failed init or after FreeType_Shutdown.
FT_Library s_FreeType = nullptr;

// 26.6 fixed point to pixels, rounding up.
inline int32_t Pixels(FT_Pos v) { return (int32_t)((v + 63) >> 6); }

} // namespace

void FreeType_Init()
{
    // A second call does nothing while the library exists. On failure the handle stays null, so
    // the next LoadFreeType call tries again and, if it fails again, reports an invalid library
    // handle.
    if (s_FreeType != nullptr) return;
    const FT_Error e = FT_Init_FreeType(&s_FreeType);
    if (e != 0) {
        g_DebugConsole->Output("Error while initialising FreeType %d\n", (int)e);
        s_FreeType = nullptr;
    }
}

void FreeType_Shutdown()
{
    if (s_FreeType != nullptr) FT_Done_FreeType(s_FreeType);
    // Nulling the handle lets a later FreeType_Init create a fresh library.
    s_FreeType = nullptr;
}

void FreeType_CloseFace(FT_FaceRec_* face)
{
    if (face != nullptr) FT_Done_Face(face);
}

// The frame number the vertex pool advances once per frame.
int64_t GlyphCache_CurrentFrame() { return g_PoolFrame; }

CFontFW::CFontFW(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last)
{
    // Clear resets every field first, so m_Texture is -1 unless LoadFreeType reaches its end. A
    // null file name becomes an empty name, which LoadFreeType then fails to find.
    Clear();
    m_pFaceName = MemStrDup(fileName ? fileName : "");
    m_Size = size;
    m_Bold = bold;
    m_Italic = italic;
    m_First = std::max(first, 0);
    // Requested character ranges are clamped to 0..255. For example, first -5 and last 300 become
    // 0 and 255.
    m_Last = std::min(last, 255);
    m_Charset = 0;
    m_AntiAlias = 3;
    LoadFreeType();
    // This runs only when no glyph cache texture was made: a missing or unreadable file, a failed
    // FreeType step, or no device texture.
    if (m_Texture == -1) InitTexture();
}

void CFontFW::LoadFreeType()
{
    const char* name = m_pFaceName ? m_pFaceName : "";
    int size = 0;
    // A save file of the same name is read before a game file.
    uint8_t* bytes = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &size) : nullptr;
    if (bytes == nullptr && LoadSave_GameFileExists(name)) bytes = LoadSave_ReadGameFile(name, &size);
    if (bytes == nullptr) {
        g_DebugConsole->Output("FreeType :: unable to find font file %s\n", name);
        return;
    }
    // The font keeps the file bytes because FT_New_Memory_Face reads from this buffer for as long
    // as the face is open.
    m_pFontFile = bytes;
    m_FontFileSize = size;
    if (s_FreeType == nullptr) FreeType_Init();
    FT_Face face = nullptr;
    FT_Error e = s_FreeType ? FT_New_Memory_Face(s_FreeType, bytes, size, 0, &face) : FT_Err_Invalid_Library_Handle;
    if (e != 0) {
        g_DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", (unsigned)e, (int)e,
                               name);
        return;
    }
    // From here the font owns the face (closed by Clear).
    m_Cache.face = face;
    // The size is given in 26.6 points with resolution 0, which FreeType takes as 72 dpi, so
    // points equal pixels. For example, size 12 is passed as 768. A size of 0 or less is reported
    // as an invalid pixel size.
    if (m_Size <= 0 || (e = FT_Set_Char_Size(face, 0, (FT_F26Dot6)m_Size * 64, 0, 0)) != 0) {
        if (e == 0) e = FT_Err_Invalid_Pixel_Size;
        g_DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", (unsigned)e, (int)e);
        return;
    }
    if ((e = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) != 0) {
        g_DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n",
                               (unsigned)e, (int)e);
        return;
    }
    // The characters of the map; only 16-bit codes can be asked for.
    std::vector<FT_ULong> characters;
    FT_UInt index = 0;
    // The walk ends when FreeType returns glyph index 0, which an empty map does at once. Codes
    // above 0xFFFF are dropped because a glyph's character field is 16 bits.
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index))
        if (c <= 0xFFFF) characters.push_back(c);
    // Entry 0 is an extra space glyph. Its x and y are 0 rather than -1, so by the glyph rule it
    // counts as already placed and never takes a cache cell. It has zero size and only the
    // advance.
    const int32_t count = (int32_t)characters.size() + 1;
    auto* block = static_cast<SFontGlyph*>(MemoryManager_Alloc((size_t)count * sizeof(SFontGlyph)));
    const FT_Size_Metrics& metrics = face->size->metrics;
    int16_t spaceAdvance = 0;
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 32), FT_LOAD_DEFAULT) == 0)
        spaceAdvance = (int16_t)Pixels(face->glyph->metrics.horiAdvance);
    block[0] = SFontGlyph{32, 0, 0, 0, 0, spaceAdvance, 0};
    for (size_t i = 0; i < characters.size(); ++i) {
        SFontGlyph& g = block[i + 1];
        g = SFontGlyph{(uint16_t)characters[i], -1, -1, 0, 0, 0, 0};
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, characters[i]), FT_LOAD_DEFAULT) != 0) continue;
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        g.width = (int16_t)Pixels(m.width);
        // Height runs from the line's ascender down to the glyph's bottom. For example, ascender
        // 640, bearingY 448 and height 576 (26.6) give (768 + 63) >> 6 = 13 pixels.
        g.height = (int16_t)Pixels(m.height + metrics.ascender - m.horiBearingY);
        g.shift = (int16_t)Pixels(m.horiAdvance);
        g.offset = (int16_t)Pixels(m.horiBearingX);
    }
    SetGlyphs(block, count);
    m_LineHeight = Pixels(metrics.height);
    // Large enough for at least 20 cells of the largest glyph by area.
    const int64_t area = (int64_t)(Pixels(metrics.height) + 4) * (Pixels(metrics.max_advance) + 4);
    int32_t side = 512;
    while (area > 0 && (int64_t)side * side / area < 20 && side < TexturesM_GetMaxTextureSize()) side *= 2;
    // On failure the face and glyph table stay, m_Texture stays -1, and no cell slots exist.
    if (!m_Cache.Init(side, side, face)) {
        // No cache texture (no device): the metrics still measure text.
        MemoryManager_Free(m_ppCells);
        m_ppCells = nullptr;
        return;
    }
    // There is one cell pointer per entry of the glyph block, counting the extra space entry.
    m_ppCells = static_cast<SGlyphCacheCell**>(MemoryManager_Alloc((size_t)count * sizeof(SGlyphCacheCell*)));
    m_Texture = m_Cache.texture;
    m_Bias = 0.0f;
}

// ---- the glyph cache --------------------------------------------------------------------------------

bool SGlyphCache::Init(int32_t width, int32_t height, FT_FaceRec_* fontFace)
{
    face = fontFace;
    texture = Texture_Create(width, height, false);
    deviceTexture = Texture_GetDeviceTexture(texture);
    if (deviceTexture == nullptr || deviceTexture->pixels == nullptr) {
        if (texture >= 0) Texture_Free(texture);
        texture = -1;
        deviceTexture = nullptr;
        return false;
    }
    textureWidth = TexturesM_Width(deviceTexture);
    textureHeight = TexturesM_Height(deviceTexture);
    // Every pixel is set to white with alpha 0, so empty cells and cleared areas draw nothing.
    // Glyph coverage is later written only into alpha.
    std::fill(deviceTexture->pixels, deviceTexture->pixels + (size_t)textureWidth * textureHeight, 0x00FFFFFFu);
    TexturesM_UploadRect(deviceTexture, 0, 0, textureWidth, textureHeight);
    xGap = yGap = 2;
    const FT_Size_Metrics& metrics = fontFace->size->metrics;
    cellWidth = std::max(Pixels(metrics.max_advance), 1);
    cellHeight = std::max(Pixels(metrics.height), 1);
    // Cells keep a 2-pixel border at the texture edges and a 2-pixel gap between them. For
    // example, a 512 texture with 34 x 24 cells gives 508 / 36 = 14 columns and 508 / 26 = 19
    // rows, which is 266 cells.
    const int32_t columns = (textureWidth - 4) / (cellWidth + 2), rows = (textureHeight - 4) / (cellHeight + 2);
    cellCount = std::max(columns, 0) * std::max(rows, 0);
    int32_t x = 2, y = 2;
    for (int32_t i = 0; i < cellCount; ++i) {
        auto* cell = static_cast<SGlyphCacheCell*>(MemoryManager_Alloc(sizeof(SGlyphCacheCell)));
        cell->x = x;
        cell->y = y;
        cell->lastUse = -1;
        // Cells are appended at the tail in layout order, so the first cell laid out is the head.
        cell->previous = tail;
        if (tail) tail->next = cell;
        else head = cell;
        tail = cell;
        x += cellWidth + 2;
        // A new row starts when the next cell would pass the right edge. With the numbers above,
        // the 14th cell sits at x 470, and the next x of 506 exceeds 512 - 34 = 478, so the next
        // cell wraps to x 2.
        if (textureWidth - cellWidth < x) {
            x = 2;
            y += cellHeight + 2;
        }
    }
    return true;
}

void SGlyphCache::FreeCells()
{
    // Each cell is freed from the head on. The cache texture is not freed here. With cellCount 0
    // and no tail, Allocate returns null afterwards.
    for (SGlyphCacheCell* c = head; c != nullptr;) {
        SGlyphCacheCell* next = c->next;
        MemoryManager_Free(c);
        c = next;
    }
    head = tail = nullptr;
    cellCount = 0;
}

SGlyphCacheCell* SGlyphCache::Allocate(SFontGlyph* glyph, int64_t frame)
{
    SGlyphCacheCell* cell = tail;
    // Without cells or a device texture, null is returned and the glyph keeps x and y of -1.
    if (cell == nullptr || deviceTexture == nullptr) return nullptr;
    // The tail moves to the head.
    if (cell != head) {
        tail = cell->previous;
        tail->next = nullptr;
        cell->previous = nullptr;
        cell->next = head;
        head->previous = cell;
        head = cell;
    }
    if (cell->glyph != nullptr) {
        // Quads of this frame may still sample the old image.
        if (cell->lastUse == frame) GraphicsFlush();
        // The evicted glyph is marked uncached, so its next lookup brings it back into some cell.
        cell->glyph->x = -1;
        cell->glyph->y = -1;
    }
    cell->glyph = glyph;
    glyph->x = (int16_t)cell->x;
    glyph->y = (int16_t)cell->y;
    uint32_t* pixels = deviceTexture->pixels;
    // The whole cell is cleared so that pixels of a larger earlier glyph do not show around the
    // new one.
    for (int32_t row = 0; row < cellHeight; ++row)
        std::fill_n(pixels + (size_t)(cell->y + row) * textureWidth + cell->x, cellWidth, 0x00FFFFFFu);

    FT_Face f = face;
    if (f != nullptr && FT_Load_Glyph(f, FT_Get_Char_Index(f, glyph->character), FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& bm = f->glyph->bitmap;
        // The bitmap's first row is placed below the cell top by ascender minus bearing, rounded
        // up, matching the height formula used for the glyph metrics. Rows outside the cell and
        // columns past cellWidth are skipped.
        const int32_t top = (int32_t)((f->size->metrics.ascender - f->glyph->metrics.horiBearingY + 63) >> 6);
        for (int32_t r = 0; r < (int32_t)bm.rows; ++r) {
            const int32_t py = top + r;
            if (py < 0 || py >= cellHeight) continue;
            // pitch is negative for bottom-up bitmaps, and the signed product keeps such rows
            // addressed correctly.
            const uint8_t* src = bm.buffer + (ptrdiff_t)r * bm.pitch;
            uint32_t* dst = pixels + (size_t)(cell->y + py) * textureWidth + cell->x;
            for (int32_t c = 0; c < (int32_t)bm.width && c < cellWidth; ++c) {
                uint32_t a;
                switch (bm.pixel_mode) {
                // MONO packs 8 pixels per byte, GRAY2 packs 4 and GRAY4 packs 2, each reading the
                // high bits first. Any other mode is read as one byte per pixel.
                case FT_PIXEL_MODE_MONO: a = (src[c >> 3] >> (7 - (c & 7)) & 1) ? 255 : 0; break;
                case FT_PIXEL_MODE_GRAY2: a = (uint32_t)(src[c >> 2] >> (6 - 2 * (c & 3)) & 3) * 63; break;
                case FT_PIXEL_MODE_GRAY4: a = (uint32_t)(src[c >> 1] >> (4 - 4 * (c & 1)) & 15) * 7; break;
                default: a = src[c]; break;
                }
                dst[c] = a << 24 | 0x00FFFFFFu;
            }
        }
    }
    // The cell is uploaded even when loading or rendering the glyph failed, which leaves the cell
    // transparent.
    TexturesM_UploadRect(deviceTexture, cell->x, cell->y, cellWidth, cellHeight);
    return cell;
}
