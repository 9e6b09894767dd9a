#pragma once
// Per-object light lists: for every render node of a view's snapshot that is lit forward, the
// view's lights that touch it, sorted by importance (most important first), computed in jobs into
// the snapshot's entry and offset arrays. The forward loop classifies each object's list.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobFence.h"
#include "Rendering/RenderLoops/RenderLights.h"
#include "Rendering/RenderNodes/SharedRendererScene.h"

#include <cstdint>
#include <vector>

class RenderNodeQueue;
struct RenderNode;

// Bit 31 of a node's offset: the node has off-screen lights (groups 3 and 4).
enum : uint32_t { kObjectLightOffsetHasOffscreen = 0x80000000u, kObjectLightOffsetMask = 0x7FFFFFFFu };

// Which nodes need a list for the rendering path (one flag per node of the queue).
void MarkNodesNeedingLightLists(const RenderNodeQueue& queue, uint32_t nodeCount, int renderingPath, std::vector<uint8_t>& needs);
// Appends (light index, importance) of every light touching the node, sorted by importance;
// true when an off-screen light contributed.
bool AddLightsForNode(const RenderLightSet& lights, const RenderNode& node, uint32_t layerBit, bool skipMixedLights,
                      dynamic_array<PerObjectLightEntry>& out);
// The importance of a light for a node at the given position.
float ComputeLightImportance(const RenderLight& light, const Vector3f& nodePosition);

// Starts the jobs that fill the scene's lists into its fence (nothing without nodes or lights).
// probeCells / probes: the two lighting flags of the scene's light probes.
void ScheduleObjectLightListJobs(int renderingPath, SharedRendererScene& scene, bool probeCells, bool probes);
