// PNG decoding through libpng into 0xAARRGGBB rows, and the one held image.
//
// libpng reports errors by a long jump back into PNG_Decode. Nothing with a
// destructor lives in the frames it jumps over, and everything allocated
// before the jump hangs off the heap record, so the error path frees it all.
#include "base/Image_Decode.h"

#include "base/Console.h"
#include "base/MemoryManager.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

SPNGImage* g_PNGImage = nullptr;
int32_t g_TextureScale = 1;

namespace {

const uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Frees what a decode left in the record: the library structures, the rows
// and their pointer table. The record itself stays.
void PNG_ReleaseRecord(SPNGImage* image)
{
    if (image->png) {
        png_structp png = image->png;
        png_infop info = image->info;
        png_infop endInfo = image->endInfo;
        png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
        image->png = nullptr;
        image->info = nullptr;
        image->endInfo = nullptr;
    }
    MemoryManager_Free(image->pixels);
    MemoryManager_Free(image->rows);
    image->pixels = nullptr;
    image->rows = nullptr;
}

// The end of every failed decode: nothing of it is kept.
bool PNG_Failed(SPNGImage* image)
{
    PNG_ReleaseRecord(image);
    image->error = 1;
    g_DebugConsole->Output("ReadPNG :: a PNG error occured\n");
    return false;
}

// The chunks before the image data must lie inside the file: a chunk that
// declares more bytes than are left is refused here, before the library
// allocates (and clears) a block of the declared size for it. The image
// data and what follows it are read a piece at a time and need no check.
bool PNG_ChunksFitTheFile(const uint8_t* data, int32_t size)
{
    int64_t pos = 8;
    while (pos + 8 <= size) {
        const uint8_t* p = data + pos;
        const int64_t length = ((int64_t)p[0] << 24) | ((int64_t)p[1] << 16) | ((int64_t)p[2] << 8) | p[3];
        if (std::memcmp(p + 4, "IDAT", 4) == 0 || std::memcmp(p + 4, "IEND", 4) == 0) return true;
        if (length > size - pos - 12) return false;
        pos += 12 + length;
    }
    return true;
}

} // namespace

void PNG_ReadCallback(png_struct_def* png, uint8_t* dest, size_t count)
{
    SPNGImage* image = (SPNGImage*)png_get_io_ptr(png);
    size_t left = image->readPos < image->dataSize ? (size_t)(image->dataSize - image->readPos) : 0;
    size_t n = count < left ? count : left;
    if (n) std::memcpy(dest, image->data + image->readPos, n);
    image->readPos += (int32_t)n;
    // Data that ends early: the library gives up on the image (and jumps
    // back into PNG_Decode).
    if (n < count) png_error(png, "Read Error");
}

bool PNG_Decode(SPNGImage* image)
{
    if (!image->data || image->dataSize < 8 || std::memcmp(image->data, kPNGSignature, 8) != 0) {
        g_DebugConsole->Output("Not a PNG\n");
        return PNG_Failed(image);
    }

    if (!PNG_ChunksFitTheFile(image->data, image->dataSize)) return PNG_Failed(image);

    image->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (image->png) {
        image->info = png_create_info_struct(image->png);
        image->endInfo = png_create_info_struct(image->png);
    }
    if (!image->png || !image->info || !image->endInfo) {
        return PNG_Failed(image);
    }
    // Every library error from here on lands in this branch.
    if (setjmp(png_jmpbuf(image->png))) {
        return PNG_Failed(image);
    }
    png_structp png = image->png;
    png_infop info = image->info;

    // Headers that ask for more than the runner accepts fail while they are
    // read, before any row is allocated.
    png_set_user_limits(png, IMAGE_DECODE_MAX_SIDE, IMAGE_DECODE_MAX_SIDE);
    // No chunk can be longer than the file, and a compressed text or colour
    // profile expands a bounded amount: a chunk that declares more is
    // refused before anything of that size is allocated or read. Ancillary
    // chunks kept in memory are few.
    const size_t chunkLimit = std::min<size_t>(std::max<size_t>((size_t)image->dataSize * 16, 1u << 20), 64u << 20);
    png_set_chunk_malloc_max(png, chunkLimit);
    png_set_chunk_cache_max(png, 128);
    image->readPos = 8;
    png_set_read_fn(png, image, PNG_ReadCallback);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    int bitDepth = png_get_bit_depth(png, info);
    int colourType = png_get_color_type(png, info);
    bool paletteAlpha = false;
    if (colourType == PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_bytep trans = nullptr;
        int count = 0;
        png_get_tRNS(png, info, &trans, &count, nullptr);
        paletteAlpha = count > 0;
    }

    // Callers read 4 bytes per pixel: 16-bit samples become 8-bit ones.
    if (bitDepth == 16) png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Opaque alpha for the kinds without an alpha channel. Every row is 8 bits
    // a sample by now (grey below 8 bits is expanded with the RGB step), so
    // opaque is 0xFF whatever the file's bit depth.
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB ||
        (colourType == PNG_COLOR_TYPE_PALETTE && !paletteAlpha))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);

    image->width = (int32_t)png_get_image_width(png, info);
    image->height = (int32_t)png_get_image_height(png, info);
    if (!Image_DecodeSizeAllowed(image->width, image->height)) png_error(png, "Image too large");

    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_PALETTE ||
        colourType == PNG_COLOR_TYPE_RGB_ALPHA)
        png_set_bgr(png);
    // Interlaced images are read whole: the library assembles the passes.
    png_set_interlace_handling(png);

    png_read_update_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    // Every colour type ends as 4 bytes a pixel; anything else would make
    // callers read past the rows.
    if (rowBytes != (size_t)image->width * 4) png_error(png, "Unexpected row length");

    image->pixels = (uint8_t*)MemoryManager_Alloc(rowBytes * (size_t)image->height);
    image->rows = (uint8_t**)MemoryManager_Alloc(sizeof(uint8_t*) * (size_t)image->height);
    for (int32_t y = 0; y < image->height; ++y) image->rows[y] = image->pixels + rowBytes * (size_t)y;
    png_read_image(png, image->rows);
    return true;
}

uint32_t* PNG_Load(const void* data, int32_t size, int32_t* width, int32_t* height, uint8_t halve)
{
    int32_t scale = halve ? g_TextureScale : 1;
    if (!g_PNGImage) {
        SPNGImage* image = (SPNGImage*)MemoryManager_Alloc(sizeof(SPNGImage));
        image->data = (const uint8_t*)data;
        image->dataSize = size;
        if (!PNG_Decode(image)) {
            PNG_ReleaseRecord(image);
            MemoryManager_Free(image);
            *width = -1;
            *height = -1;
            return nullptr;
        }
        g_PNGImage = image;
        // Halving works in place; an image less than 2 pixels across or down
        // has nothing to halve and stays as it is.
        if (scale > 1 && image->width >= 2 && image->height >= 2) {
            int32_t w = image->width / 2, h = image->height / 2;
            Image_BoxScale(w, h, (uint32_t*)image->pixels, image->width, image->height, (uint32_t*)image->pixels);
            image->width = w;
            image->height = h;
        }
    }
    // The record keeps the size of the pixels it holds, so a later call gives
    // the size that matches them whatever its own halve flag says.
    *width = g_PNGImage->width;
    *height = g_PNGImage->height;
    return (uint32_t*)g_PNGImage->pixels;
}

void PNG_Free()
{
    if (!g_PNGImage) return;
    PNG_ReleaseRecord(g_PNGImage);
    MemoryManager_Free(g_PNGImage);
    g_PNGImage = nullptr;
}
