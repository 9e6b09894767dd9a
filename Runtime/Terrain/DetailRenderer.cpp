/*
 * Keeps one cache of patch meshes per detail render mode and submits the visible ones to a camera.
 * Render calls Cull, which walks the patches, has DetailDatabase build meshes not yet cached, and
 * sets each entry's visible flag; Render then draws the flagged entries with their mode's material
 * and the wave, distance and camera properties. The render mode indexes shader names, materials
 * and caches alike. A frame counter stamped on visited entries lets Cull drop those the camera has
 * left behind. The reload methods only discard meshes, and a later Cull builds again what it
 * visits.
 */
#include "Terrain/DetailRenderer.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Input/TimeManager.h"
#include "Math/Geometry/Intersection.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Renderers/IntermediateRenderer.h"
#include "Rendering/Camera.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const kDetailShaderNames[DetailRenderer::kModeCount] = {
    "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
    "Hidden/TerrainEngine/Details/Vertexlit",
    "Hidden/TerrainEngine/Details/WavingDoublePass",
};
const int kDetailMaterialHideFlags = 61;

Shader* FindDetailShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? mapper->FindShader(name) : nullptr;
}

inline int ClampPatch(int value, int last) { return value < 0 ? 0 : (value > last ? last : value); }

// A vector too short to have a direction becomes zero instead of being divided by almost nothing.
// This happens to the billboard up axis when the camera looks straight up or down.
inline Vector3f NormalizeDetailAxis(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length < 0.00001f ? Vector3f(0, 0, 0) : v / length;
}
}  // namespace

DetailRenderer::DetailRenderer(int terrainDataInstanceID, const Vector3f& terrainPosition)
    : m_TerrainData(terrainDataInstanceID), m_TerrainSize(0, 0, 0), m_TerrainPosition(terrainPosition), m_FrameCounter(0), m_WaveTime(0)
{
    // 0xFFFF stands for no lightmap and Render passes it on as -1. The scale of 1 and offset of 0
    // leave lightmap coordinates unchanged.
    m_LightmapIndices[0] = m_LightmapIndices[1] = 0xFFFF;
    m_LightmapScaleOffsets[0] = m_LightmapScaleOffsets[1] = Vector4f(1, 1, 0, 0);
    static const Tinctor::FastPropertyName cutoff("_Cutoff");
    bool missing = false;
    for (int mode = 0; mode < kModeCount; ++mode)
    {
        Shader* shader = FindDetailShader(kDetailShaderNames[mode]);
        // A missing shader falls back to Diffuse. If that is missing too, the material stays null,
        // which is why uses of m_Materials test for it. The error is reported once after the loop,
        // however many modes lack their shader.
        if (shader == nullptr)
        {
            shader = FindDetailShader("Diffuse");
            missing = true;
        }
        m_Materials[mode] = shader != nullptr ? Material::CreateMaterial(*shader, kDetailMaterialHideFlags) : nullptr;
        if (m_Materials[mode] != nullptr)
            m_Materials[mode]->SetFloat(cutoff, 0.375f);
    }
    if (missing)
        ErrorString("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
}

DetailRenderer::~DetailRenderer()
{
    Cleanup();
    for (PatchCache& cache : m_Patches)
        cache.clear();
}

// Looks the data up by instance ID on each call instead of keeping a pointer, so callers have to
// test for null.
TerrainData* DetailRenderer::GetTerrainData() const { return PPtr<TerrainData>::FromInstanceID(m_TerrainData).Dereference(); }

void DetailRenderer::Cleanup()
{
    for (Material*& material : m_Materials)
    {
        if (material != nullptr)
            DestroySingleObject(material);
        material = nullptr;
    }
    for (PatchCache& cache : m_Patches)
        for (auto& entry : cache)
        {
            if (entry.second.mesh != nullptr)
                DestroySingleObject(entry.second.mesh);
            // The entries stay in the cache; with built reset, GetOrCreatePatch makes a new mesh
            // instead of using the destroyed one.
            entry.second.mesh = nullptr;
            entry.second.built = false;
        }
}

// Invalidates the iterator, so loops that go on must fetch the next one before the call.
void DetailRenderer::Erase(PatchCache& cache, PatchCache::iterator at)
{
    if (at->second.mesh != nullptr)
        DestroySingleObject(at->second.mesh);
    cache.erase(at);
}

// The key is px + py * N: patch (3,2) of a 16-wide grid is 35. A patch that yields no mesh is
// cached as built as well, so it is not tried again each frame. Density matters only when the mesh
// is built; a cached mesh keeps the density it was made with.
DetailPatchRenderData& DetailRenderer::GetOrCreatePatch(int px, int py, int renderMode, float density)
{
    TerrainData* data = GetTerrainData();
    const int N = data != nullptr ? data->GetDetailDatabase().GetPatchCount() : 0;
    DetailPatchRenderData& entry = m_Patches[renderMode][px + py * N];
    if (!entry.built)
    {
        entry.px = px;
        entry.py = py;
        entry.mesh = data != nullptr ? data->GetDetailDatabase().BuildMesh(px, py, m_TerrainSize, renderMode, density) : nullptr;
        entry.empty = entry.mesh == nullptr;
        entry.built = true;
    }
    // Marks the entry as used in this Cull, which protects it from the collection at the end.
    entry.lastUsedFrame = m_FrameCounter;
    return entry;
}

void DetailRenderer::ReloadDirtyDetails()
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    const DetailDatabase& details = data->GetDetailDatabase();
    for (PatchCache& cache : m_Patches)
        for (auto at = cache.begin(); at != cache.end();)
        {
            const auto next = std::next(at);
            const DetailPatchRenderData& entry = at->second;
            // The cached coordinates may come from a larger patch grid, so they are checked
            // against the current count before the dirty flag is read. The flag is not reset here,
            // so this has to run while it is still set.
            if (entry.px < details.GetPatchCount() && entry.py < details.GetPatchCount() && details.IsPatchDirty(entry.px, entry.py))
                Erase(cache, at);
            at = next;
        }
}

