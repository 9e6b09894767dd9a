// DemoGame: writes the serialized files of the project's demo game into a data folder.
//
//   DemoGame <Demo_Data folder> [switches]   (a row of the table of test games, DemoGameList.cpp)
//   DemoGame --empty-game <data folder> <company name> <product name>
//   DemoGame --scene-description <file>
//   DemoGame <Demo_Data folder> --game <name>   (a test game of "DemoGame --list", DemoGameList.cpp)
//   DemoGame --list [--markdown] | --help
//
// The files are made of live engine objects streamed by the engine's own writer: the global
// managers ("globalgamemanagers", each manager at local id slot + 1), the script assets
// with the sprites' shader and default material, and its PreloadData ("globalgamemanagers.assets"), the scene "level0" (a small hierarchy of game
// objects, one with the demo's script component, the root with a settings script whose serialized
// fields the scene gives values) with its shared-assets file
// ("sharedassets0.assets", with the scene's texture), the project resource that scripts load by path ("resources.assets",
// listed by the ResourceManager), the player's built-in resources ("Resources/qorva default
// resources", with the splash screen's logo and the development build's watermark) and the
// application's names ("app.info"). "--broken-hierarchy" adds transforms with broken stored links
// to the scene, for the tests of how the player repairs them; "--broken-objects" adds cameras and
// renderers whose game object or transform does not resolve (DemoBrokenObjects.h). "--legacy-gl" lists the legacy
// desktop GL device first in the build settings; every shader carries "opengl " GLSL for it. The
// demo is a release build without the start-up splash screen; "--splash-screen" turns the splash
// on (the dark style) and "--development-build" makes it a development build, which draws the
// watermark. "--text-game" writes the text test game: the same managers with a scene of a GUIText
// and a TextMesh in the built-in font under an orthographic camera of one pixel per unit.
//
// The scene draws: its main camera looks down at a cube that a script spins, a sphere and the
// ground, each a mesh renderer with a material of the lit shader "Standard" (a GLSL text for the GL
// core device) sampling the checker texture, and a strip that a skinned mesh renderer draws bent
// by two bones, the upper of which a script bends a little more every frame. "--scene-description" writes that drawn scene
// as plain data (meshes, texture mips, GLSL, camera, light, objects) for the picture tests' plain
// GL program.

#include "BuiltinShaderGLSL.h"
#include "DemoBrokenObjects.h"
#include "Animation/AnimationClasses.h"
#include "Animation/AnimationClip.h"
#include "DemoAnimationClip.h"
#include "DemoAvatar.h"
#include "DemoFileWriter.h"
#include "DemoGlobalManagers.h"
#include "DemoSceneDescription.h"
#include "DemoBuiltinResources.h"
#include "DemoSplashImages.h"
#include "DemoVertexLights.h"
#include "PhysicsDemo.h"
#include "QNetDemo.h"
#include "DemoCluster.h"
#include "LegacyNetworkDemo.h"
#include "DemoHumanPose.h"
#include "DemoSpeech.h"
#include "LegacyAnimationDemo.h"
#include "DemoLegacyParticles.h"
#include "DemoAnimator.h"
#include "DemoAnimatorScript.h"
#include "DemoController.h"
#include "Physics2DDemo.h"
#include "WebDemo.h"
#include "DemoBundles.h"
#include "DemoNavigation.h"
#include "DemoCanvas.h"
#include "DemoGUI.h"
#include "DemoText.h"
#include "DemoShaderSwitch.h"
#include "DemoLightmaps.h"
#include "DemoGIRealtime.h"
#include "DemoCameras.h"
#include "DemoSkinningJobs.h"
#include "DemoDeviceTwin.h"
#include "DemoImageEffects.h"
#include "DemoDeferred.h"
#include "DemoDeferredSettings.h"
#include "DemoGameList.h"
#include "DemoKit.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/Loading/PreloadData.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "GameManagers/Loading/RuntimeInitializeOnLoadManager.h"
#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "Input/InputManager.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/SkinnedMeshRenderer.h"
#include "Renderers/QualitySettings.h"
#include "Input/TimeManager.h"
#include "Networking/NetworkManager.h"
#include "DemoAudio.h"
#include "DemoAudioScript.h"
#include "DemoAudioVorbis.h"
#include "DemoMovie.h"
#include "DemoMixer.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/Misc/DelayedCallManager.h"
#include "Objects/Misc/TagManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/GraphicsSettings.h"
#include "Rendering/GUILayer.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/ReflectionProbes.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Math/Rotations.h"
#include "Rendering/RenderManager.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/ShaderTags.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/RenderTexture.h"
#include "Textures/Texture2D.h"
#include "Textures/TextureClasses.h"
#include "DemoParticleSettings.h"
#include "DemoParticles.h"
#include "DemoTerrain.h"
#include "DemoPlayables.h"
#include "DemoD3D11.h"
#include "DemoD3D12.h"
#include "DemoVR.h"
#include "DemoCompute.h"
#include "DemoCurves.h"
#include "DemoProcedural.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* kCompanyName = "Qorva Samples";
const char* kProductName = "Qorva Demo";

const char* kManagerAssets = "globalgamemanagers.assets";
const char* kSharedAssets = "sharedassets0.assets";
// The resource file that holds the checker texture's pixels.
const char* kCheckerResourceFile = "sharedassets0.assets.resS";
const int64_t kPreloadDataLocalID = 1;  // in every assets file
const int64_t kDemoQuadLocalID = 2;     // in sharedassets0.assets
const int64_t kDemoScriptLocalID = 2;   // in globalgamemanagers.assets
const int64_t kSettingsScriptLocalID = 3;  // in globalgamemanagers.assets
const int64_t kTimerScriptLocalID = 4;     // in globalgamemanagers.assets
const int64_t kVisibilityScriptLocalID = 5;  // in globalgamemanagers.assets
const int64_t kDemoCubeLocalID = 5;        // in sharedassets0.assets
const int64_t kCheckerTextureLocalID = 3;  // in sharedassets0.assets
const int64_t kMonitorTargetLocalID = 4;   // in sharedassets0.assets
const char* kMonitorTargetName = "DemoMonitorTarget";
RenderTexture* gMonitorTarget = nullptr;
Texture2D* gCheckerTexture = nullptr;  // in sharedassets0.assets; the GUI textures draw it
const int64_t kDemoMaterialLocalID = 6;    // in sharedassets0.assets
const int64_t kStandardShaderLocalID = 6;      // in globalgamemanagers.assets
const int64_t kStencilWriteShaderLocalID = 7;  // in globalgamemanagers.assets
const int64_t kSpinnerScriptLocalID = 8;       // in globalgamemanagers.assets
const int64_t kBlitCopyShaderLocalID = 9;      // in globalgamemanagers.assets
const int64_t kGUITextureShaderLocalID = 14;   // in globalgamemanagers.assets
const int64_t kSpritesShaderLocalID = 20;           // in globalgamemanagers.assets
const int64_t kSpritesDefaultMaterialLocalID = 21;  // in globalgamemanagers.assets
const int64_t kTransparentShaderLocalID = 22;       // in globalgamemanagers.assets
const int64_t kScreenSpaceShadowsShaderLocalID = 23;  // in globalgamemanagers.assets
const int64_t kSkyboxShaderLocalID = 30;       // in globalgamemanagers.assets
const int64_t kHaloShaderLocalID = 31;         // in globalgamemanagers.assets
const int64_t kBenderScriptLocalID = 60;       // in globalgamemanagers.assets
const int64_t kSkyboxMaterialLocalID = 40;     // in sharedassets0.assets
// The reflection probe's mirror shader and the cube-map filters' shaders (globalgamemanagers.assets),
// and the mirror material (sharedassets0.assets).
const int64_t kMirrorShaderLocalID = 120;
const int64_t kCubeCopyShaderLocalID = 121;
const int64_t kCubeBlurShaderLocalID = 122;
const int64_t kCubeBlendShaderLocalID = 123;
const int64_t kMirrorMaterialLocalID = 120;
// The drawn scene's other meshes and its materials, in sharedassets0.assets.
const int64_t kDemoGroundLocalID = 7;
const int64_t kDemoSphereLocalID = 8;
const int64_t kFirstSceneMaterialLocalID = 9;  // the ground's and the sphere's (the cube has DemoMaterial)
// The see-through panes' quad mesh and their materials, in sharedassets0.assets.
const int64_t kDemoPaneLocalID = 20;
const int64_t kFirstPaneMaterialLocalID = 21;
// The bent strip's skinned mesh and its material, in sharedassets0.assets.
const int64_t kBentStripMeshLocalID = 60;
const int64_t kBentStripMaterialLocalID = 61;
const char* kCheckerTextureName = "DemoChecker";

// The project resource: a text asset that scripts load as "DemoGreeting" (any case).
const char* kResourceAssets = "resources.assets";
const int64_t kGreetingLocalID = 1;  // in resources.assets
const int64_t kDemoClipLocalID = 2;  // in resources.assets
const int64_t kDemoAvatarLocalID = 3;  // in resources.assets
const char* kGreetingText = "Hello from a project resource";
// The built-in shaders carry GLSL for the GL core device as text sub-programs of the platform
// "glcore ": the vertex program's text holds every stage, each in an "#ifdef <STAGE>" block (the
// device compiles and links them as one program); the fragment program's text is empty, as the
// vertex program already holds that stage.

using demokit::GLCorePass;
using demokit::GLCoreSubProgram;
using demokit::ShaderText;

// The shader every shader that cannot run draws with: magenta.
const std::string kErrorShaderText = ShaderText("Hidden/InternalErrorShader", "", "",
    GLCorePass("",
        GLCoreSubProgram(R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
void main() { gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0); }
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0); }
#endif
)")));

// The shader that clears with geometry, where a device clears only whole targets: one pass per
// combination of the clear flags (colour 1, depth 2, stencil 4), each drawing the quad it is given
// in the quad's colour at the far plane, writing only what its flags clear.
std::string ClearShaderText()
{
    static const char kClearGLSL[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
out vec4 color;
void main()
{
    color = in_COLOR0;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
in vec4 color;
out vec4 fragColor;
void main() { fragColor = color; }
#endif
)";
    std::string passes;
    for (int flags = 0; flags < 8; ++flags)
    {
        std::string state = "ZTest Always Cull Off\n";
        state += (flags & 1) ? "ColorMask RGBA\n" : "ColorMask 0\n";
        state += (flags & 2) ? "ZWrite On\n" : "ZWrite Off\n";
        if (flags & 4)
            state += "Stencil { Ref 0 Comp Always Pass Replace }\n";
        passes += GLCorePass(state, GLCoreSubProgram(kClearGLSL));
    }
    return ShaderText("Hidden/Internal-Clear", "", "", passes);
}

// The shader of the demo's materials: the texture (tiled and offset by "_MainTex_ST") times the
// material colour, lit by the main directional light with a Lambert term ("_WorldSpaceLightPos0" is
// the direction towards the light, "_LightColor0" its colour) over the scene's three-colour ambient
// gradient (equator towards sky for normals facing up, towards ground for normals facing down), all
// fogged by the scene's exponential squared fog over the view depth ("qorva_FogParams".x is the
// density over the square root of ln 2; no fog gives 0 and leaves the colour as it is). Its
// first pass is the forward base pass, which the forward render loop draws with the main light set;
// its "SHADOWS_SCREEN" variant, drawn when the main light's shadows were collected to screen space,
// takes the light's share from the collected texture at the pixel ("_ShadowMapTexture", which
// already holds the unshadowed share of the shadowed pixels). The second pass, the forward additive pass,
// adds one per-pixel point light ("_WorldSpaceLightPos0" its position, "qorva_WorldToLight" its
// world-to-light matrix, whose unit sphere is the light's range) with a Lambert term and a falloff
// of one minus the squared distance over the range squared, faded by the fog. The third writes the
// depth of shadow casters, pushed away from the light by "qorva_LightShadowBias".x in clip space.
// The vertex stage of the standard shader's forward base pass and of its shadowed variant.
const std::string kStandardVertexStage = demodeferred::kStandardPassesVertexGLSL;
const std::string kStandardShaderText = ShaderText("Standard", R"(Properties {
  _Color ("Color", Color) = (1, 1, 1, 1)
  _MainTex ("Albedo", 2D) = "white" {}
  _Cutoff ("Alpha Cutoff", Range(0, 1)) = 0.5
  _Glossiness ("Smoothness", Range(0, 1)) = 0.5
  _EmissionColor ("Emission", Color) = (0, 0, 0, 1)
})", R"(Tags { "RenderType" = "Opaque" })",
    GLCorePass(R"(Name "FORWARD"
Tags { "LightMode" = "ForwardBase" })",
        GLCoreSubProgram(kStandardVertexStage + R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 qorva_AmbientSky;
uniform vec4 qorva_AmbientEquator;
uniform vec4 qorva_AmbientGround;
uniform vec4 qorva_FogParams;
uniform vec4 qorva_FogColor;
in vec2 uv;
in vec3 worldNormal;
in float fogDepth;
out vec4 fragColor;
void main()
{
    vec4 albedo = texture(_MainTex, uv) * _Color;
    vec3 n = normalize(worldNormal);
    float lambert = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0);
    vec3 ambient = n.y >= 0.0 ? mix(qorva_AmbientEquator.rgb, qorva_AmbientSky.rgb, n.y)
                              : mix(qorva_AmbientEquator.rgb, qorva_AmbientGround.rgb, -n.y);
    vec3 lit = albedo.rgb * (ambient + _LightColor0.rgb * lambert);
    float fogAmount = qorva_FogParams.x * fogDepth;
    float fog = clamp(exp2(-fogAmount * fogAmount), 0.0, 1.0);
    fragColor = vec4(mix(qorva_FogColor.rgb, lit, fog), albedo.a);
}
#endif
)") +
        GLCoreSubProgram(kStandardVertexStage + R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _ShadowMapTexture;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 _LightShadowData;
uniform vec4 qorva_AmbientSky;
uniform vec4 qorva_AmbientEquator;
uniform vec4 qorva_AmbientGround;
uniform vec4 qorva_FogParams;
uniform vec4 qorva_FogColor;
in vec2 uv;
in vec3 worldNormal;
in float fogDepth;
out vec4 fragColor;
void main()
{
    vec4 albedo = texture(_MainTex, uv) * _Color;
    vec3 n = normalize(worldNormal);
    float lambert = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0);
    float lit = texelFetch(_ShadowMapTexture, ivec2(gl_FragCoord.xy), 0).r;
    vec3 ambient = n.y >= 0.0 ? mix(qorva_AmbientEquator.rgb, qorva_AmbientSky.rgb, n.y)
                              : mix(qorva_AmbientEquator.rgb, qorva_AmbientGround.rgb, -n.y);
    vec3 shaded = albedo.rgb * (ambient + _LightColor0.rgb * (lambert * lit));
    float fogAmount = qorva_FogParams.x * fogDepth;
    float fog = clamp(exp2(-fogAmount * fogAmount), 0.0, 1.0);
    fragColor = vec4(mix(qorva_FogColor.rgb, shaded, fog), albedo.a);
}
#endif
)", R"(Keywords { "SHADOWS_SCREEN" })")) +
    GLCorePass(R"(Name "FORWARD_DELTA"
Tags { "LightMode" = "ForwardAdd" }
Blend One One
ZWrite Off)",
        GLCoreSubProgram(R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform vec4 _MainTex_ST;
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 uv;
out vec3 worldNormal;
out vec3 worldPos;
out float fogDepth;
invariant gl_Position;
void main()
{
    uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    worldNormal = mat3(qorva_ObjectToWorld) * in_NORMAL0;
    worldPos = (qorva_ObjectToWorld * in_POSITION0).xyz;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
    fogDepth = gl_Position.w;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform mat4 qorva_WorldToLight;
uniform vec4 qorva_FogParams;
in vec2 uv;
in vec3 worldNormal;
in vec3 worldPos;
in float fogDepth;
out vec4 fragColor;
void main()
{
    vec4 albedo = texture(_MainTex, uv) * _Color;
    vec3 lightCoord = (qorva_WorldToLight * vec4(worldPos, 1.0)).xyz;
    float falloff = clamp(1.0 - dot(lightCoord, lightCoord), 0.0, 1.0);
    vec3 towardsLight = normalize(_WorldSpaceLightPos0.xyz - worldPos * _WorldSpaceLightPos0.w);
    float lambert = max(dot(normalize(worldNormal), towardsLight), 0.0);
    float fogAmount = qorva_FogParams.x * fogDepth;
    float fog = clamp(exp2(-fogAmount * fogAmount), 0.0, 1.0);
    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * falloff * fog), 0.0);
}
#endif
)")) +
    GLCorePass(R"(Name "ShadowCaster"
Tags { "LightMode" = "ShadowCaster" })",
        GLCoreSubProgram(R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform vec4 qorva_LightShadowBias;
in vec4 in_POSITION0;
void main()
{
    vec4 clip = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
    clip.z += qorva_LightShadowBias.x * clip.w;
    gl_Position = clip;
}
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = vec4(0.0); }
#endif
)")));

// The shader that marks pixels in the stencil buffer without drawing colour.
const std::string kStencilWriteShaderText = ShaderText("Hidden/Internal-StencilWrite", "", "",
    GLCorePass(R"(ColorMask 0 ZWrite Off Cull Off
Stencil { Ref 1 Comp Always Pass Replace })",
        GLCoreSubProgram(R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
void main() { gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0); }
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = vec4(0.0); }
#endif
)")));

