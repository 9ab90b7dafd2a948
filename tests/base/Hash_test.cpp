#include "base/Hash.h"
#include "base/List.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A value that counts its destructions.
struct Tracked {
    int id;
    static int s_Destroyed;
    explicit Tracked(int i) : id(i) {}
    ~Tracked() { ++s_Destroyed; }
};
int Tracked::s_Destroyed = 0;

// The values of a walk over the table, in iteration order.
std::vector<int> Walk(Hash<Tracked>& h)
{
    std::vector<int> ids;
    HashIterator<Tracked> it;
    for (Tracked* v = h.First(it).Value(); v; v = it.Next()) ids.push_back(v->id);
    return ids;
}

} // namespace

TEST(Hash, WalkGoesByBucketThenByInsertionOrder)
{
    Hash<Tracked> h(4);
    Tracked a(1), b(2), c(3), d(4), e(5);
    h.Insert(6, &a);  // bucket 2
    h.Insert(1, &b);  // bucket 1
    h.Insert(2, &c);  // bucket 2, after key 6
    h.Insert(-1, &d); // bucket 3: the bucket is the key's low bits
    h.Insert(8, &e);  // bucket 0
    EXPECT_EQ(h.m_Count, 5);
    EXPECT_EQ(Walk(h), (std::vector<int>{5, 2, 1, 3, 4}));
}

TEST(Hash, EqualKeysResolveToTheOlderNodeFirst)
{
    Hash<Tracked> h(16);
    Tracked older(1), newer(2);
    h.Insert(7, &older);
    h.Insert(7, &newer);
    EXPECT_EQ(h.Find(7), &older);
    EXPECT_TRUE(h.Delete(7, HASH_KEEP_VALUE));
    EXPECT_EQ(h.Find(7), &newer);
    EXPECT_TRUE(h.Delete(7, HASH_KEEP_VALUE));
    EXPECT_EQ(h.Find(7), nullptr);
    EXPECT_FALSE(h.Delete(7, HASH_KEEP_VALUE));
    EXPECT_EQ(h.m_Count, 0);
}

// Deleting the head, a middle node or the tail of one bucket keeps both
// directions of the chain and the head and tail pointers right.
TEST(Hash, DeleteRelinksTheChainWhereverTheNodeSits)
{
    struct Case {
        int deleteKey;
        std::vector<int> remaining;
    } cases[] = {
        {0, {2, 3}}, // head
        {4, {1, 3}}, // middle
        {8, {1, 2}}, // tail
    };
    for (const Case& c : cases) {
        Hash<Tracked> h(4);
        Tracked a(1), b(2), d(3);
        h.Insert(0, &a);
        h.Insert(4, &b);
        h.Insert(8, &d);
        ASSERT_TRUE(h.Delete(c.deleteKey, HASH_KEEP_VALUE));
        EXPECT_EQ(Walk(h), c.remaining) << "deleting key " << c.deleteKey;
        // Appending after the delete must land behind the surviving tail.
        Tracked e(9);
        h.Insert(12, &e);
        std::vector<int> expect = c.remaining;
        expect.push_back(9);
        EXPECT_EQ(Walk(h), expect) << "deleting key " << c.deleteKey;
        // And the backward links must still lead to the head.
        HashNode<Tracked>* tail = h.m_pHashingTable[0].m_pLast;
        int back = 0;
        for (HashNode<Tracked>* n = tail; n; n = n->m_pPrev) ++back;
        EXPECT_EQ(back, 3);
        EXPECT_EQ(h.m_pHashingTable[0].m_pFirst->m_pPrev, nullptr);
    }
}

TEST(Hash, WalkOfAnEmptyTableEndsAtOnce)
{
    Hash<Tracked> h(8);
    HashIterator<Tracked> it;
    h.First(it);
    EXPECT_EQ(it.m_pNode, nullptr);
    EXPECT_EQ(it.Value(), nullptr);
    EXPECT_EQ(it.m_Bucket, -1);
    EXPECT_EQ(it.Next(), nullptr);
}

