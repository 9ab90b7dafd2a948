/*
 * Emulates a Direct3D 9 device on an OpenGL 3.3 core context created through SDL. The device keeps
 * Direct3D render, sampler and stage states, transforms, lights, material and shader registers in
 * its SImpl; states with a direct GL counterpart are applied when set, and the rest are read at
 * each draw, where PrepareDraw builds or reuses a fixed-function GLSL program keyed on those
 * states, or links the set vertex and pixel shader pair, before DrawPrimitive sends the arrays.
 * Vertex buffers and textures keep CPU copies that locks hand out and unlocks upload, while render
 * targets live on the device and are read back when locked. Every framebuffer is stored top-down,
 * so Direct3D rows and pixel positions go to GL unchanged until Present flips them into the
 * window. The objects are reference-counted and delete themselves when their count reaches zero.
 */
#include "graphics/device/D3D9_Device.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Checksum.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "graphics/device/D3D9_FixedFunction.h"
#include "graphics/device/D3DX_Shader.h"
#include "graphics/device/GL_Functions.h"

// Counted once for each DrawPrimitive call that reaches the driver, however many parts the call is
// split into; nothing here resets it.
int64_t g_D3D9_DrawCalls = 0;

namespace {


// Set by D3D9_SimulateDeviceLostOnce and consumed by the next TestCooperativeLevel, which then
// reports the device as needing a reset once.
bool s_SimulateLostOnce = false;
// Counts fixed-function programs that linked, over every device; read through D3D9_ProgramCount.
int s_ProgramCount = 0;
int s_MaxSamples = 4;          // known once a context exists
// Replaced by CreateDevice with the driver's limit, capped there at 16384; texture and target
// creation refuse larger sizes, and both caps queries report it.
uint32_t s_MaxTextureSize = 8192;

// Sampler stages (shaders reach 16; the fixed-function stages are 8).
constexpr int MAX_STAGES = 16;
// Reported as MaxSimultaneousTextures; PrepareDraw puts only stage 0's states into the
// fixed-function key.
constexpr int FIXED_FUNCTION_STAGES = 8;
// Vertex attribute slots the declarations can feed (D3DX_AttributeSlot).
constexpr int ATTRIBUTE_SLOTS = 16;
// Sizes of the per-stage sampler and stage state tables; the Set and Get calls refuse a state type
// at or above them.
constexpr int SAMPLER_STATES = 14;
constexpr int STAGE_STATES = 33;

// Distance (in pixels) by which the sample point may be moved right of and
// below the Direct3D pixel centre, to decide centres lying exactly on an edge.
// Mesa's rasteriser, drawing into our top-down framebuffers with the y flip
// above, already decides them by the top-left rule (the render tests check
// this pixel by pixel), so no nudge is applied. A driver with another tie
// rule can be corrected with small multiples of 1/256 here (x larger than y).
constexpr float TIE_BREAK_X = 0.0f;
constexpr float TIE_BREAK_Y = 0.0f;

// Row-major product a x b, as Direct3D's row vectors use it: Multiply(out, world, view) transforms
// by world first, then view. The result is built in r before the copy, so out may be a or b.
void Multiply(float* out, const float* a, const float* b)
{
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                           a[i * 4 + 3] * b[3 * 4 + j];
    std::memcpy(out, r, sizeof r);
}

void Identity(float* m)
{
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Unknown values give GL_ONE; the second-source factors map to the first source's, and the two
// "both" factors are handled in ApplyBlend.
GLenum BlendFactor(uint32_t v)
{
    switch (v) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    case D3DBLEND_SRCCOLOR2: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR2: return GL_ONE_MINUS_SRC_COLOR;
    default: return GL_ONE;
    }
}

// D3DCMP_ALWAYS and any unknown value both give GL_ALWAYS.
GLenum CompareFunc(uint32_t v)
{
    switch (v) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// Direct3D's saturating INCRSAT and DECRSAT become GL's clamping INCR and DECR, and its wrapping
// INCR and DECR become the GL _WRAP ops; KEEP and unknown values keep.
GLenum StencilOp(uint32_t v)
{
    switch (v) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// Float render states (fog start and end) are kept as their bit patterns in the uint32 state
// table; these two move between the forms by copying the bytes.
float AsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// 0xAARRGGBB to red, green, blue, alpha floats in 0..1: 0x80FF0000 gives (1, 0, 0, 128 / 255).
void ColourToFloats(D3DCOLOR c, float* out)
{
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

// Returns 0 after logging the driver's message when the text does not compile; ProgramFor treats 0
// as a failed stage.
GLuint CompileStage(GLenum kind, const std::string& source)
{
    GLuint s = fwglCreateShader(kind);
    const char* text = source.c_str();
    fwglShaderSource(s, 1, &text, nullptr);
    fwglCompileShader(s);
    GLint ok = 0;
    fwglGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        fwglGetShaderInfoLog(s, sizeof log, nullptr, log);
        g_DebugConsole->Output("Fixed-function shader failed to compile: %s\n", log);
        fwglDeleteShader(s);
        return 0;
    }
    return s;
}

// A fixed-function program and its uniform locations, looked up once after linking; a uniform the
// generated text lacks has location -1, which GL ignores on upload and some checks below test for.
struct SProgram {
    GLuint program = 0;
    GLint wvp, wv, viewport, shift, texFactor, alphaRef, fogColour, fogRange, texture0;
    GLint globalAmbient, matDiffuse, matAmbient, matEmissive;
    GLint lightType, lightDiffuse, lightAmbient, lightPosition, lightDirection, lightAttenuation;
};

// A linked pair of shaders and where each of their constants lives in it.
struct SShaderProgram {
    GLuint program = 0;
    // -1 when the linked pair does not declare these device uniforms; PrepareShaderDraw then skips
    // them.
    GLint shift = -1, alphaFunc = -1, alphaRef = -1;
    // One location per binding of each shader, in the order of the shader's bindings array, which
    // UploadBinding walks in step.
    std::vector<GLint> vsLocations, psLocations;
    uint64_t uploaded = 0; // constant generation last sent
};

} // namespace

// Adds no members, so an array allocated as SBinding has SD3DXBinding's layout and BuildStage can
// copy bindings straight into it.
struct SBinding : SD3DXBinding {};

// Everything the device keeps between calls; the device's methods reach it through m, and the
// objects it points at hold a reference from it where the setters AddRef them.
struct IDirect3DDevice9::SImpl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint vao = 0;
    // Back buffer: a framebuffer of our own, stored top-down, its colour a
    // texture (colour) and its depth a renderbuffer. With multisampling,
    // drawing goes to msFbo and is resolved into fbo.
    GLuint fbo = 0, colour = 0, depth = 0;
    // All zero without multisampling; BindTargets, ResolveBackBuffer and the back buffer surface
    // test msFbo to choose the framebuffer drawn into.
    GLuint msFbo = 0, msColour = 0, msDepth = 0;
    // Only BeginScene and EndScene read or set it; DrawPrimitive does not check it.
    bool inScene = false;

    // Render targets: surfaces bound at slots 0..3 and the depth-stencil
    // surface. While they are the back buffer's own, drawing goes to its
    // framebuffer; otherwise to targetFbo with the surfaces attached.
    GLuint targetFbo = 0, blitRead = 0, blitDraw = 0;
    // Each filled slot holds a reference. Slot 0 is set to the back buffer by Reset and
    // SetRenderTarget refuses to empty it.
    IDirect3DSurface9* rt[4] = {};
    IDirect3DSurface9* ds = nullptr;
    // Surfaces naming the back buffer's GL objects, kept across resets and pointed at the new
    // storage by CreateBackBuffer; backDepth is dropped by Reset when there is no automatic depth
    // buffer.
    IDirect3DSurface9* backColour = nullptr;
    IDirect3DSurface9* backDepth = nullptr;

    // Indexed by D3DRENDERSTATETYPE; float-valued states hold bit patterns (see AsFloat).
    uint32_t rs[D3DRS_COUNT] = {};
    uint32_t samp[MAX_STAGES][SAMPLER_STATES] = {};
    uint32_t tss[MAX_STAGES][STAGE_STATES] = {};
    // GL sampler objects bound to units 0..15 when the device is created, so the Direct3D sampler
    // states belong to the stage, not to the texture bound there.
    GLuint samplers[MAX_STAGES] = {};
    // Each filled stage holds a reference to its texture.
    IDirect3DTexture9* textures[MAX_STAGES] = {};

    // Row-major, as SetTransform receives them.
    float world[16], view[16], proj[16];
    float worldView[16], worldViewProj[16];
    // Set by SetTransform and DefaultStates; PrepareDraw recomputes the two products only then.
    bool matricesDirty = true;

    // Also limits Clear and feeds the viewport and pixel-shift uniforms.
    D3DVIEWPORT9 viewport{};

    D3DLIGHT9 lights[FixedFunction::MAX_LIGHTS] = {};
    bool lightOn[FixedFunction::MAX_LIGHTS] = {};
    D3DMATERIAL9 material{};

    // SetFVF drops the declaration and SetVertexDeclaration zeroes fvf, so one of the two
    // describes the vertices.
    uint32_t fvf = 0;
    IDirect3DVertexDeclaration9* declaration = nullptr; // replaces fvf when set
    IDirect3DVertexBuffer9* stream = nullptr;
    // As given to SetStreamSource; a stride of 0 makes DrawPrimitive refuse to draw.
    uint32_t streamOffset = 0, streamStride = 0;
    // What the vertex array currently points at, so unchanged layouts are not set again.
    GLuint boundBuffer = 0;
    // These start values match no stream layout, so the first BindVertexLayout always sets the
    // arrays; Reset puts boundFvf back to force the same.
    uint32_t boundFvf = 0xFFFFFFFF, boundOffset = 0xFFFFFFFF, boundStride = 0;
    IDirect3DVertexDeclaration9* boundDeclaration = nullptr;
    // Vertices drawn since the driver was last handed its queued work.
    uint32_t verticesSinceFlush = 0;

    // Keyed by the fixed-function key bits; a key whose program failed stays here with program 0,
    // so it is not built again.
    std::unordered_map<uint32_t, SProgram> programs;
    SProgram* current = nullptr;
    // 0xFFFFFFFF stands for no program bound, so the next fixed-function draw binds one.
    uint32_t currentKey = 0xFFFFFFFF;

    // Shaders: the pair set, the register files of both stages, and the
    // linked programs by pair (vertex serial << 32 | pixel serial).
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    // The shader constant register files: Set*ShaderConstant* copy into them, and
    // PrepareShaderDraw sends the bound pair's constants from them.
    float vsF[D3DX_VS_FLOAT_REGISTERS][4] = {};
    float psF[D3DX_PS_FLOAT_REGISTERS][4] = {};
    int32_t vsI[D3DX_INT_REGISTERS][4] = {};
    int32_t psI[D3DX_INT_REGISTERS][4] = {};
    int32_t vsB[D3DX_BOOL_REGISTERS] = {};
    int32_t psB[D3DX_BOOL_REGISTERS] = {};
    // Raised by every constant write; a program whose uploaded value differs sends its constants
    // again. It starts at 1 so a new program, at 0, always sends them once.
    uint64_t constantGeneration = 1;
    std::unordered_map<uint64_t, SShaderProgram> shaderPrograms;
    SShaderProgram* currentShader = nullptr;
    // Shaders created by this device and not yet destroyed; the device's destructor detaches them
    // so their own destructors skip the device.
    std::vector<IDirect3DShader9*> liveShaders;
    // The last shader pair's link message; cleared when a pair links.
    std::string linkError;
};

uint32_t IDirect3DUnknown9::Release()
{
    // Deletes the object when its count reaches zero and returns what is left, so the pointer must
    // not be used after a 0.
    uint32_t left = --m_RefCount;
    if (left == 0) delete this;
    return left;
}

// ---------------------------------------------------------------------------
// Vertex buffers

IDirect3DVertexBuffer9::~IDirect3DVertexBuffer9()
{
    // The entry point is tested as well as the name, so a buffer can be destroyed when no GL
    // functions were loaded.
    if (m_Buffer != 0 && fwglDeleteBuffers != nullptr) fwglDeleteBuffers(1, &m_Buffer);
    MemoryManager_Free(m_Shadow);
}

HRESULT IDirect3DVertexBuffer9::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags)
{
    // An offset equal to the size is accepted and gives an empty lock, which Unlock then skips.
    if (data == nullptr || offset > m_Size) return D3DERR_INVALIDCALL;
    // Size 0 or a range past the end locks the rest of the buffer: size 1000, offset 900 and size
    // 200 lock 100 bytes.
    if (size == 0 || offset + size > m_Size) size = m_Size - offset;
    m_LockOffset = offset;
    m_LockSize = size;
    m_LockFlags = flags;
    m_Locked = true;
    *data = m_Shadow + offset;
    return D3D_OK;
}

HRESULT IDirect3DVertexBuffer9::Unlock()
{
    // Writes the locked range from the CPU copy into the GL buffer, in one of three ways chosen by
    // the lock flags.
    if (!m_Locked) return D3DERR_INVALIDCALL;
    m_Locked = false;
    // An empty lock sends nothing.
    if (m_LockSize == 0) return D3D_OK;
    fwglBindBuffer(GL_ARRAY_BUFFER, m_Buffer);
    // After the storage is replaced only the locked range is written into it, by the BufferSubData
    // at the end.
    if (m_LockFlags & D3DLOCK_DISCARD) {
        // New storage: draws still reading the old contents keep theirs.
        // (Measured on llvmpipe: writing the old storage in place, mapped or
        // not, made every frame wait for the rasteriser.)
        fwglBufferData(GL_ARRAY_BUFFER, m_Size, nullptr, (m_Usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    } else if (m_LockFlags & D3DLOCK_NOOVERWRITE) {
        // The caller promises that no draw in flight reads this range, so
        // it is written without waiting for the driver.
        void* dst = fwglMapBufferRange(GL_ARRAY_BUFFER, m_LockOffset, m_LockSize,
                                       GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        // If mapping fails or the unmap reports the contents lost, the range is sent by
        // BufferSubData instead.
        if (dst != nullptr) {
            std::memcpy(dst, m_Shadow + m_LockOffset, m_LockSize);
            if (fwglUnmapBuffer(GL_ARRAY_BUFFER)) return D3D_OK;
        }
    }
    fwglBufferSubData(GL_ARRAY_BUFFER, m_LockOffset, m_LockSize, m_Shadow + m_LockOffset);
    return D3D_OK;
}

HRESULT IDirect3DVertexBuffer9::UnlockWritten(uint32_t bytesWritten)
{
    // Shrinks the upload to what was written: a 4096-byte lock with 96 bytes written sends 96
    // bytes from the lock offset. A count above the lock size leaves it as it is.
    if (m_Locked && bytesWritten < m_LockSize) m_LockSize = bytesWritten;
    return Unlock();
}

// ---------------------------------------------------------------------------
// Textures

namespace {

// How a Direct3D texture format lies in memory and in GL.
struct STextureFormat {
    GLenum internal, format, type; // type 0: a compressed format
    uint32_t pixelBytes;           // bytes per pixel, or per 4 x 4 block when compressed
    // Compressed formats use block rows, depth formats cannot be locked, and red-only formats get
    // the swizzle in CreateTexture.
    bool compressed, depth, redOnly;
};

// False for every format not listed; texture and surface calls refuse those.
bool FindTextureFormat(D3DFORMAT f, STextureFormat* out)
{
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        // 0xAARRGGBB words are B, G, R, A bytes in memory. The unsized
        // internal format lets the driver keep them in that order (Mesa does;
        // for GL_RGBA8 it picks R, G, B, A), which is the order of the back
        // buffer and of the window: uploads, read-backs and copies between
        // surfaces, the back buffer and the window then move bytes as they are
        // instead of converting each pixel in a shader pass.
        *out = {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false, false};
        return true;
    case D3DFMT_A4R4G4B4:
        // A in bits 12-15 down to B in bits 0-3: GL's reversed 4-4-4-4 BGRA.
        *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, false, false};
        return true;
    case D3DFMT_R16F: *out = {GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false, false, true}; return true;
    case D3DFMT_R32F: *out = {GL_R32F, GL_RED, GL_FLOAT, 4, false, false, true}; return true;
    case D3DFMT_D32:
        *out = {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, false, true, false};
        return true;
    case D3DFMT_D24S8:
        // Depth in the top 24 bits, stencil in the low 8, as GL's 24_8.
        *out = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, true, false};
        return true;
    // DXT2 and DXT4 hold premultiplied colours in the blocks of DXT3 and DXT5;
    // sampling gives the stored values either way.
    case D3DFMT_DXT1: *out = {0x83F1 /* RGBA S3TC DXT1 */, 0, 0, 8, true, false, false}; return true;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: *out = {0x83F2 /* RGBA S3TC DXT3 */, 0, 0, 16, true, false, false}; return true;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: *out = {0x83F3 /* RGBA S3TC DXT5 */, 0, 0, 16, true, false, false}; return true;
    default: return false;
    }
}

// Row pitch of a level in bytes (pixel rows, or rows of blocks), and the
// number of such rows.
uint32_t LevelPitch(const STextureFormat& f, uint32_t width)
{
    // DXT1 at width 10 has 3 blocks of 8 bytes, a pitch of 24; A8R8G8B8 at width 10 has 40.
    return f.compressed ? ((width + 3) / 4) * f.pixelBytes : width * f.pixelBytes;
}
// Height 10 gives 3 block rows when compressed, 10 pixel rows otherwise.
uint32_t LevelRows(const STextureFormat& f, uint32_t height) { return f.compressed ? (height + 3) / 4 : height; }

// The formats a render target may have: every colour format OpenGL 3.3 must
// be able to draw into among those the device knows.
bool RenderTargetFormat(D3DFORMAT f)
{
    // Depth and block-compressed formats are excluded.
    return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_A4R4G4B4 || f == D3DFMT_R16F ||
           f == D3DFMT_R32F;
}

} // namespace

