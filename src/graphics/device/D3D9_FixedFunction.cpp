/*
 * Turns a fixed-function key into a GLSL 330 vertex and fragment program pair. BuildSources
 * unpacks the key's fields. It then writes the vertex stage: the transform or pixel-to-clip
 * conversion, optional lighting, the fog distance and the Direct3D-to-OpenGL clip correction. Next
 * it writes the fragment stage: texture fetch, stage 0 colour and alpha combine, alpha test and
 * linear fog. The helpers return GLSL expression text naming the variables diffuse, tex and a8,
 * which BuildSources declares before inserting that text.
 */
#include "graphics/device/D3D9_FixedFunction.h"

#include "graphics/device/D3D9_Types.h"

namespace FixedFunction {

namespace {

// D3DTA_DIFFUSE and D3DTA_CURRENT both fall to the default, since with a single stage the current
// value is the interpolated diffuse colour. With alpha set, each case reads the .a channel instead
// of .rgb.
const char* ArgText(uint32_t arg, bool alpha)
{
    switch (arg) {
    case D3DTA_TEXTURE: return alpha ? "tex.a" : "tex.rgb";
    case D3DTA_TFACTOR: return alpha ? "uTextureFactor.a" : "uTextureFactor.rgb";
    default: return alpha ? "diffuse.a" : "diffuse.rgb"; // diffuse, and current at stage 0
    }
}

// MODULATE2X, MODULATE4X and ADD clamp to [0, 1], so MODULATE2X of 0.75 and 0.8 gives 1.2, clamped
// to 1.0. D3DTOP_DISABLE and a zero field both reach the default and pass diffuse through.
std::string OpText(uint32_t op, uint32_t a1, uint32_t a2, bool alpha)
{
    std::string x = ArgText(a1, alpha), y = ArgText(a2, alpha);
    switch (op) {
    case D3DTOP_SELECTARG1: return x;
    case D3DTOP_SELECTARG2: return y;
    case D3DTOP_MODULATE: return "(" + x + " * " + y + ")";
    case D3DTOP_MODULATE2X: return "clamp(2.0 * " + x + " * " + y + ", 0.0, 1.0)";
    case D3DTOP_MODULATE4X: return "clamp(4.0 * " + x + " * " + y + ", 0.0, 1.0)";
    case D3DTOP_ADD: return "clamp(" + x + " + " + y + ", 0.0, 1.0)";
    default: return alpha ? "diffuse.a" : "diffuse.rgb"; // disabled: the stage passes its input on
    }
}

// Returns the condition a fragment must meet to survive. D3DCMP_NEVER yields false and discards
// every fragment, while ALWAYS and any value outside 1 to 7 pass all of them.
const char* CompareText(uint32_t func)
{
    switch (func) {
    case D3DCMP_NEVER: return "false";
    case D3DCMP_LESS: return "a8 < uAlphaRef";
    case D3DCMP_EQUAL: return "a8 == uAlphaRef";
    case D3DCMP_LESSEQUAL: return "a8 <= uAlphaRef";
    case D3DCMP_GREATER: return "a8 > uAlphaRef";
    case D3DCMP_NOTEQUAL: return "a8 != uAlphaRef";
    case D3DCMP_GREATEREQUAL: return "a8 >= uAlphaRef";
    default: return "true";
    }
}

} // namespace

void BuildSources(uint32_t key, std::string& vs, std::string& fs)
{
    const bool pre = key & PRETRANSFORMED;
    const bool normal = key & HAS_NORMAL;
    const bool colour = key & HAS_COLOUR;
    const bool texcoord = key & HAS_TEXCOORD;
    const bool texture = key & HAS_TEXTURE;
    const uint32_t fog = (key >> FOG_SHIFT) & 3;
    const bool lighting = key & LIGHTING;
    // Both stages prefix their varyings with this one string, because GLSL needs the interpolation
    // qualifiers on the two sides to match.
    const char* interp = (key & FLAT) ? "flat " : "";

    vs = "#version 330 core\n";
    vs += "layout(location = 0) in vec4 aPosition;\n";
    vs += "layout(location = 1) in vec3 aNormal;\n";
    vs += "layout(location = 2) in vec4 aColour;\n";
    vs += "layout(location = 3) in vec2 aTexCoord;\n";
    vs += "uniform mat4 uWorldViewProj;\nuniform mat4 uWorldView;\n";
    vs += "uniform vec4 uViewport;\n";   // x, y, width, height of the Direct3D viewport
    vs += "uniform vec2 uPixelShift;\n"; // clip-space shift that puts pixel centres on integers
    vs += std::string(interp) + "out vec4 vColour;\nout vec2 vTexCoord;\nout float vFogDistance;\n";
    if (lighting) {
        vs += "uniform vec4 uGlobalAmbient;\nuniform vec4 uMatDiffuse;\nuniform vec4 uMatAmbient;\n"
              "uniform vec4 uMatEmissive;\n";
        vs += "uniform int uLightType[8];\nuniform vec4 uLightDiffuse[8];\nuniform vec4 uLightAmbient[8];\n"
              "uniform vec3 uLightPosition[8];\nuniform vec3 uLightDirection[8];\n"
              "uniform vec4 uLightAttenuation[8];\n";
    }
    vs += "void main() {\n";
    // Example: viewport (0, 0, 640, 480), x 320, y 0 and rhw 0.5 give w 2, ndc (0, 1) and clip (0,
    // 2, 2z, 2); the divide by w returns the top centre. An rhw of 0 takes w as 1.
    if (pre) {
        // Pre-transformed vertices are in pixels; w is 1 / rhw.
        vs += "  float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n"
              "  vec2 ndc = vec2((aPosition.x - uViewport.x) * 2.0 / uViewport.z - 1.0,\n"
              "                  1.0 - (aPosition.y - uViewport.y) * 2.0 / uViewport.w);\n"
              "  vec4 clip = vec4(ndc * w, aPosition.z * w, w);\n"
              "  vec3 eye = vec3(0.0, 0.0, w);\n";
    } else {
        // Row vectors on the left: the matrices arrive in Direct3D's row-major
        // order, which GLSL reads as the transpose, so M * v is v x M.
        vs += "  vec4 clip = uWorldViewProj * vec4(aPosition.xyz, 1.0);\n"
              "  vec3 eye = (uWorldView * vec4(aPosition.xyz, 1.0)).xyz;\n";
    }
    vs += std::string("  vec4 diffuse = ") + (colour ? "aColour" : "vec4(1.0)") + ";\n";
    // Pre-transformed vertices are never lit. dsrc is the vertex colour, or else the material
    // diffuse; without a normal, n is zero and only emissive and ambient light remain.
    if (lighting && !pre) {
        vs += "  vec4 dsrc = " + std::string(colour ? "aColour" : "uMatDiffuse") + ";\n";
        vs += normal ? "  vec3 n = normalize(mat3(uWorldView) * aNormal);\n" : "  vec3 n = vec3(0.0);\n";
        // Type 0 skips a slot and type 3 is directional; other types are lit from their position,
        // with attenuation.w as the range. Attenuation (1, 0.5, 0) at distance 2 gives 1 / (1 + 1)
        // = 0.5.
        vs += "  vec3 lit = uMatEmissive.rgb + uGlobalAmbient.rgb * uMatAmbient.rgb;\n"
              "  for (int i = 0; i < 8; ++i) {\n"
              "    if (uLightType[i] == 0) continue;\n"
              "    vec3 l; float att = 1.0;\n"
              "    if (uLightType[i] == 3) { l = -normalize(uLightDirection[i]); }\n"
              "    else {\n"
              "      vec3 d = uLightPosition[i] - eye; float dist = length(d);\n"
              "      if (dist > uLightAttenuation[i].w) continue;\n"
              "      l = d / max(dist, 1e-6);\n"
              "      float den = uLightAttenuation[i].x + uLightAttenuation[i].y * dist\n"
              "                + uLightAttenuation[i].z * dist * dist;\n"
              "      att = den > 0.0 ? 1.0 / den : 1.0;\n"
              "    }\n"
              "    lit += att * (uLightAmbient[i].rgb * uMatAmbient.rgb\n"
              "                  + max(dot(n, l), 0.0) * uLightDiffuse[i].rgb * dsrc.rgb);\n"
              "  }\n"
              "  diffuse = vec4(clamp(lit, 0.0, 1.0), dsrc.a);\n";
    }
    vs += "  vColour = diffuse;\n";
    vs += std::string("  vTexCoord = ") + (texcoord ? "aTexCoord" : "vec2(0.0)") + ";\n";
    // A pre-transformed eye is (0, 0, w), so mode 1 then measures w. With fog off, 0 is still
    // written so the varying is always set.
    switch (fog) {
    case 1: vs += (key & RANGEFOG) ? "  vFogDistance = length(eye);\n" : "  vFogDistance = eye.z;\n"; break;
    case 2: vs += "  vFogDistance = clip.w;\n"; break;
    case 3: vs += "  vFogDistance = clip.z / clip.w;\n"; break;
    default: vs += "  vFogDistance = 0.0;\n"; break;
    }
    // Direct3D to OpenGL: y flipped (targets are stored top-down), the half
    // pixel shift, and depth from [0, 1] to [-1, 1].
    vs += "  gl_Position = vec4(clip.x + clip.w * uPixelShift.x, -clip.y + clip.w * uPixelShift.y,\n"
          "                     2.0 * clip.z - clip.w, clip.w);\n";
    // The depth 2z - w maps a z/w of 0.25 to 2 × 0.25 - 1 = -0.5 after OpenGL's divide.
    vs += "}\n";

    fs = "#version 330 core\n";
    fs += std::string(interp) + "in vec4 vColour;\nin vec2 vTexCoord;\nin float vFogDistance;\n";
    fs += "uniform sampler2D uTexture0;\nuniform vec4 uTextureFactor;\nuniform float uAlphaRef;\n"
          "uniform vec4 uFogColour;\nuniform vec2 uFogRange;\n";
    fs += "out vec4 oColour;\n";
    fs += "void main() {\n";
    fs += "  vec4 diffuse = vColour;\n";
    // A stage without a texture reads opaque white.
    fs += std::string("  vec4 tex = ") + (texture ? "texture(uTexture0, vTexCoord)" : "vec4(1.0)") + ";\n";
    // The masks keep each field to its width: 3 bits for the operation and 2 for each argument.
    // The alpha call below reads .a of each argument.
    fs += "  vec3 rgb = " +
          OpText((key >> COLOROP_SHIFT) & 7, (key >> COLORARG1_SHIFT) & 3, (key >> COLORARG2_SHIFT) & 3, false) +
          ";\n";
    fs += "  float a = " +
          OpText((key >> ALPHAOP_SHIFT) & 7, (key >> ALPHAARG1_SHIFT) & 3, (key >> ALPHAARG2_SHIFT) & 3, true) +
          ";\n";
    if (key & ALPHATEST) {
        // The test compares the alpha as a byte, as the reference is one.
        fs += "  float a8 = floor(clamp(a, 0.0, 1.0) * 255.0 + 0.5);\n";
        // a8 rounds to the nearest byte, so an alpha of 0.5 gives floor(127.5 + 0.5) = 128.
        fs += std::string("  if (!(") + CompareText((key >> ALPHAFUNC_SHIFT) & 15) + ")) discard;\n";
    }
    // uFogRange is (start, end): start 10, end 30 at distance 20 gives f 0.5, an even mix with the
    // fog colour. Equal start and end make f a step, and alpha is never fogged.
    if (fog != 0) {
        fs += "  float span = uFogRange.y - uFogRange.x;\n"
              "  float f = span != 0.0 ? clamp((uFogRange.y - vFogDistance) / span, 0.0, 1.0)\n"
              "                        : (vFogDistance < uFogRange.y ? 1.0 : 0.0);\n"
              "  rgb = mix(uFogColour.rgb, rgb, f);\n";
    }
    fs += "  oColour = vec4(rgb, a);\n";
    fs += "}\n";
}

} // namespace FixedFunction