TEST(Hash, OnlyNodeInTheLastBucketIsFoundThenTheWalkEnds)
{
    Hash<Tracked> h(8);
    Tracked a(1);
    h.Insert(7, &a);
    HashIterator<Tracked> it;
    EXPECT_EQ(h.First(it).Value(), &a);
    EXPECT_EQ(it.m_Bucket, 7);
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_EQ(it.m_Bucket, -1);
    EXPECT_EQ(it.Next(), nullptr);
}

// The delete modes: 0 leaves the value, 1 destroys the object, 2 frees it
// as a memory-manager block.
TEST(Hash, DeleteModesDisposeOfTheValuesAsAsked)
{
    Tracked::s_Destroyed = 0;
    {
        Hash<Tracked> h(4);
        Tracked kept(1);
        Tracked* two = new Tracked(2);
        Tracked* three = new Tracked(3);
        h.Insert(1, &kept);
        h.Insert(2, two);
        h.Insert(3, three);
        h.DeleteAll(HASH_KEEP_VALUE);
        EXPECT_EQ(h.m_Count, 0);
        EXPECT_EQ(Tracked::s_Destroyed, 0);
        EXPECT_EQ(kept.id, 1);
        EXPECT_EQ(two->id + three->id, 5);
        delete two;
        delete three;
        for (int i = 0; i <= h.m_HashMask; ++i) {
            EXPECT_EQ(h.m_pHashingTable[i].m_pFirst, nullptr);
            EXPECT_EQ(h.m_pHashingTable[i].m_pLast, nullptr);
        }
    }
    Tracked::s_Destroyed = 0;
    {
        Hash<Tracked> h(4);
        h.Insert(2, new Tracked(2));
        h.Insert(6, new Tracked(6));
        h.Insert(3, new Tracked(3));
        EXPECT_TRUE(h.Delete(6, HASH_DELETE_VALUE));
        EXPECT_EQ(Tracked::s_Destroyed, 1);
        h.DeleteAll(HASH_DELETE_VALUE);
        EXPECT_EQ(Tracked::s_Destroyed, 3);
        EXPECT_EQ(h.m_Count, 0);
        EXPECT_EQ(Walk(h), std::vector<int>{});
    }
    {
        int32_t blocks = g_MemLiveBlocks;
        Hash<void> h(4);
        h.Insert(1, MemoryManager_Alloc(10));
        h.Insert(5, MemoryManager_Alloc(20));
        EXPECT_TRUE(h.Delete(1, HASH_FREE_VALUE));
        h.DeleteAll(HASH_FREE_VALUE);
        EXPECT_EQ(g_MemLiveBlocks, blocks + 1); // only the bucket array is left
    }
}

TEST(Hash, TableIsUsableAgainAfterDeleteAll)
{
    Hash<Tracked> h(2);
    Tracked a(1), b(2);
    h.Insert(1, &a);
    h.DeleteAll(HASH_KEEP_VALUE);
    h.Insert(3, &b);
    EXPECT_EQ(h.Find(3), &b);
    EXPECT_EQ(h.Find(1), nullptr);
    EXPECT_EQ(Walk(h), std::vector<int>{2});
}

TEST(Hash, BucketCountBelowOneStillGivesAUsableTable)
{
    for (int32_t buckets : {0, -4}) {
        Hash<Tracked> h(buckets);
        EXPECT_EQ(h.m_HashMask, 0);
        Tracked a(1), b(2);
        h.Insert(12345, &a);
        h.Insert(-7, &b);
        EXPECT_EQ(Walk(h), (std::vector<int>{1, 2}));
    }
}

