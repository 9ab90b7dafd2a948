#include "base/MemoryManager.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>

TEST(MemoryManager, ZeroSizeGivesNullAndCountsNothing)
{
    int32_t bytes = g_MemLiveBytes, blocks = g_MemLiveBlocks;
    EXPECT_EQ(MemoryManager_AllocBlock(0, __FILE__, __LINE__, 1), nullptr);
    EXPECT_EQ(g_MemLiveBytes, bytes);
    EXPECT_EQ(g_MemLiveBlocks, blocks);
}

TEST(MemoryManager, ForeignHeapBlockIsFreedWithoutCounting)
{
    int32_t bytes = g_MemLiveBytes;
    void* p = std::malloc(40);
    EXPECT_FALSE(MemoryManager_IsOwnBlock(p));
    MemoryManager_FreeBlock(p);
    EXPECT_EQ(g_MemLiveBytes, bytes);
}
