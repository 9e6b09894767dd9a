#pragma once
// The occlusion-culling module's interface. The engine never talks to the occlusion runtime
// directly: the module registers one implementation of these 19 operations with SetIUmbra and
// callers fetch it with GetIUmbra; null means the module is absent and culling uses planes only.

#include "Foundation/Memory/MemoryManager.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Rendering/Culling/CullingTypes.h"

#include <cstddef>
#include <cstdint>

struct SceneCullingParameters;
struct BlockRange;
struct Sphere;
struct OcclusionLightCullContext;
struct OcclusionShadowCasterCullContext;
struct OcclusionShadowQueryContext;

// The runtime's loaded occlusion data, its portal-state buffer, an occlusion buffer and a shadow
// work area are opaque to the engine.
struct OcclusionData;
struct OcclusionPortalStates;
struct OcclusionBuffer;
struct OcclusionShadowScratch;

// The result of one visibility query. The engine reads the visible static objects; the module's
// own record begins with this one.
struct OcclusionVisibility
{
    IndexList visibleObjects;  // capacity = the static object count
};

class IUmbra
{
public:
    virtual ~IUmbra() {}

    virtual OcclusionData* LoadOcclusionData(const void* bytes, size_t size) = 0;                      // 0
    virtual void UnloadOcclusionData(OcclusionData* data) = 0;                                         // 1
    virtual size_t GetOcclusionDataSize(const OcclusionData* data) = 0;                                // 2
    virtual int GetStaticObjectCount(const OcclusionData* data) = 0;                                   // 3
    virtual int GetStaticObjectUserIndex(const OcclusionData* data, int object) = 0;                   // 4
    virtual OcclusionShadowScratch* CreateShadowOcclusionScratch() = 0;                                // 5
    virtual void DestroyShadowOcclusionScratch(OcclusionShadowScratch* scratch) = 0;                   // 6
    virtual const OcclusionBuffer* GetOcclusionBuffer(const OcclusionVisibility* visibility) = 0;      // 7
    // The object list uses the given buffer, or a new one on TempJobAlloc when null.
    virtual OcclusionVisibility* CreateVisibility(const OcclusionData* data, int* objectBuffer, MemLabelIdentifier label) = 0; // 8
    virtual void DestroyVisibility(OcclusionVisibility* visibility, bool freeObjectBuffer, MemLabelIdentifier label) = 0;      // 9
    // Logs "Invalid portal index" for an index not below the data's portal count.
    virtual void SetPortalOpen(const OcclusionData* data, OcclusionPortalStates* states, int portal, bool open) = 0;            // 10
    virtual OcclusionPortalStates* CreatePortalStates() = 0;                                                                   // 11
    virtual void CullLightsWithOcclusion(OcclusionLightCullContext& context, const BlockRange& range) = 0;                     // 12
    virtual int CullShadowCastersWithOcclusion(OcclusionShadowCasterCullContext& context, const BlockRange& range, int jobIndex) = 0; // 13
    // Adds the objects and clusters of visibilities 1..count-1 to visibilities[0], each once.
    virtual void MergeVisibility(OcclusionVisibility* result, const OcclusionData* data, OcclusionVisibility* const* visibilities, int count) = 0; // 14
    // One job's share of a camera's query; true when the runtime failed (the camera then culls
    // without occlusion).
    virtual bool QueryPortalVisibility(OcclusionVisibility* visibility, const SceneCullingParameters& parameters, int flags,
                                       int jobIndex, int jobCount) = 0;                                                        // 15
    virtual int QueryShadowCasterOcclusion(OcclusionShadowScratch* scratch, const OcclusionVisibility* visibility,
                                           const OcclusionShadowQueryContext& context, const Vector3f& lightDirection,
                                           const Vector3f* pointPairs, int pairCount) = 0;                                     // 16
    // Keeps, in order, the indices whose boxes are visible in the buffer.
    virtual void CullIndexListWithOcclusion(const AABB* boxes, const OcclusionBuffer* buffer, IndexList& list) = 0;           // 17
    virtual void SetSphereVisibilityBits(const OcclusionBuffer* buffer, const Sphere* spheres, int first, int end, uint8_t* flags,
                                         uint8_t bit, bool clearHidden) = 0;                                                   // 18
};
