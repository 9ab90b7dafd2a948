#include "base/MemoryManager.h"

#include "base/BaseHost.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

bool AllZero(const void* p, size_t n)
{
    const uint8_t* b = (const uint8_t*)p;
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0) return false;
    return true;
}

struct Counters {
    int32_t bytes = g_MemLiveBytes;
    int32_t blocks = g_MemLiveBlocks;
};

} // namespace

TEST(MemoryManager, ZeroSizeGivesNullAndCountsNothing)
{
    Counters before;
    EXPECT_EQ(MemoryManager_AllocBlock(0, __FILE__, __LINE__, 1), nullptr);
    EXPECT_EQ(MemoryManager_AllocBlock(0, __FILE__, __LINE__, 0), nullptr);
    EXPECT_EQ(g_MemLiveBytes, before.bytes);
    EXPECT_EQ(g_MemLiveBlocks, before.blocks);
}

TEST(MemoryManager, ClearedBlockIsZeroAndRecordsItsSize)
{
    for (int32_t size : {1, 15, 16, 100, 4096, 100000}) {
        SCOPED_TRACE(size);
        // Dirty the heap first so that a cleared block cannot be zero by luck.
        void* dirty = std::malloc(size + 16);
        std::memset(dirty, 0xA5, size + 16);
        std::free(dirty);

        Counters before;
        void* p = MemoryManager_Alloc(size);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AllZero(p, size));
        EXPECT_EQ(MemoryManager_BlockSize(p), size);
        EXPECT_TRUE(MemoryManager_IsOwnBlock(p));
        EXPECT_EQ(g_MemLiveBytes, before.bytes + size);
        EXPECT_EQ(g_MemLiveBlocks, before.blocks + 1);
        const SMemBlockHeader* h = (const SMemBlockHeader*)p - 1;
        EXPECT_EQ(h->guard1, MEM_GUARD1);
        EXPECT_EQ(h->guard2, MEM_GUARD2);
        EXPECT_EQ(h->spare, 0u);
        MemoryManager_Free(p);
        EXPECT_EQ(g_MemLiveBytes, before.bytes);
        EXPECT_EQ(g_MemLiveBlocks, before.blocks);
    }
}

TEST(MemoryManager, ResizeNeverShrinks)
{
    for (uint32_t newSize : {50u, 0u, 100u}) {
        SCOPED_TRACE(newSize);
        uint8_t* p = (uint8_t*)MemoryManager_Alloc(100);
        for (int i = 0; i < 100; ++i) p[i] = (uint8_t)(i + 1);
        Counters before;
        EXPECT_EQ(MemoryManager_Realloc(p, newSize), p);
        EXPECT_EQ(MemoryManager_BlockSize(p), 100);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], (uint8_t)(i + 1));
        EXPECT_EQ(g_MemLiveBytes, before.bytes);
        EXPECT_EQ(g_MemLiveBlocks, before.blocks);
        MemoryManager_Free(p);
    }
}

