// Values and records of the device layer. They carry the Direct3D 9 numbers
// the graphics engine was written against, so the engine's state tables
// (blend factors, compare functions, primitive kinds, vertex layout codes)
// pass through unchanged and are translated to OpenGL inside the layer.
#pragma once

#include <cstdint>

// Results are signed 32-bit values: D3D_OK is zero, and every error code below has its top bit
// set, so each is negative once cast.
typedef int32_t HRESULT;
typedef uint32_t D3DCOLOR;

constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_INVALIDCALL = (HRESULT)0x8876086Cu;
constexpr HRESULT D3DERR_NOTAVAILABLE = (HRESULT)0x8876086Au;
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = (HRESULT)0x8876017Cu;
constexpr HRESULT D3DERR_DEVICELOST = (HRESULT)0x88760868u;
constexpr HRESULT D3DERR_DEVICENOTRESET = (HRESULT)0x88760869u;

// Primitive kinds.
enum D3DPRIMITIVETYPE : int32_t {
    // The numbering starts at 1, so 0 is no primitive kind.
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// Flexible vertex format bits.
constexpr uint32_t D3DFVF_XYZ = 0x002;
// XYZRHW is a position already in pixels with 1/w, the form that the fixed-function program's
// pre-transformed path reads.
constexpr uint32_t D3DFVF_XYZRHW = 0x004;
constexpr uint32_t D3DFVF_NORMAL = 0x010;
constexpr uint32_t D3DFVF_DIFFUSE = 0x040;
constexpr uint32_t D3DFVF_TEX1 = 0x100;

// Vertex declarations: one element per attribute of stream 0, ended by an
// element with stream 0xFF and type D3DDECLTYPE_UNUSED.
enum D3DDECLTYPE : uint8_t {
    // UNUSED (17) is the type code of the ending element only.
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_UNUSED = 17,
};
// D3DX_AttributeSlot sends POSITION and POSITIONT index 0 to attribute 0, NORMAL to 1, COLOR 0 and
// 1 to 2 and 11, TEXCOORD 0 to 7 to 3 to 10, BLENDWEIGHT, BLENDINDICES, TANGENT and BINORMAL to 12
// to 15. PSIZE, TESSFACTOR, FOG, DEPTH and SAMPLE get no slot.
enum D3DDECLUSAGE : uint8_t {
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_PSIZE = 4,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_TESSFACTOR = 8,
    D3DDECLUSAGE_POSITIONT = 9,
    D3DDECLUSAGE_COLOR = 10,
    D3DDECLUSAGE_FOG = 11,
    D3DDECLUSAGE_DEPTH = 12,
    D3DDECLUSAGE_SAMPLE = 13,
};
constexpr uint8_t D3DDECLMETHOD_DEFAULT = 0;
struct D3DVERTEXELEMENT9 {
    uint16_t Stream;
    uint16_t Offset;
    uint8_t Type;
    uint8_t Method;
    uint8_t Usage;
    uint8_t UsageIndex;
};
// Two 16-bit fields and four 8-bit fields make 2 + 2 + 1 + 1 + 1 + 1 = 8 bytes, with no room for
// padding.
static_assert(sizeof(D3DVERTEXELEMENT9) == 8, "the declaration element's layout");
constexpr D3DVERTEXELEMENT9 D3DDECL_END = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

// Clear flags.
constexpr uint32_t D3DCLEAR_TARGET = 1;
// Clear flags are single bits and combine with |, so target and depth together are 3.
constexpr uint32_t D3DCLEAR_ZBUFFER = 2;
constexpr uint32_t D3DCLEAR_STENCIL = 4;

// Render states (the numbers the device takes).
enum D3DRENDERSTATETYPE : int32_t {
    // The numbers are sparse. The largest named state, 171, fits within the D3DRS_COUNT entries of
    // the state array.
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
};
constexpr int D3DRS_COUNT = 256; // size of the device's state array

enum D3DBLEND : int32_t {
    // Numbered from 1 in order, so D3DBLEND_ZERO is 1 and D3DBLEND_INVSRCCOLOR2 is 17.
    D3DBLEND_ZERO = 1, D3DBLEND_ONE, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR,
    D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA,
    D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHASAT,
    D3DBLEND_BOTHSRCALPHA, D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_BLENDFACTOR,
    D3DBLEND_INVBLENDFACTOR, D3DBLEND_SRCCOLOR2, D3DBLEND_INVSRCCOLOR2,
};

enum D3DCMPFUNC : int32_t {
    // Values run 1 to 8 in order, with ALWAYS at 8, and fit the key's 4-bit field. CompareText and
    // the translated pixel shader's alpha test both read these numbers, and 1 (NEVER) fails every
    // fragment in both.
    D3DCMP_NEVER = 1, D3DCMP_LESS, D3DCMP_EQUAL, D3DCMP_LESSEQUAL,
    D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS,
};

// Cull and fill values start at 1, so 0 matches no mode.
enum D3DCULL : int32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DFILLMODE : int32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
// LINEAR is 3. The fixed-function program computes only a linear ramp between fog start and end.
enum D3DFOGMODE : int32_t { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
enum D3DSTENCILOP : int32_t {
    D3DSTENCILOP_KEEP = 1, D3DSTENCILOP_ZERO, D3DSTENCILOP_REPLACE, D3DSTENCILOP_INCRSAT,
    D3DSTENCILOP_DECRSAT, D3DSTENCILOP_INVERT, D3DSTENCILOP_INCR, D3DSTENCILOP_DECR,
};

// Sampler states and their values.
enum D3DSAMPLERSTATETYPE : int32_t {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
};
enum D3DTEXTUREADDRESS : int32_t { D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3 };
enum D3DTEXTUREFILTERTYPE : int32_t { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2 };

// Texture stage states (stage 0 is what the fixed-function path reads).
enum D3DTEXTURESTAGESTATETYPE : int32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
};
enum D3DTEXTUREOP : int32_t {
    // Values 1 to 7 fit the key's 3-bit operation fields, and DISABLE (1) makes the generated
    // stage pass the diffuse colour through.
    D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1 = 2, D3DTOP_SELECTARG2 = 3, D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5, D3DTOP_MODULATE4X = 6, D3DTOP_ADD = 7,
};
// Arguments 0 to 3 fit the key's 2-bit fields, and the generated program reads DIFFUSE and CURRENT
// alike.
constexpr uint32_t D3DTA_DIFFUSE = 0, D3DTA_CURRENT = 1, D3DTA_TEXTURE = 2, D3DTA_TFACTOR = 3;

enum D3DTRANSFORMSTATETYPE : int32_t {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    // D3DTS_WORLD is 256, far from VIEW (2) and PROJECTION (3), so the three do not form one small
    // contiguous range.
    D3DTS_WORLD = 256,
};

constexpr int32_t D3D_FOURCC(char a, char b, char c, char d)
{
    // Packs four characters into one number with the first in the lowest byte. Each character is
    // cast through uint8_t so that a negative char does not spread sign bits into the higher
    // bytes.
    return (int32_t)((uint32_t)(uint8_t)a | (uint32_t)(uint8_t)b << 8 | (uint32_t)(uint8_t)c << 16 |
                     (uint32_t)(uint8_t)d << 24);
}

enum D3DFORMAT : int32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_D32 = 71,
    D3DFMT_D24S8 = 75,
    D3DFMT_D16 = 80,
    D3DFMT_R16F = 111,
    D3DFMT_R32F = 114,
    D3DFMT_DXT1 = D3D_FOURCC('D', 'X', 'T', '1'),
    D3DFMT_DXT2 = D3D_FOURCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = D3D_FOURCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = D3D_FOURCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = D3D_FOURCC('D', 'X', 'T', '5'),
};

