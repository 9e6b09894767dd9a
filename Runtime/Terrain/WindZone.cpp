/*
 * Adds up the wind that the enabled zones put on a box. Zones sit in a circular doubly linked list
 * headed by one global manager; enabling a zone appends the link embedded in it and disabling it
 * takes the link out, so the list itself allocates nothing. A force query walks the list and sums
 * the answers, which come from a zone's transform, its strengths and a pulse driven by time and
 * the box's position. The SpeedTree query is answered zone by zone, with neither pulse nor falloff
 * in the result, and leaves combining to the caller.
 */
#include "Terrain/WindZone.h"

#include "Foundation/Startup/StartupTable.h"
#include "Input/TimeManager.h"
#include "Math/Geometry/Intersection.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/TransferRedirects.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(WindZone, "WindZone", false, false)

namespace
{
WindManager* gWindManager = nullptr;

void CreateWindManager(void*) { gWindManager = QORVA_NEW(WindManager, kMemPhysics)(); }
void DestroyWindManager(void*)
{
    QORVA_DELETE(gWindManager, kMemPhysics);
    gWindManager = nullptr;
}
StartupTableRegistration gWindManagerEntry(CreateWindManager, DestroyWindManager, 0);

const float kPi = 3.1415927f;

// The box's sample point: its centre raised by a quarter of its height.
Vector3f SamplePoint(const AABB& bounds)
{
    // The extent is half the size, so a box from y 0 to y 8 has centre 4 and extent 4 and is
    // sampled at y 6.
    const Vector3f c = bounds.GetCenter();
    return Vector3f(c.x, c.y + bounds.GetExtent().y * 2.0f * 0.25f, c.z);
}

// A zero vector stays zero (a sample point on a spherical zone's position has no direction).
Vector3f UnitOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? Vector3f(v.x / length, v.y / length, v.z / length) : Vector3f(0, 0, 0);
}
}  // namespace

WindManager::WindManager()
{
    // An empty list is the head pointing at itself, so Append, Unlink and ForEach need no null
    // tests for neighbours.
    m_Head.previous = &m_Head;
    m_Head.next = &m_Head;
}

WindManager::~WindManager()
{
    WindZoneLink* link = m_Head.next;
    while (link != &m_Head)
    {
        WindZoneLink* next = link->next;
        // A zone that outlives the manager then reads as unlinked, and its later Unlink returns
        // before it would write to the destroyed head.
        link->previous = link->next = nullptr;
        link = next;
    }
}

void WindManager::Append(WindZoneLink& link)
{
    // Appending a linked zone again moves it to the end; without this its old neighbours would
    // still point at it.
    if (link.IsLinked())
        Unlink(link);
    link.previous = m_Head.previous;
    link.next = &m_Head;
    m_Head.previous->next = &link;
    m_Head.previous = &link;
}

void WindManager::Unlink(WindZoneLink& link)
{
    if (!link.IsLinked())
        return;
    link.previous->next = link.next;
    link.next->previous = link.previous;
    link.previous = link.next = nullptr;
}

Vector4f WindManager::ComputeWindForce(const AABB& bounds) const
{
    TimeManager* time = GetTimeManagerPtr();
    return ComputeWindForce(bounds, time != nullptr ? static_cast<float>(time->GetTimeSinceLevelLoad()) : 0.0f);
}

Vector4f WindManager::ComputeWindForce(const AABB& bounds, float time) const
{
    Vector4f sum(0, 0, 0, 0);
    ForEach([&](const WindZone& zone) {
        const Vector4f f = zone.ComputeWindForce(bounds, time);
        sum = Vector4f(sum.x + f.x, sum.y + f.y, sum.z + f.z, sum.w + f.w);
    });
    return sum;
}

WindManager& GetWindManager()
{
    if (gWindManager == nullptr)
        CreateWindManager(nullptr);
    return *gWindManager;
}

WindZone::WindZone(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // ForEach dereferences this pointer without a test, so it has to be set before the link can
    // enter the list.
    m_Link.zone = this;
    Reset();
}

WindZone::~WindZone() {}

void WindZone::Reset()
{
    Super::Reset();
    m_Mode = kDirectional;
    m_Radius = 20.0f;
    m_WindMain = 1.0f;
    m_WindTurbulence = 1.0f;
    m_WindPulseMagnitude = 0.5f;
    m_WindPulseFrequency = 0.01f;
}

void WindZone::AddToManager() { GetWindManager().Append(m_Link); }
void WindZone::RemoveFromManager() { WindManager::Unlink(m_Link); }

Vector3f WindZone::GetForward() const
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    return transform != nullptr ? UnitOrZero(transform->TransformDirection(Vector3f(0, 0, 1))) : Vector3f(0, 0, 1);
}

Vector3f WindZone::GetPosition() const
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

Vector4f WindZone::ComputeWindForce(const AABB& bounds, float time) const
{
    const Vector3f c = bounds.GetCenter();
    // The position term keeps neighbouring boxes out of step: 10 units along x or z shift the
    // phase by 1 radian.
    const float phase = time * kPi * m_WindPulseFrequency + c.x * 0.1f + c.z * 0.1f;
    // The three cosines sum to between -3 and 3, so the pulse stays about within 1 plus or minus
    // the magnitude: 0.5 to 1.5 at the default 0.5.
    const float pulse = 1.0f + (std::cos(phase * 0.375f) + std::cos(phase) + std::cos(phase * 0.05f)) * 0.333f * m_WindPulseMagnitude;
    if (m_Mode == kDirectional)
    {
        const Vector3f d = GetForward();
        const float s = m_WindMain * pulse;
        return Vector4f(d.x * s, d.y * s, d.z * s, pulse * m_WindTurbulence);
    }
    const Vector3f position = GetPosition();
    // Falloff is quadratic in the distance to the nearest point of the box: with radius 20,
    // distance 10 gives 0.75, and a zone inside the box gives 1.
    const float falloff = 1.0f - CalculateSqrDistancePointAABB(position, bounds) / (m_Radius * m_Radius);
    // The negated test also rejects NaN, which a radius of 0 yields when the zone lies inside the
    // box (0 / 0).
    if (!(falloff > 0.0f))
        return Vector4f(0, 0, 0, 0);
    const Vector3f d = UnitOrZero(SamplePoint(bounds) - position);
    const float k = falloff * pulse;
    const float s = m_WindMain * k;
    return Vector4f(d.x * s, d.y * s, d.z * s, k * m_WindTurbulence);
}

bool WindZone::ComputeSpeedTreeWind(const AABB& bounds, Vector4f& out) const
{
    if (m_Mode == kDirectional)
    {
        const Vector3f d = GetForward();
        out = Vector4f(d.x, d.y, d.z, m_WindMain);
        return true;
    }
    const Vector3f position = GetPosition();
    const float falloff = 1.0f - CalculateSqrDistancePointAABB(position, bounds) / (m_Radius * m_Radius);
    // Out of reach, the output argument is left as the caller passed it.
    if (!(falloff > 0.0f))
        return false;
    const Vector3f d = UnitOrZero(SamplePoint(bounds) - position);
    // Falloff only decides whether the zone reaches the box; within the radius the main strength
    // is passed on in full.
    out = Vector4f(d.x, d.y, d.z, m_WindMain);
    return true;
}

namespace
{
void RegisterWindZoneEntry()
{
    WindZone::RegisterClassA();
    RegisterTransferRedirects<WindZone>();
}
}  // namespace

void RegisterWindZoneClass() { RegisterInitializeClassCallback(kClassIDWindZone, RegisterWindZoneEntry, nullptr, nullptr, nullptr); }
