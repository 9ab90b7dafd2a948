// The SPRT chunk of the data-file writer: a count-and-offsets list of sprite
// records (name, size, box, flags, origin, frame count, the frames' page-
// entry offsets, then the packed collision masks).
#include <algorithm>

#include "DataFileWriter.h"
#include "WriterBody.h"

namespace fwpack {

// Each row takes (width + 7) / 8 bytes: width 10 gives 2 bytes, and pixel 9 sets 0x40 in byte 1. A
// negative width or height counts as 0. Rows or characters missing from `rows` stay clear, and
// characters past `width` are ignored.
std::vector<uint8_t> PackMask(const std::vector<std::string>& rows, int32_t width, int32_t height)
{
    size_t rowBytes = (size_t)(std::max(width, 0) + 7) / 8;
    std::vector<uint8_t> out(rowBytes * (size_t)std::max(height, 0), 0);
    for (int32_t y = 0; y < height && (size_t)y < rows.size(); ++y)
        for (int32_t x = 0; x < width && (size_t)x < rows[(size_t)y].size(); ++x)
            if (rows[(size_t)y][(size_t)x] == '#') out[(size_t)y * rowBytes + (size_t)x / 8] |= (uint8_t)(0x80 >> (x % 8));
    return out;
}

namespace {

// The masks a sprite's record carries.
std::vector<std::vector<uint8_t>> Masks(const Sprite& s)
{
    std::vector<std::vector<uint8_t>> out;
    // MaskKind::None falls through both branches and returns no masks, so the mask count written
    // is 0 unless overridden.
    if (s.maskKind == MaskKind::Precise) {
        for (const auto& rows : s.masks) out.push_back(PackMask(rows, s.width, s.height));
    } else if (s.maskKind == MaskKind::Rectangle) {
        // The bounding box is drawn as text rows and then packed like a precise mask. It is
        // clipped to the image, so with left 2 and right 4 each row's first byte is 0x38. If right
        // < left or bottom < top, no pixel is set.
        std::vector<std::string> rows((size_t)std::max(s.height, 0), std::string((size_t)std::max(s.width, 0), '.'));
        for (int32_t y = std::max(s.bboxTop, 0); y <= s.bboxBottom && y < s.height; ++y)
            for (int32_t x = std::max(s.bboxLeft, 0); x <= s.bboxRight && x < s.width; ++x) rows[(size_t)y][(size_t)x] = '#';
        // With separate masks but no frames one mask is still written, so the count is never 0 for
        // a rectangle.
        size_t count = s.separateMasks ? std::max<size_t>(s.frames.size(), 1) : 1;
        for (size_t i = 0; i < count; ++i) out.push_back(PackMask(rows, s.width, s.height));
    }
    return out;
}

} // namespace

Body BuildSprites(const Game& game)
{
    Body b;
    EntryList(b, game.sprites, "SPRT");
    for (size_t i = 0; i < game.sprites.size(); i++) {
        const Sprite& s = game.sprites[i];
        if (!s.present) continue;
        b.Define("SPRT:" + std::to_string(i));
        b.String(s.name);
        b.U32((uint32_t)s.width);
        b.U32((uint32_t)s.height);
        b.U32((uint32_t)s.bboxLeft);
        b.U32((uint32_t)s.bboxRight);
        b.U32((uint32_t)s.bboxBottom);
        b.U32((uint32_t)s.bboxTop);
        b.U32(s.transparent ? 1 : 0);
        b.U32(s.smooth ? 1 : 0);
        b.U32(s.preload ? 1 : 0);
        b.U32((uint32_t)s.bboxMode);
        b.U32(s.precise ? 1 : 0);
        b.U32((uint32_t)s.xorigin);
        b.U32((uint32_t)s.yorigin);
        // The fields above are 14 words (56 bytes). The four words here bring `specialData` to
        // record offset 72, and frames and masks are skipped. The Align4 keeps the next record
        // aligned, because the data can be any length.
        if (s.specialKind != 0) {
            b.U32(0xFFFFFFFFu);
            b.U32(0);
            b.U32((uint32_t)s.specialKind);
            b.U32(0);
            b.Raw(s.specialData.data(), s.specialData.size());
            b.Align4();
            continue;
        }
        // An override changes only the count word: one offset per entry of `frames` is still
        // written.
        b.U32(s.frameCountOverride ? (uint32_t)*s.frameCountOverride : (uint32_t)s.frames.size());
        for (int32_t page : s.frames) {
            if (page < 0) b.U32(0);
            else b.Label("tpag:" + std::to_string(page));
        }
        std::vector<std::vector<uint8_t>> masks = Masks(s);
        b.U32(s.maskCountOverride ? *s.maskCountOverride : (uint32_t)masks.size());
        // Masks are packed back to back with no padding between them; only the end of the record
        // is aligned.
        for (const auto& m : masks) b.Raw(m.data(), m.size());
        b.Align4();
    }
    return b;
}

} // namespace fwpack
