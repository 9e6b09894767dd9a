#pragma once
// The demo's drawn scene as plain data: the camera, the lights, the environment (ambient, fog,
// skybox, halos), the meshes (positions, normals, texture coordinates, indices), the texture with
// its mips, the GLSL text of the lit shader and the drawn objects with their transforms and material values. The demo tool builds the game's engine
// objects from it and can write it to a file ("DemoGame --scene-description <file>"), which the
// tests' plain GL program reads to draw the same scene without the engine. Standard C++ only.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace demoscene
{
struct MeshData
{
    std::string name;
    std::vector<float> positions;  // x y z per vertex
    std::vector<float> normals;    // x y z per vertex
    std::vector<float> uvs;        // u v per vertex
    std::vector<uint16_t> indices;  // triangles, clockwise seen from the front
};

struct TextureData
{
    std::string name;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mipCount = 0;
    std::vector<uint8_t> rgba;  // the whole mip chain, level 0 first, rows from the bottom
};

struct ObjectData
{
    std::string name;
    std::string materialName;
    uint32_t mesh = 0;  // index into the meshes
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};  // quaternion x y z w
    float scale[3] = {1, 1, 1};
    float color[4] = {1, 1, 1, 1};     // the material's "_Color"
    float textureST[4] = {1, 1, 0, 0};  // the material's "_MainTex" scale (xy) and offset (zw)
    float spinDegreesPerSecond = 0;     // about the local y axis, by the spinner script
};

struct CameraData
{
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    float fieldOfView = 60;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000;
    float background[4] = {0, 0, 0, 0};
};

struct LightData
{
    bool present = false;
    float rotation[4] = {0, 0, 0, 1};  // a directional light shines along its local +z
    float color[4] = {1, 1, 1, 1};
    float intensity = 1;
};

// A point light drawn per pixel in the additive pass.
struct PointLightData
{
    bool present = false;
    float position[3] = {0, 0, 0};
    float range = 10;
    float color[4] = {1, 1, 1, 1};
    float intensity = 1;
    bool drawHalo = false;  // a halo of the light's range times the halo strength around it
};

// The scene's environment: the three-colour gradient ambient the lit passes read
// ("qorva_AmbientSky", "qorva_AmbientEquator", "qorva_AmbientGround"), exponential squared fog
// ("qorva_FogParams" from the density, "qorva_FogColor"), the skybox the camera clears with (its
// shader's GLSL and its three colours "_SkyColor", "_HorizonColor", "_GroundColor") and the halo
// shader's GLSL with the scene's halo strength. Colours as authored (the game is in gamma space).
struct EnvironmentData
{
    float ambientSky[4] = {0, 0, 0, 1};
    float ambientEquator[4] = {0, 0, 0, 1};
    float ambientGround[4] = {0, 0, 0, 1};
    bool fog = false;
    float fogColor[4] = {0, 0, 0, 1};
    float fogDensity = 0;
    bool skybox = false;
    std::string skyboxGLSL;
    float skyColor[4] = {0, 0, 0, 1};
    float horizonColor[4] = {0, 0, 0, 1};
    float groundColor[4] = {0, 0, 0, 1};
    std::string haloGLSL;
    float haloStrength = 0.5f;
};

// The main light's shadows: the quality level's shadow distance (within the camera's far plane)
// and near plane offset, the light's map size, depth bias and strength. Every object casts and
// receives them.
struct ShadowData
{
    bool present = false;
    float distance = 0;
    int32_t mapSize = 0;
    float bias = 0;
    float strength = 1;
    float nearPlaneOffset = 0;
    int32_t cascades = 1;                          // 1, 2 or 4 (screen-space shadows only)
    float cascadeSplits[3] = {1.0f / 3.0f, 0, 0};  // the inner split fractions (2: the first; 4: all three)
};

// A GUI texture drawn by the main camera's GUI layer over its finished image: the scene's texture
// in the rectangle its transform and pixel inset give (viewport position, scale, then pixels), with
// the nine-slice borders and the tint; smaller local z first. Drawn with the GUI shader's GLSL,
// "2 * tint * texture", blended by alpha, without depth.
struct GUITextureData
{
    std::string name;
    float position[3] = {0, 0, 0};
    float scale[2] = {1, 1};
    float pixelInset[4] = {0, 0, 0, 0};
    int32_t borders[4] = {0, 0, 0, 0};  // left, right, top, bottom
    float color[4] = {0.5f, 0.5f, 0.5f, 0.5f};
};

