/*
 * Tests bounding spheres against a camera's planes or occlusion buffer and against distance bands,
 * then reports the state changes. Each sphere has one state byte holding its band and a visible
 * bit. A manager lists the enabled groups and culls them either one by one in CullingGroup::Cull
 * or as slices spread over jobs. Both paths write the band first, because that overwrites the
 * byte, then the visible bit, and last clear the bit beyond the last finite distance. Events go
 * out after culling, and only for groups whose target camera was culled.
 */
#include "Rendering/Culling/CullingGroup.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingInvocation.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/CullResults.h"
#include "Rendering/Culling/CullingParameters.h"
#include "Rendering/Culling/OcclusionInterface.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace
{
CullingGroupManager* gCullingGroupManager = nullptr;

// Plane normals point inward. A sphere is rejected only when it lies wholly behind a plane: with
// radius 2, a signed distance of -2 is kept and -2.1 is rejected. With no planes the sphere counts
// as inside.
bool SphereInsidePlanes(const BoundingSphere& sphere, const Plane* planes, int planeCount)
{
    for (int p = 0; p < planeCount; ++p)
        if (Dot(planes[p].normal, sphere.position) + planes[p].d < -sphere.radius)
            return false;
    return true;
}

// The sphere's squared distance from the reference, less its squared radius.
inline float DistanceMeasure(const BoundingSphere& sphere, const Vector3f& reference)
{
    // Works on squares to avoid a root: a sphere 10 away with radius 3 measures 100 - 9 = 91.
    // BandSlice repeats this formula, so the two must change together.
    const Vector3f offset = sphere.position - reference;
    return Dot(offset, offset) - sphere.radius * sphere.radius;
}

// The number of squared distances strictly below the sphere's measure.
uint8_t DistanceBand(const BoundingSphere& sphere, const Vector3f& reference, const CullingGroupDistance4* squaredDistances, int count)
{
    const float measure = DistanceMeasure(sphere, reference);
    int band = 0;
    // With distances 5, 10 and 20 the squares are 25, 100 and 400, so a measure of 91 gives band
    // 1. A band equal to count means beyond the last distance. The lanes hold the same value, so
    // the first is enough.
    for (int d = 0; d < count; ++d)
        band += squaredDistances[d].lanes[0] < measure ? 1 : 0;
    return static_cast<uint8_t>(band);
}

// ---- The job kernels: one slice of one group, four spheres at a time -------------------------------
// Each computes with the same operations in the same order as the one-sphere functions above, so
// both give the same states bit for bit.

#if defined(__SSE2__)
// Four spheres as columns: x, y, z and radius of each.
struct Spheres4
{
    __m128 x, y, z, r;
};

inline Spheres4 LoadSpheres4(const BoundingSphere* spheres)
{
    Spheres4 s;
    // Each load reads four floats from position.x on, so BoundingSphere must stay x, y, z and
    // radius, tightly packed and in that order. The transpose turns four such rows into columns.
    s.x = _mm_loadu_ps(&spheres[0].position.x);
    s.y = _mm_loadu_ps(&spheres[1].position.x);
    s.z = _mm_loadu_ps(&spheres[2].position.x);
    s.r = _mm_loadu_ps(&spheres[3].position.x);
    _MM_TRANSPOSE4_PS(s.x, s.y, s.z, s.r);
    return s;
}

inline void StoreBytes4(uint8_t* out, __m128i values)
{
    // Keeps the low byte of each lane, so values have to fit in 0 to 255.
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), values);
    for (int j = 0; j < 4; ++j)
        out[j] = static_cast<uint8_t>(lanes[j]);
}
#endif

