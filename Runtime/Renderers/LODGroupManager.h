#pragma once
// The LOD group manager: one record per registered LODGroup and, for every camera that asks, the
// level mask and fade value of every record, recomputed at most once a millisecond. Culling hides a
// renderer whose level bit is not in its group's mask; node preparation hands each drawn renderer
// its fade value. Masks and fades are parallel arrays indexed by the dense record index; record 0 is
// reserved (mask always 0) for the renderers of disabled groups.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Vector3.h"
#include "Rendering/Culling/CullingParameters.h"

#include <cstdint>

class Camera;
class LODGroup;

enum { kMaximumLODLevels = 8 };

// A level's fade parameter is a distance band (positive) or one of these bit patterns.
enum : uint32_t
{
    kLODFadeParamPercentage = 0x80000000u,
    kLODFadeParamAnimated = 0x80000001u,
    kLODFadeParamAnimatedBothWays = 0x80000003u
};

struct LODGroupData
{
    Vector3f worldReferencePoint;
    float worldSize;
    float cullDistance;
    int32_t levelCount;
    float distances[kMaximumLODLevels];
    float fadeParams[kMaximumLODLevels];
    LODGroup* owner;
    uint32_t forcedMask;
};

struct CameraLODData
{
    const void* camera;
    double lastUpdate;
    dynamic_array<uint8_t> masks;
    dynamic_array<float> fades;
};

class LODGroupManager
{
public:
    explicit LODGroupManager(int lodSourceIndex);
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    int AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    void RemoveLODGroup(int index);
    void UpdateLODGroupParameters(int index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    void SetWorldReferencePoint(int index, const Vector3f& point) { m_Groups[index].worldReferencePoint = point; }
    void SetForcedMask(int index, uint32_t mask) { m_Groups[index].forcedMask = mask; }

    // The camera's masks and fades (recomputed when more than 1 ms passed since its last update).
    LODDataArray GetCameraLODData(const LODParameters& parameters, const void* camera, float deltaTime);
    void CalculateLODMasks(const LODParameters& parameters, float deltaTime, uint8_t* masks, float* fades) const;
    void GarbageCollectCameraLODData();
    void RemoveCameraLODData(const void* camera);
    void ReserveGroups(int count);
    void ClearGroups();

    int GetLODSourceIndex() const { return m_LODSourceIndex; }
    int GetGroupCount() const { return (int)m_Groups.size(); }
    const LODGroupData& GetGroup(int index) const { return m_Groups[index]; }
    int GetCameraCount() const { return (int)m_Cameras.size(); }

    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }
    float GetCrossFadeAnimationDuration() const { return m_CrossFadeAnimationDuration; }
    void SetCrossFadeAnimationDuration(float seconds) { m_CrossFadeAnimationDuration = seconds; }

private:
    int m_LODSourceIndex;
    dynamic_array<LODGroupData> m_Groups;
    float m_LODBias;
    int m_MaximumLODLevel;
    float m_CrossFadeAnimationDuration;
    dynamic_array<CameraLODData*> m_Cameras;
};

// One record's mask and fade for relative distance x, starting at the given level and its bit.
void CalculateLODMask(const LODGroupData& record, float x, int level, uint32_t bit, float step, uint8_t& mask, float& fade);
// An animated cross-fade's step; false when the level is simply shown.
bool AdvanceAnimatedCrossFade(float parameter, uint32_t bit, float step, uint8_t& mask, float& fade);
// The fade value of a renderer with the given level mask in a group: positive a cross-fade value,
// zero or below a percentage fade.
float CalculateLODFade(uint32_t groupIndex, uint32_t levelMask, const uint8_t* masks, const float* fades);
float GetSceneNodeLODFade(const LODDataArray* arrays, const SceneNode& node);

// The main-thread node preparation of the renderer kinds that build their nodes through their own
// AddAsRenderNode (lines, trails, billboards): as the default one, but each node carries the LOD
// fade of its culled entry.
struct RenderNodeRun;
uint32_t PrepareRenderNodesWithLODFade(const RenderNodeRun& run, uint32_t nodeIndex);

// The global manager (LOD source 0); null before start-up and after shutdown.
LODGroupManager* GetLODGroupManagerPtr();
LODGroupManager& GetLODGroupManager();
void CreateLODGroupManager();
void DestroyLODGroupManager();
// The LOD sources of a camera: slot 0 the global manager, then the terrains' tree LOD groups.
void GetLODDataSources(const Camera& camera, dynamic_array<LODGroupManager*>& out, bool skipTerrain);
// Installs (or removes) the camera hooks that hand culling the global manager's data.
void ConnectLODGroupsToCameras();
void DisconnectLODGroupsFromCameras();

// The clock of the per-camera recomputation guard (seconds; tests give a scripted one; null
// restores the monotonic clock).
void SetLODClock(double (*clock)());
