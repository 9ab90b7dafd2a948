// CBitmap32: the 32-bit image every run-time sprite frame and background
// keeps in memory. width x height pixels 0xAARRGGBB, rows top-down, tight.
// Made from another image, part of one, one colour, a TBitmap or as a
// gradient; keyed, smoothed, bled, resized and turned back into a TBitmap
// by the sprite and background code.
//
// Colours handed to the constructors are script colours 0x00BBGGRR (red in
// the low byte); a pixel made from one has red and blue exchanged.
#pragma once

#include <cstdint>

class TBitmap;

// The (byte size, pixels) pair of an image.
struct SBitmap32Pixels {
    int32_t byteSize;
    uint32_t* pixels;
};

class CBitmap32 {
public:
    uint8_t m_Valid = 0; // 1 when the image holds pixels
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    SBitmap32Pixels m_Block{0, nullptr}; // byte size width x height x 4, owned pixels

    CBitmap32() = default;
    virtual ~CBitmap32();
    CBitmap32(const CBitmap32&) = delete;
    CBitmap32& operator=(const CBitmap32&) = delete;

    // Constructors. Each returns a new image (never null) that the caller
    // deletes; a refused one is invalid (m_Valid 0, no pixels).
    // A copy; an invalid source gives an invalid image of its size.
    static CBitmap32* CopyConstruct(const CBitmap32* other);
    // The rectangle of the source; invalid unless it lies inside the source
    // and is at least 1 x 1.
    static CBitmap32* ConstructSubImage(const CBitmap32* source, int32_t x, int32_t y, int32_t width, int32_t height);
    // Every pixel the colour with alpha 0xFF; sizes below 1 count as 1.
    static CBitmap32* ConstructFilled(int32_t width, int32_t height, uint32_t colour);
    // Format 6 or 7 bitmaps, every pixel opaque.
    static CBitmap32* ConstructFromBitmap24Or32(TBitmap* bitmap, uint8_t removeBackground, uint8_t smooth);
    // Format 7 only, the 32-bit words copied as they are (alpha kept).
    static CBitmap32* ConstructFromBitmap32(TBitmap* bitmap, uint8_t removeBackground, uint8_t smooth);
    static CBitmap32* ConstructFromBitmap(TBitmap* bitmap, uint8_t removeBackground, uint8_t smooth);
    static CBitmap32* ConstructFromBitmapChoice(TBitmap* bitmap, uint8_t removeBackground, uint8_t smooth,
                                                uint8_t keepAlpha);
    // Kinds 0 horizontal, 1 vertical, 2 rectangle, 3 ellipse, 4 double
    // horizontal, 5 double vertical, other: black. Always valid.
    static CBitmap32* ConstructGradient(int32_t width, int32_t height, uint32_t colourA, uint32_t colourB,
                                        int32_t kind);

    void Assign(const CBitmap32* other);
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    SBitmap32Pixels* GetPixelBlock() { return &m_Block; }
    uint32_t* GetPixels() const { return m_Block.pixels; }

    // Nearest-neighbour resize in place; nothing for an invalid image, an
    // unchanged size, or a size below 1 x 1.
    void Resize(int32_t width, int32_t height);
    // A new memory-manager block of four int32 (left, top, right, bottom) of
    // the pixels with non-zero alpha; the caller frees it.
    int32_t* GetOpaqueBounds() const;
    // A new format-7 TBitmap whose pixels are the bytes red, green, blue,
    // alpha; null for an invalid image.
    TBitmap* ToTBitmap() const;
    // Keys out the colour of the bottom-left pixel, then bleeds colours.
    void RemoveBackground();
    // Opaque pixels around each transparent one lose 0x20 of alpha.
    void SmoothEdges();
    // Alpha := min(alpha, mean of red, green and blue of the other's pixel).
    void AlphaFromIntensity(const CBitmap32* other);

private:
    bool Allocate(int32_t width, int32_t height);
    void Free();
    static CBitmap32* FromBitmap(TBitmap* bitmap, bool keepAlpha, uint8_t removeBackground, uint8_t smooth);
};

// Transparent pixels take the colour of an opaque neighbour (left, right,
// above, below), keeping alpha 0.
void Bitmap32_BleedColour(CBitmap32* image);
// Each of the low three bytes mixed a x (1 - t) + b x t, rounded to nearest
// (halves to even); top byte 0.
uint32_t Bitmap32_LerpColour(uint32_t a, uint32_t b, double t);
