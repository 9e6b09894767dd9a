#pragma once
// The deferred test game's numbers and GLSL, shared by the demo tool that writes the game and the
// picture test's plain GL program that draws the same frame without the engine.
//
// One scene seen by a perspective camera on the deferred shading path: a ground and a back wall drawn
// into the G-buffer by the lit shader's DEFERRED pass (albedo, normal, and the ambient light encoded as
// 2^-light in the lighting buffer), a quad whose shader has no DEFERRED pass (drawn forward after the
// deferred lighting, tested against its depth), a directional light (a full-screen quad), a point light
// inside the view (its sphere marked by the stencil pre-pass first) and a point light whose sphere
// crosses the camera's near plane (its back faces, depth test Greater). The built-in deferred shading
// shader adds each light as 2^-light with DstColor Zero blending and its final pass turns the lighting
// buffer back (-log2) where the stencil marks a deferred object; the background keeps the clear.

#include "DemoGLSLStages.h"
#include "DemoCameraSettings.h"
#include "DemoImageEffectSettings.h"

namespace demodeferred
{
const int kPictureWidth = 320;
const int kPictureHeight = 240;
const float kFieldOfView = 60.0f;
const float kNear = 0.3f;
const float kFar = 100.0f;
const float kCameraPosition[3] = {0.0f, 1.0f, -5.0f};
const float kClearColor[3] = {0.15f, 0.1f, 0.2f};
const float kAmbient[3] = {0.2f, 0.2f, 0.25f};

// A quad: four corners (counter-clockwise seen from its front), its normal and colour.
struct Quad
{
    float corners[4][3];
    float normal[3];
    float color[3];
};
const Quad kGround = {{{-4, 0, -4}, {-4, 0, 6}, {4, 0, 6}, {4, 0, -4}}, {0, 1, 0}, {0.8f, 0.8f, 0.75f}};
const Quad kWall = {{{-3, 0, 4}, {-3, 3, 4}, {3, 3, 4}, {3, 0, 4}}, {0, 0, -1}, {0.55f, 0.7f, 0.9f}};
// Drawn forward (its shader has no DEFERRED pass), unlit.
const Quad kForwardQuad = {{{0.8f, 0.2f, 1}, {0.8f, 1.2f, 1}, {1.8f, 1.2f, 1}, {1.8f, 0.2f, 1}}, {0, 0, -1}, {0.9f, 0.3f, 0.2f}};

struct PointLight
{
    float position[3];
    float range;
    float color[3];
};
// The directional light's forward direction (normalised by the tool) and colour (intensity 1).
const float kSunForward[3] = {0.4f, -1.0f, 0.6f};
const float kSunColor[3] = {0.7f, 0.65f, 0.5f};
// The sun casts hard shadows (the caster quad's, below) at this strength in a map of its own
// resolution: the quality level's stable-fit cascades, collected to screen space by the graphics
// settings' screen-space shadows pass, whose share of the light the light pass reads
// (DEMO_SCREEN_SHADOWS).
const int kSunShadowResolution = 1024;
const float kSunShadowStrength = 0.8f;
// Inside the view's depth range; crossing the near plane.
const PointLight kInsideLight = {{-1.2f, 0.8f, 2.5f}, 2.0f, {0.2f, 0.6f, 1.0f}};
const PointLight kNearLight = {{1.0f, 0.5f, -4.3f}, 2.4f, {1.0f, 0.45f, 0.3f}};

// A spot light looking straight down (its local axes: right +x, up +z, forward -y) with hard shadows
// of full strength in a map of its own resolution, cast by a quad drawn only into shadow maps. Its cone
// reaches beyond its range on the ground, so the range alone bounds its light there.
const float kSpotPosition[3] = {-0.3f, 2.6f, 1.5f};
const float kSpotRange = 4.0f;
const float kSpotAngle = 120.0f;
const float kSpotColor[3] = {0.9f, 0.8f, 0.35f};
const float kSpotShadowNearPlane = 0.2f;
const int kSpotShadowResolution = 512;
// The spot light's cookie: 4 x 4 texels, bilinear, clamped, no mips; white, its alpha (which the light
// pass multiplies its light by) a checker of full and 100/255 starting full at texel (0, 0) (rows from
// the bottom).
const int kSpotCookieSize = 4;
inline unsigned char SpotCookieAlpha(int x, int y) { return ((x + y) & 1) != 0 ? 100 : 255; }
const Quad kCasterQuad = {{{-0.7f, 1.4f, 1.1f}, {-0.7f, 1.4f, 1.9f}, {0.1f, 1.4f, 1.9f}, {0.1f, 1.4f, 1.1f}}, {0, 1, 0}, {1, 1, 1}};
// The receivers' comparison offset in shadow-map depth.
const float kShadowCompareOffset = 0.002f;

// The lightmapped panel: a quad standing before the wall's left end, drawn with the demo's "Standard"
// shader (its LIGHTMAP_ON variants of the DEFERRED and PREPASSFINAL passes; QORVA_HDR_ON with the
// HDR camera), whose baked light comes from the scene's lightmap 0: kPanelLightmapSize texels a side,
// RGBM (usage mode 2, decoded as qorva_Lightmap_HDR.x x alpha^qorva_Lightmap_HDR.y x rgb, that is
// 5 x alpha x rgb in the gamma colour space), bilinear, clamped, no mips, sampled at the panel's
// second UV set (the quad's corners' 0..1) through the renderer's tiling-offset. Its G-buffer stencil
// lacks 0x40 (statically lightmapped), so the mixed light below leaves it alone; the real-time lights
// add to its baked light. In the motion shot it moves by kPanelStep as well; the Standard shader's
// MOTIONVECTORS pass draws its motion.
const Quad kPanel = {{{-2.8f, 0.1f, 2.5f}, {-2.8f, 1.1f, 2.5f}, {-1.6f, 1.1f, 2.5f}, {-1.6f, 0.1f, 2.5f}}, {0, 0, -1}, {0.9f, 0.85f, 0.8f}};
const float kPanelStep[3] = {0.0f, 0.2f, 0.0f};
const int kPanelLightmapSize = 8;
const float kPanelLightmapST[4] = {0.75f, 0.75f, 0.125f, 0.125f};
// Texel (x, y) (rows from the bottom) of the panel's lightmap, RGBA bytes (alpha the RGBM multiplier).
inline void PanelLightmapTexel(int x, int y, unsigned char out[4])
{
    out[0] = (unsigned char)(70 + 18 * x);
    out[1] = (unsigned char)(60 + 14 * y);
    out[2] = (unsigned char)(190 - 12 * x);
    out[3] = (unsigned char)(20 + 4 * (x + y));
}
// The RGBM decode values of the gamma colour space.
const float kPanelLightmapDecode[4] = {5.0f, 1.0f, 0.0f, 0.0f};
// A mixed light (lightmapping mode 1 with a baked index): a point light drawn by the light pass whose
// stencil test (read mask 0xC0) lights only objects that are neither lightmapped nor probe lit, the
// ground around the panel here but not the panel. A baked-only light (mode 2 with a baked index) is
// left out of the real-time lights altogether: it lights nothing in the picture.
const PointLight kMixedLight = {{-2.2f, 0.35f, 1.7f}, 1.5f, {0.3f, 1.0f, 0.4f}};
const PointLight kBakedLight = {{-2.2f, 0.6f, 2.0f}, 2.0f, {1.0f, 0.2f, 0.2f}};

// The light volume meshes of the built-in resources enclose the unit sphere (their faces lie on
// or outside it), so a volume covers every pixel its light reaches.
const int kIcosphereSubdivisions = 2;

// The reflections variant ("--deferred-reflections"): the graphics settings name the deferred
// reflections shader, the scene's default
// reflection is a custom cube map and two overlapping custom probes of equal importance (the larger drawn
// first, the smaller one blending over it) reflect their own. Cube faces: 4 x 4 texels, no mips,
// bilinear, face f texel (x, y) = face colour x (0.55 + 0.075 x (x + y)).
const int kCubeSize = 4;
struct ProbeSetup
{
    float centre[3];
    float size[3];
    float blendDistance;
    float faceColors[6][3];
};
const float kDefaultReflectionFaces[6][3] = {{0.9f, 0.5f, 0.3f}, {0.3f, 0.9f, 0.5f}, {0.5f, 0.6f, 0.9f},
                                             {0.6f, 0.4f, 0.2f}, {0.8f, 0.8f, 0.3f}, {0.4f, 0.3f, 0.7f}};
const ProbeSetup kLargeProbe = {{-1.2f, 1.0f, 2.5f}, {3.0f, 2.6f, 3.4f}, 0.6f,
                                {{1.0f, 0.2f, 0.2f}, {0.9f, 0.3f, 0.1f}, {1.0f, 0.4f, 0.4f}, {0.7f, 0.1f, 0.1f}, {0.9f, 0.5f, 0.2f}, {0.8f, 0.2f, 0.4f}}};
const ProbeSetup kSmallProbe = {{1.0f, 0.8f, 2.2f}, {2.0f, 1.8f, 2.4f}, 0.3f,
                                {{0.2f, 1.0f, 0.3f}, {0.1f, 0.8f, 0.6f}, {0.3f, 0.9f, 0.2f}, {0.2f, 0.6f, 0.2f}, {0.5f, 1.0f, 0.4f}, {0.1f, 0.7f, 0.3f}}};
inline unsigned char CubeTexel(const float color[3], int channel, int x, int y)
{
    const float v = color[channel] * (0.55f + 0.075f * float(x + y));
    return (unsigned char)(v * 255.0f + 0.5f);
}

// The vertex stage of the passes drawn per light or probe (a full-screen quad or the light's volume):
// the camera-space ray to the pixel (+z forward), the quad's normals or else the volume's view position.
inline constexpr char kLightRayVertexStage[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform mat4 qorva_MatrixV;
uniform float _LightAsQuad;
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec3 ray;
void main()
{
    vec4 world = qorva_ObjectToWorld * in_POSITION0;
    gl_Position = qorva_MatrixVP * world;
    vec3 view = (qorva_MatrixV * world).xyz * vec3(1.0, 1.0, -1.0);
    ray = mix(view, in_NORMAL0, _LightAsQuad);
}
#endif
)";

// The deferred reflections shader's pass 0: the reflection of the bound cube map along the view ray
// mirrored about the G-buffer normal, times the specular colour, with the probe's weight in alpha (1 in
// its box, falling to 0 at the blend distance outside it); background pixels are left alone. Pass 1
// adds the reflections target into the lighting buffer (2^-reflection multiplied in, or added in HDR).
inline constexpr auto kDeferredReflectionGLSL = demoglsl::Join(kLightRayVertexStage, R"(#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraGBufferTexture1;
uniform sampler2D _CameraGBufferTexture2;
uniform samplerCube qorva_SpecCube0;
uniform vec4 qorva_SpecCube0_HDR;
uniform vec4 qorva_SpecCube0_BoxMin;
uniform vec4 qorva_SpecCube0_BoxMax;
uniform vec4 qorva_SpecCube1_ProbePosition;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform mat4 qorva_CameraToWorld;
in vec3 ray;
out vec4 fragColor;
void main()
{
    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    float depth = texture(_CameraDepthTexture, uv).r;
    if (depth >= 1.0)
        discard;
    float eye = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 world = (qorva_CameraToWorld * vec4(ray * (eye / ray.z), 1.0)).xyz;
    vec3 n = normalize(texture(_CameraGBufferTexture2, uv).rgb * 2.0 - 1.0);
    vec3 r = reflect(normalize(world - qorva_CameraToWorld[3].xyz), n);
    vec3 reflection = texture(qorva_SpecCube0, r).rgb * qorva_SpecCube0_HDR.x * texture(_CameraGBufferTexture1, uv).rgb;
    vec3 outside = max(max(qorva_SpecCube0_BoxMin.xyz - world, world - qorva_SpecCube0_BoxMax.xyz), vec3(0.0));
    float weight = clamp(1.0 - max(outside.x, max(outside.y, outside.z)) / qorva_SpecCube1_ProbePosition.w, 0.0, 1.0);
    fragColor = vec4(reflection, weight);
}
#endif
)");

inline constexpr auto kReflectionCombineGLSL = demoglsl::Join(demoglsl::kPositionVertexStage, R"(#ifdef FRAGMENT
uniform sampler2D _CameraReflectionsTexture;
uniform vec4 _ScreenParams;
out vec4 fragColor;
void main()
{
    vec3 reflection = texture(_CameraReflectionsTexture, gl_FragCoord.xy / _ScreenParams.xy).rgb;
#ifdef DEMO_HDR
    fragColor = vec4(reflection, 1.0);
#else
    fragColor = vec4(exp2(-reflection), 1.0);
#endif
}
#endif
)");

// The lit shader's DEFERRED pass: albedo into target 0, a grey specular colour (0.4, read only by the
// reflections) into 1, the world normal into 2, the
// ambient light as 2^-(albedo x ambient) into the lighting buffer (3); in HDR (DEMO_HDR, the
// QORVA_HDR_ON variant) the light itself, which the lights then add to.
inline constexpr auto kDeferredLitGLSL = demoglsl::Join(demoglsl::kWorldNormalVertexStage, R"(#ifdef FRAGMENT
uniform vec4 _Color;
uniform vec4 qorva_Ambient;
in vec3 worldNormal;
layout(location = 0) out vec4 gbuffer0;
layout(location = 1) out vec4 gbuffer1;
layout(location = 2) out vec4 gbuffer2;
layout(location = 3) out vec4 gbuffer3;
void main()
{
    gbuffer0 = vec4(_Color.rgb, 1.0);
    gbuffer1 = vec4(0.4, 0.4, 0.4, 1.0);
    gbuffer2 = vec4(normalize(worldNormal) * 0.5 + 0.5, 1.0);
#ifdef DEMO_HDR
    gbuffer3 = vec4(_Color.rgb * qorva_Ambient.rgb, 1.0);
#else
    gbuffer3 = vec4(exp2(-(_Color.rgb * qorva_Ambient.rgb)), 1.0);
#endif
}
#endif
)");

// The forward-only quad's shader: its colour.
inline constexpr auto kForwardColorGLSL = demoglsl::Join(demoglsl::kPositionVertexStage, R"(#ifdef FRAGMENT
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = vec4(_Color.rgb, 1.0); }
#endif
)");

