#pragma once
// Scene culling: turns one camera view into the visible index list of each renderer array. Range
// jobs test layer, LOD, frustum or baked occlusion, per-layer distance and an optional custom
// test, writing survivors in place at their range start; a combine step compacts each list. Then
// the engine-wide listeners hear the result and the scripts that want it hear "OnWillRenderObject".

#include "Foundation/Containers/DynamicArray.h"

class BaseRenderer;
class Camera;
struct CullResults;
struct SceneCullingParameters;

enum
{
    kMinSceneCullingRangeSize = 256,
    kMinCullingCallbackRangeSize = 500
};

// Starts the occlusion query jobs of a pass that uses occlusion culling.
void ScheduleOcclusionQueryJobs(CullResults& results, SceneCullingParameters& parameters);
// Runs the pass once the parameters and visible lists are ready; the camera may be null.
void CullScene(SceneCullingParameters& parameters, const Camera* camera, CullResults& results);

// The parts of CullScene, for callers that schedule and finish apart.
void ScheduleSceneCullingJobs(SceneCullingParameters& parameters, CullResults& results);
void ScheduleCullingCallbackJobs(CullResults& results);
void InvokeCullingCallbacks(const Camera* camera, CullResults& results);
// Sends "OnWillRenderObject" to the game object of each renderer, in order, with the renderer
// scene's add/remove lock raised. Renderers without an owning component are skipped.
void SendWillRenderObject(const dynamic_array<BaseRenderer*>& renderers);