void BandSlice(const CullingGroupJobEntry& entry, int first, int count)
{
    const BoundingSphere* spheres = entry.spheres + first;
    uint8_t* states = entry.states + first;
    int i = 0;
#if defined(__SSE2__)
    const __m128 rx = _mm_set1_ps(entry.reference.x), ry = _mm_set1_ps(entry.reference.y), rz = _mm_set1_ps(entry.reference.z);
    // Takes full groups of four and leaves the rest to the loop below: with 10 spheres, 0 to 7 go
    // here and 8 and 9 there. Without SSE2 that loop does them all.
    for (; i + 4 <= count; i += 4)
    {
        const Spheres4 s = LoadSpheres4(spheres + i);
        const __m128 dx = _mm_sub_ps(s.x, rx), dy = _mm_sub_ps(s.y, ry), dz = _mm_sub_ps(s.z, rz);
        const __m128 lengthSquared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        const __m128 measure = _mm_sub_ps(lengthSquared, _mm_mul_ps(s.r, s.r));
        __m128i band = _mm_setzero_si128();
        for (int d = 0; d < entry.distanceCount; ++d)
        {
            // A true compare is all ones (-1): subtracting it counts the distance.
            const __m128 below = _mm_cmplt_ps(_mm_loadu_ps(entry.distances[d].lanes), measure);
            band = _mm_sub_epi32(band, _mm_castps_si128(below));
        }
        // Replaces the whole byte and so clears the visible bit, which is why CullSlice runs this
        // before the visibility test.
        StoreBytes4(states + i, band);
    }
#endif
    for (; i < count; ++i)
        states[i] = DistanceBand(spheres[i], entry.reference, entry.distances, entry.distanceCount);
}

void VisibilitySlice(const CullingGroupJobEntry& entry, const CullingParameters& parameters, int first, int count)
{
    const BoundingSphere* spheres = entry.spheres + first;
    uint8_t* states = entry.states + first;
    const int planeCount = parameters.GetOptimizedPlaneCount();
    int i = 0;
#if defined(__SSE2__)
    // Only the sign bit is set in -0.0f, so the xor below negates the radius.
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128i visibleBit = _mm_set1_epi32(kCullingGroupVisibleBit);
    for (; i + 4 <= count; i += 4)
    {
        const Spheres4 s = LoadSpheres4(spheres + i);
        const __m128 negativeRadius = _mm_xor_ps(s.r, sign);
        __m128 outside = _mm_setzero_ps();
        for (int p = 0; p < planeCount; ++p)
        {
            // Planes are stored four to a block: plane 5 is lane 1 of block 1.
            const PlanesByFour& block = parameters.optimizedCullingPlanes[p / 4];
            const int j = p % 4;
            const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(block.nx[j]), s.x), _mm_mul_ps(_mm_set1_ps(block.ny[j]), s.y)),
                                          _mm_mul_ps(_mm_set1_ps(block.nz[j]), s.z));
            outside = _mm_or_ps(outside, _mm_cmplt_ps(_mm_add_ps(dot, _mm_set1_ps(block.d[j])), negativeRadius));
        }
        alignas(16) int32_t lanes[4];
        // Lanes that no plane rejected get the visible bit, rejected lanes get 0.
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_andnot_si128(_mm_castps_si128(outside), visibleBit));
        // The band bits written earlier are kept; only the visible bit is replaced.
        for (int j = 0; j < 4; ++j)
            states[i + j] = static_cast<uint8_t>((states[i + j] & kCullingGroupDistanceMask) | lanes[j]);
    }
#endif
    for (; i < count; ++i)
    {
        bool inside = true;
        for (int p = 0; p < planeCount && inside; ++p)
        {
            const PlanesByFour& block = parameters.optimizedCullingPlanes[p / 4];
            const int j = p % 4;
            // Written as a negated less-than, not as greater-or-equal, so that a NaN counts as
            // inside here just as it does in the vector compare.
            inside = !(block.nx[j] * spheres[i].position.x + block.ny[j] * spheres[i].position.y + block.nz[j] * spheres[i].position.z + block.d[j] <
                       -spheres[i].radius);
        }
        states[i] = static_cast<uint8_t>(inside ? (states[i] | kCullingGroupVisibleBit) : (states[i] & kCullingGroupDistanceMask));
    }
}

