// The data-structure index tables: ids handed out and reused, the index
// check's rounding, release, ds_exists and ds_set_precision, and the helpers
// for native code.
#include <gtest/gtest.h>

#include <limits>

#include "base/DS_Common.h"
#include "base/DS_Grid.h"
#include "base/DS_List.h"
#include "base/DS_Map.h"
#include "base/DS_Priority.h"
#include "base/DS_Queue.h"
#include "base/DS_Stack.h"
#include "base/DS_Tables.h"
#include "builtins/core/Function_Data_Structures.h"

namespace {

SValue Real(double d) { return SValue_Real(d); }

// Calls a built-in handler directly with real arguments; at most four fit in argv. The result
// starts as real 0, so a handler that leaves it alone reads as 0.
double Call(void (*handler)(SValue*, CInstance*, CInstance*, int32_t, SValue*), std::initializer_list<double> args)
{
    SValue argv[4];
    int32_t argc = 0;
    for (double a : args) argv[argc++] = Real(a);
    SValue result = Real(0);
    handler(&result, nullptr, nullptr, argc, argv);
    return result.val;
}

// Each test starts with empty tables and the start precision, as a game
// does, whatever the tests before it in the process made.
class DSTables : public testing::Test {
protected:
    void SetUp() override { DS_FreeAll(); }
    void TearDown() override { DS_FreeAll(); }
};

TEST_F(DSTables, FreedIdsComeBackLowestFirst)
{
    int32_t ids[3];
    for (auto& id : ids) id = DS_ListCreate();
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[2], 2);
    // Releasing id 1 leaves a hole: the next create fills it, the one after takes 3, and count
    // stays one past the highest id handed out.
    DS_ReleaseList(1, true);
    EXPECT_EQ(DS_ListCreate(), 1);
    EXPECT_EQ(DS_ListCreate(), 3);
    EXPECT_EQ(g_DSLists.count, 4);
}

TEST_F(DSTables, GrowBySixteenAndKeepIds)
{
    CDS_Stack* first = nullptr;
    for (int i = 0; i < 16; ++i) {
        int32_t id = DS_NewStack();
        if (i == 0) first = g_DSStacks.slots[id];
    }
    EXPECT_EQ(g_DSStacks.capacity, 16);
    // The seventeenth stack gets id 16 and doubles capacity from 16 to 32. Slot 0 still holds the
    // first stack, so growing moves no structures and changes no ids, and the new slots start
    // null.
    EXPECT_EQ(DS_NewStack(), 16);
    EXPECT_EQ(g_DSStacks.capacity, 32);
    EXPECT_EQ(g_DSStacks.slots[0], first);
    for (int32_t i = g_DSStacks.count; i < g_DSStacks.capacity; ++i) EXPECT_EQ(g_DSStacks.slots[i], nullptr);
    int count = 0;
    // The getter returns the slot array itself and the number of ids in use, here 17.
    EXPECT_EQ(DS_GetStackTable(&count), g_DSStacks.slots);
    EXPECT_EQ(count, 17);
}

TEST_F(DSTables, IndexCheckRounding)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Without truncation the index rounds half to even (1.5 and 2.5 to 2, 3.5 to 4), so -0.4 gives
    // 0 and -0.6 gives -1. With truncation it goes toward zero (1.9 to 1, -0.6 to 0). NaN and
    // values beyond the int32 range become INT32_MIN either way.
    struct Case {
        double arg;
        bool truncate;
        int32_t id;
    } cases[] = {
        {1.5, false, 2}, {2.5, false, 2}, {3.5, false, 4}, {-0.4, false, 0}, {-0.6, false, -1},
        {1.9, true, 1},  {-0.6, true, 0}, {nan, false, INT32_MIN}, {1e10, false, INT32_MIN}, {-1e10, true, INT32_MIN},
    };
    for (auto& c : cases) {
        SValue v = Real(c.arg);
        EXPECT_EQ(DS_IndexFromArg(&v, c.truncate), c.id) << c.arg << " truncate " << c.truncate;
    }
}

TEST_F(DSTables, ReleaseReportsAsEachDestroyDoes)
{
    int32_t s = DS_NewStack(), l = DS_ListCreate();
    // g_DSMissingReports counts reports of missing structures, so its differences show which calls
    // reported.
    int before = g_DSMissingReports;
    DS_ReleaseStack(s);
    DS_ReleaseList(l, true);
    EXPECT_EQ(g_DSMissingReports, before);
    DS_ReleaseList(l, true); // an empty slot: quiet for lists and maps
    EXPECT_EQ(g_DSMissingReports, before);
    DS_ReleaseStack(s); // but reported for stacks
    EXPECT_EQ(g_DSMissingReports, before + 1);
    DS_ReleaseList(50, true); // outside the table: reported by all
    EXPECT_EQ(g_DSMissingReports, before + 2);
}