// Pass 0 of the deferred shading shader, one light: the world position rebuilt from the depth texture
// along the camera-space ray (+z forward; the quad's normals, else the volume's view position), the
// G-buffer's albedo and normal, Lambert times the light colour (and for point lights the attenuation
// (1 - d^2/r^2)^2), written as 2^-light. DEMO_POINT selects the point light variant, DEMO_SPOT the spot
// light's (the point attenuation inside the square the light matrix maps to 0..1 in front of the light,
// times the cookie's alpha there),
// DEMO_SHADOWS its shadowed variant (the shadow map compared at the world-to-shadow position, the
// unshadowed share "_LightShadowData".x in shadow), DEMO_SCREEN_SHADOWS the shadowed directional light's (the
// share of its light collected to screen space); DEMO_LEGACY the legacy deferred lighting shader's,
// which reads the normals target and leaves the albedo to the objects' final pass.
inline constexpr auto kDeferredLightGLSL = demoglsl::Join(kLightRayVertexStage, R"(#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraGBufferTexture0;
uniform sampler2D _CameraGBufferTexture2;
uniform sampler2D _CameraNormalsTexture;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform mat4 qorva_CameraToWorld;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
#ifdef DEMO_SPOT
uniform mat4 _LightMatrix0;
uniform sampler2D _LightTexture0;
#endif
#ifdef DEMO_SHADOWS
uniform sampler2DShadow _ShadowMapTexture;
uniform mat4 qorva_WorldToShadow0;
uniform vec4 _LightShadowData;
#endif
#ifdef DEMO_SCREEN_SHADOWS
uniform sampler2D _ShadowMapTexture;
#endif
in vec3 ray;
out vec4 fragColor;
void main()
{
    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    float depth = texture(_CameraDepthTexture, uv).r;
    float eye = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPos = ray * (eye / ray.z);
    vec3 world = (qorva_CameraToWorld * vec4(viewPos, 1.0)).xyz;
#ifdef DEMO_LEGACY
    vec3 albedo = vec3(1.0);
    vec3 n = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
#else
    vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;
    vec3 n = normalize(texture(_CameraGBufferTexture2, uv).rgb * 2.0 - 1.0);
#endif
#if defined(DEMO_POINT) || defined(DEMO_SPOT)
    vec3 toLight = _LightPos.xyz - world;
    float atten = max(0.0, 1.0 - dot(toLight, toLight) * _LightPos.w);
    atten *= atten;
    vec3 l = normalize(toLight);
#ifdef DEMO_SPOT
    vec4 cone = _LightMatrix0 * vec4(world, 1.0);
    vec2 square = cone.xy / cone.w - 0.5;
    if (cone.w >= 0.0 || max(abs(square.x), abs(square.y)) > 0.5)
        atten = 0.0;
    atten *= texture(_LightTexture0, cone.xy / cone.w).a;
#endif
#ifdef DEMO_SHADOWS
    vec4 shadowPos = qorva_WorldToShadow0 * vec4(world, 1.0);
    float visible = texture(_ShadowMapTexture, vec3(shadowPos.xy / shadowPos.w, shadowPos.z / shadowPos.w - 0.002));
    atten *= mix(_LightShadowData.x, 1.0, visible);
#endif
#else
    float atten = 1.0;
#ifdef DEMO_SCREEN_SHADOWS
    atten = texture(_ShadowMapTexture, uv).r;
#endif
    vec3 l = -_LightDir.xyz;
#endif
    vec3 light = albedo * _LightColor.rgb * (max(dot(n, l), 0.0) * atten);
#ifdef DEMO_HDR
    fragColor = vec4(light, 1.0);
#else
    fragColor = vec4(exp2(-light), 1.0);
#endif
}
#endif
)");

