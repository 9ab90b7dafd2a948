// The exit teardown of the global tables: it frees what the runs' own
// shutdown left, copes with tables never made, and with an instance that two
// tables hold (the id table and the kept persistent instances) deletes it
// once.
#include "runner/TestWorld.h"

#include "graphics/textures/Graphics_Surface.h"
#include "app/App_Startup.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"

#include <gtest/gtest.h>

namespace {

void ExpectEveryTableGone()
{
    EXPECT_EQ(g_InstanceIds, nullptr);
    EXPECT_EQ(g_KeptInstances, nullptr);
    EXPECT_EQ(g_KeptCount, 0);
    EXPECT_EQ(g_KeptCapacity, 0);
    EXPECT_EQ(g_RoomsInPlay, nullptr);
    EXPECT_EQ(g_RoomsInPlayCount, 0);
    EXPECT_EQ(g_Surfaces, nullptr);
    EXPECT_EQ(g_GlobalVariables, nullptr);
}

TEST(ExitTeardown, NothingWasMadeAndItRunsTwice)
{
    Main_ExitTeardown();
    ExpectEveryTableGone();
    Main_ExitTeardown();
    ExpectEveryTableGone();
}

// Nothing initialises the id table before the first insert: it is made
// then, with its 512 buckets, and the teardown deletes what it still holds.
TEST(ExitTeardown, AnInstanceInsertedBeforeAnyInitialisationLandsIn512Buckets)
{
    Object_Add();
    ASSERT_EQ(g_InstanceIds, nullptr);
    Instance_IdInsert(new CInstance(0, 0, 100001, 0, false));
    ASSERT_NE(g_InstanceIds, nullptr);
    EXPECT_EQ(g_InstanceIds->m_HashMask, 511);
    EXPECT_EQ(&g_InstanceIds->BucketOf(100001), &g_InstanceIds->BucketOf(100001 + 512));
    Main_ExitTeardown();
    ExpectEveryTableGone();
    Object_Free();
}

TEST(ExitTeardown, FreesWhatARunLeftAndDeletesAKeptInstanceOnce)
{
    TestWorld_Begin();
    Object_Add();
    // One instance in the room and the id table, one only carried over as a
    // kept persistent instance that the id table also holds.
    g_CurrentRoom->AddInstance(10, 20, 0);
    auto* kept = new CInstance(0, 0, 100050, 0, false);
    Instance_IdInsert(kept);
    g_KeptInstances = (CInstance**)MemoryManager_Alloc(sizeof(CInstance*) * 4);
    g_KeptInstances[0] = kept;
    g_KeptCount = 1;
    g_KeptCapacity = 4;
    ASSERT_EQ(g_InstanceIds->GetCount(), 2);
    // A surface record whose texture went with the device.
    g_Surfaces = new Hash<SSurface>(128);
    auto* surface = (SSurface*)MemoryManager_Alloc(sizeof(SSurface));
    surface->id = 6;
    surface->texture = -1;
    g_Surfaces->Insert(6, surface);
    g_NextSurfaceId = 7;

    Main_ExitTeardown();
    ExpectEveryTableGone();
    EXPECT_EQ(g_NextSurfaceId, 0);
    Object_Free();
    Code_FreeAll();
}

} // namespace
