/*
 * Builds, configures, rebuilds and releases the dynamic kit actor behind a body, and keeps its
 * mass, frozen axes and pose in line with the component's fields. AwakeFromLoad calls Create,
 * writes the Transform's pose to the actor and, on activation, has the colliders below rebuild
 * their shapes. Moving into or out of the scene takes a new actor: Create reads the runtime state,
 * Cleanup releases the old actor, and the state goes to the new one. Setters that have a field
 * store it and also write to the actor if there is one. Centre, constraint and kinematic changes
 * run through UpdateMassDistribution, which also informs the vehicle.
 */
#include "Physics/Rigidbody.h"
#include "Physics/VehicleRegistry.h"
#include "Physics/WheelCollider.h"

#include "Foundation/Log/Log.h"
#include "Objects/Transform/Transform.h"
#include "Physics/Collider.h"
#include "Physics/PhysicsModule.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(Rigidbody, "Rigidbody", false, true)

namespace
{
// ClampMass keeps a mass between these two bounds. The lower one is above zero because the kit
// reads a zero mass as infinite.
const float kMinMass = 1e-7f;
const float kMaxMass = 1e9f;
const float kMinInertia = 1.1920929e-7f;  // 2^-23
const char* const kInertiaError = "Inertia tensor must be larger then zero in all coordinates.";

float ClampMass(float mass)
{
    // A NaN mass becomes the smallest mass.
    if (!(mass >= kMinMass))
        return kMinMass;
    return mass > kMaxMass ? kMaxMass : mass;
}

// Keeps a count within 1 to 255, the range the kit accepts: 0 and negative counts give 1, and 300
// gives 255.
PxU32 ClampIterations(int count) { return count <= 0 ? 1u : count > 255 ? 255u : (PxU32)count; }

// All three axes must lie strictly above the minimum. A NaN component fails its comparison, so it
// is rejected as well.
bool InertiaIsValid(const PxVec3& t) { return t.x > kMinInertia && t.y > kMinInertia && t.z > kMinInertia; }
}  // namespace

// No actor is made here. m_Actor stays null until Create, which is why the methods below test it
// or fall back on the fields.
Rigidbody::Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode)
    : Qorva::Component(label, mode), m_Mass(1.0f), m_Drag(0.0f), m_AngularDrag(0.05f), m_UseGravity(true), m_IsKinematic(false),
      m_Interpolate(0), m_Constraints(0), m_CollisionDetection(0), m_DepthLink(this), m_Actor(nullptr), m_VehicleIndex(-1), m_Vehicle(nullptr), m_WheelQueryResults(nullptr),
      m_InScene(false), m_AutomaticInertia(true), m_AutomaticCenterOfMass(true), m_AppliedCollisionDetection(0),
      m_DetectCollisions(true), m_AppliedDetectCollisions(true), m_Flags(0), m_InterpolationNode(nullptr)
{
}

// Frees the interpolation record alone; releasing the actor is the work of Cleanup, reached
// through MainThreadCleanup.
Rigidbody::~Rigidbody()
{
    if (m_InterpolationNode != nullptr)
        QORVA_DELETE(m_InterpolationNode, kMemPhysics);
}

// Handlers are static functions taking an untyped receiver, so each one casts it back to the body
// and forwards to a member method.
void Rigidbody::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDRigidbody, kTransformChanged, &Rigidbody::OnTransformChanged, kMessageParameterInt);
    GameObject::RegisterMessageHandler(kClassIDRigidbody, kAnimatorMoveBuiltin, &Rigidbody::OnAnimatorMove, kMessageParameterRootMotion);
}

void Rigidbody::OnTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<Rigidbody*>(receiver)->TransformChanged(data.intValue);
}

void Rigidbody::OnAnimatorMove(void* receiver, int, MessageData& data) { static_cast<Rigidbody*>(receiver)->AnimatorMove(data); }

// Replaces the list with the actor's current shapes. Without an actor the list ends up empty, so
// callers can loop over it without a test of their own.
void Rigidbody::CollectShapes(dynamic_array<PxShape*>& shapes) const
{
    shapes.clear();
    if (m_Actor == nullptr)
        return;
    // The array must have its full size before the kit writes into it; its entries have no defined
    // value until getShapes fills them.
    shapes.resize_uninitialized(m_Actor->getNbShapes());
    m_Actor->getShapes(shapes.data(), (PxU32)shapes.size(), 0);
}