// Handles spheres first to first + count - 1 of one group. It writes state bytes within that range
// only, so slices that don't overlap can run at the same time.
void CullSlice(const CullingGroupJobEntry& entry, const CullingParameters& parameters, const CullingOutput* output, int first, int count)
{
    uint8_t* states = entry.states + first;
    if ((entry.mode & CullingGroupJobEntry::kDistance) != 0)
        BandSlice(entry, first, count);
    if ((entry.mode & CullingGroupJobEntry::kVisibility) != 0)
    {
        // The occlusion query's outcome is read here, after it: a failed query culls by planes.
        IUmbra* umbra = output != nullptr && output->useOcclusionCulling && output->occlusionVisibility != nullptr ? GetIUmbra() : nullptr;
        if (umbra != nullptr)
        {
            static_assert(sizeof(Sphere) == sizeof(BoundingSphere), "a bounding sphere is read as a sphere");
            // The query takes the start of the arrays plus a begin and end index, whereas the
            // slice functions offset their own pointers.
            umbra->SetSphereVisibilityBits(umbra->GetOcclusionBuffer(output->occlusionVisibility),
                                           reinterpret_cast<const Sphere*>(entry.spheres), first, first + count, entry.states,
                                           kCullingGroupVisibleBit, true);
        }
        else
            VisibilitySlice(entry, parameters, first, count);
    }
    else if ((entry.mode & CullingGroupJobEntry::kDistance) == 0)
    {
        // This camera is not the group's target and there are no distances, so the visible bit is
        // cleared and the band stays as it was.
        for (int i = 0; i < count; ++i)
            states[i] &= kCullingGroupDistanceMask;
    }
    // Beyond the last finite distance a sphere counts as invisible.
    if (entry.clampBeyondLastDistance)
        for (int i = 0; i < count; ++i)
            if ((states[i] & kCullingGroupDistanceMask) >= entry.distanceCount)
                states[i] &= kCullingGroupDistanceMask;
}
}  // namespace

CullingGroup::CullingGroup(MonoObject* managed)
    : m_States(kMemCulling), m_PreviousStates(kMemCulling), m_SquaredDistances(kMemCulling)
{
    // A zero handle marks a group without a managed object; SendPass then calls the native
    // listener instead.
    m_Managed = managed != nullptr ? scripting_gchandle_new(managed) : 0;
    SetEnabled(true);
}

void CullingGroup::Destroy(CullingGroup* group)
{
    if (group == nullptr)
        return;
    // A handler may destroy the group that is calling it. Deleting it now would free the object
    // SendEvents is still running on, so the group only leaves the manager and SendEvents deletes
    // it at the end.
    if (group->m_Sending)
    {
        group->SetEnabled(false);
        group->m_DestroyRequested = true;
        return;
    }
    QORVA_DELETE(group, kMemCulling);
}

CullingGroup::~CullingGroup()
{
    // The manager keeps raw pointers, so the group has to leave its list before the memory goes.
    SetEnabled(false);
    if (m_ArrayHandle != 0)
        scripting_gchandle_free(m_ArrayHandle);
    if (m_Managed != 0)
        scripting_gchandle_free(m_Managed);
}

void CullingGroup::SetEnabled(bool enabled)
{
    // Keeps a group from entering the manager's list twice.
    if (enabled == IsEnabled())
        return;
    if (enabled)
        GetCullingGroupManager().Add(*this);
    else
        GetCullingGroupManager().Remove(*this);
}

void CullingGroup::SetBoundingSpheres(MonoArray* spheres)
{
    // An empty array counts as no data, since it has no first element to point to.
    BoundingSphere* data = spheres != nullptr && scripting_array_length(spheres) != 0
                               ? static_cast<BoundingSphere*>(scripting_array_element_address(spheres, 0, sizeof(BoundingSphere)))
                               : nullptr;
    // m_Spheres points straight into the managed array, so the handle has to follow whichever
    // array is in use. Passing the same array again keeps its handle; passing none while a handle
    // is held releases it.
    if (data != m_Spheres || (data == nullptr && m_ArrayHandle != 0))
    {
        if (m_ArrayHandle != 0)
            scripting_gchandle_free(m_ArrayHandle);
        m_ArrayHandle = spheres != nullptr ? scripting_gchandle_new(reinterpret_cast<MonoObject*>(spheres)) : 0;
    }
    SetBoundingSphereArray(data, static_cast<int>(scripting_array_length_or_zero(spheres)));
}

