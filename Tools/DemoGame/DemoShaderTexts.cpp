// The texts of the demo's shaders, which the managers' assets hold: GLSL for the GL core device as
// "glcore " sub-programs, and their copies for the legacy desktop GL device.
#include "DemoGameFiles.h"
#include "DemoGLSLStages.h"
#include "DemoMirrorGLSL.h"

namespace demogame
{
// The built-in shaders carry GLSL for the GL core device as text sub-programs of the platform
// "glcore ": the vertex program's text holds every stage, each in an "#ifdef <STAGE>" block (the
// device compiles and links them as one program); the fragment program's text is empty, as the
// vertex program already holds that stage.

// The shader every shader that cannot run draws with: magenta.
const std::string kErrorShaderText = ShaderText("Hidden/InternalErrorShader", "", "",
    GLCorePass("",
        GLCoreSubProgram(demoglsl::Join(demoglsl::kPositionVertexStage, R"(#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0); }
#endif
)").c_str())));

// The shader that clears with geometry, where a device clears only whole targets: one pass per
// combination of the clear flags (colour 1, depth 2, stencil 4), each drawing the quad it is given
// in the quad's colour at the far plane, writing only what its flags clear.
std::string ClearShaderText()
{
    static constexpr auto kClearGLSL = demoglsl::Join(demoglsl::kVertexStageStart, R"(in vec4 in_POSITION0;
in vec4 in_COLOR0;
out vec4 color;
void main()
{
    color = in_COLOR0;
)", demoglsl::kVertexStageEnd, R"(#ifdef FRAGMENT
in vec4 color;
out vec4 fragColor;
void main() { fragColor = color; }
#endif
)");
    std::string passes;
    for (int flags = 0; flags < 8; ++flags)
    {
        std::string state = "ZTest Always Cull Off\n";
        state += (flags & 1) ? "ColorMask RGBA\n" : "ColorMask 0\n";
        state += (flags & 2) ? "ZWrite On\n" : "ZWrite Off\n";
        if (flags & 4)
            state += "Stencil { Ref 0 Comp Always Pass Replace }\n";
        passes += GLCorePass(state, GLCoreSubProgram(kClearGLSL.c_str()));
    }
    return ShaderText("Hidden/Internal-Clear", "", "", passes);
}

// The shader of the demo's materials: the texture (tiled and offset by "_MainTex_ST") times the
// material colour, lit by the main directional light with a Lambert term ("_WorldSpaceLightPos0" is
// the direction towards the light, "_LightColor0" its colour) over the scene's three-colour ambient
// gradient (equator towards sky for normals facing up, towards ground for normals facing down) with
// what the object's spherical harmonics hold beyond the gradient's own projection (the lights beyond
// the pixel and vertex lights, DemoGLSLStages.h's kAmbientSHFunctions), all fogged by the scene's
// exponential squared fog over the view depth ("qorva_FogParams".x is the density over the square
// root of ln 2; no fog gives 0 and leaves the colour as it is). Its first pass is the forward base
// pass, which the forward render loop draws with the main light set;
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
        GLCoreSubProgram(kStandardVertexStage + demoglsl::Join(R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
)", demoglsl::kAmbientFogUniforms, demoglsl::kAmbientSHFunctions, R"(in vec2 uv;
in vec3 worldNormal;
in float fogDepth;
out vec4 fragColor;
void main()
{
    vec4 albedo = texture(_MainTex, uv) * _Color;
    vec3 n = normalize(worldNormal);
    float lambert = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0);
)", demoglsl::kAmbientWithSHOfNormal, R"(    vec3 lit = albedo.rgb * (ambient + _LightColor0.rgb * lambert);
)", demoglsl::kFogOfDepth, R"(    fragColor = vec4(mix(qorva_FogColor.rgb, lit, fog), albedo.a);
}
#endif
)")) +
        GLCoreSubProgram(kStandardVertexStage + demoglsl::Join(R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _ShadowMapTexture;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 _LightShadowData;
)", demoglsl::kAmbientFogUniforms, demoglsl::kAmbientSHFunctions, R"(in vec2 uv;
in vec3 worldNormal;
in float fogDepth;
out vec4 fragColor;
void main()
{
    vec4 albedo = texture(_MainTex, uv) * _Color;
    vec3 n = normalize(worldNormal);
    float lambert = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0);
    float lit = texelFetch(_ShadowMapTexture, ivec2(gl_FragCoord.xy), 0).r;
)", demoglsl::kAmbientWithSHOfNormal, R"(    vec3 shaded = albedo.rgb * (ambient + _LightColor0.rgb * (lambert * lit));
)", demoglsl::kFogOfDepth, R"(    fragColor = vec4(mix(qorva_FogColor.rgb, shaded, fog), albedo.a);
}
#endif
)"), R"(Keywords { "SHADOWS_SCREEN" })")) +
    GLCorePass(R"(Name "FORWARD_DELTA"
Tags { "LightMode" = "ForwardAdd" }
Blend One One
ZWrite Off)",
        GLCoreSubProgram(demoglsl::Join(R"(#ifdef VERTEX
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
)", demoglsl::kFogOfDepth, R"(    fragColor = vec4(albedo.rgb * _LightColor0.rgb * (lambert * falloff * fog), 0.0);
}
#endif
)").c_str())) +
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
        GLCoreSubProgram(demoglsl::kDepthOnlyGLSL.c_str())));

// The shader Graphics.Blit copies with: the source texture ("_MainTex", tiled and offset by
// "_MainTex_ST") over the quad, without depth test or write.
const std::string kBlitCopyShaderText = ShaderText("Hidden/BlitCopy", R"(Properties { _MainTex ("Texture", 2D) = "white" {} })", "",
    GLCorePass("ZTest Always ZWrite Off Cull Off", GLCoreSubProgram(BuiltinShaderGLSL::kBlitCopy.c_str())));

// The shader GUI textures, the software cursor and Graphics.DrawTexture draw with: the texture
// ("_MainTex", scaled by "_MainTex_ST") times the vertex colour, doubled (a tint of 128 shows the
// texture as it is), blended over the frame without depth.
const std::string kGUITextureShaderText = ShaderText("Hidden/Internal-GUITexture", R"(Properties { _MainTex ("Texture", 2D) = "white" {} })", "",
    GLCorePass(R"(ZTest Always ZWrite Off Cull Off
Blend SrcAlpha OneMinusSrcAlpha)",
        GLCoreSubProgram(demoglsl::Join(demoglsl::kVertexStageStart, R"(uniform vec4 _MainTex_ST;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec2 uv;
out vec4 tint;
void main()
{
    uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    tint = in_COLOR0;
)", demoglsl::kVertexStageEnd, R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec2 uv;
in vec4 tint;
out vec4 fragColor;
void main() { fragColor = 2.0 * tint * texture(_MainTex, uv); }
#endif
)").c_str())));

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
        GLCoreSubProgram(demoglsl::Join(demoglsl::kColorUVVertexStage, R"(#ifdef FRAGMENT
uniform sampler2D _HaloFalloff;
in vec4 color;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = color * texture(_HaloFalloff, uv).a; }
#endif
)").c_str())));

// The sprites' shader: the sprite texture times the vertex colour, blended over what is behind.
const std::string kSpritesDefaultShaderText = ShaderText("Sprites/Default", R"(Properties { _MainTex ("Sprite Texture", 2D) = "white" {} })", R"(Tags { "Queue" = "Transparent" "RenderType" = "Transparent" })",
    GLCorePass(R"(Cull Off ZWrite Off
Blend SrcAlpha OneMinusSrcAlpha)",
        GLCoreSubProgram(demoglsl::Join(demoglsl::kColorUVVertexStage, R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec4 color;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, uv) * color; }
#endif
)").c_str())));

// The screen-space shadows shader the graphics settings name: a full-screen pass over the camera's
// depth texture. Each pixel's view-space position is its far-plane ray ("in_NORMAL0") times the
// linear depth ("_ZBufferParams"), taken to world space by "qorva_CameraToWorld"; the first cascade
// whose split sphere holds it gives the shadow map coordinate, and the pixel gets the light's
// share there (the unshadowed share "_LightShadowData".x in shadow, 1 outside every cascade).
const std::string kScreenSpaceShadowsShaderText = ShaderText("Hidden/Internal-ScreenSpaceShadows", "", "",
    GLCorePass("ZTest Always ZWrite Off Cull Off",
        GLCoreSubProgram(demoglsl::Join(demoglsl::kVertexStageStart, R"(in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 uv;
out vec3 ray;
void main()
{
    uv = in_TEXCOORD0;
    ray = in_NORMAL0;
)", demoglsl::kVertexStageEnd, R"(#ifdef FRAGMENT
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
)").c_str())));

// The see-through panes' shader: the checker texture (tiled by "_MainTex_ST") times the material
// colour, unlit, with the colour's alpha; in the transparent queue, blended over what is behind it
// without writing depth, both faces drawn.
const std::string kTransparentShaderText = ShaderText("Demo/Transparent", R"(Properties {
  _Color ("Color", Color) = (1, 1, 1, 0.5)
  _MainTex ("Albedo", 2D) = "white" {}
})", R"(Tags { "Queue" = "Transparent" "RenderType" = "Transparent" })",
    GLCorePass(R"(Cull Off ZWrite Off
Blend SrcAlpha OneMinusSrcAlpha)",
        GLCoreSubProgram(demoglsl::Join(demoglsl::kVertexStageStart, R"(uniform vec4 _MainTex_ST;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 uv;
invariant gl_Position;
void main()
{
    uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
)", demoglsl::kVertexStageEnd, R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = vec4(texture(_MainTex, uv).rgb * _Color.rgb, _Color.a); }
#endif
)").c_str())));

// The mirror the scene's reflection probe shows on: the view direction reflected about the
// normal, looked up in the probe's cube map ("qorva_SpecCube0", mip 0) and scaled by the probe's
// decode value; unlit, without fog or shadows.
const std::string kMirrorShaderText = ShaderText("Demo/Mirror", "Properties { }", R"(Tags { "RenderType" = "Opaque" })",
    GLCorePass("", GLCoreSubProgram(demomirror::kMirrorGLSL.c_str())));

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
}  // namespace demogame