// A mesh bent by two bones, drawn by the game's skinned mesh renderer: the mesh at rest in the
// first bone's space, each vertex's weight of the second bone (the first takes the rest), the
// first bone's world place (it carries the renderer, whose root bone it is), the second bone's
// place under it, and how fast the demo's script turns the second bone about its own z axis.
// Drawn with the lit shader like the other objects, casting and receiving shadows.
struct SkinnedObjectData
{
    std::string name;
    std::string materialName;
    uint32_t mesh = 0;  // index into the meshes
    std::vector<float> secondBoneWeights;  // one a vertex
    float rootPosition[3] = {0, 0, 0};
    float rootRotation[4] = {0, 0, 0, 1};
    float jointPosition[3] = {0, 1, 0};  // the second bone's local position
    float bendDegreesPerSecond = 0;
    float color[4] = {1, 1, 1, 1};
    float textureST[4] = {1, 1, 0, 0};
};

// A real-time reflection probe and the mirror objects that reflect it. The probe captures the
// scene's skybox only (its culling mask holds no layer) from its position into a cube map of its
// resolution, clipped at its near and far planes; each mirror object draws with the mirror GLSL,
// which reflects the view direction ("_WorldSpaceCameraPos" to the pixel) about the normal into
// the probe's cube map ("qorva_SpecCube0", mip 0) scaled by "qorva_SpecCube0_HDR".x, the probe's
// intensity. Mirrors are opaque, unlit, unfogged, and neither cast nor receive shadows.
struct ReflectionProbeData
{
    bool present = false;
    float position[3] = {0, 0, 0};
    float boxSize[3] = {10, 10, 10};
    int32_t resolution = 128;
    float nearClip = 0.3f;
    float farClip = 1000;
    float intensity = 1;
    std::string mirrorShaderName;
    std::string mirrorGLSL;
    std::vector<ObjectData> mirrors;
};

struct SceneData
{
    CameraData camera;
    LightData light;
    PointLightData pointLight;
    std::string shaderName;
    std::string shaderGLSL;  // both stages, in "#ifdef VERTEX" and "#ifdef FRAGMENT" blocks
    std::string shaderAddGLSL;  // the additive pass's, likewise (blended one-one, no depth writes)
    std::string shaderShadowedGLSL;  // the base pass's variant that samples the main light's shadow map
    std::string shadowCasterGLSL;    // the shadow caster pass's
    ShadowData shadows;
    EnvironmentData environment;
    TextureData texture;     // the one texture every material samples as "_MainTex"
    std::vector<MeshData> meshes;
    std::vector<ObjectData> objects;
    int32_t captureFramerate = 0;  // what the spinner sets with "-frames"
    std::vector<GUITextureData> guiTextures;
    std::string guiGLSL;
    // The see-through objects: drawn after the opaque ones and the skybox, farthest from the camera
    // first (distance to the centre of their world bounds), blended by their colour's alpha
    // (source alpha, one minus source alpha) without depth writes, with the transparent shader's
    // GLSL; they neither cast nor receive shadows.
    std::string transparentShaderName;
    std::string transparentGLSL;
    std::vector<ObjectData> transparentObjects;
    // With cascaded shadow maps the main light's map is collected to a screen-size texture by this
    // full-screen pass (both stages) over the camera's depth texture, which the opaque objects'
    // shadow caster passes draw first; the shadowed base pass then reads that texture at its pixel.
    std::string screenSpaceShadowsGLSL;
    std::vector<SkinnedObjectData> skinnedObjects;
    ReflectionProbeData probe;
};

// A little-endian binary form: a magic, then the fields in declaration order; strings and arrays
// carry a 32-bit count first.
class DescriptionWriter
{
public:
    explicit DescriptionWriter(std::FILE* file) : m_File(file) {}
    void Bytes(const void* data, size_t size) { m_Ok = m_Ok && std::fwrite(data, 1, size, m_File) == size; }
    void U32(uint32_t v) { Bytes(&v, 4); }
    void F32(const float* v, size_t n) { Bytes(v, n * 4); }
    void Str(const std::string& s) { U32(static_cast<uint32_t>(s.size())); Bytes(s.data(), s.size()); }
    template<class T> void Vec(const std::vector<T>& v) { U32(static_cast<uint32_t>(v.size())); Bytes(v.data(), v.size() * sizeof(T)); }
    bool Ok() const { return m_Ok; }

private:
    std::FILE* m_File;
    bool m_Ok = true;
};

