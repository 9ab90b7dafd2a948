// The vertex shader most shader tests draw with: it passes position (through
// the world-view-projection matrix), colour and texture coordinates on.
#pragma once

inline const char* kPassVertex = R"(
float4x4 fw_Matrices[5];
struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VS_OUT main(VS_IN i)
{
    VS_OUT o;
    o.pos = mul(i.pos, fw_Matrices[4]);
    o.col = i.col;
    o.uv = i.uv;
    return o;
}
)";