// The shader Graphics.Blit copies with: the source texture ("_MainTex", tiled and offset by
// "_MainTex_ST") over the quad, without depth test or write.
const std::string kBlitCopyShaderText = ShaderText("Hidden/BlitCopy", R"(Properties { _MainTex ("Texture", 2D) = "white" {} })", "",
    GLCorePass("ZTest Always ZWrite Off Cull Off", GLCoreSubProgram(BuiltinShaderGLSL::kBlitCopy)));

// The shader GUI textures, the software cursor and Graphics.DrawTexture draw with: the texture
// ("_MainTex", scaled by "_MainTex_ST") times the vertex colour, doubled (a tint of 128 shows the
// texture as it is), blended over the frame without depth.
const std::string kGUITextureShaderText = ShaderText("Hidden/Internal-GUITexture", R"(Properties { _MainTex ("Texture", 2D) = "white" {} })", "",
    GLCorePass(R"(ZTest Always ZWrite Off Cull Off
Blend SrcAlpha OneMinusSrcAlpha)",
        GLCoreSubProgram(R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform vec4 _MainTex_ST;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec2 uv;
out vec4 tint;
void main()
{
    uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    tint = in_COLOR0;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec2 uv;
in vec4 tint;
out vec4 fragColor;
void main() { fragColor = 2.0 * tint * texture(_MainTex, uv); }
#endif
)")));

// The scene's skybox shader: one pass, drawn on the skybox sphere around the camera (the texture
// coordinate is the direction from the camera), colour from the horizon towards "_SkyColor" above
// and "_GroundColor" below, by the square root of the direction's height.
const std::string kSkyboxShaderText = ShaderText("Skybox/Gradient", R"(Properties {
  _SkyColor ("Sky", Color) = (0.3, 0.5, 0.8, 1)
  _HorizonColor ("Horizon", Color) = (0.8, 0.8, 0.8, 1)
  _GroundColor ("Ground", Color) = (0.3, 0.3, 0.3, 1)
})", R"(Tags { "Queue" = "Background" "RenderType" = "Background" "PreviewType" = "Skybox" })",
    GLCorePass("ZWrite Off Cull Off",
        GLCoreSubProgram(std::string(BuiltinShaderGLSL::kDirectionVertex) + R"(#ifdef FRAGMENT
uniform vec4 _SkyColor;
uniform vec4 _HorizonColor;
uniform vec4 _GroundColor;
in vec3 direction;
out vec4 fragColor;
void main()
{
    float height = normalize(direction).y;
    vec3 far = height >= 0.0 ? _SkyColor.rgb : _GroundColor.rgb;
    fragColor = vec4(mix(_HorizonColor.rgb, far, sqrt(abs(height))), 1.0);
}
#endif
)")));

// The built-in halo shader: the halo strip's vertex colour times the falloff texture's alpha
// ("_HaloFalloff", the scene's halo texture or the built-in one), added to the picture without
// depth writes.
const std::string kHaloShaderText = ShaderText("Hidden/Internal-Halo", "", R"(Tags { "RenderType" = "Overlay" })",
    GLCorePass(R"(ZWrite Off Cull Off
Blend One One)",
        GLCoreSubProgram(R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec4 color;
out vec2 uv;
void main()
{
    color = in_COLOR0;
    uv = in_TEXCOORD0;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform sampler2D _HaloFalloff;
in vec4 color;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = color * texture(_HaloFalloff, uv).a; }
#endif
)")));

// The sprites' shader: the sprite texture times the vertex colour, blended over what is behind.
const std::string kSpritesDefaultShaderText = ShaderText("Sprites/Default", R"(Properties { _MainTex ("Sprite Texture", 2D) = "white" {} })", R"(Tags { "Queue" = "Transparent" "RenderType" = "Transparent" })",
    GLCorePass(R"(Cull Off ZWrite Off
Blend SrcAlpha OneMinusSrcAlpha)",
        GLCoreSubProgram(R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec4 color;
out vec2 uv;
void main()
{
    color = in_COLOR0;
    uv = in_TEXCOORD0;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec4 color;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, uv) * color; }
#endif
)")));

// The screen-space shadows shader the graphics settings name: a full-screen pass over the camera's
// depth texture. Each pixel's view-space position is its far-plane ray ("in_NORMAL0") times the
// linear depth ("_ZBufferParams"), taken to world space by "qorva_CameraToWorld"; the first cascade
// whose split sphere holds it gives the shadow map coordinate, and the pixel gets the light's
// share there (the unshadowed share "_LightShadowData".x in shadow, 1 outside every cascade).
const std::string kScreenSpaceShadowsShaderText = ShaderText("Hidden/Internal-ScreenSpaceShadows", "", "",
    GLCorePass("ZTest Always ZWrite Off Cull Off",
        GLCoreSubProgram(R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 uv;
out vec3 ray;
void main()
{
    uv = in_TEXCOORD0;
    ray = in_NORMAL0;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2DShadow _ShadowMapTexture;
uniform vec4 _ZBufferParams;
uniform mat4 qorva_CameraToWorld;
uniform mat4 qorva_WorldToShadow0;
uniform mat4 qorva_WorldToShadow1;
uniform mat4 qorva_WorldToShadow2;
uniform mat4 qorva_WorldToShadow3;
uniform vec4 qorva_ShadowSplitSpheres0;
uniform vec4 qorva_ShadowSplitSpheres1;
uniform vec4 qorva_ShadowSplitSpheres2;
uniform vec4 qorva_ShadowSplitSpheres3;
uniform vec4 qorva_ShadowSplitSqRadii;
uniform vec4 _LightShadowData;
in vec2 uv;
in vec3 ray;
out vec4 fragColor;
void main()
{
    float depth = texture(_CameraDepthTexture, uv).r;
    vec3 viewPos = ray / (_ZBufferParams.x * depth + _ZBufferParams.y);
    vec4 worldPos = qorva_CameraToWorld * vec4(viewPos, 1.0);
    vec3 d0 = worldPos.xyz - qorva_ShadowSplitSpheres0.xyz;
    vec3 d1 = worldPos.xyz - qorva_ShadowSplitSpheres1.xyz;
    vec3 d2 = worldPos.xyz - qorva_ShadowSplitSpheres2.xyz;
    vec3 d3 = worldPos.xyz - qorva_ShadowSplitSpheres3.xyz;
    vec4 inside = vec4(lessThan(vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), qorva_ShadowSplitSqRadii));
    vec4 weights = vec4(inside.x, clamp(inside.yzw - inside.xyz, 0.0, 1.0));
    float lit = 1.0;
    if (dot(weights, vec4(1.0)) > 0.0)
    {
        vec4 coord = (qorva_WorldToShadow0 * worldPos) * weights.x + (qorva_WorldToShadow1 * worldPos) * weights.y +
                     (qorva_WorldToShadow2 * worldPos) * weights.z + (qorva_WorldToShadow3 * worldPos) * weights.w;
        lit = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, coord.xyz));
    }
    fragColor = vec4(lit);
}
#endif
)")));

// The see-through panes' shader: the checker texture (tiled by "_MainTex_ST") times the material
// colour, unlit, with the colour's alpha; in the transparent queue, blended over what is behind it
// without writing depth, both faces drawn.
const std::string kTransparentShaderText = ShaderText("Demo/Transparent", R"(Properties {
  _Color ("Color", Color) = (1, 1, 1, 0.5)
  _MainTex ("Albedo", 2D) = "white" {}
})", R"(Tags { "Queue" = "Transparent" "RenderType" = "Transparent" })",
    GLCorePass(R"(Cull Off ZWrite Off
Blend SrcAlpha OneMinusSrcAlpha)",
        GLCoreSubProgram(R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform vec4 _MainTex_ST;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 uv;
invariant gl_Position;
void main()
{
    uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = vec4(texture(_MainTex, uv).rgb * _Color.rgb, _Color.a); }
#endif
)")));

// The mirror the scene's reflection probe shows on: the view direction reflected about the
// normal, looked up in the probe's cube map ("qorva_SpecCube0", mip 0) and scaled by the probe's
// decode value; unlit, without fog or shadows.
const std::string kMirrorShaderText = ShaderText("Demo/Mirror", "Properties { }", R"(Tags { "RenderType" = "Opaque" })",
    GLCorePass("",
        GLCoreSubProgram(R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec3 worldPosition;
out vec3 worldNormal;
invariant gl_Position;
void main()
{
    vec4 world = qorva_ObjectToWorld * in_POSITION0;
    worldPosition = world.xyz;
    worldNormal = mat3(qorva_ObjectToWorld) * in_NORMAL0;
    gl_Position = qorva_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
uniform vec3 _WorldSpaceCameraPos;
uniform samplerCube qorva_SpecCube0;
uniform vec4 qorva_SpecCube0_HDR;
in vec3 worldPosition;
in vec3 worldNormal;
out vec4 fragColor;
void main()
{
    vec3 r = reflect(normalize(worldPosition - _WorldSpaceCameraPos), normalize(worldNormal));
    fragColor = vec4(textureLod(qorva_SpecCube0, r, 0.0).rgb * qorva_SpecCube0_HDR.x, 1.0);
}
#endif
)")));

// The built-in shaders that filter reflection probe cube maps: each draws one face of one mip of a
// cube render texture with a quad whose texture coordinate is the face's direction. "Hidden/CubeCopy"
// copies a level ("_Level") of "_MainTex"; "Hidden/CubeBlend" mixes two cube maps ("_TexB" to
// "_TexA" by "_value"); "Hidden/CubeBlur" averages a level over a square of (2 x "_Radius" + 1)^2
// directions "_Texel" x "_Scale" apart, weighted by a Gaussian.
std::string CubeFilterShaderText(const char* name, const char* properties, const char* fragment)
{
    return ShaderText(name, std::string("Properties { ") + properties + " }", "",
                      GLCorePass("ZTest Always ZWrite Off Cull Off",
                                 GLCoreSubProgram(std::string(BuiltinShaderGLSL::kDirectionVertex) + fragment)));
}

// The GLSL text of a shader's n-th "glcore " sub-program with a text (the string between its quotes).
std::string NthGLSLText(const std::string& text, int n)
{
    size_t sub = text.find("SubProgram \"glcore \" {\n");
    for (int i = 0; i < n && sub != std::string::npos; ++i)
        sub = text.find("SubProgram \"glcore \" {\n", sub + 1);
    const size_t open = sub == std::string::npos ? std::string::npos : text.find("\"#version", sub);
    const size_t close = text.find("\"\n", open + 1);
    return sub == std::string::npos || open == std::string::npos || close == std::string::npos
               ? std::string()
               : text.substr(open + 1, close - open - 1);
}

// The legacy desktop GL device's text of a "glcore " GLSL text: the same program in GLSL 3.30 of
// the compatibility profile, its vertex inputs read from the fixed-function attributes (position
// from gl_Vertex, normal, colour and first texture coordinate likewise), which the legacy device
// feeds from the mesh's channels.
std::string LegacyGLSLText(const std::string& core)
{
    struct Input
    {
        const char* name;
        const char* builtin;
    };
    static const Input kInputs[] = {{"in_POSITION0", "gl_Vertex"}, {"in_NORMAL0", "gl_Normal"},
                                    {"in_COLOR0", "gl_Color"}, {"in_TEXCOORD0", "gl_MultiTexCoord0"}};
    std::string head, body, defines;
    std::istringstream lines(core);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.rfind("#version 330", 0) == 0)
        {
            head = "#version 330 compatibility\n";
            continue;
        }
        bool input = false;
        for (const Input& in : kInputs)
        {
            const std::string declared = std::string(" ") + in.name + ";";
            if (line.rfind("in ", 0) != 0 || line.size() < declared.size() ||
                line.compare(line.size() - declared.size(), declared.size(), declared) != 0)
                continue;
            // A vec2 or vec3 input is the leading components of the four the attribute has.
            const std::string type = line.substr(3, line.size() - 3 - declared.size());
            const char* swizzle = type == "vec2" ? ".xy" : type == "vec3" ? ".xyz" : "";
            defines += std::string("#define ") + in.name + " " + in.builtin + swizzle + "\n";
            input = true;
        }
        if (!input)
            body += line + "\n";
    }
    return head + defines + body;
}

// A shader's text with an "opengl " sub-program beside each "glcore " one, for the legacy device.
std::string WithLegacyGLSubPrograms(const std::string& text)
{
    const std::string key = "SubProgram \"glcore \" {";
    std::string result;
    size_t from = 0;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, from))
    {
        const size_t after = at + key.size();
        std::string legacy;
        size_t end;
        const size_t open = text.find("\"#version", after), next = text.find(key, after);
        if (text.compare(after, 2, " }") == 0)
        {
            end = after + 2;
            legacy = "SubProgram \"opengl \" { }";
        }
        else if (open == std::string::npos || (next != std::string::npos && next < open))
        {
            // A block of keywords only: its GLSL is in the other stage's blocks.
            end = text.find("} }", after) + 3;
            legacy = "SubProgram \"opengl \" {" + text.substr(after, end - after);
        }
        else
        {
            // The block's keywords (if any) stay; its GLSL text is the legacy device's.
            const size_t close = text.find("\"\n", open + 1);
            end = text.find('}', close) + 1;
            const std::string core = text.substr(open + 1, close - open - 1);
            legacy = "SubProgram \"opengl \" {" + text.substr(after, open + 1 - after) + LegacyGLSLText(core) + text.substr(close, end - close);
        }
        result += text.substr(from, end - from) + "\n      " + legacy;
        from = end;
    }
    return result + text.substr(from);
}

TextAsset* gGreeting = nullptr;
AnimationClip* gDemoClip = nullptr;  // in resources.assets, loaded by path
Avatar* gDemoAvatar = nullptr;  // in resources.assets, loaded by path
MonoScript* gSpinnerScript = nullptr;
MonoScript* gBenderScript = nullptr;
Shader* gStandardShader = nullptr;
Shader* gTransparentShader = nullptr;
Shader* gMirrorShader = nullptr;
Shader* gCubeCopyShader = nullptr;
Shader* gCubeBlurShader = nullptr;
Shader* gCubeBlendShader = nullptr;
Shader* gScreenSpaceShadowsShader = nullptr;
Shader* gStencilWriteShader = nullptr;
Shader* gBlitCopyShader = nullptr;
Shader* gSpritesShader = nullptr;
Material* gSpritesDefaultMaterial = nullptr;
Shader* gSkyboxShader = nullptr;
Shader* gHaloShader = nullptr;
Material* gSkyboxMaterial = nullptr;
Shader* gGUITextureShader = nullptr;
// The script asset of the demo's one script class, shared by the managers and the scene.
MonoScript* gDemoScript = nullptr;
MonoScript* gSettingsScript = nullptr;
MonoScript* gTimerScript = nullptr;
MonoScript* gVisibilityScript = nullptr;

// The DemoSettings script's serialized fields as the scene gives them, in the script's order and
// layout: one Transfer both streams them and describes them in the component's type tree.
struct DemoCreditsFields
{
    static const char* GetTypeString() { return "DemoCredits"; }
    QorvaStr author = "Qorva Samples";
    int32_t year = 2026;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(author);
        TRANSFER(year);
    }
};

struct DemoSettingsFields
{
    static const char* GetTypeString() { return "DemoSettings"; }
    QorvaStr greeting = "Welcome to the Qorva demo";
    int32_t lives = 3;
    float speed = 2.5f;
    bool showHud = true;
    Vector3f spawnPoint = Vector3f(1.0f, 2.0f, -4.0f);
    int32_t mode = 2;  // DemoMode.Frantic
    std::vector<int32_t> levels = {4, 8, 15, 16};
    std::vector<QorvaStr> tags = {"calm", "blue"};
    DemoCreditsFields credits;
    double precision = 0.125;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(greeting);
        TRANSFER(lives);
        TRANSFER(speed);
        TRANSFER(showHud);
        transfer.Align();
        TRANSFER(spawnPoint);
        TRANSFER(mode);
        TRANSFER(levels);
        TRANSFER(tags);
        TRANSFER(credits);
        TRANSFER(precision);
    }
};

// The DemoSpinner script's serialized fields (DemoKit.h): how fast it turns its object, and the
// frame rate it gives the game's clock when a run asks for a number of frames.
using DemoSpinnerFields = demokit::SpinnerFields;

// The DemoBender script's serialized field: how fast it bends the strip's joint bone.
struct DemoBenderFields
{
    static const char* GetTypeString() { return "DemoBender"; }
    float degreesPerSecond = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(degreesPerSecond);
    }
};

