/*
 * Builds the data of the deferred rendering demo: shader texts, light volume meshes, small
 * textures and a level written as level0. Flags set beforehand choose the rendering path, HDR and
 * reflections. AddAssets and AddMotionVectorShader create the scripts and shaders and leave them
 * in file-level pointers; the functions that fill the managers and the level refer to them by
 * local id, so they must run afterwards. WriteDeferredLevel makes the scene objects in memory,
 * declares what lives in other files and writes the level at the end.
 */
#include "DemoDeferred.h"
#include "DemoKit.h"

#include "DemoDeferredSettings.h"
#include "DemoFileWriter.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Math/Rotations.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/GraphicsSettings.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/ReflectionProbes.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Renderers/MeshRenderer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/Cubemap.h"
#include "Textures/RenderTexture.h"
#include "Textures/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace demodeferred
{
namespace
{
// The flags are read while texts, settings and the level are made. One changed after AddAssets no
// longer reaches the shader texts already built, though WriteDeferredLevel would still pick its
// cameras' path from it.
bool gDeferredGame = false;
bool gLegacyDeferred = false;
bool gDeferredHDR = false;
bool gDeferredReflections = false;
int gDemoCameraPath = 0;
const char* const kScriptManagerAssets = "globalgamemanagers.assets";
const int64_t kScriptLocalID = 960;
const char* const kScriptName = "DemoDeferredDriver";
// Null until AddAssets runs; AddManagers and WriteDeferredLevel dereference it without a check.
MonoScript* gScript = nullptr;
const int64_t kShowScriptLocalID = 959;
const char* const kShowScriptName = "DemoDeferredShowMotion";
MonoScript* gShowScript = nullptr;
// The lit shader, the forward-only shader, the deferred shading shader, the motion-vector shader, the
// shader that shows the motion texture, the legacy lighting shader and the shadow caster's, in the
// managers' assets, the deferred reflections shader, the depth-normals combine shader, the camera
// depth-normals shader, the shader that shows the depth-normals texture and the monitor screen's.
const int kShaderCount = 12;
const int kCombineShader = 8;
const int kDepthNormalsShader = 9;
const int kMonitorScreenShader = 11;
const int64_t kFirstShaderLocalID = 961;
// AddAssets fills every entry but the motion one, which AddMotionVectorShader fills.
// WriteDeferredLevel takes the instance id of all twelve, so both must have run first. An entry's
// index also fixes its local id, so entries cannot be reordered freely.
Shader* gShaders[kShaderCount] = {};
// The motion-vector shader (entry 3) is in every game, under its own local id.
const int kMotionShader = 3;
const int64_t kMotionShaderLocalID = 958;
// Entry 0 gets 961 and entry 11 gets 972, while entry 3 gets 958; 964, which it would otherwise
// have, stays free.
int64_t ShaderLocalID(int i) { return i == kMotionShader ? kMotionShaderLocalID : kFirstShaderLocalID + i; }

// One glcore sub-program: its keywords (space-separated) and GLSL (with extra defines first).
std::string KeywordList(const char* keywords)
{
    std::string list, word;
    for (const char* c = keywords;; ++c)
    {
        // The terminating zero is handled like a space, so that the last word is flushed too, and
        // only then ends the loop. "SPOT SHADOWS_DEPTH" becomes both words, each in quotes and
        // followed by a space; repeated spaces add nothing because the word is empty by then.
        if (*c == ' ' || *c == 0)
        {
            if (!word.empty())
                list += "\"" + word + "\" ";
            word.clear();
            if (*c == 0)
                break;
        }
        else
            word += *c;
    }
    return list;
}

// The version line has to come first in GLSL, so the defines go between it and the body, and each
// define must end with its own line break. The GLSL is put between quotes as it is, so it must
// hold no double quote. A null keyword leaves out the Keywords block, which makes the plain
// variant.
std::string SubProgram(const char* keyword, const char* defines, const char* glsl)
{
    std::string text = "      SubProgram \"glcore \" {\n";
    if (keyword != nullptr)
        text += "        Keywords { " + KeywordList(keyword) + "}\n";
    return text + "        \"#version 330\n" + defines + glsl + "\"\n      }\n";
}

// The fragment side of a variant carries only its keywords, since the GLSL given to the vertex
// side holds both stages. Every keyword set used for a vertex sub-program is repeated here, so
// that the two lists match.
std::string EmptyFragmentProgram(const char* keyword)
{
    return keyword != nullptr ? "      SubProgram \"glcore \" { Keywords { " + KeywordList(keyword) + "} }\n"
                              : std::string("      SubProgram \"glcore \" { }\n");
}

// The state text is placed before the programs unchanged, so it may hold the pass's name, tags and
// render states over several lines.
std::string Pass(const std::string& state, const std::string& vertexPrograms, const std::string& fragmentPrograms)
{
    return "  Pass {\n    " + state + "\n    Program \"vp\" {\n" + vertexPrograms + "    }\n    Program \"fp\" {\n" + fragmentPrograms + "    }\n  }\n";
}

std::string ShaderText(const char* name, const char* properties, const char* tags, const std::string& passes)
{
    return std::string("Shader \"") + name + "\" {\nProperties { " + properties + " }\nSubShader {\n  Tags { " + tags + " }\n" + passes +
           "}\nFallback Off\n}\n";
}

using demokit::MakeObject;

// Two triangles over the quad's corners, clockwise seen from the front.
Mesh* MakeQuadMesh(const Quad& quad, bool lightmapUVs = false)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName("DeferredQuad");
    Vector3f positions[4], normals[4];
    for (int i = 0; i < 4; ++i)
    {
        positions[i] = Vector3f(quad.corners[i][0], quad.corners[i][1], quad.corners[i][2]);
        normals[i] = Vector3f(quad.normal[0], quad.normal[1], quad.normal[2]);
    }
    const float uvs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    // Both triangles share the diagonal from corner 0 to corner 2, so the corners must be given in
    // turn around the quad. The texture coordinates run (0,0), (0,1), (1,1), (1,0) in the same
    // order.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetUv(0, uvs, 2, 4);
    // The lightmap coordinates cover the full range from 0 to 1, as the first set does; the
    // renderer's tiling-offset places them within the lightmap.
    if (lightmapUVs)
        mesh->SetUv(1, uvs, 2, 4);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}

// A closed mesh around the origin from its vertices and triangles: every triangle turned clockwise seen
// from outside, then every vertex pushed out so that no face comes nearer the origin than 1 (the mesh
// encloses the unit sphere).
Mesh* MakeVolumeMesh(const char* name, std::vector<Vector3f> vertices, std::vector<uint16_t> triangles, bool enclose,
                     const Vector3f& inside = Vector3f(0, 0, 0))
{
    // Starting at 1 means that the scaling below can only enlarge the mesh: one whose faces all
    // lie farther out stays as it is. The vectors are copies, so the caller's vertices and
    // triangles keep their own scale and winding.
    float nearest = 1.0f;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const Vector3f& a = vertices[triangles[t]];
        const Vector3f& b = vertices[triangles[t + 1]];
        const Vector3f& c = vertices[triangles[t + 2]];
        const Vector3f n = Cross(b - a, c - a);
        // The face's centre seen from a point inside the mesh tells which way is out, and a face
        // whose normal points against it gets two of its indices swapped. For the pyramid that
        // point cannot be the origin: the four sides meet in the apex there, so the product would
        // be zero and leave their winding undecided.
        const Vector3f centre = (a + b + c) / 3.0f - inside;
        if (Dot(n, centre) < 0.0f)
            std::swap(triangles[t + 1], triangles[t + 2]);
        const float length = Magnitude(n);
        // The normal's product with a corner, divided by the normal's length, is the distance of
        // the face's plane from the origin. A triangle without area has no plane and is skipped,
        // which also avoids a division by zero.
        if (length > 0.0f)
            nearest = std::min(nearest, std::fabs(Dot(n, a)) / length);
    }
    // Dividing by the smallest distance moves that face out to distance 1. An icosahedron with its
    // corners on the unit sphere has faces at about 0.795, so it grows by a factor of about 1.26.
    // A face through the origin gives 0, and the mesh is then left unscaled.
    if (enclose && nearest > 0.0f)
        for (Vector3f& v : vertices)
            v = v / nearest;
    // Normals point away from the origin; the spot pyramid's apex (the origin itself) takes +z, a
    // normal the shaders may interpolate (a zero-length one would make it NaN).
    std::vector<Vector3f> normals(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
        normals[i] = Magnitude(vertices[i]) > 0.0f ? Normalize(vertices[i]) : Vector3f(0, 0, 1);
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName(name);
    mesh->SetVertices(vertices.data(), vertices.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetIndices(triangles.data(), (uint32_t)triangles.size(), 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}

// The corners are those of three golden rectangles at right angles to each other, moved onto the
// unit sphere. The vertices are appended but the triangles are replaced with indices counted from
// 0, so the vertex list must come in empty. The winding need not be consistent, since
// MakeVolumeMesh turns each face outwards.
void Icosahedron(std::vector<Vector3f>& vertices, std::vector<uint16_t>& triangles)
{
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    const float p[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                            {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (const auto& v : p)
        vertices.push_back(Normalize(Vector3f(v[0], v[1], v[2])));
    triangles = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
                 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
}

// Splits each triangle into four with new vertices at the middles of its edges, so one pass turns
// 12 vertices and 20 triangles into 42 and 80. Indices have 16 bits: after n passes an icosahedron
// has 10 * 4^n + 2 vertices, which is 40962 for six, while seven would need 163842 and wrap round.
void Subdivide(std::vector<Vector3f>& vertices, std::vector<uint16_t>& triangles)
{
    std::map<std::pair<uint16_t, uint16_t>, uint16_t> middles;
    auto middle = [&](uint16_t a, uint16_t b) {
        // The smaller index goes first, so the two triangles on an edge find the same entry
        // whichever way they run along it, and share one vertex.
        const std::pair<uint16_t, uint16_t> key(std::min(a, b), std::max(a, b));
        auto found = middles.find(key);
        if (found != middles.end())
            return found->second;
        // Normalizing lifts the middle of the edge onto the unit sphere; without it the passes
        // would only cut the flat faces into smaller flat pieces.
        vertices.push_back(Normalize(vertices[a] + vertices[b]));
        const uint16_t index = (uint16_t)(vertices.size() - 1);
        middles[key] = index;
        return index;
    };
    std::vector<uint16_t> out;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const uint16_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        const uint16_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
        // Three corner triangles and the middle one, each with the winding of the triangle they
        // replace.
        out.insert(out.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
    triangles.swap(out);
}

// The driver's fields: the wall and the panel it moves, the monitor camera it turns on and the
// screen it brings into view.
struct DriverFields
{
    // The same name as kScriptName, under which WriteDeferredLevel registers the type these fields
    // are written with; keep the two alike.
    static const char* GetTypeString() { return "DemoDeferredDriver"; }
    PPtr<Transform> wall;
    PPtr<Transform> panel;
    PPtr<Camera> monitor;
    PPtr<Transform> screen;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(wall, "wall");
        transfer.Transfer(panel, "panel");
        transfer.Transfer(monitor, "monitor");
        transfer.Transfer(screen, "screen");
    }
};

// The show effect's fields: the material it blits with (the motion's), the depth-normals' that the
// driver gives it for the depth-normals shot, and the monitor camera's target it shows in the last.
struct ShowFields
{
    static const char* GetTypeString() { return "DemoDeferredShowMotion"; }
    PPtr<Material> material;
    PPtr<Material> depthNormals;
    PPtr<RenderTexture> monitor;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(material, "material");
        transfer.Transfer(depthNormals, "depthNormals");
        transfer.Transfer(monitor, "monitor");
    }
};

// A cube map of 4 x 4 texels a face, no mips, bilinear (DemoDeferredSettings.h).
Cubemap* MakeCube(const char* name, const float faces[6][3])
{
    Cubemap* cube = NewObject<Cubemap>();
    cube->Reset();
    cube->SetName(name);
    // The 6 asks for one image a face, which the loop below fills in turn. A null result makes
    // WriteDeferredLevel give up before the level is written.
    if (!cube->InitTexture(kCubeSize, kCubeSize, kTexFormatRGBA32, 0, 6, -1, 0))
        return nullptr;
    for (int f = 0; f < 6; ++f)
    {
        uint8_t* pixels = cube->GetImageData(f);
        for (int y = 0; y < kCubeSize; ++y)
            for (int x = 0; x < kCubeSize; ++x)
            {
                // Rows follow each other without gaps at four bytes a texel: on a 4 x 4 face,
                // texel (2, 1) starts at byte (1 * 4 + 2) * 4 = 24.
                uint8_t* texel = pixels + (size_t(y) * kCubeSize + x) * 4;
                for (int c = 0; c < 3; ++c)
                    texel[c] = CubeTexel(faces[f], c, x, y);
                texel[3] = 255;
            }
    }
    cube->GetSettings().m_FilterMode = 1;
    cube->GetSettings().m_WrapMode = 1;
    return cube;
}

// The spot light's cookie (DemoDeferredSettings.h).
Texture2D* MakeSpotCookie()
{
    Texture2D* cookie = NewObject<Texture2D>();
    cookie->Reset();
    cookie->SetName("DeferredSpotCookie");
    if (!cookie->InitTexture(kSpotCookieSize, kSpotCookieSize, kTexFormatRGBA32, 0, 1, -1, 0))
        return nullptr;
    uint8_t* pixels = cookie->GetImageData();
    for (int y = 0; y < kSpotCookieSize; ++y)
        for (int x = 0; x < kSpotCookieSize; ++x)
        {
            uint8_t* texel = pixels + (size_t(y) * kSpotCookieSize + x) * 4;
            texel[0] = texel[1] = texel[2] = 255;
            // The cookie's pattern is in alpha alone; the colour channels are white throughout, so
            // sampling them shows no shape.
            texel[3] = SpotCookieAlpha(x, y);
        }
    cookie->GetSettings().m_FilterMode = 1;
    cookie->GetSettings().m_WrapMode = 1;
    return cookie;
}

// The panel's RGBM lightmap (usage mode 2): no mips, bilinear, clamped (DemoDeferredSettings.h).
Texture2D* MakePanelLightmap()
{
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    texture->SetName("Lightmap-0_comp_light");
    if (!texture->InitTexture(kPanelLightmapSize, kPanelLightmapSize, kTexFormatRGBA32, 0, 1, -1, 0))
        return nullptr;
    uint8_t* pixels = texture->GetImageData();
    for (int y = 0; y < kPanelLightmapSize; ++y)
        for (int x = 0; x < kPanelLightmapSize; ++x)
            PanelLightmapTexel(x, y, pixels + (size_t(y) * kPanelLightmapSize + x) * 4);
    texture->SetUsageModeNoDirtyNoApply(TextureUsageMode(2));
    texture->GetSettings().m_FilterMode = 1;
    texture->GetSettings().m_WrapMode = 1;
    return texture;
}

// A 4 x 4 white albedo texture (the shader's "white" default is not resolved by name in the player).
Texture2D* MakeWhite()
{
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    texture->SetName("DeferredPanelAlbedo");
    if (!texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0))
        return nullptr;
    // Byte 255 in every channel is opaque white, so one fill over the raw size does for all the
    // texels.
    std::memset(texture->GetImageData(), 255, size_t(texture->GetRawImageDataSize()));
    return texture;
}

void SetColor(Material& material, const float c[3])
{
    material.GetSavedProperties().m_Colors[Tinctor::FastPropertyName("_Color")] = ColorRGBAf(c[0], c[1], c[2], 1.0f);
}
}  // namespace

void SetDeferredGame(bool on) { gDeferredGame = on; }
void SetLegacyDeferred(bool on) { gLegacyDeferred = on; }
void SetDeferredHDR(bool on) { gDeferredHDR = on; }
void SetDeferredReflections(bool on) { gDeferredReflections = on; }
bool IsDeferredGame() { return gDeferredGame; }

// The last call decides: any path but 2 also switches legacy deferred off, even if
// SetLegacyDeferred switched it on before. It has to come before AddAssets, which builds the
// combine shader from that flag.
void SetDemoCameraPath(int path)
{
    gDemoCameraPath = path;
    // The combine shader reads the legacy loop's normals target.
    gLegacyDeferred = path == 2;
}

void SetUpDemoCamera(Camera& camera)
{
    // Path 0 stands for no choice and leaves the camera with the path it has.
    if (gDemoCameraPath != 0)
        camera.SetRenderingPath(gDemoCameraPath);
}

// Adds deferred, pre-pass and motion-vector passes to the Standard shader's text. They go in front
// of the last closing brace that is followed by Fallback, and so behind the passes already in that
// block. Text without this ending, or a run without deferred shaders, comes back unchanged.
std::string WithDeferredPasses(const std::string& standardText)
{
    const size_t end = standardText.rfind("}\nFallback");
    if (!HasDeferredShaders() || end == std::string::npos)
        return standardText;
    // A pass's variants: each keyword set with its defines, the lightmapped ones with the vertex stage
    // that reads the lightmap's coordinates (each variant's text holds both stages).
    struct Variant
    {
        const char* keywords;
        const char* defines;
    };
    const auto pass = [](const char* state, const char* fragment, std::initializer_list<Variant> variants) {
        std::string vertex, fragments;
        for (const Variant& v : variants)
        {
            // Null is tested first because a std::string cannot be made from it. The search finds
            // the word anywhere in the set, so "LIGHTMAP_ON QORVA_HDR_ON" gets the lightmap vertex
            // stage as well.
            const bool lightmapped = v.keywords != nullptr && std::string(v.keywords).find("LIGHTMAP_ON") != std::string::npos;
            vertex += SubProgram(v.keywords, v.defines,
                                 (std::string(lightmapped ? kStandardLightmapVertexGLSL : kStandardPassesVertexGLSL) + fragment).c_str());
            fragments += EmptyFragmentProgram(v.keywords);
        }
        return Pass(state, vertex, fragments);
    };
    // The deferred pass comes in all four combinations of lightmap and HDR, the final pre-pass
    // only with and without the lightmap. Each set needs its defines written out beside it: the
    // keywords only name a variant, and the defines are what changes its GLSL.
    const std::string passes =
        pass("Name \"DEFERRED\"\n    Tags { \"LightMode\" = \"Deferred\" }", kStandardDeferredFragmentGLSL,
             {{nullptr, ""},
              {"QORVA_HDR_ON", "#define DEMO_HDR 1\n"},
              {"LIGHTMAP_ON", "#define DEMO_LIGHTMAP 1\n"},
              {"LIGHTMAP_ON QORVA_HDR_ON", "#define DEMO_LIGHTMAP 1\n#define DEMO_HDR 1\n"}}) +
        pass("Name \"PREPASS\"\n    Tags { \"LightMode\" = \"PrePassBase\" }", kStandardPrePassBaseFragmentGLSL, {{nullptr, ""}}) +
        pass("Name \"PREPASSFINAL\"\n    Tags { \"LightMode\" = \"PrePassFinal\" }", kStandardPrePassFinalFragmentGLSL,
             {{nullptr, ""}, {"LIGHTMAP_ON", "#define DEMO_LIGHTMAP 1\n"}}) +
        Pass("Name \"MOTIONVECTORS\"\n    Tags { \"LightMode\" = \"MotionVectors\" }\n    ZWrite Off", SubProgram(nullptr, "", kObjectMotionGLSL),
             EmptyFragmentProgram(nullptr));
    std::string text = standardText;
    text.insert(end, passes);
    return text;
}

// A camera path alone is enough, without the deferred game, and any path other than 0 counts, not
// just the deferred ones.
bool HasDeferredShaders() { return gDeferredGame || gDemoCameraPath != 0; }

// Creates both scripts and eleven of the twelve shaders and adds them to the managers' assets
// under fixed local ids. It must run after the flags are set and before the functions below that
// refer to those objects.
void AddAssets(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gScript = demokit::AddManagerScript(kScriptName, kScriptLocalID, preload, managerAssets);
    gShowScript = demokit::AddManagerScript(kShowScriptName, kShowScriptLocalID, preload, managerAssets);

    gShaders[0] = NewObject<Shader>();
    gShaders[0]->SetName("DemoDeferredLit");
    // Passes for both loops stand side by side, DEFERRED for the deferred one and PREPASS with
    // PREPASSFINAL for the legacy one, so the same materials serve whichever path the cameras get.
    // Only the first has an HDR variant.
    gShaders[0]->SetScriptDirect(ShaderText("Demo/DeferredLit", "_Color (\"Color\", Color) = (1,1,1,1)", "\"RenderType\" = \"Opaque\"",
                                            Pass("Name \"DEFERRED\"\n    Tags { \"LightMode\" = \"Deferred\" }\n    Cull Off",
                                                 SubProgram(nullptr, "", kDeferredLitGLSL) + SubProgram("QORVA_HDR_ON", "#define DEMO_HDR 1\n", kDeferredLitGLSL),
                                                 EmptyFragmentProgram(nullptr) + EmptyFragmentProgram("QORVA_HDR_ON")) +
                                                Pass("Name \"PREPASS\"\n    Tags { \"LightMode\" = \"PrePassBase\" }\n    Cull Off",
                                                     SubProgram(nullptr, "", kLegacyBaseGLSL), EmptyFragmentProgram(nullptr)) +
                                                Pass("Name \"PREPASSFINAL\"\n    Tags { \"LightMode\" = \"PrePassFinal\" }\n    Cull Off",
                                                     SubProgram(nullptr, "", kLegacyFinalGLSL), EmptyFragmentProgram(nullptr)))
                                     .c_str());
    gShaders[1] = NewObject<Shader>();
    gShaders[1]->SetName("DemoDeferredForwardOnly");
    // The pass carries no LightMode tag, so neither deferred loop finds a pass of its own here and
    // the object is left to forward drawing.
    gShaders[1]->SetScriptDirect(ShaderText("Demo/DeferredForwardOnly", "_Color (\"Color\", Color) = (1,1,1,1)", "\"RenderType\" = \"Opaque\"",
                                            Pass("Cull Off", SubProgram(nullptr, "", kForwardColorGLSL), EmptyFragmentProgram(nullptr)))
                                     .c_str());
    // The light variants: directional, point, spot, shadowed spot and shadowed directional (its
    // shadows collected to screen space), each also with the extra keyword and define given (HDR, or
    // the legacy shader's).
    const auto lightVariants = [](const char* extraKeyword, const char* extraDefine, std::string& vertex, std::string& fragment) {
        // The two arrays run in parallel, so an entry added to one needs its partner in the other
        // and a higher loop count. With QORVA_HDR_ON as the extra keyword, entry 3 gets the
        // keywords SPOT SHADOWS_DEPTH QORVA_HDR_ON and the defines DEMO_HDR, DEMO_SPOT and
        // DEMO_SHADOWS.
        const char* const keywords[5] = {"DIRECTIONAL", "POINT", "SPOT", "SPOT SHADOWS_DEPTH", "DIRECTIONAL SHADOWS_SCREEN"};
        const char* const defines[5] = {"", "#define DEMO_POINT 1\n", "#define DEMO_SPOT 1\n", "#define DEMO_SPOT 1\n#define DEMO_SHADOWS 1\n",
                                        "#define DEMO_SCREEN_SHADOWS 1\n"};
        for (int i = 0; i < 5; ++i)
        {
            const std::string keyword = std::string(keywords[i]) + (extraKeyword != nullptr ? std::string(" ") + extraKeyword : std::string());
            vertex += SubProgram(keyword.c_str(), (std::string(extraDefine) + defines[i]).c_str(), kDeferredLightGLSL);
            fragment += EmptyFragmentProgram(keyword.c_str());
        }
    };
    std::string lightVertex, lightFragment;
    // Both calls append to the same strings, five variants each, so the pass ends up with ten
    // vertex sub-programs and ten matching empty fragment ones.
    lightVariants(nullptr, "", lightVertex, lightFragment);
    lightVariants("QORVA_HDR_ON", "#define DEMO_HDR 1\n", lightVertex, lightFragment);
    const std::string lightPass = Pass("ZWrite Off\n    Blend [_SrcBlend] [_DstBlend]", lightVertex, lightFragment);
    // Touches only pixels whose stencil value has the masked bits set: with the default of 128, a
    // value of 192 masks to 128 and passes, while 64 masks to 0 and is skipped.
    const std::string finalPass =
        Pass("ZTest Always ZWrite Off Cull Off\n    Stencil { Ref [_StencilNonBackground] ReadMask [_StencilNonBackground] Comp Equal Pass Keep }",
             SubProgram(nullptr, "", kDeferredFinalGLSL), EmptyFragmentProgram(nullptr));
    gShaders[2] = NewObject<Shader>();
    gShaders[2]->SetName("Internal-DeferredShading");
    // The light pass is pass 0 and the final one pass 1; keep that order. The light pass takes its
    // blend factors from the properties, which default to 1 and 1.
    gShaders[2]->SetScriptDirect(ShaderText("Hidden/Internal-DeferredShading",
                                            "_LightTexture0 (\"\", any) = \"\" {} _LightTextureB0 (\"\", 2D) = \"\" {} "
                                            "_SrcBlend (\"\", Float) = 1 _DstBlend (\"\", Float) = 1 _StencilNonBackground (\"\", Float) = 128",
                                            "", lightPass + finalPass)
                                     .c_str());
    gShaders[4] = NewObject<Shader>();
    gShaders[4]->SetName("DemoShowMotion");
    gShaders[4]->SetScriptDirect(ShaderText("Hidden/DemoShowMotion", "_MainTex (\"\", 2D) = \"white\" {}", "",
                                            Pass("ZTest Always ZWrite Off Cull Off", SubProgram(nullptr, "", kShowMotionGLSL), EmptyFragmentProgram(nullptr)))
                                     .c_str());
    // The legacy deferred lighting shader: its lights with their own blending (pass 0 multiplies the
    // low-dynamic-range encoding, pass 1 adds in HDR).
    std::string legacyPrograms, legacyFragments;
    // No HDR keyword set is made here, since HDR is told apart by the pass and not by a keyword.
    // The strings are new ones because those above already hold the deferred shader's variants,
    // which would otherwise end up in this shader too.
    lightVariants(nullptr, "#define DEMO_LEGACY 1\n", legacyPrograms, legacyFragments);
    gShaders[5] = NewObject<Shader>();
    gShaders[5]->SetName("Internal-PrePassLighting");
    gShaders[5]->SetScriptDirect(ShaderText("Hidden/Internal-PrePassLighting", "_LightTexture0 (\"\", any) = \"\" {} _LightTextureB0 (\"\", 2D) = \"\" {}", "",
                                            Pass("ZWrite Off\n    Blend DstColor Zero", legacyPrograms, legacyFragments) +
                                                Pass("ZWrite Off\n    Blend One One", legacyPrograms, legacyFragments))
                                     .c_str());
    gShaders[6] = NewObject<Shader>();
    gShaders[6]->SetName("DemoDeferredCaster");
    gShaders[6]->SetScriptDirect(ShaderText("Demo/DeferredCaster", "", "\"RenderType\" = \"Opaque\"",
                                            Pass("Name \"ShadowCaster\"\n    Tags { \"LightMode\" = \"ShadowCaster\" }\n    Cull Off",
                                                 SubProgram(nullptr, "", demoglsl::kDepthOnlyGLSL), EmptyFragmentProgram(nullptr)))
                                     .c_str());
    gShaders[7] = NewObject<Shader>();
    gShaders[7]->SetName("Internal-DeferredReflections");
    // Two passes in a fixed order, the reflection one and then the combining one. Only the second
    // has an HDR variant, and it switches the depth test and culling off, so neither can hold back
    // what it draws.
    gShaders[7]->SetScriptDirect(
        ShaderText("Hidden/Internal-DeferredReflections", "_SrcBlend (\"\", Float) = 1 _DstBlend (\"\", Float) = 0", "",
                   Pass("ZWrite Off\n    Blend [_SrcBlend] [_DstBlend]", SubProgram(nullptr, "", kDeferredReflectionGLSL), EmptyFragmentProgram(nullptr)) +
                       Pass("ZTest Always ZWrite Off Cull Off\n    Blend [_SrcBlend] [_DstBlend]",
                            SubProgram(nullptr, "", kReflectionCombineGLSL) + SubProgram("QORVA_HDR_ON", "#define DEMO_HDR 1\n", kReflectionCombineGLSL),
                            EmptyFragmentProgram(nullptr) + EmptyFragmentProgram("QORVA_HDR_ON")))
            .c_str());
    gShaders[kCombineShader] = NewObject<Shader>();
    gShaders[kCombineShader]->SetName("Internal-CombineDepthNormals");
    // The legacy choice is built in as a define and not as a keyword, so it cannot change once the
    // assets are made; gLegacyDeferred must have its final value by now.
    gShaders[kCombineShader]->SetScriptDirect(
        ShaderText("Hidden/Internal-CombineDepthNormals", "", "",
                   Pass("ZTest Always ZWrite Off Cull Off", SubProgram(nullptr, gLegacyDeferred ? "#define DEMO_LEGACY 1\n" : "", kCombineDepthNormalsGLSL),
                        EmptyFragmentProgram(nullptr)))
            .c_str());
    gShaders[kDepthNormalsShader] = NewObject<Shader>();
    gShaders[kDepthNormalsShader]->SetName("Internal-DepthNormalsTexture");
    gShaders[kDepthNormalsShader]->SetScriptDirect(ShaderText("Hidden/Internal-DepthNormalsTexture", "", "\"RenderType\" = \"Opaque\"",
                                                              Pass("", SubProgram(nullptr, "", kDepthNormalsGLSL), EmptyFragmentProgram(nullptr)))
                                                       .c_str());
    gShaders[10] = NewObject<Shader>();
    gShaders[10]->SetName("DemoShowDepthNormals");
    gShaders[10]->SetScriptDirect(ShaderText("Hidden/DemoShowDepthNormals", "_MainTex (\"\", 2D) = \"white\" {}", "",
                                             Pass("ZTest Always ZWrite Off Cull Off", SubProgram(nullptr, "", kShowCameraDepthNormalsGLSL),
                                                  EmptyFragmentProgram(nullptr)))
                                      .c_str());
    gShaders[kMonitorScreenShader] = NewObject<Shader>();
    gShaders[kMonitorScreenShader]->SetName("DemoMonitorScreen");
    gShaders[kMonitorScreenShader]->SetScriptDirect(ShaderText("Demo/MonitorScreen", "_MainTex (\"\", 2D) = \"white\" {}", "\"RenderType\" = \"Opaque\"",
                                                               Pass("Cull Off", SubProgram(nullptr, "", kMonitorScreenGLSL), EmptyFragmentProgram(nullptr)))
                                                        .c_str());
    // The motion entry is left out because AddMotionVectorShader adds it under its own id, and it
    // may still be null at this point.
    for (int i = 0; i < kShaderCount; ++i)
        if (i != kMotionShader)
        {
            managerAssets.DeclareLocalObject(gShaders[i]->GetInstanceID(), ShaderLocalID(i));
            managerAssets.Add(*gShaders[i], ShaderLocalID(i));
        }
}

// Runs the text through the given function, which must not be null, before storing it. Pass 0
// draws the motion of objects; passes 1 and 2 are the same camera pass twice, so either index
// draws the same. It also sets the entry that SetMotionVectorShader and WriteDeferredLevel rely
// on.
void AddMotionVectorShader(DemoFileWriter& managerAssets, std::string (*withLegacyPrograms)(const std::string&))
{
    const std::string objectPass =
        Pass("Tags { \"LightMode\" = \"MotionVectors\" }\n    ZWrite Off Cull Off", SubProgram(nullptr, "", kObjectMotionGLSL), EmptyFragmentProgram(nullptr));
    const std::string cameraPass = Pass("ZTest Always ZWrite Off Cull Off", SubProgram(nullptr, "", kCameraMotionGLSL), EmptyFragmentProgram(nullptr));
    Shader* shader = NewObject<Shader>();
    shader->SetName("Internal-MotionVectors");
    shader->SetScriptDirect(withLegacyPrograms(ShaderText("Hidden/Internal-MotionVectors", "", "", objectPass + cameraPass + cameraPass)).c_str());
    gShaders[kMotionShader] = shader;
    managerAssets.DeclareLocalObject(shader->GetInstanceID(), kMotionShaderLocalID);
    managerAssets.Add(*shader, kMotionShaderLocalID);
}

// Tells the managers' file where the shader lives, so that the reference made by
// SetMotionVectorShader can point into the other file. AddMotionVectorShader must have run.
void AddMotionVectorManagers(DemoFileWriter& managers)
{
    managers.DeclareExternalObject(gShaders[kMotionShader]->GetInstanceID(), kScriptManagerAssets, kMotionShaderLocalID);
}

void SetMotionVectorShader(GraphicsSettings& graphics) { graphics.SetCustomShader(kBuiltinShaderMotionVectors, gShaders[kMotionShader]); }

// Lists both scripts as runtime scripts and declares the shaders that GraphicsSettings and the
// script mapper refer to. The motion shader has a function of its own for this, and the remaining
// ones are reached through materials in the level, which declares them itself.
void AddManagers(MonoManager& mono, DemoFileWriter& managers)
{
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(gScript->GetInstanceID());
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(gShowScript->GetInstanceID());
    managers.DeclareExternalObject(gScript->GetInstanceID(), kScriptManagerAssets, kScriptLocalID);
    managers.DeclareExternalObject(gShowScript->GetInstanceID(), kScriptManagerAssets, kShowScriptLocalID);
    // The first id plus the index agrees with ShaderLocalID here, as only entry 3 is moved
    // elsewhere.
    managers.DeclareExternalObject(gShaders[2]->GetInstanceID(), kScriptManagerAssets, kFirstShaderLocalID + 2);
    managers.DeclareExternalObject(gShaders[5]->GetInstanceID(), kScriptManagerAssets, kFirstShaderLocalID + 5);
    // Declared whether or not reflections are on; SetBuiltinShaders decides if it is referred to.
    managers.DeclareExternalObject(gShaders[7]->GetInstanceID(), kScriptManagerAssets, kFirstShaderLocalID + 7);
    for (int i : {kCombineShader, kDepthNormalsShader})
        managers.DeclareExternalObject(gShaders[i]->GetInstanceID(), kScriptManagerAssets, ShaderLocalID(i));
}

void AddShaderNames(ScriptMapper& mapper)
{
    // The combine shader is registered by name, unlike the shaders that SetBuiltinShaders and
    // SetMotionVectorShader put into GraphicsSettings.
    mapper.AddBuiltinShader("Hidden/Internal-CombineDepthNormals", gShaders[kCombineShader]->GetInstanceID());
}

void SetBuiltinShaders(GraphicsSettings& graphics)
{
    graphics.SetCustomShader(kBuiltinShaderDeferredShading, gShaders[2]);
    graphics.SetCustomShader(kBuiltinShaderLegacyDeferredLighting, gShaders[5]);
    // Without the flag the setting keeps what GraphicsSettings already held, and
    // WriteDeferredLevel makes no probes and no default cube either.
    if (gDeferredReflections)
        graphics.SetCustomShader(kBuiltinShaderDeferredReflections, gShaders[7]);
    graphics.SetCustomShader(kBuiltinShaderDepthNormals, gShaders[kDepthNormalsShader]);
}

void AddBuiltinResources(DemoFileWriter& file)
{
    std::vector<Vector3f> vertices;
    std::vector<uint16_t> triangles;
    Icosahedron(vertices, triangles);
    // Written before Subdivide replaces the shared vectors. MakeVolumeMesh works on copies, so the
    // subdivision starts from corners on the unit sphere and not from the enlarged mesh.
    file.Add(*MakeVolumeMesh("icosahedron", vertices, triangles, true), 10212);
    for (int i = 0; i < kIcosphereSubdivisions; ++i)
        Subdivide(vertices, triangles);
    file.Add(*MakeVolumeMesh("icosphere", vertices, triangles, true), 10211);
    // The spot pyramid: its apex at the origin, its square base at z = 1 around the unit circle.
    const std::vector<Vector3f> pyramid = {Vector3f(0, 0, 0), Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)};
    // Four triangles around the apex and two for the base; their winding is settled by
    // MakeVolumeMesh.
    const std::vector<uint16_t> sides = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 3, 2, 1, 4, 3};
    // Enclosing is off because the pyramid must keep its apex at the origin and its base at z = 1.
    // The point (0, 0, 0.75) lies on the axis between the two and on none of the faces, so it can
    // tell inside from outside.
    Mesh* spot = MakeVolumeMesh("pyramid", pyramid, sides, false, Vector3f(0, 0, 0.75f));
    file.Add(*spot, 10213);
}

