// Vertex formats: layouts that scripts describe element by element. A
// finished format lives in a table under an id (its slot with bit 24 set),
// knows its stride and owns the device's vertex declaration for it; the
// vertex batch and the vertex buffers look formats up by id.
#pragma once

#include <cstdint>

class IDirect3DVertexDeclaration9;

constexpr int32_t VERTEX_FORMAT_ID_FLAG = 0x1000000;
constexpr int VERTEX_FORMAT_MAX_ELEMENTS = 32;

// Element types (sizes 4, 8, 12, 16, 4, 4) and usages 1..14.
enum eVertexType : int32_t {
    VT_FLOAT1 = 1,
    VT_FLOAT2 = 2,
    VT_FLOAT3 = 3,
    VT_FLOAT4 = 4,
    VT_COLOUR = 5,
    VT_UBYTE4 = 6,
};
enum eVertexUsage : int32_t {
    VU_POSITION = 1,
    VU_COLOUR = 2,
    VU_NORMAL = 3,
    VU_TEXCOORD = 4,
    VU_LAST = 14,
};

struct SVertexFormatElement {
    int32_t offset;
    int32_t type;
    int32_t usage;
    uint32_t bit;
};

class CVertexFormat {
public:
    // Appends an element after the others; returns the new stride.
    int32_t AddElement(int32_t type, int32_t usage, uint32_t bit);
    // Makes the device declaration (nothing without a device); false when
    // the device refuses it.
    bool CreateDeclaration();
    void ReleaseDeclaration();

    int32_t m_ID = 0;
    int32_t m_NumElements = 0;
    SVertexFormatElement* m_Elements = nullptr;
    IDirect3DVertexDeclaration9* m_Declaration = nullptr;
    uint32_t m_ElementMask = 0;
    int32_t m_Stride = 0;
};

// Bytes of an element type; 0 for a type outside 1..6.
int32_t VertexFormat_TypeSize(int32_t type);

// The format with this id, or null (not a format id, outside the table, or
// an emptied slot).
CVertexFormat* VertexFormat_Get(int32_t id);
// Places the format in the lowest empty slot (or a new one) and gives it
// that slot's id.
CVertexFormat* VertexFormat_Register(CVertexFormat* format);
// Empties every slot holding the format and frees it (and its elements).
void VertexFormat_Destroy(CVertexFormat* format);
// Releases every declaration, destroys every format and frees the table.
void VertexFormat_FreeAll();
// VertexFormat_FreeAll, and a format still being built is dropped.
void VertexFormat_Reset();

extern CVertexFormat** g_VertexFormats;
extern int32_t g_VertexFormatCount;
extern CVertexFormat* g_VertexFormatBuilding;
extern uint32_t g_VertexFormatNextBit;