bool WriteGameManagerAssets(const std::string& folder)
{
    gDemoScript = demokit::NewScript("DemoMover");
    gSettingsScript = demokit::NewScript("DemoSettings");
    gTimerScript = demokit::NewScript("DemoTimer");
    gVisibilityScript = demokit::NewScript("DemoVisibility");
    gSpinnerScript = demokit::NewScript("DemoSpinner");
    gBenderScript = demokit::NewScript("DemoBender");
    // The shaders the managers' registry names; the demo's materials use them.
    gStandardShader = NewObject<Shader>();
    gStandardShader->SetName("Standard");
    gStandardShader->SetScriptDirect(demoshaderswitch::WithRejectedSubShader(WithLegacyGLSubPrograms(demolightmaps::WithLightmapVariant(demovertexlights::WithVertexLightVariants(demodeferred::WithDeferredPasses(kStandardShaderText))))).c_str());
    gStencilWriteShader = NewObject<Shader>();
    gStencilWriteShader->SetName("Internal-StencilWrite");
    gStencilWriteShader->SetScriptDirect(WithLegacyGLSubPrograms(kStencilWriteShaderText).c_str());
    gBlitCopyShader = NewObject<Shader>();
    gBlitCopyShader->SetName("BlitCopy");
    gBlitCopyShader->SetScriptDirect(WithLegacyGLSubPrograms(kBlitCopyShaderText).c_str());
    // What new sprite renderers draw with (the graphics settings name it).
    gSpritesShader = NewObject<Shader>();
    gSpritesShader->SetName("Sprites-Default");
    gSpritesShader->SetScriptDirect(WithLegacyGLSubPrograms(kSpritesDefaultShaderText).c_str());
    gSpritesDefaultMaterial = NewObject<Material>();
    gSpritesDefaultMaterial->SetName("Sprites-Default");
    gSpritesDefaultMaterial->SetShader(gSpritesShader);
    gSkyboxShader = NewObject<Shader>();
    gSkyboxShader->SetName("Gradient");
    gSkyboxShader->SetScriptDirect(WithLegacyGLSubPrograms(kSkyboxShaderText).c_str());
    gHaloShader = NewObject<Shader>();
    gHaloShader->SetName("Internal-Halo");
    gHaloShader->SetScriptDirect(WithLegacyGLSubPrograms(kHaloShaderText).c_str());
    gScreenSpaceShadowsShader = NewObject<Shader>();
    gScreenSpaceShadowsShader->SetName("Internal-ScreenSpaceShadows");
    gScreenSpaceShadowsShader->SetScriptDirect(WithLegacyGLSubPrograms(kScreenSpaceShadowsShaderText).c_str());
    gTransparentShader = NewObject<Shader>();
    gTransparentShader->SetName("Transparent");
    gTransparentShader->SetScriptDirect(WithLegacyGLSubPrograms(kTransparentShaderText).c_str());
    gGUITextureShader = NewObject<Shader>();
    gGUITextureShader->SetName("Internal-GUITexture");
    gGUITextureShader->SetScriptDirect(WithLegacyGLSubPrograms(kGUITextureShaderText).c_str());
    // The reflection probe's mirror and the built-in shaders that filter and copy probe cube maps.
    gMirrorShader = NewObject<Shader>();
    gMirrorShader->SetName("Mirror");
    gMirrorShader->SetScriptDirect(WithLegacyGLSubPrograms(kMirrorShaderText).c_str());
    const struct
    {
        Shader** shader;
        const char* name;
        const char* fullName;
        const char* properties;
        const char* fragment;
    } cubeFilters[] = {{&gCubeCopyShader, "CubeCopy", "Hidden/CubeCopy", "_MainTex (\"\", Cube) = \"\" {}", BuiltinShaderGLSL::kCubeCopyFragment},
                       {&gCubeBlurShader, "CubeBlur", "Hidden/CubeBlur", "_MainTex (\"\", Cube) = \"\" {}", BuiltinShaderGLSL::kCubeBlurFragment},
                       {&gCubeBlendShader, "CubeBlend", "Hidden/CubeBlend", "_TexA (\"\", Cube) = \"\" {}\n_TexB (\"\", Cube) = \"\" {}",
                        BuiltinShaderGLSL::kCubeBlendFragment}};
    for (const auto& filter : cubeFilters)
    {
        *filter.shader = NewObject<Shader>();
        (*filter.shader)->SetName(filter.name);
        (*filter.shader)->SetScriptDirect(WithLegacyGLSubPrograms(CubeFilterShaderText(filter.fullName, filter.properties, filter.fragment)).c_str());
    }
    // The assets file's PreloadData lists the assets to load first: the script assets.
    PreloadData* preload = NewObject<PreloadData>();
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gDemoScript->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gSettingsScript->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gTimerScript->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gVisibilityScript->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gSpinnerScript->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gBenderScript->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(demoparticles::Script()->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(demoplayables::Script()->GetInstanceID()));

    DemoFileWriter file;
    demoterrain::WriteTerrainShaders(file);
    file.DeclareLocalObject(gDemoScript->GetInstanceID(), kDemoScriptLocalID);
    file.DeclareLocalObject(gSettingsScript->GetInstanceID(), kSettingsScriptLocalID);
    file.DeclareLocalObject(gTimerScript->GetInstanceID(), kTimerScriptLocalID);
    file.DeclareLocalObject(gVisibilityScript->GetInstanceID(), kVisibilityScriptLocalID);
    file.DeclareLocalObject(gSpinnerScript->GetInstanceID(), kSpinnerScriptLocalID);
    file.DeclareLocalObject(gBenderScript->GetInstanceID(), kBenderScriptLocalID);
    if (IsPhysicsGame())
        AddPhysicsProbeScript(*preload, file);
    if (demolegacyanimation::IsLegacyAnimationGame())
        demolegacyanimation::AddScript(*preload, file);
    if (democontroller::IsControllerPlayableGame())
        democontroller::AddScript(*preload, file);
    if (demoanimator::IsAnimatorGame())
        demoanimator::AddScript(*preload, file);
    if (demoanimatorscript::IsAnimatorScriptGame())
        demoanimatorscript::AddScript(*preload, file);
    if (demoaudio::UsesScripts())
        demoaudio::AddFilterScript(*preload, file);
    demoterrain::AddWindScript(*preload, file);
    if (demotext::IsTextGame())
        demotext::AddCounterScript(*preload, file);
    if (democanvas::IsCanvasGame())
        democanvas::AddFillerScript(*preload, file);
    if (demogui::IsGUIGame())
        demogui::AddGUIScript(*preload, file);
    if (democompute::IsComputeGame())
        democompute::AddComputeScript(*preload, file);
    if (demod3d12::IsD3D12Game())
        demod3d12::AddComputeProbeScript(*preload, file);
    if (demodevicetwin::IsDeviceTwinGame())
        demodevicetwin::AddDeviceTwinAssets(*preload, file);
    if (demolegacyparticles::IsLegacyParticleGame())
        demolegacyparticles::AddScript(*preload, file);
    if (demoprocedural::IsProceduralGame())
        demoprocedural::AddProceduralScript(*preload, file);
    if (demophysics2d::IsPhysics2DGame())
        demophysics2d::AddProbeScript(*preload, file);
    if (demoweb::IsWebGame())
        demoweb::AddProbeScript(*preload, file);
    if (demobundles::IsBundleGame())
        demobundles::AddScripts(*preload, file);
    if (demohumanpose::IsHumanPoseGame())
        demohumanpose::AddScript(*preload, file);
    if (demospeech::IsSpeechGame())
        demospeech::AddScript(*preload, file);
    if (demonavigation::IsNavigationGame())
        demonavigation::AddLoaderScript(*preload, file);
    if (demoqnet::IsQNetGame())
        demoqnet::AddProbeScript(*preload, file);
    if (democluster::IsClusterGame())
        democluster::AddProbeScript(*preload, file);
    demovr::AddProbeScript(*preload, file);
    democurves::AddScript(*preload, file);
    if (demolightmaps::IsLightmapGame())
        demolightmaps::AddScript(*preload, file);
    if (demorealtimegi::IsRealtimeGIGame())
        demorealtimegi::AddScript(*preload, file);
    if (demoimageeffects::IsImageEffectGame())
        demoimageeffects::AddScripts(*preload, file);
    if (democameras::IsCameraGame())
        democameras::AddScripts(*preload, file);
    demodeferred::AddMotionVectorShader(file, WithLegacyGLSubPrograms);
    if (demodeferred::HasDeferredShaders())
        demodeferred::AddAssets(*preload, file);
    if (demolegacynetwork::IsLegacyNetworkGame())
        demolegacynetwork::AddProbeScript(*preload, file);
    file.Add(*preload, kPreloadDataLocalID);
    file.Add(*gDemoScript, kDemoScriptLocalID);
    file.Add(*gSettingsScript, kSettingsScriptLocalID);
    file.Add(*gTimerScript, kTimerScriptLocalID);
    file.Add(*gVisibilityScript, kVisibilityScriptLocalID);
    file.Add(*gStandardShader, kStandardShaderLocalID);
    file.Add(*gStencilWriteShader, kStencilWriteShaderLocalID);
    file.Add(*gSpinnerScript, kSpinnerScriptLocalID);
    file.Add(*gBlitCopyShader, kBlitCopyShaderLocalID);
    file.Add(*gSkyboxShader, kSkyboxShaderLocalID);
    file.Add(*gHaloShader, kHaloShaderLocalID);
    file.Add(*gGUITextureShader, kGUITextureShaderLocalID);
    file.Add(*gSpritesShader, kSpritesShaderLocalID);
    file.Add(*gSpritesDefaultMaterial, kSpritesDefaultMaterialLocalID);
    file.Add(*gTransparentShader, kTransparentShaderLocalID);
    file.Add(*gScreenSpaceShadowsShader, kScreenSpaceShadowsShaderLocalID);
    file.Add(*gBenderScript, kBenderScriptLocalID);
    file.Add(*gMirrorShader, kMirrorShaderLocalID);
    file.Add(*gCubeCopyShader, kCubeCopyShaderLocalID);
    file.Add(*gCubeBlurShader, kCubeBlurShaderLocalID);
    file.Add(*gCubeBlendShader, kCubeBlendShaderLocalID);
    file.Add(*demoparticles::Script(), demoparticles::kScriptLocalID);
    file.Add(*demoplayables::Script(), demoplayables::kScriptLocalID);
    demoparticles::AddParticleMaterial(file, WithLegacyGLSubPrograms);
    return file.WriteFile(folder + "/" + kManagerAssets);
}

// The quad mesh of the scene's shared assets: four vertices with normals and texture coordinates,
// two triangles, read-only after load.
Mesh* MakeDemoQuad()
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName("DemoQuad");
    const Vector3f positions[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0),
                                   Vector3f(-0.5f, 0.5f, 0)};
    const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetUv(0, uvs, 2, 4);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    mesh->SetIsReadable(false);
    return mesh;
}

// The drawn scene's meshes as plain data, the way the game's mesh objects are built from them.
// Triangles are clockwise seen from the front.

// A cube one unit on a side around its centre: 24 vertices (four a face) with normals and
// texture coordinates, twelve triangles.
demoscene::MeshData CubeMeshData()
{
    demoscene::MeshData mesh;
    mesh.name = "DemoCube";
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f})
        {
            const Vector3f n = axes[axis] * side;
            const Vector3f u = axes[(axis + 1) % 3] * 0.5f;
            const Vector3f v = axes[(axis + 2) % 3] * 0.5f;
            const uint16_t first = static_cast<uint16_t>(mesh.positions.size() / 3);
            const Vector3f centre = n * 0.5f;
            const Vector3f corners[4] = {centre - u - v, centre + u - v, centre + u + v, centre - u + v};
            const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
            for (int c = 0; c < 4; ++c)
            {
                mesh.positions.insert(mesh.positions.end(), {corners[c].x, corners[c].y, corners[c].z});
                mesh.normals.insert(mesh.normals.end(), {n.x, n.y, n.z});
                mesh.uvs.insert(mesh.uvs.end(), {uvs[c * 2], uvs[c * 2 + 1]});
            }
            const uint16_t a[6] = {0, 1, 2, 0, 2, 3};
            const uint16_t b[6] = {0, 2, 1, 0, 3, 2};
            for (uint16_t i : (side > 0 ? a : b))
                mesh.indices.push_back(static_cast<uint16_t>(first + i));
        }
    return mesh;
}

// The ground: a square ten units on a side in the x-z plane, facing up.
demoscene::MeshData GroundMeshData()
{
    demoscene::MeshData mesh;
    mesh.name = "DemoGround";
    mesh.positions = {-5, 0, -5, 5, 0, -5, 5, 0, 5, -5, 0, 5};
    mesh.normals = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    mesh.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh.indices = {0, 3, 2, 0, 2, 1};
    return mesh;
}

// A pane: a square one unit on a side in the x-y plane around its centre, facing -z.
demoscene::MeshData PaneMeshData()
{
    demoscene::MeshData mesh;
    mesh.name = "DemoPane";
    mesh.positions = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
    mesh.normals = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    mesh.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh.indices = {0, 3, 2, 0, 2, 1};
    return mesh;
}

// A sphere of radius 0.5: rings from the bottom pole to the top, segments around (the seam's
// vertices twice, for the texture coordinates).
demoscene::MeshData SphereMeshData()
{
    const int rings = 12, segments = 24;
    demoscene::MeshData mesh;
    mesh.name = "DemoSphere";
    const double pi = 3.14159265358979323846;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= segments; ++j)
        {
            const double polar = pi * i / rings, around = 2.0 * pi * j / segments;
            const float nx = static_cast<float>(std::sin(polar) * std::cos(around));
            const float ny = static_cast<float>(-std::cos(polar));
            const float nz = static_cast<float>(std::sin(polar) * std::sin(around));
            mesh.positions.insert(mesh.positions.end(), {nx * 0.5f, ny * 0.5f, nz * 0.5f});
            mesh.normals.insert(mesh.normals.end(), {nx, ny, nz});
            mesh.uvs.insert(mesh.uvs.end(), {static_cast<float>(j) / segments, static_cast<float>(i) / rings});
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j)
        {
            const uint16_t a = static_cast<uint16_t>(i * (segments + 1) + j), b = static_cast<uint16_t>(a + 1);
            const uint16_t c = static_cast<uint16_t>(a + segments + 1), d = static_cast<uint16_t>(c + 1);
            mesh.indices.insert(mesh.indices.end(), {a, c, d, a, d, b});
        }
    return mesh;
}

// A surface of revolution about the y axis: each strip is a profile of (radius, height, normal's
// radial part, normal's height part) from bottom to top, turned through segments around (the seam's
// vertices twice, for the texture coordinates).
struct ProfilePoint
{
    float radius, y, normalRadius, normalY;
};

demoscene::MeshData LatheMeshData(const char* name, const std::vector<std::vector<ProfilePoint>>& strips)
{
    const int segments = 24;
    const double pi = 3.14159265358979323846;
    demoscene::MeshData mesh;
    mesh.name = name;
    for (const std::vector<ProfilePoint>& strip : strips)
    {
        const uint16_t first = static_cast<uint16_t>(mesh.positions.size() / 3);
        for (size_t i = 0; i < strip.size(); ++i)
            for (int j = 0; j <= segments; ++j)
            {
                const double around = 2.0 * pi * j / segments;
                const float c = static_cast<float>(std::cos(around)), s = static_cast<float>(std::sin(around));
                const ProfilePoint& p = strip[i];
                mesh.positions.insert(mesh.positions.end(), {p.radius * c, p.y, p.radius * s});
                mesh.normals.insert(mesh.normals.end(), {p.normalRadius * c, p.normalY, p.normalRadius * s});
                mesh.uvs.insert(mesh.uvs.end(),
                                {static_cast<float>(j) / segments, static_cast<float>(i) / static_cast<float>(strip.size() - 1)});
            }
        for (size_t i = 0; i + 1 < strip.size(); ++i)
            for (int j = 0; j < segments; ++j)
            {
                const uint16_t a = static_cast<uint16_t>(first + i * (segments + 1) + j), b = static_cast<uint16_t>(a + 1);
                const uint16_t c = static_cast<uint16_t>(a + segments + 1), d = static_cast<uint16_t>(c + 1);
                mesh.indices.insert(mesh.indices.end(), {a, c, d, a, d, b});
            }
    }
    return mesh;
}

// A cylinder two units high and one across, with its two caps.
demoscene::MeshData CylinderMeshData()
{
    return LatheMeshData("Cylinder", {{{0, -1, 0, -1}, {0.5f, -1, 0, -1}},
                                      {{0.5f, -1, 1, 0}, {0.5f, 1, 1, 0}},
                                      {{0.5f, 1, 0, 1}, {0, 1, 0, 1}}});
}

// A capsule two units high and one across: half spheres of radius 0.5 on a unit-high side.
demoscene::MeshData CapsuleMeshData()
{
    const int quarter = 6;
    const double pi = 3.14159265358979323846;
    std::vector<ProfilePoint> profile;
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i <= quarter; ++i)
        {
            const double angle = pi / 2.0 * (half == 0 ? i - quarter : i) / quarter;  // -90..0, then 0..90
            const float nr = static_cast<float>(std::cos(angle)), ny = static_cast<float>(std::sin(angle));
            profile.push_back({0.5f * nr, (half == 0 ? -0.5f : 0.5f) + 0.5f * ny, nr, ny});
        }
    return LatheMeshData("Capsule", {profile});
}

