#include "graphics/state/Graphics_VertexBatch.h"

#include <cstring>

#include "base/MemoryManager.h"
#include "graphics/state/Graphics_DisplayState.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/common/Graphics_Profile.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/state/TexturesM.h"
#include "graphics/state/Shader.h"
#include "graphics/state/VertexFormat.h"
#include "graphics/device/D3D9_Device.h"
#include "script/VM_Error.h"

int32_t g_BatchPrimKind = -1;
int32_t g_BatchVertexSize = 0;
uint8_t* g_BatchPointer = nullptr;
uint8_t g_BatchNoAppend = 1;
CDeviceVertexBuffer* g_BatchBuffer = nullptr;
int32_t g_DrawCallCount = 0;

CDeviceVertexBuffer* g_PoolHead = nullptr;
CDeviceVertexBuffer* g_PoolTail = nullptr;
int64_t g_PoolFrame = 10;
int32_t g_PoolMinVerts = 16384;
int32_t g_PoolBuffersCreated = 0;
int64_t g_PoolBytesCreated = 0;

// The batch fills the flush entry of the units below it as the program starts.
[[maybe_unused]] static const bool s_FlushEntrySet = (g_GraphicsFlushEntry = GR_D3D_FlushBatch, true);

namespace {

constexpr int MAX_BATCH_VERTS = 65536;

int FvfOf(int vertexFormat)
{
    switch (vertexFormat) {
    case VERTEX_XYZ_COLOUR: return 0x42;
    case VERTEX_XYZ_COLOUR_UV: return 0x142;
    case VERTEX_XYZ_NORMAL_COLOUR_UV: return 0x152;
    default: return vertexFormat; // a vertex-format id is kept
    }
}

// Creates the device buffer, first as a dynamic buffer, then as a plain
// write-only one; both failing is the fatal message of the pool.
IDirect3DVertexBuffer9* CreateDeviceBuffer(int bytes, int fvf, uint32_t usage, D3DPOOL pool, bool* dynamic)
{
    IDirect3DVertexBuffer9* vb = nullptr;
    const uint32_t fvfCode = (fvf & VERTEX_FORMAT_ID_BIT) ? 0 : (uint32_t)fvf;
    if (g_Device->CreateVertexBuffer((uint32_t)bytes, usage, fvfCode, pool, &vb, nullptr) == D3D_OK) {
        *dynamic = (usage & D3DUSAGE_DYNAMIC) != 0;
        return vb;
    }
    *dynamic = false;
    if (g_Device->CreateVertexBuffer((uint32_t)bytes, D3DUSAGE_WRITEONLY, fvfCode, D3DPOOL_DEFAULT, &vb, nullptr) == D3D_OK)
        return vb;
    VM_RuntimeError("Fatal Error: Can not create vertex buffer of size %d bytes\n%d vertex buffers allocated with total "
                    "size of %d KB\n",
                    bytes, g_PoolBuffersCreated, (int)(g_PoolBytesCreated / 1024));
    return nullptr;
}

void DrawBuffer(int primKind, int n, CDeviceVertexBuffer* buffer)
{
    int count;
    switch (primKind) {
    case D3DPT_LINELIST: count = n / 2; break;
    case D3DPT_LINESTRIP: count = n - 1; break;
    case D3DPT_TRIANGLELIST: count = n / 3; break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: count = n - 2; break;
    default: count = n; break; // points
    }
    if (buffer->m_Buffer == nullptr) return;
    // The buffer is let go of before anything else, also when there is
    // nothing to draw: a buffer left locked is not locked again by the next
    // batch, which would then write after this one's vertices and draw from
    // this one's start.
    if (buffer->m_Flags & CDeviceVertexBuffer::LOCKED) {
        // Only what the batch wrote goes to the device.
        buffer->m_Buffer->UnlockWritten((uint32_t)((buffer->m_Used - buffer->m_BatchStart) * buffer->m_Stride));
        buffer->m_Flags &= ~CDeviceVertexBuffer::LOCKED;
        buffer->m_LockPointer = nullptr;
    }
    if (count <= 0) return;
    if (buffer->m_Format & VERTEX_FORMAT_ID_BIT) {
        // A format deleted since, or one without a declaration, draws nothing.
        const CVertexFormat* format = VertexFormat_Get(buffer->m_Format);
        if (format == nullptr || format->m_Declaration == nullptr) return;
        g_Device->SetVertexDeclaration(format->m_Declaration);
    } else {
        g_Device->SetFVF((uint32_t)buffer->m_Format);
    }
    g_Device->SetStreamSource(0, buffer->m_Buffer, (uint32_t)(buffer->m_BatchStart * buffer->m_Stride),
                              (uint32_t)buffer->m_Stride);
    g_Device->DrawPrimitive((D3DPRIMITIVETYPE)primKind, 0, (uint32_t)count);
    ++g_DrawCallCount;
}

} // namespace

