/*
 * Builds the real-time global illumination test game: its shaders, its precomputed radiosity files
 * and one level. AddScript creates the script and shaders in the managers' assets file and keeps
 * them in namespace variables that AddManagers, AddShaderNames and WriteRealtimeGILevel use
 * afterwards, so it has to run first. The level writer lets WriteGIData precompute and store the
 * data of three quads and four probes, then builds the matching scene objects in memory, numbers
 * them and writes them. Hashes and rectangles used on both sides tie a renderer to its part of the
 * data.
 */
#include "DemoGIRealtime.h"
#include "DemoGLSLStages.h"
#include "DemoKit.h"

#include "DemoFileWriter.h"
#include "DemoGIRealtimeSettings.h"

#include "GameManagers/BuildSettings.h"
#include "GameManagers/Loading/PreloadData.h"
#include "GI/Enlighten/GIDataFiles.h"
#include "Math/Quaternion.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Platform/GIKit/GIKit.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/LightProbes.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Terrain/Terrain.h"
#include "Terrain/TerrainData.h"
#include "Textures/Texture2D.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace demorealtimegi
{
namespace
{
// AddShaderNames tests this flag itself. AddScript, AddManagers and WriteRealtimeGILevel do not,
// so their caller has to ask IsRealtimeGIGame before calling them.
bool gGame = false;
const char* const kScriptManagerAssets = "globalgamemanagers.assets";
// The ids 985 to 995 are fixed because other files name these objects by file path and local id.
// The writing calls in AddScript and the external declarations in AddManagers and the level writer
// share the constants, so the two sides agree. An id must stay unique within the managers' assets
// file.
const int64_t kScriptLocalID = 985;
const int64_t kShaderLocalID = 986;
const int64_t kDebugShaderLocalIDs[3] = {987, 988, 989};
const int64_t kProbeShaderLocalID = 990;
const int64_t kTerrainShaderLocalIDs[2] = {991, 992};
// Set by AddScript and read by the later steps. AddManagers and WriteRealtimeGILevel dereference
// these pointers without a null test; AddShaderNames skips the ones that are still null.
MonoScript* gScript = nullptr;
Shader* gShader = nullptr;
Shader* gProbeShader = nullptr;
Shader* gTerrainShaders[2] = {nullptr, nullptr};  // first pass, base map
Shader* gDebugShaders[3] = {nullptr, nullptr, nullptr};

// The GI data's keys: the files are named after the radiosity hash; the running system's id is
// the core's first 16 bytes (the mapping's input system hash).
const Hash128 kRadiosityHash(0x5a17c0de11223344ull, 0x0102030405060708ull);
const Hash128 kSystemGuid(0x6b28d1ef55667788ull, 0x1112131415161718ull);
const Hash128 kAtlasHash(0x7c39e2f099aabbccull, 0x2122232425262728ull);
// The probe set's data are named after its hash; the running set's id is its core's first 16 bytes.
const Hash128 kProbeSetHash(0x9e5b041244556677ull, 0x4142434445464748ull);
const Hash128 kProbeSetGuid(0xaf6c152388990011ull, 0x5152535455565758ull);
// The quad's number is added to the first word, whose low digits are zero, so quad 2 gets
// 0x8d4af30100000002 there. WriteGIData passes these ids to the precompute and the level stores
// them as instanceHash, so both must come from this function with the same quad order.
Hash128 InstanceGuid(int i) { return Hash128(0x8d4af30100000000ull + (uint64_t)i, 0x3132333435363738ull); }

// The forward base pass: the albedo times the real-time lightmap ("qorva_DynamicLightmap" at the
// second UV set through "qorva_DynamicLightmapST", decoded as x a^y rgb with
// "qorva_DynamicLightmap_HDR"), plus the emission colour; without a real-time lightmap only the
// emission. The "META" pass draws at the lightmap position (the second UV set through
// "qorva_DynamicLightmapST", in the 0..1 square of the meta image): the albedo with alpha 1 when
// "qorva_MetaFragmentControl".x is set, else the emission as RGBM over the range 97.
constexpr auto kForwardVertex = demoglsl::Join(demoglsl::kVertexStageStart, R"(uniform vec4 qorva_DynamicLightmapST;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD1;
out vec2 lightmapUV;
invariant gl_Position;
void main()
{
    lightmapUV = in_TEXCOORD1 * qorva_DynamicLightmapST.xy + qorva_DynamicLightmapST.zw;
)", demoglsl::kVertexStageEnd);
// The emission is added after the product of albedo and indirect light, so the albedo does not
// tint it. An encoded alpha of 0 gives no indirect light as long as the exponent is positive,
// which leaves the plain emission.
const char kForwardLit[] = R"(#ifdef FRAGMENT
uniform sampler2D qorva_DynamicLightmap;
uniform vec4 qorva_DynamicLightmap_HDR;
uniform vec4 _Color;
uniform vec4 _EmissionColor;
in vec2 lightmapUV;
out vec4 fragColor;
void main()
{
    vec4 encoded = texture(qorva_DynamicLightmap, lightmapUV);
    vec3 indirect = qorva_DynamicLightmap_HDR.x * pow(encoded.a, qorva_DynamicLightmap_HDR.y) * encoded.rgb;
    fragColor = vec4(_Color.rgb * indirect + _EmissionColor.rgb, 1.0);
}
#endif
)";
// The input lightmapUV is not read here; it is declared because the vertex stage shared with the
// lit variant writes it.
const char kForwardUnlit[] = R"(#ifdef FRAGMENT
uniform vec4 _EmissionColor;
in vec2 lightmapUV;
out vec4 fragColor;
void main() { fragColor = vec4(_EmissionColor.rgb, 1.0); }
#endif
)";
// The emission is divided by its largest channel, which goes into alpha as a share of 97. For
// (9.7, 4.85, 0) the maximum is 9.7, so the texel is (1, 0.5, 0) with alpha 0.1, and rgb times
// alpha times 97 gives the emission back. The floor of 1e-6 keeps black from dividing by zero.
// Positions come from the UVs alone; in_POSITION0 is not used.
const char kMeta[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform vec4 qorva_DynamicLightmapST;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD1;
void main()
{
    vec2 p = in_TEXCOORD1 * qorva_DynamicLightmapST.xy + qorva_DynamicLightmapST.zw;
    gl_Position = qorva_MatrixVP * vec4(p, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
uniform vec4 qorva_MetaFragmentControl;
uniform vec4 _Color;
uniform vec4 _EmissionColor;
out vec4 fragColor;
void main()
{
    if (qorva_MetaFragmentControl.x > 0.5)
    {
        fragColor = vec4(_Color.rgb, 1.0);
        return;
    }
    vec3 e = _EmissionColor.rgb;
    float m = max(max(e.r, e.g), max(e.b, 1e-6));
    fragColor = vec4(e / m, m / 97.0);
}
#endif
)";

// The floor terrain's shaders. Its base map draws the terrain unlit (it is seen edge-on; the vertex
// program is the debug view's) and has the "META" pass: the terrain's GI quad (first UV set over the
// terrain) at its lightmap position, the albedo the base map "_MainTex" through its scale-offset (the
// meta pass places it on a terrain chunk); no emission. The first pass (the terrain's material
// template) names it as its base-map and add-pass shader.
const char kTerrainBaseFragment[] = R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = vec4(texture(_MainTex, uv).rgb, 1.0); }
#endif
)";
// One UV set is used twice with different transforms: through _MainTex_ST it says where to read
// the base map, and through the lightmap scale-offset it says where to draw in the meta image.
// When the control's x is not set, the result is zero in all four channels, which decodes to no
// emission.
const char kTerrainMeta[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform vec4 qorva_DynamicLightmapST;
uniform vec4 _MainTex_ST;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 uv;
void main()
{
    uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = qorva_MatrixVP * vec4(in_TEXCOORD0 * qorva_DynamicLightmapST.xy + qorva_DynamicLightmapST.zw, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 qorva_MetaFragmentControl;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = qorva_MetaFragmentControl.x > 0.5 ? vec4(texture(_MainTex, uv).rgb, 1.0) : vec4(0.0); }
#endif
)";
// Index 0 is the first pass and index 1 the base map. gTerrainShaders, kTerrainShaderLocalIDs and
// TerrainShaderText use the same numbering, so an entry moved here has to move in those as well.
const char* const kTerrainShaderNames[2] = {"Demo/RealtimeGITerrain", "Demo/RealtimeGITerrainBase"};
// The terrain engine asks for its three detail shaders with every camera's renderers; the floor
// has no details, so each is the base map's unlit pass under the detail shader's name.
const char* const kDetailShaderNames[3] = {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit",
                                           "Hidden/TerrainEngine/Details/WavingDoublePass"};
// Parallel to kDetailShaderNames and gDetailShaders: entry i of all three belongs to the same
// shader.
const int64_t kDetailShaderLocalIDs[3] = {993, 994, 995};
Shader* gDetailShaders[3] = {nullptr, nullptr, nullptr};

// The probe-lit sphere: its albedo times the light probes' irradiance in the direction of the
// pixel's normal (the nine coefficients per channel as the engine packs them into "qorva_SHAr" ..
// "qorva_SHC").
constexpr auto kProbeLit = demoglsl::Join(demoglsl::kVertexStageStart, R"(in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec3 normal;
void main()
{
    normal = mat3(qorva_ObjectToWorld) * in_NORMAL0;
)", demoglsl::kVertexStageEnd, R"(#ifdef FRAGMENT
uniform vec4 qorva_SHAr;
uniform vec4 qorva_SHAg;
uniform vec4 qorva_SHAb;
uniform vec4 qorva_SHBr;
uniform vec4 qorva_SHBg;
uniform vec4 qorva_SHBb;
uniform vec4 qorva_SHC;
uniform vec4 _Color;
in vec3 normal;
out vec4 fragColor;
void main()
{
    vec4 n = vec4(normalize(normal), 1.0);
    vec3 linear = vec3(dot(qorva_SHAr, n), dot(qorva_SHAg, n), dot(qorva_SHAb, n));
    vec4 b = n.xyzz * n.yzzx;
    vec3 quadratic = vec3(dot(qorva_SHBr, b), dot(qorva_SHBg, b), dot(qorva_SHBb, b));
    vec3 irradiance = linear + quadratic + qorva_SHC.rgb * (n.x * n.x - n.y * n.y);
    fragColor = vec4(_Color.rgb * max(irradiance, vec3(0.0)), 1.0);
}
#endif
)");

// The GI debug view's shaders (drawn over the frame without depth): the colour of its outlines and
// borders; the texture view, which shows a GI texture point for point (with "_Decode_HDR".x > 0 an
// RGBM texel decoded as x a^y rgb, where in the gamma colour space, "_ConvertToLinearSpace" set,
// the multiplier is the one the real-time lightmap decode takes, a^(1/2.2)); the UV layout, which
// places a mesh's second UV set through the lightmap scale-offset ("qorva_LightmapST" with
// "_StaticUV1" set, else "qorva_DynamicLightmapST") in the overlay.
constexpr const auto& kDebugPositionVertex = demoglsl::kUVVertexStage;
const char kDebugColorFragment[] = R"(#ifdef FRAGMENT
uniform vec4 _Color;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = _Color; }
#endif
)";
// The decode multiplies only when _Decode_HDR.x is positive; otherwise the texel's rgb is shown as
// stored. Output alpha is fixed at 1, so the texture's alpha affects the picture through the
// decode alone.
const char kDebugTextureFragment[] = R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Decode_HDR;
uniform float _ConvertToLinearSpace;
in vec2 uv;
out vec4 fragColor;
void main()
{
    vec4 c = texture(_MainTex, uv);
    if (_Decode_HDR.x > 0.0)
        c.rgb *= _Decode_HDR.x * pow(c.a, _ConvertToLinearSpace > 0.5 ? 1.0 / 2.2 : _Decode_HDR.y);
    fragColor = vec4(c.rgb, 1.0);
}
#endif
)";
const char kDebugUVLayout[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform vec4 qorva_LightmapST;
uniform vec4 qorva_DynamicLightmapST;
uniform float _StaticUV1;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD1;
void main()
{
    vec4 st = _StaticUV1 > 0.5 ? qorva_LightmapST : qorva_DynamicLightmapST;
    gl_Position = qorva_MatrixVP * vec4(in_TEXCOORD1 * st.xy + st.zw, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = _Color; }
#endif
)";

// Wraps one GLSL text as a quoted sub-program. The version line is added here and GLSL wants it
// before any other statement, so the passed text must not bring its own. The text holds both
// stages, parted by the VERTEX and FRAGMENT conditions. An empty keyword string leaves out the
// keyword line, which makes the variant without keywords. A double quote inside the GLSL would end
// the string early.
std::string SubProgram(const std::string& glsl, const char* keywords = "")
{
    std::string text = "      SubProgram \"glcore \" {\n";
    if (*keywords)
        text += std::string("        ") + keywords + "\n";
    return text + "        \"#version 330\n" + glsl + "\"\n      }\n";
}

// Both stages travel in the "vp" program, so the "fp" program holds just an empty sub-program. The
// state text is pasted in as it is and has to end with a newline when it is not empty.
std::string Pass(const std::string& state, const std::string& programs)
{
    return "  Pass {\n" + state + "    Program \"vp\" {\n" + programs + "    }\n    Program \"fp\" {\n      SubProgram \"glcore \" { }\n    }\n  }\n";
}

// The forward pass has two variants: the plain one shows the emission, and the one under
// DYNAMICLIGHTMAP_ON adds the real-time lightmap. The property names _Color and _EmissionColor
// must match the keys the level writer sets in the materials and the uniforms in the GLSL.
std::string ShaderText()
{
    return "Shader \"Demo/RealtimeGI\" {\nProperties {\n  _Color (\"Color\", Color) = (1, 1, 1, 1)\n"
           "  _EmissionColor (\"Emission\", Color) = (0, 0, 0, 1)\n}\nSubShader {\n  Tags { \"RenderType\" = \"Opaque\" }\n" +
           Pass("    Name \"FORWARD\"\n    Tags { \"LightMode\" = \"ForwardBase\" }\n",
                SubProgram(std::string(kForwardVertex) + kForwardUnlit) +
                    SubProgram(std::string(kForwardVertex) + kForwardLit, "Keywords { \"DYNAMICLIGHTMAP_ON\" }")) +
           Pass("    Name \"META\"\n    Tags { \"LightMode\" = \"Meta\" }\n    Cull Off\n", SubProgram(kMeta)) + "}\nFallback Off\n}\n";
}

std::string ProbeShaderText()
{
    return "Shader \"Demo/RealtimeGIProbeLit\" {\nProperties {\n  _Color (\"Color\", Color) = (1, 1, 1, 1)\n}\nSubShader {\n"
           "  Tags { \"RenderType\" = \"Opaque\" }\n" +
           Pass("    Name \"FORWARD\"\n    Tags { \"LightMode\" = \"ForwardBase\" }\n", SubProgram(kProbeLit.c_str())) + "}\nFallback Off\n}\n";
}

// Number 0 gets the two dependency lines, both naming shader 1, and no "META" pass. Number 1 gets
// the "META" pass and no dependencies. Both draw the same unlit forward pass.
std::string TerrainShaderText(int which)
{
    const std::string forward =
        Pass("    Name \"FORWARD\"\n    Tags { \"LightMode\" = \"ForwardBase\" }\n", SubProgram(std::string(kDebugPositionVertex) + kTerrainBaseFragment));
    // Culling is off because the floor's lightmap scale is negative in v, which mirrors the quad
    // and reverses the winding of its triangles; with back-face culling a mirrored quad could
    // vanish from the meta image.
    const std::string meta = Pass("    Name \"META\"\n    Tags { \"LightMode\" = \"Meta\" }\n    Cull Off\n", SubProgram(kTerrainMeta));
    const std::string dependencies = which == 0 ? std::string("Dependency \"AddPassShader\" = \"") + kTerrainShaderNames[1] +
                                                      "\"\nDependency \"BaseMapShader\" = \"" + kTerrainShaderNames[1] + "\"\n"
                                                : std::string();
    return std::string("Shader \"") + kTerrainShaderNames[which] + "\" {\nProperties {\n  _MainTex (\"Base\", 2D) = \"white\" {}\n}\n" +
           "SubShader {\n  Tags { \"RenderType\" = \"Opaque\" }\n" + forward + (which == 1 ? meta : std::string()) + "}\n" +
           dependencies + "Fallback Off\n}\n";
}

// The pass carries no tags or state, so the empty string is passed and the shader language's
// defaults apply.
std::string DetailShaderText(int which)
{
    return std::string("Shader \"") + kDetailShaderNames[which] + "\" {\nProperties {\n  _MainTex (\"Base\", 2D) = \"white\" {}\n}\n" +
           "SubShader {\n" + Pass("", SubProgram(std::string(kDebugPositionVertex) + kTerrainBaseFragment)) + "}\nFallback Off\n}\n";
}

// The order is the texture view, the flat colour and the UV layout. DebugShaderText picks its
// properties and programs by the same index, and kDebugShaderLocalIDs follows it too.
const char* const kDebugShaderNames[3] = {"Hidden/GIDebug/TextureUV", "Unlit/Color", "Hidden/GIDebug/UV1sAsPositions"};

std::string DebugShaderText(int which)
{
    // The default _Decode_HDR has x = -1, which fails the fragment program's test for x above 0. A
    // material that sets no decode values therefore shows the texture undecoded.
    static const char* const kProperties[3] = {
        "  _MainTex (\"Texture\", 2D) = \"white\" {}\n  _Decode_HDR (\"Decode\", Color) = (-1, 1, 0, 0)\n"
        "  _StaticUV1 (\"Static UV1\", Float) = 0\n  _ConvertToLinearSpace (\"To linear\", Float) = 0\n",
        "  _Color (\"Color\", Color) = (1, 1, 1, 1)\n",
        "  _Color (\"Color\", Color) = (1, 1, 1, 1)\n  _StaticUV1 (\"Static UV1\", Float) = 0\n"};
    const std::string programs = which == 0   ? SubProgram(std::string(kDebugPositionVertex) + kDebugTextureFragment)
                                 : which == 1 ? SubProgram(std::string(kDebugPositionVertex) + kDebugColorFragment)
                                              : SubProgram(kDebugUVLayout);
    // The depth test always passes and depth is not written, so these overlays cover whatever the
    // frame holds and leave its depth as it was. Culling is off so that the winding of a mesh's UV
    // layout does not matter.
    return std::string("Shader \"") + kDebugShaderNames[which] + "\" {\nProperties {\n" + kProperties[which] + "}\nSubShader {\n" +
           Pass("    ZTest Always ZWrite Off Cull Off\n", programs) + "}\nFallback Off\n}\n";
}

using demokit::MakeObject;

Vector3f V(const float* f) { return Vector3f(f[0], f[1], f[2]); }

// The quad as a mesh: corners origin, +U, +U+V, +V; both UV sets over the unit square (u along U).
Mesh* MakeQuadMesh(const GIQuad& q)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName(q.name);
    const Vector3f o = V(q.origin), u = V(q.edgeU), v = V(q.edgeV);
    // The normal is U x V, so the order of the two edges decides which side of the quad it points
    // to: U = (1, 0, 0) and V = (0, 1, 0) give (0, 0, 1). The edges must not be parallel, as their
    // cross product would then be zero.
    const Vector3f n = Normalize(Cross(u, v));
    const Vector3f positions[4] = {o, o + u, o + u + v, o + v};
    const Vector3f normals[4] = {n, n, n, n};
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    // The two triangles share the diagonal from the origin to the corner +U+V and run the same way
    // round, so both face the same side.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetUv(0, uvs, 2, 4);
    // The second set repeats the first because the forward and meta programs read the lightmap
    // position from in_TEXCOORD1. The unit square is later scaled into the quad's rectangle by the
    // renderer's scale-offset.
    mesh->SetUv(1, uvs, 2, 4);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}