// The bent strip: half a unit wide (x -0.25 .. 0.25) and 1.6 high (y 0 .. 1.6) in nine rows of two
// vertices, facing -z. Its second bone's weight rises from 0 at y 0.6 to 1 at y 1.4 (the joint
// stands at y 1).
demoscene::MeshData StripMeshData()
{
    demoscene::MeshData mesh;
    mesh.name = "BentStrip";
    const int rows = 9;
    for (int row = 0; row < rows; ++row)
        for (int side = 0; side < 2; ++side)
        {
            const float x = side == 0 ? -0.25f : 0.25f, y = 0.2f * static_cast<float>(row);
            mesh.positions.insert(mesh.positions.end(), {x, y, 0.0f});
            mesh.normals.insert(mesh.normals.end(), {0.0f, 0.0f, -1.0f});
            mesh.uvs.insert(mesh.uvs.end(), {static_cast<float>(side), y / 1.6f});
        }
    for (int row = 0; row + 1 < rows; ++row)
    {
        const uint16_t a = static_cast<uint16_t>(row * 2), b = static_cast<uint16_t>(a + 1), c = static_cast<uint16_t>(a + 2),
                       d = static_cast<uint16_t>(a + 3);
        // Clockwise seen from -z.
        mesh.indices.insert(mesh.indices.end(), {a, c, d, a, d, b});
    }
    return mesh;
}

std::vector<float> StripSecondBoneWeights(const demoscene::MeshData& mesh)
{
    std::vector<float> weights;
    for (size_t i = 1; i < mesh.positions.size(); i += 3)
        weights.push_back(std::clamp((mesh.positions[i] - 0.6f) / 0.8f, 0.0f, 1.0f));
    return weights;
}

// A read-only mesh object made from its data.
Mesh* MakeMesh(const demoscene::MeshData& data)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName(data.name.c_str());
    const size_t count = data.positions.size() / 3;
    mesh->SetVertices(reinterpret_cast<const Vector3f*>(data.positions.data()), count);
    mesh->SetNormals(reinterpret_cast<const Vector3f*>(data.normals.data()), count);
    mesh->SetUv(0, data.uvs.data(), 2, count);
    mesh->SetIndices(data.indices.data(), static_cast<uint32_t>(data.indices.size()), 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    mesh->SetIsReadable(false);
    return mesh;
}

Quaternionf AboutAxis(const Vector3f& axis, float degrees)
{
    const float half = degrees * 3.14159265358979323846f / 360.0f;
    return Quaternionf(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half));
}

// The drawn scene: the main camera looks down at a spinning cube, a sphere beside it and the
// ground, lit by one directional light and a point light. Meshes: 0 cube, 1 ground, 2 sphere.
demoscene::SceneData DescribeDrawnScene()
{
    demoscene::SceneData scene;
    const Quaternionf cameraRotation = AboutAxis(Vector3f(1, 0, 0), 20.0f);
    const float cameraPosition[3] = {0, 3, -6};
    std::copy(cameraPosition, cameraPosition + 3, scene.camera.position);
    std::copy(cameraRotation.GetPtr(), cameraRotation.GetPtr() + 4, scene.camera.rotation);
    scene.camera.background[0] = 49.0f / 255.0f;  // the camera's default background
    scene.camera.background[1] = 77.0f / 255.0f;
    scene.camera.background[2] = 121.0f / 255.0f;
    scene.camera.background[3] = 0.0f;
    // The sun: a directional light shining down and forward onto the cube (Euler angles 50, -30, 0).
    scene.light.present = true;
    const Quaternionf lightRotation = EulerToQuaternion(Vector3f(50.0f, -30.0f, 0.0f) * (3.14159265f / 180.0f));
    std::copy(lightRotation.GetPtr(), lightRotation.GetPtr() + 4, scene.light.rotation);
    const float lightColor[4] = {1.0f, 0.956f, 0.839f, 1.0f};
    std::copy(lightColor, lightColor + 4, scene.light.color);
    scene.light.intensity = 1.0f;
    scene.shaderName = "Standard";
    scene.shaderGLSL = NthGLSLText(kStandardShaderText, 0);
    scene.shaderShadowedGLSL = NthGLSLText(kStandardShaderText, 1);
    scene.shaderAddGLSL = NthGLSLText(kStandardShaderText, 2);
    scene.shadowCasterGLSL = NthGLSLText(kStandardShaderText, 3);
    // The sun casts hard shadows within 12 units of the camera.
    scene.shadows.present = true;
    scene.shadows.distance = 12.0f;
    scene.shadows.mapSize = 1024;
    scene.shadows.bias = 0.05f;
    scene.shadows.strength = 1.0f;
    scene.shadows.nearPlaneOffset = 2.0f;
    // Every hardware tier uses cascaded shadow maps: two cascades side by side in a map of 1024 x
    // 512 texels, the first over the nearest third of the covered range, collected to screen space.
    scene.screenSpaceShadowsGLSL = NthGLSLText(kScreenSpaceShadowsShaderText, 0);
    scene.shadows.cascades = 2;
    scene.shadows.cascadeSplits[0] = 1.0f / 3.0f;
    // A warm point light between the cube and the sphere, drawn per pixel in the additive pass.
    scene.pointLight.present = true;
    const float pointPosition[3] = {1.2f, 1.8f, -1.4f};
    std::copy(pointPosition, pointPosition + 3, scene.pointLight.position);
    const float pointColor[4] = {1.0f, 0.55f, 0.25f, 1.0f};
    std::copy(pointColor, pointColor + 4, scene.pointLight.color);
    scene.pointLight.range = 4.0f;
    scene.pointLight.intensity = 1.2f;
    scene.pointLight.drawHalo = true;
    // The environment: a cool sky over a warm ground for the ambient gradient, a light blue-grey
    // fog thick enough to show on the far ground, a gradient skybox and the default halo strength.
    demoscene::EnvironmentData& environment = scene.environment;
    const float ambientSky[4] = {0.36f, 0.42f, 0.52f, 1.0f};
    const float ambientEquator[4] = {0.26f, 0.26f, 0.25f, 1.0f};
    const float ambientGround[4] = {0.16f, 0.13f, 0.10f, 1.0f};
    std::copy(ambientSky, ambientSky + 4, environment.ambientSky);
    std::copy(ambientEquator, ambientEquator + 4, environment.ambientEquator);
    std::copy(ambientGround, ambientGround + 4, environment.ambientGround);
    environment.fog = true;
    const float fogColor[4] = {0.62f, 0.68f, 0.74f, 1.0f};
    std::copy(fogColor, fogColor + 4, environment.fogColor);
    environment.fogDensity = 0.035f;
    environment.skybox = true;
    environment.skyboxGLSL = NthGLSLText(kSkyboxShaderText, 0);
    const float skyColor[4] = {0.24f, 0.42f, 0.72f, 1.0f};
    const float horizonColor[4] = {0.62f, 0.68f, 0.74f, 1.0f};
    const float skyGroundColor[4] = {0.30f, 0.28f, 0.25f, 1.0f};
    std::copy(skyColor, skyColor + 4, environment.skyColor);
    std::copy(horizonColor, horizonColor + 4, environment.horizonColor);
    std::copy(skyGroundColor, skyGroundColor + 4, environment.groundColor);
    environment.haloGLSL = NthGLSLText(kHaloShaderText, 0);
    environment.haloStrength = 0.5f;
    scene.meshes = {CubeMeshData(), GroundMeshData(), SphereMeshData(), PaneMeshData(), StripMeshData()};
    scene.captureFramerate = 30;

    demoscene::ObjectData cube;
    cube.name = "Cube";
    cube.materialName = "DemoMaterial";
    cube.mesh = 0;
    const float cubeColor[4] = {1.0f, 0.9f, 0.8f, 1.0f};
    std::copy(cubeColor, cubeColor + 4, cube.color);
    cube.textureST[0] = cube.textureST[1] = 2.0f;
    cube.position[1] = 1.0f;
    const Quaternionf cubeRotation = AboutAxis(Vector3f(0, 1, 0), 30.0f);
    std::copy(cubeRotation.GetPtr(), cubeRotation.GetPtr() + 4, cube.rotation);
    cube.scale[0] = cube.scale[1] = cube.scale[2] = 1.5f;
    cube.spinDegreesPerSecond = 45.0f;
    demoscene::ObjectData ground;
    ground.name = "Ground";
    ground.materialName = "DemoGroundMaterial";
    ground.mesh = 1;
    const float groundColor[4] = {0.8f, 0.9f, 0.8f, 1.0f};
    std::copy(groundColor, groundColor + 4, ground.color);
    ground.textureST[0] = ground.textureST[1] = 5.0f;
    demoscene::ObjectData sphere;
    sphere.name = "Sphere";
    sphere.materialName = "DemoSphereMaterial";
    sphere.mesh = 2;
    const float spherePosition[3] = {2.3f, 0.8f, 0.6f};
    std::copy(spherePosition, spherePosition + 3, sphere.position);
    sphere.scale[0] = sphere.scale[1] = sphere.scale[2] = 1.6f;
    const float sphereColor[4] = {1.0f, 0.75f, 0.55f, 1.0f};
    std::copy(sphereColor, sphereColor + 4, sphere.color);
    sphere.textureST[0] = 4.0f;
    sphere.textureST[1] = 2.0f;
    sphere.textureST[2] = 0.25f;
    scene.objects = {cube, ground, sphere};
    // The bent strip in front of the panes, left of the cube, standing on the ground turned a little
    // towards the light; its joint bone bends 90 degrees a second.
    demoscene::SkinnedObjectData strip;
    strip.name = "Bent Strip";
    strip.materialName = "DemoStripMaterial";
    strip.mesh = 4;
    strip.secondBoneWeights = StripSecondBoneWeights(scene.meshes[4]);
    const float stripPosition[3] = {-1.3f, 0.0f, -2.6f};
    std::copy(stripPosition, stripPosition + 3, strip.rootPosition);
    const Quaternionf stripRotation = AboutAxis(Vector3f(0, 1, 0), 15.0f);
    std::copy(stripRotation.GetPtr(), stripRotation.GetPtr() + 4, strip.rootRotation);
    strip.bendDegreesPerSecond = 90.0f;
    const float stripColor[4] = {0.95f, 0.8f, 0.45f, 1.0f};
    std::copy(stripColor, stripColor + 4, strip.color);
    strip.textureST[0] = 1.0f;
    strip.textureST[1] = 3.0f;
    scene.skinnedObjects = {strip};
    // Two GUI textures over the main camera's image, in its lower-left corner, four screen pixels a
    // texel: behind, the checker as it is (default tint) at 8 pixels from the corner; in front, at a
    // tenth of the screen less 24 pixels, nine-sliced by 4-pixel borders and tinted half transparent.
    demoscene::GUITextureData back;
    back.name = "GUI Back";
    back.position[2] = 1.0f;
    back.scale[0] = back.scale[1] = 0.0f;
    const float backInset[4] = {8.0f, 8.0f, 64.0f, 64.0f};
    std::copy(backInset, backInset + 4, back.pixelInset);
    demoscene::GUITextureData front;
    front.name = "GUI Front";
    front.position[0] = front.position[1] = 0.1f;
    front.position[2] = 2.0f;
    front.scale[0] = front.scale[1] = 0.0f;
    const float frontInset[4] = {-24.0f, -24.0f, 64.0f, 64.0f};
    std::copy(frontInset, frontInset + 4, front.pixelInset);
    front.borders[0] = front.borders[1] = front.borders[2] = front.borders[3] = 4;
    const float frontColor[4] = {0.5f, 0.35f, 0.25f, 0.25f};
    std::copy(frontColor, frontColor + 4, front.color);
    scene.guiTextures = {back, front};
    scene.guiGLSL = NthGLSLText(kGUITextureShaderText, 0);
    // Three see-through panes left of the cube, overlapping on the screen, listed nearest first so
    // that only drawing them farthest first gives the right picture.
    scene.transparentShaderName = "Demo/Transparent";
    scene.transparentGLSL = NthGLSLText(kTransparentShaderText, 0);
    const struct
    {
        const char* name;
        float position[3];
        float color[4];
    } panes[] = {{"Near Pane", {-1.9f, 1.6f, 0.8f}, {0.9f, 0.2f, 0.2f, 0.5f}},
                 {"Middle Pane", {-2.6f, 1.15f, 1.8f}, {0.2f, 0.9f, 0.3f, 0.5f}},
                 {"Far Pane", {-3.3f, 0.7f, 2.8f}, {0.2f, 0.3f, 0.9f, 0.6f}}};
    for (const auto& pane : panes)
    {
        demoscene::ObjectData object;
        object.name = pane.name;
        object.materialName = std::string("Demo") + pane.name;
        object.materialName.erase(std::remove(object.materialName.begin(), object.materialName.end(), ' '), object.materialName.end());
        object.mesh = 3;
        std::copy(pane.position, pane.position + 3, object.position);
        std::copy(pane.color, pane.color + 4, object.color);
        object.scale[0] = object.scale[1] = object.scale[2] = 1.4f;
        scene.transparentObjects.push_back(object);
    }
    // A mirror ball on the ground in front of the sphere, and a real-time reflection probe at its
    // centre that captures the sky for it every third frame (all faces at once, then its mips in
    // two steps).
    demoscene::ReflectionProbeData& probe = scene.probe;
    probe.present = true;
    const float mirrorPosition[3] = {1.4f, 0.6f, -2.6f};
    std::copy(mirrorPosition, mirrorPosition + 3, probe.position);
    probe.boxSize[0] = probe.boxSize[1] = probe.boxSize[2] = 3.0f;
    probe.resolution = 64;
    probe.intensity = 0.9f;
    probe.mirrorShaderName = "Demo/Mirror";
    probe.mirrorGLSL = NthGLSLText(kMirrorShaderText, 0);
    demoscene::ObjectData mirror;
    mirror.name = "Mirror Ball";
    mirror.materialName = "DemoMirror";
    mirror.mesh = 2;
    std::copy(mirrorPosition, mirrorPosition + 3, mirror.position);
    mirror.scale[0] = mirror.scale[1] = mirror.scale[2] = 1.2f;
    probe.mirrors.push_back(mirror);
    return scene;
}
demoscene::SceneData gScene;
std::vector<Mesh*> gSceneMeshes;          // by the description's mesh index
std::vector<Material*> gSceneMaterials;   // by the description's object index
std::vector<Material*> gPaneMaterials;    // by the description's transparent object index
std::vector<Material*> gSkinnedMaterials; // by the description's skinned object index
Material* gMirrorMaterial = nullptr;      // the reflection probe's mirrors
Mesh* g_DemoCube = nullptr;

// A material of the shader sampling the checker texture as "_MainTex" (tiled and offset by
// `textureST`), with the colour as "_Color".
Material* MakeCheckerMaterial(const std::string& name, Shader* shader, Texture2D* checker, const float color[4], const float textureST[4])
{
    Material* material = NewObject<Material>();
    material->SetName(name.c_str());
    material->SetShader(shader);
    QorvaPropertySheet& values = material->GetSavedProperties();
    QorvaTexEnv albedo;
    albedo.m_Texture = PPtr<Texture>(checker);
    albedo.m_Scale = Vector2f(textureST[0], textureST[1]);
    albedo.m_Offset = Vector2f(textureST[2], textureST[3]);
    values.m_TexEnvs[Tinctor::FastPropertyName("_MainTex")] = albedo;
    values.m_Colors[Tinctor::FastPropertyName("_Color")] = ColorRGBAf(color[0], color[1], color[2], color[3]);
    return material;
}