// The lit shader's legacy deferred passes: PREPASSBASE writes the world normal (no specular power);
// PREPASSFINAL lights the albedo with the light buffer (2^-light, read at the pixel) plus the ambient.
inline constexpr auto kLegacyBaseGLSL = demoglsl::Join(demoglsl::kWorldNormalVertexStage, R"(#ifdef FRAGMENT
in vec3 worldNormal;
out vec4 fragColor;
void main() { fragColor = vec4(normalize(worldNormal) * 0.5 + 0.5, 0.0); }
#endif
)");

inline constexpr auto kLegacyFinalGLSL = demoglsl::Join(demoglsl::kPositionVertexStage, R"(#ifdef FRAGMENT
uniform sampler2D _LightBuffer;
uniform vec4 _ScreenParams;
uniform vec4 _Color;
uniform vec4 qorva_Ambient;
out vec4 fragColor;
void main()
{
    vec3 light = -log2(texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb);
    fragColor = vec4(_Color.rgb * (light + qorva_Ambient.rgb), 1.0);
}
#endif
)");

// Pass 1, the final pass: the lighting buffer turned back into light.
inline constexpr auto kDeferredFinalGLSL = demoglsl::Join(demoglsl::kUVVertexStage, R"(#ifdef FRAGMENT
uniform sampler2D _LightBuffer;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = vec4(-log2(texture(_LightBuffer, uv).rgb), 1.0); }
#endif
)");


