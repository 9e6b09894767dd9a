/*
 * Declares the body component with its saved settings, runtime state and links to the vehicle,
 * interpolation and depth records. Beside it stand small value types for forces and motion, inline
 * conversions between engine and kit vectors, and the template that reads and writes the saved
 * fields. Loading fills those fields directly, without the setters, so the actor learns of them in
 * AwakeFromLoad. Several settings exist twice, as a field and in the actor, and some exist in the
 * actor alone.
 */
#pragma once
// Rigidbody (class id 54): makes the colliders of its game object and of the children without a
// nearer body move under the simulation. It owns one dynamic kit actor, pushes the body settings
// to it, derives the mass distribution from the attached shapes unless a script fixed it, holds
// the frozen axes after each step, and keeps the actor and the Transform in step both ways.

#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Objects/GameObjects/GameObject.h"
#include "Physics/PhysicsManager.h"
#include "Platform/PhysicsKit/PhysicsKit.h"

class Collider;
class PxVehicleNoDrive;
struct PxWheelQueryResult;

// The engine's force modes.
enum ForceMode
{
    kForceModeForce = 0,
    kForceModeImpulse = 1,
    kForceModeVelocityChange = 2,
    // The numbers are not consecutive, and the force methods take the mode as a plain int, so they
    // must not be renumbered.
    kForceModeAcceleration = 5
};

// The data of kAnimatorMoveBuiltin (by pointer): an animator's root motion for the body.
struct RootMotionData
{
    Vector3f deltaPosition;
    Quaternionf targetRotation;
    float gravityWeight;
    bool didApply;
};

// Pose and both velocities as engine values, free of kit types.
struct RigidbodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

class Rigidbody : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(Rigidbody, Qorva::Component)
public:
    enum
    {
        // Each axis has its own bit, starting at 2, so they combine freely: 2 + 64 freezes X
        // movement and Z rotation.
        kFreezePositionX = 2,
        kFreezePositionY = 4,
        kFreezePositionZ = 8,
        kFreezeRotationX = 16,
        kFreezeRotationY = 32,
        kFreezeRotationZ = 64,
        // The three rotation bits together: 16 + 32 + 64.
        kFreezeRotation = 112
    };
    enum { kInterpolateNone = 0, kInterpolate = 1, kExtrapolate = 2 };

    Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Rigidbody() override;

    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    uint32_t CalculateSupportedMessages() override { return 0; }
    void SupportedMessagesDidChange(int messages) override;
    void Deactivate(DeactivateOperation operation) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // --- actor life ---
    void Create(bool inScene);
    // Releases the actor and cleans up its colliders. With true, the active and enabled ones are
    // then created again for this body.
    void Cleanup(bool handOverColliders);
    // Null before Create and after Cleanup. Do not hold on to the pointer, as entering or leaving
    // the scene replaces the actor.
    PxRigidDynamic* GetActor() const { return m_Actor; }
    bool IsInScene() const { return m_InScene; }
    // Call after anything that affects mass, centre, inertia or constraints; without an actor it
    // has no effect.
    void UpdateMassDistribution();
    void EnforceConstraints();
    void UpdateInterpolationRecord();
    void UpdateDepthListEntry();
    // Null unless interpolation is on and the body is in the scene.
    InterpolationNode* GetInterpolationNode() const { return m_InterpolationNode; }
    ListNode<Rigidbody>& GetDepthLink() { return m_DepthLink; }
    // True after the Transform's pose was given to a kinematic body, until the kinematic state
    // changes.
    bool GetPoseFromTransform() const { return (m_Flags & 1) != 0; }
    void SyncPoseFromTransform();

    // --- settings ---
    float GetMass() const;
    void SetMass(float mass);
    void SetDensity(float density);
    float GetDrag() const;
    void SetDrag(float drag);
    float GetAngularDrag() const;
    void SetAngularDrag(float drag);
    bool GetUseGravity() const;
    void SetUseGravity(bool use);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    int GetConstraints() const { return m_Constraints; }
    void SetConstraints(int constraints);
    // Needs all three rotation bits; a body frozen on one or two axes gives false.
    bool GetFreezeRotation() const { return (m_Constraints & kFreezeRotation) == kFreezeRotation; }
    void SetFreezeRotation(bool freeze);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int mode);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    int GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int mode);
    // Has no field behind it: without an actor it reads 0 and setting it is lost. The same holds
    // for the solver iteration counts.
    float GetSleepThreshold() const;
    void SetSleepThreshold(float value);
    int GetSolverIterations() const;
    void SetSolverIterations(int count);
    int GetSolverVelocityIterations() const;
    void SetSolverVelocityIterations(int count);
    void Sleep();
    bool IsSleeping() const;
    void WakeUp();
    Vector3f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector3f& center);
    void ResetCenterOfMass();
    Vector3f GetWorldCenterOfMass() const;
    Vector3f GetInertiaTensor() const;
    void SetInertiaTensor(const Vector3f& tensor);
    Quaternionf GetInertiaTensorRotation() const;
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    void ResetInertiaTensor();
    bool GetAutomaticInertia() const { return m_AutomaticInertia; }
    bool GetAutomaticCenterOfMass() const { return m_AutomaticCenterOfMass; }

    // --- motion ---
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float value);
    float GetMaxDepenetrationVelocity() const;
    void SetMaxDepenetrationVelocity(float value);
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    void AddForce(const Vector3f& force, int mode);
    void AddRelativeForce(const Vector3f& force, int mode);
    void AddTorque(const Vector3f& torque, int mode);
    void AddRelativeTorque(const Vector3f& torque, int mode);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode);
    void AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode);
    void ClosestPointOnBounds(const Vector3f& position, Vector3f& point, float& sqrDistance) const;
    Vector3f GetPointVelocity(const Vector3f& worldPoint) const;
    Vector3f GetRelativePointVelocity(const Vector3f& offset) const;
    void TransformChanged(int mask);
    void AnimatorMove(MessageData& data);

    // --- the vehicle its wheel colliders make of it ---
    PxVehicleNoDrive* GetVehicle() const { return m_Vehicle; }
    PxWheelQueryResult* GetWheelQueryResults() const { return m_WheelQueryResults; }
    int GetVehicleIndex() const { return m_VehicleIndex; }
    void SetVehicleIndex(int index) { m_VehicleIndex = index; }
    // Stores the three values as given. The body does not free the vehicle or the results in its
    // own methods.
    void SetVehicle(PxVehicleNoDrive* vehicle, PxWheelQueryResult* results, int index);
    // Lists the vehicle for a rewrite of its filter data (a collider joined the body).
    void MarkVehicleDirty();
    // The wheels' sprung masses follow the body's mass and centre of mass.
    void TellVehicleMass();