void DetailRenderer::ReloadAllDetails()
{
    for (PatchCache& cache : m_Patches)
        while (!cache.empty())
            Erase(cache, cache.begin());
}

void DetailRenderer::Cull(const Vector3f& cameraPosition, const Matrix4x4f& worldToClip, float viewDistance, float density,
                          bool collectPatches)
{
    // With density at most 1, a cell cannot produce more instances than its stored count.
    density = std::clamp(density, 0.0f, 1.0f);
    TerrainData* data = GetTerrainData();
    if (IsWorldPlaying() && data != nullptr)
    {
        TimeManager* time = GetTimeManagerPtr();
        // Adding up scaled time steps, rather than scaling the total time, keeps the wave from
        // jumping when the strength changes. Outside play it stands still.
        m_WaveTime += (time != nullptr ? time->GetDeltaTime() : 0.0f) * data->GetDetailDatabase().GetWavingGrassStrength() * 0.05f;
    }
    // Must precede the patch loop: visited entries get the new number, and a lower one then
    // identifies the unvisited.
    ++m_FrameCounter;
    if (data == nullptr)
        return;
    // GetOrCreatePatch passes this size to BuildMesh, so it has to be current before any patch is
    // built.
    m_TerrainSize = data->GetHeightmap().GetSize();
    DetailDatabase& details = data->GetDetailDatabase();
    const int N = details.GetPatchCount();
    if (N == 0)
        return;
    // The meshes copy the prototypes' vertices and atlas UVs, so the refresh has to come before
    // building them and before the atlas is given to the materials.
    details.RefreshPrototypesIfDirty();
    static const Tinctor::FastPropertyName mainTex("_MainTex");
    for (Material* material : m_Materials)
        if (material != nullptr && material->HasProperty(mainTex))
            material->SetTexture(mainTex, details.GetAtlasTexture());

    const Vector3f r = cameraPosition - m_TerrainPosition;
    // Rounds to the nearest patch border. With 16 patches over 1000 units and the camera at 300,
    // 4.8 + 0.5 gives 5; a view distance of 80 gives ceil(1.28) + 1 = 3, so patches 2 to 8 are
    // looked at. The extra 1 makes up for the rounding.
    const int cx = int(std::floor(float(N) * r.x / m_TerrainSize.x + 0.5f));
    const int cz = int(std::floor(float(N) * r.z / m_TerrainSize.z + 0.5f));
    const int ex = int(std::ceil(float(N) * viewDistance / m_TerrainSize.x) + 1.0f);
    const int ez = int(std::ceil(float(N) * viewDistance / m_TerrainSize.z) + 1.0f);
    const int x0 = ClampPatch(cx - ex, N - 1), x1 = ClampPatch(cx + ex, N - 1);
    const int z0 = ClampPatch(cz - ez, N - 1), z1 = ClampPatch(cz + ez, N - 1);
    Plane planes[6];
    ExtractProjectionPlanes(worldToClip, planes);
    const Shader* billboardShader = m_Materials[0] != nullptr ? m_Materials[0]->GetShader() : nullptr;
    // When the billboard shader is missing or has no Tinctor shader of its own, mode 0 is left out
    // and its entries stay hidden.
    const int firstMode = billboardShader != nullptr && billboardShader->HasOwnTinctorShader() ? 0 : 1;
    const float view2 = viewDistance * viewDistance;

    // Entries of this frame start hidden; visited ones decide for themselves.
    for (PatchCache& cache : m_Patches)
        for (auto& entry : cache)
            entry.second.visible = false;
    // With collectPatches only the window around the camera is visited, and the rest is dropped
    // below. Without it the whole grid is visited, built and kept, and distance merely decides
    // visibility.
    const int zBegin = collectPatches ? z0 : 0, zEnd = collectPatches ? z1 : N - 1;
    const int xBegin = collectPatches ? x0 : 0, xEnd = collectPatches ? x1 : N - 1;
    for (int z = zBegin; z <= zEnd; ++z)
        for (int x = xBegin; x <= xEnd; ++x)
        {
            if (details.IsPatchEmpty(x, z))
                continue;
            // Patches past the upper edge of the window are still built but hidden at once; those
            // before the lower edge are left to the distance test.
            const bool beyond = x > x1 || z > z1;
            for (int mode = firstMode; mode < kModeCount; ++mode)
            {
                DetailPatchRenderData& entry = GetOrCreatePatch(x, z, mode, density);
                if (beyond || entry.mesh == nullptr)
                {
                    entry.visible = false;
                    continue;
                }
                // The mesh bounds are relative to the terrain, as is r, so the distance is
                // compared directly. The frustum planes are in world space, so the box is moved by
                // the terrain position for that test.
                const AABB& bounds = entry.mesh->GetBounds();
                entry.visible = CalculateSqrDistancePointAABB(r, bounds) <= view2 &&
                                IntersectAABBFrustum(AABB(bounds.GetCenter() + m_TerrainPosition, bounds.GetExtent()), planes);
            }
        }
    if (collectPatches)
        for (PatchCache& cache : m_Patches)
            for (auto at = cache.begin(); at != cache.end();)
            {
                const auto next = std::next(at);
                // Besides patches outside the window, this removes those that have become empty,
                // since the loop skips them before stamping.
                if (at->second.lastUsedFrame < m_FrameCounter)
                    Erase(cache, at);
                at = next;
            }
}