// The scene's shared-assets file: its PreloadData, which lists the assets the scene loads with it:
// the quad mesh, and a 16x16 RGBA32 checker-board texture with its mips that the player uploads when
// the scene loads (not readable, as a shipped game's textures are: the player keeps no CPU copy
// after the upload).
bool WriteSharedAssets(const std::string& folder)
{
    Mesh* quad = MakeDemoQuad();
    for (const demoscene::MeshData& data : gScene.meshes)
        gSceneMeshes.push_back(MakeMesh(data));
    g_DemoCube = gSceneMeshes[0];
    Texture2D* checker = NewObject<Texture2D>();
    checker->Reset();
    checker->SetName(kCheckerTextureName);
    if (!checker->InitTexture(16, 16, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, -1, 0))
        return false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const bool light = ((x / 4) + (y / 4)) % 2 == 0;
            checker->SetPixel(0, x, y, light ? ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f) : ColorRGBAf(0.2f, 0.3f, 0.8f, 1.0f));
        }
    checker->RebuildMipMap();
    checker->SetIsReadable(false);
    checker->GetSettings().m_FilterMode = 2;
    gCheckerTexture = checker;
    // The drawn scene's materials sample it, mips and all.
    gScene.texture.name = kCheckerTextureName;
    gScene.texture.width = static_cast<uint32_t>(checker->GetDataWidth());
    gScene.texture.height = static_cast<uint32_t>(checker->GetDataHeight());
    gScene.texture.mipCount = static_cast<uint32_t>(checker->GetMipmapCount());
    gScene.texture.rgba.assign(checker->GetImageData(), checker->GetImageData() + checker->GetRawImageDataSize());
    // Its pixels live in the resource file beside the shared assets, as a shipped game's do: the
    // player reads them on its asynchronous read thread and uploads them from there. They start
    // after a first, unrelated block, so that the stored offset matters.
    {
        const uint32_t kLeadingBytes = 48;
        std::ofstream resource(folder + "/" + kCheckerResourceFile, std::ios::binary | std::ios::trunc);
        const std::vector<char> leading(kLeadingBytes, 0x5A);
        resource.write(leading.data(), static_cast<std::streamsize>(leading.size()));
        resource.write(reinterpret_cast<const char*>(checker->GetImageData()), checker->GetRawImageDataSize());
        if (!resource)
            return false;
        StreamingInfo stream;
        stream.offset = kLeadingBytes;
        stream.size = static_cast<uint32_t>(checker->GetRawImageDataSize());
        stream.path = kCheckerResourceFile;
        checker->SetStreamData(stream);
    }

    // The render texture the scene's monitor camera draws into (made on the device at its first
    // binding).
    gMonitorTarget = NewObject<RenderTexture>();
    gMonitorTarget->Reset();
    gMonitorTarget->SetName(kMonitorTargetName);
    gMonitorTarget->SetWidth(128);
    gMonitorTarget->SetHeight(64);
    gMonitorTarget->SetDepthFormat(kDepthFormat24);

    // The material the scene's cube draws with: the Standard shader with the checker texture tiled
    // twice, a warm tint (the drawn scene's values for the cube) and a keyword. The tool does not build shaders, so the saved values are
    // given as the material stores them; the player builds the live values from them and the
    // shader's defaults when it loads the material.
    Material* material = NewObject<Material>();
    material->SetName("DemoMaterial");
    material->SetShader(gStandardShader);
    QorvaPropertySheet& saved = material->GetSavedProperties();
    QorvaTexEnv mainTex;
    mainTex.m_Texture = PPtr<Texture>(checker);
    const demoscene::ObjectData& cube = gScene.objects[0];
    mainTex.m_Scale = Vector2f(cube.textureST[0], cube.textureST[1]);
    mainTex.m_Offset = Vector2f(cube.textureST[2], cube.textureST[3]);
    saved.m_TexEnvs[Tinctor::FastPropertyName("_MainTex")] = mainTex;
    saved.m_Colors[Tinctor::FastPropertyName("_Color")] = ColorRGBAf(cube.color[0], cube.color[1], cube.color[2], cube.color[3]);
    saved.m_Colors[Tinctor::FastPropertyName("_EmissionColor")] = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    saved.m_Floats[Tinctor::FastPropertyName("_Cutoff")] = 0.5f;
    saved.m_Floats[Tinctor::FastPropertyName("_Glossiness")] = 0.25f;
    material->EnableKeyword("_EMISSION");
    material->SetOverrideTag("RenderType", "Opaque");

    // The other drawn objects' materials: the Standard shader with the checker texture, each with
    // its own colour, tiling and offset.
    gSceneMaterials.push_back(material);
    for (size_t i = 1; i < gScene.objects.size(); ++i)
    {
        const demoscene::ObjectData& object = gScene.objects[i];
        gSceneMaterials.push_back(MakeCheckerMaterial(object.materialName, gStandardShader, checker, object.color, object.textureST));
    }

    // The skinned objects' meshes carry their two bones' weights (the heavier bone first) and bind
    // poses (the first bone's space is the mesh's, the second bone stands at the joint); their
    // materials are lit like the other objects'.
    for (const demoscene::SkinnedObjectData& object : gScene.skinnedObjects)
    {
        Mesh* mesh = gSceneMeshes[object.mesh];
        std::vector<BoneInfluence> influences;
        for (float second : object.secondBoneWeights)
        {
            BoneInfluence influence = {};
            const bool secondHeavier = second > 0.5f;
            influence.weight[0] = secondHeavier ? second : 1.0f - second;
            influence.weight[1] = secondHeavier ? 1.0f - second : second;
            influence.boneIndex[0] = secondHeavier ? 1 : 0;
            influence.boneIndex[1] = secondHeavier ? 0 : 1;
            influences.push_back(influence);
        }
        mesh->SetIsReadable(true);
        if (!mesh->SetBoneWeights(influences.data(), influences.size()))
            return false;
        Matrix4x4f bindposes[2];
        bindposes[0].SetIdentity();
        bindposes[1].SetTranslate(Vector3f(-object.jointPosition[0], -object.jointPosition[1], -object.jointPosition[2]));
        mesh->SetBindposes(bindposes, 2);
        mesh->SetIsReadable(false);
        gSkinnedMaterials.push_back(MakeCheckerMaterial(object.materialName, gStandardShader, checker, object.color, object.textureST));
    }

    // The see-through panes' materials: the transparent shader with the checker texture and each
    // pane's colour.
    for (const demoscene::ObjectData& object : gScene.transparentObjects)
        gPaneMaterials.push_back(MakeCheckerMaterial(object.materialName, gTransparentShader, checker, object.color, object.textureST));

    // The mirrors' material: the mirror shader, whose values all come from the reflection probe.
    gMirrorMaterial = NewObject<Material>();
    gMirrorMaterial->SetName(gScene.probe.mirrors.empty() ? "DemoMirror" : gScene.probe.mirrors[0].materialName.c_str());
    gMirrorMaterial->SetShader(gMirrorShader);

    // The skybox material of the scene's render settings: the gradient skybox shader with the
    // scene's three colours.
    const demoscene::EnvironmentData& environment = gScene.environment;
    gSkyboxMaterial = NewObject<Material>();
    gSkyboxMaterial->SetName("DemoSkybox");
    gSkyboxMaterial->SetShader(gSkyboxShader);
    QorvaPropertySheet& sky = gSkyboxMaterial->GetSavedProperties();
    auto color4 = [](const float* c) { return ColorRGBAf(c[0], c[1], c[2], c[3]); };
    sky.m_Colors[Tinctor::FastPropertyName("_SkyColor")] = color4(environment.skyColor);
    sky.m_Colors[Tinctor::FastPropertyName("_HorizonColor")] = color4(environment.horizonColor);
    sky.m_Colors[Tinctor::FastPropertyName("_GroundColor")] = color4(environment.groundColor);

    PreloadData* preload = NewObject<PreloadData>();
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(quad->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(checker->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gMonitorTarget->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(g_DemoCube->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(material->GetInstanceID()));
    for (size_t i = 1; i < gSceneMeshes.size(); ++i)
        preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gSceneMeshes[i]->GetInstanceID()));
    for (size_t i = 1; i < gSceneMaterials.size(); ++i)
        preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gSceneMaterials[i]->GetInstanceID()));
    for (Material* pane : gPaneMaterials)
        preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(pane->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gSkyboxMaterial->GetInstanceID()));
    for (Material* strip : gSkinnedMaterials)
        preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(strip->GetInstanceID()));
    preload->m_Assets.push_back(PPtr<Object>::FromInstanceID(gMirrorMaterial->GetInstanceID()));
    DemoFileWriter file;
    if (demoaudio::IsAudioGame() && !demoaudio::AddClip(*preload, file, folder, kCheckerResourceFile))
        return false;
    file.DeclareLocalObject(quad->GetInstanceID(), kDemoQuadLocalID);
    file.DeclareLocalObject(checker->GetInstanceID(), kCheckerTextureLocalID);
    file.DeclareLocalObject(gMonitorTarget->GetInstanceID(), kMonitorTargetLocalID);
    file.DeclareLocalObject(g_DemoCube->GetInstanceID(), kDemoCubeLocalID);
    file.DeclareLocalObject(material->GetInstanceID(), kDemoMaterialLocalID);
    file.DeclareLocalObject(gSceneMeshes[1]->GetInstanceID(), kDemoGroundLocalID);
    file.DeclareLocalObject(gSceneMeshes[2]->GetInstanceID(), kDemoSphereLocalID);
    for (size_t i = 1; i < gSceneMaterials.size(); ++i)
        file.DeclareLocalObject(gSceneMaterials[i]->GetInstanceID(), kFirstSceneMaterialLocalID + static_cast<int64_t>(i - 1));
    file.DeclareLocalObject(gSkyboxMaterial->GetInstanceID(), kSkyboxMaterialLocalID);
    file.DeclareLocalObject(gSceneMeshes[3]->GetInstanceID(), kDemoPaneLocalID);
    for (size_t i = 0; i < gPaneMaterials.size(); ++i)
        file.DeclareLocalObject(gPaneMaterials[i]->GetInstanceID(), kFirstPaneMaterialLocalID + static_cast<int64_t>(i));
    file.DeclareLocalObject(gSceneMeshes[4]->GetInstanceID(), kBentStripMeshLocalID);
    file.DeclareLocalObject(gSkinnedMaterials[0]->GetInstanceID(), kBentStripMaterialLocalID);
    file.DeclareExternalObject(gStandardShader->GetInstanceID(), kManagerAssets, kStandardShaderLocalID);
    file.DeclareExternalObject(gSkyboxShader->GetInstanceID(), kManagerAssets, kSkyboxShaderLocalID);
    file.DeclareExternalObject(gTransparentShader->GetInstanceID(), kManagerAssets, kTransparentShaderLocalID);
    file.DeclareLocalObject(gMirrorMaterial->GetInstanceID(), kMirrorMaterialLocalID);
    file.DeclareExternalObject(gMirrorShader->GetInstanceID(), kManagerAssets, kMirrorShaderLocalID);
    file.Add(*preload, kPreloadDataLocalID);
    file.Add(*quad, kDemoQuadLocalID);
    file.Add(*checker, kCheckerTextureLocalID);
    file.Add(*gMonitorTarget, kMonitorTargetLocalID);
    file.Add(*g_DemoCube, kDemoCubeLocalID);
    file.Add(*material, kDemoMaterialLocalID);
    file.Add(*gSceneMeshes[1], kDemoGroundLocalID);
    file.Add(*gSceneMeshes[2], kDemoSphereLocalID);
    for (size_t i = 1; i < gSceneMaterials.size(); ++i)
        file.Add(*gSceneMaterials[i], kFirstSceneMaterialLocalID + static_cast<int64_t>(i - 1));
    file.Add(*gSkyboxMaterial, kSkyboxMaterialLocalID);
    file.Add(*gSceneMeshes[3], kDemoPaneLocalID);
    for (size_t i = 0; i < gPaneMaterials.size(); ++i)
        file.Add(*gPaneMaterials[i], kFirstPaneMaterialLocalID + static_cast<int64_t>(i));
    file.Add(*gSceneMeshes[4], kBentStripMeshLocalID);
    file.Add(*gSkinnedMaterials[0], kBentStripMaterialLocalID);
    file.Add(*gMirrorMaterial, kMirrorMaterialLocalID);
    return file.WriteFile(folder + "/" + kSharedAssets);
}

// The assets scripts load by path, each listed by the ResourceManager under its lower-case path.
bool WriteResourceAssets(const std::string& folder)
{
    gGreeting = NewObject<TextAsset>();
    gGreeting->SetName("DemoGreeting");
    gGreeting->SetScriptDirect(kGreetingText);
    gDemoClip = MakeDemoClip();
    DemoFileWriter file;
    file.Add(*gGreeting, kGreetingLocalID);
    file.Add(*gDemoClip, kDemoClipLocalID);
    gDemoAvatar = MakeDemoAvatar();
    file.Add(*gDemoAvatar, kDemoAvatarLocalID);
    return file.WriteFile(folder + "/" + kResourceAssets);
}

// The player's own built-in resources file (DemoBuiltinResources.h), from the tool's shaders and meshes.
bool WriteBuiltinResources(const std::string& folder)
{
    demobuiltin::Inputs inputs;
    inputs.errorShaderText = WithLegacyGLSubPrograms(kErrorShaderText);
    inputs.clearShaderText = WithLegacyGLSubPrograms(ClearShaderText());
    inputs.cube = CubeMeshData();
    inputs.cylinder = CylinderMeshData();
    inputs.sphere = SphereMeshData();
    inputs.capsule = CapsuleMeshData();
    inputs.plane = GroundMeshData();
    inputs.makeMesh = MakeMesh;
    inputs.quad = MakeDemoQuad();
    inputs.quad->SetName("Quad");
    // Readable, as the engine's own built-in meshes are: an instance of it can be made (the VR
    // splash tints one).
    inputs.quad->SetIsReadable(true);
    inputs.withLegacyGL = WithLegacyGLSubPrograms;
    return demobuiltin::WriteBuiltinResources(folder, inputs);
}

// The six levels a new project has, level "Fast" current: no vSync and no anti-aliasing, so the
// game's frames are not paced and its back buffer is not multisampled.
QualitySettings* NewQualitySettings()
{
    QualitySettings* quality = NewObject<QualitySettings>();
    quality->Reset();
    // "Fast" with hard shadows when the drawn scene has them: its sun casts them within the
    // scene's shadow distance.
    if (gScene.shadows.present)
    {
        std::vector<QualitySetting> levels = QualitySettings::CreateBuiltinLevels();
        QualitySetting& fast = levels[QualitySettings::kFast];
        fast.shadows = 1;
        fast.shadowDistance = gScene.shadows.distance;
        fast.shadowNearPlaneOffset = gScene.shadows.nearPlaneOffset;
        fast.shadowCascades = gScene.shadows.cascades;
        fast.shadowCascade2Split = gScene.shadows.cascadeSplits[0];
        fast.shadowProjection = 1;
        // The scene's reflection probe renders at run time.
        fast.realtimeReflectionProbes = gScene.probe.present;
        quality->SetQualitySettings(levels);
    }
    quality->SetStoredQualityLevel(QualitySettings::kFast);
    return quality;
}

// The built-in shader settings of a new project (every step on, no other custom shaders), with the
// default sprite material and the shaders the game always includes; every hardware tier uses
// cascaded shadow maps, which the demo's screen-space shadows shader collects.
GraphicsSettings* NewGraphicsSettings()
{
    GraphicsSettings* graphics = NewObject<GraphicsSettings>();
    graphics->Reset();
    graphics->SetCustomShader(kBuiltinShaderScreenSpaceShadows, gScreenSpaceShadowsShader);
    for (int tier = 0; tier < kGraphicsTierCount; ++tier)
        graphics->GetTierSettings(tier).useCascadedShadowMaps = true;
    graphics->SetSpritesDefaultMaterial(PPtr<Material>(gSpritesDefaultMaterial));
    for (Shader* shader : {gStandardShader, gStencilWriteShader, gBlitCopyShader, gSpritesShader})
        graphics->GetAlwaysIncludedShaders().push_back(PPtr<Shader>(shader));
    if (demoimageeffects::IsImageEffectGame())
        demoimageeffects::SetBuiltinShaders(*graphics);
    demodeferred::SetMotionVectorShader(*graphics);
    if (demodeferred::HasDeferredShaders())
        demodeferred::SetBuiltinShaders(*graphics);
    return graphics;
}

// "--audio-disabled": the project turns audio off.
bool gAudioDisabled = false;

