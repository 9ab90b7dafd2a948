// Real images shipped by Debian packages (their documentation folders),
// decoded by the runner and, independently, by each library's own whole-image
// interface: libpng's simplified reader, libjpeg's standard memory source
// and giflib's whole-file read. The pixels must agree exactly.
#include "base/Image_Decode.h"
#include "base/MemoryManager.h"

#include "TestTools.h"

#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <jpeglib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Up to limit files with the extension under the documentation folders, in
// a fixed order.
std::vector<std::string> Samples(const std::string& extension, size_t limit)
{
    // Paths are collected here and only trimmed after sorting, so the cap applies to the sorted
    // list rather than to whichever files the walk reaches first.
    std::vector<std::string> found;
    // Filesystem errors land in ec instead of throwing. Because is_regular_file and file_size also
    // write ec, one failing entry ends the whole walk through the loop's !ec test.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/doc", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Short-circuiting means file_size is only asked for regular files with the right
        // extension. Anything of 1u << 20 bytes (1048576) or more is left out.
        if (it->is_regular_file(ec) && it->path().extension() == extension && it->file_size(ec) < (1u << 20))
            found.push_back(it->path().string());
    }
    // The directory walk has no set order, so sorting first keeps the chosen subset the same from
    // run to run.
    std::sort(found.begin(), found.end());
    if (found.size() > limit) found.resize(limit);
    return found;
}

// libpng's simplified reader gives the same pixels as our transformations
// only where it has nothing to convert: no colour-space chunks, 8 bits or
// less, and transparency only through a palette.
bool PlainPNG(const std::string& data)
{
    // No error handlers are given, so libpng reports errors by longjmp to the setjmp below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The read position inside data is handed to the read callback as libpng's io pointer.
    struct Cursor {
        const std::string* data;
        size_t pos;
    } cursor{&data, 0};
    bool plain = false;
    // setjmp returns zero on the first pass. A png_error raised during the header read jumps back
    // here with a nonzero value, skipping the block and leaving plain false.
    if (!setjmp(png_jmpbuf(png))) {
        // The lambda captures nothing, so it converts to the plain function pointer
        // png_set_read_fn expects.
        png_set_read_fn(png, &cursor, [](png_structp p, png_bytep out, size_t n) {
            Cursor* c = (Cursor*)png_get_io_ptr(p);
            // png_error does not return: it jumps to the setjmp, so the memcpy never reads past
            // the string.
            if (c->pos + n > c->data->size()) png_error(p, "short");
            memcpy(out, c->data->data() + c->pos, n);
            c->pos += n;
        });
        png_read_info(png, info);
        int type = png_get_color_type(png, info);
        // For example, an 8-bit RGB file with a tRNS chunk counts as not plain, while an 8-bit
        // palette file with tRNS counts as plain.
        plain = png_get_bit_depth(png, info) <= 8 && !png_get_valid(png, info, PNG_INFO_gAMA) &&
                !png_get_valid(png, info, PNG_INFO_sRGB) && !png_get_valid(png, info, PNG_INFO_iCCP) &&
                !png_get_valid(png, info, PNG_INFO_cHRM) &&
                (type == PNG_COLOR_TYPE_PALETTE || !png_get_valid(png, info, PNG_INFO_tRNS));
    }
    // Reached both after a normal header read and after a jump from an error, so the structs are
    // released either way.
    png_destroy_read_struct(&png, &info, nullptr);
    return plain;
}

TEST(ImageRealFiles, PNGMatchesLibpngsOwnReader)
{
    int compared = 0;
    for (const std::string& path : Samples(".png", 60)) {
        std::string data = testtools::ReadFileBytes(path);
        if (!PlainPNG(data)) continue;
        SCOPED_TRACE(path);
        png_image ref;
        memset(&ref, 0, sizeof ref);
        ref.version = PNG_IMAGE_VERSION;
        // The header is parsed first. The output format can only be set after that, and BGRA
        // matches the runner's byte order of blue, green, red, alpha.
        ASSERT_TRUE(png_image_begin_read_from_memory(&ref, data.data(), data.size()));
        ref.format = PNG_FORMAT_BGRA;
        std::vector<uint32_t> expected((size_t)ref.width * ref.height);
        // A stride of 0 means rows packed at width times four bytes. No background colour or
        // colour-map buffer is supplied.
        ASSERT_TRUE(png_image_finish_read(&ref, nullptr, expected.data(), 0, nullptr));

        int32_t w = 0, h = 0;
        uint32_t* pixels = PNG_Load(data.data(), (int32_t)data.size(), &w, &h, 0);
        ASSERT_NE(pixels, nullptr);
        ASSERT_EQ((uint32_t)w, ref.width);
        ASSERT_EQ((uint32_t)h, ref.height);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pixels));
        // Releases the held image. Without this, the next PNG_Load would hand back this file's
        // pixels instead of decoding the next one.
        PNG_Free();
        ++compared;
    }
    // Files rejected by PlainPNG don't count, so the test skips when no file qualified, not when
    // no file was found.
    if (compared == 0) GTEST_SKIP() << "no plain PNG files under /usr/share/doc";
}

