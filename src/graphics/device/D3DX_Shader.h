// Shader compilation of the device layer, shaped after the D3DX calls the
// engine uses: HLSL source (Direct3D 9 style: sampler2D, tex2D, COLOR and
// TEXCOORD semantics) is compiled by glslang's HLSL front end to SPIR-V and
// turned into GLSL 330 by SPIRV-Cross. The result is a code buffer holding
// the GLSL text and the shader's constants, and a constant table that
// describes the constants as Direct3D 9 registers:
// - float, float vectors and float matrices take float4 registers, one per
//   scalar or vector, one per column (column_major, the default) or per row
//   (row_major) of a matrix, one per element and column/row of an array;
// - int uniforms take int4 registers, bool uniforms bool registers;
// - samplers take sampler registers, the one named by register(sN) or else
//   the lowest free one in declaration order.
// Registers are numbered upward from 0 in declaration order within each set.
// The device reads the constants out of its register files when it draws,
// so writes behave as register writes do (a float4 written with one value
// keeps the value in x and 0 in y, z, w).
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/device/D3D9_Types.h"

class IDirect3DDevice9;

enum D3DXREGISTER_SET : int32_t {
    D3DXRS_BOOL = 0,
    D3DXRS_INT4 = 1,
    D3DXRS_FLOAT4 = 2,
    D3DXRS_SAMPLER = 3,
};
enum D3DXPARAMETER_CLASS : int32_t {
    D3DXPC_SCALAR = 0,
    D3DXPC_VECTOR = 1,
    D3DXPC_MATRIX_ROWS = 2,
    D3DXPC_MATRIX_COLUMNS = 3,
    D3DXPC_OBJECT = 4,
    D3DXPC_STRUCT = 5,
};
enum D3DXPARAMETER_TYPE : int32_t {
    D3DXPT_VOID = 0,
    D3DXPT_BOOL = 1,
    D3DXPT_INT = 2,
    D3DXPT_FLOAT = 3,
    D3DXPT_SAMPLER2D = 12,
    D3DXPT_SAMPLERCUBE = 14,
};

struct D3DXCONSTANT_DESC {
    const char* Name;
    D3DXREGISTER_SET RegisterSet;
    uint32_t RegisterIndex;
    uint32_t RegisterCount;
    D3DXPARAMETER_CLASS Class;
    D3DXPARAMETER_TYPE Type;
    uint32_t Rows;
    uint32_t Columns;
    uint32_t Elements;
    uint32_t StructMembers;
    uint32_t Bytes;
    const void* DefaultValue;
};

// Handles of constants; null is "none".
typedef const char* D3DXHANDLE;

// Register file sizes of the two stages.
constexpr uint32_t D3DX_VS_FLOAT_REGISTERS = 256;
constexpr uint32_t D3DX_PS_FLOAT_REGISTERS = 224;
constexpr uint32_t D3DX_INT_REGISTERS = 16;
constexpr uint32_t D3DX_BOOL_REGISTERS = 16;
constexpr uint32_t D3DX_SAMPLER_REGISTERS = 16;

class ID3DXBuffer {
public:
    void* GetBufferPointer() { return m_Data; }
    uint32_t GetBufferSize() const { return m_Size; }
    uint32_t Release();

    // A buffer holding a copy of `size` bytes (a NUL is kept after them).
    static ID3DXBuffer* Create(const void* data, uint32_t size);

private:
    ID3DXBuffer() = default;
    ~ID3DXBuffer();
    uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_RefCount = 1;
};

// The constants of one compiled shader (top-level constants only).
class ID3DXConstantTable {
public:
    // The index-th constant below `parent` (only null parents: top level),
    // or null past the last one.
    D3DXHANDLE GetConstant(D3DXHANDLE parent, uint32_t index);
    D3DXHANDLE GetConstantByName(D3DXHANDLE parent, const char* name);
    // Fills one description; `count` in: room, out: 1.
    HRESULT GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc, uint32_t* count);
    uint32_t GetConstantCount() const { return m_Count; }
    uint32_t Release();

    // A table of `count` constants; the names are copied.
    static ID3DXConstantTable* Create(const D3DXCONSTANT_DESC* constants, const char* const* names, uint32_t count);

