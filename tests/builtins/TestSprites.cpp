#include "TestSprites.h"

#include "runner/Instance_Class.h"
#include "runner/Instance_Motion.h"

std::map<int32_t, std::array<int32_t, 4>> g_TestSpriteBoxes;

bool Sprite_Exists(int32_t index) { return g_TestSpriteBoxes.count(index) != 0; }
int32_t Sprite_GetFrameCount(int32_t index) { return Sprite_Exists(index) ? 1 : 0; }
int32_t Sprite_GetWidth(int32_t index)
{
    auto it = g_TestSpriteBoxes.find(index);
    return it == g_TestSpriteBoxes.end() ? 0 : it->second[2] - it->second[0] + 1;
}
int32_t Sprite_GetHeight(int32_t index)
{
    auto it = g_TestSpriteBoxes.find(index);
    return it == g_TestSpriteBoxes.end() ? 0 : it->second[3] - it->second[1] + 1;
}
bool Sprite_GetCollisionBox(int32_t index, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom,
                            int32_t* originX, int32_t* originY, bool* precise)
{
    auto it = g_TestSpriteBoxes.find(index);
    if (it == g_TestSpriteBoxes.end()) return false;
    *left = it->second[0];
    *top = it->second[1];
    *right = it->second[2];
    *bottom = it->second[3];
    *originX = *originY = 0;
    *precise = false;
    return true;
}