void CullingGroup::SetBoundingSphereArray(BoundingSphere* spheres, int length)
{
    m_Spheres = spheres;
    m_ArrayLength = spheres != nullptr && length > 0 ? length : 0;
    // A new array starts with its whole length in use; a caller wanting fewer spheres must set the
    // count afterwards.
    SetBoundingSphereCount(m_ArrayLength);
}

void CullingGroup::SetBoundingSphereCount(int count)
{
    // A count above the array length is refused and the old count stays, while a negative one
    // becomes 0.
    if (count > m_ArrayLength)
    {
        WarningString("Bounding sphere count must be less or equal to the bounding sphere array.");
        return;
    }
    if (count < 0)
        count = 0;
    // Added entries are 0 in both arrays, so a new sphere raises no event until culling gives it
    // another state.
    m_States.resize_initialized(static_cast<size_t>(count), 0);
    m_PreviousStates.resize_initialized(static_cast<size_t>(count), 0);
    m_SphereCount = count;
}

void CullingGroup::EraseSwapBack(int index)
{
    // The unsigned compare catches both ends at once: -1 becomes 4294967295, which is never below
    // the count.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_SphereCount))
    {
        ErrorString("CullingGroup index is out of bounds");
        return;
    }
    // The last sphere fills the gap, so order is not kept: removing 1 of 5 moves sphere 4 to index
    // 1. The caller's own sphere array is written too, and anything the caller keeps per sphere
    // has to move the same way.
    const int last = m_SphereCount - 1;
    m_States[index] = m_States[last];
    m_PreviousStates[index] = m_PreviousStates[last];
    m_Spheres[index] = m_Spheres[last];
    --m_SphereCount;
    m_States.resize_uninitialized(static_cast<size_t>(m_SphereCount));
    m_PreviousStates.resize_uninitialized(static_cast<size_t>(m_SphereCount));
}

// Option bit 1 ignores visibility and bit 2 ignores the band. A negative resultLength only counts
// matches and leaves result untouched.
int CullingGroup::QueryIndices(bool visible, int distanceIndex, int options, int* result, int resultLength, int firstIndex) const
{
    int end = m_SphereCount;
    const bool hasResult = resultLength >= 0;
    // The result length limits the spheres scanned, not the matches: from index 10 with room for
    // 5, only 10 to 14 are looked at, so result cannot overflow. The sum is taken in 64 bits
    // because it could exceed an int.
    if (hasResult && static_cast<int64_t>(firstIndex) + resultLength < end)
        end = firstIndex + resultLength;
    int found = 0;
    for (int i = firstIndex; i < end; ++i)
    {
        const uint8_t state = m_States[i];
        const bool visibilityMatches = (options & 1) != 0 || ((state & kCullingGroupVisibleBit) != 0) == visible;
        const bool bandMatches = (options & 2) != 0 || (state & kCullingGroupDistanceMask) == distanceIndex;
        if (visibilityMatches && bandMatches)
        {
            if (hasResult)
                result[found] = i;
            ++found;
        }
    }
    return found;
}

void CullingGroup::SetBoundingDistances(const float* distances, int count)
{
    if (distances == nullptr)
        count = 0;
    if (count > kCullingGroupMaxDistances)
    {
        ErrorString(Format("CullingGroup only supports a maximum of %i bounding distances.", int(kCullingGroupMaxDistances)));
        return;
    }
    // Equal neighbours are allowed and leave an empty band: with 10, 10 a sphere goes from band 0
    // straight to 2. On an error the previous distances stay in force.
    for (int i = 0; i + 1 < count; ++i)
        if (distances[i] > distances[i + 1])
        {
            ErrorString("CullingGroup bounding distances must be sorted in ascending order.");
            return;
        }
    m_SquaredDistances.resize_uninitialized(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        // The square is repeated in four lanes so that BandSlice can load it directly and compare
        // four spheres at once.
        const float squared = distances[i] * distances[i];
        m_SquaredDistances[i] = CullingGroupDistance4{{squared, squared, squared, squared}};
    }
    // No finite measure exceeds an infinite last distance, so nothing lies beyond it and the final
    // clearing of the visible bit is skipped. The count test also keeps an empty list from being
    // indexed at -1.
    m_LastDistanceInfinite = count > 0 && distances[count - 1] == std::numeric_limits<float>::infinity();
}

