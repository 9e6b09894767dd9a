// The static and dynamic actors over their Bullet body and compound.

#include "Platform/PhysicsKit/BulletKitInternal.h"

namespace bulletkit
{
// The concrete type tells which cast is right. Whatever isn't a rigid dynamic is taken for a
// BulletRigidStatic without a check, so no other kind of actor may be passed in.
ActorCore& CoreOf(PxActor& actor)
{
    if (actor.getConcreteType() == PxConcreteType::eRIGID_DYNAMIC)
        return static_cast<BulletRigidDynamic&>(actor).core;
    return static_cast<BulletRigidStatic&>(actor).core;
}

// --- ActorCore ---
ActorCore::ActorCore(PxRigidActor& owner, bool isDynamic, const PxTransform& pose, unsigned identifier)
    : self(owner), dynamic(isDynamic), id(identifier)
{
    // The compound is the body's collision shape for its whole life, even with no children, so
    // shapes can come and go without the body being rebuilt.
    compound = new btCompoundShape(true, 0);
    // A mass of 0 is how Bullet is told that a body is static. There is no motion state, so the
    // poses are written to the body directly below.
    btRigidBody::btRigidBodyConstructionInfo info(isDynamic ? mass : 0.0f, nullptr, compound,
                                                  isDynamic ? ToBt(inertia) : btVector3(0, 0, 0));
    info.m_linearDamping = isDynamic ? BulletDamping(linearDamping) : 0.0f;
    info.m_angularDamping = isDynamic ? BulletDamping(angularDamping) : 0.0f;
    // Holds until the first shape with a material arrives, when UpdateFrictionFromMaterial
    // replaces it.
    info.m_friction = 0.5f;
    body = new btRigidBody(info);
    // Leads from a Bullet collision object back to its core.
    body->setUserPointer(this);
    body->setWorldTransform(ToBt(pose));
    // Bullet compares the interpolation transform with the world transform to work out a kinematic
    // body's velocity, so both start equal and a fresh body shows no motion.
    body->setInterpolationWorldTransform(ToBt(pose));
}

// The shapes go first, while the body and compound they belong to still exist, and the compound
// outlives the body that points at it. The body must already be out of its world; the release
// methods see to that.
ActorCore::~ActorCore()
{
    for (int i = 0; i < shapes.size(); ++i)
        KitDelete(shapes[i]);
    shapes.clear();
    delete body;
    delete compound;
}

// The Bullet body sits at the mass frame and not at the actor's origin, so the pose is multiplied
// by cmass. With the actor at (10, 0, 0), unrotated, and cmass at (0, 1, 0), the body goes to (10,
// 1, 0).
void ActorCore::SetGlobalPose(const PxTransform& pose)
{
    const btTransform world = ToBt(pose * cmass);
    body->setWorldTransform(world);
    body->setInterpolationWorldTransform(world);
    // Refits the broad-phase box at once, so it doesn't stay at the old place until the next step.
    // Outside a scene there is no box to refit.
    if (scene != nullptr)
        scene->World()->updateSingleAabb(body);
}

// Refits the box of a body that hasn't moved but whose compound may have changed its extent.
void ActorCore::RefreshBounds()
{
    if (scene != nullptr)
        scene->World()->updateSingleAabb(body);
}

// Children are placed relative to the mass frame, so the shape's pose has cmass taken out of it.
// With cmass at (0, 1, 0) and the shape at (0, 3, 0), both unrotated, the child lies at (0, 2, 0).
// The child is found by its collision pointer, and a shape that isn't in the compound changes
// nothing. The last argument has the compound recompute its own bounds.
void ActorCore::UpdateChild(BulletShape& shape)
{
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
        if (compound->getChildShape(i) == shape.Collision())
            compound->updateChildTransform(i, ToBt(cmass.getInverse() * shape.CollisionPose()), true);
}

// Pushes the mass and inertia kept in the core to Bullet. The core's values stay as they are while
// the body is kinematic, so they return when it becomes dynamic again.
void ActorCore::ApplyMassProps()
{
    if (!dynamic)
        return;
    const int flags = body->getCollisionFlags();
    // Contacts never push a kinematic body: to the solver it has no inverse mass.
    if (IsKinematic())
        body->setMassProps(0.0f, btVector3(0, 0, 0));
    else
        body->setMassProps(mass, ToBt(inertia));
    // setMassProps marks a body of mass 0 static; the kit's bodies keep their kind.
    body->setCollisionFlags(flags);
    // setMassProps changes only the local inverse inertia. The world-space one that the solver
    // reads is cached and has to be rebuilt for the current orientation.
    body->updateInertiaTensor();
}

// Drops the cached collision algorithms of this body's pairs, and their manifolds with them, but
// keeps the pairs; the next dispatch builds new ones. Contact points name their shape by child
// index, so points found before the compound changed could otherwise name the wrong child.
void ActorCore::CleanPairs()
{
    if (scene != nullptr && body->getBroadphaseHandle() != nullptr)
        scene->World()->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(body->getBroadphaseHandle(),
                                                                                        scene->World()->getDispatcher());
}

// Bullet doesn't wake a sleeping body when its support is moved or taken away, so the neighbours
// are woken here. It works from the manifolds as they stand and must run before CleanPairs, which
// throws them away.
void ActorCore::WakeTouching()
{
    if (scene == nullptr || body->getBroadphaseHandle() == nullptr)
        return;
    // The bodies of this body's broad-phase pairs whose manifolds hold points.
    btOverlappingPairCache& pairs = *scene->World()->getBroadphase()->getOverlappingPairCache();
    btManifoldArray manifolds;
    for (int i = 0; i < overlaps.size(); ++i)
    {
        btBroadphasePair* pair = pairs.findPair(body->getBroadphaseHandle(), overlaps[i].other);
        // A pair without an algorithm has had no narrow phase yet, so it has no contacts to look
        // at.
        if (pair == nullptr || pair->m_algorithm == nullptr)
            continue;
        // getAllContactManifolds appends, so the previous pair's manifolds must be cleared first.
        manifolds.resize(0);
        pair->m_algorithm->getAllContactManifolds(manifolds);
        for (int m = 0; m < manifolds.size(); ++m)
        {
            // Overlapping boxes alone don't count as touching.
            if (manifolds[m]->getNumContacts() == 0)
                continue;
            // This body can be on either side of a manifold. The result is null when it is on
            // neither.
            const btCollisionObject* other = manifolds[m]->getBody0() == body ? manifolds[m]->getBody1()
                                             : manifolds[m]->getBody1() == body ? manifolds[m]->getBody0() : nullptr;
            if (other != nullptr && !other->isStaticOrKinematicObject())
                const_cast<btCollisionObject*>(other)->activate(true);
        }
    }
}

// The largest contact offset among the shapes, or 0 without any: offsets of 0.02 and 0.05 give
// 0.05. It is rebuilt from zero because detaching a shape can lower it.
void ActorCore::UpdateContactReach()
{
    contactReach = 0.0f;
    for (int i = 0; i < shapes.size(); ++i)
        contactReach = std::fmax(contactReach, shapes[i]->getContactOffset());
}

// Bullet keeps one friction and one restitution per body, so the first material of the first shape
// stands for all of them. Without a shape or material the body keeps its last values.
void ActorCore::UpdateFrictionFromMaterial()
{
    if (shapes.size() == 0)
        return;
    if (BulletMaterial* material = shapes[0]->FirstMaterial())
    {
        body->setFriction(material->Friction());
        body->setRestitution(material->getRestitution());
    }
}

// Members with the same code in both actor classes; they reach their state through core alone.
// Disabling gravity takes two steps: the flag keeps the world from assigning its gravity to the
// body, and setGravity clears what the body already holds. Enabling it again takes the world's
// gravity, or zero outside a scene. setGlobalPose refuses a pose that isn't finite. createShape
// adds a shape to the list only once it has a collision shape; otherwise it deletes it and returns
// null.
#define KIT_RIGID_ACTOR_DEFINITIONS(Class)                                                                          \
    void Class::setActorFlag(PxActorFlag::Enum flag, bool value)                                                    \
    {                                                                                                               \
        BulletKitRecord("actor%u.setActorFlag(%d, %d)", core.id, (int)flag, (int)value);                                     \
        core.actorFlags = value ? (core.actorFlags | flag) : (core.actorFlags & ~(PxU32)flag);                      \
        if (flag == PxActorFlag::eDISABLE_GRAVITY && core.dynamic)                                                  \
        {                                                                                                           \
            int bodyFlags = core.body->getFlags();                                                                  \
            core.body->setFlags(value ? (bodyFlags | BT_DISABLE_WORLD_GRAVITY) : (bodyFlags & ~BT_DISABLE_WORLD_GRAVITY)); \
            core.body->setGravity(value || core.scene == nullptr ? btVector3(0, 0, 0) : core.scene->World()->getGravity()); \
        }                                                                                                           \
    }                                                                                                               \
    void Class::setGlobalPose(const PxTransform& pose, bool autowake)                                               \
    {                                                                                                               \
        BulletKitRecord("actor%u.setGlobalPose(%g, %g, %g; %g, %g, %g, %g, %d)", core.id, pose.p.x, pose.p.y, pose.p.z,      \
               pose.q.x, pose.q.y, pose.q.z, pose.q.w, (int)autowake);                                              \
        if (!pose.isFinite())                                                                                       \
            return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "actor pose is not finite", __LINE__);      \
        core.SetGlobalPose(pose);                                                                                   \
        if (core.dynamic && autowake && core.InScene() && !core.IsKinematic())                                      \
            core.body->activate(true);                                                                              \
        else if (!core.dynamic)                                                                                     \
            core.WakeTouching();                                                                                    \
    }                                                                                                               \
    PxShape* Class::createShape(const PxGeometry& geometry, PxMaterial* const* materials, uint16_t count, PxShapeFlags flags) \
    {                                                                                                               \
        const unsigned shapeId = gFoundation->NextId();                                                             \
        BulletKitRecord("actor%u.createShape(shape%u, material%u, %u)", core.id, shapeId,                                    \
               count ? static_cast<BulletMaterial*>(materials[0])->Id() : 0u, flags);                               \
        BulletShape* shape = KitNew<BulletShape>(core, geometry, materials, count, flags, shapeId);                 \
        if (shape->Collision() == nullptr)                                                                          \
        {                                                                                                           \
            KitDelete(shape);                                                                                       \
            return nullptr;                                                                                         \
        }                                                                                                           \
        core.shapes.push_back(shape);                                                                               \
        core.UpdateFrictionFromMaterial();                                                                          \
        core.UpdateContactReach();                                                                                  \
        return shape;                                                                                               \
    }                                                                                                               \
    void Class::detachShape(PxShape& shape, bool wakeOnLostTouch)                                                   \
    {                                                                                                               \
        BulletShape& s = static_cast<BulletShape&>(shape);                                                          \
        BulletKitRecord("actor%u.detachShape(shape%u)", core.id, s.Id());                                                    \
        if (wakeOnLostTouch)                                                                                        \
            core.WakeTouching();                                                                                    \
        core.shapes.remove(&s);                                                                                     \
        KitDelete(&s);                                                                                              \
        core.CleanPairs();                                                                                          \
        core.UpdateFrictionFromMaterial();                                                                          \
        core.UpdateContactReach();                                                                                  \
    }

