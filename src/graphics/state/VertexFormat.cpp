/*
 * Keeps the runner's vertex formats. A CVertexFormat is built by appending elements with
 * AddElement, which lays them out back to back and tracks the stride and a mask of their bits.
 * CreateDeclaration turns that element list into a device vertex declaration. Formats live in
 * g_VertexFormats, where the first free slot is reused, and each is known by its slot index with
 * VERTEX_FORMAT_ID_FLAG set, which VertexFormat_Get turns back into the format. Reset frees every
 * registered format, then the one still being built, and zeroes the bit counter.
 */
#include "graphics/state/VertexFormat.h"

#include <cstring>

#include "base/MemoryManager.h"
#include "graphics/state/Graphics_DisplayState.h"
#include "graphics/device/D3D9_Device.h"

CVertexFormat** g_VertexFormats = nullptr;
int32_t g_VertexFormatCount = 0;
CVertexFormat* g_VertexFormatBuilding = nullptr;
uint32_t g_VertexFormatNextBit = 0;

namespace {

uint8_t DeclType(int32_t type)
{
    switch (type) {
    case VT_FLOAT2: return D3DDECLTYPE_FLOAT2;
    case VT_FLOAT3: return D3DDECLTYPE_FLOAT3;
    case VT_FLOAT4: return D3DDECLTYPE_FLOAT4;
    case VT_COLOUR: return D3DDECLTYPE_D3DCOLOR;
    case VT_UBYTE4: return D3DDECLTYPE_UBYTE4;
    default: return D3DDECLTYPE_FLOAT1; // VT_FLOAT1, and types never stored
    }
}

// Engine usages 1..14 as device usages (5 and 6, 7 and 8 share one).
constexpr uint8_t kDeclUsage[VU_LAST + 1] = {
    D3DDECLUSAGE_POSITION,    // (0: not a usage)
    D3DDECLUSAGE_POSITION,    D3DDECLUSAGE_COLOR,    D3DDECLUSAGE_NORMAL,     D3DDECLUSAGE_TEXCOORD,
    D3DDECLUSAGE_BLENDWEIGHT, D3DDECLUSAGE_BLENDWEIGHT, D3DDECLUSAGE_TANGENT, D3DDECLUSAGE_TANGENT,
    D3DDECLUSAGE_BINORMAL,    D3DDECLUSAGE_TESSFACTOR, D3DDECLUSAGE_POSITIONT, D3DDECLUSAGE_FOG,
    D3DDECLUSAGE_DEPTH,       D3DDECLUSAGE_SAMPLE,
};

} // namespace

int32_t VertexFormat_TypeSize(int32_t type)
{
    switch (type) {
    case VT_FLOAT1: return 4;
    case VT_FLOAT2: return 8;
    case VT_FLOAT3: return 12;
    case VT_FLOAT4: return 16;
    case VT_COLOUR:
    case VT_UBYTE4: return 4;
    default: return 0;
    }
}

int32_t CVertexFormat::AddElement(int32_t type, int32_t usage, uint32_t bit)
{
    // The element array grows by one for each call, through the memory manager.
    m_Elements = static_cast<SVertexFormatElement*>(
        MemoryManager_Realloc(m_Elements, sizeof(SVertexFormatElement) * (size_t)(m_NumElements + 1)));
    int32_t offset = 0;
    // The offset is the sum of the earlier elements' sizes. For example, FLOAT3, COLOUR, FLOAT2
    // get offsets 0, 12 and 16 and a stride of 24.
    for (int i = 0; i < m_NumElements; ++i) offset += VertexFormat_TypeSize(m_Elements[i].type);
    SVertexFormatElement& e = m_Elements[m_NumElements++];
    e.offset = offset;
    e.type = type;
    e.usage = usage;
    e.bit = bit;
    m_ElementMask |= bit;
    m_Stride = offset + VertexFormat_TypeSize(type);
    return m_Stride;
}

