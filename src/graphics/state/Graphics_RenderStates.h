// The render-state cache: every fixed-function state the engine uses is
// requested here by a small engine id and reaches the device at the next
// flush of the vertex batch, and only when it really changed. The draw-state
// setters of the drawing and 3D built-ins sit on top of it.
#pragma once

#include <cstdint>

class IBuffer;

// Engine render state ids.
enum {
    RS_NONE = 0,
    RS_ZENABLE = 1,
    RS_FILLMODE = 2,
    RS_SHADEMODE = 3,
    RS_ZWRITEENABLE = 4,
    RS_ALPHATESTENABLE = 5,
    RS_SRCBLEND = 6,
    RS_DESTBLEND = 7,
    RS_CULLMODE = 8,
    RS_ZFUNC = 9,
    RS_ALPHAREF = 10,
    RS_ALPHAFUNC = 11,
    RS_ALPHABLENDENABLE = 12,
    RS_FOGENABLE = 13,
    RS_FOGCOLOR = 15,
    RS_FOGTABLEMODE = 16,
    RS_FOGSTART = 17,
    RS_FOGEND = 18,
    RS_RANGEFOGENABLE = 20,
    RS_LIGHTING = 21,
    RS_FOGVERTEXMODE = 23,
    RS_COLORWRITEENABLE = 24,
    RS_STENCILENABLE = 25,
    RS_STENCILFAIL = 26,
    RS_STENCILZFAIL = 27,
    RS_STENCILPASS = 28,
    RS_STENCILFUNC = 29,
    RS_STENCILREF = 30,
    RS_STENCILMASK = 31,
    RS_STENCILWRITEMASK = 32,
    RS_COUNT = 33,
};

// Engine sampler state types (per stage 0..7).
enum { SS_MAGFILTER = 0, SS_MINFILTER = 1, SS_ADDRESSU = 2, SS_ADDRESSV = 3 };
constexpr int RS_SAMPLER_STAGES = 8;
constexpr int RS_SAMPLER_STATES = RS_SAMPLER_STAGES * 4;

class CRenderStateCache {
public:
    void Reset();
    void SetRenderState(int id, uint32_t value);
    void SetSamplerState(int stage, int type, uint32_t value);
    uint32_t GetRenderState(int id) const;
    uint32_t GetSamplerState(int stage, int type) const;
    void SaveStates();
    void RestoreStates();
    void Flush();
    void ForceAll();
    // Writes the requested render states 1..32 as 32 four-byte values at the
    // buffer's position; returns the number of values written (32, or fewer
    // when a fixed buffer runs out of room).
    int WriteToBuffer(IBuffer* buffer);

    bool AnyDirty() const { return m_AnyDirty != 0; }

    uint64_t m_RenderDirty = 0;
    uint32_t m_AppliedRender[RS_COUNT] = {};
    uint32_t m_RequestedRender[RS_COUNT] = {};
    uint64_t m_SamplerDirty = 0;
    uint32_t m_AppliedSampler[RS_SAMPLER_STATES] = {};
    uint32_t m_RequestedSampler[RS_SAMPLER_STATES] = {};
    uint64_t m_AnyDirty = 0;
    uint32_t m_SavedRender[RS_COUNT] = {};
    uint32_t m_SavedSampler[RS_SAMPLER_STATES] = {};
};

extern CRenderStateCache g_RenderStates;

// Shadows of applied states the debug overlay reads.
struct SStateShadows {
    bool depthTest = false;
    int32_t cullMode = 0; // the engine value
    bool fog = false;
    bool lighting = false;
};
extern SStateShadows g_StateShadows;

// Draw-state shadows kept beside the cache: the fog the game asked for.
struct SFogState {
    uint8_t enabled = 0;
    uint32_t colour = 0; // device colour
    float start = 0.0f, end = 1.0f;
};
extern SFogState g_Fog;
extern uint8_t g_TextureInterpolation[RS_SAMPLER_STAGES];
extern uint8_t g_TextureRepeat[RS_SAMPLER_STAGES];
extern uint8_t g_Perspective;
// 3D drawing on (depth test with hidden surfaces), and the projection's
// near and far planes and kind, which the fog range is read against.
extern uint8_t g_D3DEnabled;
extern float g_ProjectionNear, g_ProjectionFar;
extern uint8_t g_ProjectionIsOrtho;
extern uint8_t g_HiddenSurfaces;

// Translation to the device, one state at a time.
void GR_D3D_ApplyRenderState(int id, uint32_t value);
void GR_D3D_ApplySamplerState(int stage, int type, uint32_t value);

// Draw-state setters.
void GR_SetBlendMode(int mode);
void GR_SetBlendModeExt(int src, int dest);
void GR_SetColourWriteEnable(bool r, bool g, bool b, bool a);
void GR_SetAlphaTest(bool on);
bool GR_GetAlphaTest();
void GR_SetAlphaTestRef(int value);
int GR_GetAlphaTestRef();
void GR_SetCulling(bool on);
void GR_SetHidden(bool on);
void GR_SetLighting(bool on);
void GR_SetShading(bool smooth);
void GR_SetZWriteEnable(bool on);
void GR_SetPerspective(bool on);
void GR_SetFog(bool on, int colour, int start, int end);
void GR_UpdateFogRange();
void GR_SetTextureInterpolation(bool on);
void GR_SetTextureInterpolationExt(int stage, bool on);
bool GR_GetTextureInterpolation();
void GR_SetTextureRepeat(bool on);
void GR_SetTextureRepeatExt(int stage, bool on);
bool GR_GetTextureRepeat();
void GR_SetTextureBlending(bool on);
void GR_SetAlphaBlendEnable(bool on);

// Texture stage 0 with or without the vertex colour (directly on the device).
void TexturesM_SetTextureBlending(bool on);