TEST(ImageRealFiles, JPEGMatchesLibjpegsMemorySource)
{
    int compared = 0;
    for (const std::string& path : Samples(".jpg", 20)) {
        SCOPED_TRACE(path);
        std::string data = testtools::ReadFileBytes(path);
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, (const unsigned char*)data.data(), data.size());
        // The standard error manager is used as is, so a fatal libjpeg error here does not return
        // to this test.
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        const int n = cinfo.output_components;
        std::vector<uint32_t> expected;
        std::vector<uint8_t> row((size_t)cinfo.output_width * n);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW r = row.data();
            jpeg_read_scanlines(&cinfo, &r, 1);
            for (size_t x = 0; x < cinfo.output_width; ++x) {
                const uint8_t* p = &row[x * n];
                // Grey is copied into all three colour bytes, e.g. 0x80 * 0x010101 = 0x808080. A
                // fourth component becomes alpha; other images are opaque.
                expected.push_back(n == 1 ? 0xFF000000u | p[0] * 0x010101u
                                          : (n == 4 ? (uint32_t)p[3] << 24 : 0xFF000000u) | p[0] << 16 | p[1] << 8 | p[2]);
            }
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);

        int32_t w = 0, h = 0;
        uint32_t* pixels = JPEG_Decode(data.data(), (int32_t)data.size(), &w, &h);
        ASSERT_NE(pixels, nullptr);
        // Only the total pixel count is checked; the equal compare below then covers the row
        // layout.
        ASSERT_EQ((size_t)w * h, expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pixels));
        MemoryManager_Free(pixels);
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no JPEG files under /usr/share/doc";
}

TEST(ImageRealFiles, GIFMatchesGiflibsWholeFileRead)
{
    int compared = 0;
    for (const std::string& path : Samples(".gif", 40)) {
        std::string data = testtools::ReadFileBytes(path);
        int error = 0;
        // giflib reads the file from its path, while the runner decodes the same bytes from
        // memory.
        GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
        ASSERT_NE(gif, nullptr) << path;
        // Files that fail to read or hold no image are closed and skipped, so they are not
        // counted.
        if (DGifSlurp(gif) != GIF_OK || gif->ImageCount == 0) {
            DGifCloseFile(gif, &error);
            continue;
        }
        SCOPED_TRACE(path);
        // The screen with the first image at its place and its colours, and
        // the first image's transparent index at alpha 0.
        GraphicsControlBlock gcb;
        // Preset so that a file without a graphics control extension has no transparent index; the
        // return value of the call below is ignored.
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, 0, &gcb);
        const SavedImage& image = gif->SavedImages[0];
        // The image's local colour map wins over the screen's global one.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        // The screen starts as zero, transparent black, wherever the first image does not cover
        // it.
        std::vector<uint32_t> expected((size_t)gif->SWidth * gif->SHeight, 0);
        for (int y = 0; y < image.ImageDesc.Height; ++y)
            for (int x = 0; x < image.ImageDesc.Width; ++x) {
                int sx = image.ImageDesc.Left + x, sy = image.ImageDesc.Top + y;
                int index = image.RasterBits[(size_t)y * image.ImageDesc.Width + x];
                // Pixels falling outside the screen, or with an index beyond the map, keep that
                // zero.
                if (sx >= gif->SWidth || sy >= gif->SHeight || !map || index >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[index];
                // For example, index 5 with colour 0x102030 gives 0xFF102030, or 0x00102030 when 5
                // is the transparent index.
                expected[(size_t)sy * gif->SWidth + sx] = (index == gcb.TransparentColor ? 0u : 0xFF000000u) |
                                                          c.Red << 16 | c.Green << 8 | c.Blue;
            }
        DGifCloseFile(gif, &error);

        int32_t w = 0, h = 0;
        uint32_t* pixels = GIF_Decode(data.data(), (int32_t)data.size(), &w, &h);
        ASSERT_NE(pixels, nullptr);
        ASSERT_EQ((size_t)w * h, expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pixels));
        MemoryManager_Free(pixels);
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no GIF files under /usr/share/doc";
}

} // namespace