// The motion-vector shot (shot 1): the camera asks for depth and motion vectors; between the two frames
// the camera moves from kCameraPosition by kCameraStep and the wall by kWallStep (both were at their
// first positions in the frame before). A final image effect shows the motion texture as rg x 8 + 0.5.
const float kCameraStep[3] = {0.1f, 0.05f, 0.0f};
const float kWallStep[3] = {0.2f, 0.0f, 0.0f};
const float kMotionScale = 8.0f;

// The built-in motion-vector shader: pass 0 an object's motion (MOTIONVECTORS), passes 1 and 2 the
// camera's motion over the screen rebuilt from the depth texture (shared and own depth). Motion is the
// difference of the current and previous normalised device positions, halved.
inline constexpr char kObjectMotionGLSL[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform mat4 _NonJitteredVP;
uniform mat4 _PreviousVP;
uniform mat4 _PreviousM;
in vec4 in_POSITION0;
out vec4 clipNow;
out vec4 clipBefore;
void main()
{
    vec4 world = qorva_ObjectToWorld * in_POSITION0;
    gl_Position = qorva_MatrixVP * world;
    clipNow = _NonJitteredVP * world;
    clipBefore = _PreviousVP * (_PreviousM * in_POSITION0);
}
#endif
#ifdef FRAGMENT
in vec4 clipNow;
in vec4 clipBefore;
out vec4 fragColor;
void main() { fragColor = vec4((clipNow.xy / clipNow.w - clipBefore.xy / clipBefore.w) * 0.5, 0.0, 1.0); }
#endif
)";

