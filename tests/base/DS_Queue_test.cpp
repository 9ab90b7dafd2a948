// Queues: order, compaction after dequeues, growth and copies; the helpers
// by index.
#include <gtest/gtest.h>

#include "DSTestValues.h"
#include "base/DS_Queue.h"
#include "base/DS_Tables.h"

using dstest::Show;
using dstest::Val;

namespace {

// Tests CDS_Queue, an array with head and tail indexes. Dequeue advances the head and returns a
// pointer into the array. On the 21st of forty dequeues, the live values shift down to slot 0.
// When the tail reaches capacity, Enqueue adds 16 slots wherever the head is. The DS_Queue helpers
// address queues by an integer index; they report an unknown index through g_DSMissingReports and
// ignore -1. On an empty queue, Dequeue, Head and Tail all give null.
TEST(DSQueue, OrderHeadTailAndEmpty)
{
    CDS_Queue q;
    EXPECT_EQ(q.Dequeue(), nullptr);
    EXPECT_EQ(q.Head(), nullptr);
    EXPECT_EQ(q.Tail(), nullptr);
    q.Enqueue(Val("first").get());
    q.Enqueue(Val("last").get());
    EXPECT_EQ(Show(q.Head()), "s:first");
    EXPECT_EQ(Show(q.Tail()), "s:last");
    EXPECT_EQ(Show(q.Dequeue()), "s:first");
    EXPECT_EQ(q.Size(), 1);
}

TEST(DSQueue, CompactsOnTheTwentyFirstOfFortyDequeues)
{
    CDS_Queue q;
    for (int i = 0; i < 40; ++i) q.Enqueue(Val((double)i).get());
    // During the first twenty of forty dequeues the head only advances, so after dequeue n it
    // equals n.
    for (int i = 0; i < 20; ++i) {
        q.Dequeue();
        EXPECT_EQ(q.m_Head, i + 1) << "no compaction at dequeue " << i + 1;
    }
    // The 21st dequeue compacts: values 21 to 39 move to slots 0 to 18, the head resets to 0 and
    // the tail to 19.
    SValue* v = q.Dequeue();
    EXPECT_EQ(q.m_Head, 0);
    EXPECT_EQ(q.m_Tail, 19);
    EXPECT_EQ(Show(v), "r:20"); // the returned slot lies beyond the new tail
    EXPECT_EQ(Show(&q.m_pValues[0]), "r:21");
    EXPECT_EQ(Show(&q.m_pValues[18]), "r:39");
    EXPECT_EQ(Show(q.Dequeue()), "r:21");
}

TEST(DSQueue, SeventeenInSeventeenOutCompactsToEmpty)
{
    CDS_Queue q;
    // Seventeen enqueues followed by seventeen dequeues leave both indexes at 0 once compaction
    // runs.
    for (int i = 0; i < 17; ++i) q.Enqueue(Val("v").get());
    for (int i = 0; i < 17; ++i) ASSERT_NE(q.Dequeue(), nullptr);
    EXPECT_EQ(q.m_Head, 0);
    EXPECT_EQ(q.m_Tail, 0);
    EXPECT_TRUE(q.Empty());
}

TEST(DSQueue, FullQueueGrowsBySixteenWhateverTheHead)
{
    CDS_Queue q;
    for (int i = 0; i < 16; ++i) q.Enqueue(Val((double)i).get());
    // Ten dequeues free room at the front, but the tail sits at 16, so the next enqueue still
    // grows the capacity from 16 to 32.
    for (int i = 0; i < 10; ++i) q.Dequeue();
    q.Enqueue(Val(99.0).get());
    EXPECT_EQ(q.m_Capacity, 32);
}

TEST(DSQueue, CopyOfAFullQueueIncludesTheLastValue)
{
    CDS_Queue a, b;
    for (int i = 0; i < 16; ++i) a.Enqueue(Val((double)i).get());
    // The tail equals the capacity here, which is the edge case the copy must still include.
    ASSERT_EQ(a.m_Tail, a.m_Capacity);
    b.Assign(&a);
    EXPECT_EQ(b.m_Tail, 16);
    EXPECT_EQ(b.m_Head, 0);
    EXPECT_EQ(Show(b.Tail()), "r:15");
    // Clear empties the queue but keeps its 16-slot capacity.
    b.Clear();
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.m_Capacity, 16);
}

TEST(DSQueueHelpers, PairsEnqueueRealsAndCopiesOfTexts)
{
    int32_t q = DS_QueueCreate();
    ASSERT_GE(q, 0);
    // A pair with null text enqueues its number as a real. A pair with text enqueues a copy of the
    // text, and its number is not used.
    SQueuePair pairs[] = {{5, nullptr}, {0, "x"}};
    DS_QueueEnqueuePairs(q, 2, pairs);
    EXPECT_EQ(DS_QueueSize(q), 2);
    Val out;
    DS_QueueDequeue(q, out.get());
    EXPECT_EQ(Show(out.get()), "r:5");
    DS_QueueDequeue(q, out.get());
    EXPECT_EQ(Show(out.get()), "s:x");
    DS_QueueDequeue(q, out.get());
    EXPECT_EQ(Show(out.get()), "r:0"); // empty: real 0
    // Clear discards the value the last call enqueued.
    DS_QueueEnqueuePairs(q, 1, pairs);
    DS_QueueClear(q);
    EXPECT_EQ(DS_QueueSize(q), 0);
}

TEST(DSQueueHelpers, BadIndexesAreReportedNegativeOnesIgnored)
{
    SQueuePair pair = {1, nullptr};
    int before = g_DSMissingReports;
    // Index -1 is ignored without a report. Index 7 was never created, and each of the two calls
    // that use it adds one report.
    DS_QueueEnqueuePairs(-1, 1, &pair);
    EXPECT_EQ(DS_QueueSize(-1), 0);
    EXPECT_EQ(g_DSMissingReports, before);
    DS_QueueEnqueuePairs(7, 1, &pair);
    EXPECT_EQ(DS_QueueSize(7), 0);
    EXPECT_EQ(g_DSMissingReports, before + 2);
}

} // namespace
