// GIF decoding through giflib from memory: the first image of the file.
//
// The file is read record by record to its end, as a whole-file read would,
// but only the first image is decoded, one line at a time straight into the
// result, and the raster of any later image is skipped without decoding. So
// no buffer is sized by an image descriptor, which the file may set to
// anything up to 65535 x 65535.
#include "base/Image_Decode.h"

#include "base/MemoryManager.h"

#include <gif_lib.h>

#include <cstring>

namespace {

// The read position of GIF_ReadCallback in the data.
struct SGIFSource {
    const uint8_t* data;
    int32_t size;
    int32_t pos;
};

constexpr int kGraphicControlExtension = 0xF9;

// Reads the first image's rows into the screen-sized pixel block: the image
// stands at its own place on the screen and is cut at the screen's edges;
// pixels whose index the colour map lacks stay 0.
bool GIF_ReadFirstImage(GifFileType* gif, uint32_t* pixels, int32_t screenW, int32_t screenH,
                        int transparent)
{
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || desc.Width <= 0 || desc.Height <= 0) return false;

    uint8_t* line = (uint8_t*)MemoryManager_AllocNoClear(desc.Width);
    // Interlaced images send rows 0, 8, 16, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    bool ok = true;
    for (int pass = 0; pass < passes && ok; ++pass) {
        const int start = desc.Interlace ? kStart[pass] : 0;
        const int step = desc.Interlace ? kStep[pass] : 1;
        for (int r = start; r < desc.Height; r += step) {
            if (DGifGetLine(gif, line, desc.Width) == GIF_ERROR) {
                ok = false;
                break;
            }
            const int y = desc.Top + r;
            if (y < 0 || y >= screenH) continue;
            uint32_t* out = pixels + (size_t)y * (size_t)screenW;
            for (int i = 0; i < desc.Width; ++i) {
                const int x = desc.Left + i;
                if (x >= screenW) break;
                const int index = line[i];
                if (index >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[index];
                const uint32_t alpha = index == transparent ? 0u : 0xFF000000u;
                out[x] = alpha | (uint32_t)c.Red << 16 | (uint32_t)c.Green << 8 | c.Blue;
            }
        }
    }
    MemoryManager_Free(line);
    return ok;
}

// Passes over the compressed raster of an image that is not decoded.
bool GIF_SkipImage(GifFileType* gif)
{
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

} // namespace

int GIF_ReadCallback(GifFileType* gif, uint8_t* dest, int count)
{
    SGIFSource* src = (SGIFSource*)gif->UserData;
    if (count <= 0) return 0;
    int32_t left = src->size - src->pos;
    int32_t n = count < left ? count : left;
    if (n > 0) {
        std::memcpy(dest, src->data + src->pos, (size_t)n);
        src->pos += n;
    }
    return n > 0 ? n : 0;
}

uint32_t* GIF_Decode(const void* data, int32_t size, int32_t* width, int32_t* height)
{
    if (!data || size <= 0) return nullptr;
    SGIFSource source = {(const uint8_t*)data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, GIF_ReadCallback, &error);
    if (!gif) return nullptr;

    const int32_t w = gif->SWidth, h = gif->SHeight;
    uint32_t* pixels = nullptr;
    bool ok = Image_DecodeSizeAllowed(w, h);

    // Extension blocks before the first image belong to it; its graphic
    // control extension may name the transparent colour index.
    int transparent = -1;
    bool haveImage = false;
    GifRecordType recordType = TERMINATE_RECORD_TYPE;
    while (ok) {
        if (DGifGetRecordType(gif, &recordType) == GIF_ERROR) {
            ok = false;
            break;
        }
        if (recordType == TERMINATE_RECORD_TYPE) break;
        if (recordType == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) {
                ok = false;
            } else if (!haveImage) {
                // The screen-sized block is made once there is an image for it.
                pixels = (uint32_t*)MemoryManager_Alloc((size_t)w * (size_t)h * 4);
                ok = GIF_ReadFirstImage(gif, pixels, w, h, transparent);
            } else {
                ok = GIF_SkipImage(gif);
            }
            haveImage = true;
        } else if (recordType == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) {
                ok = false;
                break;
            }
            if (!haveImage && code == kGraphicControlExtension && ext && ext[0] == 4 && (ext[1] & 1))
                transparent = ext[4];
            while (ok && ext)
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) ok = false;
        }
    }
    // A file without any image has nothing to show.
    if (!haveImage) ok = false;

    DGifCloseFile(gif, &error);
    if (!ok) {
        MemoryManager_Free(pixels);
        return nullptr;
    }
    *width = w;
    *height = h;
    return pixels;
}
