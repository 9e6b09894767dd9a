/*
 * Drives one terrain's drawing. The data asset supplies heights, trees and details, and each
 * camera that sees the terrain gets a record with its own patch, tree and detail renderers.
 * PrepareForCamera discards stale records, applies pending changes, finds or makes the camera's
 * record and picks the patch detail; RenderForCamera then draws from that record. Setters store a
 * value and, where live renderers or splat materials hold a copy, pass it on. Asset changes either
 * act at once or collect in m_ChangedFlags until FlushDirty. Splat materials exist between
 * AddToManager and RemoveFromManager, so other code checks for null before using them.
 */
#include "Terrain/Terrain.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Meshes/Mesh.h"
#include "Input/TimeManager.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Terrain/DetailRenderer.h"
#include "Serialization/TransferRedirects.h"
#include "Terrain/SplatMaterials.h"
#include "Terrain/TerrainManager.h"
#include "Terrain/TerrainPatchRenderer.h"
#include "Terrain/TreeRenderer.h"

#include <algorithm>
#include <cfloat>

IMPLEMENT_OBJECT_CLASS(Terrain, "Terrain", false, false)

namespace
{
// The clock for record ages. Without a time manager it stays at 0, so records do not grow older.
int CurrentFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRenderFrameCount() : 0;
}
}  // namespace