inline constexpr char kCameraMotionGLSL[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec3 ray;
void main()
{
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
    ray = in_NORMAL0;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform mat4 qorva_CameraToWorld;
uniform mat4 _NonJitteredVP;
uniform mat4 _PreviousVP;
in vec3 ray;
out vec4 fragColor;
void main()
{
    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    float depth = texture(_CameraDepthTexture, uv).r;
    float eye = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec4 world = qorva_CameraToWorld * vec4(ray * (eye / ray.z), 1.0);
    vec4 clipNow = _NonJitteredVP * world;
    vec4 clipBefore = _PreviousVP * world;
    fragColor = vec4((clipNow.xy / clipNow.w - clipBefore.xy / clipBefore.w) * 0.5, 0.0, 1.0);
}
#endif
)";

// The effect that shows the motion texture, whatever its source.
inline constexpr auto kShowMotionGLSL = demoglsl::Join(demoglsl::kUVVertexStage, R"(#ifdef FRAGMENT
uniform sampler2D _CameraMotionVectorsTexture;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = vec4(texture(_CameraMotionVectorsTexture, uv).rg * 8.0 + 0.5, 0.5, 1.0); }
#endif
)");

// The depth-normals shot (shot 2): after the motion shot the camera asks for its depth-normals texture
// and the final effect shows it instead of the motion. The deferred loop combines the G-buffer's depth
// and normals with "Hidden/Internal-CombineDepthNormals" (kCombineDepthNormalsGLSL; DEMO_LEGACY reads
// the legacy loop's normals target); the forward quad joins it through the graphics settings'
// depth-normals shader (the image-effect game's kDepthNormalsGLSL, for "RenderType" "Opaque"),
// against the camera's depth. Both encode as that shader does: the view-space normal stereographically
// projected into rg, the depth over the far plane in two 8-bit parts in ba.
using demoimageeffects::kDepthNormalsGLSL;

