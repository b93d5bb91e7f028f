/*
 * Holds the GLSL text of the two stages that imitate a fixed-function pipeline. The vertex stage
 * transforms the position, lights the colour if asked and works out the fog input; the fragment
 * stage combines texture and colour, tests alpha and then mixes in fog. Both stages of a program
 * need the same defines, because flat shading changes the qualifier of v_colour and each fog mode
 * adds a varying that the other stage reads. The clip-space changes come last in the vertex stage,
 * so table fog still sees depth as 0..1; after them a clip.z of 0 becomes -w and w stays w.
 */
#include "platform/gpu/gl/Gpu_GLShader.h"

// Both sources are compiled once per combination of the fixed-function features in use, with
// "#version 330 core" and the feature defines in front: TEXTURE_MODULATE or TEXTURE_SELECT,
// ALPHA_TEST, FOG_VERTEX or FOG_TABLE, FLAT_SHADING, LIGHTING. A frame of plain sprites then runs a
// shader that does nothing else.
//
// Matrices arrive row by row and are used with row vectors; read column-major they are the
// transposes, so M * v here is v x M there.
const char* const kGpuGLVertexShader = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_colour;
layout(location = 3) in vec2 a_texcoord;
uniform mat4 u_worldViewProjection;
uniform vec2 u_pixelAdjust;   // half a pixel and the point/line tie-break, in clip units
#ifdef FLAT_SHADING
flat out vec4 v_colour;
#else
out vec4 v_colour;
#endif
out vec2 v_texcoord;
#ifdef FOG_VERTEX
uniform mat4 u_worldView;
uniform int u_fogRangeBased;
uniform vec2 u_fogRange;      // start, end
out float v_fog;
#endif
#ifdef FOG_TABLE
uniform int u_perspective;
out float v_tableDepth;
#endif
#ifdef LIGHTING
// Fixed-function vertex lighting in world space: directional and point lights on the vertex
// colour (the diffuse material), plus ambient and emissive; no specular.
uniform mat4 u_world;
uniform vec4 u_lightDiffuse[8];
uniform vec4 u_lightPosition[8];     // xyz; w: 1 point, 3 directional, 0 off
uniform vec4 u_lightDirection[8];    // xyz, the way the light travels
uniform vec4 u_lightAttenuation[8];  // range, constant, linear, quadratic
uniform vec4 u_ambientEmissive;      // material ambient x ambient state + emissive
vec4 LitColour(vec4 diffuseMaterial) {
  vec3 position = (u_world * vec4(a_position, 1.0)).xyz;
  vec3 normal = transpose(inverse(mat3(u_world))) * a_normal;
  float normalLength = length(normal);
  normal = normalLength > 0.0 ? normal / normalLength : vec3(0.0);
  vec3 diffuse = vec3(0.0);
  for (int i = 0; i < 8; ++i) {
    float type = u_lightPosition[i].w;
    vec3 toLight;
    float attenuation = 1.0;
    if (type == 3.0) {
      float d = length(u_lightDirection[i].xyz);
      if (d == 0.0) continue;
      toLight = -u_lightDirection[i].xyz / d;
    } else if (type == 1.0) {
      vec3 offset = u_lightPosition[i].xyz - position;
      float distance = length(offset);
      if (distance > u_lightAttenuation[i].x) continue;
      toLight = distance > 0.0 ? offset / distance : vec3(0.0);
      vec4 a = u_lightAttenuation[i];
      attenuation = 1.0 / max(a.y + a.z * distance + a.w * distance * distance, 1e-6);
    } else {
      continue;
    }
    diffuse += attenuation * max(dot(normal, toLight), 0.0) * u_lightDiffuse[i].rgb;
  }
  return vec4(clamp(u_ambientEmissive.rgb + diffuseMaterial.rgb * diffuse, 0.0, 1.0), diffuseMaterial.a);
}
#endif
void main() {
  vec4 clip = u_worldViewProjection * vec4(a_position, 1.0);
#ifdef FOG_VERTEX
  vec4 viewPosition = u_worldView * vec4(a_position, 1.0);
  float fogDepth = (u_fogRangeBased != 0) ? length(viewPosition.xyz) : viewPosition.z;
  v_fog = clamp((u_fogRange.y - fogDepth) / (u_fogRange.y - u_fogRange.x), 0.0, 1.0);
#endif
#ifdef FOG_TABLE
  // Eye depth under a perspective projection, device depth otherwise.
  v_tableDepth = (u_perspective != 0) ? clip.w : clip.z / clip.w;
#endif
#ifdef LIGHTING
  v_colour = LitColour(a_colour);
#else
  v_colour = a_colour;
#endif
  v_texcoord = a_texcoord;
  // Pixel centres at integers, targets stored top row first, depth 0..1.
  clip.x = clip.x + clip.w * u_pixelAdjust.x;
  clip.y = -clip.y + clip.w * u_pixelAdjust.y;
  clip.z = 2.0 * clip.z - clip.w;
  gl_Position = clip;
}
)";

// Alpha is brought back to whole steps of 0..255 before the test, so equality with a whole
// reference works: 0.5 gives floor(127.5 + 0.5) = 128. A function number outside 1 to 6 is tested
// as greater or equal, so a test that always passes is expressed by leaving ALPHA_TEST out. Fog
// comes after the test and changes only rgb, which leaves alpha as it was for blending. A factor
// of 1 means no fog: with a range of 10 to 50, depth 20 gives (50 - 20) / 40 = 0.75, three
// quarters of the pixel's own colour.
const char* const kGpuGLFragmentShader = R"(
#ifdef FLAT_SHADING
flat in vec4 v_colour;
#else
in vec4 v_colour;
#endif
in vec2 v_texcoord;
uniform sampler2D u_texture;
#ifdef ALPHA_TEST
uniform int u_alphaFunc;      // 1 never ... 7 greater or equal
uniform float u_alphaRef;     // 0..255
#endif
#if defined(FOG_VERTEX) || defined(FOG_TABLE)
uniform vec4 u_fogColour;
#endif
#ifdef FOG_VERTEX
in float v_fog;
#endif
#ifdef FOG_TABLE
uniform vec2 u_tableFogRange;
in float v_tableDepth;
#endif
out vec4 o_colour;
void main() {
#if defined(TEXTURE_MODULATE)
  vec4 colour = texture(u_texture, v_texcoord) * v_colour;
#elif defined(TEXTURE_SELECT)
  vec4 colour = texture(u_texture, v_texcoord);
#else
  vec4 colour = v_colour;
#endif
#ifdef ALPHA_TEST
  float a = floor(colour.a * 255.0 + 0.5);
  bool pass;
  if (u_alphaFunc == 1) pass = false;
  else if (u_alphaFunc == 2) pass = a < u_alphaRef;
  else if (u_alphaFunc == 3) pass = a == u_alphaRef;
  else if (u_alphaFunc == 4) pass = a <= u_alphaRef;
  else if (u_alphaFunc == 5) pass = a > u_alphaRef;
  else if (u_alphaFunc == 6) pass = a != u_alphaRef;
  else pass = a >= u_alphaRef;
  if (!pass) discard;
#endif
#ifdef FOG_VERTEX
  colour.rgb = mix(u_fogColour.rgb, colour.rgb, v_fog);
#endif
#ifdef FOG_TABLE
  float f = clamp((u_tableFogRange.y - v_tableDepth) / (u_tableFogRange.y - u_tableFogRange.x), 0.0, 1.0);
  colour.rgb = mix(u_fogColour.rgb, colour.rgb, f);
#endif
  o_colour = colour;
}
)";