class DescriptionReader
{
public:
    explicit DescriptionReader(std::FILE* file) : m_File(file) {}
    void Bytes(void* data, size_t size) { m_Ok = m_Ok && std::fread(data, 1, size, m_File) == size; }
    uint32_t U32() { uint32_t v = 0; Bytes(&v, 4); return v; }
    void F32(float* v, size_t n) { Bytes(v, n * 4); }
    // Counts are bounded so that a damaged file cannot ask for gigabytes.
    uint32_t Count()
    {
        const uint32_t n = U32();
        if (n > (64u << 20))
            m_Ok = false;
        return m_Ok ? n : 0;
    }
    std::string Str() { std::string s(Count(), '\0'); Bytes(s.data(), s.size()); return s; }
    template<class T> void Vec(std::vector<T>& v) { v.resize(Count()); Bytes(v.data(), v.size() * sizeof(T)); }
    bool Ok() const { return m_Ok; }

private:
    std::FILE* m_File;
    bool m_Ok = true;
};

constexpr char kDescriptionMagic[8] = {'Q', 'D', 'E', 'M', 'O', 'S', 'C', '9'};

inline void WriteObjects(DescriptionWriter& w, const std::vector<ObjectData>& objects)
{
    w.U32(static_cast<uint32_t>(objects.size()));
    for (const ObjectData& object : objects)
    {
        w.Str(object.name);
        w.Str(object.materialName);
        w.U32(object.mesh);
        w.F32(object.position, 3);
        w.F32(object.rotation, 4);
        w.F32(object.scale, 3);
        w.F32(object.color, 4);
        w.F32(object.textureST, 4);
        w.F32(&object.spinDegreesPerSecond, 1);
    }
}

// False when an object names a mesh the description does not hold.
inline bool ReadObjects(DescriptionReader& r, size_t meshCount, std::vector<ObjectData>& objects)
{
    bool ok = true;
    objects.resize(r.Count());
    for (ObjectData& object : objects)
    {
        object.name = r.Str();
        object.materialName = r.Str();
        object.mesh = r.U32();
        r.F32(object.position, 3);
        r.F32(object.rotation, 4);
        r.F32(object.scale, 3);
        r.F32(object.color, 4);
        r.F32(object.textureST, 4);
        r.F32(&object.spinDegreesPerSecond, 1);
        ok = ok && object.mesh < meshCount;
    }
    return ok;
}

