#include "Platform/PhysicsKit/BulletBoxContacts.h"
#include "Platform/PhysicsKit/BulletPrimitivePairs.h"

// Bullet's box header leaves a plane's fourth value unset on a path the compiler cannot rule out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#pragma GCC diagnostic pop

#include <new>
#include <utility>

namespace
{
// A real box: its pose and half extents.
struct Box
{
    const btTransform& pose;
    btVector3 half;
};

// Points of the grown boxes, handed on as points of the real ones: the point on B moves back along
// the normal (which points from B to A) by B's growth, the distance grows by both; across the
// normal the point is kept within each real box (the grown faces overhang by the growth).
class ShrinkingResult : public btDiscreteCollisionDetectorInterface::Result
{
public:
    ShrinkingResult(btManifoldResult& out, const Box& a, const Box& b, float reachA, float reachB)
        : m_Out(out), m_A(a), m_B(b), m_ReachA(reachA), m_ReachB(reachB)
    {
    }
    void setShapeIdentifiersA(int partId, int index) override { m_Out.setShapeIdentifiersA(partId, index); }
    void setShapeIdentifiersB(int partId, int index) override { m_Out.setShapeIdentifiersB(partId, index); }
    void addContactPoint(const btVector3& normalOnB, const btVector3& pointOnB, btScalar depth) override
    {
        btVector3 point = pointOnB - normalOnB * m_ReachB;
        if (m_ReachA > 0.0f || m_ReachB > 0.0f)
            point = Across(m_A, normalOnB, Across(m_B, normalOnB, point));
        m_Out.addContactPoint(normalOnB, point, depth + m_ReachA + m_ReachB);
    }
private:
    // The point kept within the box along the two axes furthest from the normal.
    static btVector3 Across(const Box& box, const btVector3& normal, const btVector3& point)
    {
        const btMatrix3x3& basis = box.pose.getBasis();
        btVector3 local = box.pose.invXform(point);
        int along = 0;
        float best = -1.0f;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float alignment = btFabs(basis.getColumn(axis).dot(normal));
            if (alignment > best)
                best = alignment, along = axis;
        }
        for (int axis = 0; axis < 3; ++axis)
            if (axis != along)
                local[axis] = btMax(-box.half[axis], btMin(box.half[axis], local[axis]));
        return box.pose(local);
    }
    btManifoldResult& m_Out;
    const Box& m_A;
    const Box& m_B;
    float m_ReachA, m_ReachB;
};

// A pair algorithm of the kit's own: it owns the pair's manifold (made when the pair needs a
// collision) and makes its points itself, with no time of impact.
class KitPairAlgorithm : public btActivatingCollisionAlgorithm
{
public:
    KitPairAlgorithm(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
                     const btCollisionObjectWrapper* body1)
        : btActivatingCollisionAlgorithm(info, body0, body1)
    {
        if (m_dispatcher->needsCollision(body0->getCollisionObject(), body1->getCollisionObject()))
            m_Manifold = m_dispatcher->getNewManifold(body0->getCollisionObject(), body1->getCollisionObject());
    }
    ~KitPairAlgorithm() override
    {
        if (m_Manifold != nullptr)
            m_dispatcher->releaseManifold(m_Manifold);
    }
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&, btManifoldResult*) override { return 1; }
    void getAllContactManifolds(btManifoldArray& manifolds) override
    {
        if (m_Manifold != nullptr)
            manifolds.push_back(m_Manifold);
    }

protected:
    // Hands the pair's manifold to the result; false when the pair needs no collision.
    bool UseManifold(btManifoldResult* out)
    {
        if (m_Manifold == nullptr)
            return false;
        out->setPersistentManifold(m_Manifold);
        return true;
    }
    btPersistentManifold* m_Manifold = nullptr;
};

// A kit algorithm made in the dispatcher's pool.
template<class Algorithm, class... Extra>
btCollisionAlgorithm* NewPairAlgorithm(btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
                                       const btCollisionObjectWrapper* body1, Extra... extra)
{
    void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(Algorithm));
    return new (memory) Algorithm(info, body0, body1, extra...);
}