TEST(MemoryManager, GrowingKeepsTheDataAndClearsTheTail)
{
    struct Case {
        uint32_t from, to;
    } cases[] = {{10, 20}, {16, 4096}, {4000, 1 << 20}, {1 << 20, (1 << 20) + 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        uint8_t* p = (uint8_t*)MemoryManager_AllocNoClear(c.from);
        for (uint32_t i = 0; i < c.from; ++i) p[i] = (uint8_t)(0x40 + i % 61);
        // Dirty freed memory so that a tail that is not cleared shows up.
        void* dirty = std::malloc(c.to + 64);
        std::memset(dirty, 0xA5, c.to + 64);
        std::free(dirty);
        Counters before;
        uint8_t* q = (uint8_t*)MemoryManager_Realloc(p, c.to);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(MemoryManager_BlockSize(q), (int32_t)c.to);
        for (uint32_t i = 0; i < c.from; ++i) ASSERT_EQ(q[i], (uint8_t)(0x40 + i % 61));
        EXPECT_TRUE(AllZero(q + c.from, c.to - c.from));
        EXPECT_EQ(g_MemLiveBytes, before.bytes + (int32_t)(c.to - c.from));
        EXPECT_EQ(g_MemLiveBlocks, before.blocks);
        MemoryManager_Free(q);
    }
}

// Freed blocks come back to later requests with whatever their last owner
// wrote in them; a cleared block and a grown tail are zero all the same.
TEST(MemoryManager, ReusedBlocksAreClearedWhereTheyPromiseZeros)
{
    struct Case {
        uint32_t dirty, from, to; // a dirty block freed first, then from -> to
    } cases[] = {
        {24, 10, 20},       // grows inside its first allocation
        {24, 10, 200},      // moves to a larger block
        {4008, 4000, 4008}, // the largest blocks kept for reuse
        {4096, 4096, 5000}, // grows past them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        void* dirty = MemoryManager_AllocNoClear(c.dirty);
        std::memset(dirty, 0xA5, c.dirty);
        MemoryManager_Free(dirty);
        void* cleared = MemoryManager_Alloc(c.from);
        EXPECT_TRUE(AllZero(cleared, c.from));
        std::memset(cleared, 0xA5, c.from);
        MemoryManager_Free(cleared);

        Counters before;
        uint8_t* p = (uint8_t*)MemoryManager_AllocNoClear(c.from);
        for (uint32_t i = 0; i < c.from; ++i) p[i] = (uint8_t)(0x40 + i % 61);
        uint8_t* q = (uint8_t*)MemoryManager_Realloc(p, c.to);
        EXPECT_EQ(MemoryManager_BlockSize(q), (int32_t)c.to);
        EXPECT_TRUE(MemoryManager_IsOwnBlock(q));
        for (uint32_t i = 0; i < c.from; ++i) ASSERT_EQ(q[i], (uint8_t)(0x40 + i % 61));
        EXPECT_TRUE(AllZero(q + c.from, c.to - c.from));
        EXPECT_EQ(g_MemLiveBytes, before.bytes + (int32_t)c.to);
        EXPECT_EQ(g_MemLiveBlocks, before.blocks + 1);
        MemoryManager_Free(q);
        EXPECT_EQ(g_MemLiveBytes, before.bytes);
        EXPECT_EQ(g_MemLiveBlocks, before.blocks);
    }
}

// A freed block waiting for reuse is no managed block: asking about it, or

// A block grown in steps (a text or table appended to) keeps its bytes and
// reads zero in every grown tail, also where a step stays inside room taken
// at an earlier move and that room held another block's bytes before. The
// freed blocks of every size it passes through are dirtied first, and after
// each run the block's chunk serves a fresh cleared block of a smaller size.
TEST(MemoryManager, BlocksGrownInStepsKeepTheirBytesAndZeroTheirTails)
{
    struct Case {
        uint32_t first, step, last;
    } cases[] = {
        {1024, 1024, 4096}, // quarters up to the largest kept block
        {16, 16, 1024},     // a table growing by one value
        {3, 5, 300},        // odd sizes
        {2000, 700, 9000},  // on past the kept blocks into the heap's own grow
    };
    // Each case grows with the resize that clears and with the one that
    // leaves the grown part as it was (for callers that write all of it).
    for (bool clear : {true, false})
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " by " << c.step << " to " << c.last << (clear ? "" : ", not cleared"));
        std::vector<void*> dirty;
        for (uint32_t n = c.first; n <= 2 * c.last + 64; n += 8) {
            void* d = MemoryManager_AllocNoClear(n);
            std::memset(d, 0xA5, n);
            dirty.push_back(d);
        }
        for (void* d : dirty) MemoryManager_Free(d);

        Counters before;
        uint8_t* p = (uint8_t*)MemoryManager_AllocNoClear(c.first);
        for (uint32_t i = 0; i < c.first; ++i) p[i] = (uint8_t)(0x40 + i % 61);
        uint32_t size = c.first;
        for (uint32_t n = c.first + c.step; n <= c.last; n += c.step) {
            p = (uint8_t*)(clear ? MemoryManager_Realloc(p, n) : MemoryManager_ReallocNoClear(p, n));
            ASSERT_EQ(MemoryManager_BlockSize(p), (int32_t)n);
            ASSERT_TRUE(MemoryManager_IsOwnBlock(p));
            for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(p[i], (uint8_t)(0x40 + i % 61)) << "at " << n;
            if (clear) {
                ASSERT_TRUE(AllZero(p + size, n - size)) << "at " << n;
            }
            for (uint32_t i = size; i < n; ++i) p[i] = (uint8_t)(0x40 + i % 61);
            size = n;
            EXPECT_EQ(g_MemLiveBytes, before.bytes + (int32_t)n);
            EXPECT_EQ(g_MemLiveBlocks, before.blocks + 1);
        }
        MemoryManager_Free(p);
        EXPECT_EQ(g_MemLiveBytes, before.bytes);
        EXPECT_EQ(g_MemLiveBlocks, before.blocks);
        void* again = MemoryManager_Alloc(c.first);
        EXPECT_EQ(MemoryManager_BlockSize(again), (int32_t)c.first);
        EXPECT_TRUE(AllZero(again, c.first));
        MemoryManager_Free(again);
    }
}

