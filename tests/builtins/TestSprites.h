// Sprites as the built-in tests give them: the indexes in g_TestSpriteBoxes,
// each with one frame, its box {left, top, right, bottom} and its origin at
// 0, 0, not precise. Fixtures fill the map and then call TestSprites_Apply,
// which puts those sprites into the sprite table.
#pragma once

#include <array>
#include <cstdint>
#include <map>

// The sprites' sizes, as the instance commands read them.
#include "assets/Sprite_Main.h"

extern std::map<int32_t, std::array<int32_t, 4>> g_TestSpriteBoxes;
void TestSprites_Apply();