inline constexpr auto kCombineDepthNormalsGLSL = demoglsl::Join(demoglsl::kPositionVertexStage, R"(#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
#ifdef DEMO_LEGACY
uniform sampler2D _CameraNormalsTexture;
#else
uniform sampler2D _CameraGBufferTexture2;
#endif
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform vec4 _ProjectionParams;
uniform mat4 qorva_CameraToWorld;
out vec4 fragColor;
void main()
{
    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    float depth = texture(_CameraDepthTexture, uv).r;
    if (depth >= 1.0)
        discard;
    float eye = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
#ifdef DEMO_LEGACY
    vec3 world = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
#else
    vec3 world = normalize(texture(_CameraGBufferTexture2, uv).rgb * 2.0 - 1.0);
#endif
    vec3 n = normalize(transpose(mat3(qorva_CameraToWorld)) * world * vec3(1.0, 1.0, -1.0));
    vec2 normal = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    vec2 encoded = fract(vec2(1.0, 255.0) * (eye * _ProjectionParams.w));
    encoded.x -= encoded.y / 255.0;
    fragColor = vec4(normal, encoded);
}
#endif
)");

// The effect that shows the depth-normals texture: the normal's two parts and the depth's high part x 8.
inline constexpr auto kShowCameraDepthNormalsGLSL = demoglsl::Join(demoglsl::kUVVertexStage, R"(#ifdef FRAGMENT
uniform sampler2D _CameraDepthNormalsTexture;
in vec2 uv;
out vec4 fragColor;
void main()
{
    vec4 encoded = texture(_CameraDepthNormalsTexture, uv);
    fragColor = vec4(encoded.rg, encoded.b * 8.0, 1.0);
}
#endif
)");

