#include "Rendering/Culling/CullingGroup.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingInvocation.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Culling/CullingParameters.h"

#include <cmath>
#include <limits>

namespace
{
CullingGroupManager* gCullingGroupManager = nullptr;

bool SphereInsidePlanes(const BoundingSphere& sphere, const Plane* planes, int planeCount)
{
    for (int p = 0; p < planeCount; ++p)
        if (Dot(planes[p].normal, sphere.position) + planes[p].d < -sphere.radius)
            return false;
    return true;
}

// The number of squared distances strictly below the sphere's squared distance, less its radius.
uint8_t DistanceBand(const BoundingSphere& sphere, const Vector3f& reference, const float* squaredDistances, int count)
{
    const Vector3f offset = sphere.position - reference;
    const float measure = Dot(offset, offset) - sphere.radius * sphere.radius;
    int band = 0;
    while (band < count && squaredDistances[band] < measure)
        ++band;
    return static_cast<uint8_t>(band);
}
}  // namespace

CullingGroup::CullingGroup(MonoObject* managed)
    : m_States(kMemCulling), m_PreviousStates(kMemCulling), m_SquaredDistances(kMemCulling)
{
    m_Managed = managed != nullptr ? scripting_gchandle_new(managed) : 0;
    SetEnabled(true);
}

void CullingGroup::Destroy(CullingGroup* group)
{
    if (group == nullptr)
        return;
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
    SetEnabled(false);
    if (m_ArrayHandle != 0)
        scripting_gchandle_free(m_ArrayHandle);
    if (m_Managed != 0)
        scripting_gchandle_free(m_Managed);
}

void CullingGroup::SetEnabled(bool enabled)
{
    if (enabled == IsEnabled())
        return;
    if (enabled)
        GetCullingGroupManager().Add(*this);
    else
        GetCullingGroupManager().Remove(*this);
}

void CullingGroup::SetBoundingSpheres(MonoArray* spheres)
{
    BoundingSphere* data = spheres != nullptr && scripting_array_length(spheres) != 0
                               ? static_cast<BoundingSphere*>(scripting_array_element_address(spheres, 0, sizeof(BoundingSphere)))
                               : nullptr;
    if (data != m_Spheres || (data == nullptr && m_ArrayHandle != 0))
    {
        m_Spheres = data;
        if (m_ArrayHandle != 0)
            scripting_gchandle_free(m_ArrayHandle);
        m_ArrayHandle = spheres != nullptr ? scripting_gchandle_new(reinterpret_cast<MonoObject*>(spheres)) : 0;
    }
    m_ArrayLength = static_cast<int>(scripting_array_length_or_zero(spheres));
    SetBoundingSphereCount(m_ArrayLength);
}

void CullingGroup::SetBoundingSphereCount(int count)
{
    if (count > m_ArrayLength)
    {
        WarningString("Bounding sphere count must be less or equal to the bounding sphere array.");
        return;
    }
    if (count < 0)
        count = 0;
    m_States.resize_initialized(static_cast<size_t>(count), 0);
    m_PreviousStates.resize_initialized(static_cast<size_t>(count), 0);
    m_SphereCount = count;
}

void CullingGroup::EraseSwapBack(int index)
{
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_SphereCount))
    {
        ErrorString("CullingGroup index is out of bounds");
        return;
    }
    const int last = m_SphereCount - 1;
    m_States[index] = m_States[last];
    m_PreviousStates[index] = m_PreviousStates[last];
    m_Spheres[index] = m_Spheres[last];
    --m_SphereCount;
    m_States.resize_uninitialized(static_cast<size_t>(m_SphereCount));
    m_PreviousStates.resize_uninitialized(static_cast<size_t>(m_SphereCount));
}