#if !defined(FW_SANITIZE)
// Growing in quarters up to 4 KB copies the block once: the move takes
// room for the grows that follow, which then stay where the block is.
TEST(MemoryManager, ABlockGrowingInStepsMovesOnceOnItsWayToFourKilobytes)
{
    void* p = MemoryManager_Alloc(1024);
    p = MemoryManager_Realloc(p, 2048);
    void* moved = p;
    p = MemoryManager_Realloc(p, 3072);
    EXPECT_EQ(p, moved);
    p = MemoryManager_Realloc(p, 4096);
    EXPECT_EQ(p, moved);
    MemoryManager_Free(p);
}
#endif
// freeing a stale pointer to it, must not take it for one.
TEST(MemoryManager, FreedBlocksAreNotOwned)
{
    for (int32_t size : {1, 16, 1024, 4096, 5000}) {
        SCOPED_TRACE(size);
        void* p = MemoryManager_AllocNoClear(size);
        MemoryManager_Free(p);
#if !defined(FW_SANITIZE) // the sanitizer reports the read of a freed block
        EXPECT_FALSE(MemoryManager_IsOwnBlock(p));
#endif
    }
}

namespace {

// Whether any page of [p, p + n) is still mapped in the process.
[[maybe_unused]] bool AnyPageMapped(const void* p, size_t n)
{
    const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    uintptr_t from = (uintptr_t)p & ~(page - 1);
    unsigned char resident;
    for (uintptr_t at = from; at < (uintptr_t)p + n; at += page)
        if (mincore((void*)at, page, &resident) == 0) return true;
    return false;
}

uint8_t Pattern(uint32_t i) { return (uint8_t)(0x21 + i % 89); }

} // namespace

