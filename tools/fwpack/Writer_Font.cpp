// The FONT chunk of the data-file writer: a count-and-offsets list of font
// records (names, size, style, character range, page entry, scales, then
// the offsets of the glyph records), the glyph records, and the 256-entry
// character table as the chunk's last 512 bytes.
#include "DataFileWriter.h"
#include "WriterBody.h"

namespace fwpack {

std::vector<uint16_t> DefaultFontCharTable()
{
    std::vector<uint16_t> table(256);
    for (size_t i = 0; i < 256; ++i) table[i] = i < 128 ? (uint16_t)i : (uint16_t)'?';
    return table;
}

Body BuildFonts(const Game& game)
{
    Body b;
    b.U32((uint32_t)game.fonts.size());
    for (size_t i = 0; i < game.fonts.size(); ++i) {
        if (game.fonts[i].present) b.Label("FONT:" + std::to_string(i));
        else b.U32(0);
    }
    for (size_t i = 0; i < game.fonts.size(); ++i) {
        const Font& f = game.fonts[i];
        if (!f.present) continue;
        const std::string key = "FONT:" + std::to_string(i);
        b.Define(key);
        b.String(f.name);
        b.String(f.faceName ? OptString(*f.faceName) : OptString());
        b.U32((uint32_t)f.size);
        b.U32(f.bold ? 1 : 0);
        b.U32(f.italic ? 1 : 0);
        b.U32((uint32_t)f.first | (uint32_t)f.charset << 16 | (uint32_t)f.antialias << 24);
        b.U32((uint32_t)f.last);
        if (f.page < 0) b.U32(0);
        else b.Label("tpag:" + std::to_string(f.page));
        b.Raw(&f.xscale, 4);
        b.Raw(&f.yscale, 4);
        b.U32(f.glyphCountOverride ? *f.glyphCountOverride : (uint32_t)f.glyphs.size());
        for (size_t g = 0; g < f.glyphs.size(); ++g) {
            bool overridden = false;
            for (const auto& o : f.glyphOffsetOverrides)
                if (o.first == g) {
                    b.U32(o.second);
                    overridden = true;
                }
            if (!overridden) b.Label(key + ":glyph:" + std::to_string(g));
        }
        for (size_t g = 0; g < f.glyphs.size(); ++g) {
            b.Define(key + ":glyph:" + std::to_string(g));
            const FontGlyph& gl = f.glyphs[g];
            b.U16(gl.character);
            for (int16_t v : {gl.x, gl.y, gl.width, gl.height, gl.shift, gl.offset}) b.U16((uint16_t)v);
            b.U16(0); // kerning pair count: none
            b.Align4();
        }
    }
    std::vector<uint16_t> table = game.fontCharTable.empty() ? DefaultFontCharTable() : game.fontCharTable;
    table.resize(256, (uint16_t)'?');
    for (uint16_t c : table) b.U16(c);
    return b;
}

} // namespace fwpack