// Zeroes the world axes that are frozen and passes the others through. With constraints 10 (X and
// Z), the vector (1, 2, 3) becomes (0, 2, 0).
PxVec3 Rigidbody::MaskFrozenPosition(const PxVec3& v) const
{
    return PxVec3((m_Constraints & kFreezePositionX) ? 0.0f : v.x, (m_Constraints & kFreezePositionY) ? 0.0f : v.y,
                  (m_Constraints & kFreezePositionZ) ? 0.0f : v.z);
}

PxVec3 Rigidbody::MaskFrozenRotation(const PxVec3& v) const
{
    return PxVec3((m_Constraints & kFreezeRotationX) ? 0.0f : v.x, (m_Constraints & kFreezeRotationY) ? 0.0f : v.y,
                  (m_Constraints & kFreezeRotationZ) ? 0.0f : v.z);
}

// The kit allows wakeUp only on a dynamic actor that is in a scene and not kinematic, so every
// other case returns quietly.
void Rigidbody::WakeUpKitActor(PxRigidActor* actor) const
{
    if (actor == nullptr || actor->getConcreteType() != PxConcreteType::eRIGID_DYNAMIC || actor->getScene() == nullptr)
        return;
    PxRigidDynamic* dynamic = static_cast<PxRigidDynamic*>(actor);
    if (!(dynamic->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC))
        dynamic->wakeUp();
}

// Needs an actor. An invalid tensor is logged and the actor keeps the one it has.
void Rigidbody::ApplyInertiaTensor(const PxVec3& tensor)
{
    if (InertiaIsValid(tensor))
        m_Actor->setMassSpaceInertiaTensor(tensor);
    else
        DebugStringToFile(kInertiaError, 0, "", __LINE__, kLogModeError, GetInstanceID());
}

// --- actor life ---
void Rigidbody::Create(bool inScene)
{
    // An actor that is already on the wanted side of the scene is kept as it is. A first call with
    // false still goes on, since there is no actor yet.
    if (m_Actor != nullptr && m_InScene == inScene)
        return;
    PxPhysics* physics = GetPhysicsSDK();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (physics == nullptr)
        return;
    // Without a manager the body falls back on 6 position iterations, 1 velocity iteration and a
    // sleep threshold of 0.005.
    const int positionCount = manager != nullptr ? manager->GetSolverIterationCount() : 6;
    const int velocityCount = manager != nullptr ? manager->GetSolverVelocityIterations() : 1;
    const float sleepThreshold = manager != nullptr ? manager->GetSleepThreshold() : 0.005f;
    PxRigidDynamic* actor = physics->createRigidDynamic(PxTransform());
    if (actor == nullptr)
        return;
    actor->setSolverIterationCounts((PxU32)positionCount, (PxU32)velocityCount);
    actor->setSleepThreshold(sleepThreshold);
    // Leads from the kit actor back to this component.
    actor->userData = this;

    // A first actor takes its settings from the fields. A replacement also inherits what only the
    // old actor knows, such as velocities, iteration counts and sleep threshold.
    if (m_Actor == nullptr)
    {
        m_InScene = inScene;
        m_Actor = actor;
        // A unit tensor serves until shapes are attached and the mass distribution is derived from
        // them.
        actor->setMassSpaceInertiaTensor(PxVec3(1.0f));
        actor->setMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
    }
    else
    {
        // Everything needed from the old actor is copied out before Cleanup releases it; after
        // that call this reference is dead.
        PxRigidDynamic& old = *m_Actor;
        const PxTransform massPose = old.getCMassLocalPose();
        const PxVec3 tensor = old.getMassSpaceInertiaTensor();
        const PxVec3 velocity = old.getLinearVelocity();
        const PxVec3 angular = old.getAngularVelocity();
        PxU32 oldPositions, oldVelocities;
        old.getSolverIterationCounts(oldPositions, oldVelocities);
        const float oldSleep = old.getSleepThreshold();
        const PxTransform pose = old.getGlobalPose();
        Cleanup(true);
        m_InScene = inScene;
        m_Actor = actor;
        actor->setGlobalPose(pose, false);
        // Only a mass frame fixed by a caller is carried over. An automatic one is worked out
        // again from the shapes when SetMass runs below.
        if (!m_AutomaticInertia)
        {
            // The mass pose holds the centre and the inertia axes together, so it is read, changed
            // in one half and written back. Otherwise fixing the rotation would also overwrite the
            // centre.
            PxTransform cmass = actor->getCMassLocalPose();
            cmass.q = massPose.q;
            actor->setCMassLocalPose(cmass);
            ApplyInertiaTensor(tensor);
        }
        if (!m_AutomaticCenterOfMass)
        {
            PxTransform cmass = actor->getCMassLocalPose();
            cmass.p = massPose.p;
            actor->setCMassLocalPose(cmass);
            UpdateMassDistribution();
        }
        // Frozen axes start at zero velocity on the new actor, even if the old one still had some
        // motion along them.
        actor->setLinearVelocity(MaskFrozenPosition(velocity), true);
        actor->setAngularVelocity(MaskFrozenRotation(angular), true);
        actor->setSolverIterationCounts(ClampIterations((int)oldPositions), oldVelocities);
        actor->setSolverIterationCounts(ClampIterations((int)oldPositions), ClampIterations((int)oldVelocities));
        actor->setSleepThreshold(oldSleep);
        // From here the setters write to the new actor, because m_Actor already points to it.
        // SetIsKinematic comes before SetMass since the mass distribution depends on the kinematic
        // state.
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
    }
    if (inScene)
    {
        // The actor enters the scene once it is fully set up, and its shapes then get the contact
        // report flags for the object's current messages.
        GetMainScene()->addActor(*m_Actor);
        SupportedMessagesDidChange((int)GetGameObject().GetSupportedMessages());
    }
    // Runs last because it reads m_InScene, and because Cleanup has deleted the record of a
    // replaced actor.
    UpdateInterpolationRecord();
}

