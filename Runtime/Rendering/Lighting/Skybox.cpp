/*
 * Draws the sky around a camera and builds the geometry for it. DrawSkybox sets the world and
 * projection matrices, writes the light values that sky shaders read, then picks six cube faces or
 * a sphere from the material's shader. Both paths bind a pass first and then draw from a vertex
 * buffer that is built on first use and shared between cameras through gBuffers.
 * ReleaseSkyboxBuffers empties that state, after which the next draw builds its buffer again. The
 * sphere's vertex count is stored beside its buffer, so the buffer has to be fetched before the
 * count is read.
 */
#include "Rendering/Lighting/Skybox.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Meshes/VertexData.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Serialization/TransferRedirects.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderPass.h"

#include <cmath>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(Skybox, "Skybox", false, false)

Skybox::Skybox(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
Skybox::~Skybox() {}

namespace
{
// Runs as the initialize callback that RegisterSkyboxClass hands over, so the class and its
// transfer redirects are registered together.
void RegisterSkyboxEntry()
{
    Skybox::RegisterClassA();
    RegisterTransferRedirects<Skybox>();
}

// All four bytes are 255, so the colour reads the same whatever channel order the device uses.
const uint32_t kWhite = 0xFFFFFFFFu;

// Vertex buffers kept between draws. A null pointer means not built yet, and sphereVertexCount is
// only meaningful together with the sphere buffer.
struct SkyboxBuffers
{
    GfxBuffer* cube = nullptr;
    GfxBuffer* sphere = nullptr;
    int sphereVertexCount = 0;
};
SkyboxBuffers gBuffers;
int gReflectionProbeCaptures = 0;

// Goes through memcpy because reading an integer through a float pointer would break the aliasing
// rules.
float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The vector must not be zero, because its length is the divisor. The callers here pass points of
// the unit sphere or midpoints of short edges between them, which stay well away from the centre.
Vector3f Normalized(const Vector3f& v) { return v / Magnitude(v); }

struct Triangle
{
    Vector3f a, b, c;
};

// Cuts a triangle into four at its edge midpoints and pushes the midpoints out to the unit sphere,
// so each round follows the sphere more closely. The corner order of all four pieces keeps the
// winding of the input.
void SubdivideSkyboxTriangle(const Triangle& t, std::vector<Triangle>& out)
{
    const Vector3f mab = Normalized((t.a + t.b) * 0.5f);
    const Vector3f mbc = Normalized((t.b + t.c) * 0.5f);
    const Vector3f mca = Normalized((t.c + t.a) * 0.5f);
    out.push_back({t.a, mab, mca});
    out.push_back({mab, t.b, mbc});
    out.push_back({mbc, mca, mab});
    out.push_back({t.c, mca, mbc});
}

// Cuts a triangle into three by halving its two steeper edges and leaving the flattest one whole,
// which adds rows in height without adding columns around the horizon. P becomes the corner
// opposite the flattest edge Q-R. With heights K 0, L 0 and M 0.2, the edge K-L has difference 0,
// so P is M. On a tie for the smallest difference, the last branch takes M-K as the flat edge.
// Each assignment is a rotation of K, L, M, so the winding is kept.
void SplitSkyboxHorizonTriangle(const Triangle& t, std::vector<Triangle>& out)
{
    const Vector3f& K = t.a;
    const Vector3f& L = t.b;
    const Vector3f& M = t.c;
    const float dKL = std::fabs(L.y - K.y);
    const float dLM = std::fabs(L.y - M.y);
    const float dMK = std::fabs(M.y - K.y);
    Vector3f P, Q, R;
    if (dLM > dKL && dMK > dKL)
    {
        P = M;
        Q = K;
        R = L;
    }
    else if (dKL > dLM && dMK > dLM)
    {
        P = K;
        Q = L;
        R = M;
    }
    else
    {
        P = L;
        Q = M;
        R = K;
    }
    const Vector3f m1 = Normalized((Q + P) * 0.5f);
    const Vector3f m2 = Normalized((R + P) * 0.5f);
    out.push_back({P, m1, m2});
    // Below the tip P, m1, m2 remains the quad m1, Q, R, m2. It is cut along its shorter diagonal,
    // which avoids needlessly thin triangles.
    if (SqrMagnitude(m2 - Q) > SqrMagnitude(m1 - R))
    {
        out.push_back({m1, Q, R});
        out.push_back({m2, m1, R});
    }
    else
    {
        out.push_back({m2, m1, Q});
        out.push_back({m2, Q, R});
    }
}

// The offsets must match SkyboxCubeVertex: three floats fill bytes 0 to 11, the colour 12 to 15,
// and the texture coordinate starts at 16. The cleared remainder leaves the other channels unused.
VertexChannelsLayout CubeLayout()
{
    VertexChannelsLayout layout;
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = {0, 16, kVertexFormatFloat, 2};
    return layout;
}

// SkyboxSphereVertex differs from the cube vertex only in its third texture coordinate, so only
// that channel is replaced.
VertexChannelsLayout SphereLayout()
{
    VertexChannelsLayout layout = CubeLayout();
    layout.channels[kShaderChannelTexCoord0] = {0, 16, kVertexFormatFloat, 3};
    return layout;
}

// Takes the pointer by reference so that the new buffer lands in gBuffers. The data is uploaded
// only when a buffer is created; a live buffer comes back untouched and the passed data is
// ignored. A buffer whose data was lost is deleted first and then made anew.
GfxBuffer* EnsureBuffer(GfxDevice& device, GfxBuffer*& buffer, const void* data, size_t bytes)
{
    if (buffer != nullptr && buffer->IsDataLost())
    {
        device.DeleteBuffer(buffer);
        buffer = nullptr;
    }
    if (buffer == nullptr)
    {
        buffer = device.CreateVertexBuffer();
        // The vertices are built on the stack or in a local vector, so the device copies them (flag
        // 0): a threaded device would otherwise read them after they are gone (flag 1 hands the
        // worker the pointer).
        if (buffer != nullptr)
            device.UpdateBuffer(buffer, 0, 0, bytes, data, 0);
    }
    return buffer;
}

// The early return saves building the 36 vertices on each draw. The same lost-data test is made
// again in EnsureBuffer, which then does the replacing.
GfxBuffer* GetSkyboxCubeVertexBuffer(GfxDevice& device)
{
    if (gBuffers.cube != nullptr && !gBuffers.cube->IsDataLost())
        return gBuffers.cube;
    SkyboxCubeVertex vertices[36];
    BuildSkyboxCubeVertices(vertices);
    return EnsureBuffer(device, gBuffers.cube, vertices, sizeof(vertices));
}

GfxBuffer* GetSkyboxSphereVertexBuffer(GfxDevice& device)
{
    if (gBuffers.sphere != nullptr && !gBuffers.sphere->IsDataLost())
        return gBuffers.sphere;
    std::vector<SkyboxSphereVertex> vertices;
    BuildSkyboxSphereVertices(vertices);
    // Stored before the upload, since DrawSkyboxSphere reads the count right after this call.
    gBuffers.sphereVertexCount = (int)vertices.size();
    return EnsureBuffer(device, gBuffers.sphere, vertices.data(), vertices.size() * sizeof(SkyboxSphereVertex));
}

// Finds the sub-shader whose passes are to be drawn. The shader is written to outShader even when
// the result is null. A non-null result implies a non-null material, shader and runtime shader,
// and callers rely on that instead of testing them again.
Tinctor::SubShader* ActiveSubShader(Material* material, Shader** outShader)
{
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    *outShader = shader;
    Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->subShaders.empty())
        return nullptr;
    // The active index can lie outside the list, so it is checked before it is used.
    const int active = runtime->activeSubShader;
    if (active < 0 || active >= (int)runtime->subShaders.size())
        return nullptr;
    return runtime->subShaders[(size_t)active];
}

// Looks through all sub-shaders and not just the active one, so a lit pass in an inactive
// sub-shader also rules out the cube.
bool ShaderHasLitPass(Shader* shader)
{
    Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr)
        return false;
    for (const Tinctor::SubShader* sub : runtime->subShaders)
        for (const Tinctor::Pass* pass : sub->passes)
            if (IsLitLightMode(pass->lightMode))
                return true;
    return false;
}

