/*
 * Keeps one crowd member and a game object's transform in step, in both directions. AddToCrowd
 * turns the transform into a mesh point and stores the member's handle, and a handle of -1 makes
 * the crowd operations report an error, answer a neutral value or do nothing. UpdateTransform
 * carries the simulated position and a smoothed heading into the transform, while
 * OnTransformChanged carries outside moves back to the crowd. Settings are clamped by
 * CheckConsistency before UpdateCrowdParameters copies them to the member. Path, link and query
 * calls go on to the crowd or the navigation manager, using the member's own corridor and filter.
 */
#include "Navigation/NavMeshAgent.h"
#include "Navigation/NavigationLocalBounds.h"

#include "Foundation/Log/Log.h"
#include "Math/Rotations.h"
#include "Navigation/Crowd/CrowdManager.h"
#include "Navigation/Mesh/TiledNavMesh.h"
#include "Navigation/NavMeshAreas.h"
#include "Navigation/NavMeshManager.h"
#include "Navigation/OffMeshLink.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

IMPLEMENT_OBJECT_CLASS(NavMeshAgent, "NavMeshAgent", false, false)

namespace
{
// Floor for radius and height, applied to the stored fields and again after scaling, so a zero
// scale still gives the crowd a positive size.
const float kMinimumSize = 1e-5f;
const float kMaximumSpeed = 1e15f;
// Has two uses: the answer for an unknown distance, and the mark in m_Heading that the heading
// must be read from the transform again.
const float kInfinity = std::numeric_limits<float>::infinity();

// The error of an operation that needs the crowd, at the line the operation reports it from.
void OffMeshError(const char* operation, int line)
{
    // The fixed text takes 75 characters, which leaves 84 for the operation name; snprintf cuts
    // off anything longer.
    char text[160];
    std::snprintf(text, sizeof(text), "\"%s\" can only be called on an active agent that has been placed on a NavMesh.", operation);
    DebugStringToFile(text, 0, "", line, kLogModeError);
}

// Lower bound only: a NaN fails the comparison and becomes the bound.
float AtLeast(float v, float low) { return v >= low ? v : low; }

// Null when there is no manager. Most callers dereference the result unchecked after IsOnNavMesh,
// because a handle other than -1 came from a crowd. That holds only if RemoveFromCrowd runs before
// the crowd goes away.
CrowdManager* Crowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCrowd() : nullptr;
}

void HandleTransformChanged(void* receiver, int, MessageData& data) { static_cast<NavMeshAgent*>(receiver)->OnTransformChanged(data.intValue); }

// With valid at 0 this is the answer for "no link", and the early returns of both link queries
// hand it out unchanged.
OffMeshLinkData ZeroLinkData()
{
    OffMeshLinkData d;
    d.valid = d.activated = d.instanceID = d.linkType = 0;
    d.startPosition = d.endPosition = Vector3f::zero;
    return d;
}

// Leaves both end points at zero. The callers fill them in, since which end is the start depends
// on the direction of travel and not on the record.
OffMeshLinkData LinkDataOf(const OffMeshLinkRecord& record)
{
    OffMeshLinkData d = ZeroLinkData();
    d.valid = 1;
    d.activated = record.flags != 0 ? 1 : 0;
    d.instanceID = int32_t(record.userId);
    d.linkType = int32_t(record.linkType);
    return d;
}
}  // namespace

NavMeshAgent::NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) { WriteDefaults(); }

NavMeshAgent::~NavMeshAgent() {}

void NavMeshAgent::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDNavMeshAgent, kTransformChanged, HandleTransformChanged, kMessageParameterInt);
}

// Does not touch m_AgentHandle or m_ManagerIndex, so a Reset on a live agent keeps its crowd
// member and its registration.
void NavMeshAgent::WriteDefaults()
{
    m_Radius = 0.5f;
    m_Speed = 3.5f;
    m_Acceleration = 8.0f;
    m_AvoidancePriority = 50;
    m_AngularSpeed = 120.0f;
    m_StoppingDistance = 0.0f;
    m_AutoTraverseOffMeshLink = true;
    m_AutoBraking = true;
    m_AutoRepath = true;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_WalkableMask = 0xFFFFFFFFu;
    m_ObstacleAvoidanceType = 4;
    // Bit 1 is the position and bit 2 the rotation, so 3 lets the agent write both.
    m_UpdateFlags = 3;
    m_Heading = kInfinity;
    m_DeactivatedLinkID = 0;
    m_DeactivatedLinkRef = 0;
}