void Rigidbody::Cleanup(bool handOverColliders)
{
    // A shut-down kit has released every actor and shape with itself: forget them.
    if (!IsPhysicsKitUp())
    {
        // No kit call may be made on these pointers any more, so they are dropped without a
        // release; the engine's own record and list link still have to go.
        m_Actor = nullptr;
        m_InScene = false;
        if (m_InterpolationNode != nullptr)
        {
            QORVA_DELETE(m_InterpolationNode, kMemPhysics);
            m_InterpolationNode = nullptr;
        }
        m_DepthLink.RemoveFromList();
        return;
    }
    // Shapes are gathered up front, as cleaning up a collider can change the actor's shape list
    // while it is being walked.
    dynamic_array<PxShape*> shapes(kMemTempAlloc);
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    CollectShapes(shapes);
    for (PxShape* shape : shapes)
        if (Collider* collider = static_cast<Collider*>(shape->userData))
        {
            colliders.push_back(collider);
            collider->Cleanup();
        }
    // The wheels of its vehicle go with the actor (the last one frees the vehicle).
    while (m_Vehicle != nullptr)
    {
        // Each round looks for the first wheel that still has a component and cleans it up, until
        // m_Vehicle becomes null.
        WheelCollider* wheel = nullptr;
        for (PxU32 i = 0; i < m_Vehicle->mWheelsDynData.getNbWheels() && wheel == nullptr; ++i)
            wheel = static_cast<WheelCollider*>(m_Vehicle->mWheelsDynData.getUserData(i));
        // With no wheel component left to clean up, the loop would never end by itself, so the
        // vehicle is dropped directly.
        if (wheel == nullptr)
        {
            ForgetVehicleOfBody(*this);
            break;
        }
        // Wheels join the same list as the ordinary colliders, so the hand-over below creates them
        // again too.
        colliders.push_back(wheel);
        wheel->Cleanup();
    }
    if (m_Actor != nullptr)
    {
        // The actor leaves the scene before its release. The true argument wakes the bodies that
        // were touching it, so that a sleeping stack does not hang in the air.
        if (m_InScene)
            GetMainScene()->removeActor(*m_Actor, true);
        m_Actor->release();
        m_Actor = nullptr;
    }
    m_InScene = false;
    // Only active and enabled colliders are created again; m_Actor is already null at this point.
    if (handOverColliders)
        for (Collider* collider : colliders)
            if (collider->IsActive() && collider->GetEnabled())
                collider->Create(this);
    if (m_InterpolationNode != nullptr)
    {
        QORVA_DELETE(m_InterpolationNode, kMemPhysics);
        m_InterpolationNode = nullptr;
    }
    // Marks the wanted settings as applied, so passing the same values to the setters afterwards
    // does not rebuild the colliders once more.
    m_AppliedCollisionDetection = m_CollisionDetection;
    m_AppliedDetectCollisions = m_DetectCollisions;
    m_DepthLink.RemoveFromList();
}

