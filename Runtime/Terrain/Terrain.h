#pragma once
// The component that puts a terrain asset into a scene: its per-instance drawing settings, its
// registration with the terrain manager while enabled, and one set of renderers per camera that
// the manager drives while cameras cull.

#include "Math/Color.h"
#include "Math/Vector4.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Rendering/SerializeRenderingTypes.h"
#include "Serialization/TransferPPtr.h"
#include "Shaders/Materials/Material.h"
#include "Terrain/TerrainData.h"

#include <memory>
#include <vector>

class Camera;
class DetailRenderer;
class SplatMaterials;
class TerrainPatchRenderer;
class TreeRenderer;
class Mesh;

class Terrain : public Behaviour
{
    DECLARE_OBJECT_CLASS(Terrain, Behaviour)
public:
    Terrain(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Terrain() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void Reset() override;
    void SmartReset() override { Reset(); }
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    struct CameraRenderers
    {
        Camera* camera;
        TerrainPatchRenderer* patches;
        TreeRenderer* trees;
        DetailRenderer* details;
        int lastUsedFrame;
    };

    TerrainData* GetTerrainData() const { return m_TerrainData.Dereference(); }
    void SetTerrainData(int instanceID);
    void OnTerrainChanged(TerrainChangedFlags flags);
    // One tree instance of the data changed: every camera's tree renderer refreshes it.
    void InvalidateTree(int index);
    void Flush();
    void FlushDirty();
    void GarbageCollectRenderers();
    CameraRenderers* GetRenderersForCamera(Camera& camera, bool create);
    float SampleHeight(const Vector3f& worldPosition) const;
    // The root patch's box moved by the terrain's position; without data the given box moved.
    AABB GetWorldBounds(const AABB& withoutData = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0))) const;
    // Patches whose heights were set with a delay get their errors and bounds; trees and every
    // camera's renderers follow when any did.
    void ApplyDelayedHeightmapModification();
    // One tree more (nothing when the data refuses it); every camera's tree renderer takes it.
    void AddTreeInstance(const TreeInstance& instance);
    // The trees within the radius of the centre (normalized x, z; prototype -1: any) go.
    void RemoveTrees(const Vector2f& centre, float radius, int prototypeIndex);
    // The unit quad (x and z in 0..1) the lighting code draws the base map on, made once.
    Mesh* GetQuadMesh();
    // Lightmaps: the 16-bit index of a kind (0 baked, 1 real-time), the packed pair (baked low),
    // and the scale-offsets; every camera's patch and detail renderers get them.
    void SetLightmapIndex(int index, int kind);
    uint16_t GetLightmapIndex(int kind) const { return kind == 0 ? m_LightmapIndex : m_LightmapIndexDynamic; }
    void SetLightmapIndices(uint32_t packed);
    uint32_t GetLightmapIndices() const { return uint32_t(m_LightmapIndex) | (uint32_t(m_LightmapIndexDynamic) << 16); }
    void SetLightmapScaleOffset(const Vector4f& scaleOffset, int kind);
    const Vector4f& GetLightmapScaleOffset(int kind) const { return kind == 0 ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic; }
    // A chunk's part of the terrain's real-time lightmap layout (real-time GI chunk systems).
    const Vector4f& GetChunkDynamicUVST() const { return m_ChunkDynamicUVST; }
    void SetChunkDynamicUVST(const Vector4f& st) { m_ChunkDynamicUVST = st; }
    // The scale-offset of a kind as the renderers get it (real-time: combined with the dynamic UV scale-offset).
    Vector4f GetEffectiveLightmapScaleOffset(int kind) const;
    Material* GetBaseMapMaterial() const;
    Vector3f GetPosition() const;
    int GetLayer() const;

    // The per-camera work of the manager, in its three steps (see TerrainManager::CullAllTerrains).
    CameraRenderers* PrepareForCamera(Camera& camera);
    void RenderForCamera(Camera& camera, CameraRenderers& renderers);
    bool DrawsHeightmap() const { return (m_EditorRenderFlags & 1) != 0 && m_DrawHeightmap; }
    bool DrawsDetails() const
    {
        return (m_EditorRenderFlags & 4) != 0 && m_DrawTreesAndFoliage && m_DetailObjectDistance > 0.001f;
    }
    bool DrawsTrees() const { return (m_EditorRenderFlags & 2) != 0 && m_DrawTreesAndFoliage && m_TreeDistance > 0.001f; }
    // The renderers of this camera's record, when it has one (none is made).
    CameraRenderers* FindRenderersForCamera(const Camera& camera);
    float GetDetailObjectDistance() const { return m_DetailObjectDistance; }
    void SetDetailObjectDistance(float distance) { m_DetailObjectDistance = distance; }
    float GetDetailObjectDensity() const { return m_DetailObjectDensity; }
    // Clamped to 0..1; a new value rebuilds every camera's detail patches.
    void SetDetailObjectDensity(float density);
    bool GetCollectDetailPatches() const { return m_CollectDetailPatches; }
    void SetCollectDetailPatches(bool collect) { m_CollectDetailPatches = collect; }
    float GetTreeDistance() const { return m_TreeDistance; }
    void SetTreeDistance(float distance) { m_TreeDistance = distance; }
    float GetTreeBillboardDistance() const { return m_TreeBillboardDistance; }
    void SetTreeBillboardDistance(float distance) { m_TreeBillboardDistance = distance; }
    float GetTreeCrossFadeLength() const { return m_TreeCrossFadeLength; }
    void SetTreeCrossFadeLength(float length) { m_TreeCrossFadeLength = length; }
    void SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom);
    Terrain* GetNeighbor(int side) const;  // 0 left, 1 top, 2 right, 3 bottom

    float GetHeightmapPixelError() const { return m_HeightmapPixelError; }
    void SetHeightmapPixelError(float error) { m_HeightmapPixelError = error; }
    int GetHeightmapMaximumLOD() const { return m_HeightmapMaximumLOD; }
    float GetBasemapDistance() const { return m_SplatMapDistance; }
    void SetBasemapDistance(float distance) { m_SplatMapDistance = distance; }
    int GetMaterialType() const { return m_MaterialType; }
    void SetMaterialType(int type);
    int GetMaterialTemplateID() const { return m_MaterialTemplate.GetInstanceID(); }
    void SetMaterialTemplate(int instanceID);
    ColorRGBA32 GetLegacySpecular() const { return m_LegacySpecular; }
    void SetLegacySpecular(ColorRGBA32 color);
    float GetLegacyShininess() const { return m_LegacyShininess; }
    void SetLegacyShininess(float shininess);
    // Stored fields the scripting interface reads and writes as they are.
    int GetEditorRenderFlags() const { return m_EditorRenderFlags; }
    void SetEditorRenderFlags(int flags) { m_EditorRenderFlags = flags; }
    int GetTreeMaximumFullLODCount() const { return m_TreeMaximumFullLODCount; }
    void SetTreeMaximumFullLODCount(int count) { m_TreeMaximumFullLODCount = count; }
    void SetHeightmapMaximumLOD(int level) { m_HeightmapMaximumLOD = level; }
    bool GetCastShadows() const { return m_CastShadows; }
    void SetCastShadows(bool cast) { m_CastShadows = cast; }
    int GetReflectionProbeUsage() const { return m_ReflectionProbeUsage; }
    void SetReflectionProbeUsage(int usage) { m_ReflectionProbeUsage = usage; }
    bool GetDrawHeightmap() const { return m_DrawHeightmap; }
    void SetDrawHeightmap(bool draw) { m_DrawHeightmap = draw; }
    bool GetDrawTreesAndFoliage() const { return m_DrawTreesAndFoliage; }
    void SetDrawTreesAndFoliage(bool draw) { m_DrawTreesAndFoliage = draw; }
    SplatMaterials* GetSplatMaterials() const { return m_SplatMaterials; }
    const std::vector<CameraRenderers>& GetCameraRenderers() const { return m_Renderers; }