void CullingGroup::SetDistanceReferencePoint(const Vector3f& point)
{
    m_ReferencePoint = point;
    // A transform would take precedence over the point, so it is dropped here.
    m_ReferenceTransform = 0;
}

Vector3f CullingGroup::DistanceReferencePoint() const
{
    // Looked up by id on each call; if the transform no longer exists, the stored point is used.
    if (m_ReferenceTransform != 0)
        if (Transform* transform = PPtr<Transform>::FromInstanceID(m_ReferenceTransform).Dereference())
            return transform->GetPosition();
    return m_ReferencePoint;
}

void CullingGroup::Cull(const CullingParameters& parameters, int cameraInstanceID)
{
    if (m_SphereCount == 0)
        return;
    // Bands are computed for whichever camera is culling, visibility only for the group's target
    // camera. For another camera the visible bit ends up clear.
    const bool visibility = m_TargetCamera == cameraInstanceID;
    const int distanceCount = GetBoundingDistanceCount();
    const bool distance = distanceCount > 0;
    if (distance)
    {
        const Vector3f reference = DistanceReferencePoint();
        // Overwrites the byte, visible bit included, so it must come before the plane test. With
        // distances 5 and 10, a sphere past both gets band 2; the last step then takes its visible
        // bit but leaves the band.
        for (int i = 0; i < m_SphereCount; ++i)
            m_States[i] = DistanceBand(m_Spheres[i], reference, m_SquaredDistances.data(), distanceCount);
    }
    if (visibility)
    {
        for (int i = 0; i < m_SphereCount; ++i)
        {
            const bool inside = SphereInsidePlanes(m_Spheres[i], parameters.cullingPlanes, parameters.cullingPlaneCount);
            m_States[i] = static_cast<uint8_t>(inside ? (m_States[i] | kCullingGroupVisibleBit) : (m_States[i] & kCullingGroupDistanceMask));
        }
    }
    else if (!distance)
    {
        for (int i = 0; i < m_SphereCount; ++i)
            m_States[i] &= kCullingGroupDistanceMask;
    }
    // Beyond the last finite distance a sphere counts as invisible.
    if (distance && !m_LastDistanceInfinite)
        for (int i = 0; i < m_SphereCount; ++i)
            if ((m_States[i] & kCullingGroupDistanceMask) >= distanceCount)
                m_States[i] &= kCullingGroupDistanceMask;
}

// Collects the spheres whose state differs from the last one reported and hands them over in one
// call, which is made even when there are none.
void CullingGroup::SendPass(bool visibleOnly, dynamic_array<CullingGroupEvent>& events)
{
    events.resize_uninitialized(0);
    for (int i = 0; i < m_SphereCount; ++i)
    {
        const uint8_t state = m_States[i];
        if (state == m_PreviousStates[i] || (visibleOnly && (state & kCullingGroupVisibleBit) == 0))
            continue;
        CullingGroupEvent event = {i, m_PreviousStates[i], state, {0, 0}};
        events.push_back(event);
        // Marks the change as reported, so the second pass does not send it again.
        m_PreviousStates[i] = state;
    }
    if (m_Managed == 0)
    {
        if (m_Listener != nullptr)
            m_Listener(m_ListenerData, *this, events.data(), static_cast<int>(events.size()));
        return;
    }
    MonoObject* managed = scripting_gchandle_get_target(m_Managed);
    const ScriptingMethodMono method = GetCommonScriptingClasses().cullingGroupSendEvents;
    if (managed == nullptr || !method)
        return;
    ScriptingInvocation invocation(managed, method);
    // The handler gets the raw buffer, which is valid only during the call: the next pass refills
    // it and SendEvents then frees it.
    invocation.arguments.AddIntPtr(events.data());
    invocation.arguments.AddInt(static_cast<int32_t>(events.size()));
    invocation.Invoke();
}

