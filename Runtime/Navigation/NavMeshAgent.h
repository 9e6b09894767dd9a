/*
 * Declares the component's saved settings next to the state that lives only while it runs.
 * Transfer streams the settings alone; the crowd handle, manager index, heading, update flags and
 * remembered link are left out and are set up at run time. The accessors read the fields directly,
 * while the setters live in the source file because they also clamp or update the crowd. A
 * separate group of public methods lets the navigation manager drive the agent.
 */
#pragma once
// NavMeshAgent (class id 195): the component that makes its game object walk on the navigation
// mesh. While it is enabled on an active game object during play it owns one member of the crowd;
// the navigation manager steps the crowd and, once a frame, the agent writes the member's position
// and a heading turned towards its velocity into the transform. Operations that need the crowd log
// a fixed error and answer a neutral value while the agent is off the mesh.

#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Navigation/Mesh/NavMeshTypes.h"
#include "Navigation/NavMeshPath.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Serialization/TransferBase.h"

// Used only by reference or pointer here, so a declaration is enough and the header does not pull
// in the crowd.
struct CrowdMemberParams;
class Transform;

class NavMeshAgent : public Behaviour
{
    DECLARE_OBJECT_CLASS(NavMeshAgent, Behaviour)
public:
    NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshAgent() override;

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Properties: the setters store, clamp every field and push the crowd parameters.
    float GetRadius() const { return m_Radius; }
    void SetRadius(float v);
    float GetHeight() const { return m_Height; }
    void SetHeight(float v);
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float v);
    float GetAcceleration() const { return m_Acceleration; }
    void SetAcceleration(float v);
    float GetAngularSpeed() const { return m_AngularSpeed; }
    void SetAngularSpeed(float v);
    float GetStoppingDistance() const { return m_StoppingDistance; }
    void SetStoppingDistance(float v);
    int GetAvoidancePriority() const { return m_AvoidancePriority; }
    void SetAvoidancePriority(int v);
    int GetObstacleAvoidanceType() const { return m_ObstacleAvoidanceType; }
    void SetObstacleAvoidanceType(int v);
    uint32_t GetWalkableMask() const { return m_WalkableMask; }
    void SetWalkableMask(uint32_t v);
    bool GetAutoTraverseOffMeshLink() const { return m_AutoTraverseOffMeshLink; }
    void SetAutoTraverseOffMeshLink(bool v);
    bool GetAutoBraking() const { return m_AutoBraking; }
    void SetAutoBraking(bool v);
    bool GetAutoRepath() const { return m_AutoRepath; }
    void SetAutoRepath(bool v);
    float GetBaseOffset() const { return m_BaseOffset; }
    void SetBaseOffset(float v);
    // Both update switches share m_UpdateFlags: bit 1 for the position, bit 2 for the rotation.
    bool GetUpdatePosition() const { return (m_UpdateFlags & 1) != 0; }
    void SetUpdatePosition(bool v);
    bool GetUpdateRotation() const { return (m_UpdateFlags & 2) != 0; }
    void SetUpdateRotation(bool v);

    // Navigation.
    bool SetDestination(const Vector3f& target);
    Vector3f GetDestination() const;
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& v);
    Vector3f GetNextPosition();
    void SetNextPosition(const Vector3f& v);
    Vector3f GetSteeringTarget();
    Vector3f GetDesiredVelocity() const;
    float GetRemainingDistance();
    bool HasPath() const;
    bool PathPending() const;
    bool IsPathStale() const;
    NavMeshPathStatus GetPathStatus() const;
    Vector3f GetPathEndPosition();
    // Tells whether the agent has a crowd member, not whether the transform is near a mesh. It
    // turns false as soon as RemoveFromCrowd clears the handle.
    bool IsOnNavMesh() const { return m_AgentHandle != -1; }
    bool IsOnOffMeshLink() const;
    void ResetPath();
    void Stop();
    void Resume();
    void Move(const Vector3f& offset);
    bool Warp(const Vector3f& position);
    void CompleteOffMeshLink();
    void ActivateCurrentOffMeshLink(bool activated);
    OffMeshLinkData GetCurrentOffMeshLinkData() const;
    OffMeshLinkData GetNextOffMeshLinkData() const;
    bool SetPath(const NavMeshPath& path);
    NavMeshPathStatus CopyPathTo(NavMeshPath& path) const;
    int CalculatePolygonPath(const Vector3f& target, NavMeshPath& path);
    bool DistanceToEdge(NavMeshHit& hit);
    bool Raycast(const Vector3f& target, NavMeshHit& hit);
    bool SamplePathPosition(int areaMask, float maxDistance, NavMeshHit& hit);
    void SetAreaCost(int area, float cost);
    float GetAreaCost(int area) const;

    // For the navigation manager.
    int UpdateTransform(float deltaTime, Transform*& outTransform);
    void OnNavMeshAdded();
    void RemoveFromCrowd();
    NavMeshPolyRef GetCurrentOffMeshLinkRef() const;
    void SetCurrentOffMeshLinkRef(NavMeshPolyRef ref);
    int GetAgentHandle() const { return m_AgentHandle; }
    // Returned by reference, so the holder can change the index in place.
    int& ManagerIndex() { return m_ManagerIndex; }
    // In radians, and infinity when the heading has yet to be read from the transform; check for
    // that before doing arithmetic with it.
    float GetHeading() const { return m_Heading; }
    void FillCrowdParameters(CrowdMemberParams& params);
    void OnTransformChanged(int mask);

