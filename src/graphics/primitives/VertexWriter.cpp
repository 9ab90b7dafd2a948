/*
 * Keeps script vertex buffers in a slot table of CPU byte blocks that grow as vertices are
 * written. A writer takes one element pointer at a time from the buffer's writing format. Once
 * every element of a vertex has been taken, the write position moves one stride and the vertex
 * count rises. TakeElement does not check capacity, so EnsureRoom must make room for a whole
 * vertex before its elements are taken. Freezing uploads the block to a device buffer and frees
 * it, after which no more elements can be taken. Deletion frees both and empties the slot for
 * reuse.
 */
#include "graphics/primitives/VertexWriter.h"

#include "base/MemoryManager.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/state/VertexFormat.h"

SVertexBuffer** g_VertexBuffers = nullptr;
int32_t g_VertexBufferSlots = 0;

void VertexBuffer_Grow(SVertexBuffer* b, int64_t needed, int32_t stride)
{
    // Grows to 1.5 times the capacity plus one stride, or to `needed` if that is larger. For
    // capacity 100, stride 24 and needed 124, the result is 174. Realloc keeps the bytes already
    // written.
    if ((int64_t)b->capacity >= needed) return;
    int64_t capacity = (int64_t)b->capacity + b->capacity / 2 + stride;
    if (capacity < needed) capacity = needed;
    b->data = static_cast<uint8_t*>(MemoryManager_Realloc(b->data, (size_t)capacity));
    b->capacity = (uint32_t)capacity;
}

uint8_t* VertexBuffer_TakeElement(SVertexBuffer* b, int type, int usage, bool* seenWritten)
{
    *seenWritten = false;
    const CVertexFormat* f = VertexFormat_Get(b->writingFormat);
    if (f == nullptr || b->data == nullptr) return nullptr;
    for (int i = 0; i < f->m_NumElements; ++i) {
        const SVertexFormatElement& e = f->m_Elements[i];
        // The first element of the matching type that is still unwritten in this vertex is taken.
        // kVertexAnyUsage matches any usage.
        if (e.type != type || (usage != kVertexAnyUsage && e.usage != usage)) continue;
        if (b->writtenMask & e.bit) {
            *seenWritten = true;
            continue;
        }
        b->writtenMask |= e.bit;
        uint8_t* at = b->data + b->writePosition + e.offset;
        // The pointer is computed before the vertex is closed, so it still points into the vertex
        // just completed.
        if (b->writtenMask == f->m_ElementMask) {
            b->writtenMask = 0;
            b->writePosition += f->m_Stride;
            ++b->vertexCount;
        }
        return at;
    }
    return nullptr;
}

int VertexBuffer_Create(int size)
{
    if (size < 0) size = 0;
    int slot = 0;
    while (slot < g_VertexBufferSlots && g_VertexBuffers[slot] != nullptr) ++slot;
    if (slot == g_VertexBufferSlots) {
        const int32_t slots = g_VertexBufferSlots == 0 ? 32 : g_VertexBufferSlots * 2;
        g_VertexBuffers = static_cast<SVertexBuffer**>(
            MemoryManager_Realloc(g_VertexBuffers, sizeof(SVertexBuffer*) * (size_t)slots));
        g_VertexBufferSlots = slots;
    }
    auto* b = static_cast<SVertexBuffer*>(MemoryManager_Alloc(sizeof(SVertexBuffer)));
    // Never a null block: writers and copies may then assume one.
    b->data = static_cast<uint8_t*>(MemoryManager_Alloc(size > 0 ? (size_t)size : 1));
    // The recorded capacity is the requested size, so a size-0 buffer reports 0 and grows on its
    // first vertex.
    b->capacity = (uint32_t)size;
    g_VertexBuffers[slot] = b;
    return slot;
}

bool VertexBuffer_Delete(int index)
{
    SVertexBuffer* b = VertexBuffer_Get(index);
    if (b == nullptr) return false;
    MemoryManager_Free(b->data);
    if (b->deviceBuffer) {
        b->deviceBuffer->ReleaseBuffer();
        delete b->deviceBuffer;
    }
    MemoryManager_Free(b);
    // The emptied slot is reused by the next VertexBuffer_Create.
    g_VertexBuffers[index] = nullptr;
    return true;
}

void VertexBuffer_FreeAll()
{
    for (int i = 0; i < g_VertexBufferSlots; ++i) VertexBuffer_Delete(i);
    MemoryManager_Free(g_VertexBuffers);
    g_VertexBuffers = nullptr;
    g_VertexBufferSlots = 0;
}

void VertexBuffer_EnsureRoom(SVertexBuffer* b)
{
    if (b->writingFormat == 0) return;
    // Guarantees room for one whole vertex beyond the write position.
    VertexBuffer_Grow(b, (int64_t)b->writePosition + b->writingStride, b->writingStride);
}

uint8_t* VertexBuffer_FindElement(SVertexBuffer* b, int type, int usage)
{
    bool seen;
    return VertexBuffer_TakeElement(b, type, usage, &seen);
}

uint8_t* VertexBuffer_FindElementByType(SVertexBuffer* b, int type)
{
    bool seen;
    return VertexBuffer_TakeElement(b, type, kVertexAnyUsage, &seen);
}

bool VertexBuffer_Freeze(SVertexBuffer* b)
{
    // A buffer can be frozen only once, and only with a format set. On failure it stays unfrozen
    // with its CPU data unchanged.
    if (b == nullptr || b->frozen || b->format == 0) return false;
    auto* device = new CDeviceVertexBuffer();
    device->Create(b->format, b->vertexCount, 0);
    if (device->m_Buffer == nullptr) {
        device->ReleaseBuffer();
        delete device;
        return false;
    }
    device->Upload(b->data, b->writePosition);
    b->deviceBuffer = device;
    b->frozen = 1;
    MemoryManager_Free(b->data);
    // With data null, TakeElement returns null, so a frozen buffer takes no more writes.
    b->data = nullptr;
    return true;
}

void VertexBuffer_ReleaseDeviceBuffers()
{
    for (int i = 0; i < g_VertexBufferSlots; ++i) {
        SVertexBuffer* b = g_VertexBuffers[i];
        if (b == nullptr || b->deviceBuffer == nullptr) continue;
        b->deviceBuffer->ReleaseBuffer();
        delete b->deviceBuffer;
        // Slots and the frozen flag are kept. Only the device buffers are released.
        b->deviceBuffer = nullptr;
    }
}

bool VertexBuffer_GetBytes(int id, SVertexBufferBytes* out)
{
    SVertexBuffer* b = VertexBuffer_Get(id);
    if (b == nullptr || out == nullptr) return false;
    const CVertexFormat* f = VertexFormat_Get(b->format);
    out->data = b->data;
    out->stride = f ? f->m_Stride : 0;
    out->vertexCount = b->vertexCount;
    // Never more vertices than the block holds (a format id given to
    // another format since).
    if (out->stride > 0 && b->data != nullptr && (int64_t)out->vertexCount * out->stride > (int64_t)b->capacity)
        out->vertexCount = (int32_t)(b->capacity / (uint32_t)out->stride);
    out->frozen = b->frozen != 0;
    return true;
}
