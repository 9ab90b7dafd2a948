// The graphics engine's device layer: objects and operations named and shaped
// after the Direct3D 9 calls the engine uses, carried out on OpenGL 3.3 core
// in the context SDL creates for the game window.
//
// Conventions the layer keeps so that the engine's own arithmetic holds:
// - Every target (the back buffer included) is a framebuffer of our own,
//   stored top-down: row 0 is the top row. Present blits the back buffer to
//   the window; read-backs always come from a framebuffer.
// - The vertex stage takes Direct3D clip coordinates, flips y, moves the
//   geometry by half a pixel so that integer coordinates are pixel centres
//   (centres exactly on an edge then follow the top-left fill rule), and
//   maps depth from [0, 1] to OpenGL's [-1, 1].
// - Fixed-function work (texture stage 0, alpha test, fog, lights) runs in
//   GLSL generated per small state key and cached.
// Objects are plain C++ with a use count; nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/device/D3D9_Types.h"

struct SDL_Window;
class IDirect3DDevice9;

class IDirect3DUnknown9 {
public:
    uint32_t AddRef() { return ++m_RefCount; }
    uint32_t Release();

protected:
    virtual ~IDirect3DUnknown9() = default;
    uint32_t m_RefCount = 1;
};

class IDirect3DVertexBuffer9 : public IDirect3DUnknown9 {
public:
    // Hands out CPU memory for [offset, offset + size); size 0 means to the end.
    // The written range reaches the device at Unlock (discard starts the
    // buffer's storage afresh first, so a draw in flight never sees it).
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    HRESULT Unlock();
    // Unlock that sends only the first `bytesWritten` bytes of the locked
    // range to the device (the vertex batch locks the whole rest of a buffer
    // and knows how much of it it filled).
    HRESULT UnlockWritten(uint32_t bytesWritten);
    uint32_t GetSize() const { return m_Size; }

private:
    friend class IDirect3DDevice9;
    IDirect3DVertexBuffer9() = default;
    ~IDirect3DVertexBuffer9() override;

    uint32_t m_Buffer = 0;        // GL buffer object
    uint8_t* m_Shadow = nullptr;  // CPU copy the locks write into
    uint32_t m_Size = 0;
    uint32_t m_Usage = 0;
    uint32_t m_FVF = 0;
    uint32_t m_LockOffset = 0, m_LockSize = 0, m_LockFlags = 0;
    bool m_Locked = false;
};

class IDirect3DTexture9;

// A surface the device can draw into or read from: the back buffer and its
// depth buffer, a level of a texture, a separate render target or a
// depth-stencil buffer. Stored top-down like every target. A separate render
// target without multisampling keeps its pixels in a texture of its own, so
// that it can be locked for reading and writing.
class IDirect3DSurface9 : public IDirect3DUnknown9 {
public:
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    bool IsDepth() const { return m_Depth; }
    D3DFORMAT GetFormat() const { return m_Format; }

    // The pixels of a rectangle (the whole surface when null) with the row
    // pitch of the surface. A level of a texture that is not a render target
    // locks the texture's own copy. A render target reads what was drawn into
    // it; unless D3DLOCK_READONLY is given, UnlockRect sends the rectangle
    // back. Multisampled surfaces, the back buffer and depth surfaces are
    // not lockable (D3DERR_INVALIDCALL), as a second lock before the unlock.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags);
    HRESULT UnlockRect();

private:
    friend class IDirect3DDevice9;
    friend class IDirect3DTexture9;
    IDirect3DSurface9() = default;
    ~IDirect3DSurface9() override;

