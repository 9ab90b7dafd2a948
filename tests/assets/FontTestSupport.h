// Fonts for the font and text tests: a FONT chunk written by fwpack whose
// glyphs are solid blocks on a small page, the page texture to go with it,
// and a real TrueType font (DejaVu, from Debian's fonts-dejavu-core) copied
// into a game folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "DataFileWriter.h"
#include "assets/Font_Main.h"
#include "base/LoadSave.h"
#include "graphics/textures/Graphics_Texture.h"

namespace font_test {

// The block font's glyphs: character, x, y, width, height, shift, offset.
// On the page each glyph is an opaque white block with clear texels around
// it (glyph quads reach half a texel past the glyph); everything else is clear.
inline std::vector<fwpack::FontGlyph> BlockGlyphs()
{
    return {
        {'A', 1, 1, 4, 8, 5, 0},
        {'B', 8, 1, 6, 8, 7, 1},
        {'C', 16, 1, 2, 6, 3, 0},
        {'1', 1, 10, 3, 5, 4, 0},
        {'2', 8, 10, 5, 5, 6, 0},
    };
}

// A game with one texture-page entry (32 x 16 at 0, 0 of texture 0) and the
// fonts given (the block font by default, as font 0).
inline fwpack::Font BlockFont(const char* name = "fnt_blocks")
{
    fwpack::Font f;
    f.name = name;
    f.faceName = std::string("Blocks");
    f.size = 9;
    f.bold = true;
    f.first = 65;
    f.charset = 2;
    f.antialias = 4;
    f.last = 90;
    f.page = 0;
    f.glyphs = BlockGlyphs();
    return f;
}

inline fwpack::Game FontGame(std::vector<fwpack::Font> fonts = {BlockFont()})
{
    fwpack::Game g;
    fwpack::TexturePage page;
    const int16_t fields[10] = {0, 0, 32, 16, 0, 0, 32, 16, 32, 16};
    std::copy(fields, fields + 10, page.fields);
    g.texturePages.push_back(page);
    g.fonts = std::move(fonts);
    return g;
}

inline std::vector<uint8_t> Build(const fwpack::Game& game)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(fwpack::BuildDataFile(game, &bytes, &error)) << error;
    return bytes;
}

// Reads the file's FONT chunk into the font table, as the loader does.
inline bool LoadFonts(std::vector<uint8_t>& file)
{
    size_t body = 0;
    uint32_t length = 0;
    if (!fwpack::FindChunk(file, "FONT", &body, &length)) {
        ADD_FAILURE() << "no FONT chunk";
        return false;
    }
    Font_Init();
    return Font_Load(file.data() + body, length, file.data(), file.size());
}

// The page of the block font: 32 x 16, white blocks at the glyphs' places.
inline int MakeBlockPage()
{
    std::vector<uint32_t> px(32 * 16, 0x00000000u);
    for (const fwpack::FontGlyph& g : BlockGlyphs())
        for (int y = g.y; y < g.y + g.height; ++y)
            for (int x = g.x; x < g.x + g.width; ++x) px[(size_t)y * 32 + x] = 0xFFFFFFFFu;
    return Texture_CreateFromData(32, 16, px.data(), (int)px.size() * 4);
}

constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A game folder and save area in a fresh temporary folder, with DejaVu Sans
// copied into the game folder as "sans.ttf".
class FontFolder {
public:
    FontFolder()
    {
        char pattern[] = "/tmp/fwfontXXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        root = pattern;
        game = root + "/game/";
        save = root + "/save/";
        mkdir(game.c_str(), 0755);
        mkdir(save.c_str(), 0755);
        std::ifstream in(DEJAVU, std::ios::binary);
        std::ofstream out(game + "sans.ttf", std::ios::binary);
        out << in.rdbuf();
        haveFont = access(DEJAVU, R_OK) == 0;
        LoadSave_SetFoldersForTest(game.c_str(), save.c_str());
    }
    ~FontFolder()
    {
        LoadSave_SetFoldersForTest(nullptr, nullptr);
        if (!root.empty()) std::system(("rm -rf '" + root + "'").c_str());
    }
    std::string root, game, save;
    bool haveFont = false;
};

} // namespace font_test