// In both expansions the order within detachShape matters. WakeTouching needs the old manifolds,
// so it comes before CleanPairs, and the shape leaves the list before it is deleted, so that
// friction and contact reach are then worked out from the remaining shapes only.
KIT_RIGID_ACTOR_DEFINITIONS(BulletRigidStatic)
KIT_RIGID_ACTOR_DEFINITIONS(BulletRigidDynamic)

void BulletRigidStatic::release()
{
    BulletKitRecord("actor%u.release()", core.id);
    // Leaving the scene comes first, while the body and shapes are still whole.
    if (core.scene != nullptr)
        core.scene->removeActor(*this, true);
    // Joints hold pointers to their actors, so they must let go before the memory is freed.
    // Nothing may touch the actor after KitDelete.
    DetachJoints(*this, true);
    ForgetActor(this);
    KitDelete(this);
}

void BulletRigidDynamic::release()
{
    BulletKitRecord("actor%u.release()", core.id);
    // The same order as for a static actor: scene, joints, records, then the memory.
    if (core.scene != nullptr)
        core.scene->removeActor(*this, true);
    DetachJoints(*this, true);
    ForgetActor(this);
    KitDelete(this);
}

// Moves the mass frame inside the actor while the actor itself stays where it is. If cmass goes
// from (0, 1, 0) to (0, 2, 0) on an unrotated actor at the origin, the body moves up by 1 and its
// children move down by 1 relative to it.
void BulletRigidDynamic::setCMassLocalPose(const PxTransform& pose)
{
    BulletKitRecord("actor%u.setCMassLocalPose(%g, %g, %g; %g, %g, %g, %g)", core.id, pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y,
           pose.q.z, pose.q.w);
    if (!pose.isFinite())
        return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "mass frame is not finite", __LINE__);
    // Must be read before cmass changes, since the body's transform still includes the old mass
    // frame.
    const PxTransform global = core.GlobalPose();
    core.cmass = pose;
    for (int i = 0; i < core.shapes.size(); ++i)
        core.UpdateChild(*core.shapes[i]);
    core.SetGlobalPose(global);
    // Comes after the pose, because the world-space inertia depends on the body's new orientation.
    core.ApplyMassProps();
}

