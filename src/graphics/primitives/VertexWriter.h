// Vertex buffers that scripts fill vertex by vertex, element by element, in
// a vertex format, then submit through the vertex batch each frame or freeze
// once into a static device buffer. Every element writer comes twice: a
// checked form that validates everything and finds the element by type and
// usage, and an unchecked one for release mode that writes where the last
// write ended.
#pragma once

#include <cstdint>

class CDeviceVertexBuffer;
class CVertexFormat;

struct SVertexBuffer {
    uint8_t* data;          // zeroed when made; null once frozen
    uint32_t capacity;      // bytes in data
    int32_t writePosition;  // bytes written (start of the vertex being written)
    int32_t elementsWritten; // elements of the current vertex the unchecked writers wrote
    int32_t elementCount;   // elements of the format given to vertex_begin
    uint32_t writtenMask;   // element bits of the current vertex the checked writers wrote
    int32_t vertexCount;    // complete vertices
    uint8_t frozen;
    // Formats are kept by id and looked up at each use: a format deleted
    // while a buffer still names it is then simply missing.
    int32_t writingFormat;  // between vertex_begin and vertex_end, else 0
    int32_t writingStride;
    int32_t format;         // of the finished contents, else 0
    CDeviceVertexBuffer* deviceBuffer; // of a frozen buffer
};

extern SVertexBuffer** g_VertexBuffers;
extern int32_t g_VertexBufferSlots;

inline SVertexBuffer* VertexBuffer_Get(int index)
{
    if (index < 0 || index >= g_VertexBufferSlots) return nullptr;
    return g_VertexBuffers[index];
}
int VertexBuffer_Create(int size);
bool VertexBuffer_Delete(int index);
void VertexBuffer_EnsureRoom(SVertexBuffer* buffer);
// Grows the block to at least `needed` bytes: by half plus one vertex, or
// to `needed` when that is still short (a vertex larger than the format's
// stride in the unchecked writers, an empty block).
void VertexBuffer_Grow(SVertexBuffer* buffer, int64_t needed, int32_t stride);

// The usage that matches an element of any usage.
constexpr int kVertexAnyUsage = -1;
// The element step of the checked writers: the address of the first element
// of the writing format with that type (and usage) that is not written yet,
// or null. `seenWritten` tells whether a matching element was skipped
// because it was written already. Completes the vertex with its last element.
uint8_t* VertexBuffer_TakeElement(SVertexBuffer* buffer, int type, int usage, bool* seenWritten);

// The step of the unchecked writers, which write where the last write ended:
// where the next `size` bytes of the current vertex go, or null when the
// buffer is not being written. Advances the write position and the vertex
// bookkeeping.
inline uint8_t* VertexBuffer_NextSlot(SVertexBuffer* b, int size)
{
    if (b->writingFormat == 0 || b->data == nullptr) return nullptr;
    if ((int64_t)b->capacity < (int64_t)b->writePosition + size)
        VertexBuffer_Grow(b, (int64_t)b->writePosition + size, b->writingStride);
    uint8_t* at = b->data + b->writePosition;
    b->writePosition += size;
    if (++b->elementsWritten >= b->elementCount) {
        ++b->vertexCount;
        b->elementsWritten = 0;
    }
    return at;
}

// Address of the next unwritten element of the writing format with that type
// (and usage), or null; see the checked writers.
uint8_t* VertexBuffer_FindElement(SVertexBuffer* buffer, int type, int usage);
uint8_t* VertexBuffer_FindElementByType(SVertexBuffer* buffer, int type);
// True when the contents now live in a device buffer.
bool VertexBuffer_Freeze(SVertexBuffer* buffer);
void VertexBuffer_ReleaseDeviceBuffers();
// Deletes every buffer and frees the table.
void VertexBuffer_FreeAll();
// The bytes of a vertex buffer as the buffer built-ins copy them: false when
// the id names no vertex buffer. `stride` is the byte size of one vertex of
// its format (0 without a format); `frozen` is set once a device buffer
// holds the vertices.
struct SVertexBufferBytes {
    const uint8_t* data;
    int32_t vertexCount;
    int32_t stride;
    bool frozen;
};
bool VertexBuffer_GetBytes(int id, SVertexBufferBytes* out);
