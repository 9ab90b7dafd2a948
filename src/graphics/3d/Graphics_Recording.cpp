/*
 * Stores the finished primitives of the 3D builder as three flat lists (triangles, lines and
 * points), each in a growable block from the memory manager, and draws them later. Record turns
 * strips and fans into list form through Reserve. Play trims each list with Reserve(-1), builds a
 * static vertex buffer from it once, and reuses that buffer until ReleaseBuffers drops it; that
 * happens on destruction, on Recolour and on a release across all models. Recolour rewrites only
 * the vertices whose colour equals the stamp. Play saves and restores the world matrix and the
 * texture repeat state around its draw calls.
 */
#include "graphics/3d/Graphics_Recording.h"

#include <cmath>
#include <cstring>

#include "base/MemoryManager.h"
#include "graphics/state/Graphics_DisplayState.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/state/Graphics_DrawColour.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/state/Shader.h"
#include "graphics/device/D3D9_Device.h"

CGraphicsRecording* g_CurrentRecording = nullptr;

namespace {

constexpr uint32_t kModelFVF = 0x152; // position, normal, diffuse colour, one texture coordinate pair
// Used both as the stream stride and as the unit of every copy and buffer size.
constexpr int kVertexBytes = (int)sizeof(S3DVertex);

} // namespace

// ---- the recorder -------------------------------------------------------------------------------------

CGraphicsRecording::~CGraphicsRecording()
{
    // The buffers go before the blocks, and each list is reset so no freed pointer stays behind.
    ReleaseBuffers();
    for (SRecordedList& l : m_Lists) {
        MemoryManager_Free(l.vertices);
        l = SRecordedList{};
    }
}

// With n < 0 the block is trimmed to exactly count vertices, or freed to null when count is 0.
// Otherwise capacity starts at n and then doubles: count 5, capacity 8, n 6 grows to 16, returns
// vertices + 5 and leaves count 11. The returned pointer is valid only until the next Reserve on
// that list.
S3DVertex* CGraphicsRecording::Reserve(SRecordedList& list, int n)
{
    if (n < 0) {
        if (list.capacity > list.count) {
            S3DVertex* block = nullptr;
            if (list.count > 0) {
                block = static_cast<S3DVertex*>(MemoryManager_AllocNoClear((size_t)list.count * kVertexBytes));
                std::memcpy(block, list.vertices, (size_t)list.count * kVertexBytes);
            }
            MemoryManager_Free(list.vertices);
            list.vertices = block;
            list.capacity = list.count;
        }
        return list.vertices;
    }
    // The sum is taken in 64 bits so a large n cannot overflow the test.
    if ((int64_t)list.count + n > list.capacity) {
        int64_t capacity = list.capacity == 0 ? n : list.capacity;
        while (capacity < (int64_t)list.count + n) capacity *= 2;
        auto* block = static_cast<S3DVertex*>(MemoryManager_AllocNoClear((size_t)capacity * kVertexBytes));
        if (list.count > 0) std::memcpy(block, list.vertices, (size_t)list.count * kVertexBytes);
        MemoryManager_Free(list.vertices);
        list.vertices = block;
        list.capacity = (int32_t)capacity;
    }
    S3DVertex* at = list.vertices + list.count;
    list.count += n;
    return at;
}

void CGraphicsRecording::Record(int kind, int count, const S3DVertex* v)
{
    // The lists of every primitive of a kind are drawn as one: vertices that
    // make no whole line or triangle are left out, or they would pair with
    // the next primitive's and move all of its vertices along.
    if (kind == D3DPT_LINELIST) count -= count % 2;
    if (kind == D3DPT_TRIANGLELIST) count -= count % 3;
    if (count <= 0) return;
    switch (kind) {
    case D3DPT_LINELIST: std::memcpy(Reserve(m_Lists[RECORDED_LINES], count), v, (size_t)count * kVertexBytes); break;
    case D3DPT_LINESTRIP: {
        if (count < 2) return;
        // A strip of 4 vertices becomes 3 segments, that is 6 list vertices.
        S3DVertex* out = Reserve(m_Lists[RECORDED_LINES], 2 * (count - 1));
        for (int i = 0; i + 1 < count; ++i) {
            *out++ = v[i];
            *out++ = v[i + 1];
        }
        break;
    }
    case D3DPT_TRIANGLELIST: std::memcpy(Reserve(m_Lists[RECORDED_TRIANGLES], count), v, (size_t)count * kVertexBytes); break;
    case D3DPT_TRIANGLESTRIP: {
        if (count < 3) return;
        // A strip of 5 gives (0,1,2), (3,2,1), (2,3,4), 9 vertices; every odd triangle is written
        // in reverse so that all of them keep the same winding.
        S3DVertex* out = Reserve(m_Lists[RECORDED_TRIANGLES], 3 * (count - 2));
        for (int i = 0; i + 2 < count; ++i) {
            if (i % 2 == 0) {
                *out++ = v[i];
                *out++ = v[i + 1];
                *out++ = v[i + 2];
            } else {
                *out++ = v[i + 2];
                *out++ = v[i + 1];
                *out++ = v[i];
            }
        }
        break;
    }
    case D3DPT_TRIANGLEFAN: {
        if (count < 3) return;
        // A fan of 5 gives (0,1,2), (0,2,3), (0,3,4).
        S3DVertex* out = Reserve(m_Lists[RECORDED_TRIANGLES], 3 * (count - 2));
        for (int j = 1; j + 1 < count; ++j) {
            *out++ = v[0];
            *out++ = v[j];
            *out++ = v[j + 1];
        }
        break;
    }
    // Point lists and any other kind are copied as they are.
    default: std::memcpy(Reserve(m_Lists[RECORDED_POINTS], count), v, (size_t)count * kVertexBytes); break;
    }
}