// The demo's "Standard" shader: the vertex stage of its forward base pass (and its shadowed variant),
// the texture tiled by "_MainTex_ST", the world normal and the view depth for the fog. On the deferred
// paths ("--main-camera-deferred", "--main-camera-legacy-deferred", and in the deferred test game) the
// shader gains passes for them, with the same vertex stage (the lightmapped variants with
// kStandardLightmapVertexGLSL). DEFERRED: the albedo (texture x colour) into target 0, no specular
// (target 1), the world normal into 2 and the three-colour ambient gradient's light as
// 2^-(albedo x ambient) into the lighting buffer (3). PREPASSBASE: the world normal (no specular
// power). PREPASSFINAL: the albedo lit by the light buffer (2^-light at the pixel) plus the ambient,
// fogged as the forward passes fog. MOTIONVECTORS: the object's own motion, as the built-in
// motion-vector shader's object pass writes it.
inline constexpr char kStandardPassesVertexGLSL[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform vec4 _MainTex_ST;
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 uv;
out vec3 worldNormal;
out float fogDepth;
invariant gl_Position;
void main()
{
    uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    worldNormal = mat3(qorva_ObjectToWorld) * in_NORMAL0;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
    fogDepth = gl_Position.w;
}
#endif
)";

// The vertex stage of the lightmapped variants: the standard one with the lightmap's coordinates, the
// second UV set through "qorva_LightmapST".
inline constexpr char kStandardLightmapVertexGLSL[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform vec4 _MainTex_ST;
uniform vec4 qorva_LightmapST;
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
in vec2 in_TEXCOORD1;
out vec2 uv;
out vec2 lightmapUV;
out vec3 worldNormal;
out float fogDepth;
invariant gl_Position;
void main()
{
    uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    lightmapUV = in_TEXCOORD1 * qorva_LightmapST.xy + qorva_LightmapST.zw;
    worldNormal = mat3(qorva_ObjectToWorld) * in_NORMAL0;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
    fogDepth = gl_Position.w;
}
#endif
)";