// Cull has to come first, because it sets the visible flags and the wave time used below. The null
// test is repeated afterwards since Cull returns early without terrain data.
void DetailRenderer::Render(Camera& camera, float viewDistance, int layer, float density, bool collectPatches)
{
    const Vector3f position = camera.GetPosition();
    Cull(position, camera.GetWorldToClipMatrix(), viewDistance, density, collectPatches);
    TerrainData* data = GetTerrainData();
    if (data == nullptr || data->GetDetailDatabase().GetPatchCount() == 0)
        return;
    const DetailDatabase& details = data->GetDetailDatabase();

    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    Vector3f upInCamera = worldToCamera.MultiplyVector3(Vector3f(0, 1, 0));
    // Dropping the depth part leaves world up as it appears on the screen, so the axis taken back
    // to world space lies in the view plane. For a level camera it is (0,1,0).
    upInCamera.z = 0;
    const Vector3f up = NormalizeDetailAxis(cameraToWorld.MultiplyVector3(upInCamera));
    const Vector3f forward = NormalizeDetailAxis(cameraToWorld.MultiplyVector3(Vector3f(0, 0, -1)));
    const Vector3f right = NormalizeDetailAxis(Cross(forward, up));

    static const Tinctor::FastPropertyName maxDistance("_maxDistanceSqr"), cameraPosition("_CameraPosition"),
        waveAndDistance("_WaveAndDistance"), wavingTint("_WavingTint"), cameraRight("_CameraRight"), cameraUp("_CameraUp");
    const Vector3f r = position - m_TerrainPosition;
    const float view2 = viewDistance * viewDistance;
    const ColorRGBAf& tint = details.GetWavingGrassTint();
    Matrix4x4f matrix;
    matrix.SetTranslate(m_TerrainPosition);
    for (int mode = 0; mode < kModeCount; ++mode)
    {
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetFloat(maxDistance, view2);
        // The camera position is relative to the terrain, like the mesh vertices before the
        // translation matrix. The inverse squared distance travels in w.
        sheet.SetVector(cameraPosition, Vector4f(r.x, r.y, r.z, 1.0f / view2));
        // Lit meshes get a wave amount of 0, while the other two modes get the terrain's setting.
        sheet.SetVector(waveAndDistance, Vector4f(m_WaveTime, details.GetWavingGrassSpeed() * 0.4f,
                                                  mode == kDetailMeshLit ? 0.0f : details.GetWavingGrassAmount() * 6.0f, view2));
        sheet.SetVector(wavingTint, Vector4f(tint.r, tint.g, tint.b, tint.a), kShaderPropFlagColor);
        sheet.SetVector(cameraRight, Vector4f(right.x, right.y, right.z, 0));
        sheet.SetVector(cameraUp, Vector4f(up.x, up.y, up.z, 0));
        // Computed once the last property is set, so the hash covers the complete sheet.
        sheet.ComputeHash();
        for (auto& item : m_Patches[mode])
        {
            const DetailPatchRenderData& entry = item.second;
            if (!entry.visible || entry.mesh == nullptr)
                continue;
            MeshIntermediateRenderer* renderer = DrawMeshIntermediate(matrix, entry.mesh, PPtr<Material>(m_Materials[mode]), layer,
                                                                      kShadowCastingOff, true, 0, &camera);
            if (renderer == nullptr)
                continue;
            // The sheet lives in temporary memory and ends with this pass of the mode loop, so
            // each renderer takes its own copy.
            renderer->CopyCustomPropertiesFrom(sheet);
            for (int type = 0; type < 2; ++type)
            {
                const int index = m_LightmapIndices[type] == 0xFFFF ? -1 : int(m_LightmapIndices[type]);
                renderer->SetLightmapIndexIntNoDirty(index, LightmapType(type));
                renderer->SetLightmapSTNoDirty(m_LightmapScaleOffsets[type], LightmapType(type));
            }
        }
    }
}