void NavMeshAgent::Reset()
{
    Super::Reset();
    WriteDefaults();
}

// Loaded values may be out of range, so they are clamped before they are pushed. Without a member
// the push does nothing, and AddToCrowd reads the fields later.
void NavMeshAgent::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    CheckConsistency();
    UpdateCrowdParameters();
}

void NavMeshAgent::CheckConsistency()
{
    Super::CheckConsistency();
    // FillCrowdParameters stores 99 minus this value in a uint8_t, so the range 0 to 99 has to
    // hold or the result would wrap.
    m_AvoidancePriority = m_AvoidancePriority < 0 ? 0 : (m_AvoidancePriority > 99 ? 99 : m_AvoidancePriority);
    // NaN stays in the speed: both comparisons fail.
    if (m_Speed < 0.0f)
        m_Speed = 0.0f;
    else if (m_Speed > kMaximumSpeed)
        m_Speed = kMaximumSpeed;
    m_StoppingDistance = AtLeast(m_StoppingDistance, 0.0f);
    m_Acceleration = AtLeast(m_Acceleration, 0.0f);
    m_AngularSpeed = AtLeast(m_AngularSpeed, 0.0f);
    m_Height = AtLeast(m_Height, kMinimumSize);
    m_Radius = AtLeast(m_Radius, kMinimumSize);
}

// Sizes the agent to its game object's renderer (the local box the player measures), else to the
// default size.
void NavMeshAgent::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateNavigationLocalBounds(GetGameObject(), bounds))
    {
        // The largest corner of the box, measured from the object's origin. A box centred on the
        // origin with extents (0.5, 1, 0.5) gives radius 0.5, height 2 and base offset 1. A
        // negative corner is raised to the minimum size by CheckConsistency.
        const Vector3f m = bounds.GetCenter() + bounds.GetExtent();
        m_Radius = std::max(m.x, m.z);
        CheckConsistency();
        UpdateCrowdParameters();
        m_Height = m.y * 2.0f;
        CheckConsistency();
        UpdateCrowdParameters();
        SetBaseOffset(m.y);
        return;
    }
    m_Radius = 0.5f;
    CheckConsistency();
    UpdateCrowdParameters();
    m_Height = 2.0f;
    CheckConsistency();
    UpdateCrowdParameters();
    m_BaseOffset = 0.0f;
    if (IsOnNavMesh() && GetUpdatePosition())
        MoveTransformToSimulatedPosition();
}

// Builds the crowd's view of the settings, with the sizes in world scale. The radius takes the
// larger horizontal scale and signs are dropped: radius 0.5 under scale (2, 1, -3) becomes 1.5.
void NavMeshAgent::FillCrowdParameters(CrowdMemberParams& params)
{
    Vector3f scale(1.0f, 1.0f, 1.0f);
    if (Transform* t = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr)
        scale = t->GetWorldScaleLossy();
    const float horizontal = std::max(std::fabs(scale.x), std::fabs(scale.z));
    // Clears the fields that are not assigned below, since the callers pass an uninitialised
    // struct.
    std::memset(&params, 0, sizeof(params));
    params.radius = std::max(horizontal * m_Radius, kMinimumSize);
    params.height = std::max(std::fabs(scale.y) * m_Height, kMinimumSize);
    params.maxAcceleration = m_Acceleration;
    params.maxSpeed = m_Speed;
    params.stoppingDistance = m_StoppingDistance;
    params.areaMask = m_WalkableMask;
    // Turns the order round: priority 0 is sent as 99, the default 50 as 49, and 99 as 0.
    params.priority = uint8_t(99 - m_AvoidancePriority);
    // Packs four switches into bits 1, 2, 4 and 8. The defaults set all of them, which gives 15.
    // An avoidance type of 0 clears the first bit.
    params.updateFlags = uint8_t((m_ObstacleAvoidanceType != 0 ? 1 : 0) | (m_AutoTraverseOffMeshLink ? 2 : 0) | (m_AutoBraking ? 4 : 0) |
                                 (m_AutoRepath ? 8 : 0));
    params.avoidanceType = uint8_t(m_ObstacleAvoidanceType & 0xFF);
}

void NavMeshAgent::UpdateCrowdParameters()
{
    CrowdManager* crowd = Crowd();
    if (!IsOnNavMesh() || crowd == nullptr)
        return;
    CrowdMemberParams params;
    FillCrowdParameters(params);
    crowd->SetMemberParams(m_AgentHandle, params);
}