    uint32_t m_Renderbuffer = 0;           // GL renderbuffer, or
    // The GL format of a depth buffer whose renderbuffer has no storage yet
    // (it gets it when first attached to a framebuffer); 0 once it has.
    uint32_t m_PendingStorage = 0;
    uint32_t m_ColourTexture = 0;          // a GL texture the device owns (the back buffer's colour), or
    IDirect3DTexture9* m_Texture = nullptr; // the texture whose level m_Level this is
    uint32_t m_Level = 0;
    uint32_t m_Width = 0, m_Height = 0;
    D3DFORMAT m_Format = D3DFMT_A8R8G8B8;
    int32_t m_Samples = 0;
    bool m_Depth = false;
    bool m_DepthOnly = false; // a depth buffer without stencil
    bool m_OwnsRenderbuffer = false;
    // A lock of a render target: the whole surface read back, the locked
    // rectangle and whether it goes back at the unlock.
    uint8_t* m_LockData = nullptr;
    RECT m_LockRect{};
    uint32_t m_LockFlags = 0;
    bool m_Locked = false;
};

// A 2D texture with its mip levels, in one of the formats the engine asks
// for: A8R8G8B8 / X8R8G8B8, A4R4G4B4, R16F, R32F (read as (r, 1, 1, 1)),
// DXT1..DXT5 (4 x 4 blocks; needs the driver's S3TC support) and the depth
// formats D32 and D24S8 (not lockable). Render targets (one level) may be
// A8R8G8B8, X8R8G8B8, A4R4G4B4, R16F or R32F. The pixels of every level are kept
// on the CPU too, so LockRect reads what was written before; a texture in
// system memory has only that copy and reaches the device by UpdateTexture.
class IDirect3DTexture9 : public IDirect3DUnknown9 {
public:
    static constexpr uint32_t MAX_LEVELS = 16;

    // Pitch: bytes per row of pixels, or per row of 4 x 4 blocks. A rectangle
    // of a block format must lie on block edges (or the level's edge).
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const D3DRECT* rect, uint32_t flags);
    HRESULT UnlockRect(uint32_t level);
    // A level as a surface (render-target textures draw through level 0;
    // any level can be a StretchRect source or destination, or be locked).
    HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface);
    // The whole texture counts as changed at the next UpdateTexture anyway;
    // the call is kept for the engine's sequence.
    HRESULT AddDirtyRect(const RECT* rect);
    void PreLoad() {}
    uint32_t SetPriority(uint32_t priority);
    uint32_t GetPriority() const { return m_Priority; }
    uint32_t GetLevelCount() const { return m_Levels; }
    D3DFORMAT GetFormat() const { return m_Format; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint32_t GetGLName() const { return m_Texture; }
    bool IsRenderTarget() const { return m_RenderTarget; }

private:
    friend class IDirect3DDevice9;
    friend class IDirect3DSurface9;
    IDirect3DTexture9() = default;
    ~IDirect3DTexture9() override;

    uint32_t LevelWidth(uint32_t level) const { return m_Width >> level ? m_Width >> level : 1; }
    uint32_t LevelHeight(uint32_t level) const { return m_Height >> level ? m_Height >> level : 1; }
    void UploadLevel(uint32_t level, const D3DRECT* rect);
    // Makes the zeroed CPU copy of a texture made without one (a render
    // target's, on its first lock); false when there is no memory for it.
    bool EnsureData();

    uint32_t m_Texture = 0; // GL name; 0 for a system-memory texture
    uint32_t m_Width = 0, m_Height = 0;
    uint32_t m_Levels = 1;
    D3DFORMAT m_Format = D3DFMT_A8R8G8B8;
    D3DPOOL m_Pool = D3DPOOL_MANAGED;
    uint32_t m_Priority = 0;
    uint8_t* m_Data = nullptr;              // every level's bytes, level 0 first
    size_t m_DataSize = 0;
    size_t m_LevelOffset[MAX_LEVELS] = {};
    uint32_t m_LevelPitch[MAX_LEVELS] = {};
    D3DRECT m_LockRect{};
    int32_t m_LockedLevel = -1;
    bool m_RenderTarget = false;
};

// A vertex layout described element by element. The fixed-function stage
// reads position (or pre-transformed position), normal, colour and texture
// coordinates of usage index 0; other elements are there for shaders.
class IDirect3DVertexDeclaration9 : public IDirect3DUnknown9 {
public:
    // Copies the elements with the end marker into `elements` (when not
    // null) and sets `count` to their number including the marker.
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, uint32_t* count);

