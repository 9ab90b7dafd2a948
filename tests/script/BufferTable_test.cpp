// The buffer table: slot allocation and growth, creation by kind, buffers
// laid over outside bytes, deletion.
#include "base/BaseHost.h"
#include "base/Buffer.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/BufferTable.h"
#include "common/CaptureConsole.h"
#include "script/VM_Error.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

class BufferTable : public testing::Test {
protected:
    void SetUp() override
    {
        // No fatal report of an earlier test in the process is taken for one
        // of this test's.
        Code_Error_ResetState();
        BufferTable_FreeAll(); // buffers an earlier test in the process left
        g_Headless = true;
        m_Consoles.To(&m_Log);
        VM_InstallBaseHost();
    }
    void TearDown() override
    {
        g_BaseHost = {};
        BufferTable_FreeAll();
        Code_Error_ResetState();
        m_Consoles.Back();
    }
    TCaptureConsole m_Log;
    TConsoleSwap m_Consoles;
};

TEST_F(BufferTable, StartsEmptyAndDoublesFrom32)
{
    EXPECT_EQ(g_Buffers.count, 0);
    EXPECT_EQ(BufferTable_Get(0), nullptr);
    EXPECT_EQ(BufferTable_Create(4, eBuffer_Fixed, 1), 0);
    EXPECT_EQ(g_Buffers.count, 32);
    for (int i = 1; i < 32; ++i) ASSERT_EQ(BufferTable_Create(4, eBuffer_Fixed, 1), i);
    EXPECT_EQ(g_Buffers.count, 32);
    EXPECT_EQ(BufferTable_Create(4, eBuffer_Fixed, 1), 32); // the 33rd live buffer
    EXPECT_EQ(g_Buffers.count, 64);
    for (int i = 33; i < 64; ++i) {
        EXPECT_EQ(BufferTable_Get(i), nullptr) << i; // new slots are empty
    }
    for (int i = 33; i < 65; ++i) ASSERT_EQ(BufferTable_Create(1, eBuffer_Grow, 1), i);
    EXPECT_EQ(g_Buffers.count, 128);
    // Earlier buffers survive the moves of the array.
    for (int i = 0; i < 65; ++i) ASSERT_NE(BufferTable_Get(i), nullptr) << i;
}

TEST_F(BufferTable, LowestEmptySlotIsReused)
{
    for (int i = 0; i < 6; ++i) BufferTable_Create(8, eBuffer_Grow, 1);
    BufferTable_Delete(3);
    BufferTable_Delete(1);
    EXPECT_EQ(BufferTable_Get(3), nullptr);
    EXPECT_EQ(BufferTable_AllocSlot(), 1); // allocating alone does not fill it
    EXPECT_EQ(BufferTable_Create(8, eBuffer_Grow, 1), 1);
    EXPECT_EQ(BufferTable_Create(8, eBuffer_Grow, 1), 3);
    EXPECT_EQ(BufferTable_Create(8, eBuffer_Grow, 1), 6);
    EXPECT_EQ(g_Buffers.count, 32); // deleting never shrinks, reusing never grows
}

TEST_F(BufferTable, GetRefusesIdsThatNameNothing)
{
    BufferTable_Create(8, eBuffer_Fixed, 1);
    const int ids[] = {-1, -2147483647 - 1, 1, 31, 32, 1 << 30};
    for (int id : ids) EXPECT_EQ(BufferTable_Get(id), nullptr) << id;
    BufferTable_Delete(-1); // nothing named: nothing happens
    BufferTable_Delete(40);
    BufferTable_Delete(5);
    EXPECT_NE(BufferTable_Get(0), nullptr);
}

