// Sprites on a texture page for the drawing tests: each frame a w x h block
// of one colour, side by side on one page, in the sprite table.
#pragma once

#include <vector>

#include "assets/Sprite_Main.h"
#include "base/MemoryManager.h"
#include "graphics/textures/Graphics_Texture.h"

namespace draw_test {

// A sprite of `colours.size()` frames of w x h pixels (0xAARRGGBB), origin
// (xo, yo), its frames on one page texture; returns its index.
inline int32_t PageSprite(const std::vector<uint32_t>& colours, int w, int h, int xo = 0, int yo = 0)
{
    const int frames = (int)colours.size();
    std::vector<uint32_t> page((size_t)w * frames * h);
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) page[(size_t)y * w * frames + f * w + x] = colours[f];
    const int texture = Texture_CreateFromData(w * frames, h, page.data(), (int)page.size() * 4);
    const int32_t index = Sprite_AddEmpty();
    CSprite* s = Sprite_Get(index);
    s->m_FrameCount = frames;
    s->m_Width = w;
    s->m_Height = h;
    s->m_XOrigin = xo;
    s->m_YOrigin = yo;
    s->ComputeCullRadius();
    s->m_OwnsPageEntries = 1;
    s->m_PageEntryCount = frames;
    s->m_ppPageEntries = (STexturePageEntry**)MemoryManager_Alloc((size_t)frames * sizeof(STexturePageEntry*));
    for (int f = 0; f < frames; ++f) {
        auto* e = (STexturePageEntry*)MemoryManager_Alloc(sizeof(STexturePageEntry));
        *e = STexturePageEntry{(int16_t)(f * w), 0, (int16_t)w, (int16_t)h, 0, 0, (int16_t)w, (int16_t)h,
                               (int16_t)w, (int16_t)h, (int16_t)texture};
        s->m_ppPageEntries[f] = e;
    }
    return index;
}

} // namespace draw_test