Terrain::Terrain(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_AddedToManager(false), m_ChangedFlags(0), m_SplatMaterials(nullptr)
{
    // Reset calls DestroyQuadMesh, which reads m_QuadMesh; this is valid here because the member's
    // initializer has already set it to null.
    Reset();
}

Terrain::~Terrain()
{
    // The records hold raw owning pointers, so destroying the vector alone would leak the
    // renderers.
    Flush();
    if (m_SplatMaterials != nullptr)
        QORVA_DELETE(m_SplatMaterials, kMemTerrain);
}

void Terrain::MainThreadCleanup()
{
    // The mesh is an engine object of its own, so it is destroyed here, before the base class
    // cleans up.
    DestroyQuadMesh();
    Super::MainThreadCleanup();
}

// Clearing the pointer makes a repeated call harmless and lets GetQuadMesh build a new mesh later.
void Terrain::DestroyQuadMesh()
{
    if (m_QuadMesh != nullptr)
        DestroySingleObject(m_QuadMesh);
    m_QuadMesh = nullptr;
}

// Restores the drawing settings only. The terrain data, the material template, the manager
// registration and the existing camera records stay as they are.
void Terrain::Reset()
{
    Super::Reset();
    DestroyQuadMesh();
    m_TreeDistance = 5000.0f;
    m_TreeBillboardDistance = 50.0f;
    m_TreeCrossFadeLength = 5.0f;
    m_TreeMaximumFullLODCount = 50;
    m_DetailObjectDistance = 80.0f;
    m_DetailObjectDensity = 1.0f;
    m_HeightmapPixelError = 5.0f;
    m_SplatMapDistance = 1000.0f;
    m_HeightmapMaximumLOD = 0;
    m_CastShadows = true;
    m_DrawHeightmap = true;
    m_DrawTreesAndFoliage = true;
    m_ReflectionProbeUsage = 1;
    m_MaterialType = 0;
    m_LegacySpecular = ColorRGBA32(127, 127, 127, 255);
    m_LegacyShininess = 5.0f / 64.0f;
    m_LightmapIndex = 0xFFFF;
    m_LightmapIndexDynamic = 0xFFFF;
    m_LightmapTilingOffset = Vector4f(1, 1, 0, 0);
    m_LightmapTilingOffsetDynamic = Vector4f(1, 1, 0, 0);
    m_BakeLightProbesForTrees = true;
    m_DynamicUVST = Vector4f(1, 1, 0, 0);
    m_ChunkDynamicUVST = Vector4f(1, 1, 0, 0);
    // One bit per part: 1 heightmap, 2 trees, 4 details, so 7 draws all three.
    m_EditorRenderFlags = 7;
    m_CollectDetailPatches = true;
    std::fill(std::begin(m_Neighbors), std::end(m_Neighbors), 0);
    // NaN never equals a position: the first culling flushes.
    m_LastPosition = Vector3f(NAN, NAN, NAN);
}

int Terrain::GetLayer() const { return GetGameObjectPtr() != nullptr ? GetGameObject().GetLayer() : 0; }

// World position, or the origin when there is no game object or transform. Renderers take this
// value when they are built, which is why a move has to rebuild them.
Vector3f Terrain::GetPosition() const
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

void Terrain::AddToManager()
{
    if (TerrainManager* manager = GetTerrainManager())
        manager->AddTerrain(*this);
    m_AddedToManager = true;
    // Only material type 3 uses the template; for other types 0 is passed and the shaders come by
    // name.
    const int templateID = m_MaterialType == 3 ? m_MaterialTemplate.GetInstanceID() : 0;
    // Built from the current fields, so settings changed while no splat materials existed are
    // picked up here.
    if (m_SplatMaterials == nullptr)
        m_SplatMaterials = QORVA_NEW(SplatMaterials, kMemTerrain)(m_TerrainData.GetInstanceID(), templateID,
                                                                   GetSplatShaderNames(m_MaterialType), m_LegacySpecular,
                                                                   m_LegacyShininess);
    if (TerrainData* data = GetTerrainData())
        data->AddUser(GetGameObjectPtr());
}

// Undoes AddToManager and also drops the camera records, so a terrain that is added again starts
// with new renderers.
void Terrain::RemoveFromManager()
{
    if (TerrainManager* manager = GetTerrainManager())
        manager->RemoveTerrain(*this);
    m_AddedToManager = false;
    if (TerrainData* data = GetTerrainData())
        data->RemoveUser(GetGameObjectPtr());
    if (m_SplatMaterials != nullptr)
    {
        m_SplatMaterials->Cleanup();
        QORVA_DELETE(m_SplatMaterials, kMemTerrain);
        // The null tells the setters that there is nothing to update and lets AddToManager create
        // the object again.
        m_SplatMaterials = nullptr;
    }
    Flush();
}

void Terrain::SetTerrainData(int instanceID)
{
    if (instanceID == m_TerrainData.GetInstanceID())
        return;
    if (m_AddedToManager)
    {
        // Must run before m_TerrainData changes, because GetTerrainData still has to find the old
        // asset for its user to be removed.
        if (TerrainData* old = GetTerrainData())
            old->RemoveUser(GetGameObjectPtr());
        if (TerrainData* data = PPtr<TerrainData>::FromInstanceID(instanceID).Dereference())
            data->AddUser(GetGameObjectPtr());
        if (m_SplatMaterials != nullptr)
            m_SplatMaterials->SetTerrainData(instanceID);
    }
    m_TerrainData.SetInstanceID(instanceID);
    // The renderers were built on the old asset's heightmap and tree database, so none can be
    // kept.
    Flush();
}

void Terrain::SetMaterialType(int type)
{
    if (type == m_MaterialType)
        return;
    m_MaterialType = type;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetMaterialTemplate(type == 3 ? m_MaterialTemplate.GetInstanceID() : 0, GetSplatShaderNames(type));
}

// The template is stored whatever the material type is. With a type other than 3 it has no effect
// until SetMaterialType(3) passes it on.
void Terrain::SetMaterialTemplate(int instanceID)
{
    if (instanceID == m_MaterialTemplate.GetInstanceID())
        return;
    m_MaterialTemplate = PPtr<Material>::FromInstanceID(instanceID);
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetMaterialTemplate(m_MaterialType == 3 ? instanceID : 0, GetSplatShaderNames(m_MaterialType));
}

void Terrain::SetLegacySpecular(ColorRGBA32 color)
{
    if (color.r == m_LegacySpecular.r && color.g == m_LegacySpecular.g && color.b == m_LegacySpecular.b && color.a == m_LegacySpecular.a)
        return;
    m_LegacySpecular = color;
    // Colour and shininess travel together, so either setter sends the other's current value too.
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetLegacySpecular(m_LegacySpecular, m_LegacyShininess);
}

void Terrain::SetLegacyShininess(float shininess)
{
    if (shininess == m_LegacyShininess)
        return;
    m_LegacyShininess = shininess;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetLegacySpecular(m_LegacySpecular, m_LegacyShininess);
}

void Terrain::SetDetailObjectDensity(float density)
{
    // Clamping comes before the comparison: asking for 1.5 when the density is already 1 becomes 1
    // and rebuilds nothing.
    density = std::clamp(density, 0.0f, 1.0f);
    if (density == m_DetailObjectDensity)
        return;
    m_DetailObjectDensity = density;
    for (CameraRenderers& record : m_Renderers)
        if (record.details != nullptr)
            record.details->ReloadAllDetails();
}

// Detail layer edits reload the dirty patches at once. A prototype change discards all renderers,
// and the next ones are built from the changed data, so its flags need not be kept. Other changes
// are gathered by OR, so several edits between two cullings cost one reload in FlushDirty.
void Terrain::OnTerrainChanged(TerrainChangedFlags flags)
{
    if ((flags & kTerrainDetailLayer) != 0)
        for (CameraRenderers& record : m_Renderers)
            if (record.details != nullptr)
                record.details->ReloadDirtyDetails();
    if ((flags & kTerrainTreeOrDetailPrototypes) != 0)
        Flush();
    else
        m_ChangedFlags |= flags;
}

// Frees the renderers but leaves the record in the list. Records are copied as plain pointers, so
// one must pass through here before it is dropped, and only one copy may do so.
void Terrain::DeleteRenderers(CameraRenderers& record)
{
    if (record.patches != nullptr)
        QORVA_DELETE(record.patches, kMemTerrain);
    record.patches = nullptr;
    if (record.trees != nullptr)
        QORVA_DELETE(record.trees, kMemTerrain);
    record.trees = nullptr;
    if (record.details != nullptr)
        QORVA_DELETE(record.details, kMemTerrain);
    record.details = nullptr;
}

void Terrain::InvalidateTree(int index)
{
    for (CameraRenderers& record : m_Renderers)
        if (record.trees != nullptr)
            record.trees->InvalidateTree(index);
}

void Terrain::Flush()
{
    for (CameraRenderers& record : m_Renderers)
        DeleteRenderers(record);
    m_Renderers.clear();
}

// Removes records unused for more than 100 frames, compacting the list in place. A record last
// used in frame 10 survives frame 110 and goes in frame 111.
void Terrain::GarbageCollectRenderers()
{
    const int frame = CurrentFrame();
    size_t kept = 0;
    for (size_t i = 0; i < m_Renderers.size(); ++i)
    {
        CameraRenderers& record = m_Renderers[i];
        if (frame - record.lastUsedFrame > 100 || record.camera == nullptr)
        {
            DeleteRenderers(record);
            continue;
        }
        // Moves the survivor down over removed slots. The pointers left behind in the tail are
        // duplicates or already freed, so the resize below must not delete them.
        m_Renderers[kept++] = record;
    }
    m_Renderers.resize(kept);
}

void Terrain::FlushDirty()
{
    // Without data the list becomes empty and the loop below does nothing, but the materials are
    // still updated and the flags cleared.
    if (GetTerrainData() == nullptr)
        Flush();
    for (CameraRenderers& record : m_Renderers)
    {
        // The patch renderer is used without a null check: GetRenderersForCamera gives each record
        // one, and DeleteRenderers is followed by the record's removal.
        if ((m_ChangedFlags & kTerrainDelayedHeightmapUpdate) != 0)
            record.patches->ReloadPrecomputedError();
        if ((m_ChangedFlags & kTerrainHeightmap) != 0)
        {
            if (record.details != nullptr)
                record.details->ReloadAllDetails();
            record.patches->ReloadAll();
        }
        // Trees stand on the ground, so a heightmap change reloads them as well as a change of the
        // instances.
        if ((m_ChangedFlags & (kTerrainHeightmap | kTerrainTreeInstances)) != 0 && record.trees != nullptr)
            record.trees->ReloadTrees();
    }
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->Update();
    // One clearing is enough for all cameras, since the loop has updated each record and later
    // ones are built from current data.
    m_ChangedFlags = 0;
}

// Finds the camera's record, or makes one if asked and there is data. The returned pointer goes
// into the vector, so it is valid only until a record is added or removed.
Terrain::CameraRenderers* Terrain::GetRenderersForCamera(Camera& camera, bool create)
{
    // Layer 8 tests bit 0x100 of the mask. A camera that excludes the layer gets null even if it
    // has a record, and the record's age is not refreshed, so it is collected in time.
    if ((camera.GetCullingMask() & (1u << GetLayer())) == 0)
        return nullptr;
    for (CameraRenderers& record : m_Renderers)
        if (record.camera == &camera)
        {
            record.lastUsedFrame = CurrentFrame();
            return &record;
        }
    TerrainData* data = GetTerrainData();
    if (!create || data == nullptr)
        return nullptr;
    CameraRenderers record;
    record.camera = &camera;
    record.patches = QORVA_NEW(TerrainPatchRenderer, kMemTerrain)(data->GetHeightmap(), GetPosition());
    // New renderers start with the terrain's current lightmap state; the setters only reach
    // records that already exist.
    record.patches->SetLightmapIndices(GetLightmapIndices());
    record.patches->SetLightmapScaleOffset(0, GetEffectiveLightmapScaleOffset(0));
    record.patches->SetLightmapScaleOffset(1, GetEffectiveLightmapScaleOffset(1));
    record.trees = QORVA_NEW(TreeRenderer, kMemTerrain)(data->GetTreeDatabase(), GetPosition());
    record.details = QORVA_NEW(DetailRenderer, kMemTerrain)(data->GetInstanceID(), GetPosition());
    record.details->SetLightmapIndices(GetLightmapIndices());
    record.details->SetLightmapScaleOffset(0, GetEffectiveLightmapScaleOffset(0));
    record.details->SetLightmapScaleOffset(1, GetEffectiveLightmapScaleOffset(1));
    record.lastUsedFrame = CurrentFrame();
    m_Renderers.push_back(record);
    return &m_Renderers.back();
}

Terrain::CameraRenderers* Terrain::PrepareForCamera(Camera& camera)
{
    const Vector3f position = GetPosition();
    // Written as a negated equality so that the initial NaN counts as a move.
    if (!(position.x == m_LastPosition.x && position.y == m_LastPosition.y && position.z == m_LastPosition.z))
    {
        m_LastPosition = position;
        Flush();
    }
    // Collection and pending changes come before the lookup: both may remove records, which would
    // leave a pointer obtained earlier dangling.
    GarbageCollectRenderers();
    FlushDirty();
    CameraRenderers* record = GetRenderersForCamera(camera, true);
    if (record == nullptr)
        return nullptr;
    if (TerrainData* data = GetTerrainData())
        data->GetSplatDatabase().RecalculateBasemapIfDirty();
    // With only the heightmap bit set the splat distance is unlimited, so m_SplatMapDistance is
    // ignored.
    if (DrawsHeightmap())
        record->patches->RecalculateLOD(camera, m_HeightmapMaximumLOD, m_HeightmapPixelError,
                                        m_EditorRenderFlags == 1 ? FLT_MAX : m_SplatMapDistance);
    return record;
}

// Expects the record PrepareForCamera returned for the same camera, with its patch detail already
// chosen. Each part is drawn only if its flags and distances allow it.
void Terrain::RenderForCamera(Camera& camera, CameraRenderers& renderers)
{
    if (DrawsHeightmap())
    {
        PPtr<Material> splats[SplatMaterials::kMaxPasses];
        const int count = m_SplatMaterials != nullptr ? m_SplatMaterials->GetSplatMaterials(splats) : 0;
        PPtr<Material> baseMap(m_SplatMaterials != nullptr ? m_SplatMaterials->GetBaseMapMaterial() : nullptr);
        renderers.patches->Render(camera, GetLayer(), m_CastShadows, splats, count, baseMap);
    }
    if (DrawsDetails() && renderers.details != nullptr)
        renderers.details->Render(camera, m_DetailObjectDistance, GetLayer(), m_DetailObjectDensity, m_CollectDetailPatches);
    if (DrawsTrees() && renderers.trees != nullptr)
        renderers.trees->Render(camera, m_TreeDistance, m_TreeBillboardDistance, m_TreeCrossFadeLength, GetLayer());
}

// Unlike GetRenderersForCamera, this neither tests the layer nor refreshes the last used frame, so
// looking a record up does not keep it alive.
Terrain::CameraRenderers* Terrain::FindRenderersForCamera(const Camera& camera)
{
    for (CameraRenderers& record : m_Renderers)
        if (record.camera == &camera)
            return &record;
    return nullptr;
}

// Keeps instance IDs rather than pointers, with 0 for no neighbour. The link is one-way: the other
// terrains are not told.
void Terrain::SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom)
{
    Terrain* sides[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i)
        m_Neighbors[i] = sides[i] != nullptr ? sides[i]->GetInstanceID() : 0;
}

