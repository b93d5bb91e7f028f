// HLSL programs that tests hand to game shaders.
#pragma once

// A vertex program that hands on position, colour and texture coordinates unchanged.
inline const char* kPassVertex = R"(
float4x4 qv_Matrices[5];
struct VSIn { float3 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VSOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VSOut main(VSIn i) {
  VSOut o;
  o.pos = mul(qv_Matrices[4], float4(i.pos, 1.0));
  o.col = i.col;
  o.uv = i.uv;
  return o;
}
)";

// A pixel program that draws as the fixed-function stages do: texture times colour.
inline const char* kPassPixel = R"(
sampler2D qv_BaseTexture;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
  return tex2D(qv_BaseTexture, uv) * col;
}
)";