bool WriteGlobalGameManagers(const std::string& folder, bool runInBackground, bool legacyGL, bool splashScreen,
                             bool developmentBuild, bool serverBuild)
{
    PlayerSettings* player = NewObject<PlayerSettings>();
    player->companyName = kCompanyName;
    player->productName = kProductName;
    player->runInBackground = runInBackground;
    // The splash would hold every windowed run for four seconds: only asked for, in the dark style.
    player->m_ShowQorvaSplashScreen = splashScreen;
    player->m_SplashScreenStyle = splashScreen ? 1 : 0;
    // Skinned meshes are skinned on the GPU where the device can (the GL core device through
    // transform feedback; the legacy GL device skins on the processor).
    player->gpuSkinning = demoskinningjobs::UsesGpuSkinning();
    player->m_ActiveColorSpace = democameras::IsLinearCameraGame() ? 1 : 0;

    BuildSettings* build = NewObject<BuildSettings>();
    build->isDebugBuild = developmentBuild;
    build->scenes = {"Assets/Scenes/Demo.scene"};
    if (demoaudio::IsSpatializerGame())
        build->preloadedPlugins.push_back(demoaudio::kSpatializerPluginName);
    // The back ends to try, in order: the GL core back end where the player has one, then the
    // null device, which works with or without a display.
    // "--legacy-gl" puts the legacy desktop GL device first. A build for servers names only the
    // null device, so the player loads no graphics driver.
    if (legacyGL)
        build->m_GraphicsAPIs.push_back(kGfxRendererOpenGL);
    if (!serverBuild)
        build->m_GraphicsAPIs.push_back(kGfxRendererOpenGLCore);
    build->m_GraphicsAPIs.push_back(kGfxRendererNull);
    demovr::AddEnabledDevices(*build);

    TagManager* tags = NewObject<TagManager>();
    DelayedCallManager* delayedCalls = NewObject<DelayedCallManager>();
    // DemoMover's two methods marked to run on load: one before the first scene wakes, one after.
    RuntimeInitializeOnLoadManager* runtimeInitialize = NewObject<RuntimeInitializeOnLoadManager>();
    runtimeInitialize->m_AssemblyNames.push_back("Assembly-CSharp.dll");
    runtimeInitialize->m_NamespaceNames.push_back("");
    RuntimeInitializeOnLoadManager::ClassInfo mover;
    mover.m_ClassName = "DemoMover";
    mover.m_NumOfMethods = 2;
    runtimeInitialize->m_ClassInfos.push_back(mover);
    RuntimeInitializeOnLoadManager::ClassMethodInfo before;
    before.m_MethodName = "BeforeSceneLoad";
    RuntimeInitializeOnLoadManager::ClassMethodInfo after;
    after.m_MethodName = "AfterSceneLoad";
    after.m_OrderNumber = 1;
    runtimeInitialize->m_ClassMethodInfos = {before, after};
    runtimeInitialize->m_BeforeMethodExecutionOrders.push_back(0);
    runtimeInitialize->m_AfterMethodExecutionOrders.push_back(1);
    TimeManager* time = NewObject<TimeManager>();
    time->Reset();
    // The default axes ("Horizontal", "Jump", "Submit", ...).
    InputManager* input = NewObject<InputManager>();
    input->Reset();
    QualitySettings* quality = NewQualitySettings();
    GraphicsSettings* graphics = NewGraphicsSettings();

    MonoManager* mono = NewObject<MonoManager>();
    // The engine assembly, the (unused) editor slot, then the game's script assemblies.
    mono->GetAssemblyNames() = {"QorvaEngine.dll", "", "Assembly-CSharp.dll"};
    mono->GetMonoScriptManager().GetRuntimeScripts().insert(gDemoScript->GetInstanceID());
    mono->GetMonoScriptManager().GetRuntimeScripts().insert(gSettingsScript->GetInstanceID());
    mono->GetMonoScriptManager().GetRuntimeScripts().insert(gTimerScript->GetInstanceID());
    mono->GetMonoScriptManager().GetRuntimeScripts().insert(gVisibilityScript->GetInstanceID());
    mono->GetMonoScriptManager().GetRuntimeScripts().insert(gSpinnerScript->GetInstanceID());
    mono->GetMonoScriptManager().GetRuntimeScripts().insert(gBenderScript->GetInstanceID());
    mono->GetMonoScriptManager().GetRuntimeScripts().insert(demoparticles::Script()->GetInstanceID());
    mono->GetMonoScriptManager().GetRuntimeScripts().insert(demoplayables::Script()->GetInstanceID());

    // The shader registry: the shaders of the managers' assets file, by the names their texts
    // declare (the internal error and clear shaders are found among the built-in resources).
    ScriptMapper* scriptMapper = NewObject<ScriptMapper>();
    scriptMapper->AddBuiltinShader("Standard", gStandardShader->GetInstanceID());
    scriptMapper->AddBuiltinShader("Hidden/Internal-StencilWrite", gStencilWriteShader->GetInstanceID());
    scriptMapper->AddBuiltinShader("Hidden/BlitCopy", gBlitCopyShader->GetInstanceID());
    scriptMapper->AddBuiltinShader("Sprites/Default", gSpritesShader->GetInstanceID());
    demobuiltin::AddShaderNames(*scriptMapper);
    scriptMapper->AddBuiltinShader("Skybox/Gradient", gSkyboxShader->GetInstanceID());
    scriptMapper->AddBuiltinShader("Hidden/Internal-Halo", gHaloShader->GetInstanceID());
    scriptMapper->AddBuiltinShader("Hidden/Internal-GUITexture", gGUITextureShader->GetInstanceID());
    scriptMapper->AddBuiltinShader("Demo/Mirror", gMirrorShader->GetInstanceID());
    scriptMapper->AddBuiltinShader("Hidden/CubeCopy", gCubeCopyShader->GetInstanceID());
    scriptMapper->AddBuiltinShader("Hidden/CubeBlur", gCubeBlurShader->GetInstanceID());
    scriptMapper->AddBuiltinShader("Hidden/CubeBlend", gCubeBlendShader->GetInstanceID());
    demoterrain::AddTerrainShaders(*scriptMapper);
    if (demodeferred::HasDeferredShaders())
        demodeferred::AddShaderNames(*scriptMapper);
    demorealtimegi::AddShaderNames(*scriptMapper);
    ResourceManager* resources = NewObject<ResourceManager>();
    resources->m_Container.insert(std::make_pair(QorvaStr("demogreeting"), PPtr<Object>(gGreeting)));
    resources->m_Container.insert(std::make_pair(QorvaStr("democlip"), PPtr<Object>(gDemoClip)));
    resources->m_Container.insert(std::make_pair(QorvaStr("demoavatar"), PPtr<Object>(gDemoAvatar)));
    if (demoprocedural::IsProceduralGame())
        demoprocedural::AddProceduralResources(*resources);

    DemoFileWriter file;
    demoterrain::DeclareTerrainShaders(file, kManagerAssets);
    file.DeclareExternalObject(gDemoScript->GetInstanceID(), kManagerAssets, kDemoScriptLocalID);
    file.DeclareExternalObject(gSettingsScript->GetInstanceID(), kManagerAssets, kSettingsScriptLocalID);
    file.DeclareExternalObject(gTimerScript->GetInstanceID(), kManagerAssets, kTimerScriptLocalID);
    file.DeclareExternalObject(gVisibilityScript->GetInstanceID(), kManagerAssets, kVisibilityScriptLocalID);
    file.DeclareExternalObject(gGreeting->GetInstanceID(), kResourceAssets, kGreetingLocalID);
    file.DeclareExternalObject(gDemoClip->GetInstanceID(), kResourceAssets, kDemoClipLocalID);
    file.DeclareExternalObject(gDemoAvatar->GetInstanceID(), kResourceAssets, kDemoAvatarLocalID);
    file.DeclareExternalObject(gStandardShader->GetInstanceID(), kManagerAssets, kStandardShaderLocalID);
    file.DeclareExternalObject(gStencilWriteShader->GetInstanceID(), kManagerAssets, kStencilWriteShaderLocalID);
    file.DeclareExternalObject(gBlitCopyShader->GetInstanceID(), kManagerAssets, kBlitCopyShaderLocalID);
    file.DeclareExternalObject(gSkyboxShader->GetInstanceID(), kManagerAssets, kSkyboxShaderLocalID);
    file.DeclareExternalObject(gHaloShader->GetInstanceID(), kManagerAssets, kHaloShaderLocalID);
    file.DeclareExternalObject(gGUITextureShader->GetInstanceID(), kManagerAssets, kGUITextureShaderLocalID);
    file.DeclareExternalObject(gSpritesShader->GetInstanceID(), kManagerAssets, kSpritesShaderLocalID);
    file.DeclareExternalObject(gSpritesDefaultMaterial->GetInstanceID(), kManagerAssets, kSpritesDefaultMaterialLocalID);
    file.DeclareExternalObject(gScreenSpaceShadowsShader->GetInstanceID(), kManagerAssets, kScreenSpaceShadowsShaderLocalID);
    file.DeclareExternalObject(gMirrorShader->GetInstanceID(), kManagerAssets, kMirrorShaderLocalID);
    file.DeclareExternalObject(gCubeCopyShader->GetInstanceID(), kManagerAssets, kCubeCopyShaderLocalID);
    file.DeclareExternalObject(gCubeBlurShader->GetInstanceID(), kManagerAssets, kCubeBlurShaderLocalID);
    file.DeclareExternalObject(gCubeBlendShader->GetInstanceID(), kManagerAssets, kCubeBlendShaderLocalID);
    file.DeclareExternalObject(gSpinnerScript->GetInstanceID(), kManagerAssets, kSpinnerScriptLocalID);
    file.DeclareExternalObject(gBenderScript->GetInstanceID(), kManagerAssets, kBenderScriptLocalID);
    if (IsPhysicsGame())
        AddPhysicsManager(*mono, file);
    if (demolegacyanimation::IsLegacyAnimationGame())
        demolegacyanimation::AddRuntimeScript(*mono, file);
    if (democontroller::IsControllerPlayableGame())
        democontroller::AddRuntimeScript(*mono, file);
    if (demoanimator::IsAnimatorGame())
        demoanimator::AddRuntimeScript(*mono, file);
    if (demoanimatorscript::IsAnimatorScriptGame())
        demoanimatorscript::AddRuntimeScript(*mono, file);
    if (demoaudio::UsesScripts())
        demoaudio::AddFilterRuntimeScript(*mono, file);
    demoterrain::AddWindRuntimeScript(*mono, file);
    if (demotext::IsTextGame())
        demotext::AddCounterRuntimeScript(*mono, file);
    if (democanvas::IsCanvasGame())
        democanvas::AddFillerRuntimeScript(*mono, file);
    if (demogui::IsGUIGame())
        demogui::AddGUIRuntimeScript(*mono, file);
    demobuiltin::DeclareShaders(file);
    if (democompute::IsComputeGame())
        democompute::AddComputeRuntimeScript(*mono, file);
    if (demod3d12::IsD3D12Game())
        demod3d12::AddComputeProbeRuntimeScript(*mono, file);
    if (demodevicetwin::IsDeviceTwinGame())
        demodevicetwin::AddDeviceTwinRuntimeScript(*mono, file);
    if (demolegacyparticles::IsLegacyParticleGame())
        demolegacyparticles::AddRuntimeScript(*mono, file);
    if (demoprocedural::IsProceduralGame())
        demoprocedural::AddProceduralRuntimeScript(*mono, file);
    if (demophysics2d::IsPhysics2DGame())
        demophysics2d::AddPhysics2DManagers(*mono, file);
    if (demoweb::IsWebGame())
        demoweb::AddWebManagers(*mono, *player, file);
    if (demobundles::IsBundleGame())
        demobundles::AddManagers(*mono, file);
    if (demohumanpose::IsHumanPoseGame())
        demohumanpose::AddRuntimeScript(*mono, file);
    if (demospeech::IsSpeechGame())
        demospeech::AddRuntimeScript(*mono, file);
    if (demonavigation::IsNavigationGame())
    {
        demonavigation::AddNavigationManagers(*mono, file);
        demonavigation::AddNavigationScenes(*build);
    }
    demonavigation::AddNavMeshAreas(file);
    if (demoqnet::IsQNetGame())
        demoqnet::AddRuntimeScript(*mono, file);
    if (democluster::IsClusterGame())
        democluster::AddManagers(*mono, file, *build);
    demovr::AddRuntimeScript(*mono, file);
    democurves::AddRuntimeScript(*mono, file);
    if (demolightmaps::IsLightmapGame())
        demolightmaps::AddManagers(*mono, file, *build);
    if (demorealtimegi::IsRealtimeGIGame())
        demorealtimegi::AddManagers(*mono, file, *build);
    if (demoimageeffects::IsImageEffectGame())
        demoimageeffects::AddManagers(*mono, file);
    if (democameras::IsCameraGame())
        democameras::AddManagers(*mono, file);
    demodeferred::AddMotionVectorManagers(file);
    if (demodeferred::HasDeferredShaders())
        demodeferred::AddManagers(*mono, file);
    if (demolegacynetwork::IsLegacyNetworkGame())
        demolegacynetwork::AddNetworkManagers(*mono, file);
    file.DeclareExternalObject(demoparticles::Script()->GetInstanceID(), kManagerAssets, demoparticles::kScriptLocalID);
    file.DeclareExternalObject(demoplayables::Script()->GetInstanceID(), kManagerAssets, demoplayables::kScriptLocalID);
    file.Add(*player, 1);         // slot 0
    file.Add(*input, 2);          // slot 1
    file.Add(*tags, 3);           // slot 2
    file.Add(*NewDemoAudioManager(gAudioDisabled), 4);  // slot 3
    file.Add(*scriptMapper, 5);   // slot 4
    file.Add(*mono, 6);           // slot 5
    file.Add(*graphics, 7);       // slot 6
    file.Add(*time, 8);           // slot 7
    file.Add(*delayedCalls, 9);   // slot 8
    file.Add(*build, 11);         // slot 10
    file.Add(*quality, 12);       // slot 11
    file.Add(*resources, 13);     // slot 12
    file.Add(*runtimeInitialize, 20);  // slot 19
    if (!demoglobalmanagers::AddDefaultGlobalManagers(file))
        return false;
    return file.WriteFile(folder + "/globalgamemanagers");
}

// A game object with its transform, placed under `parent` (may be null).
struct SceneNode
{
    GameObject* gameObject;
    Transform* transform;
};

SceneNode MakeNode(const char* name, Transform* parent, const Vector3f& localPosition)
{
    SceneNode node;
    node.gameObject = NewObject<GameObject>();
    node.gameObject->SetName(name);
    node.gameObject->SetActiveBitInternal(true);  // stored active: the scene activates it on load
    node.transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*node.gameObject, node.transform);
    node.transform->SetLocalPosition(localPosition);
    if (parent != nullptr)
        node.transform->SetParent(parent, Transform::kLocalPositionStays);
    return node;
}

// A game object and transform linked by hand (no packed tree), for the broken hierarchy.
SceneNode MakeLooseNode(const char* name)
{
    SceneNode node;
    node.gameObject = NewObject<GameObject>();
    node.gameObject->SetName(name);
    node.gameObject->SetActiveBitInternal(true);
    node.transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*node.gameObject, node.transform);
    return node;
}