void CGraphicsRecording::ReleaseBuffers()
{
    for (SRecordedList& l : m_Lists) {
        if (l.buffer) l.buffer->Release();
        l.buffer = nullptr;
    }
}

void CGraphicsRecording::Recolour(uint32_t colour)
{
    // An odd stamp (1) marks a recording with no draw-colour vertices, so there is nothing to
    // rewrite.
    if (m_ColourStamp & 1) return;
    const uint32_t c = colour & ~1u;
    const uint32_t stamp = (uint32_t)m_ColourStamp;
    for (SRecordedList& l : m_Lists)
        for (int i = 0; i < l.count; ++i)
            if (l.vertices[i].colour == stamp) l.vertices[i].colour = c;
    // The buffers hold the old colours, so they are dropped and the next Play rebuilds them.
    ReleaseBuffers();
    m_ColourStamp = (int32_t)c;
}

namespace {

// A static, write-only buffer holding the vertices; null when the device
// refuses it (the list is then not drawn).
IDirect3DVertexBuffer9* CreateVertexBuffer(const S3DVertex* vertices, int count)
{
    if (g_Device == nullptr || count <= 0) return nullptr;
    // For example, 300 vertices make a 10800-byte buffer.
    const uint32_t bytes = (uint32_t)count * kVertexBytes;
    IDirect3DVertexBuffer9* vb = nullptr;
    if (g_Device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, kModelFVF, (D3DPOOL)g_ManagedPool, &vb, nullptr) !=
        D3D_OK)
        return nullptr;
    void* p = nullptr;
    // A failed lock releases the buffer, so the list stays without one and the next Play tries
    // again.
    if (vb->Lock(0, bytes, &p, 0) != D3D_OK || p == nullptr) {
        vb->Release();
        return nullptr;
    }
    std::memcpy(p, vertices, bytes);
    vb->Unlock();
    return vb;
}

} // namespace

void CGraphicsRecording::Play(float x, float y, float z)
{
    if (g_Device == nullptr) return;
    // Vertices still pending in the batch are drawn first, under the old world matrix and texture.
    GraphicsFlush();
    SMatrix saved, translation, world;
    GR_D3D_GetMatrix(MATRIX_WORLD, &saved);
    Matrix_Identity(translation);
    // The offset goes into the translation row and is then combined with the saved world matrix.
    translation.m[12] = x;
    translation.m[13] = y;
    translation.m[14] = z;
    Matrix_Multiply(world, translation, saved);
    GR_D3D_SetMatrix(MATRIX_WORLD, world);
    GR_MarkVisibleAreaDirty();
    const bool repeat = GR_GetTextureRepeat();
    GR_SetTextureRepeat(true);
    // The draws below go straight to the device, so the pending render states must be applied
    // first.
    g_RenderStates.Flush();
    TexturesM_SetTexture(g_BatchTextureStage, m_DeviceTexture);

    static const D3DPRIMITIVETYPE kinds[3] = {D3DPT_TRIANGLELIST, D3DPT_LINELIST, D3DPT_POINTLIST};
    static const int per[3] = {3, 2, 1};
    for (int k = 0; k < 3; ++k) {
        SRecordedList& l = m_Lists[k];
        if (l.vertices == nullptr) continue;
        if (l.buffer == nullptr) {
            // The buffer is sized to exactly count vertices.
            Reserve(l, -1);
            l.buffer = CreateVertexBuffer(l.vertices, l.count);
            if (l.buffer == nullptr) continue;
        }
        // Record keeps only whole lines and triangles, so this division leaves no remainder.
        const uint32_t primitives = (uint32_t)(l.count / per[k]);
        if (primitives == 0) continue;
        g_Device->SetStreamSource(0, l.buffer, 0, kVertexBytes);
        g_Device->SetFVF(kModelFVF);
        g_Device->DrawPrimitive(kinds[k], 0, primitives);
        ++g_DrawCallCount;
    }
    // The device's stream and layout changed behind the batch.
    g_BatchPrimKind = -1;
    g_BatchNoAppend = 1;

    // The caller's repeat setting and world matrix come back.
    GR_SetTextureRepeat(repeat);
    GR_D3D_SetMatrix(MATRIX_WORLD, saved);
    GR_MarkVisibleAreaDirty();
}