// --- placement ---

Vector3f NavMeshAgent::MeshPointOfTransform() { return GetGameObject().QueryComponentTransform()->TransformPoint(Vector3f(0.0f, -m_BaseOffset, 0.0f)); }

// Goes the other way from MeshPointOfTransform: from a point on the mesh to the transform position
// that belongs to it, with the base offset taken in the transform's local space.
Vector3f NavMeshAgent::TransformPositionFor(const Vector3f& meshPoint)
{
    return GetGameObject().QueryComponentTransform()->TransformPointWithLocalOffset(meshPoint, Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

// Needs a live member, because the crowd and the handle are used unchecked; callers test
// IsOnNavMesh first.
void NavMeshAgent::MoveTransformToSimulatedPosition()
{
    const Vector3f p = Crowd()->GetMember(m_AgentHandle).position;
    GetGameObject().QueryComponentTransform()->SetPositionWithLocalOffset(p, Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

// Mesh queries start from the corridor's position, not from the transform, which may be elsewhere
// when position updates are off.
Vector3f NavMeshAgent::PathStart() const
{
    const float* p = Crowd()->GetMember(m_AgentHandle).corridor.Position();
    return Vector3f(p[0], p[1], p[2]);
}

// --- joining and leaving ---

void NavMeshAgent::AddToCrowd()
{
    // Already a member: a second one would be left behind when the handle is overwritten, walking
    // on after the agent has gone (and on a freed mesh after a scene unload).
    if (IsOnNavMesh() || !IsWorldPlaying() || !GetEnabled())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr || manager->GetNavMesh() == nullptr || manager->GetCrowd() == nullptr)
    {
        DebugStringToFile("Failed to create agent because there is no valid NavMesh", 0, "", 498, kLogModeWarning);
        return;
    }
    // The base offset is removed before the mesh is searched. With offset 1 and no rotation or
    // scale, a transform at height 5 looks for the mesh at height 4.
    const Vector3f position = MeshPointOfTransform();
    CrowdMemberParams params;
    FillCrowdParameters(params);
    CrowdManager& crowd = *manager->GetCrowd();
    if (!crowd.AddMember(m_AgentHandle, position, params))
    {
        // IsOnNavMesh looks at nothing but the handle, so after a failed join it must be -1
        // whatever AddMember left in it.
        m_AgentHandle = -1;
        DebugStringToFile("Failed to create agent because it is not close enough to the NavMesh", 0, "", 511, kLogModeWarning, GetInstanceID());
        return;
    }
    // The object may have been turned while it had no member, so the first rotation update has to
    // start from the transform.
    m_Heading = kInfinity;
    // The member starts with the shared area costs, or with 1 for each area when there are no area
    // settings. Costs set earlier through SetAreaCost are replaced here.
    float costs[NavMeshAreas::kAreaCount];
    NavMeshAreas* areas = GetNavMeshAreas();
    for (int a = 0; a < NavMeshAreas::kAreaCount; ++a)
        costs[a] = areas != nullptr ? areas->GetAreaCost(a) : 1.0f;
    crowd.SetMemberAreaCosts(m_AgentHandle, costs, NavMeshAreas::kAreaCount);
}

// Registers even if joining the crowd then fails, for example because no mesh is loaded.
// OnNavMeshAdded can then try again.
void NavMeshAgent::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterAgent(*this, m_ManagerIndex);
    AddToCrowd();
}

void NavMeshAgent::RemoveFromManager()
{
    RemoveFromCrowd();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterAgent(m_ManagerIndex);
}

void NavMeshAgent::OnNavMeshAdded()
{
    if (!IsOnNavMesh())
        AddToCrowd();
}

// Clears the handle even when the crowd is already gone, so a second call does nothing and later
// operations see an agent that is off the mesh.
void NavMeshAgent::RemoveFromCrowd()
{
    CrowdManager* crowd = Crowd();
    if (IsOnNavMesh() && crowd != nullptr)
        crowd->RemoveMember(m_AgentHandle);
    m_AgentHandle = -1;
}

// Leaves the crowd before moving, so the change message from SetPosition finds no member to sync,
// and then joins afresh at the new place. The result is false when the join fails, and the
// transform stays at the new position even then.
bool NavMeshAgent::Warp(const Vector3f& position)
{
    RemoveFromCrowd();
    GetGameObject().QueryComponentTransform()->SetPosition(position);
    AddToCrowd();
    return IsOnNavMesh();
}

// Takes changes made from outside. UpdateTransform writes without notification, so the agent's own
// writes do not come back here and resync the member.
void NavMeshAgent::OnTransformChanged(int mask)
{
    if (!IsOnNavMesh())
        return;
    if (GetUpdatePosition() && (mask & 1) != 0)
        Crowd()->SyncMemberPosition(m_AgentHandle, MeshPointOfTransform());
    // Someone else turned the object: drop the remembered heading, or the next update would turn
    // it back.
    if (GetUpdateRotation() && (mask & 2) != 0)
        m_Heading = kInfinity;
    // The crowd's radius and height depend on the world scale, so this change sends the parameters
    // again.
    if ((mask & 8) != 0)
    {
        CheckConsistency();
        UpdateCrowdParameters();
    }
}

// --- the per-frame write ---

int NavMeshAgent::UpdateTransform(float deltaTime, Transform*& outTransform)
{
    if (!IsOnNavMesh())
        return 0;
    Transform& t = *GetGameObject().QueryComponentTransform();
    int mask = 0;
    if (GetUpdatePosition())
    {
        // Read from the member each time, so a position that was set on the transform without a
        // sync is overwritten here.
        t.SetPositionWithoutNotification(TransformPositionFor(Crowd()->GetMember(m_AgentHandle).position));
        mask = 1;
    }
    if (GetUpdateRotation())
    {
        UpdateRotation(t, deltaTime);
        mask += 2;
    }
    // Set only when there is a member. The returned mask uses the same position and rotation bits
    // as OnTransformChanged: 3 for both, 0 for nothing written.
    outTransform = &t;
    return mask;
}

// Turns the heading, in radians about the y axis, towards the horizontal velocity by at most one
// step per call. The rotation is written even when the agent stands still, and it replaces any
// pitch or roll.
void NavMeshAgent::UpdateRotation(Transform& transform, float dt)
{
    const float kTwoPi = 6.2831855f, kPi = 3.1415927f;
    if (m_Heading == kInfinity)
        m_Heading = QuaternionToEuler(transform.GetRotation(), math::kOrderZXY).y;
    const Vector3f& v = Crowd()->GetMember(m_AgentHandle).velocity;
    const float s2 = v.x * v.x + v.z * v.z;
    // Below a speed of about 0.03 the direction is mostly noise, so the heading is kept.
    if (s2 > 0.001f)
    {
        const float target = std::atan2(v.x, v.z);
        float d = target - m_Heading;
        // Wraps the difference into 0 to two pi, then into the half turn on either side, so the
        // short way is taken. From 170 to -170 degrees the difference is -340, which wraps to 20
        // and turns forwards.
        d = d - std::floor(d / kTwoPi) * kTwoPi;
        if (d > kPi)
            d -= kTwoPi;
        // Degrees per second to radians per second: the default 120 becomes about 2.09.
        const float maxRate = m_AngularSpeed / 360.0f * 2.0f * kPi;
        // Eases out near the target. At speed 3.5 with 0.1 radians left the rate is 4.5 * 0.1 =
        // 0.45 radians per second, well under the default limit.
        const float rate = std::min(maxRate, (std::sqrt(s2) + 1.0f) * std::fabs(d));
        const float step = dt * rate;
        // The step is capped at the remaining angle, so a long frame cannot overshoot the target.
        m_Heading += (d < 0.0f ? -1.0f : 1.0f) * std::min(std::fabs(d), step);
    }
    const float half = m_Heading * 0.5f;
    transform.SetRotationWithoutNotification(Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
}

// --- properties ---

#define NAVMESHAGENT_SETTER(Name, field, Type)   \
    void NavMeshAgent::Set##Name(Type v)         \
    {                                            \
        field = v;                               \
        CheckConsistency();                      \
        UpdateCrowdParameters();                 \
    }
// Each line expands to a setter that stores, clamps and pushes. Clamping comes before the push, so
// SetRadius(-1) sends a radius based on 1e-5 and not on -1.
NAVMESHAGENT_SETTER(Radius, m_Radius, float)
NAVMESHAGENT_SETTER(Height, m_Height, float)
NAVMESHAGENT_SETTER(Speed, m_Speed, float)
NAVMESHAGENT_SETTER(Acceleration, m_Acceleration, float)
NAVMESHAGENT_SETTER(AngularSpeed, m_AngularSpeed, float)
NAVMESHAGENT_SETTER(StoppingDistance, m_StoppingDistance, float)
NAVMESHAGENT_SETTER(AvoidancePriority, m_AvoidancePriority, int)
NAVMESHAGENT_SETTER(ObstacleAvoidanceType, m_ObstacleAvoidanceType, int)
NAVMESHAGENT_SETTER(WalkableMask, m_WalkableMask, uint32_t)
NAVMESHAGENT_SETTER(AutoTraverseOffMeshLink, m_AutoTraverseOffMeshLink, bool)
NAVMESHAGENT_SETTER(AutoBraking, m_AutoBraking, bool)
NAVMESHAGENT_SETTER(AutoRepath, m_AutoRepath, bool)
#undef NAVMESHAGENT_SETTER

void NavMeshAgent::SetBaseOffset(float v)
{
    // Not part of the crowd parameters, so nothing is pushed: the member stays where it is and the
    // transform moves to fit the new offset.
    m_BaseOffset = v;
    if (IsOnNavMesh() && GetUpdatePosition())
        MoveTransformToSimulatedPosition();
}

void NavMeshAgent::SetUpdatePosition(bool v) { m_UpdateFlags = uint8_t(v ? (m_UpdateFlags | 1) : (m_UpdateFlags & ~1)); }

void NavMeshAgent::SetUpdateRotation(bool v)
{
    // Setting the same value again must not discard the heading in the middle of a turn.
    if (v == GetUpdateRotation())
        return;
    m_UpdateFlags = uint8_t(v ? (m_UpdateFlags | 2) : (m_UpdateFlags & ~2));
    // While rotation updates were off, OnTransformChanged did not reset the heading, so the stored
    // one may be out of date.
    if (v)
        m_Heading = kInfinity;
}

// --- navigation ---

bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    if (!IsOnNavMesh())
    {
        OffMeshError("SetDestination", 149);
        return false;
    }
    return Crowd()->RequestMoveTo(m_AgentHandle, target);
}

Vector3f NavMeshAgent::GetDestination() const { return IsOnNavMesh() ? Crowd()->GetDestination(m_AgentHandle) : Vector3f::infinityVec; }

// This is the measured velocity of the member; GetDesiredVelocity gives the planned one, and the
// two can differ.
Vector3f NavMeshAgent::GetVelocity() const { return IsOnNavMesh() ? Crowd()->GetMember(m_AgentHandle).measuredVelocity : Vector3f::zero; }

void NavMeshAgent::SetVelocity(const Vector3f& v)
{
    if (IsOnNavMesh())
        Crowd()->SetMemberVelocity(m_AgentHandle, v);
}

Vector3f NavMeshAgent::GetNextPosition()
{
    if (!IsOnNavMesh())
        return GetGameObject().QueryComponentTransform()->GetPosition();
    return TransformPositionFor(Crowd()->GetMember(m_AgentHandle).position);
}

void NavMeshAgent::SetNextPosition(const Vector3f& v)
{
    if (!IsOnNavMesh())
        return;
    // The caller gives a transform position but the crowd wants a mesh point, hence the offset
    // with the opposite sign to TransformPositionFor.
    const Vector3f p = GetGameObject().QueryComponentTransform()->TransformPointWithLocalOffset(v, Vector3f(0.0f, m_BaseOffset, 0.0f));
    Crowd()->MoveMemberTo(m_AgentHandle, p);
    if (GetUpdatePosition())
        MoveTransformToSimulatedPosition();
}

Vector3f NavMeshAgent::GetSteeringTarget()
{
    if (!IsOnNavMesh())
        return GetGameObject().QueryComponentTransform()->GetPosition();
    return Crowd()->GetSteeringTarget(m_AgentHandle);
}

Vector3f NavMeshAgent::GetDesiredVelocity() const { return IsOnNavMesh() ? Crowd()->GetMember(m_AgentHandle).plannedVelocity : Vector3f::zero; }

float NavMeshAgent::GetRemainingDistance()
{
    if (!IsOnNavMesh())
    {
        OffMeshError("GetRemainingDistance", 549);
        // Infinity keeps a test such as "remaining <= stopping distance" false while the agent is
        // off the mesh.
        return kInfinity;
    }
    return Crowd()->GetRemainingDistance(m_AgentHandle);
}

bool NavMeshAgent::HasPath() const { return IsOnNavMesh() && Crowd()->HasPath(m_AgentHandle); }

bool NavMeshAgent::PathPending() const { return IsOnNavMesh() && (Crowd()->GetMember(m_AgentHandle).flags & CrowdMember::kRequestPending) != 0; }

bool NavMeshAgent::IsPathStale() const { return IsOnNavMesh() && Crowd()->IsPathStale(m_AgentHandle); }

NavMeshPathStatus NavMeshAgent::GetPathStatus() const
{
    if (!IsOnNavMesh())
        return kPathInvalid;
    const uint8_t flags = Crowd()->GetMember(m_AgentHandle).corridor.Flags();
    // The valid bit is tested first: a partial flag counts only on a valid corridor.
    if ((flags & WalkCorridor::kValid) == 0)
        return kPathInvalid;
    return (flags & WalkCorridor::kPartial) != 0 ? kPathPartial : kPathComplete;
}

Vector3f NavMeshAgent::GetPathEndPosition()
{
    if (!IsOnNavMesh())
        return GetGameObject().QueryComponentTransform()->GetPosition();
    const float* t = Crowd()->GetMember(m_AgentHandle).corridor.Target();
    return Vector3f(t[0], t[1], t[2]);
}

// Move state 2 stands for travelling on an off-mesh link; the link operations below test the same
// value.
bool NavMeshAgent::IsOnOffMeshLink() const { return IsOnNavMesh() && Crowd()->GetMember(m_AgentHandle).moveState == 2; }

void NavMeshAgent::ResetPath()
{
    if (!IsOnNavMesh())
        return OffMeshError("ResetPath", 621);
    Crowd()->ResetMove(m_AgentHandle);
}

void NavMeshAgent::Stop()
{
    if (!IsOnNavMesh())
        return OffMeshError("Stop", 761);
    Crowd()->SetMemberStopped(m_AgentHandle, true);
}

void NavMeshAgent::Resume()
{
    if (!IsOnNavMesh())
        return OffMeshError("Resume", 767);
    Crowd()->SetMemberStopped(m_AgentHandle, false);
}

void NavMeshAgent::Move(const Vector3f& offset)
{
    if (!IsOnNavMesh())
        return OffMeshError("Move", 747);
    // The offset counts from the simulated position, not the transform. The transform is then set
    // from the member, so it shows where the crowd put it.
    Crowd()->MoveMemberTo(m_AgentHandle, Crowd()->GetMember(m_AgentHandle).position + offset);
    if (GetUpdatePosition())
        MoveTransformToSimulatedPosition();
}

void NavMeshAgent::CompleteOffMeshLink()
{
    if (!IsOnNavMesh())
        return OffMeshError("CompleteOffMeshLink", 773);
    Crowd()->CompleteLinkTraversal(m_AgentHandle, true);
}

NavMeshPolyRef NavMeshAgent::GetCurrentOffMeshLinkRef() const { return IsOnNavMesh() ? Crowd()->GetLinkTraversal(m_AgentHandle).link : 0; }

void NavMeshAgent::SetCurrentOffMeshLinkRef(NavMeshPolyRef ref)
{
    if (IsOnNavMesh())
        Crowd()->SetTraversalLink(m_AgentHandle, ref);
}

// Switches the link being travelled, and does nothing when the agent is not on one. Switching off
// remembers the link, and switching on uses what was remembered and then forgets it.
void NavMeshAgent::ActivateCurrentOffMeshLink(bool activated)
{
    if (!IsOnNavMesh() || Crowd()->GetMember(m_AgentHandle).moveState != 2)
        return;
    NavMeshManager& manager = *GetNavMeshManager();
    if (!activated)
    {
        m_DeactivatedLinkRef = Crowd()->GetLinkTraversal(m_AgentHandle).link;
        // Stays 0 when the mesh reports no user id, which sends the switch to the mesh below.
        uint32_t user = 0;
        manager.GetNavMesh()->OffMeshLinkUserIdOf(m_DeactivatedLinkRef, &user);
        m_DeactivatedLinkID = int32_t(user);
    }
    // A component's link switches through its owner; a link of the bake switches in the mesh.
    OffMeshLink* owner = m_DeactivatedLinkID != 0
                             ? PPtr<OffMeshLink>::FromInstanceID(m_DeactivatedLinkID).Dereference()
                             : nullptr;
    if (owner != nullptr)
        owner->SetActivated(activated);
    else
        manager.SetOffMeshLinkActivated(m_DeactivatedLinkRef, activated);
    if (activated)
    {
        m_DeactivatedLinkRef = 0;
        m_DeactivatedLinkID = 0;
    }
}

OffMeshLinkData NavMeshAgent::GetCurrentOffMeshLinkData() const
{
    OffMeshLinkData d = ZeroLinkData();
    if (!IsOnNavMesh() || Crowd()->GetMember(m_AgentHandle).moveState != 2)
        return d;
    const LinkTraversal& t = Crowd()->GetLinkTraversal(m_AgentHandle);
    const OffMeshLinkRecord* record = GetNavMeshManager()->GetNavMesh()->OffMeshLinkOf(t.link);
    if (record == nullptr)
        return d;
    d = LinkDataOf(*record);
    d.startPosition = t.linkStart;
    d.endPosition = t.linkEnd;
    return d;
}

OffMeshLinkData NavMeshAgent::GetNextOffMeshLinkData() const
{
    OffMeshLinkData d = ZeroLinkData();
    if (!IsOnNavMesh())
        return d;
    const WalkCorridor& corridor = Crowd()->GetMember(m_AgentHandle).corridor;
    if ((corridor.Flags() & WalkCorridor::kValid) == 0)
        return d;
    const TiledNavMesh& mesh = *GetNavMeshManager()->GetNavMesh();
    // Finds the first link ahead. Index 0 is skipped, since the polygon before the link is needed
    // to tell which end comes first. For a corridor A, B, L, C with link L, the ends are asked for
    // as seen from B.
    for (int k = 1; k < corridor.Count(); ++k)
    {
        const OffMeshLinkRecord* record = mesh.OffMeshLinkOf(corridor.Polygons()[k]);
        if (record == nullptr)
            continue;
        float start[3], end[3];
        if (mesh.OffMeshLinkEndsFrom(corridor.Polygons()[k - 1], corridor.Polygons()[k], start, end) != kStatusSuccess)
            return d;
        d = LinkDataOf(*record);
        d.startPosition = Vector3f(start[0], start[1], start[2]);
        d.endPosition = Vector3f(end[0], end[1], end[2]);
        return d;
    }
    return d;
}

bool NavMeshAgent::SetPath(const NavMeshPath& path)
{
    if (!IsOnNavMesh())
    {
        OffMeshError("SetPath", 575);
        return false;
    }
    // An unusable path also clears the current one, so the agent does not go on along its old
    // route.
    if (path.GetStatus() == kPathInvalid || path.GetPolygonCount() == 0)
    {
        ResetPath();
        return false;
    }
    const int count = int(path.GetPolygonCount());
    Crowd()->SetMemberPath(m_AgentHandle, path.GetPolygonData(), count, path.GetSourcePosition(), path.GetTargetPosition(),
                           path.GetStatus() == kPathPartial);
    // True only if the corridor ends on the path's last polygon. If a path A, B, C leaves a
    // corridor that ends on B, the answer is false.
    return Crowd()->GetMember(m_AgentHandle).corridor.LastPolygon() == path.GetPolygonData()[count - 1];
}

NavMeshPathStatus NavMeshAgent::CopyPathTo(NavMeshPath& path) const
{
    if (!IsOnNavMesh())
    {
        path.ClearCorners();
        path.SetStatus(kPathInvalid);
        return kPathInvalid;
    }
    const WalkCorridor& corridor = Crowd()->GetMember(m_AgentHandle).corridor;
    path.ReservePolygons(size_t(corridor.Count()));
    path.SetPolygonCount(size_t(corridor.Count()));
    if (corridor.Count() > 0)
        std::memcpy(path.GetPolygonData(), corridor.Polygons(), sizeof(NavMeshPolyRef) * size_t(corridor.Count()));
    const float* t = corridor.Target();
    const float* p = corridor.Position();
    path.SetTargetPosition(Vector3f(t[0], t[1], t[2]));
    path.SetSourcePosition(Vector3f(p[0], p[1], p[2]));
    const NavMeshPathStatus status = GetPathStatus();
    path.SetStatus(status);
    return status;
}

int NavMeshAgent::CalculatePolygonPath(const Vector3f& target, NavMeshPath& path)
{
    if (!IsOnNavMesh())
    {
        OffMeshError("CalculatePolygonPath", 555);
        return 0;
    }
    // NaN or infinite targets give 0 without a log message, and the path is left as it was.
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z))
        return 0;
    return GetNavMeshManager()->CalculatePolygonPath(path, PathStart(), target, Crowd()->GetMemberFilter(m_AgentHandle));
}