void CullingGroup::SendEvents()
{
    dynamic_array<CullingGroupEvent> events(kMemTempAlloc);
    events.reserve(static_cast<size_t>(m_SphereCount));
    // While this is set, Destroy only asks for deletion.
    m_Sending = true;
    // Spheres now visible are reported first and the remaining changes second. If sphere 1
    // disappears and sphere 3 appears, the event for 3 comes first.
    SendPass(true, events);
    if (!m_DestroyRequested)
        SendPass(false, events);
    m_Sending = false;
    // The group is gone after this, so no member may be used past this point, here or in the
    // caller.
    if (m_DestroyRequested)
        QORVA_DELETE(this, kMemCulling);
}

CullingGroupManager::CullingGroupManager()
    : m_Groups(kMemDynamicArray), m_Entries(kMemCulling), m_Slices(kMemCulling), m_SliceGroups(kMemCulling)
{
}

void CullingGroupManager::Add(CullingGroup& group)
{
    group.SetManagerIndex(static_cast<int>(m_Groups.size()));
    m_Groups.push_back(&group);
}

void CullingGroupManager::Remove(CullingGroup& group)
{
    const int index = group.GetManagerIndex();
    // Checks the slot's pointer as well as the index, so removing a group that is not listed does
    // nothing.
    if (index < 0 || index >= static_cast<int>(m_Groups.size()) || m_Groups[index] != &group)
        return;
    CullingGroup* last = m_Groups.back();
    m_Groups[index] = last;
    // If the group is itself the last one, this sets its own index, so the reset to -1 has to come
    // afterwards.
    last->SetManagerIndex(index);
    m_Groups.pop_back();
    group.SetManagerIndex(-1);
}

void CullingGroupManager::CullAndSendEventsOnMainThread(const CullingParameters& parameters, int cameraInstanceID)
{
    if (m_Groups.empty())
        return;
    for (CullingGroup* group : m_Groups)
        group->Cull(parameters, cameraInstanceID);
    SendEventsOfTargets(cameraInstanceID);
}

void CullingGroupManager::CullJob(void* userData, unsigned jobIndex)
{
    const CullingGroupManager& manager = *static_cast<const CullingGroupManager*>(userData);
    const BlockRange& job = manager.m_Jobs[jobIndex];
    // A job covers a run of slices, possibly from several groups; m_SliceGroups tells which entry
    // each slice belongs to.
    for (uint64_t p = job.startIndex; p < job.startIndex + job.rangeSize; ++p)
    {
        const BlockRange& slice = manager.m_Slices[p];
        CullSlice(manager.m_Entries[manager.m_SliceGroups[p]], *manager.m_Parameters, manager.m_Output, static_cast<int>(slice.startIndex),
                  static_cast<int>(slice.rangeSize));
    }
}

