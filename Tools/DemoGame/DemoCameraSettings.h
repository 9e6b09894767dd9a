#pragma once
// The camera test game's numbers and GLSL, shared by the demo tool that writes the game and the
// picture test's plain GL program that draws the same frames without the engine.
//
// One scene. The main camera, orthographic (half height kOrthographicSize, 320 x 240, 80 pixels a
// unit), at (camera x, 0, kCameraZ) looking along +z, clears to kClearColor and draws: two opaque
// quads of the "Demo/CameraColor" shader ("RenderType" "Opaque"); a billboard (BillboardRenderer)
// of the "Demo/CameraBillboard" shader, its polygon one quad turned about Y by the billboard camera
// values (towards the camera's position when the quality level says so, else against its view
// direction); and the screen quad ("Demo/CameraScreen", no "RenderType"), which shows the render
// texture of the thermal camera. The thermal camera (depth -1, at (0, 0, kCameraZ), the same
// projection, kThermalWidth x kThermalHeight) renders first with its own replacement shader
// "Demo/CameraThermal" for the "RenderType" tag: only the two opaque quads have a sub-shader of it
// (grey of their colour); the billboard and the screen quad have no such tag and are left out.
//
// A spot light (drawn per pixel, hard shadows) shines along +z onto the spot-lit quad
// ("Demo/CameraSpotLit", no "RenderType"): its base pass is a fifth of its colour, its additive
// pass (SPOT) adds the light through "_LightTexture0" (white: no cookie), the attenuation lookup
// "_LightTextureB0" at the squared distance over the range squared, its own soft cone edge and the
// tint "_DemoSpotTint", which only the light's command buffer sets (before its shadow map). A point
// light (drawn per pixel) just in front of the quad comes first among its lights, so its additive
// pass (POINT: the lookup bound as "_LightTexture0") runs before the spot's.
//
// A line (LineRenderer, "Demo/CameraLine", vertex colours, no "RenderType") runs along the bottom:
// the thermal camera's culling builds its strip, and the main camera, in the same camera state at
// x 0, draws it from there.
//
// The shots, in order: camera x 0, billboards against the view direction; x 0, towards the camera
// position; x kSecondCameraX towards the position; x kSecondCameraX against the view direction.
#include "DemoGLSLStages.h"


namespace democameras
{
const int kPictureWidth = 320;
const int kPictureHeight = 240;
const float kOrthographicSize = 1.5f;
const float kCameraZ = -0.5f;
const float kNear = 0.3f;
const float kFar = 1000.0f;
const float kSecondCameraX = 1.5f;
const float kClearColor[3] = {0.2f, 0.3f, 0.4f};
const int kThermalWidth = 160;
const int kThermalHeight = 120;
const int kShotCount = 4;
const float kShotCameraX[kShotCount] = {0.0f, 0.0f, kSecondCameraX, kSecondCameraX};
const bool kShotFacesPosition[kShotCount] = {false, true, true, false};

// A quad: its rectangle (left, bottom, right, top), depth and colour.
struct CameraQuad
{
    float rect[4];
    float z;
    float color[4];
};
const CameraQuad kOpaqueQuads[2] = {{{-1.75f, -1.25f, -0.25f, -0.25f}, 1.0f, {0.9f, 0.5f, 0.2f, 1.0f}},
                                    {{0.25f, 0.5f, 1.75f, 1.25f}, 1.0f, {0.3f, 0.8f, 0.3f, 1.0f}}};
const CameraQuad kScreenQuad = {{-1.75f, 0.0f, -0.25f, 1.125f}, 0.8f, {1.0f, 1.0f, 1.0f, 1.0f}};

// The spot-lit quad (its normal towards the camera) and the spot light: position, range, spot
// angle, colour and intensity; and the tint its command buffer sets.
const CameraQuad kSpotLitQuad = {{-0.2f, -1.4f, 0.55f, 0.4f}, 1.0f, {0.45f, 0.45f, 0.45f, 1.0f}};
const float kSpotPosition[3] = {0.175f, -0.5f, 0.2f};
const float kSpotRange = 3.0f;
const float kSpotAngle = 60.0f;
const float kSpotColor[3] = {1.0f, 0.9f, 0.7f};
const float kSpotIntensity = 2.0f;
const float kSpotTint[3] = {0.5f, 1.0f, 0.75f};
const float kPointPosition[3] = {0.175f, -0.5f, 0.9f};
const float kPointRange = 0.8f;
const float kPointColor[3] = {0.2f, 0.3f, 0.4f};
const float kPointIntensity = 3.6f;

// The linear variant ("--cameras-linear"): the same game in the linear colour space. Its thermal
// camera clears to kLinearThermalClear (a colour the camera turns linear and the sRGB write encodes
// again) and, through its GUI layer, draws one GUI texture at kLinearGUIInset (x, y, width, height
// in the render texture's pixels) of one sRGB texel colour, tint (0.5, 0.5, 0.5, 0.5): GUI textures
// are drawn without the sRGB write, so the texture's decoded value lands in the target unencoded.
// The driver logs the render texture's pixels at kLinearGUIProbe (the GUI texture over the first
// opaque quad), kLinearClearProbe (inside no quad) and kLinearQuadProbe (the first opaque quad).
const float kLinearThermalClear[3] = {0.5f, 0.25f, 0.75f};
const int kLinearGUIInset[4] = {20, 30, 40, 30};
const unsigned char kLinearGUITexel[4] = {128, 64, 200, 255};
const int kLinearGUIProbe[2] = {40, 45};
const int kLinearClearProbe[2] = {155, 115};
const int kLinearQuadProbe[2] = {15, 25};

// The line: its two world points, start and end widths and colours.
const float kLinePoints[2][3] = {{-1.9f, -1.46f, 0.9f}, {1.9f, -1.46f, 0.9f}};
const float kLineWidths[2] = {0.08f, 0.04f};
const float kLineColors[2][3] = {{1.0f, 0.2f, 0.4f}, {0.2f, 0.6f, 1.0f}};

// The billboard: its pivot, and the asset's width, height and bottom; its polygon is the unit quad.
const float kBillboardPosition[3] = {1.2f, -0.9f, 0.5f};
const float kBillboardWidth = 1.2f;
const float kBillboardHeight = 0.9f;
const float kBillboardBottom = 0.0f;

// The thermal camera's replacement: the grey of the object's own colour.
inline constexpr auto kCameraThermalGLSL = demoglsl::Join(demoglsl::kPositionVertexStage, R"(#ifdef FRAGMENT
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = vec4(vec3(dot(_Color.rgb, vec3(0.299, 0.587, 0.114))), 1.0); }
#endif
)");

