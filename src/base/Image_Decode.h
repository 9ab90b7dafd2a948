// Decoding PNG, JPEG and GIF images held in memory into 32-bit pixels.
//
// Every decoder gives rows top-down, width * 4 bytes per row, each pixel the
// 32-bit value 0xAARRGGBB (in memory: blue, green, red, alpha). The decoding
// itself is done by libpng, libjpeg and giflib; these modules drive them,
// turn their errors into a failure result (never an abort or exit of the
// process) and refuse images whose header asks for more than
// Image_DecodeSizeAllowed permits before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

// The library records, declared here so that callers need none of the
// libraries' headers.
struct png_struct_def;
struct png_info_def;
struct jpeg_decompress_struct;
struct GifFileType;

// Largest image that may be made (a texture, a sprite's frame, a mask): each
// side at most IMAGE_MAX_SIDE pixels and at most IMAGE_MAX_PIXELS pixels in
// all (256 MB of 32-bit pixels), so that width * height * 4 always fits a
// memory-manager block. The decoders' own bound is Image_DecodeSizeAllowed
// below: the same pixel count, longer sides.
constexpr int32_t IMAGE_MAX_SIDE = 16384;
constexpr int64_t IMAGE_MAX_PIXELS = int64_t(1) << 26;

// True when an image of this size may be made: both sides at least 1 and
// within the limits above.
inline bool Image_SizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE &&
           width * height <= IMAGE_MAX_PIXELS;
}

// An image file may be wider or taller than any texture (whoever uses it
// decides what to do with such a size), so the decoders bound the pixel
// count as above and each side only so far that the libraries' row buffers
// stay small.
constexpr int32_t IMAGE_DECODE_MAX_SIDE = 1 << 20;

// True when an image file of this size may be decoded.
inline bool Image_DecodeSizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= IMAGE_DECODE_MAX_SIDE && height <= IMAGE_DECODE_MAX_SIDE &&
           width * height <= IMAGE_MAX_PIXELS;
}

// ---------------------------------------------------------------------------
// PNG: one decoded image is held at a time. PNG_Load decodes into the held
// record and hands out its pixels; PNG_Free releases them before the next
// PNG_Load. While a record is held PNG_Load gives the held image again.

struct SPNGImage {
    int32_t error;              // 1 after a failed decode
    const uint8_t* data;        // the PNG file image (not owned)
    int32_t dataSize;
    int32_t width, height;      // of the pixels held (after any halving)
    png_struct_def* png;        // the library's read structure
    png_info_def* info;         // information and end-information structures
    png_info_def* endInfo;
    uint8_t* pixels;            // the decoded rows back to back, owned
    uint8_t** rows;             // one pointer per row into the pixels, owned
    int32_t readPos;            // read cursor of PNG_ReadCallback in the data
};

extern SPNGImage* g_PNGImage;
// Decides the optional halving in PNG_Load; 1 unless changed.
extern int32_t g_TextureScale;

// Decodes a PNG file image (or gives the held one again). Returns its pixels,
// owned by the held record, and the size; null with width and height -1 on
// failure. With the halve flag set and g_TextureScale above 1 the image is
// box-scaled to half its size.
uint32_t* PNG_Load(const void* data, int32_t size, int32_t* width, int32_t* height, uint8_t halve);
void PNG_Free();
bool PNG_Decode(SPNGImage* image);
// libpng's reader: copies the next count bytes of the record's data.
void PNG_ReadCallback(png_struct_def* png, uint8_t* dest, size_t count);

// Scales the source image to the target size: each target pixel is the
// per-channel average of a 2 x 2 block of source pixels. The source row
// length is its width. Target and source may be the same memory when the
// target is not larger than the source.
void Image_BoxScale(int32_t targetWidth, int32_t targetHeight, uint32_t* target, int32_t sourceWidth,
                    int32_t sourceHeight, const uint32_t* source);

// ---------------------------------------------------------------------------
// JPEG and GIF: the result is a new memory-manager block of width * height
// pixels that the caller frees, or null when the data does not decode.

uint32_t* JPEG_Decode(const void* data, int32_t size, int32_t* width, int32_t* height);
// The memory source of JPEG_Decode (libjpeg's source-manager callbacks).
void JPEG_InitSource(jpeg_decompress_struct* cinfo);
int JPEG_FillInputBuffer(jpeg_decompress_struct* cinfo);
void JPEG_SkipInputData(jpeg_decompress_struct* cinfo, long count);
void JPEG_TermSource(jpeg_decompress_struct* cinfo);

// Decodes the first image of a GIF.
uint32_t* GIF_Decode(const void* data, int32_t size, int32_t* width, int32_t* height);
// giflib's reader: copies at most count of the remaining bytes.
int GIF_ReadCallback(GifFileType* gif, uint8_t* dest, int count);