// Finishes the list of colliders before the first ReCreate, because that call replaces the very
// shapes the list is read from.
void Rigidbody::RecreateAttachedColliders()
{
    dynamic_array<PxShape*> shapes(kMemTempAlloc);
    CollectShapes(shapes);
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    for (PxShape* shape : shapes)
        if (Collider* collider = static_cast<Collider*>(shape->userData))
            colliders.push_back(collider);
    for (Collider* collider : colliders)
        collider->ReCreate();
}

void Rigidbody::UpdateMassDistribution()
{
    ApplyMassDistribution();
    TellVehicleMass();
}

// Derives mass, centre and inertia from the attached shapes, leaving out what a caller has fixed.
void Rigidbody::ApplyMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    // A kinematic body is not moved by forces, so its mass is stored and the centre and tensor
    // stay as they are.
    if (m_IsKinematic)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    if (!m_AutomaticInertia && !m_AutomaticCenterOfMass)
        return;
    dynamic_array<PxShape*> shapes(kMemTempAlloc);
    CollectShapes(shapes);
    // Triggers have no part in the mass, so a body with nothing but triggers counts as having no
    // shapes.
    bool hasSolid = false;
    for (PxShape* shape : shapes)
        if (!(shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE))
            hasSolid = true;
    if (hasSolid)
    {
        // The kit call below rewrites the whole mass frame, so the old values are kept for the
        // parts that must not change.
        const PxTransform savedPose = m_Actor->getCMassLocalPose();
        const PxVec3 savedTensor = m_Actor->getMassSpaceInertiaTensor();
        // A null centre lets the kit compute it from the shapes, while a fixed one is passed in
        // and the inertia is taken about it. The false argument leaves out non-simulation shapes.
        PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass, m_AutomaticCenterOfMass ? nullptr : &savedPose.p, false);
        if (!m_AutomaticInertia)
        {
            PxTransform pose = m_Actor->getCMassLocalPose();
            pose.q = savedPose.q;
            m_Actor->setCMassLocalPose(pose);
            m_Actor->setMassSpaceInertiaTensor(savedTensor);
        }
        // The recomputed tensor has positive values on every axis again, so the zeros of the
        // frozen rotation axes must be put back.
        if (m_Constraints != 0)
            EnforceConstraints();
        return;
    }
    // Without solid shapes an automatic centre returns to the origin, and automatic inertia
    // becomes 1 on each axis.
    if (m_AutomaticCenterOfMass)
    {
        PxTransform pose = m_Actor->getCMassLocalPose();
        pose.p = PxVec3();
        m_Actor->setCMassLocalPose(pose);
    }
    if (m_AutomaticInertia)
    {
        m_Actor->setMass(m_Mass);
        m_Actor->setMassSpaceInertiaTensor(PxVec3(1.0f));
        if (m_Constraints != 0)
            EnforceConstraints();
    }
}

void Rigidbody::SetVehicle(PxVehicleNoDrive* vehicle, PxWheelQueryResult* results, int index)
{
    m_Vehicle = vehicle;
    m_WheelQueryResults = results;
    m_VehicleIndex = index;
}

// An index of -1 means the body has no vehicle, so there is nothing to list.
void Rigidbody::MarkVehicleDirty()
{
    if (m_VehicleIndex != -1)
        GetVehicleRegistry().MarkVehicleFilterDirty(m_VehicleIndex);
}

