#include "base/BufferTable.h"

#include "base/BaseHost.h"
#include "base/Buffer.h"
#include "base/MemoryManager.h"

SBufferTable g_Buffers = {0, nullptr};

IBuffer* BufferTable_Get(int index)
{
    if (index < 0 || index >= g_Buffers.count) return nullptr;
    return g_Buffers.slots[index];
}

int BufferTable_AllocSlot()
{
    for (int32_t i = 0; i < g_Buffers.count; ++i)
        if (!g_Buffers.slots[i]) return i;

    int32_t old = g_Buffers.count;
    int32_t grown = old == 0 ? BUFFER_TABLE_FIRST_COUNT : old * 2;
    if (grown > BUFFER_TABLE_MAX_COUNT) return -1;
    // The memory manager clears the grown tail, so the new slots are empty.
    void* slots = MemoryManager_Realloc(g_Buffers.slots, (size_t)grown * sizeof(IBuffer*));
    if (!slots) return -1;
    g_Buffers.slots = (IBuffer**)slots;
    g_Buffers.count = grown;
    return old;
}

int BufferTable_Add(IBuffer* buffer)
{
    int slot = BufferTable_AllocSlot();
    if (slot < 0) {
        delete buffer;
        return -1;
    }
    g_Buffers.slots[slot] = buffer;
    return slot;
}

int BufferTable_Create(int size, int kind, int alignment)
{
    int slot = BufferTable_AllocSlot();
    if (slot < 0) return -1;
    switch (kind) {
    case eBuffer_Fast:
        g_Buffers.slots[slot] = new Buffer_Fast(size, kind, alignment);
        break;
    case eBuffer_Fixed:
    case eBuffer_Grow:
    case eBuffer_Wrap:
    case eBuffer_Vertex:
        g_Buffers.slots[slot] = new Buffer_Standard(size, kind, alignment);
        break;
    default:
        // Fatal; when the game goes on (it was started by another game and
        // its end is pending) the caller gets an id that names no buffer.
        Base_RuntimeError("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, "
                          "buffer_fast, buffer_vbuffer");
        break;
    }
    return slot;
}

int BufferTable_CreateFromData(void* bytes, int size, bool owns)
{
    return BufferTable_Add(new Buffer_Standard(bytes, size, eBuffer_Fixed, 1, owns));
}

void BufferTable_Delete(int index)
{
    IBuffer* buffer = BufferTable_Get(index);
    if (!buffer) return;
    g_Buffers.slots[index] = nullptr;
    delete buffer;
}

void BufferTable_FreeAll()
{
    for (int32_t i = 0; i < g_Buffers.count; ++i) {
        delete g_Buffers.slots[i];
        g_Buffers.slots[i] = nullptr;
    }
    MemoryManager_Free(g_Buffers.slots);
    g_Buffers.slots = nullptr;
    g_Buffers.count = 0;
}

SHeldBuffer BufferTable_Hold(int index)
{
    IBuffer* buffer = BufferTable_Get(index);
    return buffer ? SHeldBuffer{index, buffer->m_Serial} : SHeldBuffer{};
}

IBuffer* BufferTable_Held(const SHeldBuffer& held)
{
    IBuffer* buffer = BufferTable_Get(held.index);
    return buffer && buffer->m_Serial == held.serial ? buffer : nullptr;
}

void BufferTable_DeleteHeld(SHeldBuffer* held)
{
    IBuffer* buffer = BufferTable_Held(*held);
    // A buffer the game has put to use is the game's from then on, as a
    // script cannot delete it either while it is in use.
    if (buffer && buffer->m_Spare == 0) BufferTable_Delete(held->index);
    *held = SHeldBuffer{};
}