int GR_D3D_VertexSize(int fvf)
{
    if (fvf & VERTEX_FORMAT_ID_BIT) {
        const CVertexFormat* format = VertexFormat_Get(fvf);
        return format ? format->m_Stride : 0;
    }
    int size = 0;
    if (fvf & 0x2) size += 12;
    if (fvf & 0x4) size += 16;
    if (fvf & 0x10) size += 12;
    if (fvf & 0x40) size += 4;
    if (fvf & 0x100) size += 8;
    return size;
}

int GR_D3D_MaxBatchVerts() { return MAX_BATCH_VERTS; }

void* GR_D3D_AllocVerts(int primKind, SDeviceTexture* texture, int vertexFormat, int count)
{
    if (g_Device == nullptr || count < 0) return nullptr;
    CDeviceVertexBuffer* buffer = g_BatchBuffer;
    if (texture != g_BatchTexture || primKind != g_BatchPrimKind || vertexFormat != g_BatchVertexSize ||
        g_RenderStates.AnyDirty() || g_BatchNoAppend || buffer == nullptr || buffer->m_Used + count > buffer->m_Capacity) {
        GraphicsFlush();
        g_BatchPrimKind = primKind;
        g_BatchTexture = texture;
        const int fvf = FvfOf(vertexFormat);
        g_BatchVertexSize = GR_D3D_VertexSize(fvf);
        // A vertex-format id that names no format (deleted, or never made)
        // has no vertex size: nothing to reserve.
        buffer = g_BatchVertexSize > 0 ? GR_D3D_FindPooledBuffer(count, fvf) : nullptr;
        g_BatchBuffer = buffer;
        if (buffer == nullptr || buffer->m_Buffer == nullptr) {
            g_BatchPrimKind = -1;
            g_BatchNoAppend = 1;
            return nullptr;
        }
        buffer->Lock();
        if (!(buffer->m_Flags & CDeviceVertexBuffer::LOCKED)) {
            g_BatchPrimKind = -1;
            g_BatchNoAppend = 1;
            return nullptr;
        }
        g_BatchPointer = buffer->m_LockPointer;
        g_BatchNoAppend = (primKind == D3DPT_LINESTRIP || primKind == D3DPT_TRIANGLESTRIP || primKind == D3DPT_TRIANGLEFAN) ? 1 : 0;
    } else {
        // A list appended to: vertices of the request before that make no
        // whole line or triangle draw nothing, and are written over, so that
        // this request's first vertex starts a primitive of its own.
        const int per = primKind == D3DPT_TRIANGLELIST ? 3 : primKind == D3DPT_LINELIST ? 2 : 1;
        buffer->m_Used -= (buffer->m_Used - buffer->m_BatchStart) % per;
    }
    uint8_t* p = g_BatchPointer + (size_t)(buffer->m_Used - buffer->m_BatchStart) * g_BatchVertexSize;
    buffer->m_Used += count;
    return p;
}

void GR_D3D_ReturnVerts(int n)
{
    if (g_BatchBuffer == nullptr || n <= 0) return;
    const int keep = g_BatchBuffer->m_Used - g_BatchBuffer->m_BatchStart;
    g_BatchBuffer->m_Used -= n < keep ? n : keep;
}