// The screen quad: its texture.
inline constexpr auto kCameraScreenGLSL = demoglsl::Join(demoglsl::kUVVertexStage, R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = vec4(texture(_MainTex, uv).rgb, 1.0); }
#endif
)");

// The spot-lit quad's base pass: a fifth of its colour.
inline constexpr char kCameraSpotBaseGLSL[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
invariant gl_Position;
void main() { gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0); }
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = vec4(_Color.rgb * 0.2, 1.0); }
#endif
)";

// Its additive pass: a point light's colour times the attenuation lookup (its "_LightTexture0") at
// the squared light-space distance and the Lambert term; a spot light's colour times the cookie,
// the attenuation lookup "_LightTextureB0" at the squared light-space distance (the GL core device
// reads one-channel 16-bit textures as alpha), the cone's soft edge (cone coordinates from the
// light matrix's projection, the edge at radius 0.5), the Lambert term and the command buffer's
// tint.
inline constexpr auto kCameraSpotAddGLSL = demoglsl::Join(demoglsl::WorldPositionNormalVertexStage("worldPos"), R"(#ifdef FRAGMENT
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 _DemoSpotTint;
uniform mat4 qorva_WorldToLight;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
in vec3 worldPos;
in vec3 worldNormal;
out vec4 fragColor;
void main()
{
    float lambert = max(dot(normalize(worldNormal), normalize(_WorldSpaceLightPos0.xyz - worldPos)), 0.0);
#ifdef POINT
    vec3 pointCoord = (qorva_WorldToLight * vec4(worldPos, 1.0)).xyz;
    fragColor = vec4(_Color.rgb * _LightColor0.rgb * (texture(_LightTexture0, vec2(dot(pointCoord, pointCoord))).a * lambert), 0.0);
#else
    vec4 lightCoord = qorva_WorldToLight * vec4(worldPos, 1.0);
    vec2 cone = lightCoord.xy / lightCoord.w;
    float cookie = texture(_LightTexture0, cone + 0.5).w * smoothstep(0.5, 0.4, length(cone));
    float attenuation = texture(_LightTextureB0, vec2(dot(lightCoord.xyz, lightCoord.xyz))).a;
    float lit = step(0.0, lightCoord.z) * cookie * attenuation * lambert;
    fragColor = vec4(_Color.rgb * _LightColor0.rgb * _DemoSpotTint.rgb * lit, 0.0);
#endif
}
#endif
)");

// The billboard: the pivot (the instance position through the world matrix), the polygon corner
// across the tangent and up, scaled by the instance scale; the tangent is the camera's
// ("qorva_BillboardTangent") or, with BILLBOARD_FACE_CAMERA_POS, the one of the direction from the
// pivot to the camera's position ("qorva_BillboardCameraParams"). The colour shows the corner.
inline constexpr char kCameraBillboardGLSL[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform vec4 qorva_BillboardTangent;
uniform vec4 qorva_BillboardCameraParams;
uniform vec4 qorva_BillboardSize;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
in vec4 in_TEXCOORD1;
out vec2 corner;
void main()
{
    vec3 pivot = (qorva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)).xyz;
#ifdef BILLBOARD_FACE_CAMERA_POS
    vec3 toCamera = qorva_BillboardCameraParams.xyz - pivot;
    vec3 tangent = normalize(vec3(-toCamera.z, 0.0, toCamera.x));
#else
    vec3 tangent = qorva_BillboardTangent.xyz;
#endif
    corner = in_TEXCOORD0;
    vec3 world = pivot + tangent * ((in_TEXCOORD0.x - 0.5) * qorva_BillboardSize.x * in_TEXCOORD1.x) +
                 vec3(0.0, 1.0, 0.0) * ((in_TEXCOORD0.y * qorva_BillboardSize.y + qorva_BillboardSize.z) * in_TEXCOORD1.y);
    gl_Position = qorva_MatrixVP * vec4(world, 1.0);
}
#endif
#ifdef FRAGMENT
in vec2 corner;
out vec4 fragColor;
void main() { fragColor = vec4(corner.x, corner.y, 0.5, 1.0); }
#endif
)";
}  // namespace democameras
