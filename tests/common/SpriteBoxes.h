// Sprites for tests that need instances with a box and nothing more: the
// sprite table is made to hold, at each index of the map, a one-frame sprite
// of (right + 1) x (bottom + 1) pixels whose box is {left, top, right,
// bottom}, with its origin at 0, 0 and no precise collision. Indexes below
// the largest one that the map does not name are empty slots.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "assets/Sprite_Main.h"

inline void TestSprites_Install(const std::map<int32_t, std::array<int32_t, 4>>& boxes)
{
    Sprite_Reset();
    int32_t last = boxes.empty() ? -1 : boxes.rbegin()->first;
    for (int32_t i = 0; i <= last; ++i) {
        int32_t index = Sprite_AddEmpty();
        auto it = boxes.find(i);
        if (it == boxes.end()) {
            Sprite_Delete(index);
            continue;
        }
        CSprite* sprite = Sprite_Get(index);
        sprite->m_FrameCount = 1;
        sprite->m_BBoxLeft = it->second[0];
        sprite->m_BBoxTop = it->second[1];
        sprite->m_BBoxRight = it->second[2];
        sprite->m_BBoxBottom = it->second[3];
        sprite->m_Width = it->second[2] + 1;
        sprite->m_Height = it->second[3] + 1;
        sprite->m_Precise = 0;
    }
}