int GR_D3D_FlushBatch()
{
    GraphicsProfileBlock block(PROFILE_MARKER_GRAPHICS_FLUSH);
    if (g_BatchPrimKind >= 0) {
        TexturesM_SetTexture(g_BatchTextureStage, g_BatchTexture);
        if (g_BatchBuffer != nullptr) {
            GR_D3D_DrawBatch(g_BatchPrimKind, g_BatchBuffer->m_Used - g_BatchBuffer->m_BatchStart);
            if (g_OneDrawPerBuffer) g_BatchBuffer->m_Used = g_BatchBuffer->m_Capacity;
        }
        g_BatchPrimKind = -1;
        g_BatchNoAppend = 1;
        g_BatchTexture = nullptr;
        g_BatchVertexSize = 0;
    }
    g_RenderStates.Flush();
    return 0;
}

void GR_D3D_DrawBatch(int primKind, int vertexCount)
{
    if (g_Device == nullptr || g_BatchBuffer == nullptr) return;
    DrawBuffer(primKind, vertexCount, g_BatchBuffer);
}

void GR_D3D_DrawDeviceBuffer(int primKind, int vertexCount, SDeviceTexture* texture, CDeviceVertexBuffer* buffer)
{
    if (g_Device == nullptr || buffer == nullptr || vertexCount <= 0) return;
    GraphicsFlush();
    TexturesM_SetTexture(g_BatchTextureStage, texture);
    buffer->Unlock();
    DrawBuffer(primKind, vertexCount, buffer);
}

CDeviceVertexBuffer* GR_D3D_FindPooledBuffer(int count, int fvf)
{
    // The stride is compared too: a vertex-format id freed and given to a
    // new format names another layout, and a buffer cut for the old stride
    // would be overrun.
    //
    // A buffer whose rest is up, or any buffer big enough when it is full: it
    // starts again from its first vertex, and that lock discards, so that
    // the device gives it new storage and the draws already made keep the
    // old (the drawing device has no frames in flight that could read a
    // buffer's memory after its draw; discarding is what protects them). So
    // a frame of many sprites goes round one buffer instead of holding as
    // many as it fills, five frames of them over. With one draw per buffer
    // (the -intel switch) a buffer takes no more vertices until its rest
    // is over.
    const int stride = GR_D3D_VertexSize(fvf);
    for (CDeviceVertexBuffer* b = g_PoolHead; b != nullptr; b = b->m_Next) {
        if (b->m_Format != fvf || b->m_Stride != stride || b->m_Capacity < count) continue;
        const bool rested = b->m_LastUse + 4 < g_PoolFrame;
        if (b->m_Capacity - b->m_Used >= count && (rested || !g_OneDrawPerBuffer)) return b;
        if (!g_OneDrawPerBuffer && !(b->m_Flags & CDeviceVertexBuffer::LOCKED)) {
            b->m_Used = 0;
            return b;
        }
    }
    return GR_D3D_NewPooledBuffer(fvf, count);
}

CDeviceVertexBuffer* GR_D3D_NewPooledBuffer(int fvf, int count)
{
    if (g_Device == nullptr) return nullptr;
    auto* b = new CDeviceVertexBuffer();
    b->m_Format = fvf;
    b->m_Capacity = count > g_PoolMinVerts ? count : g_PoolMinVerts;
    b->m_Stride = GR_D3D_VertexSize(fvf);
    const int bytes = b->m_Capacity * b->m_Stride;
    bool dynamic = false;
    if (bytes > 0) b->m_Buffer = CreateDeviceBuffer(bytes, fvf, D3DUSAGE_DYNAMIC, D3DPOOL_SYSTEMMEM, &dynamic);
    if (dynamic) b->m_Flags |= CDeviceVertexBuffer::DYNAMIC;
    b->m_Prev = g_PoolTail;
    if (g_PoolTail) g_PoolTail->m_Next = b;
    else g_PoolHead = b;
    g_PoolTail = b;
    b->m_LastUse = g_PoolFrame - 7; // free at once
    if (b->m_Buffer != nullptr) {
        ++g_PoolBuffersCreated;
        g_PoolBytesCreated += bytes;
    }
    return b;
}