TEST_F(BufferTable, CreatesEachKind)
{
    struct Case {
        int kind;
        int size;
        int alignment;
        bool fast;
        int effectiveAlignment;
    } cases[] = {
        {eBuffer_Fixed, 16, 1, false, 1},  {eBuffer_Grow, 100, 4, false, 4},
        {eBuffer_Wrap, 7, 8, false, 8},    {eBuffer_Fast, 64, 1, true, 1},
        {eBuffer_Vertex, 36, 2, false, 2}, {eBuffer_Fixed, 0, 1, false, 1},
        {eBuffer_Grow, 8, 3, false, 4},    {eBuffer_Fixed, 8, 256, false, 256},
    };
    for (const Case& c : cases) {
        int id = BufferTable_Create(c.size, c.kind, c.alignment);
        IBuffer* b = BufferTable_Get(id);
        ASSERT_NE(b, nullptr) << c.kind;
        EXPECT_EQ(b->GetKind(), c.kind);
        EXPECT_EQ(b->GetSize(), c.size);
        EXPECT_EQ(b->GetPosition(), 0);
        EXPECT_EQ(b->m_Spare, 0); // use count
        EXPECT_EQ(dynamic_cast<Buffer_Fast*>(b) != nullptr, c.fast) << c.kind;
        EXPECT_NE(dynamic_cast<Buffer_Standard*>(b) != nullptr, c.fast) << c.kind;
        EXPECT_EQ(b->GetAlignment(), c.effectiveAlignment) << c.alignment;
        EXPECT_EQ((uintptr_t)b->GetData() % (uintptr_t)c.effectiveAlignment, 0u);
        // Every byte of the block is usable.
        if (c.size > 0) std::memset(b->GetData(), 0xAB, (size_t)c.size);
    }
    EXPECT_FALSE(g_RuntimeErrorRaised);
}

TEST_F(BufferTable, UnknownKindIsFatalAndLeavesTheSlotEmpty)
{
    const int kinds[] = {5, 7, -1, 1000};
    for (int kind : kinds) {
        Code_Error_ResetState();
        g_RuntimeErrorRaised = false;
        int first = BufferTable_Create(4, eBuffer_Fixed, 1);
        int id = BufferTable_Create(16, kind, 1);
        EXPECT_EQ(id, first + 1) << kind;
        EXPECT_EQ(BufferTable_Get(id), nullptr) << kind;
        EXPECT_TRUE(g_RuntimeErrorRaised) << kind;
        EXPECT_STREQ(g_RuntimeErrorText, "Unknown buffer type, should be one of buffer_fixed, buffer_grow, "
                                         "buffer_wrap, buffer_fast, buffer_vbuffer");
        // The slot stays free for the next buffer.
        EXPECT_EQ(BufferTable_Create(4, eBuffer_Fixed, 1), id);
    }
}

TEST_F(BufferTable, BuffersOverOutsideBytes)
{
    // Not owned: the bytes outlive the buffer.
    uint8_t local[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    int a = BufferTable_CreateFromData(local, sizeof local, false);
    IBuffer* b = BufferTable_Get(a);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetData(), local);
    EXPECT_EQ(b->GetKind(), eBuffer_Fixed);
    EXPECT_EQ(b->GetAlignment(), 1);
    EXPECT_EQ(b->GetSize(), 12);
    SValue v{};
    EXPECT_EQ(b->Read(eBuffer_U32, &v), BUFFER_OK);
    EXPECT_EQ(v.val, 0x04030201);
    SValue big{};
    SValue_SetReal(&big, 1);
    b->Seek(0, 12);
    EXPECT_EQ(b->Write(eBuffer_U8, &big), BUFFER_NO_ROOM); // fixed: never grows past the bytes
    BufferTable_Delete(a);
    EXPECT_EQ(local[11], 12);

    // Owned: freed with the buffer (the sanitizer build sees a leak or a
    // double free otherwise).
    uint8_t* owned = (uint8_t*)MemoryManager_Alloc(20);
    owned[19] = 7;
    int c = BufferTable_CreateFromData(owned, 20, true);
    EXPECT_EQ(c, a); // the emptied slot again
    EXPECT_EQ(BufferTable_Get(c)->GetData()[19], 7);
    BufferTable_Delete(c);
    EXPECT_EQ(BufferTable_Get(c), nullptr);
}

TEST_F(BufferTable, DeleteIgnoresTheUseCountAndAddStoresCallersBuffers)
{
    int id = BufferTable_Create(8, eBuffer_Grow, 1);
    BufferTable_Get(id)->m_Spare = 2; // a playing buffer sound
    BufferTable_Delete(id);
    EXPECT_EQ(BufferTable_Get(id), nullptr);

    IBuffer* mine = new Buffer_Standard(4, eBuffer_Wrap, 1);
    EXPECT_EQ(BufferTable_Add(mine), id);
    EXPECT_EQ(BufferTable_Get(id), mine);
}

} // namespace