private:
    friend class IDirect3DDevice9;
    IDirect3DVertexDeclaration9() = default;
    ~IDirect3DVertexDeclaration9() override;

    D3DVERTEXELEMENT9* m_Elements = nullptr; // with the end marker
    uint32_t m_Count = 0;                    // without it
    uint32_t m_LayoutBits = 0;               // the FVF bits the fixed-function stage sees
};

// A compiled shader stage (the code buffer of D3DXCompileShader): its GLSL
// text compiled by the driver, and the constants it reads out of the
// device's register files when it draws. Programs are linked per pair of
// vertex and pixel shader the first time the pair draws.
class IDirect3DShader9 : public IDirect3DUnknown9 {
public:
    bool IsVertex() const { return m_Vertex; }

protected:
    friend class IDirect3DDevice9;
    IDirect3DShader9() = default;
    ~IDirect3DShader9() override;

    IDirect3DDevice9* m_Device = nullptr;
    uint32_t m_Shader = 0; // GL shader object
    uint32_t m_Serial = 0;
    bool m_Vertex = false;
    struct SBinding* m_Bindings = nullptr;
    uint32_t m_BindingCount = 0;
    // Set while the text is a kept translation (see D3DX_Shader.h): the
    // driver refusing it has the shader translated afresh.
    struct SD3DXCacheOrigin* m_CacheOrigin = nullptr;
};
class IDirect3DVertexShader9 : public IDirect3DShader9 {};
class IDirect3DPixelShader9 : public IDirect3DShader9 {};

// The state the fixed-function program key is made of (see the .cpp).
struct SFixedFunctionKey;

class IDirect3DDevice9 : public IDirect3DUnknown9 {
public:
    // Device life.
    HRESULT TestCooperativeLevel();
    HRESULT Reset(D3DPRESENT_PARAMETERS* params);
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Present(const void* sourceRect, const void* destRect, void* window, const void* dirty);
    HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR colour, float z, uint32_t stencil);
    HRESULT SetViewport(const D3DVIEWPORT9* viewport);
    HRESULT GetViewport(D3DVIEWPORT9* viewport);
    HRESULT GetDeviceCaps(D3DCAPS9* caps);

    // State.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix);
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value);
    HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value);
    HRESULT GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* value);
    HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value);
    HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value);
    HRESULT SetLight(uint32_t index, const D3DLIGHT9* light);
    HRESULT LightEnable(uint32_t index, int32_t enable);
    HRESULT SetMaterial(const D3DMATERIAL9* material);

    // Resources.
    HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** out, void* shared);
    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** out, void* shared);
    HRESULT SetTexture(uint32_t stage, IDirect3DTexture9* texture);
    // The texture bound at a stage, with a reference taken (null when none).
    HRESULT GetTexture(uint32_t stage, IDirect3DTexture9** texture);
    // Copies every level of a system-memory texture into a texture of the
    // same size, format and level count and sends it to the device.
    HRESULT UpdateTexture(IDirect3DTexture9* source, IDirect3DTexture9* dest);
    // Whether the driver can sample DXT1..DXT5 textures.
    static bool SupportsBlockCompression();

    // Render targets.
    HRESULT CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format, int32_t samples, uint32_t quality,
                               int32_t lockable, IDirect3DSurface9** out, void* shared);
    HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format, int32_t samples,
                                      uint32_t quality, int32_t discard, IDirect3DSurface9** out, void* shared);
    HRESULT SetRenderTarget(uint32_t slot, IDirect3DSurface9* surface);
    HRESULT GetRenderTarget(uint32_t slot, IDirect3DSurface9** surface);
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface);
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface);
    HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface);
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter);

    // Geometry.
    HRESULT SetFVF(uint32_t fvf);
    // A declaration and an FVF code replace each other as the vertex layout.
    // Creation refuses stream numbers other than 0, unknown types and usages,
    // and more than 64 elements.
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out);
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration);
    HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset, uint32_t stride);
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE kind, uint32_t startVertex, uint32_t primitiveCount);

    // Shaders and their constants. A shader is made from the code buffer of
    // D3DXCompileShader; a draw uses the shaders only when both a vertex
    // and a pixel shader are set (otherwise the fixed-function stages).
    HRESULT CreateVertexShader(const void* code, uint32_t size, IDirect3DVertexShader9** out);
    HRESULT CreatePixelShader(const void* code, uint32_t size, IDirect3DPixelShader9** out);
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader);
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader);
    IDirect3DVertexShader9* GetVertexShader() const;
    IDirect3DPixelShader9* GetPixelShader() const;
    // Register writes: `count` registers of four values (bool: one value
    // each) from `start`; D3DERR_INVALIDCALL when they leave the file.
    HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count);
    HRESULT SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count);
    HRESULT SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count);
    HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count);
    HRESULT SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count);
    HRESULT SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count);
    HRESULT GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count);
    HRESULT GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count);
    // The driver's message when the last shader pair failed to link (empty otherwise).
    const char* ShaderLinkError() const;

    // Read-back of render target 0 into 0xAARRGGBB pixels, rows top-down;
    // false when the rectangle leaves it or the target is multisampled
    // (other than the back buffer, which is resolved first).
    bool ReadTargetPixels(int x, int y, int width, int height, uint32_t* out);

    // Size of the back buffer.
    uint32_t BackBufferWidth() const { return m_Params.BackBufferWidth; }
    uint32_t BackBufferHeight() const { return m_Params.BackBufferHeight; }