// The DEFERRED pass's fragment stage; DEMO_LIGHTMAP (the LIGHTMAP_ON variants) takes the baked light
// from the RGBM lightmap instead of the ambient gradient, DEMO_HDR (QORVA_HDR_ON) writes the light
// itself into the lighting buffer (the camera target) instead of its 2^-light encoding.
inline constexpr auto kStandardDeferredFragmentGLSL = demoglsl::Join(R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 qorva_AmbientSky;
uniform vec4 qorva_AmbientEquator;
uniform vec4 qorva_AmbientGround;
#ifdef DEMO_LIGHTMAP
uniform sampler2D qorva_Lightmap;
uniform vec4 qorva_Lightmap_HDR;
in vec2 lightmapUV;
#endif
in vec2 uv;
in vec3 worldNormal;
in float fogDepth;
layout(location = 0) out vec4 gbuffer0;
layout(location = 1) out vec4 gbuffer1;
layout(location = 2) out vec4 gbuffer2;
layout(location = 3) out vec4 gbuffer3;
void main()
{
    vec3 albedo = (texture(_MainTex, uv) * _Color).rgb;
    vec3 n = normalize(worldNormal);
#ifdef DEMO_LIGHTMAP
    vec4 encoded = texture(qorva_Lightmap, lightmapUV);
    vec3 ambient = qorva_Lightmap_HDR.x * pow(encoded.a, qorva_Lightmap_HDR.y) * encoded.rgb;
#else
)", demoglsl::kAmbientOfNormal, R"(#endif
    gbuffer0 = vec4(albedo, 1.0);
    gbuffer1 = vec4(0.0);
    gbuffer2 = vec4(n * 0.5 + 0.5, 1.0);
#ifdef DEMO_HDR
    gbuffer3 = vec4(albedo * ambient, 1.0);
#else
    gbuffer3 = vec4(exp2(-(albedo * ambient)), 1.0);
#endif
}
#endif
)");

inline constexpr char kStandardPrePassBaseFragmentGLSL[] = R"(#ifdef FRAGMENT
in vec2 uv;
in vec3 worldNormal;
in float fogDepth;
out vec4 fragColor;
void main() { fragColor = vec4(normalize(worldNormal) * 0.5 + 0.5, 0.0); }
#endif
)";

inline constexpr auto kStandardPrePassFinalFragmentGLSL = demoglsl::Join(R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _LightBuffer;
uniform vec4 _ScreenParams;
uniform vec4 _Color;
)", demoglsl::kAmbientFogUniforms, R"(#ifdef DEMO_LIGHTMAP
uniform sampler2D qorva_Lightmap;
uniform vec4 qorva_Lightmap_HDR;
in vec2 lightmapUV;
#endif
in vec2 uv;
in vec3 worldNormal;
in float fogDepth;
out vec4 fragColor;
void main()
{
    vec4 albedo = texture(_MainTex, uv) * _Color;
    vec3 n = normalize(worldNormal);
#ifdef DEMO_LIGHTMAP
    vec4 encoded = texture(qorva_Lightmap, lightmapUV);
    vec3 ambient = qorva_Lightmap_HDR.x * pow(encoded.a, qorva_Lightmap_HDR.y) * encoded.rgb;
#else
)", demoglsl::kAmbientOfNormal, R"(#endif
    vec3 light = -log2(texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb);
    vec3 lit = albedo.rgb * (ambient + light);
)", demoglsl::kFogOfDepth, R"(    fragColor = vec4(mix(qorva_FogColor.rgb, lit, fog), albedo.a);
}
#endif
)");
// The monitor shot (shot 3): a screen quad facing the camera in the view's upper right, drawn forward
// (unlit) with the monitor camera's render texture. It waits behind the camera (moved by
// kMonitorScreenAway) until the driver brings it to its place for the monitor shot; it is on a layer the
// monitor camera does not draw, so the monitor never reads the texture it renders into.
const Quad kMonitorScreen = {{{0.35f, 1.3f, -3}, {0.35f, 2.05f, -3}, {1.35f, 2.05f, -3}, {1.35f, 1.3f, -3}}, {0, 0, -1}, {1, 1, 1}};
const float kMonitorScreenAway[3] = {0.0f, 0.0f, -20.0f};
const int kMonitorScreenLayer = 9;

// The monitor screen's shader: its texture as it is (the camera game's screen shader).
inline constexpr const char* kMonitorScreenGLSL = democameras::kCameraScreenGLSL;
}  // namespace demodeferred