void CullingGroupManager::CullAndSendEvents(const CullingParameters& parameters, int cameraInstanceID, const CullingOutput* output,
                                            JobFence occlusionQuery)
{
    m_JobCount = 0;
    m_Slices.resize_uninitialized(0);
    m_SliceGroups.resize_uninitialized(0);
    if (m_Groups.empty())
        return;

    // One entry per enabled group, in the manager's order.
    m_Entries.resize_uninitialized(m_Groups.size());
    uint64_t total = 0;
    for (size_t g = 0; g < m_Groups.size(); ++g)
    {
        CullingGroup& group = *m_Groups[g];
        CullingGroupJobEntry& entry = m_Entries[g];
        entry.spheres = group.m_Spheres;
        // Entries hold raw pointers into the group's arrays, so those must not be resized until
        // the jobs have been waited for.
        entry.states = group.m_States.data();
        entry.mode = CullingGroupJobEntry::kVisibility;
        entry.reference = Vector3f(0, 0, 0);
        entry.distances = group.m_SquaredDistances.data();
        entry.distanceCount = group.GetBoundingDistanceCount();
        entry.clampBeyondLastDistance = false;
        if (entry.distanceCount > 0)
        {
            entry.mode |= CullingGroupJobEntry::kDistance;
            // The transform is read here, before scheduling, so that the jobs need only the stored
            // point.
            entry.reference = group.DistanceReferencePoint();
            entry.clampBeyondLastDistance = !group.m_LastDistanceInfinite;
        }
        if (group.m_TargetCamera != cameraInstanceID)
            entry.mode &= ~CullingGroupJobEntry::kVisibility;
        total += static_cast<uint64_t>(group.m_SphereCount);
    }
    if (total == 0)
        return;

    // The spheres of all groups end to end, cut into consecutive slices of about total / jobs
    // each; a group may span several jobs. The share is rounded up in single precision, and never
    // below the exact quotient, so that the slices never need more jobs than there are.
    const int jobs = CalculateJobCount(total > (uint64_t)INT32_MAX ? INT32_MAX : static_cast<int>(total), kCullingGroupMinSpheresPerJob);
    // For 1000 spheres and 3 jobs the share is (1000 + 2) / 3 = 334, giving slices of 334, 334 and
    // 332. A share of 333 would leave one sphere over.
    const uint64_t exactShare = (total + static_cast<uint64_t>(jobs) - 1) / static_cast<uint64_t>(jobs);
    const uint64_t floatShare = static_cast<uint64_t>(std::ceil(static_cast<float>(total) / static_cast<float>(jobs)));
    JobRangeBuilder builder;
    builder.jobs = m_Jobs;
    builder.itemsPerJob = floatShare > exactShare ? floatShare : exactShare;
    // Must follow the order in which m_Entries was filled, because CullJob uses the recorded group
    // number as an index into it.
    for (const CullingGroup* group : m_Groups)
    {
        JobRangeResult added;
        AddItemsToJobRanges(added, builder, static_cast<uint64_t>(group->m_SphereCount), m_Slices, m_SliceGroups);
    }
    m_JobCount = static_cast<int>(builder.jobIndex + 1);
    m_Parameters = &parameters;
    m_Output = output;

    if (JobSystemExists())
    {
        JobFence done;
        // The slices read the occlusion result, so they may start only after the query's fence.
        ScheduleJobForEachIntoFenceDepends(done, CullJob, this, m_JobCount, occlusionQuery, nullptr, kHighJobPriority);
        // Waits before any event goes out: handlers may resize the arrays that the entries point
        // into, and the parameters belong to the caller.
        SyncFence(done);
    }
    else
    {
        for (int j = 0; j < m_JobCount; ++j)
            CullJob(this, static_cast<unsigned>(j));
    }
    // Cleared before sending, because a handler that culls again sets these same members.
    m_Parameters = nullptr;
    m_Output = nullptr;
    SendEventsOfTargets(cameraInstanceID);
}

void CullingGroupManager::SendEventsOfTargets(int cameraInstanceID)
{
    // A script's event handler may disable or dispose groups, or cull again (a camera's render):
    // send from a copy of the list and skip those that left it.
    dynamic_array<CullingGroup*> targets(kMemTempAlloc);
    for (CullingGroup* group : m_Groups)
        if (group->GetTargetCamera() == cameraInstanceID)
            targets.push_back(group);
    for (CullingGroup* group : targets)
    {
        bool stillEnabled = false;
        // Searches the current list anew for each target and compares pointers only, so a group
        // destroyed by an earlier handler is never dereferenced.
        for (CullingGroup* enabled : m_Groups)
            stillEnabled = stillEnabled || enabled == group;
        if (stillEnabled)
            group->SendEvents();
    }
}

CullingGroupManager& GetCullingGroupManager()
{
    // Created on first use without a lock, so first calls must not race.
    if (gCullingGroupManager == nullptr)
        gCullingGroupManager = QORVA_NEW(CullingGroupManager, kMemCulling)();
    return *gCullingGroupManager;
}

// Null until GetCullingGroupManager has run once; lets a caller look without creating the manager.
CullingGroupManager* GetCullingGroupManagerPtr() { return gCullingGroupManager; }
