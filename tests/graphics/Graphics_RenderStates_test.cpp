// The render-state cache: only real changes reach the device, at the next
// flush, translated by the state table.
#include <cstring>

#include "GraphicsFixture.h"
#include "base/Buffer.h"

namespace {

// This reads what the device holds at this moment, not the request held in the cache.
uint32_t DeviceState(D3DRENDERSTATETYPE s)
{
    uint32_t v = 0;
    g_Device->GetRenderState(s, &v);
    return v;
}

TEST_F(GraphicsTest, RequestsReachTheDeviceAtTheNextFlushOnly)
{
    GR_SetBlendMode(1);
    EXPECT_TRUE(g_RenderStates.AnyDirty());
    // Before the flush the device still has its previous blend value. The request only marks the
    // cache dirty.
    EXPECT_EQ(DeviceState(D3DRS_DESTBLEND), (uint32_t)D3DBLEND_INVSRCALPHA);
    GraphicsFlush();
    EXPECT_FALSE(g_RenderStates.AnyDirty());
    EXPECT_EQ(DeviceState(D3DRS_DESTBLEND), (uint32_t)D3DBLEND_ONE);
    // Back and forth before a flush leaves nothing to send.
    GR_SetBlendMode(0);
    GraphicsFlush();
    GR_SetBlendMode(1);
    // After 1 and then 0, the request matches the device's value again, so no dirty bit is left.
    GR_SetBlendMode(0);
    EXPECT_FALSE(g_RenderStates.AnyDirty());
    EXPECT_EQ(g_RenderStates.m_RenderDirty, 0u);
}

TEST_F(GraphicsTest, StateValuesAreTranslatedByTheTable)
{
    struct Case {
        int id;
        uint32_t value;
        D3DRENDERSTATETYPE state;
        uint32_t device;
    } cases[] = {
        {RS_SRCBLEND, 18, D3DRS_SRCBLEND, D3DBLEND_ZERO}, {RS_SRCBLEND, 0, D3DRS_SRCBLEND, D3DBLEND_ZERO},
        {RS_DESTBLEND, 17, D3DRS_DESTBLEND, 17},          {RS_CULLMODE, 1, D3DRS_CULLMODE, D3DCULL_CW},
        {RS_CULLMODE, 2, D3DRS_CULLMODE, D3DCULL_CCW},    {RS_CULLMODE, 7, D3DRS_CULLMODE, D3DCULL_NONE},
        {RS_ZFUNC, 0, D3DRS_ZFUNC, D3DCMP_ALWAYS},        {RS_ALPHAFUNC, 3, D3DRS_ALPHAFUNC, D3DCMP_EQUAL},
        {RS_FILLMODE, 2, D3DRS_FILLMODE, D3DFILL_WIREFRAME}, {RS_FILLMODE, 9, D3DRS_FILLMODE, D3DFILL_SOLID},
        {RS_SHADEMODE, 1, D3DRS_SHADEMODE, 1},            {RS_SHADEMODE, 0, D3DRS_SHADEMODE, 2},
        {RS_COLORWRITEENABLE, 0x1F3, D3DRS_COLORWRITEENABLE, 3}, {RS_STENCILFAIL, 9, D3DRS_STENCILFAIL, 1},
        {RS_FOGTABLEMODE, 5, D3DRS_FOGTABLEMODE, 3},
    };
    for (const Case& c : cases) {
        g_RenderStates.SetRenderState(c.id, c.value);
        GraphicsFlush();
        EXPECT_EQ(DeviceState(c.state), c.device) << "engine state " << c.id << " value " << c.value;
    }
    g_RenderStates.SetSamplerState(3, SS_ADDRESSU, 1);
    g_RenderStates.SetSamplerState(3, SS_MAGFILTER, 0);
    GraphicsFlush();
    uint32_t v = 0;
    g_Device->GetSamplerState(3, D3DSAMP_ADDRESSU, &v);
    // Sampler values go through the table too: address 1 becomes CLAMP and mag filter 0 becomes
    // LINEAR.
    EXPECT_EQ(v, (uint32_t)D3DTADDRESS_CLAMP);
    g_Device->GetSamplerState(3, D3DSAMP_MAGFILTER, &v);
    EXPECT_EQ(v, (uint32_t)D3DTEXF_LINEAR);
}

TEST_F(GraphicsTest, SaveAndRestoreBringBackTheRequests)
{
    GR_SetCulling(true);
    GR_SetTextureRepeat(true);
    g_RenderStates.SaveStates();
    GR_SetCulling(false);
    GR_SetTextureRepeat(false);
    GraphicsFlush();
    // Restore brings back the requests saved before the flush: cull 2 and address 0 on every
    // stage, including stage 7.
    g_RenderStates.RestoreStates();
    EXPECT_EQ(g_RenderStates.GetRenderState(RS_CULLMODE), 2u);
    EXPECT_EQ(g_RenderStates.GetSamplerState(7, SS_ADDRESSV), 0u);
    // Render state id 40 and sampler stage 8 are out of range and read as 0.
    EXPECT_EQ(g_RenderStates.GetRenderState(40), 0u);
    EXPECT_EQ(g_RenderStates.GetSamplerState(8, 0), 0u);
}

// The debugger's copy of the states: the requests (not what the device has
// yet), ids 1..32 in order, at the buffer's position.
TEST_F(GraphicsTest, RequestedStatesGoIntoAByteBuffer)
{
    GR_SetBlendMode(1);           // 6, 7 = 5, 2
    GR_SetColourWriteEnable(1, 0, 1, 0);
    g_RenderStates.SetRenderState(RS_STENCILREF, 0x12345678);
    Buffer_Standard buffer(4, eBuffer_Grow, 1);
    // Writing starts at the seek position, so the 32 words (128 bytes) follow the first 4 bytes.
    buffer.Seek(0, 4);
    ASSERT_EQ(g_RenderStates.WriteToBuffer(&buffer), 32);
    ASSERT_EQ(buffer.GetUsedSize(), 4 + 128);
    uint32_t words[32];
    std::memcpy(words, buffer.GetData() + 4, sizeof words);
    for (int id = 1; id <= 32; ++id) EXPECT_EQ(words[id - 1], g_RenderStates.GetRenderState(id)) << id;
    EXPECT_EQ(words[RS_SRCBLEND - 1], 5u);
    EXPECT_EQ(words[RS_DESTBLEND - 1], 2u);
    // Colour write (1, 0, 1, 0) sets bits 0 and 2, which gives 5.
    EXPECT_EQ(words[RS_COLORWRITEENABLE - 1], 5u);
    EXPECT_EQ(words[RS_STENCILREF - 1], 0x12345678u);
    EXPECT_EQ(words[RS_STENCILWRITEMASK - 1], 0xFFFFFFFFu);

    // A fixed buffer with room for 10 values takes 10 and says so.
    Buffer_Standard small(40, eBuffer_Fixed, 1);
    // A fixed 40-byte buffer holds 10 words, and the return value counts only the words written.
    EXPECT_EQ(g_RenderStates.WriteToBuffer(&small), 10);
    EXPECT_EQ(g_RenderStates.WriteToBuffer(nullptr), 0);
}

float Bits(uint32_t u)
{
    // Float-valued states are kept as raw bits, so the word is copied into a float rather than
    // converted.
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

TEST_F(GraphicsTest, FogKeepsSixteenBitsAndFollowsTheProjection)
{
    GR_SetFog(true, 0x112233, 70000, 16000);
    // The fog start keeps 16 bits, so 70000 becomes 70000 - 65536 = 4464. The colour 0x112233 has
    // its bytes reversed and 0xFF added on top.
    EXPECT_EQ(g_Fog.start, 4464.0f);
    EXPECT_EQ(g_Fog.colour, 0xFF332211u);
    // Orthographic 2D view, near 1 and far 32000: the range is in device depth.
    EXPECT_TRUE(g_ProjectionIsOrtho);
    // In the orthographic view the fog end is mapped into depth between near 1 and far 32000:
    // (16000 - 1) / 31999.
    EXPECT_NEAR(Bits(g_RenderStates.GetRenderState(RS_FOGEND)), (16000.0 - 1) / 31999.0, 1e-6);
    GR_SetProjectionExt(0, 0, -100, 0, 0, 0, 0, 1, 0, 60, 1, 1, 1000);
    // Under a perspective projection the fog end is kept as the raw distance 16000.
    EXPECT_EQ(Bits(g_RenderStates.GetRenderState(RS_FOGEND)), 16000.0f);
    // A device without table or vertex fog leaves fog off.
    g_DeviceCaps.RasterCaps = 0;
    GR_SetFog(true, 0, 0, 100);
    EXPECT_EQ(g_Fog.enabled, 0);
    EXPECT_EQ(g_RenderStates.GetRenderState(RS_FOGENABLE), 0u);
}

TEST_F(GraphicsTest, InterpolationAndRepeatSetEveryStage)
{
    GR_SetTextureInterpolation(true);
    GR_SetTextureRepeat(true);
    for (int s = 0; s < 8; ++s) {
        // Filter and address value 0 on every stage 0..7 stand for interpolation and repeat
        // switched on.
        EXPECT_EQ(g_RenderStates.GetSamplerState(s, SS_MINFILTER), 0u);
        EXPECT_EQ(g_RenderStates.GetSamplerState(s, SS_ADDRESSU), 0u);
    }
    GR_SetTextureInterpolationExt(2, false);
    GR_SetTextureRepeatExt(9, false); // outside the stages: nothing
    EXPECT_EQ(g_RenderStates.GetSamplerState(2, SS_MAGFILTER), 1u);
    // Both getters still return true after the per-stage calls.
    EXPECT_TRUE(GR_GetTextureInterpolation());
    EXPECT_TRUE(GR_GetTextureRepeat());
}

} // namespace
