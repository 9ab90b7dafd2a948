/*
 * Keeps a requested and an applied copy of every engine render state and of every sampler slot
 * (eight stages of four types), with a 64-bit dirty mask beside each. The setters set a bit only
 * while the request differs from what was last sent. Flush sends just the marked entries through
 * the GR_D3D_Apply translators and then copies them into the applied arrays. The draw-state
 * setters below turn engine switches and modes into these values, and some of them keep shadow
 * globals such as g_Fog beside the cache.
 */
#include "graphics/state/Graphics_RenderStates.h"

#include <cstring>

#include "base/Buffer.h"
#include "graphics/state/Graphics_DisplayState.h"
#include "graphics/state/Graphics_Flush.h"
#include "graphics/device/D3D9_Device.h"

CRenderStateCache g_RenderStates;

// Written only by GR_D3D_ApplyRenderState, so these show what reached the device, not what is
// merely requested.
SStateShadows g_StateShadows;

SFogState g_Fog;
uint8_t g_TextureInterpolation[RS_SAMPLER_STAGES] = {1, 1, 1, 1, 1, 1, 1, 1};
uint8_t g_TextureRepeat[RS_SAMPLER_STAGES] = {};
uint8_t g_Perspective = 1;
uint8_t g_D3DEnabled = 0;
// Used by GR_UpdateFogRange, and only while g_ProjectionIsOrtho is set.
float g_ProjectionNear = 1.0f, g_ProjectionFar = 32000.0f;
uint8_t g_ProjectionIsOrtho = 1;
uint8_t g_HiddenSurfaces = 1;

namespace {

// Render-state words are 32-bit integers, so a float is passed as its raw bits, copied through
// memcpy; for example 1.0f becomes 0x3F800000.
uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Defaults of the engine states, by id.
const uint32_t kRenderDefaults[RS_COUNT] = {
    0,          // 0 none
    0,          // 1 depth test
    3,          // 2 fill mode
    2,          // 3 shading
    1,          // 4 depth write
    0,          // 5 alpha test
    5,          // 6 source blend
    6,          // 7 destination blend
    0,          // 8 culling
    4,          // 9 depth function
    0,          // 10 alpha reference
    5,          // 11 alpha function
    1,          // 12 alpha blending
    0,          // 13 fog
    0,          // 14 none
    0,          // 15 fog colour
    1,          // 16 table fog mode
    0x00000000, // 17 fog start 0.0
    0x3F800000, // 18 fog end 1.0
    0,          // 19 none
    0,          // 20 range fog
    0,          // 21 lighting
    0,          // 22 none
    3,          // 23 vertex fog mode
    15,         // 24 colour write mask
    0,          // 25 stencil
    1,          // 26 stencil fail
    1,          // 27 stencil depth fail
    1,          // 28 stencil pass
    8,          // 29 stencil function
    0,          // 30 stencil reference
    0xFFFFFFFF, // 31 stencil mask
    0xFFFFFFFF, // 32 stencil write mask
};

// 64-bit so that all 33 render ids and all 32 sampler slots fit in one mask each.
inline uint64_t Bit(int i) { return uint64_t(1) << i; }

} // namespace

void CRenderStateCache::Reset()
{
    // Both arrays are equal after this, so the equality test in the setters would mark nothing.
    std::memcpy(m_AppliedRender, kRenderDefaults, sizeof m_AppliedRender);
    std::memcpy(m_RequestedRender, kRenderDefaults, sizeof m_RequestedRender);
    // The mask is set by hand instead: Bit(33) - 1 = 0x1FFFFFFFF marks all 33 ids, so the next
    // Flush sends every default to a device whose real state is unknown.
    m_RenderDirty = Bit(RS_COUNT) - 1;
    // Samplers start at 0 and are not marked; the translator reads 0 as linear filtering and wrap
    // addressing, and nothing is sent until a setter changes a slot.
    std::memset(m_AppliedSampler, 0, sizeof m_AppliedSampler);
    std::memset(m_RequestedSampler, 0, sizeof m_RequestedSampler);
    m_SamplerDirty = 0;
    m_AnyDirty = m_RenderDirty | m_SamplerDirty;

    // g_D3DEnabled and the projection globals are left as they are.
    g_Fog = SFogState{};
    std::memset(g_TextureInterpolation, 1, sizeof g_TextureInterpolation);
    std::memset(g_TextureRepeat, 0, sizeof g_TextureRepeat);
    g_Perspective = 1;
    g_HiddenSurfaces = 1;
}