void BulletRigidDynamic::setLinearVelocity(const PxVec3& v, bool autowake)
{
    BulletKitRecord("actor%u.setLinearVelocity(%g, %g, %g, %d)", core.id, v.x, v.y, v.z, (int)autowake);
    if (!v.isFinite())
        return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "velocity is not finite", __LINE__);
    core.body->setLinearVelocity(ToBt(v));
    // Latches: a non-zero velocity sets it, and a later zero doesn't clear it.
    core.driven = core.driven || !v.isZero();
    // A zero velocity never wakes a sleeping body, even with autowake.
    if (autowake && core.InScene() && !core.IsKinematic() && !v.isZero())
        core.body->activate(true);
}

void BulletRigidDynamic::setAngularVelocity(const PxVec3& w, bool autowake)
{
    BulletKitRecord("actor%u.setAngularVelocity(%g, %g, %g, %d)", core.id, w.x, w.y, w.z, (int)autowake);
    if (!w.isFinite())
        return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "angular velocity is not finite", __LINE__);
    core.body->setAngularVelocity(ToBt(w));
    core.driven = core.driven || !w.isZero();
    if (autowake && core.InScene() && !core.IsKinematic() && !w.isZero())
        core.body->activate(true);
}

void BulletRigidDynamic::addForce(const PxVec3& f, PxForceMode::Enum mode, bool autowake)
{
    BulletKitRecord("actor%u.addForce(%g, %g, %g, %d)", core.id, f.x, f.y, f.z, (int)mode);
    if (!f.isFinite())
        return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "force is not finite", __LINE__);
    // Forces on a kinematic actor or one outside a scene are dropped, not kept for later.
    if (core.IsKinematic() || !core.InScene())
        return;
    // Impulse and velocity change act on the velocity at once, while the other two gather as force
    // until the step. With mass 2 and f = (10, 0, 0), an impulse adds 5 to the x velocity and a
    // velocity change adds 10; an acceleration becomes a force of 20.
    switch (mode)
    {
        case PxForceMode::eIMPULSE: core.body->applyCentralImpulse(ToBt(f)); break;
        case PxForceMode::eVELOCITY_CHANGE: core.body->setLinearVelocity(core.body->getLinearVelocity() + ToBt(f)); break;
        case PxForceMode::eACCELERATION: core.body->applyCentralForce(ToBt(f) * core.mass); break;
        default: core.body->applyCentralForce(ToBt(f)); break;
    }
    core.driven = core.driven || !f.isZero();
    // Unlike the velocity setters, this wakes the body even when the force is zero.
    if (autowake)
        core.body->activate(true);
}