// Large blocks: a text appended to past a megabyte, and any block from
// 32 MB on. Grown in steps, each keeps its bytes (and, grown by the resize
// that clears, has a zero tail), is counted at its size, and once freed its
// memory goes back to the system instead of staying in the process.
TEST(MemoryManager, LargeBlocksKeepTheirBytesAsTheyGrowAndGiveTheirMemoryBack)
{
    struct Case {
        uint32_t first;
        std::vector<uint32_t> grows;
        bool clear;
    } cases[] = {
        {16, {4096, 600000, 1 << 20, (1 << 20) + 5, 3 << 20, 8 << 20, 12 << 20}, false}, // a text doubling
        {3 << 20, {(3 << 20) + 100000, (3 << 20) + 200000, 20 << 20}, false},            // appends of 100 KB
        {1 << 20, {16 << 20, 40 << 20, (40 << 20) + 1}, true},                            // a cleared buffer
        {33 << 20, {34 << 20, 70 << 20}, true},                                           // large from the start
        {33 << 20, {(33 << 20) + 7, 50 << 20}, false},
        {0, {3 << 20, 5 << 20}, false}, // a list that starts as a grow of nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << (c.clear ? " cleared" : " not cleared"));
        Counters before;
        uint8_t* p = c.first == 0 ? nullptr
                     : (uint8_t*)(c.clear ? MemoryManager_Alloc(c.first) : MemoryManager_AllocNoClear(c.first));
        if (c.first == 0) {
            EXPECT_EQ(g_MemLiveBlocks, before.blocks);
        }
        if (c.clear) {
            ASSERT_TRUE(AllZero(p, c.first));
        }
        for (uint32_t i = 0; i < c.first; ++i) p[i] = Pattern(i);
        uint32_t size = c.first;
        for (uint32_t n : c.grows) {
            SCOPED_TRACE(n);
            p = (uint8_t*)(c.clear ? MemoryManager_Realloc(p, n) : MemoryManager_ReallocNoClear(p, n));
            ASSERT_EQ(MemoryManager_BlockSize(p), (int32_t)n);
            ASSERT_TRUE(MemoryManager_IsOwnBlock(p));
            for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(p[i], Pattern(i)) << "at " << i;
            if (c.clear) {
                ASSERT_TRUE(AllZero(p + size, n - size));
            }
            for (uint32_t i = size; i < n; ++i) p[i] = Pattern(i);
            size = n;
            EXPECT_EQ(g_MemLiveBytes, before.bytes + (int32_t)n);
            EXPECT_EQ(g_MemLiveBlocks, before.blocks + 1);
        }
        MemoryManager_Free(p);
        EXPECT_EQ(g_MemLiveBytes, before.bytes);
        EXPECT_EQ(g_MemLiveBlocks, before.blocks);
#if !defined(FW_SANITIZE) // the sanitizer's heap keeps freed memory in quarantine
        EXPECT_FALSE(AnyPageMapped(p, size));
#endif
    }
}

// A large text that other values hold: the holder that appends gets a copy
// of its own, the others keep theirs, and the last free gives it back.
TEST(MemoryManager, ALargeSharedTextIsCopiedForTheHolderThatGrowsIt)
{
    Counters before;
    const uint32_t size = 5 << 20;
    char* text = (char*)MemoryManager_AllocNoClear(16);
    std::memcpy(text, "0123456789abcde", 16);
    text = (char*)MemoryManager_ReallocNoClear(text, size); // into its own mapping
    for (uint32_t i = 16; i < size; ++i) text[i] = (char)Pattern(i);
    MemoryManager_MarkText(text);
    ASSERT_TRUE(MemoryManager_ShareText(text));

    char* own = (char*)MemoryManager_ReallocNoClear(text, size + 100000);
    ASSERT_NE(own, text);
    EXPECT_EQ(std::memcmp(own, text, size), 0);
    own[0] = 'x';
    EXPECT_EQ(text[0], '0');
    EXPECT_EQ(MemoryManager_TextState(text) & MEM_TEXT_HOLDERS, 0u);
    MemoryManager_Free(own);
    MemoryManager_Free(text);
    EXPECT_EQ(g_MemLiveBytes, before.bytes);
    EXPECT_EQ(g_MemLiveBlocks, before.blocks);
#if !defined(FW_SANITIZE)
    EXPECT_FALSE(AnyPageMapped(text, size));
#endif
}

