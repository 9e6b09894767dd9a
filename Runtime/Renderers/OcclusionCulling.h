#pragma once
// The scene objects of baked occlusion culling and the occlusion module's own computations.
//
// SceneSettings (class id 29, the scene's manager in context slot 23) carries the baked occlusion
// data, the baked renderers and the portals; OcclusionPortal (41) marks a portal whose open state
// the culling follows; OcclusionArea (192) marks a volume for the baking step. The data is answered
// at run time by an occlusion runtime behind IUmbra. This player has no such runtime: the module
// registers no IUmbra (GetIUmbra stays null, cameras cull by their planes), and a scene that brings
// occlusion data says so once in the log and keeps its bytes so that they are written back
// unchanged.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Vector3.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Rendering/Culling/RendererScene.h"
#include "Serialization/TransferPPtr.h"

#include <cstdint>

class Renderer;

class OcclusionPortal : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(OcclusionPortal, Qorva::Component)
public:
    OcclusionPortal(MemLabelIdentifier label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;

    bool GetOpen() const { return m_Open; }
    // Stores the state and, for a bound portal, hands the effective state to the renderer scene.
    void SetOpen(bool open);
    // m_Open while the game object is active; a portal on an inactive game object never blocks.
    bool IsOpenEffective() const;
    int GetPortalIndex() const { return m_PortalIndex; }
    void SetPortalIndex(int index) { m_PortalIndex = index; }
    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetSize() const { return m_Size; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    bool m_Open;
    Vector3f m_Center;
    Vector3f m_Size;
    int m_PortalIndex;
};

class OcclusionArea : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(OcclusionArea, Qorva::Component)
public:
    OcclusionArea(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size) { m_Size = size; }
    bool IsViewVolume() const { return m_IsViewVolume; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    Vector3f m_Size;
    Vector3f m_Center;
    bool m_IsViewVolume;
};

class SceneSettings : public LevelGameManager, public SceneVisibilityData
{
    DECLARE_OBJECT_CLASS(SceneSettings, LevelGameManager)
public:
    SceneSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SceneSettings() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    bool ShouldWriteForBuild() const override { return !m_PVSData.empty(); }

    // SceneVisibilityData: no occlusion data without a runtime.
    OcclusionData* GetOcclusionData() const override { return nullptr; }
    const int* GetPVSObjectInstanceIDs() const override { return m_PVSObjectIDs.data(); }
    int GetPVSObjectCount() const override { return int(m_PVSObjectIDs.size()); }

    const dynamic_array<uint8_t>& GetPVSData() const { return m_PVSData; }
    const dynamic_array<PPtr<Renderer> >& GetPVSObjects() const { return m_PVSObjectsArray; }
    const dynamic_array<PPtr<OcclusionPortal> >& GetPVSPortals() const { return m_PVSPortalsArray; }
    // What a baking step stores (the bytes are taken as loaded data would be).
    void SetBakedData(const dynamic_array<uint8_t>& data, const dynamic_array<PPtr<Renderer> >& objects,
                      const dynamic_array<PPtr<OcclusionPortal> >& portals);

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // What the module would hand the occlusion runtime; says once that there is none.
    void TakeLoadedOcclusionData();

    dynamic_array<uint8_t> m_PVSData;
    dynamic_array<PPtr<Renderer> > m_PVSObjectsArray;
    dynamic_array<PPtr<OcclusionPortal> > m_PVSPortalsArray;
    dynamic_array<int> m_PVSObjectIDs;  // instance ids of m_PVSObjectsArray, for the renderer scene
};

// The scene's SceneSettings (manager slot 23), or null.
SceneSettings* GetSceneSettings();

// ---- the module's own computations ----------------------------------------------------------

// One bit per portal, set when the portal is open.
class OcclusionPortalStates
{
public:
    explicit OcclusionPortalStates(int portalCount);
    int GetPortalCount() const { return m_Count; }
    bool IsOpen(int portal) const;
    // Logs "Invalid portal index" for an index outside the portals and changes nothing.
    void SetPortalOpen(int portal, bool open);

private:
    dynamic_array<uint32_t> m_Bits;
    int m_Count;
};

// Fills portal states from the scene's portals: the portal at user index u (position u - objectCount
// in the portal array) is told its index and sets its bit to its effective state; portals without
// an object stay closed.
void BuildOcclusionPortalStates(const SceneSettings& settings, const int* portalUserIndices, int portalCount, OcclusionPortalStates& states);

// Merges visibility lists: the indices of the other lists not yet in the first are appended to it
// in list order, each once; `capacity` bounds the indices (and the first list's room). Returns the
// first list's new count.
int MergeVisibilityIndexLists(int* first, int firstCount, int capacity, const int* const* others, const int* otherCounts, int otherListCount);

void RegisterOcclusionCullingClasses();