inline bool WriteSceneDescription(const SceneData& scene, const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    DescriptionWriter w(file);
    w.Bytes(kDescriptionMagic, 8);
    w.F32(scene.camera.position, 3);
    w.F32(scene.camera.rotation, 4);
    w.F32(&scene.camera.fieldOfView, 1);
    w.F32(&scene.camera.nearClip, 1);
    w.F32(&scene.camera.farClip, 1);
    w.F32(scene.camera.background, 4);
    w.U32(scene.light.present ? 1 : 0);
    w.F32(scene.light.rotation, 4);
    w.F32(scene.light.color, 4);
    w.F32(&scene.light.intensity, 1);
    w.Str(scene.shaderName);
    w.Str(scene.shaderGLSL);
    w.Str(scene.texture.name);
    w.U32(scene.texture.width);
    w.U32(scene.texture.height);
    w.U32(scene.texture.mipCount);
    w.Vec(scene.texture.rgba);
    w.U32(static_cast<uint32_t>(scene.meshes.size()));
    for (const MeshData& mesh : scene.meshes)
    {
        w.Str(mesh.name);
        w.Vec(mesh.positions);
        w.Vec(mesh.normals);
        w.Vec(mesh.uvs);
        w.Vec(mesh.indices);
    }
    WriteObjects(w, scene.objects);
    w.U32(static_cast<uint32_t>(scene.captureFramerate));
    w.U32(scene.pointLight.present ? 1 : 0);
    w.F32(scene.pointLight.position, 3);
    w.F32(&scene.pointLight.range, 1);
    w.F32(scene.pointLight.color, 4);
    w.F32(&scene.pointLight.intensity, 1);
    w.Str(scene.shaderAddGLSL);
    w.Str(scene.shaderShadowedGLSL);
    w.Str(scene.shadowCasterGLSL);
    w.U32(scene.shadows.present ? 1 : 0);
    w.F32(&scene.shadows.distance, 1);
    w.U32(static_cast<uint32_t>(scene.shadows.mapSize));
    w.F32(&scene.shadows.bias, 1);
    w.F32(&scene.shadows.strength, 1);
    w.F32(&scene.shadows.nearPlaneOffset, 1);
    w.U32(scene.pointLight.drawHalo ? 1 : 0);
    const EnvironmentData& e = scene.environment;
    w.F32(e.ambientSky, 4);
    w.F32(e.ambientEquator, 4);
    w.F32(e.ambientGround, 4);
    w.U32(e.fog ? 1 : 0);
    w.F32(e.fogColor, 4);
    w.F32(&e.fogDensity, 1);
    w.U32(e.skybox ? 1 : 0);
    w.Str(e.skyboxGLSL);
    w.F32(e.skyColor, 4);
    w.F32(e.horizonColor, 4);
    w.F32(e.groundColor, 4);
    w.Str(e.haloGLSL);
    w.F32(&e.haloStrength, 1);
    w.U32(static_cast<uint32_t>(scene.guiTextures.size()));
    for (const GUITextureData& gui : scene.guiTextures)
    {
        w.Str(gui.name);
        w.F32(gui.position, 3);
        w.F32(gui.scale, 2);
        w.F32(gui.pixelInset, 4);
        w.Bytes(gui.borders, sizeof(gui.borders));
        w.F32(gui.color, 4);
    }
    w.Str(scene.guiGLSL);
    w.Str(scene.transparentShaderName);
    w.Str(scene.transparentGLSL);
    WriteObjects(w, scene.transparentObjects);
    w.Str(scene.screenSpaceShadowsGLSL);
    w.U32(static_cast<uint32_t>(scene.shadows.cascades));
    w.F32(scene.shadows.cascadeSplits, 3);
    w.U32(static_cast<uint32_t>(scene.skinnedObjects.size()));
    for (const SkinnedObjectData& skinned : scene.skinnedObjects)
    {
        w.Str(skinned.name);
        w.Str(skinned.materialName);
        w.U32(skinned.mesh);
        w.Vec(skinned.secondBoneWeights);
        w.F32(skinned.rootPosition, 3);
        w.F32(skinned.rootRotation, 4);
        w.F32(skinned.jointPosition, 3);
        w.F32(&skinned.bendDegreesPerSecond, 1);
        w.F32(skinned.color, 4);
        w.F32(skinned.textureST, 4);
    }
    const ReflectionProbeData& probe = scene.probe;
    w.U32(probe.present ? 1 : 0);
    w.F32(probe.position, 3);
    w.F32(probe.boxSize, 3);
    w.U32(static_cast<uint32_t>(probe.resolution));
    w.F32(&probe.nearClip, 1);
    w.F32(&probe.farClip, 1);
    w.F32(&probe.intensity, 1);
    w.Str(probe.mirrorShaderName);
    w.Str(probe.mirrorGLSL);
    WriteObjects(w, probe.mirrors);
    const bool ok = w.Ok();
    return std::fclose(file) == 0 && ok;
}

