// Stacks: push/pop/top, stale popped values, copies.
#include <gtest/gtest.h>

#include "DSTestValues.h"
#include "base/DS_Stack.h"

using dstest::Show;
using dstest::Val;

namespace {

// Tests CDS_Stack, an array with a count. Pop returns a pointer to the slot it leaves, so a popped
// value stays in place until a later Push overwrites and releases it. Capacity starts at 16 and
// grows by 16. Assign copies the whole array, including slots past the count, and Assign with null
// frees it. An empty stack gives null for Pop and Top.
TEST(DSStack, PushPopTopAndEmpty)
{
    CDS_Stack s;
    EXPECT_EQ(s.Pop(), nullptr);
    EXPECT_EQ(s.Top(), nullptr);
    EXPECT_TRUE(s.Empty());
    for (double d : {1.0, 2.0, 3.0}) s.Push(Val(d).get());
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(Show(s.Top()), "r:3");
    EXPECT_EQ(Show(s.Pop()), "r:3");
    EXPECT_EQ(Show(s.Pop()), "r:2");
    EXPECT_EQ(s.Size(), 1);
    EXPECT_EQ(s.m_Capacity, 16);
}

TEST(DSStack, PushAfterPopReleasesTheStaleValue)
{
    CDS_Stack s;
    s.Push(Val("a").get());
    EXPECT_EQ(Show(s.Pop()), "s:a");
    EXPECT_EQ(Show(&s.m_pValues[0]), "s:a"); // stays as a stale copy
    s.Push(Val("b").get());
    EXPECT_EQ(Show(&s.m_pValues[0]), "s:b");
    EXPECT_EQ(s.Size(), 1);
}

TEST(DSStack, GrowsBySixteen)
{
    CDS_Stack s;
    // The 17th push overflows the first 16 slots and grows the capacity to 32.
    for (int i = 0; i < 17; ++i) s.Push(Val((double)i).get());
    EXPECT_EQ(s.m_Capacity, 32);
}

TEST(DSStack, AssignCopiesStaleSlotsAndNullClears)
{
    CDS_Stack a, b;
    a.Push(Val("x").get());
    a.Push(Val("y").get());
    a.Pop();
    b.Push(Val(9.0).get());
    b.Assign(&a);
    EXPECT_EQ(b.Size(), 1);
    EXPECT_EQ(b.m_Capacity, a.m_Capacity);
    EXPECT_EQ(Show(&b.m_pValues[1]), "s:y");
    EXPECT_EQ(b.m_pValues[0].str, a.m_pValues[0].str); // the same text, shared
    b.Assign(nullptr);
    EXPECT_EQ(b.Size(), 0);
    EXPECT_EQ(b.m_pValues, nullptr);
}

} // namespace