// The side indexes the array directly and must be 0 to 3.
Terrain* Terrain::GetNeighbor(int side) const
{
    return m_Neighbors[side] != 0 ? PPtr<Terrain>::FromInstanceID(m_Neighbors[side]).Dereference() : nullptr;
}

float Terrain::SampleHeight(const Vector3f& worldPosition) const
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
    {
        ErrorStringObject("Terrain has no valid TerrainData!", this);
        return 0.0f;
    }
    const Vector3f local = worldPosition - GetPosition();
    const Vector3f size = data->GetHeightmap().GetSize();
    // The heightmap is sampled in 0..1 coordinates. On a terrain at x = 100 that is 500 wide,
    // world x = 225 gives (225 - 100) / 500 = 0.25. The result is the heightmap's height, without
    // the terrain's own y added.
    return data->GetHeightmap().GetInterpolatedHeight(local.x / size.x, local.z / size.z);
}

AABB Terrain::GetWorldBounds(const AABB& withoutData) const
{
    TerrainData* data = GetTerrainData();
    const AABB bounds = data != nullptr ? data->GetHeightmap().GetBounds() : withoutData;
    // Only the position is applied; rotation and scale of the transform have no effect on the box.
    return AABB(bounds.GetCenter() + GetPosition(), bounds.GetExtent());
}