// The scene's GI data: the kit's precompute over the three quads, plus the engine's dilation id
// map of the 32 x 24 meta image (each rectangle's texels carry its quad's number, others 0).
bool WriteGIData(const std::string& dataFolder)
{
    std::vector<Enlighten::PrecomputeQuad> quads;
    std::vector<Geo::GeoGuid> instances;
    for (int i = 0; i < 3; ++i)
    {
        const GIQuad& g = kQuads[i];
        Enlighten::PrecomputeQuad q{};
        for (int c = 0; c < 3; ++c)
        {
            q.origin[c] = g.origin[c];
            q.edgeU[c] = g.edgeU[c];
            q.edgeV[c] = g.edgeV[c];
            q.albedo[c] = g.albedo[c] / 255.0f;
            // The emission's fourth value is an intensity: a channel of 255 with an intensity of
            // 51 gives 1 x 0.2 x kEmissionRange. The level writer works out the material's
            // _EmissionColor by the same product, so the precomputed and the drawn emission agree;
            // a change to one needs the other.
            q.emission[c] = g.emission[c] / 255.0f * (g.emission[3] / 255.0f) * kEmissionRange;
        }
        q.clustersU = g.clustersU;
        q.clustersV = g.clustersV;
        q.inSystem = true;
        for (int c = 0; c < 4; ++c)
            q.outputRect[c] = g.rect[c];
        // This is the position in `instances`, filled in step with `quads` in this loop.
        q.instance = i;
        quads.push_back(q);
        const Hash128 id = InstanceGuid(i);
        Geo::GeoGuid guid;
        // The hash's two 64-bit halves are copied unchanged, so the id in the precomputed data has
        // the same words as the Hash128 stored in the scene's mapping.
        guid.A = id.hashData.u64[0];
        guid.B = id.hashData.u64[1];
        instances.push_back(guid);
    }
    Geo::GeoGuid system, probeSet;
    system.A = kSystemGuid.hashData.u64[0];
    system.B = kSystemGuid.hashData.u64[1];
    probeSet.A = kProbeSetGuid.hashData.u64[0];
    probeSet.B = kProbeSetGuid.hashData.u64[1];
    std::vector<Enlighten::PrecomputeProbe> probes(4);
    // The probe positions file: the count, then 16 bytes a probe (x, y, z, 1).
    std::vector<uint8_t> positions(4 + 4 * 16);
    const uint32_t probeCount = 4;
    std::memcpy(positions.data(), &probeCount, 4);
    for (int i = 0; i < 4; ++i)
    {
        const float record[4] = {kProbePositions[i][0], kProbePositions[i][1], kProbePositions[i][2], 1.0f};
        std::memcpy(probes[(size_t)i].position, record, sizeof(probes[(size_t)i].position));
        // Record i starts at byte 4 + 16 * i, after the four-byte count: probe 2 is at byte 36,
        // and the buffer of 68 bytes ends with probe 3.
        std::memcpy(positions.data() + 4 + 16 * i, record, 16);
    }
    Enlighten::PrecomputeOutput out;
    // A failed precompute returns before any folder or file is made.
    if (!Enlighten::Precompute(system, probeSet, instances, quads, probes, kOutputWidth, kOutputHeight, out))
        return false;
    std::vector<uint8_t> ecm;
    const int32_t w = kOutputWidth, h = kOutputHeight;
    // Appends the integer's four bytes as they lie in memory, so the file takes the byte order of
    // the machine running the tool.
    auto append = [&](int32_t v) { ecm.insert(ecm.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 4); };
    append(w);
    append(h);
    // The ids follow row by row, x running fastest. With the 32 x 24 image the file is 8 bytes of
    // size plus 768 ids of 4 bytes, 3080 bytes in all.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            int32_t id = 0;
            for (int i = 0; i < 3; ++i)
            {
                const int* r = kQuads[i].rect;
                // A rectangle is x, y, width and height, and its far edges are excluded: x 4 with
                // width 8 covers the columns 4 to 11. Where rectangles overlap, the later quad's
                // number stays, since the loop does not stop at a match.
                if (x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3])
                    id = i + 1;
            }
            append(id);
        }
    const std::string folder = dataFolder + "/Assets/Scenes/GI/RealtimeGI";
    struct File
    {
        const Hash128* hash;
        const char* kind;
        const std::vector<uint8_t>* bytes;
    };
    // Six files go under the radiosity hash and two under the probe set's hash. The entries point
    // at the buffers above without copying them, so those must stay alive and unchanged until the
    // loop below is done.
    const File files[] = {{&kRadiosityHash, "iws.sse", &out.inputWorkspace}, {&kRadiosityHash, "vis", &out.visibility},
                          {&kRadiosityHash, "caw", &out.materialData},       {&kRadiosityHash, "rsc.sse", &out.core},
                          {&kRadiosityHash, "rgb", &out.systemTexture},      {&kRadiosityHash, "ecm", &ecm},
                          {&kProbeSetHash, "rpc.sse", &out.probeSetCore},     {&kProbeSetHash, "pos", &positions}};
    for (const File& f : files)
    {
        const std::string path = folder + "/" + GetGIFilePath(*f.hash, f.kind).c_str();
        // The parent folder is taken from the finished path, so subfolders in the name that
        // GetGIFilePath returns are made too. This form of create_directories throws when it
        // fails, whereas a failed stream below makes the function return false.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(f.bytes->data()), (std::streamsize)f.bytes->size());
        // One test covers opening and writing: a stream that could not be opened stays in the
        // failed state through the write.
        if (!file)
            return false;
    }
    return true;
}

