#pragma once
// CullingGroup: visibility and distance bands of a script's own bounding spheres. The spheres stay
// in the script's array and are read in place; each time the group's target camera is culled,
// every sphere gets one state byte (bit 7 visible, bits 0..6 the number of bounding distances below
// it) and the script receives the state changes as events, visible spheres first. The manager
// keeps the enabled groups and culls all their spheres in jobs, laid end to end and cut into
// consecutive slices, while the main thread waits; the events are sent afterwards, group by group.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobFence.h"
#include "Math/Vector3.h"
#include "Mono/ScriptingAPI.h"

#include <cstdint>

struct CullingOutput;
struct CullingParameters;
class CullingGroup;

// The script's sphere as it lies in its managed array.
struct BoundingSphere
{
    Vector3f position;
    float radius;
};
static_assert(sizeof(BoundingSphere) == 16, "a managed bounding sphere is four floats");

// One state change handed to the script.
struct CullingGroupEvent
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t padding[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "a culling group event is 8 bytes");

enum
{
    kCullingGroupVisibleBit = 0x80,
    kCullingGroupDistanceMask = 0x7F,
    kCullingGroupMaxDistances = 127,
    // Spheres per job at least (the job count follows the total over all groups).
    kCullingGroupMinSpheresPerJob = 256
};

// One squared bounding distance in all four lanes, so that four spheres are banded per compare.
struct CullingGroupDistance4
{
    float lanes[4];
};

// A group without a managed object hands its events here (native users, tests); the events of
// one pass, `count` of them, valid during the call.
typedef void (*CullingGroupEventListener)(void* userData, CullingGroup& group, const CullingGroupEvent* events, int count);

class CullingGroup
{
public:
    // Made enabled, holding the managed group strongly (released when the group is destroyed).
    explicit CullingGroup(MonoObject* managed);
    // Destroys the group; one disposed from its own event handler goes once its events are sent.
    static void Destroy(CullingGroup* group);
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    bool IsEnabled() const { return m_ManagerIndex != -1; }
    void SetEnabled(bool enabled);
    int GetTargetCamera() const { return m_TargetCamera; }
    void SetTargetCamera(int cameraInstanceID) { m_TargetCamera = cameraInstanceID; }

    // The script's array (null for none), kept alive by a handle while the group uses it.
    void SetBoundingSpheres(MonoArray* spheres);
    // Spheres owned by the caller, read in place (null for none); the count becomes the length.
    void SetBoundingSphereArray(BoundingSphere* spheres, int length);
    // A count above the array's length warns and changes nothing; states of kept spheres stay.
    void SetBoundingSphereCount(int count);
    // The last sphere (and its states) moves into the index; an index past the count logs.
    void EraseSwapBack(int index);
    // Matching indices from firstIndex on (bit 0 of options: any visibility, bit 1: any band),
    // written to the result; the number of matches. A result length of -1 stands for no result
    // array (the scan then runs to the sphere count), any other length bounds the scan.
    int QueryIndices(bool visible, int distanceIndex, int options, int* result, int resultLength, int firstIndex) const;
    int GetBoundingSphereCount() const { return m_SphereCount; }
    uint8_t GetState(int index) const { return m_States[index]; }
    // At most 127 distances in ascending order (equal neighbours allowed); null for none.
    void SetBoundingDistances(const float* distances, int count);
    int GetBoundingDistanceCount() const { return (int)m_SquaredDistances.size(); }
    void SetDistanceReferencePoint(const Vector3f& point);
    void SetDistanceReferenceTransform(int transformInstanceID) { m_ReferenceTransform = transformInstanceID; }

    // States from one camera's culling on the calling thread, one sphere at a time: visibility
    // against its planes when it is the target, distance bands when the group has distances;
    // spheres beyond the last finite distance are invisible. The manager's jobs give the same.
    void Cull(const CullingParameters& parameters, int cameraInstanceID);
    // The changes since the last report: visible spheres first, then the rest, one call each.
    void SendEvents();
    // Used only when the group has no managed object.
    void SetEventListener(CullingGroupEventListener listener, void* userData)
    {
        m_Listener = listener;
        m_ListenerData = userData;
    }

    int GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int index) { m_ManagerIndex = index; }

    // Through Destroy, which waits for a group's own event handler.
    ~CullingGroup();

private:
    friend class CullingGroupManager;
    Vector3f DistanceReferencePoint() const;
    void SendPass(bool visibleOnly, dynamic_array<CullingGroupEvent>& events);

    ScriptingGCHandle m_Managed = 0;
    int m_ManagerIndex = -1;
    int m_TargetCamera = 0;
    BoundingSphere* m_Spheres = nullptr;
    int m_ArrayLength = 0;
    int m_SphereCount = 0;
    dynamic_array<uint8_t> m_States;
    dynamic_array<uint8_t> m_PreviousStates;
    Vector3f m_ReferencePoint = Vector3f(0, 0, 0);
    int m_ReferenceTransform = 0;
    dynamic_array<CullingGroupDistance4> m_SquaredDistances;
    bool m_LastDistanceInfinite = false;
    ScriptingGCHandle m_ArrayHandle = 0;
    bool m_Sending = false;
    bool m_DestroyRequested = false;
    CullingGroupEventListener m_Listener = nullptr;
    void* m_ListenerData = nullptr;
};

// What one job knows of a group: where its spheres and states are and what to compute.
struct CullingGroupJobEntry
{
    enum { kVisibility = 1, kDistance = 2 };
    const BoundingSphere* spheres;
    uint8_t* states;
    int mode;
    Vector3f reference;
    const CullingGroupDistance4* distances;
    int distanceCount;
    bool clampBeyondLastDistance;
};

class CullingGroupManager
{
public:
    CullingGroupManager();
    void Add(CullingGroup& group);
    void Remove(CullingGroup& group);
    int GetGroupCount() const { return (int)m_Groups.size(); }
    // Run for every camera's culling, after its occlusion query jobs are scheduled and before its
    // renderers are culled: the spheres of every group are culled in jobs (after the occlusion
    // query when there is one; with `output` using occlusion culling, the occlusion buffer decides
    // visibility), the main thread waits, then each group whose target is this camera sends its
    // events, in the manager's order.
    void CullAndSendEvents(const CullingParameters& parameters, int cameraInstanceID, const CullingOutput* output = nullptr,
                           JobFence occlusionQuery = JobFence());
    // The same on the calling thread, group by group and sphere by sphere, without occlusion (the
    // reference the jobs are measured and checked against).
    void CullAndSendEventsOnMainThread(const CullingParameters& parameters, int cameraInstanceID);

    // The job split of the last culling: jobs, and slices (group, first sphere, count) over all.
    int GetLastJobCount() const { return m_JobCount; }
    int GetLastSliceCount() const { return (int)m_Slices.size(); }

private:
    static void CullJob(void* userData, unsigned jobIndex);
    void SendEventsOfTargets(int cameraInstanceID);

    dynamic_array<CullingGroup*> m_Groups;
    // The work of one culling, kept between cullings for its capacity.
    dynamic_array<CullingGroupJobEntry> m_Entries;
    dynamic_array<BlockRange> m_Slices;
    dynamic_array<uint32_t> m_SliceGroups;
    BlockRange m_Jobs[kMaxBlockRanges];
    int m_JobCount = 0;
    const CullingParameters* m_Parameters = nullptr;
    const CullingOutput* m_Output = nullptr;
};

// Made with the first group; null before.
CullingGroupManager& GetCullingGroupManager();
CullingGroupManager* GetCullingGroupManagerPtr();