enum D3DBACKBUFFER_TYPE : int32_t { D3DBACKBUFFER_TYPE_MONO = 0 };

enum D3DDEVTYPE : int32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };
enum D3DMULTISAMPLE_TYPE : int32_t { D3DMULTISAMPLE_NONE = 0 };
enum D3DSWAPEFFECT : int32_t { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };
enum D3DPOOL : int32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2 };

constexpr HRESULT D3DERR_NOTFOUND = (HRESULT)0x88760866u;

// Usage and lock values are bit flags that combine with |; for example, D3DLOCK_DISCARD |
// D3DLOCK_NOOVERWRITE is 0x3000.
constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
constexpr uint32_t D3DUSAGE_WRITEONLY = 0x8;
constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;
constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
constexpr uint32_t D3DLOCK_DISCARD = 0x2000;
constexpr uint32_t D3DLOCK_READONLY = 0x10;
constexpr uint32_t D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

constexpr uint32_t D3DCREATE_FPU_PRESERVE = 0x02;
constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;

constexpr uint32_t D3DPRASTERCAPS_FOGVERTEX = 0x80;
constexpr uint32_t D3DPRASTERCAPS_FOGTABLE = 0x100;

struct D3DVIEWPORT9 {
    // Origin and size are in pixels, and MinZ and MaxZ bound depth. The fixed-function program
    // takes X, Y, Width and Height as its uViewport to turn pixel positions into clip space.
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};

