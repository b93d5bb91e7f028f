#define STEPS 4
sampler2D qv_2 texel;
uniform float strength[3];
static const float weights[5] = {0.1, 0.2, 0.4, 0.2, 0.1};
float lumsampler2D qv_2 texel;
uniform float strength[3];
static const float weights[5] = {0.1, 0.2, 0.4, 0.2, 0.1};
float luma(float3 c) { return dot(c, float3(0.299, 0.587, 0.114)); }
float4 main(float4 col : COLOR0 = 1 - sum.rgb; } else if (l < 0.1) { sum.rgb *= strength[0]; } else { sum.a = saturate(l * 2); }
  return lerp(col, sum, strength[1]) * (l > 0.2 ? 1.0 : -(-0.5));
}
