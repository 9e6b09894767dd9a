#pragma once
// The results of culling one camera view, made on the caller's stack before culling and destroyed
// after rendering: the visible index list of each renderer array, the renderers that want their
// culling callback, the visible renderers by type, the parameters the pass ran with, and the job
// fences of the pass. The destructor waits for every job that may still write into it.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobFence.h"
#include "Rendering/Culling/CullingParameters.h"
#include "Rendering/Culling/CullingTypes.h"
#include "Rendering/Culling/ShadowCulling.h"
#include "Rendering/Lighting/LightCulling.h"

class BaseRenderer;
class Camera;
class Shader;
struct OcclusionData;
struct OcclusionVisibility;
class SharedRendererScene;

struct CullingOutput
{
    IndexList visible[kRendererArrayCount];
    bool useOcclusionCulling;
    OcclusionVisibility* occlusionVisibility;  // writes the static visible list
};

// Work records of the culling jobs, owned by the results so that jobs allocate nothing.
struct SceneCullingJobData
{
    enum { kMaxJobs = (int)kRendererArrayCount * (int)kMaxBlockRanges, kMaxOcclusionJobs = 6 };

    struct CullResults* results;
    SceneCullingParameters* parameters;
    // Scene culling: ranges of each renderer array, survivors per range, job item -> (array, range).
    BlockRange ranges[kRendererArrayCount][kMaxBlockRanges];
    int rangeCount[kRendererArrayCount];
    int survivors[kRendererArrayCount][kMaxBlockRanges];
    uint8_t rangeWantsCallback[kRendererArrayCount][kMaxBlockRanges];
    uint8_t itemArray[kMaxJobs];
    uint8_t itemRange[kMaxJobs];
    int itemCount;
    // Culling callbacks: ranges over each visible list and the positions they collected.
    BlockRange callbackRanges[kRendererArrayCount][kMaxBlockRanges];
    int callbackRangeCount[kRendererArrayCount];
    int collected[kRendererArrayCount][kMaxBlockRanges];
    int* collectedPositions[kRendererArrayCount];
    uint32_t typeCallbackMask;
    // Occlusion query.
    OcclusionVisibility* occlusionVisibilities[kMaxOcclusionJobs];
    uint8_t occlusionFailed[kMaxOcclusionJobs];
    int occlusionJobCount;
};

struct CullResults
{
    JobFence occlusionBufferIsReady;
    JobFence sceneCullingOutputIsReady;
    CullingOutput sceneCullingOutput;
    JobFence cullingCallbacksReady;
    dynamic_array<BaseRenderer*> needsCullCallback;
    dynamic_array<BaseRenderer*> rendererCullCallbacks[kRendererTypeListCount];
    SceneCullingParameters sceneCullParameters;
    dynamic_array<LODDataArray> lodDataArrays;
    dynamic_array<SceneNode> treeSceneNodes;
    dynamic_array<AABB> treeBoundingBoxes;
    Shader* shaderReplace;
    int replacementTag;
    bool isCulled;
    SharedRendererScene* sharedRendererScene;  // made for rendering, null until asked for
    // The lights of the view (filled when culling asks for lighting) and one culling sphere per
    // spot or point light gathered.
    CameraLightList cameraLights;
    dynamic_array<Sphere> lightCullingSpheres;
    // With lights culled: the camera's shadow data (null until made) and the lights whose shadow
    // casters are culled, each with its caster lists and job fence.
    ShadowCullData* shadowCullData;
    dynamic_array<ShadowedLight> shadowedLights;
    dynamic_array<void*> shadowJobRecords;
    SceneCullingJobData jobData;

    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    void SyncAllJobs();
    // With occlusion data, the static visible list is allocated for the data's static objects and
    // the occlusion visibility object is made on it.
    void PrepareOcclusionVisibility(OcclusionData* data);
    // Lists 1..4 for their array counts, list 0 for the static count unless the visibility owns it.
    void AllocateVisibleLists();
    int GetVisibleCount() const;
    // The snapshot rendering reads, made from the visible lists on the first call.
    SharedRendererScene* GetOrCreateSharedRendererScene();
};