void Rigidbody::TellVehicleMass()
{
    if (m_Vehicle != nullptr)
        WheelCollider::UpdateVehicleSprungMasses(*this, m_Mass);
}

// Takes the Transform as the reference for frozen position axes, and stops rotation by zeroing
// components of the inertia tensor.
void Rigidbody::EnforceConstraints()
{
    if (m_Actor == nullptr)
        return;
    Transform& transform = *GetGameObject().QueryComponentTransform();
    Vector3f transformPosition;
    Quaternionf transformRotation;
    transform.GetPositionAndRotation(transformPosition, transformRotation);
    const PxTransform m = m_Actor->getCMassLocalPose();
    const PxTransform g = m_Actor->getGlobalPose();
    // Both centres of mass are in world space: this one as the Transform places it, the next one
    // as the actor has it now.
    const PxVec3 fromTransform = ToKit(transformRotation).rotate(m.p) + ToKit(transformPosition);
    PxVec3 center = g.q.rotate(m.p) + g.p;

    PxVec3 velocity = m_Actor->getLinearVelocity();
    const int positionBits[3] = {kFreezePositionX, kFreezePositionY, kFreezePositionZ};
    float* vel[3] = {&velocity.x, &velocity.y, &velocity.z};
    float* cen[3] = {&center.x, &center.y, &center.z};
    const float from[3] = {fromTransform.x, fromTransform.y, fromTransform.z};
    // On a frozen axis the velocity is cleared and the centre goes back to the Transform's. With Y
    // frozen, a Transform centre at y = 2 and an actor centre at y = 2.03, y returns to 2 while x
    // and z keep the actor's values.
    for (int i = 0; i < 3; ++i)
        if (m_Constraints & positionBits[i])
        {
            *vel[i] = 0.0f;
            *cen[i] = from[i];
        }
    // Velocity is set for non-kinematic bodies alone, as the kit does not accept it on a kinematic
    // actor.
    if (!m_IsKinematic)
        m_Actor->setLinearVelocity(velocity, false);

    // World rotation of the mass frame. The tensor's axes are those of this frame, so the angular
    // velocity is turned into it before components are cleared.
    const PxQuat r = g.q * m.q;
    if (m_Constraints & kFreezeRotation)
    {
        PxVec3 local = r.rotateInv(m_Actor->getAngularVelocity());
        PxVec3 tensor = m_Actor->getMassSpaceInertiaTensor();
        const int rotationBits[3] = {kFreezeRotationX, kFreezeRotationY, kFreezeRotationZ};
        float* w[3] = {&local.x, &local.y, &local.z};
        float* t[3] = {&tensor.x, &tensor.y, &tensor.z};
        bool changed = false;
        // An axis that is already zero is skipped, so repeated calls do not write the tensor or
        // wake the body again.
        for (int i = 0; i < 3; ++i)
            if ((m_Constraints & rotationBits[i]) && *t[i] > 0.0f)
            {
                *t[i] = 0.0f;
                *w[i] = 0.0f;
                changed = true;
            }
        if (changed)
        {
            // A zero component is an infinite moment of inertia for the kit.
            m_Actor->setMassSpaceInertiaTensor(tensor);
            if (!m_IsKinematic)
                m_Actor->setAngularVelocity(r.rotate(local), true);
        }
    }
    // Undoes the two mass frame offsets to get the actor's pose from its centre. With no rotation,
    // a local centre of (0, 1, 0) and a world centre of (0, 3, 0), the actor goes to (0, 2, 0).
    const PxQuat rotation = r * m.q.getConjugate();
    m_Actor->setGlobalPose(PxTransform(center - rotation.rotate(m.p), rotation), false);
}

// The record exists exactly while interpolation is on and the body is in the scene; this method
// creates or deletes it to match and can be called repeatedly.
void Rigidbody::UpdateInterpolationRecord()
{
    if (m_Interpolate == kInterpolateNone || !m_InScene)
    {
        if (m_InterpolationNode != nullptr)
        {
            QORVA_DELETE(m_InterpolationNode, kMemPhysics);
            m_InterpolationNode = nullptr;
        }
        return;
    }
    if (m_InterpolationNode == nullptr)
    {
        m_InterpolationNode = QORVA_NEW(InterpolationNode, kMemPhysics)(this);
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->GetInterpolatedBodies().push_back(m_InterpolationNode->link);
    }
}