// The managed fields of the driver script, streamed after the behaviour's own data. Names, types
// and order in Transfer must mirror the script's serialized fields, because the reader takes the
// bytes in that order. The light is stored as a reference and so has to be declared in the file
// that is being written.
struct ScriptFields
{
    static const char* GetTypeString() { return "DemoGIRealtime"; }
    PPtr<Light> giLight;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(giLight, "giLight");
    }
};
}  // namespace

void SetRealtimeGIGame(bool on) { gGame = on; }
bool IsRealtimeGIGame() { return gGame; }

// Creates the script and the shaders, adds them to the managers' assets file under their fixed ids
// and leaves them in the namespace variables. The terrain shaders are entered in the preload list
// here as well; the detail and debug shaders are not, and are registered by name in AddShaderNames
// instead.
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gScript = demokit::AddManagerScript("DemoGIRealtime", kScriptLocalID, preload, managerAssets);
    // The materials' shader stands with the demo's shaders in the managers' assets.
    gShader = demokit::AddManagerShader("Demo/RealtimeGI", ShaderText().c_str(), kShaderLocalID, preload, managerAssets);
    gProbeShader = demokit::AddManagerShader("Demo/RealtimeGIProbeLit", ProbeShaderText().c_str(), kProbeShaderLocalID, preload, managerAssets);
    // The base-map shader first: the first pass names it as a dependency.
    for (int i = 1; i >= 0; --i)
    {
        gTerrainShaders[i] = NewObject<Shader>();
        gTerrainShaders[i]->SetName(kTerrainShaderNames[i]);
        gTerrainShaders[i]->SetScriptDirect(TerrainShaderText(i).c_str());
        preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(gTerrainShaders[i]->GetInstanceID()));
        managerAssets.DeclareLocalObject(gTerrainShaders[i]->GetInstanceID(), kTerrainShaderLocalIDs[i]);
        // Written shaders are baked: their dependencies are found in their own list.
        if (i == 0)
            gTerrainShaders[0]->GetDependencies().push_back(PPtr<Shader>(gTerrainShaders[1]));
        managerAssets.Add(*gTerrainShaders[i], kTerrainShaderLocalIDs[i]);
    }
    for (int i = 0; i < 3; ++i)
    {
        gDetailShaders[i] = NewObject<Shader>();
        gDetailShaders[i]->SetScriptDirect(DetailShaderText(i).c_str());
        managerAssets.DeclareLocalObject(gDetailShaders[i]->GetInstanceID(), kDetailShaderLocalIDs[i]);
        managerAssets.Add(*gDetailShaders[i], kDetailShaderLocalIDs[i]);
    }
    for (int i = 0; i < 3; ++i)
    {
        gDebugShaders[i] = NewObject<Shader>();
        gDebugShaders[i]->SetScriptDirect(DebugShaderText(i).c_str());
        managerAssets.DeclareLocalObject(gDebugShaders[i]->GetInstanceID(), kDebugShaderLocalIDs[i]);
        managerAssets.Add(*gDebugShaders[i], kDebugShaderLocalIDs[i]);
    }
}