void Terrain::ApplyDelayedHeightmapModification()
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    dynamic_array<int32_t> changed(kMemTempAlloc);
    data->GetHeightmap().RecomputeInvalidPatches(changed);
    // With no patch pending, trees and renderers are left alone, so a needless call is cheap.
    if (changed.empty())
        return;
    data->GetTreeDatabase().RecalculateTreePositions();
    for (CameraRenderers& record : m_Renderers)
    {
        if (record.patches != nullptr)
        {
            record.patches->ReloadPrecomputedError();
            record.patches->ReloadBounds();
        }
        if (record.details != nullptr)
            record.details->ReloadAllDetails();
    }
}

void Terrain::AddTreeInstance(const TreeInstance& instance)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    TreeDatabase& trees = data->GetTreeDatabase();
    // Has to be read before AddTree, after which the list is no longer empty.
    const bool first = trees.GetInstances().empty();
    if (!trees.AddTree(instance))
        return;
    const int last = int(trees.GetInstances().size()) - 1;
    for (CameraRenderers& record : m_Renderers)
    {
        if (first || record.trees == nullptr)
        {
            // A renderer made for no trees has nothing to add to: a new one at the current position.
            if (record.trees != nullptr)
                QORVA_DELETE(record.trees, kMemTerrain);
            record.trees = QORVA_NEW(TreeRenderer, kMemTerrain)(trees, GetPosition());
        }
        else
            record.trees->InjectTree(last);
    }
}

