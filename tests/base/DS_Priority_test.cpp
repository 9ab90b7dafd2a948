// Priority queues: the linear scans, ties, and the history-dependent order
// that removals leave.
#include <gtest/gtest.h>

#include "DSTestValues.h"
#include "base/DS_Priority.h"

using dstest::Show;
using dstest::Val;

namespace {

// Tests CDS_Priority, which keeps values and their priorities in parallel arrays and finds or
// removes by scanning them from the start. Ties go to the lowest index. A removal copies the last
// entry into the hole, so the order after removals depends on history. Real priorities rank below
// string ones. On an empty queue, DeleteMin writes real 0 to its output and both finds give null.
TEST(DSPriority, EmptyQueue)
{
    CDS_Priority p;
    Val out("stale");
    p.DeleteMin(out.get());
    EXPECT_EQ(Show(out.get()), "r:0");
    EXPECT_EQ(p.FindMin(), nullptr);
    EXPECT_EQ(p.FindMax(), nullptr);
}

TEST(DSPriority, TiesGoToTheLowestIndexAndTheLastEntryFillsTheHole)
{
    CDS_Priority p;
    // b and c tie at priority 1. The scan keeps the first minimum it meets, so b at index 1 wins
    // over c at index 2.
    p.Add(Val("a").get(), Val(5.0).get());
    p.Add(Val("b").get(), Val(1.0).get());
    p.Add(Val("c").get(), Val(1.0).get());
    EXPECT_EQ(Show(p.FindMin()), "s:b");
    Val out;
    // DeleteMin copies the winner into out, then moves the last entry into the freed slot.
    p.DeleteMin(out.get());
    EXPECT_EQ(Show(out.get()), "s:b");
    EXPECT_EQ(Show(&p.m_pValues[1]), "s:c"); // c moved into b's place
    EXPECT_EQ(p.m_pValues[2].kind, VALUE_REAL); // the vacated slot owns nothing
    EXPECT_EQ(Show(p.FindMin()), "s:c");
    // Only a at 5 and c at 1 remain, so the maximum is a and one entry is left.
    p.DeleteMax(out.get());
    EXPECT_EQ(Show(out.get()), "s:a");
    EXPECT_EQ(p.Size(), 1);
}

TEST(DSPriority, DeleteValueCopiesTheLastEntry)
{
    CDS_Priority p;
    p.Add(Val("a").get(), Val(1.0).get());
    p.Add(Val("b").get(), Val(2.0).get());
    p.Add(Val("c").get(), Val(3.0).get());
    // a sat in slot 0, so c, the last entry, is copied over it and the count drops to two.
    p.DeleteValue(Val("a").get());
    EXPECT_EQ(Show(&p.m_pValues[0]), "s:c");
    EXPECT_EQ(Show(&p.m_pValues[1]), "s:b");
    EXPECT_EQ(Show(&p.m_pValues[2]), "s:c"); // stale copy, released on clear
    EXPECT_EQ(Show(p.FindMax()), "s:c");
    // Deleting a value that is not held changes nothing.
    p.DeleteValue(Val("zzz").get());
    EXPECT_EQ(p.Size(), 2);
}

TEST(DSPriority, RealPrioritiesComeBeforeStrings)
{
    CDS_Priority p;
    // The string priority x ranks above the real 5, so x-valued is the maximum and five is the
    // minimum.
    p.Add(Val("x-valued").get(), Val("x").get());
    p.Add(Val("five").get(), Val(5.0).get());
    EXPECT_EQ(Show(p.FindMin()), "s:five");
    EXPECT_EQ(Show(p.FindMax()), "s:x-valued");
}

TEST(DSPriority, ChangeAndFindPriority)
{
    CDS_Priority p;
    p.Add(Val(10.0).get(), Val(3.0).get());
    p.Add(Val(20.0).get(), Val(4.0).get());
    // ChangePriority finds the entry by its value, 20, and replaces its priority with 1, making it
    // the minimum.
    p.ChangePriority(Val(20.0).get(), Val(1.0).get());
    EXPECT_EQ(Show(p.FindPriority(Val(20.0).get())), "r:1");
    EXPECT_EQ(Show(p.FindMin()), "r:20");
    // Changing the priority of a missing value is ignored and adds no entry.
    p.ChangePriority(Val(99.0).get(), Val(0.0).get());
    EXPECT_EQ(p.FindPriority(Val(99.0).get()), nullptr);
    EXPECT_EQ(Show(p.FindMin()), "r:20");
}

TEST(DSPriority, AssignAndClear)
{
    CDS_Priority a, b;
    // Priorities run from 20 down to 1, so value 19 carries the lowest priority, 1.
    for (int i = 0; i < 20; ++i) a.Add(Val((double)i).get(), Val((double)(20 - i)).get());
    b.Add(Val("gone").get(), Val(0.0).get());
    // Assign replaces b's own entry "gone"; copying 20 entries leaves b with a capacity of 32.
    b.Assign(&a);
    EXPECT_EQ(b.Size(), 20);
    EXPECT_EQ(b.m_ValueCapacity, 32);
    EXPECT_EQ(Show(b.FindMin()), "r:19");
    // Assigning null empties the queue and frees its value array.
    b.Assign(nullptr);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.m_pValues, nullptr);
}

} // namespace