// Unlinks first, so a body whose depth in the hierarchy has changed is filed again under the new
// depth. A body outside the scene stays unlisted.
void Rigidbody::UpdateDepthListEntry()
{
    m_DepthLink.RemoveFromList();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (m_InScene && manager != nullptr)
        manager->SetRigidbodyDepth(*this, GetTransformDepth(*GetGameObject().QueryComponentTransform()));
}

void Rigidbody::SyncPoseFromTransform()
{
    if (m_Actor == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetGameObject().QueryComponentTransform()->GetPositionAndRotation(position, rotation);
    const PxTransform pose(ToKit(position), ToKit(rotation));
    if (m_IsKinematic)
    {
        // The kit takes a kinematic target only for an actor that is in a scene.
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
        // Bit 0 is what GetPoseFromTransform reports; switching the kinematic state clears it.
        m_Flags |= 1u;
    }
    m_Actor->setGlobalPose(pose, true);
}

// --- object life ---
void Rigidbody::MainThreadCleanup()
{
    Cleanup(false);
    Super::MainThreadCleanup();
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as a negation so that a NaN mass is replaced too.
    if (!(m_Mass > kMinMass))
        m_Mass = kMinMass;
}

void Rigidbody::Reset()
{
    Super::Reset();
    m_Mass = 1.0f;
    // With no actor the fields are simply set to their defaults. Otherwise the change has to reach
    // the actor, mostly through the setters.
    if (m_Actor == nullptr)
    {
        m_AngularDrag = 0.05f;
        m_UseGravity = true;
        m_IsKinematic = false;
        m_Drag = 0.0f;
        m_Constraints = 0;
        m_CollisionDetection = 0;
        m_AppliedCollisionDetection = 0;
        m_Interpolate = 0;
        m_DetectCollisions = true;
        m_AppliedDetectCollisions = true;
        return;
    }
    if (m_AutomaticInertia)
        UpdateMassDistribution();
    else
        m_Actor->setMass(1.0f);
    SetAngularDrag(0.05f);
    SetDrag(0.0f);
    if (m_Constraints != 0)
    {
        // Wakes the body before its axes are released, then clears the bits before the
        // distribution is computed, so that no axis is frozen again.
        WakeUp();
        m_Constraints = 0;
        UpdateMassDistribution();
    }
    SetIsKinematic(false);
    WakeUp();
    m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, false);
    m_UseGravity = true;
    SetCollisionDetectionMode(0);
    m_Interpolate = 0;
}

namespace
{
// The awake mode of a component added from code.
const int kCreatedFromCodeAwakeMode = 4;
}  // namespace

void Rigidbody::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    const bool active = IsActive();
    Create(active);
    if (m_Actor == nullptr)
        return;
    // A load from disk skips this block. In the other modes the actor may be an old one whose
    // fields have changed since, so every setting is pushed again.
    if (!(mode & kDidLoadFromDisk))
    {
        SetIsKinematic(m_IsKinematic);
        m_Mass = ClampMass(m_Mass);
        if (m_AutomaticInertia)
            UpdateMassDistribution();
        else
            m_Actor->setMass(m_Mass);
        m_Actor->setLinearDamping(m_Drag);
        m_Actor->setAngularDamping(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
    }
    UpdateInterpolationRecord();
    if (active)
        SyncPoseFromTransform();
    if (!m_IsKinematic)
        m_Flags &= ~1u;
    // Activated, or added from code (mode 4) to an object whose colliders exist already: every
    // collider below re-creates its shape and finds this body.
    if (mode & (kActivateAwakeFromLoad | kCreatedFromCodeAwakeMode))
    {
        MessageData data;
        data.type = 0;
        data.data = 0;
        GetGameObject().QueryComponentTransform()->BroadcastMessageAny(kForceRecreateCollider, data);
    }
    // Comes after Create, since listing depends on m_InScene.
    UpdateDepthListEntry();
}

void Rigidbody::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // Moves the body to an actor outside the scene, so its settings can still be read and set.
    // When the whole object is being destroyed, no such replacement is built.
    if (operation != kWillDestroyGameObjectDeactivate)
        Create(false);
    m_DepthLink.RemoveFromList();
}

