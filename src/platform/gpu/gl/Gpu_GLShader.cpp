#include "platform/gpu/gl/Gpu_GLShader.h"

// Matrices arrive row by row and are used with row vectors; read column-major they are the
// transposes, so M * v here is v x M there.
const char* const kGpuGLVertexShader = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_colour;
layout(location = 3) in vec2 a_texcoord;
uniform mat4 u_worldView;
uniform mat4 u_projection;
uniform vec2 u_pixelAdjust;   // half a pixel and the point/line tie-break, in clip units
uniform int u_fogSource;      // 0 none, 1 vertex fog from eye depth, 2 vertex fog from eye range
uniform vec2 u_fogRange;      // start, end
out vec4 v_colour;
flat out vec4 v_flatColour;
out vec2 v_texcoord;
out float v_vertexFog;
out float v_tableDepth;
void main() {
  vec4 viewPosition = u_worldView * vec4(a_position, 1.0);
  vec4 clip = u_projection * viewPosition;
  // Table fog uses eye depth under a perspective projection, device depth otherwise.
  v_tableDepth = (u_projection[2][3] != 0.0) ? clip.w : clip.z / clip.w;
  float fogDepth = (u_fogSource == 2) ? length(viewPosition.xyz) : viewPosition.z;
  v_vertexFog = (u_fogSource == 0) ? 1.0 : clamp((u_fogRange.y - fogDepth) / (u_fogRange.y - u_fogRange.x), 0.0, 1.0);
  v_colour = a_colour;
  v_flatColour = a_colour;
  v_texcoord = a_texcoord;
  // Pixel centres at integers, targets stored top row first, depth 0..1.
  clip.x = clip.x + clip.w * u_pixelAdjust.x;
  clip.y = -clip.y + clip.w * u_pixelAdjust.y;
  clip.z = 2.0 * clip.z - clip.w;
  gl_Position = clip;
}
)";

const char* const kGpuGLFragmentShader = R"(#version 330 core
in vec4 v_colour;
flat in vec4 v_flatColour;
in vec2 v_texcoord;
in float v_vertexFog;
in float v_tableDepth;
uniform sampler2D u_texture;
uniform int u_textureMode;    // 0 none, 1 texture x diffuse, 2 texture alone
uniform int u_flat;
uniform int u_alphaFunc;      // 1 never ... 8 always
uniform float u_alphaRef;     // 0..255
uniform int u_fogMode;        // 0 none, 1 vertex, 2 table linear
uniform vec2 u_tableFogRange;
uniform vec4 u_fogColour;
out vec4 o_colour;
void main() {
  vec4 diffuse = (u_flat != 0) ? v_flatColour : v_colour;
  vec4 colour = diffuse;
  if (u_textureMode == 1) colour = texture(u_texture, v_texcoord) * diffuse;
  else if (u_textureMode == 2) colour = texture(u_texture, v_texcoord);
  if (u_alphaFunc != 8) {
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
  }
  if (u_fogMode == 1) {
    colour.rgb = mix(u_fogColour.rgb, colour.rgb, v_vertexFog);
  } else if (u_fogMode == 2) {
    float f = clamp((u_tableFogRange.y - v_tableDepth) / (u_tableFogRange.y - u_tableFogRange.x), 0.0, 1.0);
    colour.rgb = mix(u_fogColour.rgb, colour.rgb, f);
  }
  o_colour = colour;
}
)";