// Draws without an index buffer, hence the null first argument. The range is cleared first so that
// the fields not set here are zero.
void DrawFromBuffer(GfxDevice& device, GfxBuffer* buffer, uint32_t stride, const VertexChannelsLayout& layout, uint32_t first, uint32_t count,
                    const ChannelAssigns& channels)
{
    VertexStreamSource stream = {buffer, stride};
    DrawBuffersRange range;
    std::memset(&range, 0, sizeof(range));
    range.topology = kPrimitiveTriangles;
    range.firstVertex = first;
    range.vertexCount = count;
    range.instanceCount = 1;
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels);
}

// A name that is not a built-in vector is skipped without an error.
void SetVector(BuiltinShaderParamValues& values, const char* name, float x, float y, float z, float w)
{
    int index = -1;
    if (FindBuiltinVectorParam(name, &index) && index >= 0)
        values.SetVectorParam(index, x, y, z, w);
}
}  // namespace

void RegisterSkyboxClass() { RegisterInitializeClassCallback(kClassIDSkybox, RegisterSkyboxEntry, nullptr, nullptr, nullptr); }

// Returns a reference so that callers can change the count in place. Any value other than zero
// makes SetupSkyboxLighting write a black light colour.
int& GetReflectionProbeCaptureCounter() { return gReflectionProbeCaptures; }

