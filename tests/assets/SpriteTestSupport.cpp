/*
 * Builds CSprite fixtures from text grids and reads masks back as text. MaskSprite sizes the
 * sprite from the first grid and fills one byte per pixel for each grid, 1 for '#'. BitmapSprite
 * does the same for frame bitmaps, taking alpha from the character. MaskRows turns any mask back
 * into rows for comparison. Each grid must be at least as large as the first, since rows are
 * indexed without checks.
 */
#include "SpriteTestSupport.h"

#include <cstring>

#include "base/Bitmap32.h"
#include "base/MemoryManager.h"

namespace sprite_test {

namespace {

int32_t Width(const std::vector<std::string>& rows) { return rows.empty() ? 0 : (int32_t)rows[0].size(); }

} // namespace

std::unique_ptr<CSprite> MaskSprite(const std::vector<std::vector<std::string>>& masks, int32_t xorigin,
                                    int32_t yorigin, int32_t frames)
{
    auto sprite = std::make_unique<CSprite>();
    // masks must hold at least one grid; its row length and row count give the sprite's width and
    // height.
    sprite->m_Width = Width(masks[0]);
    sprite->m_Height = (int32_t)masks[0].size();
    sprite->m_XOrigin = xorigin;
    sprite->m_YOrigin = yorigin;
    // The default -1 gives one frame per mask; MaskSprite({solid}, 0, 0, 2) gives two frames
    // sharing one mask.
    sprite->m_FrameCount = frames < 0 ? (int32_t)masks.size() : frames;
    sprite->m_BBoxRight = sprite->m_Width - 1;
    sprite->m_BBoxBottom = sprite->m_Height - 1;
    sprite->m_MaskCount = (int32_t)masks.size();
    sprite->m_pMasks = (SSpriteMask*)MemoryManager_Alloc(masks.size() * sizeof(SSpriteMask));
    for (size_t k = 0; k < masks.size(); ++k) {
        SSpriteMask& m = sprite->m_pMasks[k];
        m.size = sprite->m_Width * sprite->m_Height;
        m.bits = (uint8_t*)MemoryManager_Alloc((size_t)m.size);
        for (int32_t y = 0; y < sprite->m_Height; ++y)
            for (int32_t x = 0; x < sprite->m_Width; ++x)
                m.bits[y * sprite->m_Width + x] = masks[k][(size_t)y][(size_t)x] == '#' ? 1 : 0;
    }
    sprite->m_MasksBuilt = 1;
    // Masks count as separate only when there is exactly one per frame.
    sprite->m_SeparateMasks = sprite->m_MaskCount == sprite->m_FrameCount;
    return sprite;
}

std::unique_ptr<CSprite> BitmapSprite(const std::vector<std::vector<std::string>>& frames)
{
    auto sprite = std::make_unique<CSprite>();
    sprite->m_Width = Width(frames[0]);
    sprite->m_Height = (int32_t)frames[0].size();
    sprite->m_FrameCount = (int32_t)frames.size();
    sprite->m_BitmapCount = (int32_t)frames.size();
    sprite->m_ppBitmaps = (CBitmap32**)MemoryManager_Alloc(frames.size() * sizeof(CBitmap32*));
    for (size_t i = 0; i < frames.size(); ++i) {
        CBitmap32* frame = CBitmap32::ConstructFilled(sprite->m_Width, sprite->m_Height, 0);
        uint32_t* pixels = frame->GetPixels();
        for (int32_t y = 0; y < sprite->m_Height; ++y)
            for (int32_t x = 0; x < sprite->m_Width; ++x) {
                char c = frames[i][(size_t)y][(size_t)x];
                // Every pixel has colour 0x102030; only the top byte changes, to 0xFF, 0x01 or
                // 0x00.
                pixels[y * sprite->m_Width + x] = c == '#' ? 0xFF102030u : c == '+' ? 0x01102030u : 0x00102030u;
            }
        sprite->m_ppBitmaps[i] = frame;
    }
    return sprite;
}

std::vector<std::string> MaskRows(const SSpriteMask& mask, int32_t width, int32_t height)
{
    std::vector<std::string> rows;
    for (int32_t y = 0; y < height; ++y) {
        std::string row;
        // Any nonzero byte prints as '#'.
        for (int32_t x = 0; x < width; ++x) row += mask.bits[y * width + x] ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

} // namespace sprite_test