// Makes every object first, collects them in one list, then declares the outside references and
// writes the file in one go. AddAssets and AddMotionVectorShader must have run, and the Standard
// shader must be stored under standardLocalID in managerAssets. It returns false if a texture
// cannot be made, the script types cannot be added or the file cannot be written; in the first two
// cases it stops before the file is written.
bool WriteDeferredLevel(const std::string& folder, Shader& standardShader, int64_t standardLocalID, const char* managerAssets)
{
    Transform* viewTransform = nullptr;
    GameObject* view = MakeObject("Main Camera", viewTransform);
    viewTransform->SetLocalPosition(Vector3f(kCameraPosition[0], kCameraPosition[1], kCameraPosition[2]));
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(kClearColor[0], kClearColor[1], kClearColor[2], 1.0f));
    camera->SetFov(kFieldOfView);
    camera->SetNear(kNear);
    camera->SetFar(kFar);
    // 2 is the legacy path and 3 the deferred one. The monitor camera below makes the same choice,
    // so both views go through the same loop.
    camera->SetRenderingPath(gLegacyDeferred ? 2 : 3);
    camera->SetHDR(gDeferredHDR);
    GameObject::AddComponentInternal(*view, camera);
    MonoBehaviour* show = demokit::AddBehaviour(*view, *gShowScript);
    show->SetEnabled(false);  // enabled by the driver for the motion shot
    MonoBehaviour* driver = demokit::AddBehaviour(*view, *gScript);

    demokit::LevelObjects objects;
    // An object drawn with one material: its game object, transform, mesh filter and renderer, added
    // with the mesh and the material.
    const auto addMeshObject = [&](const char* name, Mesh* mesh, Material* material, Transform*& transform) {
        // The transform goes back through the reference parameter, as some callers need it for a
        // later move or for the driver's fields; the returned renderer is for shadow, motion and
        // lightmap settings.
        GameObject* go = MakeObject(name, transform);
        return objects.AddMeshObject(go, transform, mesh, material);
    };
    objects.Add(view, viewTransform, camera);
    // The order fixes the numbers the callback at the end receives: the show effect is behaviour 0
    // and the driver 1. Swapping these two lines would write each one's fields to the other.
    objects.AddBehaviour(show);
    objects.AddBehaviour(driver);
    // The monitor camera: the main camera's first view on the same path (without HDR), into a render
    // texture of the picture's size (bilinear), all but the monitor screen's layer; off until the driver
    // turns it on for the monitor shot.
    Transform* monitorTransform = nullptr;
    GameObject* monitorView = MakeObject("Monitor Camera", monitorTransform);
    monitorTransform->SetLocalPosition(Vector3f(kCameraPosition[0], kCameraPosition[1], kCameraPosition[2]));
    RenderTexture* monitorTarget = NewObject<RenderTexture>();
    monitorTarget->Reset();
    monitorTarget->SetName("DeferredMonitor");
    monitorTarget->SetWidth(kPictureWidth);
    monitorTarget->SetHeight(kPictureHeight);
    monitorTarget->SetDepthFormat(kDepthFormat24);
    monitorTarget->GetSettings().m_FilterMode = 1;
    Camera* monitor = NewObject<Camera>();
    monitor->Reset();
    monitor->SetClearFlags(Camera::kSolidColor);
    monitor->SetBackgroundColor(ColorRGBAf(kClearColor[0], kClearColor[1], kClearColor[2], 1.0f));
    monitor->SetFov(kFieldOfView);
    monitor->SetNear(kNear);
    monitor->SetFar(kFar);
    monitor->SetRenderingPath(gLegacyDeferred ? 2 : 3);
    // A negative depth puts this camera ahead of one at depth 0, so that its target is filled
    // before the picture that shows it is drawn.
    monitor->SetDepth(-1.0f);
    // Clears one bit of a full mask: for a layer 8 it would give 0xFFFFFEFF. The screen shows this
    // camera's own target, so without the mask the camera could draw a surface that samples the
    // texture being drawn to.
    monitor->SetCullingMask(~(1u << kMonitorScreenLayer));
    GameObject::AddComponentInternal(*monitorView, monitor);
    monitor->SetTargetTexture(monitorTarget);
    monitor->SetEnabled(false);
    objects.Add(monitorView, monitorTransform, monitor, monitorTarget);
    // The monitor screen: the monitor's target on a quad the main camera draws forward, behind the
    // camera until the driver brings it into view.
    Transform* screenTransform = nullptr;
    {
        Mesh* mesh = MakeQuadMesh(kMonitorScreen);
        mesh->SetName("DeferredMonitorScreen");
        Material* material = NewObject<Material>();
        material->SetName("Monitor Screen");
        material->SetShader(gShaders[kMonitorScreenShader]);
        QorvaTexEnv picture;
        picture.m_Texture = PPtr<Texture>(monitorTarget);
        material->GetSavedProperties().m_TexEnvs[Tinctor::FastPropertyName("_MainTex")] = picture;
        MeshRenderer* renderer = addMeshObject("Monitor Screen", mesh, material, screenTransform);
        renderer->SetShadowCastingMode(kShadowCastingOff);
        // Must be the layer that the monitor camera's mask leaves out.
        renderer->GetGameObject().SetLayer(kMonitorScreenLayer);
        screenTransform->SetLocalPosition(Vector3f(kMonitorScreenAway[0], kMonitorScreenAway[1], kMonitorScreenAway[2]));
    }
    // No renderer uses this material or the depth-normals one after it, only the show script's
    // fields do, so both are added by hand to be written with the level.
    Material* showMaterial = NewObject<Material>();
    showMaterial->SetName("DeferredShowMotion");
    showMaterial->SetShader(gShaders[4]);
    objects.Add(showMaterial);
    Material* showDepthNormals = NewObject<Material>();
    showDepthNormals->SetName("DeferredShowDepthNormals");
    showDepthNormals->SetShader(gShaders[10]);
    objects.Add(showDepthNormals);
    Transform* wallTransform = nullptr;

    // The two arrays are read by the same index, and the loop gives entries 0 and 1 the lit shader
    // and entry 2 the forward-only one. A quad put in before the last would shift that choice.
    const Quad* quads[3] = {&kGround, &kWall, &kForwardQuad};
    const char* names[3] = {"Ground", "Wall", "Forward Quad"};
    for (int i = 0; i < 3; ++i)
    {
        Mesh* mesh = MakeQuadMesh(*quads[i]);
        Material* material = NewObject<Material>();
        material->SetName(names[i]);
        material->SetShader(i < 2 ? gShaders[0] : gShaders[1]);
        SetColor(*material, quads[i]->color);
        Transform* transform = nullptr;
        MeshRenderer* renderer = addMeshObject(names[i], mesh, material, transform);
        // The driver moves the wall, so its transform has to outlive the loop for the fields
        // written at the end.
        if (quads[i] == &kWall)
            wallTransform = transform;
        renderer->SetMotionVectors(true);
        renderer->SetShadowCastingMode(kShadowCastingOff);   // only the caster quad casts
    }

    // The lightmapped panel: the demo's Standard shader, lightmap 0 with its tiling-offset.
    Transform* panelTransform = nullptr;
    Texture2D* panelLightmap = MakePanelLightmap();
    Texture2D* white = MakeWhite();
    if (panelLightmap == nullptr || white == nullptr)
        return false;
    {
        // The second argument adds the lightmap coordinates; without them the tiling-offset set
        // below would have nothing to work on.
        Mesh* mesh = MakeQuadMesh(kPanel, true);
        mesh->SetName("DeferredPanel");
        Material* material = NewObject<Material>();
        material->SetName("Lightmapped Panel");
        material->SetShader(&standardShader);
        SetColor(*material, kPanel.color);
        QorvaTexEnv albedo;
        albedo.m_Texture = PPtr<Texture>(white);
        material->GetSavedProperties().m_TexEnvs[Tinctor::FastPropertyName("_MainTex")] = albedo;
        MeshRenderer* renderer = addMeshObject("Lightmapped Panel", mesh, material, panelTransform);
        renderer->SetMotionVectors(true);
        renderer->SetShadowCastingMode(kShadowCastingOff);
        // Index 0 is the single entry given to the lightmap settings further down, and the
        // tiling-offset then picks the panel's part of that texture.
        renderer->SetLightmapIndexInt(0, kStaticLightmap);
        renderer->SetLightmapST(Vector4f(kPanelLightmapST[0], kPanelLightmapST[1], kPanelLightmapST[2], kPanelLightmapST[3]), kStaticLightmap);
        objects.Add(panelLightmap, white);
    }

    // The sun, then the point lights.
    {
        Transform* transform = nullptr;
        GameObject* go = MakeObject("Sun", transform);
        // A light shines along its local +z, so the rotation turns +z into the sun's direction.
        // The direction is normalized here, so the setting need not have unit length.
        transform->SetLocalRotation(FromToRotation(Vector3f(0, 0, 1), Normalize(Vector3f(kSunForward[0], kSunForward[1], kSunForward[2]))));
        Light* light = NewObject<Light>();
        light->Reset();
        GameObject::AddComponentInternal(*go, light);
        light->SetType(kLightDirectional);
        light->SetColor(ColorRGBAf(kSunColor[0], kSunColor[1], kSunColor[2], 1.0f));
        light->SetIntensity(1.0f);
        light->SetShadowType(1);
        light->SetShadowStrength(kSunShadowStrength);
        light->SetShadowCustomResolution(kSunShadowResolution);
        objects.Add(go, transform, light);
    }
    // The two real-time point lights, the mixed light (drawn, but only onto objects neither lightmapped
    // nor probe lit) and the baked-only light (not a real-time light at all): lightmapping mode and
    // baked index (-1: none).
    struct PointSetup
    {
        const PointLight* light;
        const char* name;
        int lightmapping;
        int bakedIndex;
    };
    const PointSetup points[4] = {{&kInsideLight, "Inside Light", 4, -1},
                                  {&kNearLight, "Near Light", 4, -1},
                                  {&kMixedLight, "Mixed Light", 1, 0},
                                  {&kBakedLight, "Baked Light", 2, 1}};
    for (const PointSetup& setup : points)
    {
        const PointLight* point = setup.light;
        Transform* transform = nullptr;
        GameObject* go = MakeObject(setup.name, transform);
        transform->SetLocalPosition(Vector3f(point->position[0], point->position[1], point->position[2]));
        Light* light = NewObject<Light>();
        light->Reset();
        GameObject::AddComponentInternal(*go, light);
        light->SetType(kLightPoint);
        light->SetRange(point->range);
        light->SetColor(ColorRGBAf(point->color[0], point->color[1], point->color[2], 1.0f));
        light->SetIntensity(1.0f);
        // Entries with -1 skip this and keep the lightmapping that Reset gave them. The mixed
        // light gets mode 1 with index 0 and the baked one mode 2 with index 1, so the two indices
        // stay distinct.
        if (setup.bakedIndex >= 0)
        {
            light->SetLightmapping(setup.lightmapping);
            light->SetBakedIndex(setup.bakedIndex);
        }
        objects.Add(go, transform, light);
    }
    // The shadowed spot light and the quad that only casts its shadow.
    {
        Transform* transform = nullptr;
        GameObject* go = MakeObject("Spot Light", transform);
        transform->SetLocalPosition(Vector3f(kSpotPosition[0], kSpotPosition[1], kSpotPosition[2]));
        // Turning +z into -y points the spot straight down.
        transform->SetLocalRotation(FromToRotation(Vector3f(0, 0, 1), Vector3f(0, -1, 0)));
        Light* light = NewObject<Light>();
        light->Reset();
        GameObject::AddComponentInternal(*go, light);
        light->SetType(kLightSpot);
        light->SetRange(kSpotRange);
        light->SetSpotAngle(kSpotAngle);
        light->SetColor(ColorRGBAf(kSpotColor[0], kSpotColor[1], kSpotColor[2], 1.0f));
        light->SetIntensity(1.0f);
        light->SetShadowType(1);
        light->SetShadowStrength(1.0f);
        light->SetShadowCustomResolution(kSpotShadowResolution);
        light->SetShadowNearPlane(kSpotShadowNearPlane);
        Texture2D* cookie = MakeSpotCookie();
        if (cookie == nullptr)
            return false;
        light->SetCookie(cookie);
        // The light only refers to the cookie, so the texture is added along with it to be in the
        // same file.
        objects.Add(go, transform, light, cookie);

        Transform* casterTransform = nullptr;
        Mesh* mesh = MakeQuadMesh(kCasterQuad);
        Material* material = NewObject<Material>();
        material->SetName("Shadow Caster");
        material->SetShader(gShaders[6]);
        // The material's shader has a ShadowCaster pass and no other, and this mode limits the
        // quad to shadow maps, so it darkens the spot's light without being seen itself.
        addMeshObject("Shadow Caster", mesh, material, casterTransform)->SetShadowCastingMode(kShadowCastingShadowsOnly);
    }
    // The reflections: the default reflection's cube map and two custom probes with their own.
    Cubemap* defaultReflection = nullptr;
    // With reflections off the pointer stays null, which the render settings below test before
    // they ask for a custom reflection.
    if (gDeferredReflections)
    {
        defaultReflection = MakeCube("DefaultReflection", kDefaultReflectionFaces);
        if (defaultReflection == nullptr)
            return false;
        objects.Add(defaultReflection);
        // Both names are picked by comparing the address with the large probe, so a third setup in
        // this list would be named like the small one.
        for (const ProbeSetup* setup : {&kLargeProbe, &kSmallProbe})
        {
            Cubemap* cube = MakeCube(setup == &kLargeProbe ? "LargeProbeCube" : "SmallProbeCube", setup->faceColors);
            if (cube == nullptr)
                return false;
            Transform* transform = nullptr;
            GameObject* go = MakeObject(setup == &kLargeProbe ? "Large Probe" : "Small Probe", transform);
            transform->SetLocalPosition(Vector3f(setup->centre[0], setup->centre[1], setup->centre[2]));
            ReflectionProbe* probe = NewObject<ReflectionProbe>();
            probe->Reset();
            GameObject::AddComponentInternal(*go, probe);
            probe->SetMode(kReflectionProbeCustom);
            // The probe takes the cube by instance id and not by pointer; adding the cube below
            // puts the object behind that id into the level.
            probe->SetCustomBakedTexture(cube->GetInstanceID());
            probe->SetBoxSize(Vector3f(setup->size[0], setup->size[1], setup->size[2]));
            probe->SetBlendDistance(setup->blendDistance);
            probe->SetImportance(1);
            objects.Add(go, transform, probe, cube);
        }
    }
    RenderSettings* renderSettings = NewObject<RenderSettings>();
    renderSettings->Reset();
    renderSettings->SetAmbientSkyColor(ColorRGBAf(kAmbient[0], kAmbient[1], kAmbient[2], 1.0f));
    if (defaultReflection != nullptr)
    {
        // The mode and the custom cube belong together; without reflections both are left as Reset
        // made them.
        renderSettings->SetDefaultReflectionMode(1);
        renderSettings->SetCustomReflection(defaultReflection);
    }
    objects.Add(renderSettings);
    LightmapSettings* lightmapSettings = NewObject<LightmapSettings>();
    lightmapSettings->Reset();
    LightmapData lightmapEntry;
    lightmapEntry.m_Lightmap = PPtr<Texture2D>(panelLightmap);
    // One entry, which thereby becomes lightmap 0, the index set on the panel's renderer.
    lightmapSettings->SetLightmaps(&lightmapEntry, 1);
    lightmapSettings->SetLightmapsMode(0);
    objects.Add(lightmapSettings);

    DemoFileWriter file;
    // What lives in other files is declared before the objects are written, so that pointers to it
    // can be stored as a file and a local id.
    file.DeclareExternalObject(gScript->GetInstanceID(), kScriptManagerAssets, kScriptLocalID);
    file.DeclareExternalObject(gShowScript->GetInstanceID(), kScriptManagerAssets, kShowScriptLocalID);
    file.DeclareExternalObject(standardShader.GetInstanceID(), managerAssets, standardLocalID);
    // Declares all twelve, whether a material here uses them or not, so a material can take
    // another one without a change to this list. No entry may be null by now.
    for (int i = 0; i < kShaderCount; ++i)
        file.DeclareExternalObject(gShaders[i]->GetInstanceID(), kScriptManagerAssets, ShaderLocalID(i));
    // Both arrays put the show script first and the driver second, so types[0] and types[1] follow
    // the behaviours' numbers in the callback below.
    MonoScript* const scripts[2] = {gShowScript, gScript};
    const char* const classes[2] = {kShowScriptName, kScriptName};
    int16_t types[2];
    if (!demokit::AddScriptTypes(file, scripts, classes, 2, types))
        return false;
    // The show script's behaviour comes first, then the driver's.
    objects.Write(file, [&](int behaviour, int64_t id) {
        // Any number but 0 falls through to the driver, so a third behaviour would need a branch
        // of its own, or it would write the driver a second time.
        if (behaviour == 0)
        {
            ShowFields fields;
            fields.material = PPtr<Material>(showMaterial);
            fields.depthNormals = PPtr<Material>(showDepthNormals);
            fields.monitor = PPtr<RenderTexture>(monitorTarget);
            file.AddScriptComponent(*show, id, types[0], &fields);
            return true;
        }
        DriverFields fields;
        fields.wall = PPtr<Transform>(wallTransform);
        fields.panel = PPtr<Transform>(panelTransform);
        fields.monitor = PPtr<Camera>(monitor);
        fields.screen = PPtr<Transform>(screenTransform);
        file.AddScriptComponent(*driver, id, types[1], &fields);
        return true;
    });
    return file.WriteFile(folder + "/level0");
}
}  // namespace demodeferred