class BoxBoxAlgorithm : public KitPairAlgorithm
{
public:
    BoxBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
                    const btCollisionObjectWrapper* body1, BulletBoxReach reach)
        : KitPairAlgorithm(info, body0, body1), m_Reach(reach)
    {
    }
    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1, const btDispatcherInfo& info,
                          btManifoldResult* out) override
    {
        if (!UseManifold(out))
            return;
        const btBoxShape* a = static_cast<const btBoxShape*>(body0->getCollisionShape());
        const btBoxShape* b = static_cast<const btBoxShape*>(body1->getCollisionShape());
        const float reachA = m_Reach(*a), reachB = m_Reach(*b);
        const btBoxShape grownA(a->getHalfExtentsWithMargin() + btVector3(reachA, reachA, reachA));
        const btBoxShape grownB(b->getHalfExtentsWithMargin() + btVector3(reachB, reachB, reachB));
        btDiscreteCollisionDetectorInterface::ClosestPointInput input;
        input.m_maximumDistanceSquared = BT_LARGE_FLOAT;
        input.m_transformA = body0->getWorldTransform();
        input.m_transformB = body1->getWorldTransform();
        btBoxBoxDetector detector(&grownA, &grownB);
        const Box realA = {input.m_transformA, a->getHalfExtentsWithMargin()}, realB = {input.m_transformB, b->getHalfExtentsWithMargin()};
        ShrinkingResult shrinking(*out, realA, realB, reachA, reachB);
        // Box faces resting on each other keep their points where they touched while friction
        // holds them (Bullet's friction anchors): the friction rows then pull back what slid within
        // the step, so a stack does not creep sideways. The manifold reads the flag from either
        // body as each point is added.
        btCollisionObject* first = const_cast<btCollisionObject*>(body0->getCollisionObject());
        const int flags = first->getCollisionFlags();
        first->setCollisionFlags(flags | btCollisionObject::CF_HAS_FRICTION_ANCHOR);
        detector.getClosestPoints(input, shrinking, info.m_debugDraw);
        first->setCollisionFlags(flags);
        out->refreshContactPoints();
    }
private:
    BulletBoxReach m_Reach;
};
}  // namespace

btCollisionAlgorithm* BulletBoxBoxCreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                                       const btCollisionObjectWrapper* body0,
                                                                       const btCollisionObjectWrapper* body1)
{
    return NewPairAlgorithm<BoxBoxAlgorithm>(info, body0, body1, m_Reach);
}

namespace
{
class SphereSphereAlgorithm : public KitPairAlgorithm
{
public:
    using KitPairAlgorithm::KitPairAlgorithm;
    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1, const btDispatcherInfo&,
                          btManifoldResult* out) override
    {
        if (!UseManifold(out))
            return;
        const float r0 = static_cast<const btSphereShape*>(body0->getCollisionShape())->getRadius();
        const float r1 = static_cast<const btSphereShape*>(body1->getCollisionShape())->getRadius();
        const btVector3 between = body0->getWorldTransform().getOrigin() - body1->getWorldTransform().getOrigin();
        const float length = between.length();
        if (length <= r0 + r1 + m_Manifold->getContactBreakingThreshold())
        {
            // The normal on the second ball points at the first; coincident centres push along X.
            const btVector3 normal = length > SIMD_EPSILON ? between / length : btVector3(1, 0, 0);
            out->addContactPoint(normal, body1->getWorldTransform().getOrigin() + normal * r1, length - (r0 + r1));
        }
        out->refreshContactPoints();
    }
};
}  // namespace

btCollisionAlgorithm* BulletSphereSphereCreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                                             const btCollisionObjectWrapper* body0,
                                                                             const btCollisionObjectWrapper* body1)
{
    return NewPairAlgorithm<SphereSphereAlgorithm>(info, body0, body1);
}