private:
    friend class IDirect3D9;
    IDirect3DDevice9() = default;
    ~IDirect3DDevice9() override;

    bool CreateBackBuffer();
    void FreeBackBuffer();
    void ResolveBackBuffer();
    void BindTargets();
    void AttachSurface(uint32_t fbo, uint32_t attachment, IDirect3DSurface9* surface);
    void ApplyBlend();
    void ApplyStencil();
    void ApplyDepth();
    void ApplySampler(uint32_t stage);
    bool PrepareDraw();
    void BindVertexLayout();
    void BindDeclaration(const IDirect3DVertexDeclaration9* declaration, int32_t stride, uint32_t offset);
    uint32_t ProgramFor(const SFixedFunctionKey& key);
    bool PrepareShaderDraw();
    HRESULT CreateShader(const void* code, uint32_t size, bool vertex, IDirect3DShader9* shader);
    void RebuildShaderAfresh(IDirect3DShader9* shader);
    void DropShaderPrograms(uint32_t serial);
    void ForgetShader(uint32_t serial);
    friend class IDirect3DShader9;

public:
    struct SImpl;

private:
    SImpl* m = nullptr;
    D3DPRESENT_PARAMETERS m_Params{};
};

class IDirect3D9 : public IDirect3DUnknown9 {
public:
    uint32_t GetAdapterCount();
    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* id);
    HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps);
    HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode);
    HRESULT CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT format, int32_t windowed,
                                       int32_t samples, uint32_t* qualityLevels);
    // `window` is the SDL window the device draws into; it must have been
    // created with SDL_WINDOW_OPENGL. The device makes its own GL 3.3 core
    // context on it.
    HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, SDL_Window* window, uint32_t behaviour,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** out);

private:
    friend IDirect3D9* Direct3DCreate9(uint32_t sdkVersion);
    IDirect3D9() = default;
    ~IDirect3D9() override = default;
};

// The interface object; null when SDL's video cannot be started.
IDirect3D9* Direct3DCreate9(uint32_t sdkVersion);

// Test switch: the next TestCooperativeLevel answers D3DERR_DEVICENOTRESET
// once, so that the engine's reset path runs. OpenGL has no lost devices.
void D3D9_SimulateDeviceLostOnce();

// Number of DrawPrimitive calls that reached OpenGL (for tests and benchmarks).
extern int64_t g_D3D9_DrawCalls;
// The most vertices drawn before the driver is handed its queued work
// (glFlush): a longer point, line or triangle list is drawn in parts of at
// most this many, so that what the driver holds for a frame of many sprites
// does not grow with them (see DrawPrimitive).
constexpr uint32_t D3D9_FLUSH_VERTICES = 4096;
// Number of distinct fixed-function programs built so far.
int D3D9_ProgramCount();