// False for a missing, short or damaged file, or one whose references do not agree.
inline bool ReadSceneDescription(const std::string& path, SceneData& scene)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    DescriptionReader r(file);
    char magic[8] = {};
    r.Bytes(magic, 8);
    bool ok = r.Ok() && std::memcmp(magic, kDescriptionMagic, 8) == 0;
    r.F32(scene.camera.position, 3);
    r.F32(scene.camera.rotation, 4);
    r.F32(&scene.camera.fieldOfView, 1);
    r.F32(&scene.camera.nearClip, 1);
    r.F32(&scene.camera.farClip, 1);
    r.F32(scene.camera.background, 4);
    scene.light.present = r.U32() != 0;
    r.F32(scene.light.rotation, 4);
    r.F32(scene.light.color, 4);
    r.F32(&scene.light.intensity, 1);
    scene.shaderName = r.Str();
    scene.shaderGLSL = r.Str();
    scene.texture.name = r.Str();
    scene.texture.width = r.U32();
    scene.texture.height = r.U32();
    scene.texture.mipCount = r.U32();
    r.Vec(scene.texture.rgba);
    scene.meshes.resize(r.Count());
    for (MeshData& mesh : scene.meshes)
    {
        mesh.name = r.Str();
        r.Vec(mesh.positions);
        r.Vec(mesh.normals);
        r.Vec(mesh.uvs);
        r.Vec(mesh.indices);
        const size_t vertices = mesh.positions.size() / 3;
        ok = ok && mesh.normals.size() == vertices * 3 && mesh.uvs.size() == vertices * 2;
        for (uint16_t index : mesh.indices)
            ok = ok && index < vertices;
    }
    ok = ReadObjects(r, scene.meshes.size(), scene.objects) && ok;
    scene.captureFramerate = static_cast<int32_t>(r.U32());
    scene.pointLight.present = r.U32() != 0;
    r.F32(scene.pointLight.position, 3);
    r.F32(&scene.pointLight.range, 1);
    r.F32(scene.pointLight.color, 4);
    r.F32(&scene.pointLight.intensity, 1);
    scene.shaderAddGLSL = r.Str();
    scene.shaderShadowedGLSL = r.Str();
    scene.shadowCasterGLSL = r.Str();
    scene.shadows.present = r.U32() != 0;
    r.F32(&scene.shadows.distance, 1);
    scene.shadows.mapSize = static_cast<int32_t>(r.U32());
    r.F32(&scene.shadows.bias, 1);
    r.F32(&scene.shadows.strength, 1);
    r.F32(&scene.shadows.nearPlaneOffset, 1);
    scene.pointLight.drawHalo = r.U32() != 0;
    EnvironmentData& e = scene.environment;
    r.F32(e.ambientSky, 4);
    r.F32(e.ambientEquator, 4);
    r.F32(e.ambientGround, 4);
    e.fog = r.U32() != 0;
    r.F32(e.fogColor, 4);
    r.F32(&e.fogDensity, 1);
    e.skybox = r.U32() != 0;
    e.skyboxGLSL = r.Str();
    r.F32(e.skyColor, 4);
    r.F32(e.horizonColor, 4);
    r.F32(e.groundColor, 4);
    e.haloGLSL = r.Str();
    r.F32(&e.haloStrength, 1);
    scene.guiTextures.resize(r.Count());
    for (GUITextureData& gui : scene.guiTextures)
    {
        gui.name = r.Str();
        r.F32(gui.position, 3);
        r.F32(gui.scale, 2);
        r.F32(gui.pixelInset, 4);
        r.Bytes(gui.borders, sizeof(gui.borders));
        r.F32(gui.color, 4);
    }
    scene.guiGLSL = r.Str();
    scene.transparentShaderName = r.Str();
    scene.transparentGLSL = r.Str();
    ok = ReadObjects(r, scene.meshes.size(), scene.transparentObjects) && ok;
    scene.screenSpaceShadowsGLSL = r.Str();
    scene.shadows.cascades = static_cast<int32_t>(r.U32());
    r.F32(scene.shadows.cascadeSplits, 3);
    scene.skinnedObjects.resize(r.Count());
    for (SkinnedObjectData& skinned : scene.skinnedObjects)
    {
        skinned.name = r.Str();
        skinned.materialName = r.Str();
        skinned.mesh = r.U32();
        r.Vec(skinned.secondBoneWeights);
        r.F32(skinned.rootPosition, 3);
        r.F32(skinned.rootRotation, 4);
        r.F32(skinned.jointPosition, 3);
        r.F32(&skinned.bendDegreesPerSecond, 1);
        r.F32(skinned.color, 4);
        r.F32(skinned.textureST, 4);
        ok = ok && skinned.mesh < scene.meshes.size() &&
             skinned.secondBoneWeights.size() == scene.meshes[skinned.mesh].positions.size() / 3;
    }
    ReflectionProbeData& probe = scene.probe;
    probe.present = r.U32() != 0;
    r.F32(probe.position, 3);
    r.F32(probe.boxSize, 3);
    probe.resolution = static_cast<int32_t>(r.U32());
    r.F32(&probe.nearClip, 1);
    r.F32(&probe.farClip, 1);
    r.F32(&probe.intensity, 1);
    probe.mirrorShaderName = r.Str();
    probe.mirrorGLSL = r.Str();
    ok = ReadObjects(r, scene.meshes.size(), probe.mirrors) && ok;
    ok = ok && probe.resolution >= 16 && probe.resolution <= 2048;
    ok = ok && r.Ok() && scene.shadows.mapSize >= 0 && scene.shadows.mapSize <= 8192;
    std::fclose(file);
    return ok;
}
}  // namespace demoscene