#if !defined(FW_SANITIZE)
// Blocks a thread freed and kept for reuse go back to the heap when the
// thread ends. They are made on this thread (whose heap the figures below
// describe) and freed on one that then ends. The first thread a process
// ends leaves 2 KB of the thread library's own behind, so one thread comes
// and goes before the figures are taken, and the freeing thread starts before.
TEST(MemoryManager, EndingThreadsGiveTheirFreedBlocksBack)
{
    std::thread([] {}).join();
    std::vector<void*> made(200);
    std::promise<void> ready;
    std::future<void> go = ready.get_future();
    std::thread freer([&] {
        go.wait();
        for (void* p : made) MemoryManager_Free(p);
    });
    size_t before = mallinfo2().uordblks;
    for (void*& p : made) p = MemoryManager_AllocNoClear(200);
    EXPECT_GE(mallinfo2().uordblks, before + 100 * 200);
    ready.set_value();
    freer.join();
    // Up to 64 blocks of this size wait for reuse on a thread, 14 KB; the
    // thread library may keep a few bytes.
    EXPECT_LT(mallinfo2().uordblks, before + 4096);
}
#endif

// A value text's holders: each free but the last only lets go, a resize by
// one holder gives it a copy and leaves the others their bytes.
TEST(MemoryManager, SharedTextBlocksLiveUntilTheirLastHolderFrees)
{
    int32_t blocks = g_MemLiveBlocks;
    char* text = (char*)MemoryManager_AllocNoClear(6);
    std::memcpy(text, "hello", 6);
    EXPECT_FALSE(MemoryManager_ShareText(text)); // not marked: a plain block is never shared
    MemoryManager_MarkText(text);
    ASSERT_TRUE(MemoryManager_ShareText(text));
    ASSERT_TRUE(MemoryManager_ShareText(text));
    EXPECT_EQ(MemoryManager_TextState(text) & MEM_TEXT_HOLDERS, 2u);

    char* own = (char*)MemoryManager_Realloc(text, 3); // a resize of a shared text copies
    ASSERT_NE(own, text);
    EXPECT_STREQ(own, "hello");
    own[0] = 'j';
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(MemoryManager_TextState(text) & MEM_TEXT_HOLDERS, 1u);
    MemoryManager_Free(own);
    ASSERT_TRUE(MemoryManager_ShareText(text));
    own = (char*)MemoryManager_ReallocNoClear(text, 64); // so does one that leaves the grown part
    ASSERT_NE(own, text);
    EXPECT_STREQ(own, "hello");
    EXPECT_EQ(MemoryManager_BlockSize(own), 64);
    EXPECT_EQ(MemoryManager_TextState(text) & MEM_TEXT_HOLDERS, 1u);
    MemoryManager_Free(own);

    MemoryManager_Free(text);
    EXPECT_TRUE(MemoryManager_IsOwnBlock(text));
    EXPECT_STREQ(text, "hello");
    MemoryManager_Free(text);
    EXPECT_EQ((int32_t)g_MemLiveBlocks, blocks);

    static char fixed[] = "not a block";
    EXPECT_FALSE(MemoryManager_ShareText(fixed));
    EXPECT_EQ(MemoryManager_TextState(fixed), 0u);
    EXPECT_FALSE(MemoryManager_ShareText(nullptr));
}

// Holders on several threads letting go at once free the block exactly once.
TEST(MemoryManager, SharedTextReleasedFromManyThreadsIsFreedOnce)
{
    int32_t blocks = g_MemLiveBlocks;
    for (int round = 0; round < 50; round++) {
        char* text = (char*)MemoryManager_Alloc(100);
        MemoryManager_MarkText(text);
        constexpr int kThreads = 4, kEach = 200;
        for (int i = 0; i < kThreads * kEach - 1; i++) ASSERT_TRUE(MemoryManager_ShareText(text));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; t++)
            threads.emplace_back([text] {
                for (int i = 0; i < kEach; i++) MemoryManager_Free(text);
            });
        for (auto& t : threads) t.join();
    }
    EXPECT_EQ((int32_t)g_MemLiveBlocks, blocks);
}