namespace
{
// A sphere, a capsule (its segment between the end-sphere centres) or a box at its world pose.
struct Primitive
{
    int type;
    btVector3 centre, end0, end1;
    float radius = 0.0f;
    btTransform pose;
    btVector3 half;
};

Primitive PrimitiveOf(const btCollisionObjectWrapper& body)
{
    const btCollisionShape* shape = body.getCollisionShape();
    Primitive p;
    p.type = shape->getShapeType();
    p.pose = body.getWorldTransform();
    p.centre = p.pose.getOrigin();
    if (p.type == SPHERE_SHAPE_PROXYTYPE)
        p.radius = static_cast<const btSphereShape*>(shape)->getRadius();
    else if (p.type == CAPSULE_SHAPE_PROXYTYPE)
    {
        const btCapsuleShape* capsule = static_cast<const btCapsuleShape*>(shape);
        p.radius = capsule->getRadius();
        btVector3 along(0, 0, 0);
        along[capsule->getUpAxis()] = capsule->getHalfHeight();
        p.end0 = p.pose(-along);
        p.end1 = p.pose(along);
    }
    else
        p.half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
    return p;
}

// Spheres first, then capsules, then boxes.
int Roundness(int type) { return type == SPHERE_SHAPE_PROXYTYPE ? 0 : type == CAPSULE_SHAPE_PROXYTYPE ? 1 : 2; }

// Spheres and capsules against boxes, spheres against capsules and capsules against each other:
// the points of the exact closest features, made again every step.
class PrimitivePairAlgorithm : public KitPairAlgorithm
{
public:
    using KitPairAlgorithm::KitPairAlgorithm;
    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1, const btDispatcherInfo&,
                          btManifoldResult* out) override
    {
        if (!UseManifold(out))
            return;
        Primitive a = PrimitiveOf(*body0), b = PrimitiveOf(*body1);
        // A is the rounder shape (sphere before capsule before box); B the other.
        const bool swapped = Roundness(a.type) > Roundness(b.type);
        if (swapped)
            std::swap(a, b);
        const float reach = m_Manifold->getContactBreakingThreshold();
        KitPairPoint points[3];
        int count = 0;
        if (a.type == SPHERE_SHAPE_PROXYTYPE && b.type == BOX_SHAPE_PROXYTYPE)
            points[count++] = KitSphereBox(a.centre, a.radius, b.pose, b.half);
        else if (a.type == CAPSULE_SHAPE_PROXYTYPE && b.type == BOX_SHAPE_PROXYTYPE)
            count = KitCapsuleBox(a.end0, a.end1, a.radius, b.pose, b.half, reach, points);
        else if (a.type == SPHERE_SHAPE_PROXYTYPE && b.type == CAPSULE_SHAPE_PROXYTYPE)
            points[count++] = KitSphereCapsule(a.centre, a.radius, b.end0, b.end1, b.radius);
        else if (a.type == CAPSULE_SHAPE_PROXYTYPE && b.type == CAPSULE_SHAPE_PROXYTYPE)
            count = KitCapsuleCapsule(a.end0, a.end1, a.radius, b.end0, b.end1, b.radius, reach, points);
        for (int i = 0; i < count; ++i)
        {
            const KitPairPoint& p = points[i];
            if (p.distance > reach)
                continue;
            // The result's B is body 1: swapped, the point goes onto A's surface and the normal turns.
            if (swapped)
                out->addContactPoint(-p.normal, p.pointOnB + p.normal * p.distance, p.distance);
            else
                out->addContactPoint(p.normal, p.pointOnB, p.distance);
        }
        out->refreshContactPoints();
    }
};
}  // namespace

btCollisionAlgorithm* BulletPrimitivePairCreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                                              const btCollisionObjectWrapper* body0,
                                                                              const btCollisionObjectWrapper* body1)
{
    return NewPairAlgorithm<PrimitivePairAlgorithm>(info, body0, body1);
}