private:
    static void OnTransformChanged(void* receiver, int messageIndex, MessageData& data);
    static void OnAnimatorMove(void* receiver, int messageIndex, MessageData& data);
    void SetKinematicTargetPosition(const Vector3f& position);
    void SetKinematicTargetRotation(const Quaternionf& rotation);
    void CollectShapes(dynamic_array<PxShape*>& shapes) const;
    void RecreateAttachedColliders();
    void ApplyMassDistribution();
    // The caller must make sure there is an actor; this one does not test for it.
    void ApplyInertiaTensor(const PxVec3& tensor);
    PxVec3 MaskFrozenPosition(const PxVec3& v) const;
    PxVec3 MaskFrozenRotation(const PxVec3& v) const;
    void WakeUpKitActor(PxRigidActor* actor) const;

    // The wanted mass. The actor's own value can differ after SetDensity.
    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_UseGravity;
    bool m_IsKinematic;
    uint8_t m_Interpolate;
    // A combination of the kFreeze bits, with 0 for a body free on all axes.
    int m_Constraints;
    int m_CollisionDetection;

    // Place in the manager's lists by hierarchy depth, linked only while the body is in the scene.
    ListNode<Rigidbody> m_DepthLink;
    // Owned by the body: made in Create and released in Cleanup.
    PxRigidDynamic* m_Actor;
    // Index in the vehicle registry, or -1 without a vehicle.
    int m_VehicleIndex;
    PxVehicleNoDrive* m_Vehicle;
    PxWheelQueryResult* m_WheelQueryResults;
    // Which side of the scene the current actor is on; Create compares it with the wanted side.
    bool m_InScene;
    // True while inertia is derived from the shapes. Setting a tensor or its rotation clears it
    // and ResetInertiaTensor restores it; the next flag does the same for the centre.
    bool m_AutomaticInertia;
    bool m_AutomaticCenterOfMass;
    // The mode the colliders were last built for. It differs from m_CollisionDetection after a
    // load until the setter runs.
    int m_AppliedCollisionDetection;
    bool m_DetectCollisions;
    bool m_AppliedDetectCollisions;
    // Bit 0 is the one behind GetPoseFromTransform.
    uint32_t m_Flags;
    // Owned by the body, and deleted in Cleanup, in the destructor or when interpolation ends.
    InterpolationNode* m_InterpolationNode;
};

// Makes kit values of engine values and back.
inline PxVec3 ToKit(const Vector3f& v) { return PxVec3(v.x, v.y, v.z); }
// Both sides keep the order x, y, z, w, so no component changes place.
inline PxQuat ToKit(const Quaternionf& q) { return PxQuat(q.x, q.y, q.z, q.w); }
inline Vector3f FromKit(const PxVec3& v) { return Vector3f(v.x, v.y, v.z); }
inline Quaternionf FromKit(const PxQuat& q) { return Quaternionf(q.x, q.y, q.z, q.w); }

// Calls must keep their order, since it defines the layout of the saved data. Runtime state such
// as the automatic flags and m_DetectCollisions is not saved.
template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass", 0x800);
    transfer.Transfer(m_Drag, "m_Drag", 0x800);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", 0x800);
    transfer.Transfer(m_UseGravity, "m_UseGravity", 0x800);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    // Two bools and one byte come before this, which would leave the int that follows off its
    // boundary.
    transfer.Align();
    // Version 1 saved a single bool for rotation: true becomes 112, all three rotation axes, and
    // false becomes 0. Position axes could not be frozen in that data.
    if (transfer.IsOldVersion(1))
    {
        bool freezeRotation = false;
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        m_Constraints = freezeRotation ? kFreezeRotation : 0;
    }
    else
        transfer.Transfer(m_Constraints, "m_Constraints", 0x400001);
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}