void CRenderStateCache::SetRenderState(int id, uint32_t value)
{
    // Bad ids are ignored. A value equal to the pending request returns early and leaves its dirty
    // bit as it was.
    if (id < 0 || id >= RS_COUNT || m_RequestedRender[id] == value) return;
    // Going back to what the device already has costs nothing.
    if (m_AppliedRender[id] == value) m_RenderDirty &= ~Bit(id);
    else m_RenderDirty |= Bit(id);
    m_RequestedRender[id] = value;
    // Recomputed from both masks after each change, so AnyDirty() covers render and sampler states
    // alike.
    m_AnyDirty = m_RenderDirty | m_SamplerDirty;
}

void CRenderStateCache::SetSamplerState(int stage, int type, uint32_t value)
{
    if (stage < 0 || stage >= RS_SAMPLER_STAGES || type < 0 || type > 3) return;
    // Slot layout is stage * 4 + type; for example stage 2, min filter (1) gives slot 9.
    const int i = stage * 4 + type;
    if (m_RequestedSampler[i] == value) return;
    if (m_AppliedSampler[i] == value) m_SamplerDirty &= ~Bit(i);
    else m_SamplerDirty |= Bit(i);
    m_RequestedSampler[i] = value;
    m_AnyDirty = m_RenderDirty | m_SamplerDirty;
}

uint32_t CRenderStateCache::GetRenderState(int id) const
{
    // Gives the requested value, which may not be on the device yet; 0 for an id out of range.
    return (id < 0 || id >= RS_COUNT) ? 0 : m_RequestedRender[id];
}

uint32_t CRenderStateCache::GetSamplerState(int stage, int type) const
{
    if (stage < 0 || stage >= RS_SAMPLER_STAGES || type < 0 || type > 3) return 0;
    return m_RequestedSampler[stage * 4 + type];
}

void CRenderStateCache::SaveStates()
{
    // Requested values are saved, pending changes included, not the applied ones.
    std::memcpy(m_SavedRender, m_RequestedRender, sizeof m_SavedRender);
    std::memcpy(m_SavedSampler, m_RequestedSampler, sizeof m_SavedSampler);
}

void CRenderStateCache::RestoreStates()
{
    // Replaying through the setters keeps the masks right: a saved value equal to the applied one
    // clears its bit, so restoring costs no device calls for states that never changed.
    for (int i = 0; i < RS_COUNT; ++i) SetRenderState(i, m_SavedRender[i]);
    for (int s = 0; s < RS_SAMPLER_STAGES; ++s)
        for (int t = 0; t < 4; ++t) SetSamplerState(s, t, m_SavedSampler[s * 4 + t]);
}

void CRenderStateCache::Flush()
{
    // Ids are sent in ascending order.
    if (m_RenderDirty != 0) {
        for (int i = 0; i < RS_COUNT; ++i)
            if (m_RenderDirty & Bit(i)) {
                GR_D3D_ApplyRenderState(i, m_RequestedRender[i]);
                // Marked as applied even when the translator returned early (no device, or an id
                // without a device state such as 14).
                m_AppliedRender[i] = m_RequestedRender[i];
            }
        m_RenderDirty = 0;
    }
    if (m_SamplerDirty != 0) {
        for (int i = 0; i < RS_SAMPLER_STATES; ++i)
            if (m_SamplerDirty & Bit(i)) {
                // The slot is split back into its stage and type; slot 9 gives stage 2, type 1.
                GR_D3D_ApplySamplerState(i / 4, i % 4, m_RequestedSampler[i]);
                m_AppliedSampler[i] = m_RequestedSampler[i];
            }
        m_SamplerDirty = 0;
    }
    m_AnyDirty = 0;
}