// Registers the debug, terrain and detail shaders by name, so that they can be looked up without a
// material that refers to them. Other games add nothing, and a shader that AddScript has not
// created is skipped.
void AddShaderNames(ScriptMapper& mapper)
{
    if (!gGame)
        return;
    for (int i = 0; i < 3; ++i)
        if (gDebugShaders[i] != nullptr)
            mapper.AddBuiltinShader(kDebugShaderNames[i], gDebugShaders[i]->GetInstanceID());
    for (int i = 0; i < 2; ++i)
        if (gTerrainShaders[i] != nullptr)
            mapper.AddBuiltinShader(kTerrainShaderNames[i], gTerrainShaders[i]->GetInstanceID());
    for (int i = 0; i < 3; ++i)
        if (gDetailShaders[i] != nullptr)
            mapper.AddBuiltinShader(kDetailShaderNames[i], gDetailShaders[i]->GetInstanceID());
}

// Declares where the shaders named in AddShaderNames live, seen from the managers' file.
// DemoFileWriter turns an undeclared id into a null reference, so these declarations must come
// before a manager that refers to the shaders is added to that file.
void AddManagers(MonoManager& mono, DemoFileWriter& managers, BuildSettings& build)
{
    demokit::ListRuntimeScript(mono, managers, *gScript, kScriptManagerAssets, kScriptLocalID);
    for (int i = 0; i < 3; ++i)
        managers.DeclareExternalObject(gDebugShaders[i]->GetInstanceID(), kScriptManagerAssets, kDebugShaderLocalIDs[i]);
    for (int i = 0; i < 2; ++i)
        managers.DeclareExternalObject(gTerrainShaders[i]->GetInstanceID(), kScriptManagerAssets, kTerrainShaderLocalIDs[i]);
    for (int i = 0; i < 3; ++i)
        managers.DeclareExternalObject(gDetailShaders[i]->GetInstanceID(), kScriptManagerAssets, kDetailShaderLocalIDs[i]);
    // The assignment replaces any scene list set earlier. The single scene has index 0, which
    // matches the file name "level0" that WriteRealtimeGILevel writes.
    build.scenes = {"Assets/Scenes/RealtimeGI.scene"};
}