private:
    ID3DXConstantTable() = default;
    ~ID3DXConstantTable();
    D3DXCONSTANT_DESC* m_Constants = nullptr; // names owned
    uint32_t m_Count = 0;
    uint32_t m_RefCount = 1;
};

// "vs_3_0" and "ps_3_0": the profiles of the device.
const char* D3DXGetVertexShaderProfile(IDirect3DDevice9* device);
const char* D3DXGetPixelShaderProfile(IDirect3DDevice9* device);

// Compiles `length` bytes of HLSL with the entry point `entry` for the stage
// the profile names ("vs_..." or "ps_..."). Defines and include handlers
// are not supported (pass null). On success `code` holds the compiled shader
// for CreateVertexShader / CreatePixelShader and `table` its constants.
// `messages` receives the compiler's errors and warnings whenever it has
// any, whatever the result. Returns D3D_OK, or a failure code.
HRESULT D3DXCompileShader(const char* source, uint32_t length, const void* defines, void* include, const char* entry,
                          const char* profile, uint32_t flags, ID3DXBuffer** code, ID3DXBuffer** messages,
                          ID3DXConstantTable** table);

// A compile may be served from the user's cache folder, where successful
// translations are kept between runs. The driver has the last word on a kept
// translation: the device takes the origin of a code buffer that came from
// there when it makes a shader of it, and when the driver refuses the text
// (it does not compile, or the shader's pair does not link) it has the
// shader translated afresh.
struct SD3DXCacheOrigin;

// The origin of a code buffer that D3DXCompileShader made out of a kept
// translation, handed over to the caller (who frees it with
// D3DX_FreeCacheOrigin); null for any other buffer, and the second time.
SD3DXCacheOrigin* D3DX_TakeCacheOrigin(const void* code);
void D3DX_FreeCacheOrigin(SD3DXCacheOrigin* origin);
// Deletes the kept file of `origin`, translates its source afresh and keeps
// the new translation. Returns the new code buffer, or null when the fresh
// translation fails, has messages, or has constants other than the kept one
// (whose table the caller already holds).
ID3DXBuffer* D3DX_TranslateAfresh(const SD3DXCacheOrigin* origin);

// ---------------------------------------------------------------------------
// The compiled form inside a code buffer (read by the device).

// One constant as the device binds it: its GLSL uniform name, where its
// values live in the register files and how they are laid out.
struct SD3DXBinding {
    char name[96];         // GLSL uniform name ("fw_PSConstants.u_time", "fw_BaseTexture")
    int32_t registerSet;   // D3DXREGISTER_SET
    uint32_t registerIndex;
    uint32_t registerCount;
    uint32_t elements;     // array length, 1 for a single value
    uint32_t glColumns;    // GLSL matrix columns (1 for scalars and vectors)
    uint32_t glRows;       // GLSL vector size (components per column)
    uint32_t baseType;     // 0 float, 1 int, 2 uint (bools), 3 sampler
    uint32_t transposed;   // matrix registers hold GLSL rows (1) or columns (0)
};

struct SD3DXCode {
    uint32_t magic; // D3DX_CODE_MAGIC
    uint32_t vertex; // 1 vertex shader, 0 pixel shader
    uint32_t bindingCount;
    uint32_t textLength; // GLSL text after the bindings, NUL-terminated
    // SD3DXBinding bindings[bindingCount]; char text[textLength + 1];
};
constexpr uint32_t D3DX_CODE_MAGIC = 0x48535746u; // "FWSH"

// Vertex attribute slots the device binds by declaration usage; a vertex
// shader's inputs are placed at these locations by their semantics.
// Returns -1 for a usage the device does not feed.
int D3DX_AttributeSlot(int usage, int usageIndex);