// Writes six vertices per face, with face f starting at vertex 6 * f, which DrawSkyboxCubeFace
// depends on. The face order is +Z, -Z, +X, -X, +Y, -Y, and since a face is drawn with the pass of
// the same index, reordering the table would put textures on the wrong sides.
void BuildSkyboxCubeVertices(SkyboxCubeVertex out[36])
{
    // Per face: the four corners with their texture coordinates; two triangles 1-2-3 and 1-3-4.
    static const float kCorners[6][4][3] = {
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},     {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
        {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},     {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},     {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    };
    static const float kUV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (int face = 0; face < 6; ++face)
        for (int k = 0; k < 6; ++k)
        {
            // For face 2 and k 4 the corner is 2, so out[16] becomes position (1, -1, -1) with
            // texture coordinate (1, 0).
            const int corner = kOrder[k];
            SkyboxCubeVertex& v = out[face * 6 + k];
            v.x = kCorners[face][corner][0];
            v.y = kCorners[face][corner][1];
            v.z = kCorners[face][corner][2];
            v.color = kWhite;
            v.u = kUV[corner][0];
            v.v = kUV[corner][1];
        }
}

// Starts from an octahedron, refines it evenly, then adds rows near the horizon. Replaces whatever
// the vector held.
void BuildSkyboxSphereVertices(std::vector<SkyboxSphereVertex>& out)
{
    const Vector3f up(0, 1, 0), down(0, -1, 0), px(1, 0, 0), nx(-1, 0, 0), pz(0, 0, 1), nz(0, 0, -1);
    std::vector<Triangle> triangles = {{up, nz, px}, {up, px, pz}, {up, pz, nx}, {up, nx, nz},
                                       {down, px, nz}, {down, pz, px}, {down, nx, pz}, {down, nz, nx}};
    std::vector<Triangle> next;
    // Each step turns one triangle into four, so the count goes 8, 32, 128, 512.
    for (int step = 0; step < 3; ++step)
    {
        next.clear();
        for (const Triangle& t : triangles)
            SubdivideSkyboxTriangle(t, next);
        triangles.swap(next);
    }
    // Only triangles that lie wholly within the band around the horizon are split. The second
    // round tests the results of the first, so pieces within 0.25 of the horizon are split again,
    // and one triangle can end up as nine.
    for (float threshold : {0.5f, 0.25f})
    {
        next.clear();
        for (const Triangle& t : triangles)
        {
            const float highest = std::max(std::fabs(t.a.y), std::max(std::fabs(t.b.y), std::fabs(t.c.y)));
            if (highest > threshold)
                next.push_back(t);
            else
                SplitSkyboxHorizonTriangle(t, next);
        }
        triangles.swap(next);
    }
    out.clear();
    out.reserve(triangles.size() * 3);
    for (const Triangle& t : triangles)
        for (const Vector3f* p : {&t.a, &t.b, &t.c})
        {
            // The unit direction serves as both position and texture coordinate, so a cube map can
            // be sampled with it directly. Vertices are not shared between triangles, which is why
            // three are reserved for each.
            const Vector3f n = Normalized(*p);
            out.push_back({n.x, n.y, n.z, kWhite, n.x, n.y, n.z});
        }
}

// Zero until the sphere buffer has been requested once, and zero again after ReleaseSkyboxBuffers.
int GetSkyboxSphereVertexCount() { return gBuffers.sphereVertexCount; }

void ReleaseSkyboxBuffers()
{
    // Without a device the buffers went with it.
    if (GfxDevice* device = GetGfxDevice())
    {
        if (gBuffers.cube != nullptr)
            device->DeleteBuffer(gBuffers.cube);
        if (gBuffers.sphere != nullptr)
            device->DeleteBuffer(gBuffers.sphere);
    }
    // Must follow the deletes. It clears the pointers and the count together, so that a later draw
    // does not use a deleted buffer.
    gBuffers = SkyboxBuffers();
}

// A disabled Skybox component, or one without a material, does not hide the sky: the search goes
// on to the render settings.
Material* FindSkyboxMaterial(const Camera& camera)
{
    if (const GameObject* go = camera.GetGameObjectPtr())
        if (Skybox* skybox = static_cast<Skybox*>(go->QueryComponentImplementation(kClassIDSkybox)))
            if (skybox->GetEnabled())
                if (Material* material = skybox->GetMaterial())
                    return material;
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

bool IsLitLightMode(int mode)
{
    return mode == Tinctor::kLightModeVertex || mode == Tinctor::kLightModeForwardBase || mode == Tinctor::kLightModeForwardAdd ||
           mode == Tinctor::kLightModePrepassBase || mode == Tinctor::kLightModePrepassFinal;
}

// Forward add and the prepass modes count as lit in IsLitLightMode but are not drawn here, so such
// passes are skipped on the sphere.
bool IsSkyboxSpherePassMode(int mode)
{
    return mode == Tinctor::kLightModeAlways || mode == Tinctor::kLightModeVertex || mode == Tinctor::kLightModeForwardBase;
}

// Six unlit passes give the cube. Six passes with a lit one among them, or five unlit ones, give
// the sphere.
bool SkyboxDrawsAsCube(int passCount, bool shaderHasLitPass) { return passCount == 6 && !shaderHasLitPass; }

bool UsesSkyboxCube(Material* material)
{
    Shader* shader = nullptr;
    Tinctor::SubShader* sub = ActiveSubShader(material, &shader);
    // The test of sub comes first because it also guarantees that material is not null.
    return sub != nullptr && SkyboxDrawsAsCube(material->GetPassCount(), ShaderHasLitPass(shader));
}

void CalculateSkyboxTransforms(const Camera& camera, Matrix4x4f& world, Matrix4x4f& projection)
{
    Matrix4x4f translate, scale;
    translate.SetTranslate(camera.GetPosition());
    // A far distance of 1000 gives a scale of 10000. The geometry then lies beyond the ordinary
    // far plane, which only works because the projection below has no finite one.
    const float size = 10.0f * camera.GetFar();
    scale.SetScale(Vector3f(size, size, size));
    MultiplyMatrices4x4(translate, scale, world);
    // The near plane is pulled in to a hundredth, for example from 0.3 to 0.003.
    const float n = camera.GetNear() * 0.01f;
    if (camera.GetOrthographic())
        projection.SetIdentity();
    else
        camera.GetSkyboxProjectionMatrix(n, projection);
    // An infinite far plane: the scaled geometry lands just short of the far depth.
    projection.Get(2, 2) = FloatFromBits(0xBF7FFFEFu);
    projection.Get(3, 2) = -1.0f;
    // With these entries a perspective point at distance d gets a depth of about 0.999999 - 2n / d
    // after the divide. At d = n that is -1, and for a growing d it approaches 0.999999 without
    // reaching 1, so the sky is not clipped at the far end.
    projection.Get(2, 3) = n * FloatFromBits(0xBFFFFFF8u);
}

// The view matrix is not touched, so the device must already hold the camera's. The projection
// goes in before the combined matrix is updated.
void SetupSkyboxTransforms(const Camera& camera)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    Matrix4x4f world, projection;
    CalculateSkyboxTransforms(camera, world, projection);
    device->SetProjectionMatrix(projection);
    device->UpdateViewProjectionMatrix();
    device->SetWorldMatrix(world);
}

void SetupSkyboxLighting()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    const RenderSettings* settings = GetRenderSettingsPtr();
    Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    if (sun != nullptr)
    {
        // The direction towards the sun.
        const Vector3f d = sun->GetLightData().m_LocalToWorld.MultiplyVector3(Vector3f(0, 0, -1));
        SetVector(values, "_WorldSpaceLightPos0", d.x, d.y, d.z, 0.0f);
    }
    else
        SetVector(values, "_WorldSpaceLightPos0", 0, 0, -1, 0);
    // During a reflection probe capture only the colour turns black. The sun's direction above
    // stays as it is.
    if (sun != nullptr && GetReflectionProbeCaptureCounter() == 0)
    {
        const ColorRGBAf& c = sun->GetLightData().m_VertexParams.color;
        SetVector(values, "_LightColor0", c.r, c.g, c.b, c.a);
    }
    else
        SetVector(values, "_LightColor0", 0, 0, 0, 0);
    // No vertex lights and no ambient light for the sky.
    for (int i = 0; i < 8; ++i)
        values.SetVectorParam(kShaderVecLightColor0 + i, 0, 0, 0, 0);
    SetVector(values, "qorva_VertexLightParams", 0, 0, 0, 0);
    for (const char* name : {"qorva_SHAr", "qorva_SHAg", "qorva_SHAb", "qorva_SHBr", "qorva_SHBg", "qorva_SHBb", "qorva_SHC"})
        SetVector(values, name, 0, 0, 0, 0);
}