// An object of the level with the writer call of its own class.
struct LevelObject
{
    Object* object;
    // DemoFileWriter::Add is a template that needs the object's static type, which the Object
    // pointer above no longer has. The stored call keeps that type, so objects of different
    // classes can share one list.
    std::function<void(DemoFileWriter&, int64_t)> add;
};
template<class T> LevelObject Entry(T* object)
{
    // The pointer is captured, not the object's state, so changes made after an object is listed
    // still reach the file. The floor relies on this: its terrain is listed in MakeFloorTerrain
    // and gets its lightmap values only after that returns.
    return LevelObject{object, [object](DemoFileWriter& file, int64_t id) { file.Add(*object, id); }};
}

// A texture of one colour (no mipmaps, point filtered).
Texture2D* MakeFlatTexture(const char* name, int side, const uint8_t rgba[4])
{
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    texture->SetName(name);
    if (!texture->InitTexture(side, side, kTexFormatRGBA32, Texture2D::kNoMipmap, 1, -1, 0))
        return nullptr;
    // The format has four bytes a pixel and there are no mipmaps, so the loop fills side x side x
    // 4 bytes, the whole image.
    uint8_t* pixels = texture->GetImageData();
    for (int i = 0; i < side * side; ++i)
        std::memcpy(pixels + 4 * i, rgba, 4);
    texture->GetSettings().m_FilterMode = 0;
    return texture;
}