void CRenderStateCache::ForceAll()
{
    m_RenderDirty = Bit(RS_COUNT) - 1;
    // ~0 >> (64 - 32) = 0xFFFFFFFF marks all 32 sampler slots, so every requested value is sent
    // again, even those the cache holds as applied.
    m_SamplerDirty = ~uint64_t(0) >> (64 - RS_SAMPLER_STATES);
    m_AnyDirty = m_RenderDirty | m_SamplerDirty;
    Flush();
}

int CRenderStateCache::WriteToBuffer(IBuffer* buffer)
{
    // The requested states 1..32 as little-endian words, for the debugger.
    static_assert(RS_COUNT == 33, "32 states after the unused id 0");
    // With no buffer nothing is written and 0 is returned.
    if (buffer == nullptr) return 0;
    // Starts at index 1, skipping id 0, and asks for 32 four-byte values.
    const int written = buffer->WriteBytes(&m_RequestedRender[1], 4, RS_COUNT - 1);
    // A fixed buffer that runs out of room takes only part of the states.
    return written / 4;
}

void GR_D3D_ApplyRenderState(int id, uint32_t value)
{
    // Without a device nothing is sent, yet Flush still records the value as applied.
    if (g_Device == nullptr) return;
    D3DRENDERSTATETYPE state;
    uint32_t v = value;
    switch (id) {
    case RS_ZENABLE: state = D3DRS_ZENABLE; g_StateShadows.depthTest = value != 0; break;
    // Any fill value other than 1 or 2 goes to the device as 3.
    case RS_FILLMODE: state = D3DRS_FILLMODE; v = value == 1 ? 1 : value == 2 ? 2 : 3; break;
    case RS_SHADEMODE: state = D3DRS_SHADEMODE; v = value == 1 ? 1 : 2; break;
    case RS_ZWRITEENABLE: state = D3DRS_ZWRITEENABLE; break;
    case RS_ALPHATESTENABLE: state = D3DRS_ALPHATESTENABLE; break;
    case RS_SRCBLEND: state = D3DRS_SRCBLEND; v = (value >= 1 && value <= 17) ? value : 1; break;
    case RS_DESTBLEND: state = D3DRS_DESTBLEND; v = (value >= 1 && value <= 17) ? value : 1; break;
    case RS_CULLMODE:
        state = D3DRS_CULLMODE;
        // Engine 1 is clockwise and 2 counter-clockwise; any other value turns culling off, while
        // the shadow keeps the raw engine value.
        v = value == 1 ? D3DCULL_CW : value == 2 ? D3DCULL_CCW : D3DCULL_NONE;
        g_StateShadows.cullMode = (int32_t)value;
        break;
    // Comparison functions outside 1..7 become 8; for example 0 or 9 is sent as 8.
    case RS_ZFUNC: state = D3DRS_ZFUNC; v = (value >= 1 && value <= 7) ? value : 8; break;
    case RS_ALPHAREF: state = D3DRS_ALPHAREF; break;
    case RS_ALPHAFUNC: state = D3DRS_ALPHAFUNC; v = (value >= 1 && value <= 7) ? value : 8; break;
    case RS_ALPHABLENDENABLE: state = D3DRS_ALPHABLENDENABLE; break;
    case RS_FOGENABLE: state = D3DRS_FOGENABLE; g_StateShadows.fog = value != 0; break;
    case RS_FOGCOLOR: state = D3DRS_FOGCOLOR; break;
    case RS_FOGTABLEMODE: state = D3DRS_FOGTABLEMODE; v = value <= 2 ? value : 3; break;
    case RS_FOGSTART: state = D3DRS_FOGSTART; break;
    case RS_FOGEND: state = D3DRS_FOGEND; break;
    case RS_RANGEFOGENABLE: state = D3DRS_RANGEFOGENABLE; break;
    case RS_LIGHTING: state = D3DRS_LIGHTING; g_StateShadows.lighting = value != 0; break;
    case RS_FOGVERTEXMODE: state = D3DRS_FOGVERTEXMODE; v = value <= 2 ? value : 3; break;
    // Only the low four bits are kept, one for each colour channel.
    case RS_COLORWRITEENABLE: state = D3DRS_COLORWRITEENABLE; v = value & 15; break;
    case RS_STENCILENABLE: state = D3DRS_STENCILENABLE; break;
    // Stencil operations outside 2..8 become 1.
    case RS_STENCILFAIL: state = D3DRS_STENCILFAIL; v = (value >= 2 && value <= 8) ? value : 1; break;
    case RS_STENCILZFAIL: state = D3DRS_STENCILZFAIL; v = (value >= 2 && value <= 8) ? value : 1; break;
    case RS_STENCILPASS: state = D3DRS_STENCILPASS; v = (value >= 2 && value <= 8) ? value : 1; break;
    case RS_STENCILFUNC: state = D3DRS_STENCILFUNC; v = (value >= 1 && value <= 7) ? value : 8; break;
    case RS_STENCILREF: state = D3DRS_STENCILREF; break;
    case RS_STENCILMASK: state = D3DRS_STENCILMASK; break;
    case RS_STENCILWRITEMASK: state = D3DRS_STENCILWRITEMASK; break;
    default: return; // 0, 14, 19, 22 and beyond 32 have no device state
    }
    // The translated value v is sent, not the raw request.
    g_Device->SetRenderState(state, v);
}