bool CVertexFormat::CreateDeclaration()
{
    // Any earlier declaration is released first, so calling this again rebuilds the declaration
    // from the current elements.
    ReleaseDeclaration();
    if (g_Device == nullptr) return false;
    auto* decl = static_cast<D3DVERTEXELEMENT9*>(
        MemoryManager_Alloc(sizeof(D3DVERTEXELEMENT9) * (size_t)(m_NumElements + 1)));
    int usageCount[VU_LAST + 1] = {};
    for (int i = 0; i < m_NumElements; ++i) {
        const SVertexFormatElement& e = m_Elements[i];
        // A usage outside 1 to VU_LAST is declared as a position of index 0 and is not counted.
        const bool known = e.usage >= 1 && e.usage <= VU_LAST;
        decl[i].Stream = 0;
        decl[i].Offset = (uint16_t)e.offset;
        decl[i].Type = DeclType(e.type);
        decl[i].Method = D3DDECLMETHOD_DEFAULT;
        decl[i].Usage = known ? kDeclUsage[e.usage] : (uint8_t)D3DDECLUSAGE_POSITION;
        // Counted per engine usage: two elements of usages 5 and 6 are both
        // blend weights of index 0.
        decl[i].UsageIndex = known ? (uint8_t)usageCount[e.usage]++ : 0;
    }
    // The array has room for one element past the last, which holds the end marker the device
    // needs.
    decl[m_NumElements] = D3DDECL_END;
    const HRESULT hr = g_Device->CreateVertexDeclaration(decl, &m_Declaration);
    MemoryManager_Free(decl);
    // On failure the field is reset to null, so the result and the field agree.
    if (hr != D3D_OK) m_Declaration = nullptr;
    return m_Declaration != nullptr;
}

void CVertexFormat::ReleaseDeclaration()
{
    if (m_Declaration) m_Declaration->Release();
    m_Declaration = nullptr;
}

CVertexFormat* VertexFormat_Get(int32_t id)
{
    // Only ids at or above VERTEX_FORMAT_ID_FLAG are looked up; the index is the id with that flag
    // cleared, and a freed slot gives null.
    if (id < VERTEX_FORMAT_ID_FLAG) return nullptr;
    const int32_t index = id & ~VERTEX_FORMAT_ID_FLAG;
    if (index < 0 || index >= g_VertexFormatCount) return nullptr;
    return g_VertexFormats[index];
}

CVertexFormat* VertexFormat_Register(CVertexFormat* format)
{
    if (format == nullptr) return nullptr;
    int slot = 0;
    while (slot < g_VertexFormatCount && g_VertexFormats[slot] != nullptr) ++slot;
    if (slot == g_VertexFormatCount) {
        g_VertexFormats = static_cast<CVertexFormat**>(
            MemoryManager_Realloc(g_VertexFormats, sizeof(CVertexFormat*) * (size_t)(g_VertexFormatCount + 1)));
        ++g_VertexFormatCount;
    }
    g_VertexFormats[slot] = format;
    format->m_ID = slot | VERTEX_FORMAT_ID_FLAG;
    return format;
}

void VertexFormat_Destroy(CVertexFormat* format)
{
    if (format == nullptr) return;
    // Every slot holding the format is emptied, so ids that pointed there now give null from
    // VertexFormat_Get.
    for (int i = 0; i < g_VertexFormatCount; ++i)
        if (g_VertexFormats[i] == format) g_VertexFormats[i] = nullptr;
    format->ReleaseDeclaration();
    MemoryManager_Free(format->m_Elements);
    delete format;
}

void VertexFormat_FreeAll()
{
    for (int i = 0; i < g_VertexFormatCount; ++i)
        if (CVertexFormat* f = g_VertexFormats[i]) VertexFormat_Destroy(f);
    MemoryManager_Free(g_VertexFormats);
    g_VertexFormats = nullptr;
    g_VertexFormatCount = 0;
}

void VertexFormat_Reset()
{
    // The format still being built is not in the registry, so it is freed separately here.
    VertexFormat_FreeAll();
    if (g_VertexFormatBuilding) {
        MemoryManager_Free(g_VertexFormatBuilding->m_Elements);
        delete g_VertexFormatBuilding;
    }
    g_VertexFormatBuilding = nullptr;
    g_VertexFormatNextBit = 0;
}