void Rigidbody::SupportedMessagesDidChange(int messages)
{
    if (m_Actor == nullptr)
        return;
    if (messages & 0x200)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->GetEvents().PromoteTriggerPairsOfBody(*this);
    const uint32_t flags = ContactReportFlagsFor((uint32_t)messages);
    PxShape* batch[8];
    const PxU32 count = m_Actor->getNbShapes();
    // Shapes are handled eight at a time in a fixed buffer: 20 shapes take three rounds of 8, 8
    // and 4.
    for (PxU32 start = 0; start < count; start += 8)
    {
        const PxU32 n = m_Actor->getShapes(batch, 8, start);
        for (PxU32 i = 0; i < n; ++i)
        {
            PxFilterData data = batch[i]->getSimulationFilterData();
            // Keeps the low 8 bits and replaces everything above them with the report flags. A
            // word0 of 0x305 with flags 1 becomes 0x105.
            data.word0 = (data.word0 & 0xFF) | (flags << 8);
            batch[i]->setSimulationFilterData(data);
        }
    }
}

// --- settings ---
float Rigidbody::GetMass() const { return m_Actor != nullptr ? m_Actor->getMass() : m_Mass; }

void Rigidbody::SetMass(float mass)
{
    m_Mass = ClampMass(mass);
    if (m_Actor == nullptr)
        return;
    // Fixed inertia must survive a change of mass, so only the mass is written; the vehicle is
    // then told here because UpdateMassDistribution is not run.
    if (m_AutomaticInertia)
        UpdateMassDistribution();
    else
    {
        m_Actor->setMass(m_Mass);
        TellVehicleMass();
    }
}

// The kit derives the mass from the density and the shapes' volumes. The result is in the actor,
// where GetMass reads it, and m_Mass is not changed.
void Rigidbody::SetDensity(float density)
{
    if (m_Actor != nullptr)
        PxRigidBodyExt::updateMassAndInertia(*m_Actor, density, nullptr, false);
}

float Rigidbody::GetDrag() const { return m_Actor != nullptr ? m_Actor->getLinearDamping() : m_Drag; }

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

float Rigidbody::GetAngularDrag() const { return m_Actor != nullptr ? m_Actor->getAngularDamping() : m_AngularDrag; }

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

bool Rigidbody::GetUseGravity() const
{
    return m_Actor != nullptr ? !(m_Actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) : m_UseGravity;
}

void Rigidbody::SetUseGravity(bool use)
{
    if (m_Actor != nullptr)
    {
        // A sleeping body would not notice that gravity is back, so it is woken.
        if (use)
            WakeUp();
        m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !use);
    }
    m_UseGravity = use;
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Actor == nullptr)
        return;
    // Compares with the actor's flag and not with the field, because loading can change the field
    // before the actor has followed.
    const bool current = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    if (current == kinematic)
        return;
    // Concave mesh colliders are rebuilt around the switch; this player has none yet.
    m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, kinematic);
    UpdateInterpolationRecord();
    // The new state must already be in m_IsKinematic here, since it decides whether the centre and
    // tensor are derived.
    UpdateMassDistribution();
    m_IsKinematic = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    m_Flags &= ~1u;
    if (!m_IsKinematic)
        WakeUpKitActor(m_Actor);
}

void Rigidbody::SetConstraints(int constraints)
{
    if (constraints == m_Constraints)
        return;
    // Wakes the body only if a frozen axis is released. Going from 112 to 16 frees bits 96 and
    // wakes it; going from 16 to 112 frees none.
    if ((m_Constraints & ~constraints) != 0)
        WakeUp();
    m_Constraints = constraints;
    UpdateMassDistribution();
}

void Rigidbody::SetFreezeRotation(bool freeze)
{
    SetConstraints(freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation));
}

