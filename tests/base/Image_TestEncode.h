// Encoders for the image decoding tests: PNG files written with libpng,
// JPEG files with libjpeg and GIF files with giflib, all into memory, so that
// each test makes exactly the image whose pixels it checks.
#pragma once

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace imagetest {

// ---------------------------------------------------------------------------
// PNG

struct PNGSpec {
    int width = 0, height = 0;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlace = false;
    // Sample values, channel by channel and pixel by pixel, rows top-down
    // (palette indexes for palette images).
    std::vector<uint16_t> samples;
    std::vector<png_color> palette;
    std::vector<uint8_t> trns;
};

inline int PNGChannels(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

inline void PNGWriteData(png_structp png, png_bytep data, size_t n)
{
    ((std::string*)png_get_io_ptr(png))->append((const char*)data, n);
}

inline void PNGFlush(png_structp) {}

inline std::string EncodePNG(const PNGSpec& spec)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const int channels = PNGChannels(spec.colourType);
    const size_t rowBytes = ((size_t)spec.width * channels * spec.bitDepth + 7) / 8;
    std::vector<std::vector<uint8_t>> rows(spec.height, std::vector<uint8_t>(rowBytes, 0));
    for (int y = 0; y < spec.height; ++y) {
        for (int i = 0; i < spec.width * channels; ++i) {
            uint16_t v = spec.samples[(size_t)y * spec.width * channels + i];
            std::vector<uint8_t>& row = rows[y];
            if (spec.bitDepth == 16) {
                row[i * 2] = (uint8_t)(v >> 8);
                row[i * 2 + 1] = (uint8_t)v;
            } else if (spec.bitDepth == 8) {
                row[i] = (uint8_t)v;
            } else {
                // Samples below 8 bits are packed from the high bits down.
                int bit = i * spec.bitDepth;
                row[bit / 8] |= (uint8_t)(v << (8 - spec.bitDepth - bit % 8));
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::string();
    }
    png_set_write_fn(png, &out, PNGWriteData, PNGFlush);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
                 spec.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), (int)spec.palette.size());
    if (!spec.trns.empty()) png_set_tRNS(png, info, spec.trns.data(), (int)spec.trns.size(), nullptr);
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Overwrites a 32-bit big-endian field of the IHDR chunk (offset 0 width,
// 4 height) and fixes the chunk's CRC, so that the header says what a test
// wants while staying a well-formed chunk.
inline void PatchIHDR(std::string& png, int fieldOffset, uint32_t value)
{
    const size_t data = 8 + 8; // signature, then IHDR length and type
    for (int i = 0; i < 4; ++i) png[data + fieldOffset + i] = (char)(value >> (24 - 8 * i));
    uLong crc = crc32(0, (const Bytef*)png.data() + 12, 4 + 13);
    for (int i = 0; i < 4; ++i) png[data + 13 + i] = (char)(crc >> (24 - 8 * i));
}

// ---------------------------------------------------------------------------
// JPEG

struct JPEGSpec {
    int width = 0, height = 0;
    int components = 3;        // 1 grey, 3 RGB, 4 CMYK (stored as is)
    int quality = 95;
    bool progressive = false;
    std::vector<uint8_t> samples; // component-interleaved, rows top-down
};

inline std::string EncodeJPEG(const JPEGSpec& spec)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = spec.width;
    cinfo.image_height = spec.height;
    cinfo.input_components = spec.components;
    cinfo.in_color_space = spec.components == 1 ? JCS_GRAYSCALE : spec.components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, spec.quality, TRUE);
    // No chroma subsampling: colours come back close to what went in.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    if (spec.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = (JSAMPROW)&spec.samples[(size_t)cinfo.next_scanline * spec.width * spec.components];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out((const char*)buffer, size);
    std::free(buffer);
    return out;
}

// Offset of the first marker FF code at or after from, or npos.
inline size_t FindMarker(const std::string& jpeg, uint8_t code, size_t from = 2)
{
    for (size_t i = from; i + 1 < jpeg.size(); ++i)
        if ((uint8_t)jpeg[i] == 0xFF && (uint8_t)jpeg[i + 1] == code) return i;
    return std::string::npos;
}

// ---------------------------------------------------------------------------
// GIF

struct GIFImage {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlace = false;
    std::vector<GifColorType> localMap; // empty: none
    std::vector<uint8_t> indexes;       // rows top-down
    // Graphic control extension in front of the image: -1 none, else its
    // flag byte and transparent index.
    int gceFlags = -1;
    int gceIndex = 0;
};

struct GIFSpec {
    int width = 0, height = 0;
    std::vector<GifColorType> globalMap; // a power of two entries
    std::vector<GIFImage> images;
};

inline int GIFWriteData(GifFileType* gif, const GifByteType* data, int n)
{
    ((std::string*)gif->UserData)->append((const char*)data, n);
    return n;
}

inline ColorMapObject* GIFMap(const std::vector<GifColorType>& colours)
{
    if (colours.empty()) return nullptr;
    return GifMakeMapObject((int)colours.size(), colours.data());
}

inline std::string EncodeGIF(const GIFSpec& spec)
{
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GIFWriteData, &error);
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = GIFMap(spec.globalMap);
    EGifPutScreenDesc(gif, spec.width, spec.height, 8, 0, global);
    for (const GIFImage& image : spec.images) {
        if (image.gceFlags >= 0) {
            uint8_t gce[4] = {(uint8_t)image.gceFlags, 0, 0, (uint8_t)image.gceIndex};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
        }
        ColorMapObject* local = GIFMap(image.localMap);
        EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, image.interlace, local);
        std::vector<int> order;
        if (image.interlace) {
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < image.height; y += step[p]) order.push_back(y);
        } else {
            for (int y = 0; y < image.height; ++y) order.push_back(y);
        }
        for (int y : order) {
            std::vector<GifPixelType> line(image.indexes.begin() + (size_t)y * image.width,
                                           image.indexes.begin() + (size_t)(y + 1) * image.width);
            EGifPutLine(gif, line.data(), image.width);
        }
        GifFreeMapObject(local);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(global);
    return out;
}

} // namespace imagetest