void BulletRigidDynamic::addTorque(const PxVec3& t, PxForceMode::Enum mode, bool autowake)
{
    BulletKitRecord("actor%u.addTorque(%g, %g, %g, %d)", core.id, t.x, t.y, t.z, (int)mode);
    if (!t.isFinite())
        return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "torque is not finite", __LINE__);
    if (core.IsKinematic() || !core.InScene())
        return;
    switch (mode)
    {
        case PxForceMode::eIMPULSE: core.body->applyTorqueImpulse(ToBt(t)); break;
        case PxForceMode::eVELOCITY_CHANGE: core.body->setAngularVelocity(core.body->getAngularVelocity() + ToBt(t)); break;
        case PxForceMode::eACCELERATION:
        {
            // The torque that gives the acceleration: the inertia of the inertia frame, in world axes.
            const PxQuat frame = core.GlobalPose().q * core.cmass.q;
            // In the mass frame's axes the inertia is diagonal, so each component is simply
            // multiplied by its own moment: (0, 0, 3) with inertia (1, 2, 4) gives (0, 0, 12). The
            // result is turned back because applyTorque expects world axes.
            const PxVec3 local = frame.rotateInv(t);
            const PxVec3 scaled(local.x * core.inertia.x, local.y * core.inertia.y, local.z * core.inertia.z);
            core.body->applyTorque(ToBt(frame.rotate(scaled)));
            break;
        }
        default: core.body->applyTorque(ToBt(t)); break;
    }
    core.driven = core.driven || !t.isZero();
    if (autowake)
        core.body->activate(true);
}

