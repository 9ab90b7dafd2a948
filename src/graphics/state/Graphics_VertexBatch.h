// The vertex batch: callers write their vertices straight into device
// vertex-buffer memory handed out here, and consecutive requests of the same
// primitive kind, texture and layout are drawn with one draw call. The memory
// comes from a pool of dynamic vertex buffers that rest four frames between
// uses. The same buffer wrapper keeps the frozen vertex buffers of scripts.
#pragma once

#include <cstdint>

// The primitive kinds (primKind): D3DPT_POINTLIST ... D3DPT_TRIANGLEFAN.
#include "graphics/device/D3D9_Types.h"
#include "graphics/state/Graphics_Flush.h"

class IDirect3DVertexBuffer9;
struct SDeviceTexture;

// Layout codes of the batch (the vertexFormat argument).
constexpr int VERTEX_XYZ_COLOUR = 16;        // x, y, z, colour
constexpr int VERTEX_XYZ_COLOUR_UV = 24;     // x, y, z, colour, u, v
constexpr int VERTEX_XYZ_NORMAL_COLOUR_UV = 36;
constexpr int VERTEX_FORMAT_ID_BIT = 0x1000000;

class CDeviceVertexBuffer {
public:
    enum { LOCKED = 1, DYNAMIC = 2, USED_THIS_FRAME = 4 };

    int Create(int fvf, int count, int options);
    void Lock();
    void Unlock();
    void Upload(const void* data, int bytes);
    void ReleaseBuffer();
    bool IsValid() const { return true; }

    CDeviceVertexBuffer* m_Prev = nullptr;
    CDeviceVertexBuffer* m_Next = nullptr;
    int32_t m_Flags = 0;
    IDirect3DVertexBuffer9* m_Buffer = nullptr;
    int32_t m_Format = 0;
    int32_t m_Stride = 0;
    int32_t m_BatchStart = 0;
    int32_t m_Used = 0;
    int32_t m_Capacity = 0;
    uint8_t* m_LockPointer = nullptr;
    int64_t m_LastUse = 0;
};

// Batch state.
extern int32_t g_BatchPrimKind;
extern int32_t g_BatchVertexSize;
extern uint8_t* g_BatchPointer;
extern uint8_t g_BatchNoAppend;
extern CDeviceVertexBuffer* g_BatchBuffer;
extern int32_t g_DrawCallCount;

// Pool state.
extern CDeviceVertexBuffer* g_PoolHead;
extern CDeviceVertexBuffer* g_PoolTail;
extern int64_t g_PoolFrame;
extern int32_t g_PoolMinVerts;
extern int32_t g_PoolBuffersCreated;
extern int64_t g_PoolBytesCreated;

// Room for `count` vertices of the layout; null when there is no device or
// the pool could not create a buffer. Every vertex must be written before
// the next call into the graphics engine.
void* GR_D3D_AllocVerts(int primKind, SDeviceTexture* texture, int vertexFormat, int count);
void GR_D3D_ReturnVerts(int n);
int GR_D3D_MaxBatchVerts();
// The flush itself, behind GraphicsFlush (g_GraphicsFlushEntry).
int GR_D3D_FlushBatch();
void GR_D3D_DrawBatch(int primKind, int vertexCount);
void GR_D3D_DrawDeviceBuffer(int primKind, int vertexCount, SDeviceTexture* texture, CDeviceVertexBuffer* buffer);
CDeviceVertexBuffer* GR_D3D_FindPooledBuffer(int count, int fvf);
CDeviceVertexBuffer* GR_D3D_NewPooledBuffer(int fvf, int count);
void GR_D3D_EndFrame();
void GR_D3D_FreePool();
int GR_D3D_VertexSize(int fvf);
int GR_D3D_Clear(int colour, float depth, int stencil, int flags);