TEST_F(DSTables, ExistsAndPrecision)
{
    // The second argument of ds_exists selects the kind, using the codes each line below pairs
    // with its structure. Every table starts empty, so each id here is 0.
    int32_t q = (int32_t)Call(F_DsQueueCreate, {});
    int32_t p = (int32_t)Call(F_DsPriorityCreate, {});
    int32_t g = DS_NewGrid(2, 3);
    int32_t m = DS_MapCreate();
    EXPECT_EQ(Call(F_DsExists, {(double)q, 4}), 1);
    EXPECT_EQ(Call(F_DsExists, {(double)p, 6}), 1);
    EXPECT_EQ(Call(F_DsExists, {(double)g, 5}), 1);
    EXPECT_EQ(Call(F_DsExists, {(double)m, 1}), 1);
    EXPECT_EQ(Call(F_DsExists, {(double)m, 2}), 0); // no list 0
    int before = g_DSMissingReports;
    // An unknown kind and an id past the table both give 0 without a report.
    EXPECT_EQ(Call(F_DsExists, {(double)m, 7}), 0);
    EXPECT_EQ(Call(F_DsExists, {99, 1}), 0);
    EXPECT_EQ(g_DSMissingReports, before);
    DS_ReleaseGrid(g);
    EXPECT_EQ(Call(F_DsExists, {(double)g, 5}), 0);
    EXPECT_EQ(g_DSGrids.slots[0], nullptr);

    // A negative precision is stored as its magnitude, and the call returns 0.
    EXPECT_EQ(Call(F_DsSetPrecision, {-0.001}), 0);
    EXPECT_EQ(g_DSEpsilon, 0.001);
}

TEST(DSHelpers, MapAddsKeepExistingValuesAndCheckIds)
{
    int32_t m = DS_MapCreate();
    // Adds refuse a key already present, so the second add returns false and the value stays 3. A
    // null string is still stored as a string value.
    EXPECT_TRUE(DS_MapAddInt(m, "i", 3));
    EXPECT_FALSE(DS_MapAddReal(m, "i", 4));
    EXPECT_TRUE(DS_MapAddInt64(m, "big", 1ll << 40));
    EXPECT_TRUE(DS_MapAddString(m, "s", "text"));
    EXPECT_TRUE(DS_MapAddRealUnchecked(m, "u", 1.5));
    EXPECT_TRUE(DS_MapAddStringUnchecked(m, "us", nullptr));
    CDS_Map* map = DS_MapFromIndex(m);
    SValue key = Real(0);
    SValue_SetString(&key, "i");
    EXPECT_EQ(map->Find(&key)->m_Value.val, 3.0);
    SValue_SetString(&key, "big");
    EXPECT_EQ(map->Find(&key)->m_Value.kind, (uint32_t)VALUE_INT64);
    SValue_SetString(&key, "us");
    EXPECT_EQ(map->Find(&key)->m_Value.kind, (uint32_t)VALUE_STRING);
    SValue_Free(&key);
    EXPECT_EQ(map->Size(), 5);

    int before = g_DSMissingReports;
    // The checked add and the clear on a missing map report once each, hence two. The unchecked
    // adds return false without reporting, for a missing id and for a negative one alike.
    EXPECT_FALSE(DS_MapAddReal(m + 1, "x", 1));
    DS_MapClear(m + 1);
    EXPECT_EQ(g_DSMissingReports, before + 2);
    EXPECT_FALSE(DS_MapAddRealUnchecked(m + 1, "x", 1)); // unchecked, yet safe
    EXPECT_FALSE(DS_MapAddStringUnchecked(-5, "x", "y"));
    EXPECT_EQ(g_DSMissingReports, before + 2);
}

TEST(DSHelpers, NestedListsAndMapsFromNativeCode)
{
    int32_t m = DS_MapCreate(), l = DS_ListCreate(), inner = DS_MapCreate();
    EXPECT_FALSE(DS_MapAddList(m, "bad", 42)); // no such list: refused
    EXPECT_TRUE(DS_MapAddList(m, "list", l));
    DS_ListAddMap(l, inner);
    DS_ListAddInt64(l, 7);
    EXPECT_EQ(DS_TableGet(g_DSLists, l)->GetItem(0)->kind, VALUE_FLAG_DSMAP);
    EXPECT_EQ(DS_TableGet(g_DSLists, l)->Size(), 2);
    DS_MapClear(m); // takes the list, which takes the inner map
    EXPECT_EQ(DS_TableGet(g_DSLists, l), nullptr);
    EXPECT_EQ(DS_TableGet(g_DSMaps, inner), nullptr);
    int before = g_DSMissingReports;
    // Once the list is gone, adding to it and clearing it report once each.
    DS_ListAddMap(l, 0);
    DS_ListClear(l);
    EXPECT_EQ(g_DSMissingReports, before + 2);
}

} // namespace