void GR_D3D_EndFrame()
{
    for (CDeviceVertexBuffer* b = g_PoolHead; b != nullptr; b = b->m_Next) {
        b->Unlock();
        if (b->m_Flags & CDeviceVertexBuffer::USED_THIS_FRAME) {
            b->m_Used = 0;
            b->m_LastUse = g_PoolFrame;
            b->m_Flags &= ~CDeviceVertexBuffer::USED_THIS_FRAME;
        }
    }
    ++g_PoolFrame;
    g_BatchBuffer = nullptr;
    g_BatchPrimKind = -1;
    g_BatchNoAppend = 1;
    if (g_OneDrawPerBuffer) g_PoolMinVerts = 4096;
}

void GR_D3D_FreePool()
{
    CDeviceVertexBuffer* b = g_PoolHead;
    while (b != nullptr) {
        CDeviceVertexBuffer* next = b->m_Next;
        b->ReleaseBuffer();
        delete b;
        b = next;
    }
    g_PoolHead = g_PoolTail = nullptr;
    g_BatchBuffer = nullptr;
    g_BatchPrimKind = -1;
    g_BatchNoAppend = 1;
    g_BatchTexture = nullptr;
    g_BatchVertexSize = 0;
}

// ---------------------------------------------------------------------------
// CDeviceVertexBuffer

int CDeviceVertexBuffer::Create(int fvf, int count, int options)
{
    m_Format = fvf;
    m_Stride = GR_D3D_VertexSize(fvf);
    m_Capacity = count;
    m_LastUse = 0;
    if (g_Device == nullptr || m_Stride <= 0 || count <= 0) return 1;
    const bool wantDynamic = (options & 2) != 0;
    bool dynamic = false;
    m_Buffer = CreateDeviceBuffer(count * m_Stride, fvf, wantDynamic ? D3DUSAGE_DYNAMIC : D3DUSAGE_WRITEONLY,
                                  wantDynamic ? D3DPOOL_SYSTEMMEM : (D3DPOOL)g_ManagedPool, &dynamic);
    if (dynamic) m_Flags |= DYNAMIC;
    return 1;
}

void CDeviceVertexBuffer::Lock()
{
    if ((m_Flags & LOCKED) || m_Buffer == nullptr) return;
    m_BatchStart = m_Used;
    const uint32_t offset = (uint32_t)(m_Used * m_Stride);
    const uint32_t size = (uint32_t)((m_Capacity - m_Used) * m_Stride);
    const bool dynamic = (m_Flags & DYNAMIC) != 0;
    uint32_t flags;
    if (!(m_Flags & USED_THIS_FRAME)) {
        m_Flags |= USED_THIS_FRAME;
        flags = dynamic ? D3DLOCK_DISCARD : 0;
    } else {
        flags = !dynamic ? 0 : offset == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
    }
    void* p = nullptr;
    if (size == 0 || m_Buffer->Lock(offset, size, &p, flags) != D3D_OK) return;
    m_LockPointer = static_cast<uint8_t*>(p);
    m_Flags |= LOCKED;
}

void CDeviceVertexBuffer::Unlock()
{
    if (!(m_Flags & LOCKED)) return;
    m_Buffer->Unlock();
    m_Flags &= ~LOCKED;
    m_LockPointer = nullptr;
}

void CDeviceVertexBuffer::Upload(const void* data, int bytes)
{
    if ((m_Flags & LOCKED) || data == nullptr || m_Buffer == nullptr) return;
    const int room = m_Capacity * m_Stride;
    if (bytes > room) bytes = room;
    if (bytes <= 0) return;
    void* p = nullptr;
    if (m_Buffer->Lock(0, (uint32_t)bytes, &p, (m_Flags & DYNAMIC) ? D3DLOCK_DISCARD : 0) != D3D_OK) {
        VM_RuntimeError("Error: Could not update vertex buffer");
        return;
    }
    std::memcpy(p, data, (size_t)bytes);
    if (m_Buffer->Unlock() != D3D_OK) VM_RuntimeError("Error: Could not unlock vertex buffer");
}