void GR_D3D_ApplySamplerState(int stage, int type, uint32_t value)
{
    // Stages beyond 7 are ignored.
    if (g_Device == nullptr || stage < 0 || stage > 7) return;
    switch (type) {
    // Engine value 0 means linear filtering and any other value point filtering; for addressing, 0
    // means wrap and any other value clamp.
    case SS_MAGFILTER: g_Device->SetSamplerState(stage, D3DSAMP_MAGFILTER, value == 0 ? D3DTEXF_LINEAR : D3DTEXF_POINT); break;
    case SS_MINFILTER: g_Device->SetSamplerState(stage, D3DSAMP_MINFILTER, value == 0 ? D3DTEXF_LINEAR : D3DTEXF_POINT); break;
    case SS_ADDRESSU: g_Device->SetSamplerState(stage, D3DSAMP_ADDRESSU, value == 0 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP); break;
    case SS_ADDRESSV: g_Device->SetSamplerState(stage, D3DSAMP_ADDRESSV, value == 0 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Draw-state setters

void GR_SetBlendMode(int mode)
{
    // 5 and 6 are the defaults of the source and destination blend in kRenderDefaults; a mode
    // outside 1..3 gives this normal blend.
    int src = 5, dest = 6;
    switch (mode) {
    case 1: src = 5, dest = 2; break; // add
    case 2: src = 5, dest = 4; break; // max
    case 3: src = 1, dest = 4; break; // subtract
    default: break;                   // normal
    }
    g_RenderStates.SetRenderState(RS_SRCBLEND, (uint32_t)src);
    g_RenderStates.SetRenderState(RS_DESTBLEND, (uint32_t)dest);
}

void GR_SetBlendModeExt(int src, int dest)
{
    // Raw values are stored as given; at Flush, a blend value outside 1..17 is sent as 1.
    g_RenderStates.SetRenderState(RS_SRCBLEND, (uint32_t)src);
    g_RenderStates.SetRenderState(RS_DESTBLEND, (uint32_t)dest);
}

void GR_SetColourWriteEnable(bool r, bool g, bool b, bool a)
{
    // Red is bit 1, green 2, blue 4 and alpha 8; all four on gives 15, the default.
    g_RenderStates.SetRenderState(RS_COLORWRITEENABLE, (r ? 1u : 0u) | (g ? 2u : 0u) | (b ? 4u : 0u) | (a ? 8u : 0u));
}

void GR_SetAlphaTest(bool on)
{
    // Unlike the other setters, this one does nothing when there is no device.
    if (g_Device == nullptr) return;
    g_RenderStates.SetRenderState(RS_ALPHATESTENABLE, on ? 1 : 0);
}

bool GR_GetAlphaTest() { return g_RenderStates.GetRenderState(RS_ALPHATESTENABLE) != 0; }

void GR_SetAlphaTestRef(int value) { g_RenderStates.SetRenderState(RS_ALPHAREF, (uint32_t)value); }

int GR_GetAlphaTestRef() { return (int)g_RenderStates.GetRenderState(RS_ALPHAREF); }

// On means engine cull value 2, which is counter-clockwise at the device.
void GR_SetCulling(bool on) { g_RenderStates.SetRenderState(RS_CULLMODE, on ? 2 : 0); }

void GR_SetHidden(bool on)
{
    g_HiddenSurfaces = on ? 1 : 0;
    // The depth test is on only while 3D drawing is enabled too; g_HiddenSurfaces keeps the game's
    // wish either way.
    g_RenderStates.SetRenderState(RS_ZENABLE, (g_D3DEnabled && on) ? 1 : 0);
}

void GR_SetLighting(bool on) { g_RenderStates.SetRenderState(RS_LIGHTING, on ? 1 : 0); }

void GR_SetShading(bool smooth) { g_RenderStates.SetRenderState(RS_SHADEMODE, smooth ? 2 : 1); }

void GR_SetZWriteEnable(bool on) { g_RenderStates.SetRenderState(RS_ZWRITEENABLE, on ? 1 : 0); }

void GR_SetPerspective(bool on) { g_Perspective = on ? 1 : 0; }

void GR_SetFog(bool on, int colour, int start, int end)
{
    g_Fog.enabled = on ? 1 : 0;
    const uint32_t c = (uint32_t)colour;
    // The low and third bytes are swapped and alpha is forced to 0xFF; for example 0x0000FF
    // becomes 0xFFFF0000.
    g_Fog.colour = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    // Only the low 16 bits count, read as a signed number.
    g_Fog.start = (float)(int16_t)(uint16_t)(start & 0xFFFF);
    // For example a start of 0x18000 keeps 0x8000, which reads as -32768.0.
    g_Fog.end = (float)(int16_t)(uint16_t)(end & 0xFFFF);
    if (!on) {
        g_RenderStates.SetRenderState(RS_FOGENABLE, 0);
        return;
    }
    const uint32_t raster = g_DeviceCaps.RasterCaps;
    // Table fog is preferred when the device has it; the vertex path also turns range fog on.
    if (raster & D3DPRASTERCAPS_FOGTABLE) {
        g_RenderStates.SetRenderState(RS_FOGENABLE, 1);
        g_RenderStates.SetRenderState(RS_FOGTABLEMODE, 3);
    } else if (raster & D3DPRASTERCAPS_FOGVERTEX) {
        g_RenderStates.SetRenderState(RS_FOGENABLE, 1);
        g_RenderStates.SetRenderState(RS_FOGVERTEXMODE, 3);
        g_RenderStates.SetRenderState(RS_RANGEFOGENABLE, 1);
    } else {
        // No fog on this device: it stays off.
        g_Fog.enabled = 0;
        g_RenderStates.SetRenderState(RS_FOGENABLE, 0);
        return;
    }
    // Colour and range are set only when fog was turned on; turning fog off leaves the last colour
    // requested.
    g_RenderStates.SetRenderState(RS_FOGCOLOR, g_Fog.colour);
    GR_UpdateFogRange();
}

void GR_UpdateFogRange()
{
    float start = g_Fog.start, end = g_Fog.end;
    // For an orthographic projection the range is scaled to 0..1 between the planes: with near 1
    // and far 32000, an end of 16000.5 gives 15999.5 / 31999 = 0.5. Otherwise the distances are
    // passed unchanged.
    if (g_ProjectionIsOrtho) {
        const float span = g_ProjectionFar - g_ProjectionNear;
        start = (g_Fog.start - g_ProjectionNear) / span;
        end = (g_Fog.end - g_ProjectionNear) / span;
    }
    g_RenderStates.SetRenderState(RS_FOGSTART, FloatBits(start));
    g_RenderStates.SetRenderState(RS_FOGEND, FloatBits(end));
}

void GR_SetTextureInterpolation(bool on)
{
    for (int s = 0; s < RS_SAMPLER_STAGES; ++s) {
        g_TextureInterpolation[s] = on ? 1 : 0;
        // Sampler value 0 is linear filtering, so interpolation on means 0 and off means 1
        // (point).
        g_RenderStates.SetSamplerState(s, SS_MAGFILTER, on ? 0 : 1);
        g_RenderStates.SetSamplerState(s, SS_MINFILTER, on ? 0 : 1);
    }
}

void GR_SetTextureInterpolationExt(int stage, bool on)
{
    if (stage < 0 || stage >= RS_SAMPLER_STAGES) return;
    g_TextureInterpolation[stage] = on ? 1 : 0;
    g_RenderStates.SetSamplerState(stage, SS_MAGFILTER, on ? 0 : 1);
    g_RenderStates.SetSamplerState(stage, SS_MINFILTER, on ? 0 : 1);
}

// Reads stage 0 only.
bool GR_GetTextureInterpolation() { return g_TextureInterpolation[0] != 0; }

void GR_SetTextureRepeat(bool on)
{
    for (int s = 0; s < RS_SAMPLER_STAGES; ++s) {
        g_TextureRepeat[s] = on ? 1 : 0;
        g_RenderStates.SetSamplerState(s, SS_ADDRESSU, on ? 0 : 1);
        g_RenderStates.SetSamplerState(s, SS_ADDRESSV, on ? 0 : 1);
    }
}

void GR_SetTextureRepeatExt(int stage, bool on)
{
    if (stage < 0 || stage >= RS_SAMPLER_STAGES) return;
    g_TextureRepeat[stage] = on ? 1 : 0;
    g_RenderStates.SetSamplerState(stage, SS_ADDRESSU, on ? 0 : 1);
    g_RenderStates.SetSamplerState(stage, SS_ADDRESSV, on ? 0 : 1);
}

bool GR_GetTextureRepeat() { return g_TextureRepeat[0] != 0; }

void GR_SetTextureBlending(bool on)
{
    // Stage 0 is then written straight to the device, outside the cache, so the batch is flushed
    // first and vertices already queued are drawn with the old stage setup.
    GraphicsFlush();
    TexturesM_SetTextureBlending(on);
}

void GR_SetAlphaBlendEnable(bool on) { g_RenderStates.SetRenderState(RS_ALPHABLENDENABLE, on ? 1 : 0); }

void TexturesM_SetTextureBlending(bool on)
{
    if (g_Device == nullptr) return;
    if (on) {
        // The texture is multiplied by the diffuse vertex colour, for colour and alpha alike.
        g_Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        g_Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        g_Device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        g_Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        g_Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        g_Device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    } else {
        // Only the operations change: each channel takes ARG1 alone, whatever ARG1 was last set
        // to.
        g_Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        g_Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    }
}