bool WriteLevel0(const std::string& folder, bool brokenHierarchy, bool brokenObjects)
{
    SceneNode world = MakeNode("World", nullptr, Vector3f(0, 0, 0));
    SceneNode mover = MakeNode("Mover", world.transform, Vector3f(0, 1, 0));
    SceneNode marker = MakeNode("Marker", mover.transform, Vector3f(0, 0.5f, 0));
    // The camera that looks down at the drawn scene from behind and above it.
    const demoscene::CameraData& cameraData = gScene.camera;
    SceneNode view = MakeNode("Main Camera", nullptr,
                              Vector3f(cameraData.position[0], cameraData.position[1], cameraData.position[2]));
    view.transform->SetLocalRotation(
        Quaternionf(cameraData.rotation[0], cameraData.rotation[1], cameraData.rotation[2], cameraData.rotation[3]));
    std::vector<SceneNode> nodes = {world, mover, marker};
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    // The main camera clears with the scene's skybox when it has one.
    camera->SetClearFlags(gScene.environment.skybox && !demod3d11::IsSolidClearGame() ? Camera::kSkybox : Camera::kSolidColor);
    camera->SetFov(cameraData.fieldOfView);
    camera->SetNear(cameraData.nearClip);
    camera->SetFar(cameraData.farClip);
    demovr::SetUpMainCamera(*camera);
    demodeferred::SetUpDemoCamera(*camera);
    camera->SetBackgroundColor(ColorRGBAf(cameraData.background[0], cameraData.background[1], cameraData.background[2],
                                          cameraData.background[3]));
    GameObject::AddComponentInternal(*view.gameObject, camera);
    // The main camera draws the scene's GUI textures over its image.
    GUILayer* guiLayer = NewObject<GUILayer>();
    guiLayer->Reset();
    GameObject::AddComponentInternal(*view.gameObject, guiLayer);
    if (demoaudio::IsAudioGame())
        demoaudio::AttachListener(*view.gameObject);
    std::vector<std::pair<SceneNode, GUITexture*>> guiTextures;
    for (const demoscene::GUITextureData& data : gScene.guiTextures)
    {
        SceneNode node = MakeNode(data.name.c_str(), nullptr, Vector3f(data.position[0], data.position[1], data.position[2]));
        node.transform->SetLocalScale(Vector3f(data.scale[0], data.scale[1], 1.0f));
        GUITexture* gui = NewObject<GUITexture>();
        gui->Reset();
        GameObject::AddComponentInternal(*node.gameObject, gui);
        gui->SetTexture(gCheckerTexture);
        gui->SetColor(ColorRGBAf(data.color[0], data.color[1], data.color[2], data.color[3]));
        gui->SetPixelInset(Rectf(data.pixelInset[0], data.pixelInset[1], data.pixelInset[2], data.pixelInset[3]));
        gui->SetBorders(data.borders[0], data.borders[1], data.borders[2], data.borders[3]);
        guiTextures.emplace_back(node, gui);
    }
    // A second camera that draws into the shared-assets render texture before the main camera.
    SceneNode monitor = MakeNode("Monitor Camera", nullptr, Vector3f(0, 5, -5));
    Camera* monitorCamera = NewObject<Camera>();
    monitorCamera->Reset();
    monitorCamera->SetClearFlags(Camera::kSolidColor);
    monitorCamera->SetBackgroundColor(ColorRGBAf(0.75f, 0.25f, 0.125f, 1.0f));
    monitorCamera->SetDepth(-2.0f);
    demodeferred::SetUpDemoCamera(*monitorCamera);
    GameObject::AddComponentInternal(*monitor.gameObject, monitorCamera);
    if (gMonitorTarget != nullptr)
        monitorCamera->SetTargetTexture(gMonitorTarget);
    // The drawn objects, each with its mesh filter and mesh renderer with its material: the cube in
    // front of the camera (first) has a script that reports its visibility and one that spins it.
    struct DrawnObject
    {
        SceneNode node;
        MeshFilter* filter;
        MeshRenderer* renderer;
    };
    // A root object placed as stored, with a mesh filter of its mesh and a mesh renderer of one material.
    auto makeDrawn = [](const demoscene::ObjectData& data, Material* material) {
        DrawnObject object;
        object.node = MakeNode(data.name.c_str(), nullptr, Vector3f(data.position[0], data.position[1], data.position[2]));
        object.node.transform->SetLocalRotation(Quaternionf(data.rotation[0], data.rotation[1], data.rotation[2], data.rotation[3]));
        object.node.transform->SetLocalScale(Vector3f(data.scale[0], data.scale[1], data.scale[2]));
        object.filter = NewObject<MeshFilter>();
        GameObject::AddComponentInternal(*object.node.gameObject, object.filter);
        object.filter->SetSharedMesh(PPtr<Mesh>(gSceneMeshes[data.mesh]));
        object.renderer = NewObject<MeshRenderer>();
        GameObject::AddComponentInternal(*object.node.gameObject, object.renderer);
        object.renderer->SetMaterialCount(1);
        object.renderer->SetMaterial(PPtr<Material>(material), 0);
        return object;
    };
    std::vector<DrawnObject> drawn;
    for (size_t i = 0; i < gScene.objects.size(); ++i)
    {
        const demoscene::ObjectData& data = gScene.objects[i];
        DrawnObject object = makeDrawn(data, gSceneMaterials[i]);
        drawn.push_back(object);
    }
    // The see-through panes: mesh filter and mesh renderer with the pane's material; they neither
    // cast nor receive shadows.
    std::vector<DrawnObject> panes;
    for (size_t i = 0; i < gScene.transparentObjects.size(); ++i)
    {
        const demoscene::ObjectData& data = gScene.transparentObjects[i];
        DrawnObject object = makeDrawn(data, gPaneMaterials[i]);
        object.renderer->SetShadowCastingMode(kShadowCastingOff);
        object.renderer->SetReceiveShadows(false);
        panes.push_back(object);
    }
    // The bent strip: its root bone carries the skinned mesh renderer (and is its root bone), the
    // joint bone under it the script that bends it.
    const demoscene::SkinnedObjectData& stripData = gScene.skinnedObjects[0];
    SceneNode stripRoot = MakeNode(stripData.name.c_str(), nullptr,
                                   Vector3f(stripData.rootPosition[0], stripData.rootPosition[1], stripData.rootPosition[2]));
    stripRoot.transform->SetLocalRotation(
        Quaternionf(stripData.rootRotation[0], stripData.rootRotation[1], stripData.rootRotation[2], stripData.rootRotation[3]));
    SceneNode stripJoint = MakeNode("Strip Joint", stripRoot.transform,
                                    Vector3f(stripData.jointPosition[0], stripData.jointPosition[1], stripData.jointPosition[2]));
    SkinnedMeshRenderer* stripRenderer = NewObject<SkinnedMeshRenderer>();
    GameObject::AddComponentInternal(*stripRoot.gameObject, stripRenderer);
    dynamic_array<PPtr<Transform> > stripBones;
    stripBones.push_back(PPtr<Transform>(stripRoot.transform));
    stripBones.push_back(PPtr<Transform>(stripJoint.transform));
    stripRenderer->Setup(gSceneMeshes[stripData.mesh], stripBones);
    stripRenderer->SetRootBone(PPtr<Transform>(stripRoot.transform));
    stripRenderer->SetMaterialCount(1);
    stripRenderer->SetMaterial(PPtr<Material>(gSkinnedMaterials[0]), 0);
    MonoBehaviour* bender = NewObject<MonoBehaviour>();
    GameObject::AddComponentInternal(*stripJoint.gameObject, bender);
    bender->SetScript(PPtr<MonoScript>::FromInstanceID(gBenderScript->GetInstanceID()));
    // The reflection probe (real-time, rendered every frame in three time-sliced steps, capturing
    // only the sky) and the mirrors that reflect it; mirrors neither cast nor receive shadows.
    const demoscene::ReflectionProbeData& probeData = gScene.probe;
    SceneNode probeNode = {nullptr, nullptr};  // made with the probe, when the scene has one
    ReflectionProbe* probe = nullptr;
    std::vector<DrawnObject> mirrors;
    if (probeData.present)
    {
        probeNode = MakeNode("Reflection Probe", nullptr, Vector3f(probeData.position[0], probeData.position[1], probeData.position[2]));
        probe = NewObject<ReflectionProbe>();
        probe->Reset();
        GameObject::AddComponentInternal(*probeNode.gameObject, probe);
        probe->SetMode(kReflectionProbeRealtime);
        probe->SetRefreshMode(kReflectionProbeRefreshEveryFrame);
        probe->SetTimeSlicingMode(kReflectionProbeAllFacesAtOnce);
        probe->SetResolution(probeData.resolution);
        probe->SetBoxSize(Vector3f(probeData.boxSize[0], probeData.boxSize[1], probeData.boxSize[2]));
        probe->SetNearClip(probeData.nearClip);
        probe->SetFarClip(probeData.farClip);
        probe->SetIntensity(probeData.intensity);
        probe->SetCullingMask(0);
        probe->SetClearFlags(1);  // the skybox
        for (const demoscene::ObjectData& data : probeData.mirrors)
        {
            DrawnObject object = makeDrawn(data, gMirrorMaterial);
            object.renderer->SetShadowCastingMode(kShadowCastingOff);
            object.renderer->SetReceiveShadows(false);
            mirrors.push_back(object);
        }
    }
    SceneNode cube = drawn[0].node;
    MeshFilter* cubeFilter = drawn[0].filter;
    MeshRenderer* cubeRenderer = drawn[0].renderer;
    MonoBehaviour* spinner = NewObject<MonoBehaviour>();
    GameObject::AddComponentInternal(*cube.gameObject, spinner);
    spinner->SetScript(PPtr<MonoScript>::FromInstanceID(gSpinnerScript->GetInstanceID()));
    MonoBehaviour* visibility = NewObject<MonoBehaviour>();
    GameObject::AddComponentInternal(*cube.gameObject, visibility);
    visibility->SetScript(PPtr<MonoScript>::FromInstanceID(gVisibilityScript->GetInstanceID()));
    // The sun: a directional light shining down and forward onto the cube, and the scene's render
    // settings (gradient ambient, no fog).
    const demoscene::LightData& sunData = gScene.light;
    SceneNode sun = MakeNode("Directional Light", nullptr, Vector3f(0, 3, 0));
    sun.transform->SetLocalRotation(Quaternionf(sunData.rotation[0], sunData.rotation[1], sunData.rotation[2], sunData.rotation[3]));
    Light* sunLight = NewObject<Light>();
    sunLight->Reset();
    GameObject::AddComponentInternal(*sun.gameObject, sunLight);
    sunLight->SetType(kLightDirectional);
    sunLight->SetColor(ColorRGBAf(sunData.color[0], sunData.color[1], sunData.color[2], sunData.color[3]));
    sunLight->SetIntensity(sunData.intensity);
    if (gScene.shadows.present)
    {
        sunLight->SetShadowType(kShadowsHard);
        sunLight->SetShadowCustomResolution(gScene.shadows.mapSize);
        sunLight->SetShadowBias(gScene.shadows.bias);
        sunLight->SetShadowStrength(gScene.shadows.strength);
    }
    // The point light of the additive pass, always drawn per pixel.
    const demoscene::PointLightData& lampData = gScene.pointLight;
    SceneNode lamp = MakeNode("Point Light", nullptr, Vector3f(lampData.position[0], lampData.position[1], lampData.position[2]));
    Light* lampLight = NewObject<Light>();
    lampLight->Reset();
    GameObject::AddComponentInternal(*lamp.gameObject, lampLight);
    lampLight->SetType(kLightPoint);
    lampLight->SetRange(lampData.range);
    lampLight->SetColor(ColorRGBAf(lampData.color[0], lampData.color[1], lampData.color[2], lampData.color[3]));
    lampLight->SetIntensity(lampData.intensity);
    lampLight->SetRenderMode(kLightRenderModeForcePixel);
    lampLight->SetDrawHalo(lampData.drawHalo);
    // The environment: gradient ambient, exponential squared fog, the skybox material and the
    // halo strength.
    const demoscene::EnvironmentData& environment = gScene.environment;
    auto color4 = [](const float* c) { return ColorRGBAf(c[0], c[1], c[2], c[3]); };
    RenderSettings* renderSettings = NewObject<RenderSettings>();
    renderSettings->Reset();
    renderSettings->SetAmbientMode(RenderSettings::kAmbientTrilight);
    renderSettings->SetAmbientSkyColor(color4(environment.ambientSky));
    renderSettings->SetAmbientEquatorColor(color4(environment.ambientEquator));
    renderSettings->SetAmbientGroundColor(color4(environment.ambientGround));
    renderSettings->SetUseFog(environment.fog);
    renderSettings->SetFogMode(RenderSettings::kFogExp2);
    renderSettings->SetFogColor(color4(environment.fogColor));
    renderSettings->SetFogDensity(environment.fogDensity);
    renderSettings->SetHaloStrength(environment.haloStrength);
    if (environment.skybox)
        renderSettings->SetSkyboxMaterial(gSkyboxMaterial);
    // The scene's lightmap settings: no lightmaps, mode 1.
    LightmapSettings* lightmapSettings = NewObject<LightmapSettings>();
    lightmapSettings->Reset();
    Transform* missing = nullptr;
    if (brokenHierarchy)
    {
        // Stored links as a damaged or hand-edited scene may hold them: "LoopA" and "LoopB" name
        // each other as father (a cycle), and "World" lists "Stray", whose own father is an object
        // the file does not hold.
        world.transform->ClearTransformHierarchyAndApplyToSerializedData();
        SceneNode loopA = MakeLooseNode("LoopA");
        SceneNode loopB = MakeLooseNode("LoopB");
        loopA.transform->GetParentPtrInternal() = loopB.transform;
        loopB.transform->GetChildrenInternal().push_back(loopA.transform);
        loopB.transform->GetParentPtrInternal() = loopA.transform;
        loopA.transform->GetChildrenInternal().push_back(loopB.transform);
        SceneNode stray = MakeLooseNode("Stray");
        missing = NewObject<Transform>();
        stray.transform->GetParentPtrInternal() = missing;
        world.transform->GetChildrenInternal().push_back(stray.transform);
        nodes.push_back(loopA);
        nodes.push_back(loopB);
        nodes.push_back(stray);
    }

    MonoBehaviour* script = NewObject<MonoBehaviour>();
    GameObject::AddComponentInternal(*mover.gameObject, script);
    script->SetScript(PPtr<MonoScript>::FromInstanceID(gDemoScript->GetInstanceID()));
    // The settings component on the root, its fields given by the scene.
    MonoBehaviour* settings = NewObject<MonoBehaviour>();
    GameObject::AddComponentInternal(*world.gameObject, settings);
    settings->SetScript(PPtr<MonoScript>::FromInstanceID(gSettingsScript->GetInstanceID()));
    // The timer script on the marker: coroutines, Invoke and fixed steps on the engine's clock.
    MonoBehaviour* timer = NewObject<MonoBehaviour>();
    GameObject::AddComponentInternal(*marker.gameObject, timer);
    timer->SetScript(PPtr<MonoScript>::FromInstanceID(gTimerScript->GetInstanceID()));

    // Local ids: each node's game object and transform, in order; declared up front so that
    // references to later objects resolve.
    DemoFileWriter file;
    if (demoaudio::IsAudioGame())
        demoaudio::DeclareSceneObjects(file, kSharedAssets);
    int64_t next = 1;
    for (SceneNode& node : nodes)
    {
        file.DeclareLocalObject(node.gameObject->GetInstanceID(), next++);
        file.DeclareLocalObject(node.transform->GetInstanceID(), next++);
    }
    const int64_t scriptLocalID = next;
    const int64_t settingsLocalID = next + 1;
    const int64_t timerLocalID = next + 2;
    // The camera's objects come after the scripts, so the earlier objects keep their ids.
    const int64_t viewLocalID = next + 3;
    const int64_t cameraLocalID = next + 5;
    const int64_t monitorLocalID = next + 6;  // game object, transform, camera
    // The cube's objects come after the monitor camera's.
    const int64_t cubeLocalID = next + 9;
    // Then the sun (game object, transform, light) and the render settings.
    const int64_t sunLocalID = next + 14;
    const int64_t renderSettingsLocalID = next + 17;
    // The cube's spinner and the other drawn objects come after the light's and the render settings'.
    const int64_t drawnLocalID = next + 18;
    // The point light (game object, transform, light) after the drawn objects' ids.
    const int64_t lampLocalID = next + 60;
    // The lightmap settings after the point light's.
    const int64_t lightmapSettingsLocalID = next + 63;
    // The main camera's GUI layer, then each GUI texture's game object, transform and GUI texture.
    const int64_t guiLocalID = next + 70;
    // The see-through panes' four each after the GUI objects'.
    const int64_t panesLocalID = next + 80;
    // The bent strip's root (game object, transform, skinned mesh renderer), then its joint (game
    // object, transform, bending script).
    const int64_t stripLocalID = next + 100;
    // The reflection probe's game object, transform and probe, then its mirrors' four each.
    const int64_t probeLocalID = next + 120;
    if (missing != nullptr)
        file.DeclareLocalObject(missing->GetInstanceID(), 1000);  // never written
    file.DeclareLocalObject(script->GetInstanceID(), scriptLocalID);
    file.DeclareLocalObject(settings->GetInstanceID(), settingsLocalID);
    file.DeclareLocalObject(timer->GetInstanceID(), timerLocalID);
    file.DeclareLocalObject(view.gameObject->GetInstanceID(), viewLocalID);
    file.DeclareLocalObject(view.transform->GetInstanceID(), viewLocalID + 1);
    file.DeclareLocalObject(camera->GetInstanceID(), cameraLocalID);
    file.DeclareLocalObject(cube.gameObject->GetInstanceID(), cubeLocalID);
    file.DeclareLocalObject(cube.transform->GetInstanceID(), cubeLocalID + 1);
    file.DeclareLocalObject(cubeFilter->GetInstanceID(), cubeLocalID + 2);
    file.DeclareLocalObject(cubeRenderer->GetInstanceID(), cubeLocalID + 3);
    file.DeclareLocalObject(visibility->GetInstanceID(), cubeLocalID + 4);
    // The cube's spinner, then the other drawn objects' four each.
    file.DeclareLocalObject(spinner->GetInstanceID(), drawnLocalID);
    for (size_t i = 1; i < drawn.size(); ++i)
    {
        const int64_t first = drawnLocalID + 1 + 4 * static_cast<int64_t>(i - 1);
        file.DeclareLocalObject(drawn[i].node.gameObject->GetInstanceID(), first);
        file.DeclareLocalObject(drawn[i].node.transform->GetInstanceID(), first + 1);
        file.DeclareLocalObject(drawn[i].filter->GetInstanceID(), first + 2);
        file.DeclareLocalObject(drawn[i].renderer->GetInstanceID(), first + 3);
    }
    file.DeclareLocalObject(monitor.gameObject->GetInstanceID(), monitorLocalID);
    file.DeclareLocalObject(monitor.transform->GetInstanceID(), monitorLocalID + 1);
    file.DeclareLocalObject(monitorCamera->GetInstanceID(), monitorLocalID + 2);
    file.DeclareLocalObject(sun.gameObject->GetInstanceID(), sunLocalID);
    file.DeclareLocalObject(sun.transform->GetInstanceID(), sunLocalID + 1);
    file.DeclareLocalObject(sunLight->GetInstanceID(), sunLocalID + 2);
    file.DeclareLocalObject(lamp.gameObject->GetInstanceID(), lampLocalID);
    file.DeclareLocalObject(lamp.transform->GetInstanceID(), lampLocalID + 1);
    file.DeclareLocalObject(lampLight->GetInstanceID(), lampLocalID + 2);
    file.DeclareLocalObject(renderSettings->GetInstanceID(), renderSettingsLocalID);
    file.DeclareLocalObject(lightmapSettings->GetInstanceID(), lightmapSettingsLocalID);
    file.DeclareLocalObject(guiLayer->GetInstanceID(), guiLocalID);
    for (size_t i = 0; i < guiTextures.size(); ++i)
    {
        const int64_t first = guiLocalID + 1 + 3 * static_cast<int64_t>(i);
        file.DeclareLocalObject(guiTextures[i].first.gameObject->GetInstanceID(), first);
        file.DeclareLocalObject(guiTextures[i].first.transform->GetInstanceID(), first + 1);
        file.DeclareLocalObject(guiTextures[i].second->GetInstanceID(), first + 2);
    }
    for (size_t i = 0; i < panes.size(); ++i)
    {
        const int64_t first = panesLocalID + 4 * static_cast<int64_t>(i);
        file.DeclareLocalObject(panes[i].node.gameObject->GetInstanceID(), first);
        file.DeclareLocalObject(panes[i].node.transform->GetInstanceID(), first + 1);
        file.DeclareLocalObject(panes[i].filter->GetInstanceID(), first + 2);
        file.DeclareLocalObject(panes[i].renderer->GetInstanceID(), first + 3);
        file.DeclareExternalObject(gPaneMaterials[i]->GetInstanceID(), kSharedAssets, kFirstPaneMaterialLocalID + static_cast<int64_t>(i));
    }
    if (!panes.empty())
        file.DeclareExternalObject(gSceneMeshes[3]->GetInstanceID(), kSharedAssets, kDemoPaneLocalID);
    file.DeclareLocalObject(stripRoot.gameObject->GetInstanceID(), stripLocalID);
    file.DeclareLocalObject(stripRoot.transform->GetInstanceID(), stripLocalID + 1);
    file.DeclareLocalObject(stripRenderer->GetInstanceID(), stripLocalID + 2);
    file.DeclareLocalObject(stripJoint.gameObject->GetInstanceID(), stripLocalID + 3);
    file.DeclareLocalObject(stripJoint.transform->GetInstanceID(), stripLocalID + 4);
    file.DeclareLocalObject(bender->GetInstanceID(), stripLocalID + 5);
    file.DeclareExternalObject(gSceneMeshes[stripData.mesh]->GetInstanceID(), kSharedAssets, kBentStripMeshLocalID);
    file.DeclareExternalObject(gSkinnedMaterials[0]->GetInstanceID(), kSharedAssets, kBentStripMaterialLocalID);
    file.DeclareExternalObject(gBenderScript->GetInstanceID(), kManagerAssets, kBenderScriptLocalID);
    if (probe != nullptr)
    {
        file.DeclareLocalObject(probeNode.gameObject->GetInstanceID(), probeLocalID);
        file.DeclareLocalObject(probeNode.transform->GetInstanceID(), probeLocalID + 1);
        file.DeclareLocalObject(probe->GetInstanceID(), probeLocalID + 2);
        for (size_t i = 0; i < mirrors.size(); ++i)
        {
            const int64_t first = probeLocalID + 3 + 4 * static_cast<int64_t>(i);
            file.DeclareLocalObject(mirrors[i].node.gameObject->GetInstanceID(), first);
            file.DeclareLocalObject(mirrors[i].node.transform->GetInstanceID(), first + 1);
            file.DeclareLocalObject(mirrors[i].filter->GetInstanceID(), first + 2);
            file.DeclareLocalObject(mirrors[i].renderer->GetInstanceID(), first + 3);
        }
        file.DeclareExternalObject(gMirrorMaterial->GetInstanceID(), kSharedAssets, kMirrorMaterialLocalID);
    }
    file.DeclareExternalObject(gDemoScript->GetInstanceID(), kManagerAssets, kDemoScriptLocalID);
    file.DeclareExternalObject(gSettingsScript->GetInstanceID(), kManagerAssets, kSettingsScriptLocalID);
    file.DeclareExternalObject(gTimerScript->GetInstanceID(), kManagerAssets, kTimerScriptLocalID);
    file.DeclareExternalObject(gVisibilityScript->GetInstanceID(), kManagerAssets, kVisibilityScriptLocalID);
    if (gMonitorTarget != nullptr)
        file.DeclareExternalObject(gMonitorTarget->GetInstanceID(), kSharedAssets, kMonitorTargetLocalID);
    file.DeclareExternalObject(gSkyboxMaterial->GetInstanceID(), kSharedAssets, kSkyboxMaterialLocalID);
    if (gCheckerTexture != nullptr)
        file.DeclareExternalObject(gCheckerTexture->GetInstanceID(), kSharedAssets, kCheckerTextureLocalID);
    file.DeclareExternalObject(g_DemoCube->GetInstanceID(), kSharedAssets, kDemoCubeLocalID);
    file.DeclareExternalObject(gSpinnerScript->GetInstanceID(), kManagerAssets, kSpinnerScriptLocalID);
    file.DeclareExternalObject(gSceneMeshes[1]->GetInstanceID(), kSharedAssets, kDemoGroundLocalID);
    file.DeclareExternalObject(gSceneMeshes[2]->GetInstanceID(), kSharedAssets, kDemoSphereLocalID);
    file.DeclareExternalObject(gSceneMaterials[0]->GetInstanceID(), kSharedAssets, kDemoMaterialLocalID);
    for (size_t i = 1; i < gSceneMaterials.size(); ++i)
        file.DeclareExternalObject(gSceneMaterials[i]->GetInstanceID(), kSharedAssets,
                                   kFirstSceneMaterialLocalID + static_cast<int64_t>(i - 1));
    next = 1;
    for (SceneNode& node : nodes)
    {
        file.Add(*node.gameObject, next++);
        file.Add(*node.transform, next++);
    }
    file.Add(*view.gameObject, viewLocalID);
    file.Add(*view.transform, viewLocalID + 1);
    file.Add(*camera, cameraLocalID);
    file.Add(*monitor.gameObject, monitorLocalID);
    file.Add(*monitor.transform, monitorLocalID + 1);
    file.Add(*monitorCamera, monitorLocalID + 2);
    file.Add(*cube.gameObject, cubeLocalID);
    file.Add(*cube.transform, cubeLocalID + 1);
    file.Add(*cubeFilter, cubeLocalID + 2);
    file.Add(*cubeRenderer, cubeLocalID + 3);
    file.Add(*sun.gameObject, sunLocalID);
    file.Add(*sun.transform, sunLocalID + 1);
    file.Add(*sunLight, sunLocalID + 2);
    file.Add(*lamp.gameObject, lampLocalID);
    file.Add(*lamp.transform, lampLocalID + 1);
    file.Add(*lampLight, lampLocalID + 2);
    file.Add(*renderSettings, renderSettingsLocalID);
    file.Add(*lightmapSettings, lightmapSettingsLocalID);
    file.Add(*guiLayer, guiLocalID);
    for (size_t i = 0; i < guiTextures.size(); ++i)
    {
        const int64_t first = guiLocalID + 1 + 3 * static_cast<int64_t>(i);
        file.Add(*guiTextures[i].first.gameObject, first);
        file.Add(*guiTextures[i].first.transform, first + 1);
        file.Add(*guiTextures[i].second, first + 2);
    }
    for (size_t i = 1; i < drawn.size(); ++i)
    {
        const int64_t first = drawnLocalID + 1 + 4 * static_cast<int64_t>(i - 1);
        file.Add(*drawn[i].node.gameObject, first);
        file.Add(*drawn[i].node.transform, first + 1);
        file.Add(*drawn[i].filter, first + 2);
        file.Add(*drawn[i].renderer, first + 3);
    }
    for (size_t i = 0; i < panes.size(); ++i)
    {
        const int64_t first = panesLocalID + 4 * static_cast<int64_t>(i);
        file.Add(*panes[i].node.gameObject, first);
        file.Add(*panes[i].node.transform, first + 1);
        file.Add(*panes[i].filter, first + 2);
        file.Add(*panes[i].renderer, first + 3);
    }
    file.Add(*stripRoot.gameObject, stripLocalID);
    file.Add(*stripRoot.transform, stripLocalID + 1);
    file.Add(*stripRenderer, stripLocalID + 2);
    file.Add(*stripJoint.gameObject, stripLocalID + 3);
    file.Add(*stripJoint.transform, stripLocalID + 4);
    if (probe != nullptr)
    {
        file.Add(*probeNode.gameObject, probeLocalID);
        file.Add(*probeNode.transform, probeLocalID + 1);
        file.Add(*probe, probeLocalID + 2);
        for (size_t i = 0; i < mirrors.size(); ++i)
        {
            const int64_t first = probeLocalID + 3 + 4 * static_cast<int64_t>(i);
            file.Add(*mirrors[i].node.gameObject, first);
            file.Add(*mirrors[i].node.transform, first + 1);
            file.Add(*mirrors[i].filter, first + 2);
            file.Add(*mirrors[i].renderer, first + 3);
        }
    }
    // Each script type has its own type entry: 0 DemoMover (no serialized fields), 1 DemoSettings,
    // 2 DemoTimer (no serialized fields), 3 DemoVisibility, 4 DemoSpinner, 5 DemoBender.
    const std::pair<Object*, const char*> scriptTypes[] = {{gDemoScript, "DemoMover"},           {gSettingsScript, "DemoSettings"},
                                                           {gTimerScript, "DemoTimer"},           {gVisibilityScript, "DemoVisibility"},
                                                           {gSpinnerScript, "DemoSpinner"},       {gBenderScript, "DemoBender"}};
    for (const auto& type : scriptTypes)
        if (!file.AddScriptType(type.first->GetInstanceID(), type.second))
        {
            std::fprintf(stderr, "the script %s is not declared in the scene file\n", type.second);
            return false;
        }
    file.AddScriptComponent(*script, scriptLocalID, 0);
    DemoSettingsFields fields;
    file.AddScriptComponent(*settings, settingsLocalID, 1, &fields);
    file.AddScriptComponent(*timer, timerLocalID, 2);
    file.AddScriptComponent(*visibility, cubeLocalID + 4, 3);
    DemoSpinnerFields spin;
    spin.degreesPerSecond = gScene.objects[0].spinDegreesPerSecond;
    spin.captureFramerate = gScene.captureFramerate;
    file.AddScriptComponent(*spinner, drawnLocalID, 4, &spin);
    DemoBenderFields bend;
    bend.degreesPerSecond = stripData.bendDegreesPerSecond;
    file.AddScriptComponent(*bender, stripLocalID + 5, 5, &bend);
    if (brokenObjects)
        AddBrokenObjects(file, 2000, g_DemoCube, gSceneMaterials[0]);
    if (IsPhysicsGame() && !AddPhysicsObjects(file, *g_DemoCube, *gSceneMaterials[0]))
        return false;
    if (demolegacynetwork::IsLegacyNetworkGame() && !demolegacynetwork::AddSceneObjects(file))
        return false;
    if (demoqnet::IsQNetGame() && !demoqnet::AddSceneObjects(file))
        return false;
    if (democluster::IsClusterGame() && !democluster::AddSceneObjects(file))
        return false;
    if (demod3d12::IsD3D12Game() && !demod3d12::AddComputeProbeObject(file))
        return false;
    if (!demovr::AddSceneObjects(file))
        return false;
    if (demolegacyanimation::IsLegacyAnimationGame() && !demolegacyanimation::AddSceneObjects(file, *g_DemoCube, *gSceneMaterials[0]))
        return false;
    if (democontroller::IsControllerPlayableGame() && !democontroller::AddSceneObjects(file))
        return false;
    if (demoanimator::IsAnimatorGame() && !demoanimator::AddSceneObjects(file, *g_DemoCube, *gSceneMaterials[0], *gSceneMeshes[gScene.skinnedObjects[0].mesh], *gSkinnedMaterials[0]))
        return false;
    if (demoanimatorscript::IsAnimatorScriptGame() &&
        !demoanimatorscript::AddSceneObjects(file, *gSceneMeshes[gScene.skinnedObjects[0].mesh], *gSkinnedMaterials[0]))
        return false;
    if (demoaudio::IsAudioGame())
        demoaudio::AddSceneObjects(file, cameraData.position);
    // The particle system and its script (the next script type entry), after every other object's id.
    if (!demoparticles::AddSceneObjects(file, kManagerAssets, demoparticles::kScriptLocalID, next + 500))
        return false;
    if (!demoplayables::AddSceneObjects(file, kManagerAssets, demoplayables::kScriptLocalID, next + 600))
        return false;
    demonavigation::AddDemoNavMesh(file, next + 700);
    return file.WriteFile(folder + "/level0");
}