void CDeviceVertexBuffer::ReleaseBuffer()
{
    if (m_Buffer != nullptr) m_Buffer->Release();
    m_Buffer = nullptr;
    m_Flags &= ~LOCKED;
    m_LockPointer = nullptr;
}

// ---------------------------------------------------------------------------
// Clear

namespace {

// Everything of the game's drawing state that could change the colour of the
// manual clear's quad, put aside for it and put back afterwards: the
// matrices (identity for the quad), the render states, the shader on the
// device, and texture stage 0 (its texture and how it takes the texture and
// the vertex colour).
class ClearQuadScope {
public:
    explicit ClearQuadScope(int flags)
    {
        for (int i = 0; i < 3; ++i) GR_D3D_GetMatrix(i, &m_Matrices[i]);
        g_RenderStates.SaveStates();
        m_VertexShader = g_Device->GetVertexShader();
        m_PixelShader = g_Device->GetPixelShader();
        if (m_VertexShader) m_VertexShader->AddRef();
        if (m_PixelShader) m_PixelShader->AddRef();
        g_Device->SetVertexShader(nullptr);
        g_Device->SetPixelShader(nullptr);
        m_TextureStage = g_BatchTextureStage;
        g_BatchTextureStage = 0;
        g_Device->GetTexture(0, &m_StageTexture);
        for (int i = 0; i < 6; ++i) g_Device->GetTextureStageState(0, kStageStates[i], &m_StageStates[i]);
        TexturesM_SetTextureBlending(true);

        g_RenderStates.SetRenderState(RS_ZENABLE, 1);
        g_RenderStates.SetRenderState(RS_ZFUNC, 8);
        g_RenderStates.SetRenderState(RS_ALPHABLENDENABLE, 0);
        g_RenderStates.SetRenderState(RS_ALPHATESTENABLE, 0);
        g_RenderStates.SetRenderState(RS_LIGHTING, 0);
        g_RenderStates.SetRenderState(RS_FOGENABLE, 0);
        g_RenderStates.SetRenderState(RS_STENCILENABLE, 0);
        g_RenderStates.SetRenderState(RS_CULLMODE, 0);
        g_RenderStates.SetRenderState(RS_COLORWRITEENABLE, (flags & 1) ? 15 : 0);
        g_RenderStates.SetRenderState(RS_ZWRITEENABLE, (flags & 2) ? 1 : 0);
        m_HalfPixel = g_HalfPixelOffset;
        g_HalfPixelOffset = 0;
        SMatrix identity;
        Matrix_Identity(identity);
        for (int i = 0; i < 3; ++i) {
            GR_D3D_SetMatrix(i, identity);
            GR_MarkVisibleAreaDirty();
        }
    }

    ~ClearQuadScope()
    {
        g_RenderStates.RestoreStates();
        // The projection kept its half-pixel shift: it goes back as it was.
        for (int i = 0; i < 3; ++i) {
            GR_D3D_SetMatrix(i, m_Matrices[i]);
            GR_MarkVisibleAreaDirty();
        }
        g_HalfPixelOffset = m_HalfPixel;
        for (int i = 0; i < 6; ++i) g_Device->SetTextureStageState(0, kStageStates[i], m_StageStates[i]);
        g_Device->SetTexture(0, m_StageTexture);
        if (m_StageTexture) m_StageTexture->Release();
        g_BatchTextureStage = m_TextureStage;
        g_Device->SetVertexShader(m_VertexShader);
        g_Device->SetPixelShader(m_PixelShader);
        if (m_VertexShader) m_VertexShader->Release();
        if (m_PixelShader) m_PixelShader->Release();
    }