private:
    void DeleteRenderers(CameraRenderers& record);

    PPtr<TerrainData> m_TerrainData;
    float m_TreeDistance;
    float m_TreeBillboardDistance;
    float m_TreeCrossFadeLength;
    int m_TreeMaximumFullLODCount;
    float m_DetailObjectDistance;
    float m_DetailObjectDensity;
    float m_HeightmapPixelError;
    float m_SplatMapDistance;
    int m_HeightmapMaximumLOD;
    bool m_CastShadows;
    bool m_DrawHeightmap;
    bool m_DrawTreesAndFoliage;
    int m_ReflectionProbeUsage;
    int m_MaterialType;
    ColorRGBA32 m_LegacySpecular;
    float m_LegacyShininess;
    PPtr<Material> m_MaterialTemplate;
    uint16_t m_LightmapIndex;
    uint16_t m_LightmapIndexDynamic;
    Vector4f m_LightmapTilingOffset;
    Vector4f m_LightmapTilingOffsetDynamic;
    bool m_BakeLightProbesForTrees;
    Vector4f m_DynamicUVST;
    Vector4f m_ChunkDynamicUVST;

    int m_EditorRenderFlags;
    bool m_CollectDetailPatches;
    int m_Neighbors[4];
    bool m_AddedToManager;
    Vector3f m_LastPosition;
    int m_ChangedFlags;
    SplatMaterials* m_SplatMaterials;
    std::vector<CameraRenderers> m_Renderers;
    Mesh* m_QuadMesh = nullptr;
    void DestroyQuadMesh();
    void ApplyLightmapScaleOffset(int kind);
};