void BulletRigidDynamic::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    BulletKitRecord("actor%u.setRigidBodyFlag(%d, %d)", core.id, (int)flag, (int)value);
    core.bodyFlags = value ? (core.bodyFlags | flag) : (core.bodyFlags & ~(PxU32)flag);
    // The other flags are only stored here and don't touch the Bullet body.
    if (flag == PxRigidBodyFlag::eKINEMATIC)
    {
        const int flags = core.body->getCollisionFlags();
        if (value)
        {
            core.body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
            // Speed left from the dynamic phase must not stay on a body that is now moved by its
            // poses.
            core.body->setLinearVelocity(btVector3(0, 0, 0));
            core.body->setAngularVelocity(btVector3(0, 0, 0));
            // Bullet expects kinematic bodies never to fall asleep.
            core.body->forceActivationState(DISABLE_DEACTIVATION);
        }
        else
        {
            core.body->setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            // The forced variant is needed: plain setActivationState doesn't leave
            // DISABLE_DEACTIVATION.
            core.body->forceActivationState(ACTIVE_TAG);
            core.hasTarget = false;
        }
        // Follows the flag changes above, since it picks the mass by IsKinematic and preserves the
        // collision flags it finds.
        core.ApplyMassProps();
        core.CleanPairs();
        // A new generation makes ValidEntry reject the filter results stored for these shapes,
        // which were made for the other kind of body.
        for (int i = 0; i < core.shapes.size(); ++i)
            core.shapes[i]->BumpGeneration();
    }
    // eENABLE_CCD is read by the scene's step, which sweeps such a body's shapes along its motion
    // (Bullet's own motion clamp does not act on the compound every kit body is).
}
}  // namespace bulletkit