TEST(MemoryManager, ResizeByRefStoresTheNewAddress)
{
    void* p = MemoryManager_Alloc(4);
    std::memcpy(p, "abc", 4);
    void* q = MemoryManager_ResizeByRef(&p, 64, __FILE__, __LINE__);
    EXPECT_EQ(p, q);
    EXPECT_STREQ((const char*)p, "abc");
    EXPECT_EQ(MemoryManager_BlockSize(p), 64);
    MemoryManager_Free(p);
}

TEST(MemoryManager, ResizeOfNull)
{
    Counters before;
    EXPECT_EQ(MemoryManager_Realloc(nullptr, 0), nullptr);
    EXPECT_EQ(g_MemLiveBlocks, before.blocks);
    void* p = MemoryManager_Realloc(nullptr, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllZero(p, 8));
    EXPECT_EQ(MemoryManager_BlockSize(p), 8);
    EXPECT_EQ(g_MemLiveBytes, before.bytes + 8);
    MemoryManager_Free(p);
}

TEST(MemoryManager, FreeOfNullAndOfForeignHeapBlocks)
{
    Counters before;
    MemoryManager_Free(nullptr);
    for (size_t size : {1u, 40u, 4096u, 1u << 20}) {
        void* p = std::malloc(size);
        std::memset(p, 0, size);
        EXPECT_FALSE(MemoryManager_IsOwnBlock(p));
        MemoryManager_Free(p); // released to the heap: the sanitizer build sees a leak otherwise
    }
    EXPECT_EQ(g_MemLiveBytes, before.bytes);
    EXPECT_EQ(g_MemLiveBlocks, before.blocks);
}

TEST(MemoryManager, CountersReturnAfterAllocatingAndFreeing)
{
    Counters before;
    std::vector<void*> blocks;
    for (int i = 1; i <= 200; ++i) blocks.push_back(MemoryManager_AllocBlock(i * 7, __FILE__, __LINE__, i & 1));
    for (size_t i = 0; i < blocks.size(); i += 3) blocks[i] = MemoryManager_Realloc(blocks[i], 5000);
    char* s = MemStrDup("a managed copy");
    EXPECT_STREQ(s, "a managed copy");
    EXPECT_TRUE(MemoryManager_IsOwnBlock(s));
    MemoryManager_Free(s);
    for (void* p : blocks) MemoryManager_Free(p);
    EXPECT_EQ(g_MemLiveBytes, before.bytes);
    EXPECT_EQ(g_MemLiveBlocks, before.blocks);
    EXPECT_EQ(MemStrDup(nullptr), nullptr);
}

TEST(MemoryManager, CountersStayExactUnderThreads)
{
    Counters before;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 20000; ++i) {
                void* p = MemoryManager_Alloc(16 + (i + t) % 300);
                p = MemoryManager_Realloc(p, 400);
                MemoryManager_Free(p);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(g_MemLiveBytes, before.bytes);
    EXPECT_EQ(g_MemLiveBlocks, before.blocks);
}

// A pointer inside a managed block carries a marker word in front of it: bit
// 31 set and the distance back to the block start in the low 31 bits.
TEST(MemoryManager, InnerPointersAreOwnedButNeitherFreedNorResized)
{
    uint8_t* block = (uint8_t*)MemoryManager_Alloc(0x3000);
    struct Case {
        uint32_t offset; // where the inner pointer lies
        uint32_t marker;
        bool owned;
    } cases[] = {
        {20, 0x80000000u | 20, true},
        {0x1FFF, 0x80000000u | 0x1FFF, true},
        {0x2000 + 8, 0x80000000u | (0x2000 + 8), false}, // too far back
        {40, 20, false},                                  // bit 31 clear
        {40, 0x80000000u | 24, false},                     // leads to no header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        uint8_t* inner = block + c.offset;
        std::memcpy(inner - 4, &c.marker, 4);
        EXPECT_EQ(MemoryManager_IsOwnBlock(inner), c.owned);
        if (c.owned) {
            Counters before;
            MemoryManager_Free(inner);
            EXPECT_EQ(MemoryManager_Realloc(inner, 0x10000), inner);
            EXPECT_EQ(g_MemLiveBytes, before.bytes);
            EXPECT_EQ(g_MemLiveBlocks, before.blocks);
        }
        std::memset(inner - 4, 0, 4);
    }
    EXPECT_EQ(MemoryManager_BlockSize(block), 0x3000);
    MemoryManager_Free(block);
}

