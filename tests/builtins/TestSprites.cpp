/*
 * Owns the test sprite box map, which TestSprites_Apply installs.
 */
#include "TestSprites.h"

#include "common/SpriteBoxes.h"

std::map<int32_t, std::array<int32_t, 4>> g_TestSpriteBoxes;

void TestSprites_Apply()
{
    TestSprites_Install(g_TestSpriteBoxes);
}