void Terrain::RemoveTrees(const Vector2f& centre, float radius, int prototypeIndex)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    // The count of removed trees decides whether the cameras' tree renderers need the reload.
    if (data->GetTreeDatabase().RemoveTrees(centre, radius, prototypeIndex) == 0)
        return;
    for (CameraRenderers& record : m_Renderers)
        if (record.trees != nullptr)
            record.trees->ReloadTrees();
}

Material* Terrain::GetBaseMapMaterial() const { return m_SplatMaterials != nullptr ? m_SplatMaterials->GetBaseMapMaterial() : nullptr; }

Mesh* Terrain::GetQuadMesh()
{
    if (m_QuadMesh != nullptr)
        return m_QuadMesh;
    m_QuadMesh = NewObject<Mesh>(kMemBaseObject);
    m_QuadMesh->SetHideFlags(61);
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)};
    const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    m_QuadMesh->SetVertices(positions, 4);
    m_QuadMesh->SetUv(0, uvs, 2, 4);
    // The two triangles share the edge between corners 1 and 2 and have the same winding. Each
    // corner's UV equals its x and z.
    const uint32_t triangles[6] = {0, 1, 2, 2, 1, 3};
    m_QuadMesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    return m_QuadMesh;
}

void Terrain::SetLightmapIndex(int index, int kind)
{
    // The renderers' rule: -1 (or any negative) is "none"; above the 16-bit range an error and "none".
    uint16_t value = 0xFFFF;
    if (index > 0xFFFF)
        ErrorStringObject(Format("Lightmap index must be less than %d", 65535), this);
    else if (index >= 0)
        value = uint16_t(index);
    // Replaces one half and keeps the other. With both unset, baked index 3 gives 0xFFFF0003;
    // real-time index 2 after that gives 0x00020003.
    const uint32_t packed = kind == 0 ? (GetLightmapIndices() & 0xFFFF0000u) | value : (GetLightmapIndices() & 0xFFFFu) | (uint32_t(value) << 16);
    SetLightmapIndices(packed);
}