// Sixteen floats, 64 bytes in all. A GLSL mat4 reading them in this order sees the transpose.
struct D3DMATRIX {
    float m[16]; // row-major; a vertex is a row vector on the left
};

struct D3DRECT {
    // D3DRECT and RECT share one layout of four signed ints, giving two opposite corners.
    int32_t x1, y1, x2, y2;
};

struct RECT {
    int32_t left, top, right, bottom;
};

struct D3DLOCKED_RECT {
    // As in Direct3D, Pitch is the signed byte distance from one row to the next, so rows are
    // stepped by Pitch rather than by width.
    int32_t Pitch;
    void* pBits;
};

struct D3DDISPLAYMODE {
    uint32_t Width, Height, RefreshRate;
    D3DFORMAT Format;
};

// The capabilities the engine reads; the rest of the real record is not kept.
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t RasterCaps;
    uint32_t MaxTextureWidth, MaxTextureHeight;
    uint32_t MaxSimultaneousTextures;
    uint32_t MaxActiveLights;
    uint32_t VertexShaderVersion; // 0xFFFE0300: vertex shader 3.0
    uint32_t PixelShaderVersion;  // 0xFFFF0300: pixel shader 3.0
    uint32_t NumSimultaneousRTs;
    uint32_t MasterAdapterOrdinal;
    uint32_t AdapterOrdinalInGroup;
    uint32_t NumberOfAdaptersInGroup;
};

// A 128-bit identifier in its four fields.
struct D3DGUID {
    // 4 + 2 + 2 + 8 bytes, 16 in all.
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

struct D3DADAPTER_IDENTIFIER9 {
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    // The driver's version: the product and version in the high 32 bits,
    // the sub-version and build in the low 32 bits.
    int64_t DriverVersion;
    // Identifies the adapter and its driver; the same on every run of the
    // same machine.
    D3DGUID DeviceIdentifier;
};

struct D3DPRESENT_PARAMETERS {
    uint32_t BackBufferWidth, BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    uint32_t BackBufferCount;
    int32_t MultiSampleType;
    uint32_t MultiSampleQuality;
    int32_t SwapEffect;
    void* hDeviceWindow;
    int32_t Windowed;
    int32_t EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreen_RefreshRateInHz;
    uint32_t PresentationInterval;
};

struct D3DCOLORVALUE {
    float r, g, b, a;
};
struct D3DVECTOR {
    float x, y, z;
};
// The generated vertex program treats type 0 as an empty slot and 3 as directional, and lights
// every other type from its position within its range.
enum D3DLIGHTTYPE : int32_t { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };
struct D3DLIGHT9 {
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse, Specular, Ambient;
    D3DVECTOR Position, Direction;
    // As in Direct3D, Attenuation0, 1 and 2 are the constant, linear and squared-distance factors
    // of attenuation, and Range is the distance past which a light has no effect.
    float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};
struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
    float Power;
};
