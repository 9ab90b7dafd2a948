// CBackground: one background image. A background of the data file is a
// rectangle on a texture page; one made at run time owns a 32-bit bitmap and
// a texture of its own. Drawing prefers the page entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/textures/Graphics_Texture.h"

class CBitmap32;

class CBackground {
public:
    CBackground() = default;
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    // Frees the own bitmap and texture and zeroes every field.
    void Reset();
    // The 20-byte BGND record at `record` of the file; false when the record
    // or its page entry lies outside the file.
    bool LoadFromChunk(const uint8_t* file, size_t fileSize, uint32_t record);
    void InitTexture();
    // Becomes the image the bytes hold (JPEG, GIF or PNG by their first
    // bytes), with its texture; false, and nothing changed, when they do not
    // decode ("Failed to decode background data in" `name` is logged).
    bool DecodeImage(const char* name, const uint8_t* data, int32_t size, bool transparent, bool smooth,
                     bool preload);
    // Becomes the image of a file of the save area (first) or the game's
    // files; false, and nothing changed, when it is in neither place or does
    // not decode.
    bool LoadFromFile(const char* name, bool transparent, bool smooth, bool preload);
    // Becomes the bitmap (taken over) with its texture. An image wider or
    // taller than the largest texture becomes an opaque blue image of the
    // sizes cut to that limit, and the console is told.
    void SetBitmap(CBitmap32* bitmap, bool transparent, bool smooth, bool preload);
    // A background drawing from a texture page takes the page's pixels as a
    // bitmap of its own (and its own texture) and forgets the page entry;
    // false when it already has a bitmap or the page cannot be read.
    bool MakeOwnBitmap();
    void FreeTexture();
    // The page entry's handle when there is one, else the own texture id.
    int32_t GetTexture() const;
    // Run-time images: one colour, or a gradient (kinds 0..5); the texture id.
    int32_t CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload);
    int32_t CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind,
                           bool preload);
    void Assign(const CBackground* other);

    // Drawing; angles in degrees, colours script colours, alpha 0..1.
    bool Draw(float x, float y);
    bool DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    bool DrawStretched(float x, float y, float width, float height, uint32_t colour, float alpha);
    bool DrawPart(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                  uint32_t colour, float alpha);
    bool DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                     float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    bool DrawTiled(float x, float y, float xscale, float yscale, bool htile, bool vtile, float areaLeft,
                   float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

    int32_t m_Width = 0, m_Height = 0;
    uint8_t m_Transparent = 0, m_Smooth = 0, m_Preload = 0;
    int32_t m_Texture = -1;
    CBitmap32* m_pBitmap = nullptr;
    STexturePageEntry* m_pPageEntry = nullptr; // not owned
};

// The 32-bit image of JPEG (FF D8), GIF ("GIF8") or PNG bytes; null when
// they do not decode. Without removeBackground the file's alpha is kept as
// it is. With it every pixel is made opaque first, then the bottom-left
// pixel's colour is keyed out and, when smooth is asked, the edges next to
// the keyed pixels are softened.
CBitmap32* Background_DecodeBitmap(const uint8_t* data, int32_t size, bool removeBackground, bool smooth);
// The decoded image of a file of the save area (first) or the game's files;
// null when it is in neither place, or (with the decode failure logged for
// `name`) when it does not decode.
CBitmap32* Background_ReadImageFile(const char* name, bool removeBackground, bool smooth);