    ClearQuadScope(const ClearQuadScope&) = delete;
    ClearQuadScope& operator=(const ClearQuadScope&) = delete;

private:
    static constexpr D3DTEXTURESTAGESTATETYPE kStageStates[6] = {D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2,
                                                                 D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2};
    SMatrix m_Matrices[3];
    IDirect3DVertexShader9* m_VertexShader = nullptr;
    IDirect3DPixelShader9* m_PixelShader = nullptr;
    int32_t m_TextureStage = 0;
    IDirect3DTexture9* m_StageTexture = nullptr;
    uint32_t m_StageStates[6] = {};
    uint8_t m_HalfPixel = 1;
};

// The quad over the whole of what is bound, at `depth` in the device colour.
void DrawClearQuad(float depth, uint32_t colour)
{
    struct V {
        float x, y, z;
        uint32_t c;
    };
    if (auto* v = static_cast<V*>(GR_D3D_AllocVerts(D3DPT_TRIANGLESTRIP, nullptr, VERTEX_XYZ_COLOUR, 4))) {
        v[0] = V{-1.0f, -1.0f, depth, colour};
        v[1] = V{-1.0f, 1.0f, depth, colour};
        v[2] = V{1.0f, -1.0f, depth, colour};
        v[3] = V{1.0f, 1.0f, depth, colour};
    }
    GraphicsFlush();
}

// The quad into every bound target. Its colour reaches the first slot only:
// with more than one target bound, each is cleared in turn at the first slot
// (the depth surface with the first of them), and all of them are bound
// again afterwards, with the viewport they had.
void DrawClearQuads(float depth, uint32_t colour)
{
    IDirect3DSurface9* targets[4] = {};
    int count = 0;
    for (int slot = 0; slot < g_MaxRenderTargets && slot < 4; ++slot) {
        if (g_Device->GetRenderTarget((uint32_t)slot, &targets[slot]) != D3D_OK) targets[slot] = nullptr;
        if (targets[slot] != nullptr) ++count;
    }
    if (count <= 1) {
        DrawClearQuad(depth, colour);
    } else {
        IDirect3DSurface9* depthSurface = nullptr;
        if (g_Device->GetDepthStencilSurface(&depthSurface) != D3D_OK) depthSurface = nullptr;
        D3DVIEWPORT9 viewport{};
        g_Device->GetViewport(&viewport);
        for (int slot = 1; slot < 4; ++slot)
            if (targets[slot] != nullptr) g_Device->SetRenderTarget((uint32_t)slot, nullptr);
        bool first = true;
        for (IDirect3DSurface9* t : targets) {
            if (t == nullptr) continue;
            g_Device->SetRenderTarget(0, t);
            g_Device->SetDepthStencilSurface(first ? depthSurface : nullptr);
            g_Device->SetViewport(&viewport);
            first = false;
            DrawClearQuad(depth, colour);
        }
        // Slot 0 first: binding it makes the viewport the whole target.
        for (int slot = 0; slot < 4; ++slot)
            if (targets[slot] != nullptr) g_Device->SetRenderTarget((uint32_t)slot, targets[slot]);
        g_Device->SetDepthStencilSurface(depthSurface);
        g_Device->SetViewport(&viewport);
        if (depthSurface != nullptr) depthSurface->Release();
    }
    for (IDirect3DSurface9* t : targets)
        if (t != nullptr) t->Release();
}

} // namespace

int GR_D3D_Clear(int colour, float depth, int stencil, int flags)
{
    if (g_Device == nullptr || flags == 0 || g_SceneDepth != 1) return 0;
    GraphicsFlush();
    const uint32_t c = (uint32_t)colour;
    const uint32_t device = (c & 0xFF000000u) | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    if (!g_ManualClears) return g_Device->Clear(0, nullptr, (uint32_t)flags & 7, device, 1.0f, 0);

    // A quad over the whole target instead of the device clear. Like the
    // device clear it gives the colour as it is, whatever the game's drawing
    // state, and leaves that state as it found it.
    ClearQuadScope scope(flags);
    DrawClearQuads(depth, device);
    return 0;
}