private:
    void WriteDefaults();
    void AddToCrowd();
    void UpdateCrowdParameters();
    void UpdateRotation(Transform& transform, float dt);
    Vector3f MeshPointOfTransform();
    Vector3f TransformPositionFor(const Vector3f& meshPoint);
    void MoveTransformToSimulatedPosition();
    Vector3f PathStart() const;

    // The fields without an initialiser get their values from WriteDefaults, which the constructor
    // calls. A new setting has to be added there as well as in Transfer.
    float m_Radius;
    float m_Speed;
    float m_Acceleration;
    int m_AvoidancePriority;
    // In degrees per second, while m_Heading is in radians; UpdateRotation converts.
    float m_AngularSpeed;
    float m_StoppingDistance;
    bool m_AutoTraverseOffMeshLink;
    bool m_AutoBraking;
    bool m_AutoRepath;
    float m_Height;
    // Height of the transform's origin above the mesh point, in local units, so the transform's
    // scale applies to it. It may be negative, as it is not clamped.
    float m_BaseOffset;
    // The areas this agent may use. The default sets all 32 bits, and SamplePathPosition can
    // narrow it for one query.
    uint32_t m_WalkableMask;
    // Zero turns avoidance off in the crowd's update flags. Only the low byte reaches the crowd.
    int m_ObstacleAvoidanceType;

    // The link to the crowd, with -1 for none. Overwriting a live handle without RemoveFromCrowd
    // would leave its member behind.
    int32_t m_AgentHandle = -1;
    int32_t m_ManagerIndex = -1;
    float m_Heading;
    uint8_t m_UpdateFlags = 3;
    // The link last switched off by ActivateCurrentOffMeshLink, kept as owner id and mesh
    // reference so the same link can be switched on again. Both are 0 when nothing is remembered.
    int32_t m_DeactivatedLinkID = 0;
    NavMeshPolyRef m_DeactivatedLinkRef = 0;
};

// Defined in the header because it is a template that each kind of transfer instantiates. The
// order of the calls is the order in the stream, so moving one changes the data layout.
template<class TransferFunction>
void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Acceleration, "m_Acceleration");
    // This name has no prefix, unlike the others. Data that is matched by name depends on the
    // exact spelling, so it should not be changed to fit the rest.
    transfer.Transfer(m_AvoidancePriority, "avoidancePriority");
    transfer.Transfer(m_AngularSpeed, "m_AngularSpeed");
    transfer.Transfer(m_StoppingDistance, "m_StoppingDistance");
    transfer.Transfer(m_AutoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
    transfer.Transfer(m_AutoBraking, "m_AutoBraking");
    transfer.Transfer(m_AutoRepath, "m_AutoRepath");
    // Three bools come just before, so the stream is aligned again ahead of the four-byte values
    // that follow. A bool added to the group belongs above this call.
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_BaseOffset, "m_BaseOffset");
    transfer.Transfer(m_WalkableMask, "m_WalkableMask");
    transfer.Transfer(m_ObstacleAvoidanceType, "m_ObstacleAvoidanceType");
}
