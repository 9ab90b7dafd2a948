// CFontFW: one font. A font maps 16-bit character codes to glyph rectangles
// and draws one line of text. Three kinds share the class:
//  - fonts of the data file's FONT chunk: glyphs are rectangles on a
//    texture-page entry;
//  - fonts made at run time from a font file through FreeType: every glyph
//    of the face has metrics, and its image is rendered into the font's
//    glyph cache texture the first time it is looked up (Font_FreeType.cpp);
//  - sprite fonts: each glyph is one frame of a sprite.
// The built-in font (face "debug") is a texture font over the runner's own
// font image; the text layout makes it when no font is set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/textures/Graphics_Texture.h"

struct FT_FaceRec_;

// One glyph. For a FreeType glyph x and y are its cache cell's position,
// both -1 while it is not in the cache; for a sprite font `width` is the
// sprite frame to draw.
struct SFontGlyph {
    uint16_t character;
    int16_t x, y;
    int16_t width, height;
    int16_t shift;  // horizontal advance to the next character
    int16_t offset; // from the pen position to the rectangle's left edge
};
static_assert(sizeof(SFontGlyph) == 14, "a glyph is seven 16-bit fields");

// One cell of a FreeType font's glyph cache.
struct SGlyphCacheCell {
    SGlyphCacheCell* next;
    SGlyphCacheCell* previous;
    SFontGlyph* glyph; // the glyph it holds, or null
    int32_t x, y;      // top-left pixel in the cache texture
    int64_t lastUse;   // frame number of its last lookup
};

// The glyph cache of a FreeType font: a texture divided into equal cells,
// listed from the most recently assigned (head) to the one assigned longest
// ago (tail), which is the next to be taken.
struct SGlyphCache {
    SGlyphCacheCell* head = nullptr;
    SGlyphCacheCell* tail = nullptr;
    SDeviceTexture* deviceTexture = nullptr;
    int32_t texture = -1;
    int32_t cellCount = 0;
    FT_FaceRec_* face = nullptr;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t xGap = 2, yGap = 2;

    // Creates the cache texture (white, alpha 0) and lays out the cells.
    bool Init(int32_t width, int32_t height, FT_FaceRec_* fontFace);
    // Takes the cell assigned longest ago for `glyph`, renders the glyph's
    // image into it and uploads the cell.
    SGlyphCacheCell* Allocate(SFontGlyph* glyph, int64_t frame);
    void FreeCells();
};

// The frame number the glyph cache stamps on cells (advanced once per frame).
int64_t GlyphCache_CurrentFrame();

class CFontFW {
public:
    // A cleared font (see Clear).
    CFontFW();
    // The built-in font: `table` holds 4 bytes (x, y, width, height) for each
    // character first..last, drawn from `texture` (a texture-table id over a
    // 256 x 128 image).
    CFontFW(const uint8_t* table, int32_t first, int32_t last, int32_t texture);
    // A FreeType font read from a font file (Font_FreeType.cpp).
    CFontFW(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
    // A sprite font: one glyph per character of the UTF-8 text, frame by
    // frame. A sprite that does not exist leaves the font cleared.
    CFontFW(int32_t sprite, const char* characters, bool proportional, int32_t separation);
    // The same from 16-bit codes (font_add_sprite's table entries).
    CFontFW(int32_t sprite, const uint16_t* codes, int32_t count, bool proportional, int32_t separation);
    virtual ~CFontFW();
    CFontFW(const CFontFW&) = delete;
    CFontFW& operator=(const CFontFW&) = delete;

    // Frees what the font owns and resets it: size 12, first 32, last 128,
    // scales 1, bias 0.5, sprite and texture -1, no glyphs.
    void Clear();
    // Reads a FONT record at `record` of the data file. Every offset and
    // count is checked against the file; false (font cleared) when one does
    // not fit, with the reason in `error`.
    bool LoadFromChunk(const uint8_t* file, size_t fileSize, uint32_t record, char* error, size_t errorSize);
    // Opens the face file and builds the glyph table and cache (FreeType).
    void LoadFreeType();

    // The glyph of a character or null; a FreeType glyph is brought into the
    // cache.
    SFontGlyph* FindGlyph(uint16_t character);
    int32_t GetShift(uint16_t character);
    // Sum of the shifts of the text's characters (unscaled).
    int32_t TextWidth(const uint16_t* text);
    int32_t GetLineHeight(const uint16_t* text) const;

    const char* GetFontName() const { return m_pFaceName; }
    int32_t GetSize() const { return m_Size; }
    bool IsBold() const { return m_Bold != 0; }
    bool IsItalic() const { return m_Italic != 0; }
    int32_t GetFirst() const { return m_First; }
    int32_t GetLast() const { return m_Last; }
    // The texture handle: the page entry's handle when there is one, else
    // the font's own texture id.
    int64_t GetTexture() const;

    // One line of text at (x, y); colours are script colours, alpha 0..1,
    // the angle in degrees.
    void Draw(float x, float y, const uint16_t* text, uint32_t colour, float alpha);
    void DrawTransformed(float x, float y, const uint16_t* text, float xscale, float yscale, float angle,
                         uint32_t colour, float alpha);
    void DrawColour(float x, float y, const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                    float alpha);
    void DrawTransformedColour(float x, float y, const uint16_t* text, float xscale, float yscale, float angle,
                               uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

    void InitTexture();
    void FreeTexture();

    char* m_pFaceName = nullptr;
    int32_t m_Size = 12;
    uint8_t m_Bold = 0, m_Italic = 0;
    int32_t m_Charset = 0;
    int32_t m_AntiAlias = 0;
    int32_t m_First = 32, m_Last = 128;
    int32_t m_Sprite = -1;
    int32_t m_TextureWidth = 0, m_TextureHeight = 0;
    int32_t m_LineHeight = 0;
    int32_t m_CoverageSize = 0;
    uint8_t* m_pCoverage = nullptr;
    int32_t m_Texture = -1;
    STexturePageEntry* m_pPageEntry = nullptr;
    uint8_t m_OwnsPageEntry = 0;
    int32_t m_GlyphCount = 0;
    SFontGlyph** m_ppGlyphs = nullptr; // sorted ascending by character
    SFontGlyph* m_pGlyphBlock = nullptr; // owned storage of the glyphs
    float m_XScale = 1.0f, m_YScale = 1.0f;
    float m_Bias = 0.5f;
    uint8_t* m_pFontFile = nullptr;
    int32_t m_FontFileSize = 0;
    SGlyphCache m_Cache;
    SGlyphCacheCell** m_ppCells = nullptr; // FreeType fonts: one per glyph index

private:
    void InitSpriteFont(int32_t sprite, const uint16_t* codes, int32_t count, bool proportional,
                        int32_t separation);
    // Takes over `count` glyphs in `block` (owned) and sorts them.
    void SetGlyphs(SFontGlyph* block, int32_t count);
    // The texture-table slot glyph rectangles are read from, or null.
    STexture* DrawTexture() const;
    // False when the batch has no room for it.
    bool DrawGlyphQuad(const SFontGlyph* g, STexture* t, const float corners[8], const uint32_t colours[4]);
};

// The built-in font's table of glyph rectangles (characters 32..136).
extern const uint8_t g_DefaultFontGlyphs[105 * 4];
