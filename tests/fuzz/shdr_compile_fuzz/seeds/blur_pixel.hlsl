#define STEPS 4
sampler2D qv_BaseTexture;
uniform float2 texel;
uniform float strength[3];
static const float weights[5] = {0.1, 0.2, 0.4, 0.2, 0.1};
float luma(float3 c) { return dot(c, float3(0.299, 0.587, 0.114)); }
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
  float4 sum = 0;
  for (int i = 0; i < STEPS; ++i) {
    sum += tex2D(qv_BaseTexture, uv + texel * (i - 2)) * weights[i];
  }
  float l = luma(sum.rgb);
  if (l > 0.5) { sum.rgb = 1 - sum.rgb; } else if (l < 0.1) { sum.rgb *= strength[0]; } else { sum.a = saturate(l * 2); }
  return lerp(col, sum, strength[1]) * (l > 0.2 ? 1.0 : -(-0.5));
}