bool NavMeshAgent::DistanceToEdge(NavMeshHit& hit)
{
    if (!IsOnNavMesh())
    {
        OffMeshError("DistanceToEdge", 642);
        return false;
    }
    return GetNavMeshManager()->FindClosestEdge(hit, PathStart(), Crowd()->GetMemberFilter(m_AgentHandle));
}

bool NavMeshAgent::Raycast(const Vector3f& target, NavMeshHit& hit)
{
    if (!IsOnNavMesh())
    {
        OffMeshError("Raycast", 653);
        return false;
    }
    return GetNavMeshManager()->Raycast(hit, PathStart(), target, Crowd()->GetMemberFilter(m_AgentHandle));
}

// Walks the member's corner points up to maxDistance and casts a ray along each leg. Returns true
// when an area outside the mask stops it, and false when the distance or the corners run out.
bool NavMeshAgent::SamplePathPosition(int areaMask, float maxDistance, NavMeshHit& hit)
{
    if (!IsOnNavMesh())
    {
        OffMeshError("SamplePathPosition", 665);
        return false;
    }
    CrowdManager& crowd = *Crowd();
    const CrowdMember& m = crowd.GetMember(m_AgentHandle);
    const TiledNavMesh& mesh = *GetNavMeshManager()->GetNavMesh();
    const NavMeshPolyRef current = m.moveState == 2 ? crowd.GetLinkTraversal(m_AgentHandle).link : m.corridor.FirstPolygon();
    const int32_t currentMask = int32_t(mesh.PolyFlagsOf(current));
    // Written as a negation so that a NaN distance also ends here, as do zero and negative ones.
    if (m.cornerCount == 0 || !(maxDistance > 0.0f))
    {
        hit.position = m.position;
        hit.normal = Vector3f::zero;
        hit.distance = 0.0f;
        hit.mask = currentMask;
        hit.hit = 0;
        return false;
    }
    NavMeshQueryFilter filter = crowd.GetMemberFilter(m_AgentHandle);
    // The caller's mask can only narrow the agent's own: walkable 0111 with a mask of 0101 leaves
    // 0101.
    filter.includeMask = m_WalkableMask & uint32_t(areaMask);
    const Vector3f start = PathStart();
    // The agent already stands on an excluded area, so this is a hit at distance 0.
    if (!filter.Passes(mesh.PolyFlagsOf(m.corridor.FirstPolygon())))
    {
        hit.position = start;
        hit.normal = Vector3f::zero;
        hit.distance = 0.0f;
        hit.mask = currentMask;
        hit.hit = 1;
        return true;
    }
    float sum = 0.0f;
    Vector3f prev = start;
    for (int k = 0; k < m.cornerCount; ++k)
    {
        const Vector3f c = m.cornerPoints[k];
        const float len = Magnitude(c - prev);
        const float remaining = maxDistance - sum;
        const bool endsHere = remaining <= len;
        // The division is reached only with len above 0, since remaining is positive and not
        // greater than len. With maxDistance 5 and legs of 3 and 4, the second leg has 2 remaining
        // and ends halfway, at 2 / 4.
        const Vector3f end = endsHere ? prev + (c - prev) * (remaining / len) : c;
        if (GetNavMeshManager()->Raycast(hit, prev, end, filter))
        {
            // The ray measures from the start of its own leg, so the legs already walked are
            // added.
            hit.distance += sum;
            return true;
        }
        if (endsHere)
        {
            hit.distance = maxDistance;
            return false;
        }
        prev = end;
        sum += len;
    }
    // The corners ended before maxDistance: legs of 3 and 4 with a limit of 10 report 7.
    hit.distance = sum;
    return false;
}

void NavMeshAgent::SetAreaCost(int area, float cost)
{
    if (!IsOnNavMesh())
        return OffMeshError("SetAreaCost", 815);
    // The unsigned cast rejects negative indices with the same test, as -1 becomes a huge number.
    // Valid areas are 0 to 31.
    if (unsigned(area) >= 32u)
    {
        DebugStringToFile("Area index out of bounds", 0, "", 819, kLogModeError);
        return;
    }
    Crowd()->SetMemberAreaCost(m_AgentHandle, area, cost);
}

float NavMeshAgent::GetAreaCost(int area) const
{
    if (!IsOnNavMesh())
    {
        OffMeshError("GetAreaCost", 835);
        return 0.0f;
    }
    if (unsigned(area) >= 32u)
    {
        DebugStringToFile("Area index out of bounds", 0, "", 839, kLogModeError);
        return 0.0f;
    }
    return Crowd()->GetMemberFilter(m_AgentHandle).areaCost[area];
}