// Does nothing for a face without a usable pass, so the other faces are still drawn. The pass is
// bound first because it supplies the channels that the draw call needs.
void DrawSkyboxCubeFace(Material* material, int face)
{
    GfxDevice* device = GetGfxDevice();
    Shader* shader = nullptr;
    Tinctor::SubShader* sub = ActiveSubShader(material, &shader);
    if (device == nullptr || sub == nullptr || face < 0 || face >= (int)sub->passes.size())
        return;
    Tinctor::Pass* pass = sub->passes[(size_t)face];
    if (pass == nullptr || pass->isBroken)
        return;
    const ChannelAssigns* channels = material->SetPassFast(pass, GetDefaultPassContext(), shader, face);
    if (channels == nullptr)
        return;
    GfxBuffer* buffer = GetSkyboxCubeVertexBuffer(*device);
    if (buffer != nullptr)
        DrawFromBuffer(*device, buffer, sizeof(SkyboxCubeVertex), CubeLayout(), (uint32_t)(6 * face), 6, *channels);
}

// Draws the whole sphere once for each matching pass, in pass order, so later passes land on top
// of earlier ones. A broken or unusable pass is skipped without ending the loop.
void DrawSkyboxSphere(Material* material)
{
    GfxDevice* device = GetGfxDevice();
    Shader* shader = nullptr;
    Tinctor::SubShader* sub = ActiveSubShader(material, &shader);
    if (device == nullptr || sub == nullptr)
        return;
    for (size_t i = 0; i < sub->passes.size(); ++i)
    {
        Tinctor::Pass* pass = sub->passes[i];
        if (pass == nullptr || pass->isBroken)
            continue;
        if (!IsSkyboxSpherePassMode(pass->lightMode))
            continue;
        const ChannelAssigns* channels = material->SetPassFast(pass, GetDefaultPassContext(), shader, (int)i);
        if (channels == nullptr)
            continue;
        // Fetched inside the loop, so nothing is built when no pass matches. Later passes take the
        // early return.
        GfxBuffer* buffer = GetSkyboxSphereVertexBuffer(*device);
        if (buffer != nullptr)
            DrawFromBuffer(*device, buffer, sizeof(SkyboxSphereVertex), SphereLayout(), 0, (uint32_t)gBuffers.sphereVertexCount, *channels);
    }
}

void DrawSkybox(Material* material, const Camera& camera)
{
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr || device == nullptr)
        return;
    // Opened before SetupSkyboxTransforms overwrites the projection and world matrices.
    DeviceMatrixScope matrices(*device);
    SetupSkyboxTransforms(camera);
    SetupSkyboxLighting();
    if (UsesSkyboxCube(material))
        for (int face = 0; face < 6; ++face)
            DrawSkyboxCubeFace(material, face);
    else
        DrawSkyboxSphere(material);
}