int CullingGroup::QueryIndices(bool visible, int distanceIndex, int options, int* result, int resultLength, int firstIndex) const
{
    int end = m_SphereCount;
    const bool hasResult = resultLength >= 0;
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
    for (int i = 0; i + 1 < count; ++i)
        if (distances[i] > distances[i + 1])
        {
            ErrorString("CullingGroup bounding distances must be sorted in ascending order.");
            return;
        }
    m_SquaredDistances.resize_uninitialized(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        m_SquaredDistances[i] = distances[i] * distances[i];
    m_LastDistanceInfinite = count > 0 && distances[count - 1] == std::numeric_limits<float>::infinity();
}

void CullingGroup::SetDistanceReferencePoint(const Vector3f& point)
{
    m_ReferencePoint = point;
    m_ReferenceTransform = 0;
}

Vector3f CullingGroup::DistanceReferencePoint() const
{
    if (m_ReferenceTransform != 0)
        if (Transform* transform = PPtr<Transform>::FromInstanceID(m_ReferenceTransform).Dereference())
            return transform->GetPosition();
    return m_ReferencePoint;
}

void CullingGroup::Cull(const CullingParameters& parameters, int cameraInstanceID)
{
    if (m_SphereCount == 0)
        return;
    const bool visibility = m_TargetCamera == cameraInstanceID;
    const int distanceCount = GetBoundingDistanceCount();
    const bool distance = distanceCount > 0;
    if (distance)
    {
        const Vector3f reference = DistanceReferencePoint();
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
        m_PreviousStates[i] = state;
    }
    MonoObject* managed = m_Managed != 0 ? scripting_gchandle_get_target(m_Managed) : nullptr;
    const ScriptingMethodMono method = GetCommonScriptingClasses().cullingGroupSendEvents;
    if (managed == nullptr || !method)
        return;
    ScriptingInvocation invocation(managed, method);
    invocation.arguments.AddIntPtr(events.data());
    invocation.arguments.AddInt(static_cast<int32_t>(events.size()));
    invocation.Invoke();
}

void CullingGroup::SendEvents()
{
    dynamic_array<CullingGroupEvent> events(kMemTempAlloc);
    events.reserve(static_cast<size_t>(m_SphereCount));
    m_Sending = true;
    SendPass(true, events);
    if (!m_DestroyRequested)
        SendPass(false, events);
    m_Sending = false;
    if (m_DestroyRequested)
        QORVA_DELETE(this, kMemCulling);
}

void CullingGroupManager::Add(CullingGroup& group)
{
    group.SetManagerIndex(static_cast<int>(m_Groups.size()));
    m_Groups.push_back(&group);
}

void CullingGroupManager::Remove(CullingGroup& group)
{
    const int index = group.GetManagerIndex();
    if (index < 0 || index >= static_cast<int>(m_Groups.size()) || m_Groups[index] != &group)
        return;
    CullingGroup* last = m_Groups.back();
    m_Groups[index] = last;
    last->SetManagerIndex(index);
    m_Groups.pop_back();
    group.SetManagerIndex(-1);
}

void CullingGroupManager::CullAndSendEvents(const CullingParameters& parameters, int cameraInstanceID)
{
    if (m_Groups.empty())
        return;
    for (CullingGroup* group : m_Groups)
        group->Cull(parameters, cameraInstanceID);
    // A script's event handler may disable or dispose groups: send from a copy of the list and
    // skip those that left it.
    dynamic_array<CullingGroup*> targets(kMemTempAlloc);
    for (CullingGroup* group : m_Groups)
        if (group->GetTargetCamera() == cameraInstanceID)
            targets.push_back(group);
    for (CullingGroup* group : targets)
    {
        bool stillEnabled = false;
        for (CullingGroup* enabled : m_Groups)
            stillEnabled = stillEnabled || enabled == group;
        if (stillEnabled)
            group->SendEvents();
    }
}

CullingGroupManager& GetCullingGroupManager()
{
    if (gCullingGroupManager == nullptr)
        gCullingGroupManager = QORVA_NEW(CullingGroupManager, kMemCulling)();
    return *gCullingGroupManager;
}

CullingGroupManager* GetCullingGroupManagerPtr() { return gCullingGroupManager; }