TEST(MemoryManager, OwnershipTestOfAnyOtherAddressIsFalse)
{
    static const char text[] = "static text";
    char stack[64] = {};
    EXPECT_FALSE(MemoryManager_IsOwnBlock(nullptr));
    EXPECT_FALSE(MemoryManager_IsOwnBlock(text));
    EXPECT_FALSE(MemoryManager_IsOwnBlock(stack + 32));
    EXPECT_FALSE(MemoryManager_IsOwnBlock((void*)16));

    // The first byte of a page whose page below is not mapped: the header
    // would lie on the missing page, and asking must not fault.
    long page = sysconf(_SC_PAGESIZE);
    uint8_t* pages = (uint8_t*)mmap(nullptr, page * 3, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(munmap(pages, page), 0);
    ASSERT_EQ(mprotect(pages + 2 * page, page, PROT_NONE), 0);
    EXPECT_FALSE(MemoryManager_IsOwnBlock(pages + page));
    EXPECT_FALSE(MemoryManager_IsOwnBlock(pages + page + 8));
    // An unreadable page below gives the same answer.
    ASSERT_EQ(mprotect(pages + 2 * page, page, PROT_READ | PROT_WRITE), 0);
    ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
    EXPECT_FALSE(MemoryManager_IsOwnBlock(pages + 2 * page));
    munmap(pages + page, page * 2);
}

TEST(MemoryManager, LogTotalWritesDecimalAndHex)
{
    struct Case {
        int32_t live;
        const char* line;
    } cases[] = {
        // Figures above what blocks of earlier tests in the process keep.
        {0x400000, "Total memory used = 4194304(0x00400000) bytes\n"},
        {0x1234567, "Total memory used = 19088743(0x01234567) bytes\n"},
    };
    for (const Case& c : cases) {
        // Bring the live count to the wanted figure with one block.
        int32_t live = g_MemLiveBytes;
        ASSERT_LT(live, c.live);
        void* p = MemoryManager_AllocNoClear(c.live - live);
        ASSERT_EQ(g_MemLiveBytes, c.live);
        testing::internal::CaptureStdout();
        MemoryManager_LogTotal();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        MemoryManager_Free(p);
    }
}

TEST(MemoryManager, CountersSurviveTheThreadsThatChangedThem)
{
    // Blocks made on one thread and freed on another, and threads that end
    // while their blocks live on: the totals follow the blocks.
    Counters before;
    std::vector<void*> made(100);
    std::thread maker([&] {
        for (size_t i = 0; i < made.size(); ++i) made[i] = MemoryManager_Alloc(10);
    });
    maker.join();
    EXPECT_EQ(g_MemLiveBytes, before.bytes + 1000);
    EXPECT_EQ(g_MemLiveBlocks, before.blocks + 100);
    std::thread freer([&] {
        for (size_t i = 0; i < made.size(); i += 2) MemoryManager_Free(made[i]);
    });
    freer.join();
    EXPECT_EQ(g_MemLiveBytes, before.bytes + 500);
    for (size_t i = 1; i < made.size(); i += 2) MemoryManager_Free(made[i]);
    EXPECT_EQ(g_MemLiveBytes, before.bytes);
    EXPECT_EQ(g_MemLiveBlocks, before.blocks);
}

TEST(MemoryManagerDeathTest, ResizingAForeignAddressStopsTheProcess)
{
    void* foreign = std::malloc(64);
    EXPECT_DEATH(MemoryManager_Realloc(foreign, 128), "");
    std::free(foreign);
}

// Sizes that no block header can record end like an exhausted heap instead
// of handing out a block smaller than asked for.
TEST(MemoryManagerDeathTest, SizesBeyondThirtyOneBitsEndInTheMemoryHandler)
{
    EXPECT_EXIT(MemoryManager_AllocBlock(-1, __FILE__, __LINE__, 1), testing::ExitedWithCode(255), "Out of Memory!");
    EXPECT_EXIT(MemoryManager_AllocBlock(INT32_MIN, __FILE__, __LINE__, 0), testing::ExitedWithCode(255),
                "Out of Memory!");
    EXPECT_EXIT(MemoryManager_Realloc(nullptr, 0x80000000u), testing::ExitedWithCode(255), "Out of Memory!");
    void* p = MemoryManager_Alloc(16);
    EXPECT_EXIT(MemoryManager_Realloc(p, 0xFFFFFFF0u), testing::ExitedWithCode(255), "Out of Memory!");
    // Sizes computed wider than 32 bits fail too, instead of wrapping to the
    // small block their low bits name (8 x 0x20000002 is 0x100000010).
    const size_t wide = sizeof(void*) * (size_t)0x20000002;
    EXPECT_EXIT(MemoryManager_Alloc(wide), testing::ExitedWithCode(255), "Out of Memory!");
    EXPECT_EXIT(MemoryManager_AllocNoClear(wide), testing::ExitedWithCode(255), "Out of Memory!");
    EXPECT_EXIT(MemoryManager_Realloc(p, wide), testing::ExitedWithCode(255), "Out of Memory!");
    EXPECT_EXIT(MemoryManager_Alloc((int64_t)-16), testing::ExitedWithCode(255), "Out of Memory!");
    MemoryManager_Free(p);
}

// Out of memory, the layer above shows its notice (without allocating) before
// the process ends with -1; with no notice installed the text still reaches
// standard error (the cases above).
TEST(MemoryManagerDeathTest, OutOfMemoryShowsTheInstalledNotice)
{
    g_BaseHost.fatalMessage = [](const char* text, const char* caption) {
        Base_WriteToStderr("notice", caption);
        Base_WriteToStderr("notice", text);
    };
    const size_t wide = sizeof(void*) * (size_t)0x20000002;
    EXPECT_EXIT(MemoryManager_Alloc(wide), testing::ExitedWithCode(255),
                "^notice: Fatal Memory Error\nnotice: Out of Memory!\n");
    g_BaseHost.fatalMessage = nullptr;
}

#if !defined(FW_SANITIZE)
namespace {

// Limits the address space to what the process uses now plus a margin, so
// that allocations soon fail for real.
void LimitAddressSpace()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (f) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = (rlim_t)pages * sysconf(_SC_PAGESIZE) + (64u << 20);
    setrlimit(RLIMIT_AS, &limit);
}

void ExhaustThroughManager()
{
    LimitAddressSpace();
    for (int i = 0; i < 100000; ++i) MemoryManager_AllocNoClear(1 << 20);
    std::exit(0); // not reached when the handler works
}

void ExhaustThroughNew()
{
    LimitAddressSpace();
    for (int i = 0; i < 100000; ++i) {
        char* volatile p = new char[1 << 20];
        (void)p;
    }
    std::exit(0);
}

} // namespace
#endif

TEST(MemoryManagerDeathTest, ExhaustedHeapShowsTheMessageAndExitsWithMinusOne)
{
#if defined(FW_SANITIZE)
    GTEST_SKIP() << "the sanitizer runtime reserves terabytes of address space, so an address-space "
                    "limit stops it before the heap runs out";
#else
    EXPECT_EXIT(ExhaustThroughManager(), testing::ExitedWithCode(255), "Fatal Memory Error: Out of Memory!");
    EXPECT_EXIT(ExhaustThroughNew(), testing::ExitedWithCode(255), "Fatal Memory Error: Out of Memory!");
#endif
}