// A walk that deletes as it goes takes the next node before deleting.
TEST(Hash, WalkThatDeletesTakesTheNextNodeFirst)
{
    Hash<Tracked> h(4);
    for (int i = 0; i < 10; ++i) h.Insert(i, new Tracked(i));
    HashIterator<Tracked> it;
    h.First(it);
    Tracked::s_Destroyed = 0;
    while (HashNode<Tracked>* node = it.m_pNode) {
        it.Next();
        if (node->m_pObj->id % 2 == 0) h.DeleteNode(node, HASH_DELETE_VALUE);
    }
    EXPECT_EQ(Tracked::s_Destroyed, 5);
    EXPECT_EQ(Walk(h), (std::vector<int>{1, 5, 9, 3, 7}));
    h.DeleteAll(HASH_DELETE_VALUE);
}

// ---- List -------------------------------------------------------------------

TEST(List, AddUniqueReturnsTheExistingIndexForAPointerAlreadyThere)
{
    List<int> l;
    int a = 0, b = 0;
    EXPECT_EQ(l.AddUnique(&a), 0);
    EXPECT_EQ(l.AddUnique(&b), 1);
    EXPECT_EQ(l.AddUnique(&a), 0);
    EXPECT_EQ(l.m_Count, 2);
    EXPECT_EQ(l.m_Capacity, 32);
    EXPECT_EQ(l.AddUnique(nullptr), 2);
    EXPECT_EQ(l.AddUnique(nullptr), 2);
}

TEST(List, FullListDoublesEvenWhenThePointerIsPresent)
{
    List<int> l;
    std::vector<int> values(33);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(l.AddUnique(&values[i]), i);
    EXPECT_EQ(l.m_Capacity, 32);
    EXPECT_EQ(l.AddUnique(&values[5]), 5);
    EXPECT_EQ(l.m_Capacity, 64);
    EXPECT_EQ(l.m_Count, 32);
    EXPECT_EQ(l.AddUnique(&values[32]), 32);
    for (int i = 0; i < 33; ++i) EXPECT_EQ(l.Get(i), &values[i]) << "kept across the growth";
    EXPECT_EQ(l.Get(33), nullptr);
    EXPECT_EQ(l.Get(-1), nullptr);
}

// Nodes the caller provides (kept inside the values): linked like the
// table's own, unlinked wherever they sit, and never freed by the table
// (the values here live on the stack, so a free of one would be caught).
TEST(Hash, NodesTheCallerProvidesAreLinkedAndUnlinkedButNeverFreed)
{
    struct Owned {
        Tracked value;
        HashNode<Tracked> node;
    };
    for (int unlinked : {0, 1, 2}) {
        Hash<Tracked> h(4);
        Owned owned[3] = {{Tracked(1), {}}, {Tracked(2), {}}, {Tracked(3), {}}};
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(h.InsertNode(&owned[i].node, i * 4, &owned[i].value), &owned[i].node); // one bucket
        Tracked mixed(4);
        h.Insert(12, &mixed); // a node of the table's own after them
        EXPECT_EQ(Walk(h), (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(h.Find(4), &owned[1].value);
        h.UnlinkNode(&owned[unlinked].node);
        EXPECT_EQ(h.GetCount(), 3);
        EXPECT_EQ(h.Find(unlinked * 4), nullptr);
        std::vector<int> rest;
        for (int i = 0; i < 3; i++)
            if (i != unlinked) rest.push_back(i + 1);
        rest.push_back(4);
        EXPECT_EQ(Walk(h), rest) << "unlinked " << unlinked;
        // Linked again, it goes to the tail.
        h.InsertNode(&owned[unlinked].node, unlinked * 4, &owned[unlinked].value);
        rest.push_back(unlinked + 1);
        EXPECT_EQ(Walk(h), rest) << "unlinked " << unlinked;
        for (Owned& o : owned) h.UnlinkNode(&o.node);
        EXPECT_EQ(Walk(h), (std::vector<int>{4}));
        const int destroyed = Tracked::s_Destroyed;
        h.DeleteAll(HASH_KEEP_VALUE);
        EXPECT_EQ(Tracked::s_Destroyed, destroyed);
    }
}