// A game without scenes or scripts: the managers the player's first stage needs (player settings
// with the names, the input manager with its default axes, the graphics settings of a new project,
// build settings without scenes, the
// runtime-initialize manager) and a managers
// assets file holding only its PreloadData.
bool WriteEmptyGame(const std::string& folder, const char* company, const char* product)
{
    PlayerSettings* player = NewObject<PlayerSettings>();
    player->companyName = company;
    player->productName = product;
    player->m_ShowQorvaSplashScreen = false;
    BuildSettings* build = NewObject<BuildSettings>();
    build->isDebugBuild = false;
    RuntimeInitializeOnLoadManager* runtimeInitialize = NewObject<RuntimeInitializeOnLoadManager>();
    InputManager* input = NewObject<InputManager>();
    input->Reset();
    QualitySettings* quality = NewQualitySettings();
    // The built-in shader settings of a new project, without custom shaders or a sprite material.
    GraphicsSettings* graphics = NewObject<GraphicsSettings>();
    graphics->Reset();
    DemoFileWriter managers;
    managers.Add(*player, 1);              // slot 0
    managers.Add(*input, 2);               // slot 1
    managers.Add(*graphics, 7);            // slot 6
    managers.Add(*build, 11);              // slot 10
    managers.Add(*quality, 12);            // slot 11
    managers.Add(*runtimeInitialize, 20);  // slot 19
    PreloadData* preload = NewObject<PreloadData>();
    DemoFileWriter assets;
    assets.Add(*preload, kPreloadDataLocalID);
    return managers.WriteFile(folder + "/globalgamemanagers") && assets.WriteFile(folder + "/" + kManagerAssets);
}

bool WriteAppInfo(const std::string& folder)
{
    std::ofstream out(folder + "/app.info", std::ios::binary);
    out << kCompanyName << "\n" << kProductName;
    return static_cast<bool>(out);
}

// The assets the test games' scenes refer to, for their writers (DemoKit.h); after the managers'
// assets are made.
bool ShareManagerAssets()
{
    demokit::ManagerAssets& assets = demokit::Shared();
    assets.file = kManagerAssets;
    assets.spinnerScript = gSpinnerScript;
    assets.spinnerLocalID = kSpinnerScriptLocalID;
    assets.standardShader = gStandardShader;
    assets.standardLocalID = kStandardShaderLocalID;
    assets.skyboxShader = gSkyboxShader;
    assets.skyboxLocalID = kSkyboxShaderLocalID;
    assets.sceneCaptureFramerate = gScene.captureFramerate;
    return true;
}

// The switches of every row of the table of test games (DemoGameList.cpp) are the alternatives.
void PrintUsage(std::FILE* out = stderr)
{
    std::fprintf(out,
                 "usage: DemoGame <Demo_Data folder> [%s]\n"
                 "       DemoGame <Demo_Data folder> --game <name>   (a test game of \"DemoGame --list\")\n"
                 "       DemoGame --list [--markdown] | --help\n"
                 "       DemoGame --empty-game <data folder> <company name> <product name>\n"
                 "       DemoGame --scene-description <file>\n",
                 demogames::UsageAlternatives().c_str());
}
}  // namespace

int main(int argc, char** argv)
{
    const bool emptyGame = argc == 5 && std::strcmp(argv[1], "--empty-game") == 0;
    // The drawn scene's description (for a plain GL program that draws it without the engine),
    // written beside the game: the game's files go to a scratch folder next to it.
    const bool describeScene = argc == 3 && std::strcmp(argv[1], "--scene-description") == 0;
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        PrintUsage(stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0)
    {
        demogames::PrintTestGames(stdout);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--list") == 0 && std::strcmp(argv[2], "--markdown") == 0)
    {
        demogames::PrintTestGameTable(stdout);
        return 0;
    }
    // An option where the data folder belongs would otherwise become a folder of that name.
    if (argc < 2 || (argv[1][0] == '-' && !emptyGame && !describeScene))
    {
        if (argc >= 2)
            std::fprintf(stderr, "DemoGame: unknown option '%s'\n", argv[1]);
        PrintUsage();
        return 2;
    }
    // The row of the table of test games the words after the data folder name: "--game <name>" or its switches.
    const demogames::TestGame* game = nullptr;
    char** given = nullptr;
    if (argc == 4 && std::strcmp(argv[2], "--game") == 0)
    {
        game = demogames::FindTestGame(argv[3]);
        if (game == nullptr)
        {
            std::fprintf(stderr, "DemoGame: no test game '%s' (DemoGame --list names them)\n", argv[3]);
            return 2;
        }
    }
    else if (!emptyGame && !describeScene)
        game = demogames::MatchSwitches(argc - 2, argv + 2, &given);
    demogames::DemoChoice choice;
    if (!emptyGame && !describeScene && (game == nullptr || (game->choose != nullptr && !game->choose(choice, given))))
    {
        PrintUsage();
        return 2;
    }
    gAudioDisabled = choice.audioDisabled;
    const std::string folder = emptyGame ? argv[2] : describeScene ? std::string(argv[2]) + ".game" : argv[1];
    // The tool's objects live until it exits.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    Object::StaticInitialize();
    // Property names, keywords and tags: the stored materials carry their texts.
    InitializeFastPropertyNames();
    InitializeTinctorModule();
    RegisterAllClasses();
    RegisterGameManagersClasses();
    RegisterMonoClasses();
    RegisterInputClasses();
    RegisterNetworkingClasses();
    RegisterRenderingClasses();
    RegisterTinctorClasses();
    RegisterMeshClasses();
    RegisterTextureClasses();
    RegisterQualitySettingsClass();
    RegisterRendererClasses();
    RegisterMaterialClasses();
    RegisterAnimationClasses();
    demolegacyanimation::RegisterClasses();
    demobundles::RegisterClasses();
    democompute::RegisterClasses();
    demoprocedural::RegisterClasses();
    Object::InitializeAllClasses();
    InitializeManagerContextClassIDs();
    GameObject::InitializeMessageIdentifiers();
    Object::CallInitializeClass();
    GameObject::InitializeMessageHandlers();
    CreateRenderManager();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (emptyGame)
    {
        if (WriteEmptyGame(folder, argv[3], argv[4]))
            return 0;
        std::fprintf(stderr, "DemoGame: could not write an empty game into '%s'\n", folder.c_str());
        return 1;
    }
    gScene = DescribeDrawnScene();
    if (!WriteGameManagerAssets(folder) || !ShareManagerAssets() || !WriteResourceAssets(folder) || !WriteBuiltinResources(folder) ||
        !WriteGlobalGameManagers(folder, !choice.pausedInBackground, choice.legacyGL, choice.splashScreen, choice.developmentBuild,
                                 choice.serverBuild) ||
        !WriteSharedAssets(folder) ||
        !(game != nullptr && game->writeLevels ? game->writeLevels(folder) : WriteLevel0(folder, choice.brokenHierarchy, choice.brokenObjects)) ||
        !WriteAppInfo(folder) || !demoaudio::CopySpatializerPlugin(folder, QORVA_SPATIALIZER_PLUGIN_FILE))
    {
        std::fprintf(stderr, "DemoGame: could not write the demo's files into '%s'\n", folder.c_str());
        return 1;
    }
    if (describeScene)
    {
        std::filesystem::remove_all(folder, error);
        if (!demoscene::WriteSceneDescription(gScene, argv[2]))
        {
            std::fprintf(stderr, "DemoGame: could not write the scene description '%s'\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