// The floor terrain on the floor's game object: its asset (flat heights, one layer, one weight
// map), drawn with the base map everywhere through the custom material template.
Terrain* MakeFloorTerrain(GameObject& go, Transform& transform, std::vector<LevelObject>& objects)
{
    transform.SetLocalPosition(V(kTerrainPosition));
    TerrainData* data = NewObject<TerrainData>();
    data->SetName("RealtimeGIFloor");
    Heightmap& heights = data->GetHeightmap();
    heights.SetResolution(kTerrainResolution);
    heights.SetSize(V(kTerrainSize));
    const GIQuad& floor = kQuads[kFloorQuad];
    // The layer's colour is one step above the quad's albedo in each channel, so 100 becomes 101.
    // The albedo has to stay below 255, because 256 would wrap to 0 in the byte.
    const uint8_t layerColour[4] = {uint8_t(floor.albedo[0] + 1), uint8_t(floor.albedo[1] + 1), uint8_t(floor.albedo[2] + 1), 255};
    // One layer exists, and it takes the weight map's first channel: 255 there gives it the full
    // weight at every point, and the other channels stay 0.
    const uint8_t fullWeight[4] = {255, 0, 0, 0};
    Texture2D* layer = MakeFlatTexture("RealtimeGIFloorLayer", kTerrainTextureSide, layerColour);
    Texture2D* weights = MakeFlatTexture("RealtimeGIFloorWeights", kTerrainMapSide, fullWeight);
    if (layer == nullptr || weights == nullptr)
        return nullptr;
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.SetAlphamapResolution(kTerrainMapSide);
    splats.SetBaseMapResolution(kTerrainMapSide);
    splats.GetAlphaTextures().push_back(PPtr<Texture2D>(weights));
    SplatPrototype prototype;
    prototype.texture = PPtr<Texture2D>(layer);
    // One tile is as large as the terrain in x and z, so the layer's texture spans the floor
    // exactly once.
    prototype.tileSize = Vector2f(kTerrainSize[0], kTerrainSize[2]);
    splats.GetSplatPrototypes().push_back(prototype);
    Material* templateMaterial = NewObject<Material>();
    templateMaterial->SetName("RealtimeGIFloorTemplate");
    // The template uses the first-pass shader, and the base map's shader is reached from it
    // through the dependency set in AddScript. The level's objects therefore need no direct
    // reference to the second shader.
    templateMaterial->SetShader(gTerrainShaders[0]);
    Terrain* terrain = NewObject<Terrain>();
    terrain->Reset();
    terrain->SetBasemapDistance(0.0f);
    terrain->SetMaterialTemplate(templateMaterial->GetInstanceID());
    terrain->SetMaterialType(3);
    terrain->SetTerrainData(data->GetInstanceID());
    GameObject::AddComponentInternal(go, terrain);
    // The floor's game object and transform are not listed here; the caller adds them after this
    // returns.
    objects.insert(objects.end(), {Entry(terrain), Entry(data), Entry(layer), Entry(weights), Entry(templateMaterial)});
    return terrain;
}