void Rigidbody::SetCollisionDetectionMode(int mode)
{
    // Tested against the applied mode, so a value loaded straight into the field still gets
    // through and rebuilds the colliders.
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = mode;
    m_AppliedCollisionDetection = mode;
    RecreateAttachedColliders();
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    if (detect == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = detect;
    m_AppliedDetectCollisions = detect;
    RecreateAttachedColliders();
}

void Rigidbody::SetInterpolation(int mode)
{
    m_Interpolate = (uint8_t)mode;
    UpdateInterpolationRecord();
}

float Rigidbody::GetSleepThreshold() const { return m_Actor != nullptr ? m_Actor->getSleepThreshold() : 0.0f; }

void Rigidbody::SetSleepThreshold(float value)
{
    if (m_Actor != nullptr)
        m_Actor->setSleepThreshold(value);
}

int Rigidbody::GetSolverIterations() const
{
    PxU32 positions = 0, velocities = 0;
    if (m_Actor != nullptr)
        m_Actor->getSolverIterationCounts(positions, velocities);
    return (int)positions;
}

void Rigidbody::SetSolverIterations(int count)
{
    if (m_Actor == nullptr)
        return;
    // The kit sets both counts in one call, so the velocity count is read and passed back
    // unchanged.
    PxU32 positions, velocities;
    m_Actor->getSolverIterationCounts(positions, velocities);
    m_Actor->setSolverIterationCounts(ClampIterations(count), velocities);
}

int Rigidbody::GetSolverVelocityIterations() const
{
    PxU32 positions = 0, velocities = 0;
    if (m_Actor != nullptr)
        m_Actor->getSolverIterationCounts(positions, velocities);
    return (int)velocities;
}

void Rigidbody::SetSolverVelocityIterations(int count)
{
    if (m_Actor == nullptr)
        return;
    PxU32 positions, velocities;
    m_Actor->getSolverIterationCounts(positions, velocities);
    m_Actor->setSolverIterationCounts(positions, ClampIterations(count));
}

void Rigidbody::Sleep()
{
    if (m_Actor != nullptr)
        m_Actor->putToSleep();
}

bool Rigidbody::IsSleeping() const { return m_Actor != nullptr && m_Actor->isSleeping(); }

void Rigidbody::WakeUp() { WakeUpKitActor(m_Actor); }

Vector3f Rigidbody::GetCenterOfMass() const { return m_Actor != nullptr ? FromKit(m_Actor->getCMassLocalPose().p) : Vector3f::zero; }

void Rigidbody::SetCenterOfMass(const Vector3f& center)
{
    if (m_Actor == nullptr)
        return;
    // A NaN or infinite centre is refused before anything is changed, leaving the automatic mode
    // as it was.
    if (!IsFinite(center))
    {
        DebugStringToFile("The centre of mass must be finite.", 0, "", __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    PxTransform pose = m_Actor->getCMassLocalPose();
    pose.p = ToKit(center);
    m_Actor->setCMassLocalPose(pose);
    // Cleared before the update, which then keeps this centre and derives automatic inertia around
    // it.
    m_AutomaticCenterOfMass = false;
    UpdateMassDistribution();
}

// Works without an actor too: the flag is kept and the update does nothing.
void Rigidbody::ResetCenterOfMass()
{
    m_AutomaticCenterOfMass = true;
    UpdateMassDistribution();
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    if (m_Actor == nullptr)
        return Vector3f::zero;
    return FromKit(m_Actor->getGlobalPose().transform(m_Actor->getCMassLocalPose().p));
}

Vector3f Rigidbody::GetInertiaTensor() const { return m_Actor != nullptr ? FromKit(m_Actor->getMassSpaceInertiaTensor()) : Vector3f::zero; }

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    if (m_Actor == nullptr)
        return;
    // From now on mass updates save and restore the tensor instead of deriving it.
    m_AutomaticInertia = false;
    ApplyInertiaTensor(ToKit(tensor));
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->getCMassLocalPose().q) : Quaternionf();
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr)
        return;
    if (!ToKit(rotation).isFinite())
    {
        DebugStringToFile("Rotation quaternions must be unit length.", 0, "", __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    m_AutomaticInertia = false;
    PxTransform pose = m_Actor->getCMassLocalPose();
    pose.q = ToKit(rotation);
    m_Actor->setCMassLocalPose(pose);
}

void Rigidbody::ResetInertiaTensor()
{
    m_AutomaticInertia = true;
    UpdateMassDistribution();
}