void Terrain::SetLightmapIndices(uint32_t packed)
{
    if (packed == GetLightmapIndices())
        return;
    m_LightmapIndex = uint16_t(packed & 0xFFFF);
    m_LightmapIndexDynamic = uint16_t(packed >> 16);
    for (CameraRenderers& record : m_Renderers)
    {
        if (record.patches != nullptr)
            record.patches->SetLightmapIndices(packed);
        if (record.details != nullptr)
            record.details->SetLightmapIndices(packed);
    }
}

void Terrain::SetLightmapScaleOffset(const Vector4f& scaleOffset, int kind)
{
    // A reference, so the assignment below writes to the member chosen by kind; any kind other
    // than 0 means real-time.
    Vector4f& stored = kind == 0 ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic;
    if (stored.x == scaleOffset.x && stored.y == scaleOffset.y && stored.z == scaleOffset.z && stored.w == scaleOffset.w)
        return;
    stored = scaleOffset;
    ApplyLightmapScaleOffset(kind);
}

Vector4f Terrain::GetEffectiveLightmapScaleOffset(int kind) const
{
    if (kind == 0)
        return m_LightmapTilingOffset;
    const Vector4f& d = m_LightmapTilingOffsetDynamic;
    const Vector4f& u = m_DynamicUVST;
    // The dynamic UV transform applies first, then the stored one: d.x * (u.x * t + u.z) + d.z.
    // With u.x = 0.5, u.z = 0.25, d.x = 0.5 and d.z = 0.1 the scale is 0.25 and the offset 0.225.
    // The default (1, 1, 0, 0) leaves the stored value unchanged.
    return Vector4f(d.x * u.x, d.y * u.y, d.x * u.z + d.z, d.y * u.w + d.w);
}

// Sends the combined value, not the stored one, matching what GetRenderersForCamera gives to new
// renderers.
void Terrain::ApplyLightmapScaleOffset(int kind)
{
    const Vector4f value = GetEffectiveLightmapScaleOffset(kind);
    for (CameraRenderers& record : m_Renderers)
    {
        if (record.patches != nullptr)
            record.patches->SetLightmapScaleOffset(kind, value);
        if (record.details != nullptr)
            record.details->SetLightmapScaleOffset(kind, value);
    }
}

namespace
{
void RegisterTerrainEntry()
{
    Terrain::RegisterClassA();
    RegisterTransferRedirects<Terrain>();
}
}  // namespace

// Registers nothing directly: it hands RegisterTerrainEntry over as the callback for the terrain's
// class ID, and that does the class and transfer registration.
void RegisterTerrainClasses()
{
    RegisterInitializeClassCallback(kClassIDTerrain, RegisterTerrainEntry, nullptr, nullptr, nullptr);
}