// Writes the GI data files, then builds the scene in memory and stores it as "level0". False means
// that the precompute, a GI file, the floor's textures, the script behaviour or the level file
// failed. The GI files are written first, so they can already be on disk when a later step fails.
bool WriteRealtimeGILevel(const std::string& folder)
{
    if (!WriteGIData(folder))
        return false;
    // The place in this list becomes the object's local id, counted from 1. An object left out is
    // not written, and references to it are stored as null.
    std::vector<LevelObject> objects;
    Transform* viewTransform = nullptr;
    GameObject* view = MakeObject("Main Camera", viewTransform);
    viewTransform->SetLocalPosition(Vector3f(0.0f, 0.0f, kCameraZ));
    Camera* camera = demokit::AddOrthographicCamera(*view, ColorRGBAf(0, 0, 0, 1), kOrthographicSize);
    objects.insert(objects.end(), {Entry(view), Entry(viewTransform), Entry(camera)});

    Shader* shader = gShader;

    LightmapSettings* lightmapSettings = NewObject<LightmapSettings>();
    lightmapSettings->Reset();
    lightmapSettings->SetLightmapsMode(0);
    GISettings gi;
    gi.m_EnableRealtimeLightmaps = true;
    gi.m_EnableBakedLightmaps = false;
    gi.m_EnvironmentLightingMode = 0;
    lightmapSettings->SetGISettings(gi);
    // A reference into the settings object, so the entries pushed below land in what is written
    // with lightmapSettings; no copying back is needed.
    EnlightenSceneMapping& mapping = lightmapSettings->GetEnlightenSceneMapping();

    // Each quad adds one entry to m_Renderers in quad order, the floor included, so the entries 0
    // to 2 are the range that the system information names further down.
    for (int i = 0; i < 3; ++i)
    {
        const GIQuad& q = kQuads[i];
        Transform* transform = nullptr;
        GameObject* go = MakeObject(q.name, transform);
        const int* r = q.rect;
        if (i == kFloorQuad)
        {
            Terrain* terrain = MakeFloorTerrain(*go, *transform, objects);
            if (terrain == nullptr)
                return false;
            // The terrain's lightmap v runs along +z, the quad's second edge along -z: turned over.
            const Vector4f inAtlas(r[2] / float(kAtlasSize), -r[3] / float(kAtlasSize), r[0] / float(kAtlasSize), (r[1] + r[3]) / float(kAtlasSize));
            // The negative scale and the raised offset turn v over inside the same rectangle. With
            // y 8, height 4 and an atlas of 32, the scale is -0.125 and the offset 0.375: v = 0
            // lands at 0.375, the rectangle's far edge, and v = 1 at 0.25, its near edge.
            terrain->SetLightmapIndex(kDynamicLightmap, 1);
            terrain->SetLightmapScaleOffset(inAtlas, 1);
            EnlightenRendererInformation info;
            info.renderer = PPtr<Object>(terrain);
            // The same rectangle, now as a share of the system's own output instead of the atlas.
            // The two differ when the sizes do: a width of 8 is 0.25 of an output 32 wide but
            // 0.125 of an atlas of 64.
            info.dynamicLightmapSTInSystem = Vector4f(r[2] / float(kOutputWidth), -r[3] / float(kOutputHeight), r[0] / float(kOutputWidth),
                                                      (r[1] + r[3]) / float(kOutputHeight));
            // Position of the system in mapping.m_Systems, where exactly one is pushed below.
            info.systemId = 0;
            info.instanceHash = InstanceGuid(i);
            mapping.m_Renderers.push_back(info);
            objects.insert(objects.end(), {Entry(go), Entry(transform)});
            continue;
        }
        Mesh* mesh = MakeQuadMesh(q);
        MeshFilter* filter = NewObject<MeshFilter>();
        GameObject::AddComponentInternal(*go, filter);
        filter->SetSharedMesh(PPtr<Mesh>(mesh));
        Material* material = NewObject<Material>();
        material->SetName((std::string(q.name) + "GI").c_str());
        material->SetShader(shader);
        QorvaPropertySheet& values = material->GetSavedProperties();
        values.m_Colors[Tinctor::FastPropertyName("_Color")] = ColorRGBAf(q.albedo[0] / 255.0f, q.albedo[1] / 255.0f, q.albedo[2] / 255.0f, 1.0f);
        // The same product as in WriteGIData, with the fourth value as the intensity, so the
        // material emits what the precompute was given.
        const float m = q.emission[3] / 255.0f * kEmissionRange;
        values.m_Colors[Tinctor::FastPropertyName("_EmissionColor")] =
            ColorRGBAf(q.emission[0] / 255.0f * m, q.emission[1] / 255.0f * m, q.emission[2] / 255.0f * m, 1.0f);
        // The flag depends on the intensity alone: a quad with an emission colour but intensity 0
        // gets 0.
        material->SetGlobalIlluminationFlags(MaterialGlobalIlluminationFlags(q.emission[3] != 0 ? 1 : 0));
        MeshRenderer* renderer = NewObject<MeshRenderer>();
        GameObject::AddComponentInternal(*go, renderer);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
        renderer->SetLightmapIndexInt(0, kDynamicLightmap);
        // Here the mesh's UVs run the same way as the rectangle, so the scale is positive and the
        // offset is the rectangle's corner: UV (0, 0) lands on (r[0], r[1]) and (1, 1) on the
        // opposite corner.
        renderer->SetLightmapST(Vector4f(r[2] / float(kAtlasSize), r[3] / float(kAtlasSize), r[0] / float(kAtlasSize), r[1] / float(kAtlasSize)),
                                kDynamicLightmap);
        EnlightenRendererInformation info;
        info.renderer = PPtr<Object>(renderer);
        info.dynamicLightmapSTInSystem =
            Vector4f(r[2] / float(kOutputWidth), r[3] / float(kOutputHeight), r[0] / float(kOutputWidth), r[1] / float(kOutputHeight));
        info.systemId = 0;
        info.instanceHash = InstanceGuid(i);
        mapping.m_Renderers.push_back(info);
        objects.insert(objects.end(), {Entry(go), Entry(transform), Entry(filter), Entry(renderer), Entry(mesh), Entry(material)});
    }
    // The probe-lit sphere, in no GI system.
    {
        Transform* transform = nullptr;
        GameObject* go = MakeObject("Probe Lit Sphere", transform);
        transform->SetLocalPosition(V(kSphereCentre));
        Mesh* mesh = NewObject<Mesh>();
        mesh->SetName("ProbeLitSphere");
        std::vector<float> positions, normals;
        std::vector<uint16_t> indices;
        SphereMesh(positions, normals, indices);
        // The vectors hold plain floats, three to a vertex, and are read in place as Vector3f,
        // hence the count of size / 3. The mesh gets no UV sets, since the probe shader reads
        // position and normal alone.
        mesh->SetVertices(reinterpret_cast<const Vector3f*>(positions.data()), positions.size() / 3);
        mesh->SetNormals(reinterpret_cast<const Vector3f*>(normals.data()), normals.size() / 3);
        mesh->SetIndices(indices.data(), (uint32_t)indices.size(), 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        MeshFilter* filter = NewObject<MeshFilter>();
        GameObject::AddComponentInternal(*go, filter);
        filter->SetSharedMesh(PPtr<Mesh>(mesh));
        Material* material = NewObject<Material>();
        material->SetName("ProbeLitSphere");
        material->SetShader(gProbeShader);
        material->GetSavedProperties().m_Colors[Tinctor::FastPropertyName("_Color")] =
            ColorRGBAf(kSphereAlbedo[0] / 255.0f, kSphereAlbedo[1] / 255.0f, kSphereAlbedo[2] / 255.0f, 1.0f);
        MeshRenderer* renderer = NewObject<MeshRenderer>();
        GameObject::AddComponentInternal(*go, renderer);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
        // The sphere has no entry in the mapping and no lightmap values; its indirect light comes
        // from the probes.
        renderer->SetLightProbeUsage(1);
        objects.insert(objects.end(), {Entry(go), Entry(transform), Entry(filter), Entry(renderer), Entry(mesh), Entry(material)});
    }
    // The scene's light probes: the four probes as one tetrahedron (its own neighbour on every
    // face), whose matrix turns an offset from corner 3 into the weights of corners 0 to 2; no baked
    // light; the whole array is the real-time probe set.
    LightProbes* lightProbes = NewObject<LightProbes>();
    lightProbes->SetName("RealtimeGIProbes");
    {
        LightProbeTetrahedralization& data = lightProbes->GetData();
        demokit::AddOneTetrahedron(data, kProbePositions);
        std::vector<SphericalHarmonicsL2> none(4);
        for (SphericalHarmonicsL2& sh : none)
            sh.SetZero();
        // The baked coefficients are zero but still present, one set for each of the four probes,
        // so that light seen on the sphere comes from the real-time set.
        lightProbes->SetBakedCoefficients(none.data(), 4);
        ProbeSetIndex set;
        // This hash must be the one WriteGIData used to name the probe set's core and position
        // files. Offset 0 and size 4 cover the array in the order in which those files hold the
        // probes.
        set.m_Hash = kProbeSetHash;
        set.m_Offset = 0;
        set.m_Size = 4;
        lightProbes->GetProbeSets().push_back(set);
        lightProbes->ValidateLoadedData();
    }
    lightmapSettings->SetLightProbes(lightProbes);
    mapping.m_Probesets.push_back(kProbeSetHash);
    objects.push_back(Entry(lightProbes));

    EnlightenSystemInformation system;
    // First entry and count: the system owns m_Renderers 0, 1 and 2. Its input hash is the id
    // given to the precompute, while the radiosity hash is the one the data files are named after;
    // swapping them would break the match with the files.
    system.rendererIndex = 0;
    system.rendererSize = 3;
    system.atlasIndex = 0;
    system.inputSystemHash = kSystemGuid;
    system.radiositySystemHash = kRadiosityHash;
    mapping.m_Systems.push_back(system);
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kAtlasSize;
    atlas.atlasHash = kAtlasHash;
    atlas.firstSystemId = 0;
    mapping.m_SystemAtlases.push_back(atlas);
    // Called once the renderers, system and atlas are in place, because a lookup built earlier
    // would lack the entries added after it.
    mapping.BuildRendererLookup();

    Transform* lightTransform = nullptr;
    GameObject* lightObject = MakeObject("GI Light", lightTransform);
    // A quaternion holds the sine and cosine of half the angle, and the division by 180 turns
    // degrees into radians. For an angle of 90 the half is 0.785, giving (0.707, 0, 0, 0.707),
    // which turns +z to -y, so the light points straight down.
    const float half = kLightAngleX * 0.5f * 3.14159265f / 180.0f;
    lightTransform->SetLocalRotation(Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)));
    Light* light = NewObject<Light>();
    light->Reset();
    GameObject::AddComponentInternal(*lightObject, light);
    light->SetType(kLightDirectional);
    light->SetColor(ColorRGBAf(kLightColor[0], kLightColor[1], kLightColor[2], 1.0f));
    light->SetIntensity(kLightIntensity);
    light->SetBounceIntensity(kBounceIntensity);
    light->SetLightmapping(4);
    objects.insert(objects.end(), {Entry(lightObject), Entry(lightTransform), Entry(light)});

    RenderSettings* renderSettings = NewObject<RenderSettings>();
    renderSettings->Reset();
    renderSettings->SetAmbientMode(1);
    renderSettings->SetAmbientSkyColor(ColorRGBAf(kAmbientSky[0], kAmbientSky[1], kAmbientSky[2], 1.0f));
    renderSettings->SetAmbientEquatorColor(ColorRGBAf(kAmbientEquator[0], kAmbientEquator[1], kAmbientEquator[2], 1.0f));
    renderSettings->SetAmbientGroundColor(ColorRGBAf(kAmbientGround[0], kAmbientGround[1], kAmbientGround[2], 1.0f));
    renderSettings->SetAmbientIntensity(1.0f);
    objects.insert(objects.end(), {Entry(renderSettings), Entry(lightmapSettings)});

    Transform* driverTransform = nullptr;
    GameObject* driver = MakeObject("Realtime GI", driverTransform);
    MonoBehaviour* behaviour = demokit::AddBehaviour(*driver, *gScript);

    DemoFileWriter file;
    // The script and shaders share one path, so they share a single external file with index 1.
    // The detail and debug shaders are not declared, as nothing in this level refers to them.
    file.DeclareExternalObject(gScript->GetInstanceID(), kScriptManagerAssets, kScriptLocalID);
    file.DeclareExternalObject(gShader->GetInstanceID(), kScriptManagerAssets, kShaderLocalID);
    file.DeclareExternalObject(gProbeShader->GetInstanceID(), kScriptManagerAssets, kProbeShaderLocalID);
    for (int i = 0; i < 2; ++i)
        file.DeclareExternalObject(gTerrainShaders[i]->GetInstanceID(), kScriptManagerAssets, kTerrainShaderLocalIDs[i]);
    int64_t id = 1;
    // Every object gets its id before the first one is written. References run both ways, for
    // example between a game object and its components, so no writing order would have the targets
    // declared in time.
    for (const LevelObject& o : objects)
        file.DeclareLocalObject(o.object->GetInstanceID(), id++);
    // The driver's three objects follow the list. The list holds 34 objects (camera 3, floor 7,
    // two quads 12, sphere 6, probes 1, light 3, settings 2), so the driver gets 35, its transform
    // 36 and the behaviour 37.
    const int64_t driverID = id, driverTransformID = id + 1, behaviourID = id + 2;
    file.DeclareLocalObject(driver->GetInstanceID(), driverID);
    file.DeclareLocalObject(driverTransform->GetInstanceID(), driverTransformID);
    file.DeclareLocalObject(behaviour->GetInstanceID(), behaviourID);
    // The count starts again at 1 and walks the same list, so each object is written under the id
    // declared for it. Nothing may be added to or moved in the list between the two loops.
    id = 1;
    for (const LevelObject& o : objects)
        o.add(file, id++);
    file.Add(*driver, driverID);
    file.Add(*driverTransform, driverTransformID);
    ScriptFields fields;
    // The light was declared with the list, so this reference is stored as file index 0 and the
    // light's local id.
    fields.giLight = PPtr<Light>(light);
    // The behaviour is added apart from the list because it needs its script type and its managed
    // fields. If that fails, the function returns before the level file is written.
    if (!demokit::AddScriptBehaviour(file, *behaviour, behaviourID, *gScript, "DemoGIRealtime", &fields))
        return false;
    return file.WriteFile(folder + "/level0");
}
}  // namespace demorealtimegi
