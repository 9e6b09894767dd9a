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
// pixels a unit). Later the camera also makes its depth-normals texture (the graphics settings'
// depth-normals shader "Hidden/Internal-DepthNormalsTexture", kDepthNormalsGLSL, for the "RenderType"
// "Opaque" objects only) and a fourth effect, the last component, shows it.
#include "DemoGLSLStages.h"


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

// The effects' shader: the source ("_MainTex") times "_Scale" plus "_Offset", opaque.
inline constexpr auto kEffectGLSL = demoglsl::Join(demoglsl::kVertexStageStart, R"(uniform vec4 _MainTex_ST;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 uv;
void main()
{
    uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
)", demoglsl::kVertexStageEnd, R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Scale;
uniform vec4 _Offset;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = vec4(texture(_MainTex, uv).rgb * _Scale.rgb + _Offset.rgb, 1.0); }
#endif
)");
// The depth-normals shader of the game's graphics settings: the view-space normal, stereographically
// projected into rg, and the depth over the far plane in two 8-bit parts in ba.
inline constexpr char kDepthNormalsGLSL[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform mat4 qorva_MatrixV;
uniform vec4 _ProjectionParams;
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec3 viewNormal;
out float depth01;
void main()
{
    vec4 world = qorva_ObjectToWorld * in_POSITION0;
    gl_Position = qorva_MatrixVP * world;
    viewNormal = mat3(qorva_MatrixV) * (mat3(qorva_ObjectToWorld) * in_NORMAL0);
    depth01 = -(qorva_MatrixV * world).z * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
in vec3 viewNormal;
in float depth01;
out vec4 fragColor;
void main()
{
    vec3 n = normalize(viewNormal);
    vec2 normal = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    vec2 depth = fract(vec2(1.0, 255.0) * depth01);
    depth.x -= depth.y / 255.0;
    fragColor = vec4(normal, depth);
}
#endif
)";

// The fourth effect: the camera's depth-normals texture, whatever the source: the normal's x and the
// depth's two parts.
inline constexpr auto kShowDepthNormalsGLSL = demoglsl::Join(demoglsl::kUVVertexStage, R"(#ifdef FRAGMENT
uniform sampler2D _CameraDepthNormalsTexture;
in vec2 uv;
out vec4 fragColor;
void main()
{
    vec4 encoded = texture(_CameraDepthNormalsTexture, uv);
    fragColor = vec4(encoded.r, encoded.b, encoded.a, 1.0);
}
#endif
)");
}  // namespace demoimageeffects
