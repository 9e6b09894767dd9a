// The rigid body extensions: mass properties, forces at points, velocity at a point and body sweeps.

#include "Platform/PhysicsKit/BulletKitInternal.h"


using namespace bulletkit;

// --- extensions ---
namespace
{
// Mass, centre and principal inertia of the body's shapes at the density; false without a shape.
bool ComputeMassProperties(PxRigidBody& body, float density, const PxVec3* fixedCenter, bool includeNonSim, float& mass,
                           PxTransform& frame, PxVec3& inertia)
{
    ActorCore& core = CoreOf(body);
    float totalMass = 0;
    PxVec3 weighted;
    // Each shape's mass sits at its own centre of volume, placed by its local pose.
    auto included = [&](const BulletShape& shape) { return includeNonSim || (shape.getFlags() & PxShapeFlag::eSIMULATION_SHAPE); };
    // The first pass finds the total mass and the mass-weighted centre in actor space. Masses 1 at
    // x = 0 and 3 at x = 4 give 12 / 4 = 3.
    for (int i = 0; i < core.shapes.size(); ++i)
    {
        BulletShape& shape = *core.shapes[i];
        if (!included(shape))
            continue;
        PxVec3 centre;
        btMatrix3x3 unit;
        const float m = shape.Volume(centre, unit) * density;
        totalMass += m;
        weighted += shape.getLocalPose().transform(centre) * m;
    }
    // Written as a negation so that NaN fails as well. It also catches an actor with no included
    // shape and a density of zero, and it keeps the division below sound. The outputs are left
    // unwritten.
    if (!(totalMass > 0))
        return false;
    const PxVec3 center = fixedCenter != nullptr ? *fixedCenter : weighted * (1.0f / totalMass);
    // The second pass sums the inertia about the chosen centre, which is why it can't be merged
    // with the first.
    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int i = 0; i < core.shapes.size(); ++i)
    {
        BulletShape& shape = *core.shapes[i];
        if (!included(shape))
            continue;
        PxVec3 centre;
        btMatrix3x3 unit;
        const float volume = shape.Volume(centre, unit);
        const float m = volume * density;
        const btMatrix3x3 r(ToBt(shape.getLocalPose().q));
        // The shape's inertia about its own centre, scaled from density 1 to the given one and
        // turned from the shape's axes into the actor's.
        const btMatrix3x3 rotated = r * unit.scaled(btVector3(density, density, density)) * r.transpose();
        // Moved from the shape's centre to the body's (parallel axes).
        const btVector3 d = ToBt(shape.getLocalPose().transform(centre) - center);
        const float dd = d.dot(d);
        // With d = (2, 0, 0) the diagonal is (0, 4, 4), so a mass of 3 adds (0, 12, 12): moving
        // along x adds nothing about x.
        btMatrix3x3 shift(dd - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(), dd - d.y() * d.y(), -d.y() * d.z(),
                          -d.z() * d.x(), -d.z() * d.y(), dd - d.z() * d.z());
        for (int row = 0; row < 3; ++row)
            tensor[row] = tensor[row] + rotated[row] + shift[row] * m;
    }
    btMatrix3x3 rotation;
    rotation.setIdentity();
    btMatrix3x3 diagonal = tensor;
    // Leaves the principal moments on the diagonal and puts the rotation from the principal axes
    // to the actor's axes in rotation. That rotation becomes the orientation of the mass frame.
    diagonal.diagonalize(rotation, 1e-6f, 32);
    btQuaternion q;
    rotation.getRotation(q);
    mass = totalMass;
    frame = PxTransform(center, ToPx(q.normalized()));
    inertia = PxVec3(diagonal[0][0], diagonal[1][1], diagonal[2][2]);
    return true;
}
}  // namespace

// Without usable mass the body gets mass 1 and unit inertia, its mass frame stays as it was, and
// the result is false.
bool PxRigidBodyExt::updateMassAndInertia(PxRigidBody& body, float density, const PxVec3* center, bool includeNonSim)
{
    BulletKitRecord("PxRigidBodyExt::updateMassAndInertia(actor%u, %g)", CoreOf(body).id, density);
    float mass;
    PxTransform frame;
    PxVec3 inertia;
    if (!ComputeMassProperties(body, density, center, includeNonSim, mass, frame, inertia))
    {
        body.setMass(1.0f);
        body.setMassSpaceInertiaTensor(PxVec3(1.0f));
        return false;
    }
    body.setMass(mass);
    // The frame and the inertia belong together: the three moments are meant along this frame's
    // axes.
    body.setCMassLocalPose(frame);
    body.setMassSpaceInertiaTensor(inertia);
    return true;
}

bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidBody& body, float mass, const PxVec3* center, bool includeNonSim)
{
    BulletKitRecord("PxRigidBodyExt::setMassAndUpdateInertia(actor%u, %g)", CoreOf(body).id, mass);
    float unitMass;
    PxTransform frame;
    PxVec3 inertia;
    // Computed at density 1 just to get the proportions. A mass that isn't positive, or NaN, takes
    // the fallback before the shapes are looked at.
    if (!(mass > 0) || !ComputeMassProperties(body, 1.0f, center, includeNonSim, unitMass, frame, inertia))
    {
        body.setMass(mass);
        body.setMassSpaceInertiaTensor(PxVec3(1.0f));
        return false;
    }
    // Inertia grows linearly with mass, so one factor is enough: a unit mass of 8 and a wanted
    // mass of 2 give 0.25. The unit mass is above zero whenever ComputeMassProperties succeeds.
    const float scale = mass / unitMass;
    body.setMass(mass);
    body.setCMassLocalPose(frame);
    body.setMassSpaceInertiaTensor(inertia * scale);
    return true;
}

// Splits a world-space force into the same force through the centre of mass and the torque of its
// lever arm. With the centre at the origin, a force of (0, 10, 0) at (1, 0, 0) adds a torque of
// (0, 0, 10).
void PxRigidBodyExt::addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode, bool wakeup)
{
    const PxTransform global = body.getGlobalPose();
    const PxVec3 center = global.transform(body.getCMassLocalPose().p);
    body.addForce(force, mode, wakeup);
    body.addTorque((pos - center).cross(force), mode, wakeup);
}

void PxRigidBodyExt::addLocalForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode,
                                             bool wakeup)
{
    const PxTransform global = body.getGlobalPose();
    // The force is a direction and is only rotated, while the point is also translated. The point
    // is relative to the actor's origin, not to its centre of mass.
    addForceAtPos(body, global.q.rotate(force), global.transform(pos), mode, wakeup);
}

PxVec3 PxRigidBodyExt::getVelocityAtPos(const PxRigidBody& body, const PxVec3& pos)
{
    const PxTransform global = body.getGlobalPose();
    const PxVec3 center = global.transform(body.getCMassLocalPose().p);
    // The linear velocity is that of the centre of mass, so the spin adds its cross product with
    // the arm from there. A spin of (0, 0, 2) at an arm of (1, 0, 0) adds (0, 2, 0).
    return body.getLinearVelocity() + body.getAngularVelocity().cross(pos - center);
}

// Sweeps each scene-query shape on its own from its world pose and keeps the nearest blocking hit.
// When the result is false, closestHit and shapeIndex are left unwritten.
bool PxRigidBodyExt::linearSweepSingle(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
                                       PxSweepHit& closestHit, PxU32& shapeIndex, const PxQueryFilterData& filterData,
                                       PxQueryFilterCallback* filterCall)
{
    ActorCore& core = CoreOf(body);
    bool found = false;
    const PxTransform pose = body.getGlobalPose();
    for (int i = 0; i < core.shapes.size(); ++i)
    {
        const BulletShape& shape = *core.shapes[i];
        if (!(shape.getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE))
            continue;
        PxSweepBuffer hit;
        if (!scene.sweep(shape.getGeometry().any(), pose * shape.getLocalPose(), unitDir, distance, hit, outputFlags, filterData, filterCall) ||
            !hit.hasBlock)
            continue;
        // The strict comparison keeps the earlier shape when distances are equal.
        if (!found || hit.block.distance < closestHit.distance)
        {
            closestHit = hit.block;
            shapeIndex = (PxU32)i;
            found = true;
        }
    }
    return found;
}

// Like linearSweepSingle, but all shapes also share one touch buffer, filled in shape order. The
// block is only meaningful when blockingShapeIndex is not -1.
PxU32 PxRigidBodyExt::linearSweepMultiple(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
                                          PxSweepHit* touchHitBuffer, PxU32* touchHitShapeIndices, PxU32 touchHitBufferSize, PxSweepHit& block,
                                          int32_t& blockingShapeIndex, bool& overflow, const PxQueryFilterData& filterData,
                                          PxQueryFilterCallback* filterCall)
{
    ActorCore& core = CoreOf(body);
    PxU32 written = 0;
    overflow = false;
    blockingShapeIndex = -1;
    const PxTransform pose = body.getGlobalPose();
    for (int i = 0; i < core.shapes.size(); ++i)
    {
        const BulletShape& shape = *core.shapes[i];
        if (!(shape.getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE))
            continue;
        // Each shape writes behind the touches of those before it. With 8 slots and 5 written, the
        // next starts at slot 5 and has room for 3.
        PxSweepHit* room = touchHitBuffer != nullptr ? touchHitBuffer + written : nullptr;
        PxSweepBuffer hits(room, touchHitBufferSize - written);
        scene.sweep(shape.getGeometry().any(), pose * shape.getLocalPose(), unitDir, distance, hits, outputFlags, filterData, filterCall);
        if (hits.hasBlock && (blockingShapeIndex < 0 || hits.block.distance < block.distance))
        {
            block = hits.block;
            blockingShapeIndex = i;
        }
        // The index array runs parallel to the touch buffer, so it needs the same number of slots.
        for (PxU32 t = 0; t < hits.nbTouches; ++t)
            if (touchHitShapeIndices != nullptr)
                touchHitShapeIndices[written + t] = (PxU32)i;
        written += hits.nbTouches;
        // Set as soon as a shape's touches reach the last slot, so an exact fit counts too.
        if (written == touchHitBufferSize && hits.nbTouches > 0)
            overflow = true;
    }
    return written;
}