template<class TransferFunction>
void Terrain::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    PPtr<TerrainData> data = m_TerrainData;
    transfer.Transfer(data, "m_TerrainData");
    if (transfer.IsReading() && data.GetInstanceID() != m_TerrainData.GetInstanceID())
        SetTerrainData(data.GetInstanceID());
    transfer.Transfer(m_TreeDistance, "m_TreeDistance");
    transfer.Transfer(m_TreeBillboardDistance, "m_TreeBillboardDistance");
    transfer.Transfer(m_TreeCrossFadeLength, "m_TreeCrossFadeLength");
    transfer.Transfer(m_TreeMaximumFullLODCount, "m_TreeMaximumFullLODCount");
    transfer.Transfer(m_DetailObjectDistance, "m_DetailObjectDistance");
    transfer.Transfer(m_DetailObjectDensity, "m_DetailObjectDensity");
    transfer.Transfer(m_HeightmapPixelError, "m_HeightmapPixelError");
    transfer.Transfer(m_SplatMapDistance, "m_SplatMapDistance");
    transfer.Transfer(m_HeightmapMaximumLOD, "m_HeightmapMaximumLOD");
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_DrawHeightmap, "m_DrawHeightmap");
    transfer.Transfer(m_DrawTreesAndFoliage, "m_DrawTreesAndFoliage");
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Transfer(m_MaterialType, "m_MaterialType");
    transfer.Transfer(m_LegacySpecular, "m_LegacySpecular");
    transfer.Transfer(m_LegacyShininess, "m_LegacyShininess");
    transfer.Transfer(m_MaterialTemplate, "m_MaterialTemplate");
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", static_cast<TransferMetaFlags>(0x800001));
    transfer.Transfer(m_LightmapIndexDynamic, "m_LightmapIndexDynamic", static_cast<TransferMetaFlags>(0x800001));
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset");
    transfer.Transfer(m_LightmapTilingOffsetDynamic, "m_LightmapTilingOffsetDynamic");
    transfer.Transfer(m_BakeLightProbesForTrees, "m_BakeLightProbesForTrees");
    transfer.Align();
    transfer.Transfer(m_DynamicUVST, "m_DynamicUVST");
    transfer.Transfer(m_ChunkDynamicUVST, "m_ChunkDynamicUVST", static_cast<TransferMetaFlags>(0x800001));
}

void RegisterTerrainClasses();
