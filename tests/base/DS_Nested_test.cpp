// Nested maps and lists: what clears and destroys take with them, copies
// that share nested structures, and cycles.
#include <gtest/gtest.h>

#include <pthread.h>

#include "DSTestValues.h"
#include "base/DS_List.h"
#include "base/DS_Map.h"
#include "base/DS_Tables.h"

using dstest::Val;

namespace {

Val MarkedMap(int32_t id) { return Val::Marked(id, VALUE_FLAG_DSMAP); }
Val MarkedList(int32_t id) { return Val::Marked(id, VALUE_FLAG_DSLIST); }

CDS_List* List(int32_t id) { return DS_TableGet(g_DSLists, id); }
CDS_Map* Map(int32_t id) { return DS_TableGet(g_DSMaps, id); }

TEST(DSNested, ListClearDestroysMarkedMapsAndLists)
{
    int32_t holder = DS_ListCreate();
    int32_t m0 = DS_MapCreate(), m1 = DS_MapCreate();
    int32_t l = DS_ListCreate();
    List(holder)->Add(MarkedMap(m1).get());
    List(holder)->Add(MarkedList(l).get());
    List(holder)->Add(Val((double)m0).get()); // a plain real owns nothing
    List(holder)->Clear();
    EXPECT_EQ(Map(m1), nullptr);
    EXPECT_EQ(List(l), nullptr);
    EXPECT_NE(Map(m0), nullptr);
    EXPECT_EQ(List(holder)->Size(), 0);
    // A marked value whose slot is empty, or outside the table, is released.
    List(holder)->Add(MarkedMap(m1).get());
    List(holder)->Add(MarkedMap(999).get());
    List(holder)->Add(MarkedMap(-1).get());
    List(holder)->Clear();
    EXPECT_NE(Map(m0), nullptr);
}

TEST(DSNested, MapDeleteKeepsTheNestedListMapClearDestroysIt)
{
    int32_t m = DS_MapCreate(), kept = DS_ListCreate(), taken = DS_ListCreate();
    Map(m)->Add(Val("a").get(), MarkedList(kept).get());
    Map(m)->Add(Val("b").get(), MarkedList(taken).get());
    Map(m)->Add(MarkedList(kept).get(), Val(1.0).get()); // marks in keys are ignored
    EXPECT_TRUE(Map(m)->Delete(Val("a").get()));
    EXPECT_NE(List(kept), nullptr);
    Map(m)->Clear();
    EXPECT_EQ(List(taken), nullptr);
    EXPECT_NE(List(kept), nullptr);
}

TEST(DSNested, CopiesShareNestedStructuresWithoutDestroyingTwice)
{
    int32_t a = DS_ListCreate(), b = DS_ListCreate(), inner = DS_MapCreate();
    Map(inner)->Add(Val("k").get(), Val("v").get());
    List(a)->Add(MarkedMap(inner).get());
    List(b)->Assign(List(a));
    EXPECT_EQ(List(b)->GetItem(0)->kind, VALUE_FLAG_DSMAP);
    DS_ReleaseList(a, true);
    EXPECT_EQ(Map(inner), nullptr); // the first holder's destruction takes it
    int before = g_DSMissingReports;
    DS_ReleaseList(b, true); // the second finds its slot empty
    EXPECT_EQ(g_DSMissingReports, before);
    EXPECT_EQ(List(b), nullptr);

    // The same through maps.
    int32_t ma = DS_MapCreate(), mb = DS_MapCreate(), l = DS_ListCreate();
    Map(ma)->Add(Val("l").get(), MarkedList(l).get());
    Map(mb)->Assign(Map(ma));
    Map(mb)->Clear();
    EXPECT_EQ(List(l), nullptr);
    DS_ReleaseMap(ma, true);
    EXPECT_EQ(Map(ma), nullptr);
}

TEST(DSNested, AListHoldingItselfIsClearedAndDestroyedOnce)
{
    int32_t a = DS_ListCreate();
    List(a)->Add(MarkedList(a).get());
    List(a)->Add(Val("x").get());
    List(a)->Clear(); // its own clear does not destroy it
    ASSERT_NE(List(a), nullptr);
    EXPECT_EQ(List(a)->Size(), 0);
    List(a)->Add(MarkedList(a).get());
    DS_ReleaseList(a, true);
    EXPECT_EQ(List(a), nullptr);
}

TEST(DSNested, CyclesThroughSeveralStructures)
{
    // list a -> map m -> list b -> list a, cleared from a: m and b go, a stays.
    int32_t a = DS_ListCreate(), m = DS_MapCreate(), b = DS_ListCreate();
    List(a)->Add(MarkedMap(m).get());
    Map(m)->Add(Val("b").get(), MarkedList(b).get());
    List(b)->Add(MarkedList(a).get());
    List(b)->Add(MarkedMap(m).get());
    List(a)->Clear();
    EXPECT_NE(List(a), nullptr);
    EXPECT_EQ(Map(m), nullptr);
    EXPECT_EQ(List(b), nullptr);

    // Destroyed from the map instead: everything goes, once each.
    int32_t m2 = DS_MapCreate(), b2 = DS_ListCreate();
    Map(m2)->Add(Val("b").get(), MarkedList(b2).get());
    List(b2)->Add(MarkedMap(m2).get());
    List(b2)->Add(MarkedList(a).get());
    DS_ReleaseMap(m2, true);
    EXPECT_EQ(Map(m2), nullptr);
    EXPECT_EQ(List(b2), nullptr);
    EXPECT_EQ(List(a), nullptr);
}

void* DestroyChain(void* first)
{
    DS_ReleaseList((int32_t)(intptr_t)first, true);
    return nullptr;
}

TEST(DSNested, LongChainsAreDestroyedWithoutDeepRecursion)
{
    // 12000 lists, each holding the next (every 1000th link through a map):
    // destroying
    // the first takes all, one after another, on a thread with a 256 KiB
    // stack that one nested call per structure would overflow.
    // The tables start empty, whatever earlier tests left in them, so that
    // every slot left over at the end is one the destroy missed.
    DS_FreeAll();
    const int n = 12000;
    int32_t first = DS_ListCreate();
    int32_t prev = first;
    for (int i = 1; i < n; ++i) {
        int32_t next = DS_ListCreate();
        if (i % 1000 == 0) {
            int32_t m = DS_MapCreate();
            List(prev)->Add(MarkedMap(m).get());
            Map(m)->Add(Val("next").get(), MarkedList(next).get());
        } else {
            List(prev)->Add(MarkedList(next).get());
        }
        prev = next;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, DestroyChain, (void*)(intptr_t)first), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    for (int32_t id = 0; id < g_DSLists.count; ++id) ASSERT_EQ(g_DSLists.slots[id], nullptr) << id;
    for (int32_t id = 0; id < g_DSMaps.count; ++id) ASSERT_EQ(g_DSMaps.slots[id], nullptr) << id;
}

TEST(DSNested, ReadingAListTextDestroysOnlyWhenTheTextIsGood)
{
    int32_t l = DS_ListCreate(), inner = DS_MapCreate();
    List(l)->Add(MarkedMap(inner).get());
    EXPECT_FALSE(List(l)->ReadFromString("6500000000000000", false)); // a stack text
    EXPECT_NE(Map(inner), nullptr);
    EXPECT_TRUE(List(l)->ReadFromString("2D01000000000000", false));
    EXPECT_EQ(Map(inner), nullptr);
}

TEST(DSNested, MapTextReadDoesNotDestroyNestedStructures)
{
    int32_t m = DS_MapCreate(), inner = DS_ListCreate();
    Map(m)->Add(Val("l").get(), MarkedList(inner).get());
    Map(m)->ReadFromString("");
    EXPECT_EQ(Map(m)->Size(), 0);
    EXPECT_NE(List(inner), nullptr);
}

} // namespace
