#pragma once
// The image-effect test game's numbers and GLSL, shared by the demo tool that writes the game and the
// picture test's plain GL program that draws the same frame without the engine.
//
// One scene: an orthographic camera at (0, 0, -10) looking along +z clears to kClearColor and
// draws two opaque quads (the second nearer the camera) and, after them, a transparent quad
// blended over both, behind the second opaque quad. The camera's image effects, each a script's
// OnRenderImage blitting with a material of the "Hidden/DemoImageEffect" shader (colour times
// "_Scale" plus "_Offset"): "tint" after the opaque objects (ImageEffectOpaque), then, at the end,
// "half" and "invert" in the order of their components. Edges fall on pixel boundaries (80
// pixels a unit).

namespace demoimageeffects
{
const int kPictureWidth = 320;
const int kPictureHeight = 240;
const float kOrthographicSize = 1.5f;
const float kCameraZ = -10.0f;
const float kClearColor[3] = {0.2f, 0.3f, 0.4f};

// A quad: its rectangle (left, bottom, right, top), depth and colour (alpha blends the transparent one).
struct Quad
{
    float rect[4];
    float z;
    float color[4];
};
const Quad kOpaqueQuads[2] = {{{-1.5f, -1.0f, 0.5f, 1.0f}, 0.5f, {0.9f, 0.5f, 0.2f, 1.0f}},
                              {{0.75f, 0.0f, 1.25f, 0.5f}, -1.0f, {0.3f, 0.9f, 0.3f, 1.0f}}};
const Quad kTransparentQuad = {{-0.5f, -0.5f, 1.75f, 1.25f}, 0.0f, {0.1f, 0.6f, 0.9f, 0.5f}};

// The effects' "_Scale" and "_Offset" (rgb).
struct Effect
{
    const char* name;
    float scale[3];
    float offset[3];
};
const Effect kTint = {"Tint", {1.0f, 0.8f, 0.6f}, {0.0f, 0.0f, 0.0f}};
const Effect kHalf = {"Half", {0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.0f}};
const Effect kInvert = {"Invert", {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};

// The quads' shader: the material colour.
inline constexpr char kColorGLSL[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
void main() { gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0); }
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = _Color; }
#endif
)";

// The effects' shader: the source ("_MainTex") times "_Scale" plus "_Offset", opaque.
inline constexpr char kEffectGLSL[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform vec4 _MainTex_ST;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 uv;
void main()
{
    uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Scale;
uniform vec4 _Offset;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = vec4(texture(_MainTex, uv).rgb * _Scale.rgb + _Offset.rgb, 1.0); }
#endif
)";
}  // namespace demoimageeffects
