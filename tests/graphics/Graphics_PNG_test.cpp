// PNG files written by the engine, decoded again with libpng's own reader
// and compared byte for byte with the pixels handed in.
#include "graphics/common/Graphics_PNG.h"

#include "base/Console.h"
#include "base/LoadSave.h"
#include "common/CaptureConsole.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class PngTest : public ::testing::Test {
protected:
    std::string root, game, save;
    TCaptureConsole console;
    tagIConsole* previous = nullptr;

    void SetUp() override
    {
        char tmpl[] = "/tmp/fw_pngtest_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        game = root + "/game/";
        save = root + "/save/";
        ASSERT_EQ(mkdir(game.c_str(), 0700), 0);
        LoadSave_SetFoldersForTest(game.c_str(), save.c_str());
        ASSERT_EQ(chdir(game.c_str()), 0);
        previous = g_DebugConsole;
        g_DebugConsole = &console;
    }
    void TearDown() override
    {
        g_DebugConsole = previous;
        LoadSave_SetFoldersForTest(nullptr, nullptr);
        chdir("/");
        nftw(root.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }

    // Decodes a PNG file into RGBA bytes; false when libpng cannot read it.
    static bool Decode(const std::string& path, int* w, int* h, std::vector<uint8_t>* rgba, png_uint_32* format = nullptr)
    {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
        if (format) *format = image.format;
        image.format = PNG_FORMAT_RGBA;
        rgba->assign(PNG_IMAGE_SIZE(image), 0);
        if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) return false;
        *w = (int)image.width;
        *h = (int)image.height;
        return true;
    }
};

TEST_F(PngTest, WrittenPixelsDecodeToTheSameBytes)
{
    struct Case {
        const char* name;
        int w, h;
    } cases[] = {{"one.png", 1, 1}, {"odd.png", 3, 5}, {"wide.png", 37, 2}, {"shots/deep/tall.png", 1, 9}};
    for (const auto& c : cases) {
        std::vector<uint8_t> px((size_t)c.w * c.h * 4);
        for (size_t i = 0; i < px.size(); ++i) px[i] = (uint8_t)(i * 37 + 11); // alpha varies too
        ASSERT_TRUE(write_png_file(c.name, px.data(), c.w, c.h)) << c.name;
        int w = 0, h = 0;
        std::vector<uint8_t> back;
        png_uint_32 format = 0;
        ASSERT_TRUE(Decode(save + c.name, &w, &h, &back, &format)) << c.name;
        EXPECT_EQ(format, (png_uint_32)PNG_FORMAT_RGBA) << c.name; // 8-bit RGBA as written
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(back, px) << c.name;
    }
    // A 1 x 1 block: the one pixel's four bytes.
    const uint8_t one[4] = {0x10, 0x80, 0xFF, 0x7F};
    ASSERT_TRUE(write_png_file("px.png", one, 1, 1));
    int w, h;
    std::vector<uint8_t> back;
    ASSERT_TRUE(Decode(save + "px.png", &w, &h, &back));
    EXPECT_EQ(back, std::vector<uint8_t>(one, one + 4));
    EXPECT_EQ(console.text, "");
}

TEST_F(PngTest, RefusedNamesAndEmptyImagesWriteNothing)
{
    const uint8_t px[16] = {};
    EXPECT_FALSE(write_png_file("../escape.png", px, 2, 2));
    EXPECT_NE(console.text.find("Error! not allowing save with filename"), std::string::npos);
    EXPECT_EQ(access((root + "/escape.png").c_str(), F_OK), -1);
    EXPECT_FALSE(write_png_file("", px, 2, 2));
    EXPECT_FALSE(write_png_file("zero.png", px, 0, 2));
    EXPECT_FALSE(write_png_file("zero.png", px, 2, -1));
    EXPECT_FALSE(write_png_file("none.png", nullptr, 2, 2));
    EXPECT_EQ(access((save + "zero.png").c_str(), F_OK), -1);
}

TEST_F(PngTest, ASizeLibpngRefusesFailsTheWrite)
{
    // libpng limits a row to what its own size type holds; a width past the
    // PNG limit of 2^31 - 1 cannot be set, and the header stage reports it.
    const uint8_t px[4] = {};
    EXPECT_FALSE(write_png_file("huge.png", px, 0x7FFFFFFF, 1));
    EXPECT_NE(console.text.find("[write_png_file] Error during writing header\n"), std::string::npos);
}

} // namespace
