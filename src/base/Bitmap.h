// The runner's plain in-memory image (TBitmap): a device-independent bitmap
// kept in the layout of a BMP file, 1 to 32 bits per pixel, rows top-down.
// The screen grab fills one, 32-bit images are made from one, and a BMP file
// held in a byte stream can be read into one. BitmapLoader keeps a single
// 32-bit image and hands out TBitmap copies of it.
//
// The image block is a BMP file image without its two signature bytes:
//   0 file size, 4 reserved, 8 pixel offset, 12 info header size (40),
//   16 width, 20 height, 24 planes (16-bit), 26 bits per pixel (16-bit),
//   28 compression, 32 image data size, 36/40 resolution, 44 colours used,
//   48 important colours, 52 colour table or pixels.
// A block read from a file keeps the file's pixel offset (counted from the
// file's first byte, so pixels begin at block + offset - 2); a block made in
// memory holds 52 and its pixels begin right behind the header.
#pragma once

#include <cstdint>

class CStream;

// Pixel formats by bits per pixel.
enum : int32_t {
    BITMAP_FORMAT_1 = 1,  // 1 bit
    BITMAP_FORMAT_4 = 2,  // 4 bits
    BITMAP_FORMAT_8 = 3,  // 8 bits (palette)
    BITMAP_FORMAT_15 = 4, // 15 bits in two bytes
    BITMAP_FORMAT_16 = 5, // 16 bits
    BITMAP_FORMAT_24 = 6, // 24 bits: blue, green, red
    BITMAP_FORMAT_32 = 7, // 32 bits: blue, green, red, alpha (and every other bit count)
};

constexpr int32_t BITMAP_HEADER_SIZE = 52;

// The format for a header's bit count.
int32_t Bitmap_FormatFromBitCount(int32_t bitCount);
// Bits one pixel of a format takes in a row.
int32_t Bitmap_BitsPerPixel(int32_t format);
// Bytes of one row: the row's bits rounded up to whole 32-bit words. 0 for a
// width below 1 or a row that would not fit in 32 bits.
int32_t Bitmap_RowStride(int32_t format, int32_t width);

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual void LoadFromStream(CStream* stream) = 0;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() = 0;
    virtual void SetFormat(int32_t format) = 0;
    virtual int32_t GetFormat() = 0;
    virtual uint8_t* Lock(int32_t row, uint8_t** rowAddress, int32_t* stride) = 0;
    virtual void Unlock(uint8_t* pixels) = 0;
    virtual void Assign(IBitmap* other) = 0;
    virtual void Clear() = 0;
    virtual int32_t GetFlags() = 0;
    virtual void Attach(uint8_t* block, int32_t size) = 0;
};

class TBitmap : public IBitmap {
public:
    uint8_t* m_pImage = nullptr; // owned memory-manager block, or null
    int32_t m_Flags = 0;
    uint8_t* m_pPixels = nullptr; // first byte of row 0
    int32_t m_ImageSize = 0;
    int32_t m_Format = BITMAP_FORMAT_32;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Stride = 0;

    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    // Reads a BMP file image when the stream starts with "BM". The header is
    // checked against the bytes there are; a file whose pixels do not fit,
    // or whose sizes are negative or too large, leaves the bitmap empty.
    void LoadFromStream(CStream* stream) override;
    void SetWidth(int32_t width) override;
    int32_t GetWidth() override { return m_Width; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() override { return m_Height; }
    void SetFormat(int32_t format) override;
    int32_t GetFormat() override { return m_Format; }
    // The pixels (row 0), making a cleared image first when there is none;
    // stores row `row`'s address and the stride where asked. Null when the
    // size set does not fit in memory.
    uint8_t* Lock(int32_t row, uint8_t** rowAddress, int32_t* stride) override;
    void Unlock(uint8_t*) override {}
    // Becomes a copy of another TBitmap (size, format, image).
    void Assign(IBitmap* other) override;
    void Clear() override;
    int32_t GetFlags() override { return m_Flags; }
    // Whether the image (when there is one) holds height rows of the stride
    // from the pixels on: false once the size was changed after the image
    // was made.
    bool HoldsRows() const
    {
        return m_pImage == nullptr ||
               (m_pPixels - m_pImage) + (int64_t)m_Stride * (m_Height > 0 ? m_Height : 0) <= m_ImageSize;
    }
    // Adopts a block made by a BitmapLoader (52-byte header, then 32-bit
    // pixels). A block too small for the size its header names is freed and
    // the bitmap stays empty.
    void Attach(uint8_t* block, int32_t size) override;

private:
    void UpdateStride() { m_Stride = Bitmap_RowStride(m_Format, m_Width); }
    bool ReadFileHeader();
    bool ExpandPalette();
};

TBitmap* TBitmap_Create();

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool HasFrames() = 0;
    virtual int32_t GetCount() = 0;
    virtual TBitmap* CreateBitmap(int32_t index) = 0;
};

class BitmapLoader : public IBitmapLoader {
public:
    uint8_t* m_pImage = nullptr; // 52-byte header and width x height 32-bit pixels
    int32_t m_Count = 1;
    int32_t m_ImageSize = 0;

    ~BitmapLoader() override;
    bool HasFrames() override { return false; }
    int32_t GetCount() override { return m_Count; }
    // A new bitmap holding a copy of image `index`; null outside 0..count-1.
    TBitmap* CreateBitmap(int32_t index) override;
};

// A loader holding a copy of width x height 32-bit pixels (cleared when
// pixels is null); null for a negative size or one too large for a block.
BitmapLoader* BitmapLoader_Create(const uint32_t* pixels, int32_t width, int32_t height);