IDirect3DTexture9::~IDirect3DTexture9()
{
    if (m_Texture != 0 && fwglDeleteTextures != nullptr) fwglDeleteTextures(1, &m_Texture);
    MemoryManager_Free(m_Data);
}

bool IDirect3DTexture9::EnsureData()
{
    // Render targets are created without a CPU copy, so the first lock or UpdateTexture allocates
    // one of m_DataSize bytes.
    if (m_Data == nullptr) m_Data = static_cast<uint8_t*>(MemoryManager_Alloc(m_DataSize));
    return m_Data != nullptr;
}

HRESULT IDirect3DTexture9::LockRect(uint32_t level, D3DLOCKED_RECT* locked, const D3DRECT* rect, uint32_t flags)
{
    STextureFormat f;
    // One level may be locked at a time, and depth formats are never locked.
    if (level >= m_Levels || locked == nullptr || m_LockedLevel >= 0 || !FindTextureFormat(m_Format, &f) || f.depth)
        return D3DERR_INVALIDCALL;
    const int32_t w = (int32_t)LevelWidth(level), h = (int32_t)LevelHeight(level);
    D3DRECT r{0, 0, w, h};
    if (rect != nullptr) {
        // Right and bottom are exclusive; empty or reversed rectangles are refused.
        if (rect->x1 < 0 || rect->y1 < 0 || rect->x2 > w || rect->y2 > h || rect->x1 >= rect->x2 ||
            rect->y1 >= rect->y2)
            return D3DERR_INVALIDCALL;
        // Blocks are locked whole.
        if (f.compressed && (rect->x1 % 4 || rect->y1 % 4 || (rect->x2 % 4 && rect->x2 != w) ||
                             (rect->y2 % 4 && rect->y2 != h)))
            return D3DERR_INVALIDCALL;
        r = *rect;
    }
    if (!EnsureData()) return D3DERR_OUTOFVIDEOMEMORY;
    m_LockRect = r;
    m_LockedLevel = (int32_t)level;
    const uint32_t pitch = m_LevelPitch[level];
    locked->Pitch = (int32_t)pitch;
    // For compressed formats the rectangle is found in whole blocks: y1 = 8 starts at block row 2.
    const size_t row = f.compressed ? (size_t)r.y1 / 4 : (size_t)r.y1;
    const size_t column = f.compressed ? (size_t)r.x1 / 4 * f.pixelBytes : (size_t)r.x1 * f.pixelBytes;
    // The pointer is into the CPU copy at the rectangle's first pixel, with the level's pitch
    // between rows.
    locked->pBits = m_Data + m_LevelOffset[level] + row * pitch + column;
    return D3D_OK;
}

namespace {

// Binds a texture on unit 0 for an upload and puts back what was bound
// there when it goes: unit 0 is stage 0, whose binding the device's stage
// cache (SetTexture) believes it knows.
class ScopedTextureBind {
public:
    // Binds on whatever unit is active; SetTexture always leaves unit 0 active afterwards, which
    // is what makes this unit 0.
    explicit ScopedTextureBind(GLuint texture)
    {
        fwglGetIntegerv(GL_TEXTURE_BINDING_2D, &m_Old);
        fwglBindTexture(GL_TEXTURE_2D, texture);
    }
    ~ScopedTextureBind() { fwglBindTexture(GL_TEXTURE_2D, (GLuint)m_Old); }
    ScopedTextureBind(const ScopedTextureBind&) = delete;
    ScopedTextureBind& operator=(const ScopedTextureBind&) = delete;

private:
    GLint m_Old = 0;
};

} // namespace

// Sends a level of the CPU copy to the GL texture; system-memory textures (no GL name) and depth
// formats send nothing.
void IDirect3DTexture9::UploadLevel(uint32_t level, const D3DRECT* rect)
{
    if (m_Texture == 0) return;
    STextureFormat f;
    if (!FindTextureFormat(m_Format, &f) || f.depth) return;
    const uint32_t w = LevelWidth(level), h = LevelHeight(level);
    ScopedTextureBind bind(m_Texture);
    const uint8_t* bytes = m_Data + m_LevelOffset[level];
    if (f.compressed) {
        // The whole level: block rows do not follow an unpack row length.
        fwglCompressedTexSubImage2D(GL_TEXTURE_2D, (GLint)level, 0, 0, (GLsizei)w, (GLsizei)h, f.internal,
                                    (GLsizei)(m_LevelPitch[level] * LevelRows(f, h)), bytes);
        return;
    }
    const D3DRECT r = rect ? *rect : D3DRECT{0, 0, (int32_t)w, (int32_t)h};
    // The CPU rows are the level's full width, so the row length lets a sub-rectangle skip to its
    // next row, and alignment 1 allows rows that are not multiples of four bytes; both go back to
    // GL's defaults after.
    fwglPixelStorei(GL_UNPACK_ROW_LENGTH, (GLint)w);
    fwglPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    fwglTexSubImage2D(GL_TEXTURE_2D, (GLint)level, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1, f.format, f.type,
                      bytes + (size_t)r.y1 * m_LevelPitch[level] + (size_t)r.x1 * f.pixelBytes);
    fwglPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    fwglPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

HRESULT IDirect3DTexture9::UnlockRect(uint32_t level)
{
    if (m_LockedLevel < 0 || level != (uint32_t)m_LockedLevel) return D3DERR_INVALIDCALL;
    m_LockedLevel = -1;
    // Only the locked rectangle is sent; a lock without a rectangle covered the whole level.
    UploadLevel(level, &m_LockRect);
    return D3D_OK;
}

// Accepted and ignored: each UnlockRect already sends what was locked.
HRESULT IDirect3DTexture9::AddDirtyRect(const RECT*) { return D3D_OK; }

uint32_t IDirect3DTexture9::SetPriority(uint32_t priority)
{
    const uint32_t old = m_Priority;
    m_Priority = priority;
    return old;
}

HRESULT IDirect3DTexture9::GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface)
{
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= m_Levels) return D3DERR_INVALIDCALL;
    STextureFormat f;
    if (!FindTextureFormat(m_Format, &f)) return D3DERR_INVALIDCALL;
    auto* s = new IDirect3DSurface9();
    s->m_Texture = this;
    // A new surface is made on every call and the caller owns its one reference; the surface's
    // destructor releases the texture.
    AddRef(); // the surface keeps its texture alive
    s->m_Level = level;
    s->m_Width = LevelWidth(level);
    s->m_Height = LevelHeight(level);
    s->m_Format = m_Format;
    s->m_Depth = f.depth;
    // Only D32 attaches as depth alone; D24S8 attaches as depth and stencil.
    s->m_DepthOnly = m_Format == D3DFMT_D32;
    *surface = s;
    return D3D_OK;
}

IDirect3DSurface9::~IDirect3DSurface9()
{
    // Only a renderbuffer the surface made is deleted; the back buffer's surfaces name storage
    // that FreeBackBuffer deletes.
    if (m_OwnsRenderbuffer && m_Renderbuffer != 0 && fwglDeleteRenderbuffers != nullptr)
        fwglDeleteRenderbuffers(1, &m_Renderbuffer);
    if (m_Texture != nullptr) m_Texture->Release();
    MemoryManager_Free(m_LockData);
}

namespace {

// Reads a level of a texture as the device holds it (what was drawn into
// it) through a framebuffer of its own; the bindings in use stay as they are.
void ReadTextureLevel(GLuint texture, uint32_t level, uint32_t width, uint32_t height, const STextureFormat& f,
                      uint8_t* out)
{
    GLint oldRead = 0;
    fwglGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldRead);
    GLuint fbo = 0;
    fwglGenFramebuffers(1, &fbo);
    fwglBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    fwglFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, (GLint)level);
    fwglReadBuffer(GL_COLOR_ATTACHMENT0);
    // Rows packed without padding into out; GL's default alignment of 4 is restored after.
    fwglPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Rows are stored top-down, so row 0 read here is the Direct3D top row.
    fwglReadPixels(0, 0, (GLsizei)width, (GLsizei)height, f.format, f.type, out);
    fwglPixelStorei(GL_PACK_ALIGNMENT, 4);
    fwglBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)oldRead);
    fwglDeleteFramebuffers(1, &fbo);
}

// Clears level 0 of a new render target to transparent black on the device,
// through a framebuffer of its own: what a target holds before anything is
// drawn into it. The draw binding stays as it is; the colour write mask goes
// back to the render state's (the scissor test is off outside Clear, and
// Clear sets its own colour).
void ClearTextureLevel(GLuint texture, uint32_t colourWrite)
{
    GLint oldDraw = 0;
    fwglGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &oldDraw);
    GLuint fbo = 0;
    fwglGenFramebuffers(1, &fbo);
    fwglBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    fwglFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    fwglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    fwglClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    fwglClear(GL_COLOR_BUFFER_BIT);
    // The mask bits are red 1, green 2, blue 4, alpha 8, as D3DRS_COLORWRITEENABLE holds them.
    fwglColorMask(colourWrite & 1, (colourWrite >> 1) & 1, (colourWrite >> 2) & 1, (colourWrite >> 3) & 1);
    fwglBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)oldDraw);
    fwglDeleteFramebuffers(1, &fbo);
}

} // namespace

HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags)
{
    // Surfaces without a texture (the back buffer, multisampled targets, depth-stencil surfaces)
    // and depth surfaces are refused.
    if (locked == nullptr || m_Locked || m_Texture == nullptr || m_Depth) return D3DERR_INVALIDCALL;
    RECT r{0, 0, (int32_t)m_Width, (int32_t)m_Height};
    if (rect != nullptr) {
        if (rect->left < 0 || rect->top < 0 || rect->right > (int32_t)m_Width || rect->bottom > (int32_t)m_Height ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        r = *rect;
    }
    // Two paths: a plain texture's level is locked in its CPU copy, while a render target's level
    // is read back from the device into a buffer of the surface's own.
    if (!m_Texture->m_RenderTarget) {
        // The texture's own copy of the level.
        const D3DRECT dr{r.left, r.top, r.right, r.bottom};
        const HRESULT hr = m_Texture->LockRect(m_Level, locked, rect ? &dr : nullptr, flags);
        m_Locked = hr == D3D_OK;
        return hr;
    }
    STextureFormat f;
    if (!FindTextureFormat(m_Format, &f) || f.compressed) return D3DERR_INVALIDCALL;
    // The read-back rows are packed, so the pitch is width times pixel size.
    const size_t pitch = (size_t)m_Width * f.pixelBytes;
    // Allocated once and reused by later locks.
    if (m_LockData == nullptr) m_LockData = static_cast<uint8_t*>(MemoryManager_Alloc(pitch * m_Height));
    // The whole level is read on every lock, even for a small rectangle, so the rest of the buffer
    // matches the device too.
    ReadTextureLevel(m_Texture->m_Texture, m_Level, m_Width, m_Height, f, m_LockData);
    m_LockRect = r;
    m_LockFlags = flags;
    m_Locked = true;
    locked->Pitch = (int32_t)pitch;
    locked->pBits = m_LockData + (size_t)r.top * pitch + (size_t)r.left * f.pixelBytes;
    return D3D_OK;
}

HRESULT IDirect3DSurface9::UnlockRect()
{
    if (!m_Locked) return D3DERR_INVALIDCALL;
    m_Locked = false;
    // A plain texture's lock ends in its own UnlockRect, which uploads the rectangle.
    if (!m_Texture->m_RenderTarget) return m_Texture->UnlockRect(m_Level);
    // A read-only lock writes nothing back.
    if (m_LockFlags & D3DLOCK_READONLY) return D3D_OK;
    STextureFormat f;
    // The format was already checked by LockRect.
    FindTextureFormat(m_Format, &f);
    ScopedTextureBind bind(m_Texture->m_Texture);
    fwglPixelStorei(GL_UNPACK_ROW_LENGTH, (GLint)m_Width);
    fwglPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const RECT& r = m_LockRect;
    fwglTexSubImage2D(GL_TEXTURE_2D, (GLint)m_Level, r.left, r.top, r.right - r.left, r.bottom - r.top, f.format,
                      f.type, m_LockData + ((size_t)r.top * m_Width + (size_t)r.left) * f.pixelBytes);
    fwglPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    fwglPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Device

IDirect3DDevice9::~IDirect3DDevice9()
{
    if (m == nullptr) return;
    if (m->context != nullptr) {
        // Made current first so that every GL object below is deleted in this device's context.
        SDL_GL_MakeCurrent(m->window, m->context);
        for (int i = 0; i < MAX_STAGES; ++i)
            if (m->textures[i]) m->textures[i]->Release();
        if (m->stream) m->stream->Release();
        if (m->declaration) m->declaration->Release();
        for (auto*& t : m->rt)
            if (t) t->Release(), t = nullptr;
        if (m->ds) m->ds->Release();
        if (m->backColour) m->backColour->Release();
        if (m->backDepth) m->backDepth->Release();
        // GL ignores name 0 in a delete, so framebuffers never made need no test.
        GLuint extra[3] = {m->targetFbo, m->blitRead, m->blitDraw};
        fwglDeleteFramebuffers(3, extra);
        for (auto& p : m->programs) fwglDeleteProgram(p.second.program);
        for (auto& p : m->shaderPrograms) fwglDeleteProgram(p.second.program);
        if (m->vs) m->vs->Release();
        if (m->ps) m->ps->Release();
        // Shaders the engine still holds lose their GL objects with the context.
        for (IDirect3DShader9* sh : m->liveShaders) {
            if (sh->m_Shader) fwglDeleteShader(sh->m_Shader);
            sh->m_Shader = 0;
            sh->m_Device = nullptr;
        }
        fwglDeleteSamplers(MAX_STAGES, m->samplers);
        fwglDeleteVertexArrays(1, &m->vao);
        // The back buffer goes before the context that owns it.
        FreeBackBuffer();
        SDL_GL_DeleteContext(m->context);
    }
    delete m;
}

namespace {

// Puts the state tables, transforms, lights and material back to Direct3D's defaults; the matching
// GL state is applied afterwards by Reset.
void DefaultStates(IDirect3DDevice9::SImpl* m, bool depthBuffer)
{
    std::memset(m->rs, 0, sizeof m->rs);
    // Depth testing starts on only when the device has an automatic depth buffer.
    m->rs[D3DRS_ZENABLE] = depthBuffer ? 1 : 0;
    m->rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    // PrepareDraw treats only value 1 as flat shading, so this default keeps FLAT out of the key.
    m->rs[D3DRS_SHADEMODE] = 2;
    m->rs[D3DRS_ZWRITEENABLE] = 1;
    m->rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m->rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m->rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    m->rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    m->rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    m->rs[D3DRS_FOGSTART] = FloatBits(0.0f);
    m->rs[D3DRS_FOGEND] = FloatBits(1.0f);
    m->rs[D3DRS_STENCILFAIL] = m->rs[D3DRS_STENCILZFAIL] = m->rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    m->rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    m->rs[D3DRS_STENCILMASK] = m->rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    m->rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    m->rs[D3DRS_LIGHTING] = 1;
    // All four channels writable.
    m->rs[D3DRS_COLORWRITEENABLE] = 0xF;
    m->rs[D3DRS_BLENDOP] = 1;
    for (int s = 0; s < MAX_STAGES; ++s) {
        m->samp[s][D3DSAMP_ADDRESSU] = m->samp[s][D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        m->samp[s][D3DSAMP_MAGFILTER] = m->samp[s][D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        m->samp[s][D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        // Only stage 0 starts enabled, modulating texture by the current colour; alpha takes the
        // texture's.
        m->tss[s][D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        m->tss[s][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        m->tss[s][D3DTSS_COLORARG2] = D3DTA_CURRENT;
        m->tss[s][D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        m->tss[s][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        m->tss[s][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    }
    Identity(m->world);
    Identity(m->view);
    Identity(m->proj);
    m->matricesDirty = true;
    std::memset(m->lights, 0, sizeof m->lights);
    std::memset(m->lightOn, 0, sizeof m->lightOn);
    std::memset(&m->material, 0, sizeof m->material);
}

} // namespace

bool IDirect3DDevice9::CreateBackBuffer()
{
    const GLsizei w = (GLsizei)m_Params.BackBufferWidth, h = (GLsizei)m_Params.BackBufferHeight;
    // Any automatic depth format other than D16 gets 24-bit depth with 8-bit stencil.
    const bool stencilDepth = m_Params.AutoDepthStencilFormat != D3DFMT_D16;
    const GLenum depthFormat = stencilDepth ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT16;
    const GLenum depthAttach = stencilDepth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;

    fwglGenFramebuffers(1, &m->fbo);
    // The colour is a texture in the surfaces' format (FindTextureFormat):
    // stored in the window's byte order, the present copies it to the window
    // row for row and the application surface reaches it the same way. A
    // renderbuffer would get R, G, B, A storage and a converting pass each.
    fwglGenTextures(1, &m->colour);
    {
        ScopedTextureBind bind(m->colour);
        // One level, so the colour texture is complete without mipmaps.
        fwglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        fwglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    }
    fwglBindFramebuffer(GL_FRAMEBUFFER, m->fbo);
    fwglFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m->colour, 0);
    if (m_Params.EnableAutoDepthStencil) {
        fwglGenRenderbuffers(1, &m->depth);
        fwglBindRenderbuffer(GL_RENDERBUFFER, m->depth);
        fwglRenderbufferStorage(GL_RENDERBUFFER, depthFormat, w, h);
        fwglFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttach, GL_RENDERBUFFER, m->depth);
    }
    // Returns false at the first incomplete framebuffer, leaving what was made for FreeBackBuffer.
    if (fwglCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;

    const int samples = m_Params.MultiSampleType;
    if (samples >= 2) {
        fwglGenFramebuffers(1, &m->msFbo);
        fwglGenRenderbuffers(1, &m->msColour);
        fwglBindRenderbuffer(GL_RENDERBUFFER, m->msColour);
        // The multisampled colour is a GL_RGBA8 renderbuffer; ResolveBackBuffer's blit writes it
        // into the colour texture.
        fwglRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
        fwglBindFramebuffer(GL_FRAMEBUFFER, m->msFbo);
        fwglFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m->msColour);
        if (m_Params.EnableAutoDepthStencil) {
            fwglGenRenderbuffers(1, &m->msDepth);
            fwglBindRenderbuffer(GL_RENDERBUFFER, m->msDepth);
            fwglRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depthFormat, w, h);
            fwglFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttach, GL_RENDERBUFFER, m->msDepth);
        }
        if (fwglCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    }
    // The back buffer's surfaces name its current storage.
    if (m->backColour == nullptr) m->backColour = new IDirect3DSurface9();
    // Multisampled: the surface names the renderbuffer drawn into; otherwise it names the colour
    // texture, which AttachSurface prefers when it is set.
    m->backColour->m_Renderbuffer = m->msColour;
    m->backColour->m_ColourTexture = m->msColour != 0 ? 0 : m->colour;
    m->backColour->m_Width = (uint32_t)w, m->backColour->m_Height = (uint32_t)h;
    m->backColour->m_Samples = samples >= 2 ? samples : 0;
    if (m_Params.EnableAutoDepthStencil) {
        if (m->backDepth == nullptr) m->backDepth = new IDirect3DSurface9();
        m->backDepth->m_Renderbuffer = m->msDepth != 0 ? m->msDepth : m->depth;
        m->backDepth->m_Width = (uint32_t)w, m->backDepth->m_Height = (uint32_t)h;
        m->backDepth->m_Samples = samples >= 2 ? samples : 0;
        m->backDepth->m_Depth = true;
        // A D16 depth buffer attaches without stencil.
        m->backDepth->m_DepthOnly = !stencilDepth;
    }
    return true;
}

void IDirect3DDevice9::AttachSurface(uint32_t fbo, uint32_t attachment, IDirect3DSurface9* surface)
{
    // Leaves fbo bound to GL_FRAMEBUFFER; callers bind what they need afterwards.
    fwglBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (surface == nullptr) {
        fwglFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
        fwglFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
    } else if (surface->m_Texture != nullptr) {
        // The other kind of attachment is cleared first, so an attachment point never holds a
        // texture and a renderbuffer at once.
        fwglFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
        fwglFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, surface->m_Texture->m_Texture,
                                 (GLint)surface->m_Level);
    } else if (surface->m_ColourTexture != 0) {
        fwglFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
        fwglFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, surface->m_ColourTexture, 0);
    } else {
        // Depth-stencil surfaces get their storage on first attachment, with the sample count
        // chosen at creation.
        if (surface->m_PendingStorage != 0) {
            fwglBindRenderbuffer(GL_RENDERBUFFER, surface->m_Renderbuffer);
            const GLsizei w = (GLsizei)surface->m_Width, h = (GLsizei)surface->m_Height;
            if (surface->m_Samples)
                fwglRenderbufferStorageMultisample(GL_RENDERBUFFER, surface->m_Samples, surface->m_PendingStorage, w, h);
            else
                fwglRenderbufferStorage(GL_RENDERBUFFER, surface->m_PendingStorage, w, h);
            surface->m_PendingStorage = 0;
        }
        fwglFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
        fwglFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, surface->m_Renderbuffer);
    }
}

void IDirect3DDevice9::BindTargets()
{
    // Only back buffer surfaces set (or no depth when the back buffer has none): the back buffer's
    // framebuffer, multisampled when there is one.
    const bool backOnly = m->rt[0] == m->backColour && !m->rt[1] && !m->rt[2] && !m->rt[3] &&
                          (m->ds == m->backDepth || (m->backDepth == nullptr && m->ds == nullptr));
    if (backOnly) {
        fwglBindFramebuffer(GL_FRAMEBUFFER, m->msFbo != 0 ? m->msFbo : m->fbo);
        return;
    }
    // Otherwise one shared framebuffer is rebuilt from every slot on each call.
    if (m->targetFbo == 0) fwglGenFramebuffers(1, &m->targetFbo);
    GLenum buffers[4];
    int n = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        AttachSurface(m->targetFbo, GL_COLOR_ATTACHMENT0 + i, m->rt[i]);
        // Empty slots become GL_NONE and n reaches the last filled slot: targets at 0 and 2 give
        // {C0, NONE, C2, NONE} and n = 3.
        buffers[i] = m->rt[i] ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        if (m->rt[i]) n = (int)i + 1;
    }
    // A depth-stencil renderbuffer carries both; a 16-bit one only depth.
    AttachSurface(m->targetFbo, GL_DEPTH_STENCIL_ATTACHMENT, nullptr);
    if (m->ds != nullptr)
        AttachSurface(m->targetFbo, m->ds->m_DepthOnly ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT, m->ds);
    fwglBindFramebuffer(GL_FRAMEBUFFER, m->targetFbo);
    fwglDrawBuffers(n, buffers);
}

void IDirect3DDevice9::FreeBackBuffer()
{
    // Unbinds first, then deletes; names are zeroed so a second call deletes nothing. The back
    // buffer surfaces keep the old names until CreateBackBuffer points them at new storage.
    GLuint fbos[2] = {m->fbo, m->msFbo};
    GLuint rbs[3] = {m->depth, m->msColour, m->msDepth};
    fwglBindFramebuffer(GL_FRAMEBUFFER, 0);
    fwglDeleteFramebuffers(2, fbos);
    fwglDeleteRenderbuffers(3, rbs);
    fwglDeleteTextures(1, &m->colour);
    m->fbo = m->colour = m->depth = m->msFbo = m->msColour = m->msDepth = 0;
}

void IDirect3DDevice9::ResolveBackBuffer()
{
    // Without multisampling the colour texture is already what was drawn.
    if (m->msFbo == 0) return;
    const GLint w = (GLint)m_Params.BackBufferWidth, h = (GLint)m_Params.BackBufferHeight;
    fwglBindFramebuffer(GL_READ_FRAMEBUFFER, m->msFbo);
    fwglBindFramebuffer(GL_DRAW_FRAMEBUFFER, m->fbo);
    fwglBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The blit changed the read and draw bindings, so the targets are bound again.
    BindTargets();
}

HRESULT IDirect3DDevice9::TestCooperativeLevel()
{
    // Only the simulated loss is ever reported, and only once per request.
    if (s_SimulateLostOnce) {
        s_SimulateLostOnce = false;
        return D3DERR_DEVICENOTRESET;
    }
    return D3D_OK;
}

void D3D9_SimulateDeviceLostOnce() { s_SimulateLostOnce = true; }

int D3D9_ProgramCount() { return s_ProgramCount; }

HRESULT IDirect3DDevice9::Reset(D3DPRESENT_PARAMETERS* params)
{
    if (params == nullptr || params->BackBufferWidth == 0 || params->BackBufferHeight == 0)
        return D3DERR_INVALIDCALL;
    // Refused before anything is freed, so the current back buffer stays.
    if (params->MultiSampleType > s_MaxSamples) return D3DERR_NOTAVAILABLE;
    SDL_GL_MakeCurrent(m->window, m->context);
    // Freed before m_Params changes; CreateBackBuffer reads the new parameters.
    FreeBackBuffer();
    m_Params = *params;
    const bool created = CreateBackBuffer();
    // After a reset the back buffer and its depth buffer are the targets.
    for (auto*& t : m->rt)
        if (t) t->Release(), t = nullptr;
    if (m->ds) m->ds->Release();
    m->ds = nullptr;
    // The new parameters have no automatic depth buffer, so its surface goes as well.
    if (!m_Params.EnableAutoDepthStencil && m->backDepth) m->backDepth->Release(), m->backDepth = nullptr;
    m->rt[0] = m->backColour;
    // The slot and the backColour field each hold a reference to the same surface.
    if (m->rt[0]) m->rt[0]->AddRef();
    m->ds = m->backDepth;
    if (m->ds) m->ds->AddRef();
    if (!created) {
        FreeBackBuffer();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    BindTargets();
    // D3DPRESENT_INTERVAL_IMMEDIATE swaps without waiting (interval 0); every other value waits
    // for one refresh.
    SDL_GL_SetSwapInterval(params->PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    // A reset brings every state back to its default, as the engine expects.
    DefaultStates(m, params->EnableAutoDepthStencil != 0);
    for (int i = 0; i < MAX_STAGES; ++i) {
        // Releases any texture held and pushes each stage's default sampler states to GL, which
        // SetSamplerState would skip as unchanged.
        SetTexture(i, nullptr);
        ApplySampler(i);
    }
    D3DVIEWPORT9 vp{0, 0, params->BackBufferWidth, params->BackBufferHeight, 0.0f, 1.0f};
    SetViewport(&vp);
    ApplyBlend();
    ApplyDepth();
    ApplyStencil();
    // GL state matching the defaults just set: blending off, back faces culled for D3DCULL_CCW,
    // all channels writable, solid fill.
    fwglDisable(GL_BLEND);
    fwglEnable(GL_CULL_FACE);
    fwglCullFace(GL_BACK);
    fwglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    fwglPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Forces the next draw to choose a program and set the vertex arrays again.
    m->currentKey = 0xFFFFFFFF;
    m->boundFvf = 0xFFFFFFFF;
    m->inScene = false;
    // A new back buffer starts opaque black with the far depth.
    Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::BeginScene()
{
    // Only pairs BeginScene with EndScene; nothing else depends on it.
    if (m->inScene) return D3DERR_INVALIDCALL;
    m->inScene = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::EndScene()
{
    if (!m->inScene) return D3DERR_INVALIDCALL;
    m->inScene = false;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::Present(const void*, const void*, void*, const void*)
{
    // The multisample resolve comes first so the colour texture holds the frame.
    ResolveBackBuffer();
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(m->window, &ww, &wh);
    const GLint bw = (GLint)m_Params.BackBufferWidth, bh = (GLint)m_Params.BackBufferHeight;
    // A drawable of zero size (a hidden or minimised window) gets no copy and no swap. A 640 x 480
    // back buffer into a 1280 x 960 window is filtered linearly; equal sizes copy pixel for pixel.
    if (ww > 0 && wh > 0) {
        // The back buffer is stored top-down; the window's rows run bottom-up
        // in GL's terms, so the rows are given reversed. A driver that keeps
        // the window top-down in memory (Mesa does) then copies them as they
        // lie, without a pass over the pixels, when the formats agree.
        fwglBindFramebuffer(GL_READ_FRAMEBUFFER, m->fbo);
        fwglBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        fwglBlitFramebuffer(0, 0, bw, bh, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT,
                            (ww == bw && wh == bh) ? GL_NEAREST : GL_LINEAR);
        SDL_GL_SwapWindow(m->window);
    }
    // The blit bound the window's framebuffer, so the targets are bound again.
    BindTargets();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR colour, float z,
                                uint32_t stencil)
{
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
    // Depth and stencil are cleared only when a depth-stencil surface is set.
    if ((flags & D3DCLEAR_ZBUFFER) && m->ds != nullptr) mask |= GL_DEPTH_BUFFER_BIT;
    if ((flags & D3DCLEAR_STENCIL) && m->ds != nullptr) mask |= GL_STENCIL_BUFFER_BIT;
    // Nothing left to clear: success without touching GL state.
    if (mask == 0) return D3D_OK;
    float c[4];
    ColourToFloats(colour, c);
    fwglClearColor(c[0], c[1], c[2], c[3]);
    fwglClearDepth(z);
    fwglClearStencil((GLint)stencil);
    // A clear is limited to the viewport and ignores the write masks.
    fwglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    fwglDepthMask(GL_TRUE);
    fwglStencilMask(0xFFFFFFFFu);
    fwglEnable(GL_SCISSOR_TEST);
    const D3DVIEWPORT9& v = m->viewport;
    auto clearRect = [&](int x1, int y1, int x2, int y2) {
        x1 = std::max(x1, (int)v.X);
        y1 = std::max(y1, (int)v.Y);
        x2 = std::min(x2, (int)(v.X + v.Width));
        y2 = std::min(y2, (int)(v.Y + v.Height));
        // A viewport of (0, 0, 640, 480) and a rectangle of (600, 400, 700, 500) clear (600, 400)
        // to (640, 480); rectangles outside the viewport clear nothing.
        if (x1 >= x2 || y1 >= y2) return;
        fwglScissor(x1, y1, x2 - x1, y2 - y1);
        fwglClear(mask);
    };
    // Without rectangles the whole viewport is cleared.
    if (count == 0 || rects == nullptr)
        clearRect((int)v.X, (int)v.Y, (int)(v.X + v.Width), (int)(v.Y + v.Height));
    else
        for (uint32_t i = 0; i < count; ++i) clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    // The scissor test is off everywhere else in the device, and the masks go back to what the
    // render states say.
    fwglDisable(GL_SCISSOR_TEST);
    const uint32_t cw = m->rs[D3DRS_COLORWRITEENABLE];
    fwglColorMask(cw & 1, (cw >> 1) & 1, (cw >> 2) & 1, (cw >> 3) & 1);
    fwglDepthMask(m->rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    fwglStencilMask(m->rs[D3DRS_STENCILWRITEMASK]);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetViewport(const D3DVIEWPORT9* vp)
{
    // A zero-sized viewport is refused and the previous one kept.
    if (vp == nullptr || vp->Width == 0 || vp->Height == 0) return D3DERR_INVALIDCALL;
    m->viewport = *vp;
    // Rows are stored top-down, so the Direct3D y is the OpenGL row as it is.
    fwglViewport((GLint)vp->X, (GLint)vp->Y, (GLsizei)vp->Width, (GLsizei)vp->Height);
    fwglDepthRange(vp->MinZ, vp->MaxZ);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetViewport(D3DVIEWPORT9* vp)
{
    if (vp == nullptr) return D3DERR_INVALIDCALL;
    *vp = m->viewport;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDeviceCaps(D3DCAPS9* caps)
{
    if (caps == nullptr) return D3DERR_INVALIDCALL;
    // Fixed answers, not read from the driver except the texture size; every field not set stays
    // zero.
    std::memset(caps, 0, sizeof *caps);
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->RasterCaps = D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE;
    caps->MaxTextureWidth = caps->MaxTextureHeight = s_MaxTextureSize;
    caps->MaxSimultaneousTextures = FIXED_FUNCTION_STAGES;
    caps->MaxActiveLights = FixedFunction::MAX_LIGHTS;
    caps->VertexShaderVersion = 0xFFFE0300u;
    caps->PixelShaderVersion = 0xFFFF0300u;
    caps->NumSimultaneousRTs = 4;
    caps->NumberOfAdaptersInGroup = 1;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (matrix == nullptr) return D3DERR_INVALIDCALL;
    // Only view, projection and world are kept; other transform types are refused.
    float* dst = state == D3DTS_VIEW ? m->view : state == D3DTS_PROJECTION ? m->proj : state == D3DTS_WORLD ? m->world : nullptr;
    if (dst == nullptr) return D3DERR_INVALIDCALL;
    std::memcpy(dst, matrix->m, sizeof matrix->m);
    // The products are recomputed at the next draw, not here.
    m->matricesDirty = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    const float* src = state == D3DTS_VIEW ? m->view : state == D3DTS_PROJECTION ? m->proj : state == D3DTS_WORLD ? m->world : nullptr;
    if (src == nullptr || matrix == nullptr) return D3DERR_INVALIDCALL;
    std::memcpy(matrix->m, src, sizeof matrix->m);
    return D3D_OK;
}

void IDirect3DDevice9::ApplyBlend()
{
    uint32_t src = m->rs[D3DRS_SRCBLEND], dst = m->rs[D3DRS_DESTBLEND];
    GLenum s = BlendFactor(src), d = BlendFactor(dst);
    // The "both" factors set source and destination together.
    if (src == D3DBLEND_BOTHSRCALPHA) s = GL_SRC_ALPHA, d = GL_ONE_MINUS_SRC_ALPHA;
    else if (src == D3DBLEND_BOTHINVSRCALPHA) s = GL_ONE_MINUS_SRC_ALPHA, d = GL_SRC_ALPHA;
    fwglBlendFunc(s, d);
}

void IDirect3DDevice9::ApplyDepth()
{
    // The three depth states are applied together from the table, so changing any one applies all.
    if (m->rs[D3DRS_ZENABLE] != 0) fwglEnable(GL_DEPTH_TEST);
    else fwglDisable(GL_DEPTH_TEST);
    fwglDepthFunc(CompareFunc(m->rs[D3DRS_ZFUNC]));
    fwglDepthMask(m->rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
}

void IDirect3DDevice9::ApplyStencil()
{
    if (m->rs[D3DRS_STENCILENABLE]) fwglEnable(GL_STENCIL_TEST);
    else fwglDisable(GL_STENCIL_TEST);
    // The reference and masks go as stored; GL uses only as many low bits as the stencil buffer
    // has.
    fwglStencilFunc(CompareFunc(m->rs[D3DRS_STENCILFUNC]), (GLint)m->rs[D3DRS_STENCILREF], m->rs[D3DRS_STENCILMASK]);
    fwglStencilOp(StencilOp(m->rs[D3DRS_STENCILFAIL]), StencilOp(m->rs[D3DRS_STENCILZFAIL]),
                  StencilOp(m->rs[D3DRS_STENCILPASS]));
    fwglStencilMask(m->rs[D3DRS_STENCILWRITEMASK]);
}

HRESULT IDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value)
{
    // Out-of-range states are refused before anything is stored.
    if ((uint32_t)state >= (uint32_t)D3DRS_COUNT) return D3DERR_INVALIDCALL;
    m->rs[state] = value;
    switch (state) {
    case D3DRS_ZENABLE:
    case D3DRS_ZFUNC:
    case D3DRS_ZWRITEENABLE: ApplyDepth(); break;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND: ApplyBlend(); break;
    case D3DRS_ALPHABLENDENABLE:
        // Blending on or off follows the state directly; the factors are kept by ApplyBlend.
        if (value) fwglEnable(GL_BLEND);
        else fwglDisable(GL_BLEND);
        break;
    case D3DRS_CULLMODE:
        // Rows are stored top-down, so a triangle that is clockwise on the
        // screen is counter-clockwise (OpenGL's front) in window coordinates.
        if (value == D3DCULL_CW) fwglEnable(GL_CULL_FACE), fwglCullFace(GL_FRONT);
        else if (value == D3DCULL_CCW) fwglEnable(GL_CULL_FACE), fwglCullFace(GL_BACK);
        else fwglDisable(GL_CULL_FACE);
        break;
    case D3DRS_FILLMODE:
        // Point and wireframe fill map to GL's polygon modes; other values fill.
        fwglPolygonMode(GL_FRONT_AND_BACK, value == D3DFILL_POINT ? GL_POINT : value == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
        break;
    case D3DRS_COLORWRITEENABLE: fwglColorMask(value & 1, (value >> 1) & 1, (value >> 2) & 1, (value >> 3) & 1); break;
    case D3DRS_STENCILENABLE:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK: ApplyStencil(); break;
    default: break; // the rest is read when a draw builds its program and uniforms
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value)
{
    if ((uint32_t)state >= (uint32_t)D3DRS_COUNT || value == nullptr) return D3DERR_INVALIDCALL;
    *value = m->rs[state];
    return D3D_OK;
}

// Sets all of a stage's GL sampler parameters from its table entry.
void IDirect3DDevice9::ApplySampler(uint32_t stage)
{
    const uint32_t* s = m->samp[stage];
    auto address = [](uint32_t v) -> GLint {
        // Clamp and mirror are mapped; every other address mode repeats.
        return v == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : v == D3DTADDRESS_MIRROR ? GL_MIRRORED_REPEAT : GL_REPEAT;
    };
    GLuint smp = m->samplers[stage];
    fwglSamplerParameteri(smp, GL_TEXTURE_WRAP_S, address(s[D3DSAMP_ADDRESSU]));
    fwglSamplerParameteri(smp, GL_TEXTURE_WRAP_T, address(s[D3DSAMP_ADDRESSV]));
    fwglSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, s[D3DSAMP_MAGFILTER] == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    // The mip filter picks between levels (none: level 0 only).
    const bool linear = s[D3DSAMP_MINFILTER] == D3DTEXF_LINEAR;
    GLint minFilter = linear ? GL_LINEAR : GL_NEAREST;
    // A point mip filter with a linear minification filter gives GL_LINEAR_MIPMAP_NEAREST; with no
    // mip filter only level 0 is sampled.
    if (s[D3DSAMP_MIPFILTER] == D3DTEXF_POINT) minFilter = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (s[D3DSAMP_MIPFILTER] == D3DTEXF_LINEAR) minFilter = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    fwglSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, minFilter);
}

HRESULT IDirect3DDevice9::SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value)
{
    if (sampler >= (uint32_t)MAX_STAGES || (uint32_t)type >= (uint32_t)SAMPLER_STATES) return D3DERR_INVALIDCALL;
    // An unchanged value sends nothing to GL.
    if (m->samp[sampler][type] == value) return D3D_OK;
    m->samp[sampler][type] = value;
    ApplySampler(sampler);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* value)
{
    if (sampler >= (uint32_t)MAX_STAGES || (uint32_t)type >= (uint32_t)SAMPLER_STATES || value == nullptr)
        return D3DERR_INVALIDCALL;
    *value = m->samp[sampler][type];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value)
{
    if (stage >= (uint32_t)MAX_STAGES || (uint32_t)type >= (uint32_t)STAGE_STATES) return D3DERR_INVALIDCALL;
    // Stored only: PrepareDraw reads stage 0's operations and arguments when it builds the key.
    m->tss[stage][type] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value)
{
    if (stage >= (uint32_t)MAX_STAGES || (uint32_t)type >= (uint32_t)STAGE_STATES || value == nullptr)
        return D3DERR_INVALIDCALL;
    *value = m->tss[stage][type];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetLight(uint32_t index, const D3DLIGHT9* light)
{
    if (index >= (uint32_t)FixedFunction::MAX_LIGHTS || light == nullptr) return D3DERR_INVALIDCALL;
    // Kept in world space; PrepareDraw moves it into eye space with the view matrix current at the
    // draw.
    m->lights[index] = *light;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::LightEnable(uint32_t index, int32_t enable)
{
    if (index >= (uint32_t)FixedFunction::MAX_LIGHTS) return D3DERR_INVALIDCALL;
    m->lightOn[index] = enable != 0;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetMaterial(const D3DMATERIAL9* material)
{
    if (material == nullptr) return D3DERR_INVALIDCALL;
    m->material = *material;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                             IDirect3DVertexBuffer9** out, void* shared)
{
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (length == 0 || length > 0x7FFFFFF0u) return D3DERR_INVALIDCALL;
    auto* vb = new IDirect3DVertexBuffer9();
    // The CPU copy starts uninitialised; the GL buffer gets storage of the same length with no
    // contents.
    vb->m_Shadow = static_cast<uint8_t*>(MemoryManager_AllocNoClear(length));
    if (vb->m_Shadow == nullptr) {
        vb->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    vb->m_Size = length;
    vb->m_Usage = usage;
    vb->m_FVF = fvf;
    fwglGenBuffers(1, &vb->m_Buffer);
    fwglBindBuffer(GL_ARRAY_BUFFER, vb->m_Buffer);
    fwglBufferData(GL_ARRAY_BUFFER, length, nullptr, (usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    // Only an out-of-memory error fails the call.
    if (fwglGetError() == GL_OUT_OF_MEMORY) {
        vb->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = vb;
    return D3D_OK;
}

bool IDirect3DDevice9::SupportsBlockCompression()
{
    // Block-compressed textures need the S3TC extension; CreateTexture refuses them without it.
    return SDL_GL_ExtensionSupported("GL_EXT_texture_compression_s3tc") == SDL_TRUE;
}

HRESULT IDirect3DDevice9::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                        D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** out, void* shared)
{
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (width == 0 || height == 0 || width > s_MaxTextureSize || height > s_MaxTextureSize) return D3DERR_INVALIDCALL;
    STextureFormat f;
    if (!FindTextureFormat(format, &f)) return D3DERR_INVALIDCALL;
    if (f.compressed && !SupportsBlockCompression()) return D3DERR_NOTAVAILABLE;
    const bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
    // Targets have one level, in a format OpenGL can draw into; a
    // system-memory texture is never drawn with.
    if (renderTarget && !RenderTargetFormat(format)) return D3DERR_INVALIDCALL;
    if (renderTarget && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if (f.depth && pool == D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    // 0 levels: the whole chain down to 1 x 1.
    uint32_t chain = 1;
    while (chain < IDirect3DTexture9::MAX_LEVELS && ((width >> chain) || (height >> chain))) ++chain;
    if (levels == 0 || levels > chain) levels = chain;
    // Targets and depth textures always have a single level.
    if (renderTarget || f.depth) levels = 1;

    auto* t = new IDirect3DTexture9();
    t->m_RenderTarget = renderTarget;
    t->m_Width = width;
    t->m_Height = height;
    t->m_Levels = levels;
    t->m_Format = format;
    t->m_Pool = pool;
    size_t total = 0;
    for (uint32_t l = 0; l < levels; ++l) {
        t->m_LevelOffset[l] = total;
        t->m_LevelPitch[l] = LevelPitch(f, t->LevelWidth(l));
        // Levels lie one after another in one block: a level 0 of 8 x 8 pixels at 4 bytes takes
        // 256 bytes, and level 1 starts at offset 256.
        total += (size_t)t->m_LevelPitch[l] * LevelRows(f, t->LevelHeight(l));
    }
    t->m_DataSize = total;
    // A render target's contents live on the device (it is cleared there
    // below); its CPU copy is made only if it is ever locked.
    if (!f.depth && !renderTarget) {
        t->m_Data = static_cast<uint8_t*>(MemoryManager_Alloc(total));
        if (t->m_Data == nullptr) {
            t->Release();
            return D3DERR_OUTOFVIDEOMEMORY;
        }
    }
    // A system-memory texture has no GL texture; UpdateTexture moves its contents into a
    // default-pool one.
    if (pool == D3DPOOL_SYSTEMMEM) {
        *out = t;
        return D3D_OK;
    }
    fwglGenTextures(1, &t->m_Texture);
    {
        ScopedTextureBind bind(t->m_Texture);
        // The maximum level is the last level made, so the texture is complete with the levels
        // created.
        fwglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)levels - 1);
        if (f.redOnly) {
            // One-channel float formats read as (r, 1, 1, 1).
            fwglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
            fwglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
        }
        fwglPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (uint32_t l = 0; l < levels; ++l) {
            const GLsizei w = (GLsizei)t->LevelWidth(l), h = (GLsizei)t->LevelHeight(l);
            if (f.compressed)
                fwglCompressedTexImage2D(GL_TEXTURE_2D, (GLint)l, f.internal, w, h, 0,
                                         (GLsizei)(t->m_LevelPitch[l] * LevelRows(f, (uint32_t)h)),
                                         t->m_Data + t->m_LevelOffset[l]);
            else
                fwglTexImage2D(GL_TEXTURE_2D, (GLint)l, (GLint)f.internal, w, h, 0, f.format, f.type,
                               t->m_Data ? t->m_Data + t->m_LevelOffset[l] : nullptr);
        }
        fwglPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    if (renderTarget) ClearTextureLevel(t->m_Texture, m->rs[D3DRS_COLORWRITEENABLE]);
    // Catches any error raised by the creation and uploads above; releasing the texture deletes
    // its GL name.
    if (fwglGetError() != GL_NO_ERROR) {
        t->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = t;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::UpdateTexture(IDirect3DTexture9* source, IDirect3DTexture9* dest)
{
    // Only from a system-memory texture to a default-pool one of the same format, size and level
    // count; the destination's CPU copy is made if missing.
    if (source == nullptr || dest == nullptr || source->m_Pool != D3DPOOL_SYSTEMMEM ||
        dest->m_Pool == D3DPOOL_SYSTEMMEM || source->m_Format != dest->m_Format || source->m_Width != dest->m_Width ||
        source->m_Height != dest->m_Height || source->m_Levels != dest->m_Levels || source->m_Data == nullptr ||
        !dest->EnsureData())
        return D3DERR_INVALIDCALL;
    // Same format, size and level count: the same byte layout.
    STextureFormat f;
    FindTextureFormat(dest->m_Format, &f);
    const uint32_t last = dest->m_Levels - 1;
    // The end of the last level is the size of the whole chain.
    const size_t total = dest->m_LevelOffset[last] + (size_t)dest->m_LevelPitch[last] * LevelRows(f, dest->LevelHeight(last));
    std::memcpy(dest->m_Data, source->m_Data, total);
    // Every level is sent to the device from the copied bytes.
    for (uint32_t l = 0; l < dest->m_Levels; ++l) dest->UploadLevel(l, nullptr);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTexture(uint32_t stage, IDirect3DTexture9* texture)
{
    if (stage >= (uint32_t)MAX_STAGES) return D3DERR_INVALIDCALL;
    // Setting the texture already bound does nothing, including no reference change.
    if (m->textures[stage] == texture) return D3D_OK;
    if (texture) texture->AddRef();
    if (m->textures[stage]) m->textures[stage]->Release();
    m->textures[stage] = texture;
    fwglActiveTexture(GL_TEXTURE0 + stage);
    // A system-memory texture has nothing on the device: the stage reads as unbound.
    fwglBindTexture(GL_TEXTURE_2D, texture ? texture->m_Texture : 0);
    // Unit 0 is left active, which ScopedTextureBind relies on.
    fwglActiveTexture(GL_TEXTURE0);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTexture(uint32_t stage, IDirect3DTexture9** texture)
{
    if (stage >= (uint32_t)MAX_STAGES || texture == nullptr) return D3DERR_INVALIDCALL;
    *texture = m->textures[stage];
    // The caller gets a reference of its own.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetFVF(uint32_t fvf)
{
    m->fvf = fvf;
    // An FVF replaces any declaration, whose reference is released.
    if (m->declaration) m->declaration->Release(), m->declaration = nullptr;
    return D3D_OK;
}

namespace {

// Bytes of a declaration type; 0 for a type the layer does not know.
uint32_t DeclTypeSize(uint8_t type)
{
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return 4;
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4: return 4;
    default: return 0;
    }
}

constexpr uint32_t MAX_DECL_ELEMENTS = 64;

} // namespace

IDirect3DVertexDeclaration9::~IDirect3DVertexDeclaration9() { MemoryManager_Free(m_Elements); }

HRESULT IDirect3DVertexDeclaration9::GetDeclaration(D3DVERTEXELEMENT9* elements, uint32_t* count)
{
    if (count == nullptr) return D3DERR_INVALIDCALL;
    // The count includes the end marker; with no array it only reports the count.
    if (elements) std::memcpy(elements, m_Elements, sizeof(D3DVERTEXELEMENT9) * (m_Count + 1));
    *count = m_Count + 1;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                  IDirect3DVertexDeclaration9** out)
{
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (elements == nullptr) return D3DERR_INVALIDCALL;
    uint32_t n = 0, layout = 0;
    for (;; ++n) {
        const D3DVERTEXELEMENT9& e = elements[n];
        // The end marker is stream 0xFF with the unused type.
        if (e.Stream == 0xFF && e.Type == D3DDECLTYPE_UNUSED) break;
        // Only stream 0, known types and default method are accepted; at most 64 elements before
        // the end marker, so a 65th element that is not the marker is refused.
        if (n >= MAX_DECL_ELEMENTS || e.Stream != 0 || DeclTypeSize(e.Type) == 0 ||
            e.Usage > D3DDECLUSAGE_SAMPLE || e.Method != D3DDECLMETHOD_DEFAULT)
            return D3DERR_INVALIDCALL;
        // What the fixed-function stage can read, as the FVF bits it knows.
        if (e.UsageIndex != 0) continue;
        switch (e.Usage) {
        case D3DDECLUSAGE_POSITION: layout |= D3DFVF_XYZ; break;
        case D3DDECLUSAGE_POSITIONT: layout |= D3DFVF_XYZRHW; break;
        case D3DDECLUSAGE_NORMAL: layout |= D3DFVF_NORMAL; break;
        case D3DDECLUSAGE_COLOR: layout |= D3DFVF_DIFFUSE; break;
        case D3DDECLUSAGE_TEXCOORD: layout |= D3DFVF_TEX1; break;
        default: break;
        }
    }
    auto* d = new IDirect3DVertexDeclaration9();
    // The end marker is copied as well, so GetDeclaration can return the list whole.
    d->m_Elements = static_cast<D3DVERTEXELEMENT9*>(MemoryManager_Alloc(sizeof(D3DVERTEXELEMENT9) * (n + 1)));
    std::memcpy(d->m_Elements, elements, sizeof(D3DVERTEXELEMENT9) * (n + 1));
    d->m_Count = n;
    // A pre-transformed position wins over a plain one, as with FVF codes.
    if (layout & D3DFVF_XYZRHW) layout &= ~D3DFVF_XYZ;
    d->m_LayoutBits = layout;
    *out = d;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    if (declaration == m->declaration) return D3D_OK;
    if (declaration) declaration->AddRef();
    if (m->declaration) m->declaration->Release();
    m->declaration = declaration;
    // Setting null keeps the FVF as it stands.
    if (declaration) m->fvf = 0;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration)
{
    if (declaration == nullptr) return D3DERR_INVALIDCALL;
    *declaration = m->declaration;
    if (m->declaration) m->declaration->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                                          uint32_t stride)
{
    // Only stream 0 exists.
    if (stream != 0) return D3DERR_INVALIDCALL;
    if (buffer != m->stream) {
        if (buffer) buffer->AddRef();
        if (m->stream) m->stream->Release();
        m->stream = buffer;
    }
    // Offset and stride change even when the buffer is the same one.
    m->streamOffset = offset;
    m->streamStride = stride;
    return D3D_OK;
}

void IDirect3DDevice9::BindVertexLayout()
{
    const GLuint buffer = m->stream->m_Buffer;
    // Nothing is sent when the buffer, layout, offset and stride all match what the arrays already
    // point at.
    if (buffer == m->boundBuffer && m->fvf == m->boundFvf && m->declaration == m->boundDeclaration &&
        m->streamOffset == m->boundOffset && m->streamStride == m->boundStride)
        return;
    m->boundBuffer = buffer;
    m->boundFvf = m->fvf;
    m->boundDeclaration = m->declaration;
    m->boundOffset = m->streamOffset;
    m->boundStride = m->streamStride;
    fwglBindBuffer(GL_ARRAY_BUFFER, buffer);
    const GLsizei stride = (GLsizei)m->streamStride;
    if (m->declaration) {
        BindDeclaration(m->declaration, stride, m->streamOffset);
        return;
    }
    const uint32_t fvf = m->fvf;
    // Attributes follow each other in FVF order: for XYZ, DIFFUSE and TEX1 from offset 0, position
    // is at 0, colour at 12 and texture coordinates at 16.
    uintptr_t at = m->streamOffset;
    auto attrib = [&](GLuint index, bool present, GLint size, GLenum type, GLboolean norm, uint32_t bytes) {
        if (present) {
            fwglEnableVertexAttribArray(index);
            fwglVertexAttribPointer(index, size, type, norm, stride, reinterpret_cast<const void*>(at));
            at += bytes;
        } else {
            fwglDisableVertexAttribArray(index);
        }
    };
    // A pre-transformed position is four floats; otherwise three when present.
    if (fvf & D3DFVF_XYZRHW) attrib(0, true, 4, GL_FLOAT, GL_FALSE, 16);
    else attrib(0, (fvf & D3DFVF_XYZ) != 0, 3, GL_FLOAT, GL_FALSE, 12);
    attrib(1, (fvf & D3DFVF_NORMAL) != 0, 3, GL_FLOAT, GL_FALSE, 12);
    // 0xAARRGGBB words are B, G, R, A bytes: read with the BGRA size.
    attrib(2, (fvf & D3DFVF_DIFFUSE) != 0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    attrib(3, (fvf & D3DFVF_TEX1) != 0, 2, GL_FLOAT, GL_FALSE, 8);
    // Slots above 3 are never read by fixed-function vertices here.
    for (GLuint slot = 4; slot < (GLuint)ATTRIBUTE_SLOTS; ++slot) fwglDisableVertexAttribArray(slot);
}

// The declaration's elements of usage index 0 that the fixed-function stage
// reads go to its attribute slots (0 position, 1 normal, 2 colour, 3 texture
// coordinates); slots without an element are switched off and read their
// constant defaults.
void IDirect3DDevice9::BindDeclaration(const IDirect3DVertexDeclaration9* d, int32_t stride, uint32_t offset)
{
    bool used[ATTRIBUTE_SLOTS] = {};
    for (uint32_t i = 0; i < d->m_Count; ++i) {
        const D3DVERTEXELEMENT9& e = d->m_Elements[i];
        // A plain position is skipped when the declaration also carries a pre-transformed one.
        if (e.Usage == D3DDECLUSAGE_POSITION && (d->m_LayoutBits & D3DFVF_XYZRHW)) continue;
        // Slots 4 and up (further texture coordinates, colours, weights,
        // tangents) are read by shaders only.
        const int slot = D3DX_AttributeSlot(e.Usage, e.UsageIndex);
        // The first element bound to a slot wins; later ones for the same slot are ignored.
        if (slot < 0 || used[slot]) continue;
        used[slot] = true;
        // Element offsets are taken from the stream offset.
        const void* at = reinterpret_cast<const void*>((uintptr_t)offset + e.Offset);
        fwglEnableVertexAttribArray((GLuint)slot);
        switch (e.Type) {
        case D3DDECLTYPE_D3DCOLOR:
            // 0xAARRGGBB words are B, G, R, A bytes: read with the BGRA size.
            fwglVertexAttribPointer((GLuint)slot, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at);
            break;
        case D3DDECLTYPE_UBYTE4:
            fwglVertexAttribPointer((GLuint)slot, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, at);
            break;
        default:
            // FLOAT1..FLOAT4; missing components read as (0, 0, 0, 1).
            fwglVertexAttribPointer((GLuint)slot, (GLint)e.Type + 1, GL_FLOAT, GL_FALSE, stride, at);
            break;
        }
    }
    // Unused slots read the constant values set for them, as slot 2's white in CreateDevice.
    for (int slot = 0; slot < ATTRIBUTE_SLOTS; ++slot)
        if (!used[slot]) fwglDisableVertexAttribArray((GLuint)slot);
}

// Returns the program for a key, building it on first use, and points current at the stored entry.
uint32_t IDirect3DDevice9::ProgramFor(const SFixedFunctionKey& key)
{
    using namespace FixedFunction;
    auto it = m->programs.find(key.bits);
    if (it == m->programs.end()) {
        std::string vsText, fsText;
        BuildSources(key.bits, vsText, fsText);
        SProgram p{};
        GLuint vs = CompileStage(GL_VERTEX_SHADER, vsText), fs = CompileStage(GL_FRAGMENT_SHADER, fsText);
        if (vs != 0 && fs != 0) {
            p.program = fwglCreateProgram();
            fwglAttachShader(p.program, vs);
            fwglAttachShader(p.program, fs);
            fwglLinkProgram(p.program);
            GLint ok = 0;
            fwglGetProgramiv(p.program, GL_LINK_STATUS, &ok);
            if (!ok) {
                char log[2048];
                fwglGetProgramInfoLog(p.program, sizeof log, nullptr, log);
                g_DebugConsole->Output("Fixed-function program failed to link: %s\n", log);
                fwglDeleteProgram(p.program);
                p.program = 0;
            }
        }
        // The linked program keeps what it needs, so the shader objects are deleted either way.
        if (vs) fwglDeleteShader(vs);
        if (fs) fwglDeleteShader(fs);
        if (p.program != 0) {
            auto loc = [&](const char* n) { return fwglGetUniformLocation(p.program, n); };
            p.wvp = loc("uWorldViewProj");
            p.wv = loc("uWorldView");
            p.viewport = loc("uViewport");
            p.shift = loc("uPixelShift");
            p.texFactor = loc("uTextureFactor");
            p.alphaRef = loc("uAlphaRef");
            p.fogColour = loc("uFogColour");
            p.fogRange = loc("uFogRange");
            p.texture0 = loc("uTexture0");
            p.globalAmbient = loc("uGlobalAmbient");
            p.matDiffuse = loc("uMatDiffuse");
            p.matAmbient = loc("uMatAmbient");
            p.matEmissive = loc("uMatEmissive");
            p.lightType = loc("uLightType");
            p.lightDiffuse = loc("uLightDiffuse");
            p.lightAmbient = loc("uLightAmbient");
            p.lightPosition = loc("uLightPosition");
            p.lightDirection = loc("uLightDirection");
            p.lightAttenuation = loc("uLightAttenuation");
            ++s_ProgramCount;
        }
        // A failed key is stored too, with program 0, so it fails at once on later draws.
        it = m->programs.emplace(key.bits, p).first;
    }
    m->current = &it->second;
    return it->second.program;
}

bool IDirect3DDevice9::PrepareDraw()
{
    using namespace FixedFunction;
    if (m->stream == nullptr) return false;
    // Both shaders are needed; with only one set the fixed-function path draws.
    if (m->vs != nullptr && m->ps != nullptr) return PrepareShaderDraw();
    if (m->currentShader != nullptr) {
        // Back from a shader pair: the fixed-function program is bound again.
        m->currentShader = nullptr;
        m->currentKey = 0xFFFFFFFF;
    }
    // A declaration's summarised bits stand in for the FVF.
    const uint32_t fvf = m->declaration ? m->declaration->m_LayoutBits : m->fvf;
    uint32_t key = 0;
    if (fvf & D3DFVF_XYZRHW) key |= PRETRANSFORMED;
    if (fvf & D3DFVF_NORMAL) key |= HAS_NORMAL;
    if (fvf & D3DFVF_DIFFUSE) key |= HAS_COLOUR;
    if (fvf & D3DFVF_TEX1) key |= HAS_TEXCOORD;
    if (m->textures[0] != nullptr) key |= HAS_TEXTURE;
    const uint32_t* t = m->tss[0];
    // Each operation and argument is masked to the few bits the key has room for.
    key |= (t[D3DTSS_COLOROP] & 7) << COLOROP_SHIFT | (t[D3DTSS_COLORARG1] & 3) << COLORARG1_SHIFT |
           (t[D3DTSS_COLORARG2] & 3) << COLORARG2_SHIFT;
    key |= (t[D3DTSS_ALPHAOP] & 7) << ALPHAOP_SHIFT | (t[D3DTSS_ALPHAARG1] & 3) << ALPHAARG1_SHIFT |
           (t[D3DTSS_ALPHAARG2] & 3) << ALPHAARG2_SHIFT;
    if (m->rs[D3DRS_ALPHATESTENABLE]) key |= ALPHATEST | (m->rs[D3DRS_ALPHAFUNC] & 15) << ALPHAFUNC_SHIFT;
    if (m->rs[D3DRS_FOGENABLE]) {
        uint32_t fog = 0;
        if (m->rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE) {
            // Table fog works on eye depth under a perspective projection and
            // on device depth when w carries no depth (orthographic).
            const bool ortho = m->proj[3] == 0.0f && m->proj[7] == 0.0f && m->proj[11] == 0.0f && m->proj[15] == 1.0f;
            fog = ortho ? 3 : 2;
        } else if (m->rs[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE) {
            fog = 1;
            if (m->rs[D3DRS_RANGEFOGENABLE]) key |= RANGEFOG;
        }
        key |= fog << FOG_SHIFT;
    }
    // Pre-transformed vertices are never lit.
    if (m->rs[D3DRS_LIGHTING] && !(fvf & D3DFVF_XYZRHW)) key |= LIGHTING;
    if (m->rs[D3DRS_SHADEMODE] == 1) key |= FLAT;

    // The program changes only with the key; its texture sampler is set to unit 0 when bound (a -1
    // location is ignored by GL).
    const bool changed = key != m->currentKey;
    if (changed) {
        m->currentKey = key;
        GLuint program = ProgramFor(SFixedFunctionKey{key});
        fwglUseProgram(program);
        if (program != 0) fwglUniform1i(m->current->texture0, 0);
    }
    SProgram* p = m->current;
    // A key whose program failed refuses the draw.
    if (p == nullptr || p->program == 0) return false;

    if (m->matricesDirty) {
        // World, then view, then projection.
        Multiply(m->worldView, m->world, m->view);
        Multiply(m->worldViewProj, m->worldView, m->proj);
        m->matricesDirty = false;
    }
    // Uniforms are sent on every draw, since transforms and states can change without changing the
    // key.
    fwglUniformMatrix4fv(p->wvp, 1, GL_FALSE, m->worldViewProj);
    fwglUniformMatrix4fv(p->wv, 1, GL_FALSE, m->worldView);
    const D3DVIEWPORT9& v = m->viewport;
    fwglUniform4f(p->viewport, (float)v.X, (float)v.Y, (float)v.Width, (float)v.Height);
    // With no tie-break nudge this is one pixel in each direction divided by the viewport size:
    // 640 x 480 gives (1/640, 1/480).
    fwglUniform2f(p->shift, (1.0f - 2.0f * TIE_BREAK_X) / (float)v.Width, (1.0f - 2.0f * TIE_BREAK_Y) / (float)v.Height);
    float c[4];
    if (p->texFactor >= 0) {
        ColourToFloats(m->rs[D3DRS_TEXTUREFACTOR], c);
        fwglUniform4fv(p->texFactor, 1, c);
    }
    // The reference's low byte, as a float in 0..255.
    if (p->alphaRef >= 0) fwglUniform1f(p->alphaRef, (float)(m->rs[D3DRS_ALPHAREF] & 0xFF));
    // The fog range is sent only to programs that have fog.
    if (p->fogColour >= 0) {
        ColourToFloats(m->rs[D3DRS_FOGCOLOR], c);
        fwglUniform4fv(p->fogColour, 1, c);
        fwglUniform2f(p->fogRange, AsFloat(m->rs[D3DRS_FOGSTART]), AsFloat(m->rs[D3DRS_FOGEND]));
    }
    if (key & LIGHTING) {
        ColourToFloats(m->rs[D3DRS_AMBIENT], c);
        fwglUniform4fv(p->globalAmbient, 1, c);
        fwglUniform4fv(p->matDiffuse, 1, &m->material.Diffuse.r);
        fwglUniform4fv(p->matAmbient, 1, &m->material.Ambient.r);
        fwglUniform4fv(p->matEmissive, 1, &m->material.Emissive.r);
        // Lights are given in world space; lighting runs in eye space.
        GLint type[MAX_LIGHTS];
        float diffuse[MAX_LIGHTS][4], ambient[MAX_LIGHTS][4], pos[MAX_LIGHTS][3], dir[MAX_LIGHTS][3], att[MAX_LIGHTS][4];
        const float* vw = m->view;
        for (int i = 0; i < MAX_LIGHTS; ++i) {
            const D3DLIGHT9& l = m->lights[i];
            const float px = l.Position.x, py = l.Position.y, pz = l.Position.z;
            const float dx = l.Direction.x, dy = l.Direction.y, dz = l.Direction.z;
            // Positions take the whole view matrix, translation included (row vector times
            // matrix); directions below take only its 3 x 3 part.
            pos[i][0] = px * vw[0] + py * vw[4] + pz * vw[8] + vw[12];
            pos[i][1] = px * vw[1] + py * vw[5] + pz * vw[9] + vw[13];
            pos[i][2] = px * vw[2] + py * vw[6] + pz * vw[10] + vw[14];
            dir[i][0] = dx * vw[0] + dy * vw[4] + dz * vw[8];
            dir[i][1] = dx * vw[1] + dy * vw[5] + dz * vw[9];
            dir[i][2] = dx * vw[2] + dy * vw[6] + dz * vw[10];
            att[i][0] = l.Attenuation0;
            att[i][1] = l.Attenuation1;
            att[i][2] = l.Attenuation2;
            // A range of 0 or less counts as unlimited.
            att[i][3] = l.Range > 0.0f ? l.Range : 3.4e38f;
            // Disabled lights are sent as type 0.
            type[i] = m->lightOn[i] ? (GLint)l.Type : 0;
            std::memcpy(diffuse[i], &l.Diffuse.r, 16);
            std::memcpy(ambient[i], &l.Ambient.r, 16);
        }
        fwglUniform1iv(p->lightType, MAX_LIGHTS, type);
        fwglUniform4fv(p->lightDiffuse, MAX_LIGHTS, &diffuse[0][0]);
        fwglUniform4fv(p->lightAmbient, MAX_LIGHTS, &ambient[0][0]);
        fwglUniform3fv(p->lightPosition, MAX_LIGHTS, &pos[0][0]);
        fwglUniform3fv(p->lightDirection, MAX_LIGHTS, &dir[0][0]);
        fwglUniform4fv(p->lightAttenuation, MAX_LIGHTS, &att[0][0]);
    }
    BindVertexLayout();
    return true;
}

// ---------------------------------------------------------------------------
// Shaders

namespace {
// Serials start at 1 and are never reused; a pair's program key is vertex serial << 32 | pixel
// serial.
uint32_t s_NextShaderSerial = 1;
} // namespace

IDirect3DShader9::~IDirect3DShader9()
{
    // m_Device is null when the device was destroyed first, which cleared it.
    if (m_Device != nullptr) m_Device->ForgetShader(m_Serial);
    if (m_Shader != 0 && fwglDeleteShader != nullptr) fwglDeleteShader(m_Shader);
    MemoryManager_Free(m_Bindings);
    D3DX_FreeCacheOrigin(m_CacheOrigin);
}

void IDirect3DDevice9::ForgetShader(uint32_t serial)
{
    DropShaderPrograms(serial);
    auto& live = m->liveShaders;
    // A serial is listed at most once, so the search stops at the first match.
    for (size_t i = 0; i < live.size(); ++i)
        if (live[i]->m_Serial == serial) {
            live.erase(live.begin() + (ptrdiff_t)i);
            break;
        }
}

// The linked programs of a shader, made again the next time they draw.
void IDirect3DDevice9::DropShaderPrograms(uint32_t serial)
{
    for (auto it = m->shaderPrograms.begin(); it != m->shaderPrograms.end();) {
        // A serial matches as either half of the key, so every pair using the shader goes.
        if ((uint32_t)(it->first >> 32) == serial || (uint32_t)it->first == serial) {
            // A dropped program that is bound is unbound, and the next draw chooses its program
            // afresh.
            if (&it->second == m->currentShader) {
                m->currentShader = nullptr;
                m->currentKey = 0xFFFFFFFF;
                fwglUseProgram(0);
            }
            fwglDeleteProgram(it->second.program);
            it = m->shaderPrograms.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {

// A shader stage as the driver compiled it.
struct SStageBuild {
    // The compiled shader object, 0 until BuildStage succeeds.
    GLuint gl = 0;
    // Owned by the shader once CreateShader or RebuildShaderAfresh stores it.
    SBinding* bindings = nullptr;
    uint32_t bindingCount = 0;
};

// Checks a code buffer and has the driver compile its text. Returns false
// when the buffer is malformed, or when the driver refuses the text (its
// message then in `refusal`).
bool BuildStage(const void* code, uint32_t size, bool vertex, SStageBuild* out, std::string* refusal)
{
    // The code buffer comes from D3DXCompileShader; it is checked all the same.
    SD3DXCode head;
    if (code == nullptr || size < sizeof head) return false;
    std::memcpy(&head, code, sizeof head);
    const uint8_t* bytes = static_cast<const uint8_t*>(code);
    // Computed in 64 bits so that a large binding count or text length cannot wrap below the
    // buffer size.
    const uint64_t need = sizeof head + (uint64_t)head.bindingCount * sizeof(SD3DXBinding) + head.textLength + 1;
    if (head.magic != D3DX_CODE_MAGIC || head.vertex != (vertex ? 1u : 0u) || need > size) return false;
    const char* text = reinterpret_cast<const char*>(bytes + sizeof head + head.bindingCount * sizeof(SD3DXBinding));
    // The text must end in a NUL exactly at its stated length.
    if (text[head.textLength] != '\0') return false;
    const SD3DXBinding* src = reinterpret_cast<const SD3DXBinding*>(bytes + sizeof head);
    for (uint32_t i = 0; i < head.bindingCount; ++i) {
        SD3DXBinding b;
        std::memcpy(&b, &src[i], sizeof b);
        // Any register set other than float, int and bool is checked against the sampler file.
        uint32_t fileSize = b.registerSet == D3DXRS_FLOAT4 ? (vertex ? D3DX_VS_FLOAT_REGISTERS : D3DX_PS_FLOAT_REGISTERS)
                            : b.registerSet == D3DXRS_INT4  ? D3DX_INT_REGISTERS
                            : b.registerSet == D3DXRS_BOOL  ? D3DX_BOOL_REGISTERS
                                                            : D3DX_SAMPLER_REGISTERS;
        // Each binding's range must lie inside its file: if a file had 256 registers, index 250
        // with count 10 would be refused since 10 > 256 - 250.
        if (b.registerIndex > fileSize || b.registerCount > fileSize - b.registerIndex || b.glRows > 4 ||
            b.glColumns > 4 || b.name[sizeof b.name - 1] != '\0')
            return false;
    }

    GLuint gl = fwglCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    fwglShaderSource(gl, 1, &text, nullptr);
    fwglCompileShader(gl);
    GLint ok = 0;
    fwglGetShaderiv(gl, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        log[0] = '\0';
        fwglGetShaderInfoLog(gl, sizeof log, nullptr, log);
        *refusal = log;
        fwglDeleteShader(gl);
        return false;
    }
    out->gl = gl;
    out->bindingCount = head.bindingCount;
    // One extra entry, so a shader with no bindings still has a block.
    out->bindings = static_cast<SBinding*>(MemoryManager_Alloc(sizeof(SBinding) * (head.bindingCount + 1)));
    if (head.bindingCount != 0) std::memcpy(out->bindings, src, sizeof(SBinding) * head.bindingCount);
    return true;
}

// A kept translation's shader translated afresh (its file dropped) and
// compiled.
bool BuildAfresh(const SD3DXCacheOrigin* origin, bool vertex, SStageBuild* out, std::string* refusal)
{
    ID3DXBuffer* fresh = D3DX_TranslateAfresh(origin);
    // No fresh translation: the stage fails with no driver message.
    if (fresh == nullptr) return false;
    const bool ok = BuildStage(fresh->GetBufferPointer(), fresh->GetBufferSize(), vertex, out, refusal);
    fresh->Release();
    return ok;
}

} // namespace

HRESULT IDirect3DDevice9::CreateShader(const void* code, uint32_t size, bool vertex, IDirect3DShader9* shader)
{
    // The kept translation the code came from, if any; it is kept on the shader only when the code
    // builds the first time.
    SD3DXCacheOrigin* origin = D3DX_TakeCacheOrigin(code);
    SStageBuild built;
    std::string refusal;
    bool ok = BuildStage(code, size, vertex, &built, &refusal);
    // A kept translation that fails is translated afresh once; its origin is freed whether or not
    // that succeeds.
    if (!ok && origin != nullptr) {
        // The kept translation is of no use: its file goes, and the shader
        // is translated afresh.
        g_DebugConsole->Output("A kept shader translation was refused, translating it afresh: %s\n",
                               refusal.empty() ? "malformed" : refusal.c_str());
        refusal.clear();
        ok = BuildAfresh(origin, vertex, &built, &refusal);
        D3DX_FreeCacheOrigin(origin);
        origin = nullptr;
    }
    if (!ok) {
        if (!refusal.empty()) g_DebugConsole->Output("The driver refused a compiled shader: %s\n", refusal.c_str());
        D3DX_FreeCacheOrigin(origin);
        return D3DERR_INVALIDCALL;
    }
    shader->m_Device = this;
    shader->m_Shader = built.gl;
    // Each created shader gets a new serial, so programs of destroyed shaders never match a new
    // one.
    shader->m_Serial = s_NextShaderSerial++;
    shader->m_Vertex = vertex;
    shader->m_BindingCount = built.bindingCount;
    shader->m_Bindings = built.bindings;
    shader->m_CacheOrigin = origin;
    // Listed so the device's destructor can detach the shader.
    m->liveShaders.push_back(shader);
    return D3D_OK;
}

// A shader whose kept text did not link translated afresh: its new text and
// bindings replace the old ones, and its programs go. When the fresh
// translation fails the shader stays as it was.
void IDirect3DDevice9::RebuildShaderAfresh(IDirect3DShader9* shader)
{
    SD3DXCacheOrigin* origin = shader->m_CacheOrigin;
    // The origin is used up whether or not the rebuild succeeds, so a shader is translated afresh
    // at most once.
    shader->m_CacheOrigin = nullptr;
    SStageBuild built;
    std::string refusal;
    const bool ok = BuildAfresh(origin, shader->m_Vertex, &built, &refusal);
    D3DX_FreeCacheOrigin(origin);
    if (!ok) {
        if (!refusal.empty()) g_DebugConsole->Output("The driver refused a compiled shader: %s\n", refusal.c_str());
        return;
    }
    // The serial stays the same, so only the old programs must go; the next draw links the new
    // shader object.
    DropShaderPrograms(shader->m_Serial);
    if (shader->m_Shader != 0) fwglDeleteShader(shader->m_Shader);
    MemoryManager_Free(shader->m_Bindings);
    shader->m_Shader = built.gl;
    shader->m_Bindings = built.bindings;
    shader->m_BindingCount = built.bindingCount;
}

namespace {

// Makes a shader object of either stage from a code buffer.
template <typename T>
HRESULT MakeShader(IDirect3DDevice9* device, HRESULT (IDirect3DDevice9::*create)(const void*, uint32_t, bool,
                                                                                  IDirect3DShader9*),
                   const void* code, uint32_t size, bool vertex, T** out)
{
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    T* shader = new T();
    // A failed creation releases the new object, so the caller gets null.
    HRESULT hr = (device->*create)(code, size, vertex, shader);
    if (hr != D3D_OK) {
        shader->Release();
        return hr;
    }
    *out = shader;
    return D3D_OK;
}

} // namespace

HRESULT IDirect3DDevice9::CreateVertexShader(const void* code, uint32_t size, IDirect3DVertexShader9** out)
{
    return MakeShader(this, &IDirect3DDevice9::CreateShader, code, size, true, out);
}

HRESULT IDirect3DDevice9::CreatePixelShader(const void* code, uint32_t size, IDirect3DPixelShader9** out)
{
    return MakeShader(this, &IDirect3DDevice9::CreateShader, code, size, false, out);
}

HRESULT IDirect3DDevice9::SetVertexShader(IDirect3DVertexShader9* shader)
{
    // Setting the shader already set does nothing; otherwise the new one is held before the old is
    // released.
    if (shader == m->vs) return D3D_OK;
    if (shader) shader->AddRef();
    if (m->vs) m->vs->Release();
    m->vs = shader;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetPixelShader(IDirect3DPixelShader9* shader)
{
    if (shader == m->ps) return D3D_OK;
    if (shader) shader->AddRef();
    if (m->ps) m->ps->Release();
    m->ps = shader;
    return D3D_OK;
}

IDirect3DVertexShader9* IDirect3DDevice9::GetVertexShader() const { return m->vs; }
IDirect3DPixelShader9* IDirect3DDevice9::GetPixelShader() const { return m->ps; }
// Empty after a pair links.
const char* IDirect3DDevice9::ShaderLinkError() const { return m->linkError.c_str(); }

namespace {

// A register file is an array of registers of `per` values of type T.
template <typename File, typename T>
HRESULT WriteRegisters(File& file, uint32_t start, const T* data, uint32_t count, uint64_t& generation)
{
    // Registers per element: a float[4] file gives 4 values per register, a bool file of int32_t
    // gives 1.
    constexpr uint32_t per = sizeof(file[0]) / sizeof(T);
    const uint32_t size = sizeof(file) / sizeof(file[0]);
    // A start past the end or a count running past it is refused; count 0 at the end is accepted.
    if (data == nullptr || start > size || count > size - start) return D3DERR_INVALIDCALL;
    std::memcpy(&file[start], data, (size_t)count * per * sizeof(T));
    // Raised even when nothing changes, so the bound pair sends its constants again.
    ++generation;
    return D3D_OK;
}

} // namespace

HRESULT IDirect3DDevice9::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    return WriteRegisters(m->vsF, start, data, count, m->constantGeneration);
}
HRESULT IDirect3DDevice9::SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count)
{
    return WriteRegisters(m->vsI, start, data, count, m->constantGeneration);
}
HRESULT IDirect3DDevice9::SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count)
{
    return WriteRegisters(m->vsB, start, data, count, m->constantGeneration);
}
HRESULT IDirect3DDevice9::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    return WriteRegisters(m->psF, start, data, count, m->constantGeneration);
}
HRESULT IDirect3DDevice9::SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count)
{
    return WriteRegisters(m->psI, start, data, count, m->constantGeneration);
}
HRESULT IDirect3DDevice9::SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count)
{
    return WriteRegisters(m->psB, start, data, count, m->constantGeneration);
}

HRESULT IDirect3DDevice9::GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count)
{
    if (data == nullptr || start > D3DX_VS_FLOAT_REGISTERS || count > D3DX_VS_FLOAT_REGISTERS - start)
        return D3DERR_INVALIDCALL;
    // 16 bytes: four values per register.
    std::memcpy(data, m->vsF[start], (size_t)count * 16);
    return D3D_OK;
}
HRESULT IDirect3DDevice9::GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count)
{
    if (data == nullptr || start > D3DX_PS_FLOAT_REGISTERS || count > D3DX_PS_FLOAT_REGISTERS - start)
        return D3DERR_INVALIDCALL;
    std::memcpy(data, m->psF[start], (size_t)count * 16);
    return D3D_OK;
}

namespace {

// Sends one constant's registers to its uniform in the bound program.
void UploadBinding(const SD3DXBinding& b, GLint loc, const float (*f)[4], const int32_t (*iv)[4], const int32_t* bv)
{
    // A constant the linked program does not use (location -1) or with no elements sends nothing;
    // base types other than 0, 1 and 2 send nothing here.
    if (loc < 0 || b.elements == 0) return;
    const GLsizei n = (GLsizei)b.elements;
    float fdata[D3DX_VS_FLOAT_REGISTERS * 4];
    int32_t idata[D3DX_INT_REGISTERS * 4];
    uint32_t udata[D3DX_BOOL_REGISTERS * 4];
    // Scalars and vectors take one register per element and glRows values from it.
    if (b.baseType == 0 && b.glColumns <= 1) {
        const uint32_t per = b.glRows;
        for (uint32_t e = 0; e < b.elements && e < b.registerCount; ++e)
            for (uint32_t k = 0; k < per; ++k) fdata[e * per + k] = f[b.registerIndex + e][k];
        switch (per) {
        case 1: fwglUniform1fv(loc, n, fdata); break;
        case 2: fwglUniform2fv(loc, n, fdata); break;
        case 3: fwglUniform3fv(loc, n, fdata); break;
        default: fwglUniform4fv(loc, n, fdata); break;
        }
    } else if (b.baseType == 0) {
        // Registers hold GLSL rows (transposed) or GLSL columns.
        const uint32_t regs = b.transposed ? b.glRows : b.glColumns;
        const uint32_t len = b.transposed ? b.glColumns : b.glRows;
        uint32_t at = 0;
        for (uint32_t e = 0; e < b.elements; ++e)
            for (uint32_t r = 0; r < regs; ++r)
                for (uint32_t k = 0; k < len; ++k) fdata[at++] = f[b.registerIndex + e * regs + r][k];
        const GLboolean tr = b.transposed ? GL_TRUE : GL_FALSE;
        // Columns times ten plus rows: 3 columns of 2 rows give 32 and go to glUniformMatrix3x2fv;
        // other shapes send nothing.
        const uint32_t shape = b.glColumns * 10 + b.glRows;
        switch (shape) {
        case 22: fwglUniformMatrix2fv(loc, n, tr, fdata); break;
        case 33: fwglUniformMatrix3fv(loc, n, tr, fdata); break;
        case 44: fwglUniformMatrix4fv(loc, n, tr, fdata); break;
        case 23: fwglUniformMatrix2x3fv(loc, n, tr, fdata); break;
        case 32: fwglUniformMatrix3x2fv(loc, n, tr, fdata); break;
        case 24: fwglUniformMatrix2x4fv(loc, n, tr, fdata); break;
        case 42: fwglUniformMatrix4x2fv(loc, n, tr, fdata); break;
        case 34: fwglUniformMatrix3x4fv(loc, n, tr, fdata); break;
        case 43: fwglUniformMatrix4x3fv(loc, n, tr, fdata); break;
        default: break;
        }
    } else if (b.baseType == 1) {
        const uint32_t per = b.glRows;
        for (uint32_t e = 0; e < b.elements && e < b.registerCount; ++e)
            for (uint32_t k = 0; k < per; ++k) idata[e * per + k] = iv[b.registerIndex + e][k];
        switch (per) {
        case 1: fwglUniform1iv(loc, n, idata); break;
        case 2: fwglUniform2iv(loc, n, idata); break;
        case 3: fwglUniform3iv(loc, n, idata); break;
        default: fwglUniform4iv(loc, n, idata); break;
        }
    } else if (b.baseType == 2) {
        // A bool register holds one value; vectors of bools repeat it.
        const uint32_t per = b.glRows;
        for (uint32_t e = 0; e < b.elements && e < b.registerCount; ++e)
            for (uint32_t k = 0; k < per; ++k) udata[e * per + k] = bv[b.registerIndex + e] != 0 ? 1u : 0u;
        switch (per) {
        case 1: fwglUniform1uiv(loc, n, udata); break;
        case 2: fwglUniform2uiv(loc, n, udata); break;
        case 3: fwglUniform3uiv(loc, n, udata); break;
        default: fwglUniform4uiv(loc, n, udata); break;
        }
    }
}

} // namespace

// Links or reuses the program of the set pair, sends its constants when they have changed, then
// the device uniforms and the vertex arrays.
bool IDirect3DDevice9::PrepareShaderDraw()
{
    IDirect3DShader9* vs = m->vs;
    IDirect3DShader9* ps = m->ps;
    // A shader without a GL object cannot draw.
    if (vs->m_Shader == 0 || ps->m_Shader == 0) return false;
    const uint64_t key = (uint64_t)vs->m_Serial << 32 | ps->m_Serial;
    auto it = m->shaderPrograms.find(key);
    if (it == m->shaderPrograms.end()) {
        SShaderProgram p;
        char log[2048];
        auto link = [&] {
            p.program = fwglCreateProgram();
            fwglAttachShader(p.program, vs->m_Shader);
            fwglAttachShader(p.program, ps->m_Shader);
            fwglLinkProgram(p.program);
            GLint linked = 0;
            fwglGetProgramiv(p.program, GL_LINK_STATUS, &linked);
            if (!linked) {
                log[0] = '\0';
                fwglGetProgramInfoLog(p.program, sizeof log, nullptr, log);
            }
            return linked != 0;
        };
        bool ok = link();
        // Only stages with a kept translation are rebuilt, and the pair is linked once more.
        if (!ok && (vs->m_CacheOrigin != nullptr || ps->m_CacheOrigin != nullptr)) {
            // Kept translations that do not link are of no use: their files
            // go, and those stages are translated afresh and linked again.
            g_DebugConsole->Output("Kept shader translations failed to link, translating them afresh: %s\n", log);
            for (IDirect3DShader9* sh : {vs, ps})
                if (sh->m_CacheOrigin != nullptr) RebuildShaderAfresh(sh);
            // The failed program goes; link() makes a new one.
            fwglDeleteProgram(p.program);
            ok = link();
        }
        // A pair that fails is stored with program 0, so later draws with it fail at once.
        if (!ok) {
            m->linkError = log;
            g_DebugConsole->Output("Shader pair failed to link: %s\n", log);
            fwglDeleteProgram(p.program);
            p.program = 0;
        } else {
            m->linkError.clear();
            fwglUseProgram(p.program);
            auto locate = [&](IDirect3DShader9* sh, std::vector<GLint>& locs) {
                for (uint32_t i = 0; i < sh->m_BindingCount; ++i) {
                    const SD3DXBinding& b = sh->m_Bindings[i];
                    GLint loc = fwglGetUniformLocation(p.program, b.name);
                    locs.push_back(loc);
                    // Samplers read the texture stage of their register.
                    if (b.baseType == 3 && loc >= 0) fwglUniform1i(loc, (GLint)b.registerIndex);
                }
            };
            locate(vs, p.vsLocations);
            locate(ps, p.psLocations);
            p.shift = fwglGetUniformLocation(p.program, "fw_device_PixelShift");
            p.alphaFunc = fwglGetUniformLocation(p.program, "fw_device_AlphaFunc");
            p.alphaRef = fwglGetUniformLocation(p.program, "fw_device_AlphaRef");
            m->currentShader = nullptr; // the program bound above is made current below
        }
        it = m->shaderPrograms.emplace(key, std::move(p)).first;
    }
    SShaderProgram* p = &it->second;
    if (p->program == 0) return false;
    // On a switch the fixed-function program must be chosen again later, and the constants are
    // sent again.
    if (m->currentShader != p) {
        fwglUseProgram(p->program);
        m->currentShader = p;
        m->currentKey = 0xFFFFFFFF; // the fixed-function program must be bound again later
        m->current = nullptr;
        p->uploaded = 0;
    }
    if (p->uploaded != m->constantGeneration) {
        for (uint32_t i = 0; i < vs->m_BindingCount; ++i)
            UploadBinding(vs->m_Bindings[i], p->vsLocations[i], m->vsF, m->vsI, m->vsB);
        for (uint32_t i = 0; i < ps->m_BindingCount; ++i)
            UploadBinding(ps->m_Bindings[i], p->psLocations[i], m->psF, m->psI, m->psB);
        p->uploaded = m->constantGeneration;
    }
    const D3DVIEWPORT9& v = m->viewport;
    if (p->shift >= 0)
        fwglUniform2f(p->shift, (1.0f - 2.0f * TIE_BREAK_X) / (float)v.Width, (1.0f - 2.0f * TIE_BREAK_Y) / (float)v.Height);
    if (p->alphaFunc >= 0) {
        // Alpha function 0 when the test is off; otherwise the function's low four bits.
        fwglUniform1i(p->alphaFunc, m->rs[D3DRS_ALPHATESTENABLE] ? (GLint)(m->rs[D3DRS_ALPHAFUNC] & 15) : 0);
        fwglUniform1f(p->alphaRef, (float)(m->rs[D3DRS_ALPHAREF] & 0xFF));
    }
    BindVertexLayout();
    return true;
}

HRESULT IDirect3DDevice9::DrawPrimitive(D3DPRIMITIVETYPE kind, uint32_t startVertex, uint32_t count)
{
    GLenum mode;
    uint32_t vertices;
    switch (kind) {
    // Vertices per primitive kind: 100 triangles in a list need 300 vertices, in a strip or fan
    // 102.
    case D3DPT_POINTLIST: mode = GL_POINTS, vertices = count; break;
    case D3DPT_LINELIST: mode = GL_LINES, vertices = count * 2; break;
    case D3DPT_LINESTRIP: mode = GL_LINE_STRIP, vertices = count + 1; break;
    case D3DPT_TRIANGLELIST: mode = GL_TRIANGLES, vertices = count * 3; break;
    case D3DPT_TRIANGLESTRIP: mode = GL_TRIANGLE_STRIP, vertices = count + 2; break;
    case D3DPT_TRIANGLEFAN: mode = GL_TRIANGLE_FAN, vertices = count + 2; break;
    default: return D3DERR_INVALIDCALL;
    }
    // Nothing drawn and nothing prepared.
    if (count == 0) return D3D_OK;
    if (!PrepareDraw()) return D3DERR_INVALIDCALL;
    // The vertices used must lie inside the buffer: stride 24 and offset 0 with 100 listed
    // triangles need 7200 bytes.
    if (m->streamStride == 0 || (uint64_t)m->streamOffset + (uint64_t)(startVertex + vertices) * m->streamStride >
                                    m->stream->m_Size)
        return D3DERR_INVALIDCALL;
    // The driver keeps what it has been given to draw until it is flushed,
    // and a frame is flushed only when it is presented: the software
    // rasteriser holds some hundreds of bytes for every triangle of a draw
    // and of the queue, so a frame of 20,000 sprites held some 10 MB more
    // than one of 1,000. The driver is handed its work every
    // D3D9_FLUSH_VERTICES vertices instead, and a longer list of
    // independent points, lines or triangles is drawn in parts of whole
    // primitives that end there (the same pixels: each primitive is drawn
    // alone, in the same order). Strips and fans are drawn whole.
    const uint32_t whole = kind == D3DPT_TRIANGLELIST ? 3 : kind == D3DPT_LINELIST ? 2 : kind == D3DPT_POINTLIST ? 1 : 0;
    uint32_t first = startVertex, left = vertices;
    while (left > 0) {
        uint32_t part = left;
        if (whole != 0) {
            // Room left before the next flush, cut to whole primitives, so no primitive is split
            // between parts.
            uint32_t room = D3D9_FLUSH_VERTICES > m->verticesSinceFlush ? D3D9_FLUSH_VERTICES - m->verticesSinceFlush : 0;
            room -= room % whole;
            // No room for a whole primitive: flush and try the same vertices again with full room.
            if (room == 0) {
                fwglFlush();
                m->verticesSinceFlush = 0;
                continue;
            }
            if (part > room) part = room;
        }
        fwglDrawArrays(mode, (GLint)first, (GLsizei)part);
        first += part;
        left -= part;
        m->verticesSinceFlush += part;
        if (m->verticesSinceFlush >= D3D9_FLUSH_VERTICES) {
            fwglFlush();
            m->verticesSinceFlush = 0;
        }
    }
    // One count per call, however many parts it was drawn in.
    ++g_D3D9_DrawCalls;
    return D3D_OK;
}

bool IDirect3DDevice9::ReadTargetPixels(int x, int y, int width, int height, uint32_t* out)
{
    IDirect3DSurface9* target = m->rt[0];
    // Only target 0 is read, and the rectangle must lie inside it.
    if (out == nullptr || target == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        x + width > (int)target->m_Width || y + height > (int)target->m_Height)
        return false;
    if (target == m->backColour) {
        // The back buffer is resolved so a multisampled frame can be read.
        ResolveBackBuffer();
        fwglBindFramebuffer(GL_READ_FRAMEBUFFER, m->fbo);
    } else {
        // A multisampled target other than the back buffer cannot be read here.
        if (target->m_Samples >= 2) return false;
        // Read through a framebuffer of its own, whatever depth buffer is bound.
        if (m->blitRead == 0) fwglGenFramebuffers(1, &m->blitRead);
        AttachSurface(m->blitRead, GL_COLOR_ATTACHMENT0, target);
        fwglBindFramebuffer(GL_READ_FRAMEBUFFER, m->blitRead);
    }
    fwglReadBuffer(GL_COLOR_ATTACHMENT0);
    fwglPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Rows are stored top-down, so row y comes back first.
    fwglReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
    // The reads changed the framebuffer bindings, so the targets are bound again.
    BindTargets();
    return true;
}

// ---------------------------------------------------------------------------
// Render targets

HRESULT IDirect3DDevice9::CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format, int32_t samples,
                                             uint32_t, int32_t, IDirect3DSurface9** out, void*)
{
    // A target of one sample is kept in a texture of its own, so it can be locked both ways; a
    // multisampled one is a renderbuffer that cannot be locked and is read through StretchRect.
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (width == 0 || height == 0 || width > s_MaxTextureSize || height > s_MaxTextureSize) return D3DERR_INVALIDCALL;
    if (!RenderTargetFormat(format)) return D3DERR_INVALIDCALL;
    if (samples > s_MaxSamples) return D3DERR_NOTAVAILABLE;
    if (samples < 2) {
        // Kept in a texture of its own, so that it can be locked both ways.
        IDirect3DTexture9* texture = nullptr;
        const HRESULT hr =
            CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &texture, nullptr);
        if (hr != D3D_OK) return hr;
        IDirect3DSurface9* surf = nullptr;
        texture->GetSurfaceLevel(0, &surf);
        // The surface holds the texture, so only the surface reference goes back.
        texture->Release(); // the surface holds it
        *out = surf;
        return D3D_OK;
    }
    STextureFormat f;
    FindTextureFormat(format, &f);
    auto* surf = new IDirect3DSurface9();
    surf->m_Width = width, surf->m_Height = height;
    surf->m_Format = format;
    surf->m_Samples = samples;
    surf->m_OwnsRenderbuffer = true;
    fwglGenRenderbuffers(1, &surf->m_Renderbuffer);
    fwglBindRenderbuffer(GL_RENDERBUFFER, surf->m_Renderbuffer);
    // A renderbuffer takes a sized format.
    fwglRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, f.internal == GL_RGBA ? GL_RGBA8 : f.internal,
                                       (GLsizei)width, (GLsizei)height);
    *out = surf;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format, int32_t samples,
                                                    uint32_t, int32_t, IDirect3DSurface9** out, void*)
{
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (width == 0 || height == 0 || width > s_MaxTextureSize || height > s_MaxTextureSize) return D3DERR_INVALIDCALL;
    // Only D24S8 and D16 are accepted.
    if (format != D3DFMT_D24S8 && format != D3DFMT_D16) return D3DERR_INVALIDCALL;
    if (samples > s_MaxSamples) return D3DERR_NOTAVAILABLE;
    auto* surf = new IDirect3DSurface9();
    surf->m_Width = width, surf->m_Height = height;
    // Below 2 samples the surface is single-sampled.
    surf->m_Samples = samples >= 2 ? samples : 0;
    surf->m_Depth = true;
    surf->m_OwnsRenderbuffer = true;
    // Its memory is taken when it is first attached: a target drawn only
    // without the depth buffer, or only ever drawn from, never needs it.
    fwglGenRenderbuffers(1, &surf->m_Renderbuffer);
    surf->m_PendingStorage = format == D3DFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8;
    surf->m_DepthOnly = format == D3DFMT_D16;
    *out = surf;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetRenderTarget(uint32_t slot, IDirect3DSurface9* surface)
{
    // Slot 0 may not be emptied; depth surfaces go through SetDepthStencilSurface.
    if (slot >= 4 || (slot == 0 && surface == nullptr) || (surface && surface->m_Depth)) return D3DERR_INVALIDCALL;
    // A surface of a texture not created as a render target is refused.
    if (surface != nullptr && surface->m_Texture != nullptr && !surface->m_Texture->m_RenderTarget)
        return D3DERR_INVALIDCALL;
    if (surface) surface->AddRef();
    if (m->rt[slot]) m->rt[slot]->Release();
    m->rt[slot] = surface;
    // The framebuffer is rebuilt on every change of target.
    BindTargets();
    if (slot == 0) {
        // Setting target 0 makes the viewport the whole target.
        D3DVIEWPORT9 vp{0, 0, surface->m_Width, surface->m_Height, 0.0f, 1.0f};
        // Setting target 0 also makes the viewport the whole target.
        SetViewport(&vp);
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderTarget(uint32_t slot, IDirect3DSurface9** surface)
{
    if (surface == nullptr || slot >= 4) return D3DERR_INVALIDCALL;
    *surface = m->rt[slot];
    // An empty slot gives NOTFOUND and no reference.
    if (*surface == nullptr) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    // Null is accepted and leaves drawing without depth or stencil.
    if (surface != nullptr && !surface->m_Depth) return D3DERR_INVALIDCALL;
    if (surface) surface->AddRef();
    if (m->ds) m->ds->Release();
    m->ds = surface;
    BindTargets();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = m->ds;
    if (*surface == nullptr) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface)
{
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Only swap chain 0 and back buffer 0 exist.
    if (swapChain != 0 || index != 0 || m->backColour == nullptr) return D3DERR_INVALIDCALL;
    *surface = m->backColour;
    m->backColour->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                      const RECT* destRect, D3DTEXTUREFILTERTYPE filter)
{
    // Copies between two colour surfaces or two depth surfaces through the device's two blit
    // framebuffers.
    if (source == nullptr || dest == nullptr || source->m_Depth != dest->m_Depth) return D3DERR_INVALIDCALL;
    RECT sr{0, 0, (int32_t)source->m_Width, (int32_t)source->m_Height};
    RECT dr{0, 0, (int32_t)dest->m_Width, (int32_t)dest->m_Height};
    if (sourceRect) sr = *sourceRect;
    if (destRect) dr = *destRect;
    if (sr.left < 0 || sr.top < 0 || sr.right > (int32_t)source->m_Width || sr.bottom > (int32_t)source->m_Height ||
        dr.left < 0 || dr.top < 0 || dr.right > (int32_t)dest->m_Width || dr.bottom > (int32_t)dest->m_Height ||
        sr.left >= sr.right || sr.top >= sr.bottom || dr.left >= dr.right || dr.top >= dr.bottom)
        return D3DERR_INVALIDCALL;
    if (m->blitRead == 0) fwglGenFramebuffers(1, &m->blitRead);
    if (m->blitDraw == 0) fwglGenFramebuffers(1, &m->blitDraw);
    // Depth surfaces use the depth point when depth-only, else the combined one; the destination
    // is attached at the same point.
    const GLenum attach = !source->m_Depth ? GL_COLOR_ATTACHMENT0
                          : source->m_DepthOnly ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT;
    AttachSurface(m->blitRead, attach, source);
    AttachSurface(m->blitDraw, attach, dest);
    fwglBindFramebuffer(GL_READ_FRAMEBUFFER, m->blitRead);
    fwglBindFramebuffer(GL_DRAW_FRAMEBUFFER, m->blitDraw);
    // Both are stored top-down, so the rectangles go across as they are.
    fwglBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom,
                        source->m_Depth ? (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT) : GL_COLOR_BUFFER_BIT,
                        (filter == D3DTEXF_LINEAR && !source->m_Depth) ? GL_LINEAR : GL_NEAREST);
    // Any GL error raised by the blit fails the call.
    const GLenum err = fwglGetError();
    BindTargets();
    return err == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
}

// ---------------------------------------------------------------------------
// Interface and adapters

IDirect3D9* Direct3DCreate9(uint32_t)
{
    // SDL's video starts here when nothing has started it yet.
    if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        g_DebugConsole->Output("SDL video could not start: %s\n", SDL_GetError());
        return nullptr;
    }
    return new IDirect3D9();
}

uint32_t IDirect3D9::GetAdapterCount()
{
    // An SDL failure (a negative count) gives no adapters.
    int n = SDL_GetNumVideoDisplays();
    return n > 0 ? (uint32_t)n : 0;
}

HRESULT IDirect3D9::GetAdapterIdentifier(uint32_t adapter, uint32_t, D3DADAPTER_IDENTIFIER9* id)
{
    if (id == nullptr || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    std::memset(id, 0, sizeof *id);
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* name = SDL_GetDisplayName((int)adapter);
    std::snprintf(id->Driver, sizeof id->Driver, "%s", driver ? driver : "");
    // The display's name, not the OpenGL renderer: workarounds keyed on the
    // vendor's name belong to the other device family.
    std::snprintf(id->Description, sizeof id->Description, "%s", name ? name : "Display");
    std::snprintf(id->DeviceName, sizeof id->DeviceName, "DISPLAY%u", adapter + 1);
    // The driver behind the display is the windowing library's video
    // driver: its library's version (major and minor high, patch low).
    SDL_version version;
    SDL_GetVersion(&version);
    // Major and minor in the high 32 bits as (major << 16 | minor); patch << 16 in the low 32
    // bits.
    id->DriverVersion = ((int64_t)((version.major << 16) | version.minor) << 32) | ((int64_t)version.patch << 16);
    // The identifier: the MD5 digest of the driver, the display's name and
    // the driver's version, so that it changes with any of them.
    char source[1100];
    int n = std::snprintf(source, sizeof source, "%s|%s|%lld", id->Driver, id->Description,
                          (long long)id->DriverVersion);
    SMD5Context md5;
    MD5_Init(&md5);
    // snprintf returns the length it wanted, so a cut string is hashed only as far as it was
    // written.
    MD5_Update(&md5, source, (uint32_t)std::min(n, (int)sizeof source - 1));
    MD5_Final(&md5);
    const uint8_t* d = md5.digest;
    // The first four digest bytes form Data1 with the first byte lowest, then two bytes each for
    // Data2 and Data3, and the last eight go as they are.
    id->DeviceIdentifier.Data1 = (uint32_t)d[0] | (uint32_t)d[1] << 8 | (uint32_t)d[2] << 16 | (uint32_t)d[3] << 24;
    id->DeviceIdentifier.Data2 = (uint16_t)(d[4] | d[5] << 8);
    id->DeviceIdentifier.Data3 = (uint16_t)(d[6] | d[7] << 8);
    std::memcpy(id->DeviceIdentifier.Data4, d + 8, 8);
    return D3D_OK;
}

HRESULT IDirect3D9::GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps)
{
    if (caps == nullptr || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    std::memset(caps, 0, sizeof *caps);
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->AdapterOrdinal = adapter;
    caps->RasterCaps = D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE;
    caps->MaxTextureWidth = caps->MaxTextureHeight = s_MaxTextureSize;
    caps->MaxSimultaneousTextures = FIXED_FUNCTION_STAGES;
    caps->MaxActiveLights = FixedFunction::MAX_LIGHTS;
    caps->VertexShaderVersion = 0xFFFE0300u;
    caps->PixelShaderVersion = 0xFFFF0300u;
    caps->NumSimultaneousRTs = 4;
    // Every display is the master of a group of one.
    caps->MasterAdapterOrdinal = adapter;
    caps->AdapterOrdinalInGroup = 0;
    caps->NumberOfAdaptersInGroup = 1;
    return D3D_OK;
}

HRESULT IDirect3D9::GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode)
{
    if (mode == nullptr || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    SDL_DisplayMode dm;
    if (SDL_GetDesktopDisplayMode((int)adapter, &dm) != 0) return D3DERR_NOTAVAILABLE;
    mode->Width = (uint32_t)dm.w;
    mode->Height = (uint32_t)dm.h;
    mode->RefreshRate = (uint32_t)dm.refresh_rate;
    const int bits = SDL_BITSPERPIXEL(dm.format);
    // A desktop of 24 bits in 32-bit words (XRGB) is a 32-bit desktop.
    mode->Format = bits >= 24 ? D3DFMT_X8R8G8B8 : bits == 16 ? D3DFMT_R5G6B5 : D3DFMT_UNKNOWN;
    return D3D_OK;
}

HRESULT IDirect3D9::CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT, int32_t, int32_t samples,
                                               uint32_t* quality)
{
    if (adapter >= GetAdapterCount() || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    if (quality) *quality = 1;
    // No multisampling is always available; 1 sample and counts above 16 or the driver's maximum
    // are not.
    if (samples == 0) return D3D_OK;
    if (samples < 2 || samples > 16 || samples > s_MaxSamples) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT IDirect3D9::CreateDevice(uint32_t adapter, D3DDEVTYPE type, SDL_Window* window, uint32_t behaviour,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** out)
{
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (window == nullptr || params == nullptr || adapter >= GetAdapterCount() || type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    if (params->BackBufferWidth == 0 || params->BackBufferHeight == 0) return D3DERR_INVALIDCALL;

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // An OpenGL 3.3 core context, double-buffered, in the given window.
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        g_DebugConsole->Output("OpenGL 3.3 context could not be created: %s\n", SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
#ifdef FW_SANITIZE
    // The leak check at exit can then tell the driver's blocks from ours.
    GL_KeepDriverLoaded();
#endif
    // The GL entry points are loaded only after a context exists.
    if (!GL_LoadFunctions()) {
        SDL_GL_DeleteContext(context);
        return D3DERR_NOTAVAILABLE;
    }
    GLint value = 0;
    fwglGetIntegerv(GL_MAX_SAMPLES, &value);
    // Global for the process: each device created replaces the limits with its driver's.
    s_MaxSamples = value;
    fwglGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    // The driver's maximum texture size, capped at 16384; 8192 when the driver reports none.
    s_MaxTextureSize = value > 0 ? (uint32_t)std::min(value, 16384) : 8192;
    if (params->MultiSampleType > s_MaxSamples) {
        SDL_GL_DeleteContext(context);
        return D3DERR_NOTAVAILABLE;
    }

    auto* dev = new IDirect3DDevice9();
    dev->m = new IDirect3DDevice9::SImpl();
    dev->m->window = window;
    dev->m->context = context;
    fwglGenVertexArrays(1, &dev->m->vao);
    // One vertex array object for the device's life; a core profile needs one bound to draw.
    fwglBindVertexArray(dev->m->vao);
    fwglGenSamplers(MAX_STAGES, dev->m->samplers);
    // Sampler objects bound once; ApplySampler changes them in place.
    for (int i = 0; i < MAX_STAGES; ++i) fwglBindSampler((GLuint)i, dev->m->samplers[i]);
    // Flat shading takes the colour of a primitive's first vertex.
    fwglProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Counter-clockwise front faces, which D3DRS_CULLMODE's mapping relies on with top-down
    // storage.
    fwglFrontFace(GL_CCW);
    fwglDisable(GL_DITHER);
    // Slot 2 is the colour attribute; vertices without colour read this constant white.
    fwglVertexAttrib4f(2, 1.0f, 1.0f, 1.0f, 1.0f);
    // Reset makes the back buffer and the default states; if it fails, releasing the device frees
    // its context.
    if (dev->Reset(params) != D3D_OK) {
        dev->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = dev;
    return D3D_OK;
}
