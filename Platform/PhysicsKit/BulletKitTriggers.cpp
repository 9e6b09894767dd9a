// Trigger pairs tested directly. A pair of bodies none of whose shape pairs is solved, and whose
// detected shape pairs are all of spheres, capsules and boxes (a body in a trigger volume, a
// kinematic body against a static one), skips Bullet's narrow phase: its broad-phase pair keeps, in
// place of a collision algorithm, the shape pairs to test with the flags their filter gave and which
// of them overlap. A pair that goes on overlapping costs its exact test and nothing more; the
// scene's trigger record is touched only when the overlap begins or ends.

#include "Platform/PhysicsKit/BulletKitInternal.h"
#include "Platform/PhysicsKit/BulletPrimitivePairs.h"

namespace bulletkit
{
namespace
{
// Bodies with more shape pairs than this go through Bullet's narrow phase, which walks their
// shapes' trees instead of every pair.
const int kMaxDirectShapePairs = 16;

// A shape pair of a direct pair: the shapes (a of the pair's first body), their frames in the
// compounds (where the compounds keep them while they hold the same children) and their geometry
// (a shape given another geometry is a new child of its compound).
struct DirectShapePair
{
    BulletShape* a;
    BulletShape* b;
    const btTransform* localA;
    const btTransform* localB;
    KitPrimitive primitiveA, primitiveB;
    PxPairFlags pairFlags;
    bool overlapping;
};

bool HasTriggerShape(const ActorCore& actor)
{
    for (int i = 0; i < actor.shapes.size(); ++i)
        if (actor.shapes[i]->getFlags() & PxShapeFlag::eTRIGGER_SHAPE)
            return true;
    return false;
}

bool MovedBySimulation(const ActorCore& actor) { return actor.dynamic && !actor.IsKinematic(); }

void FreeAlgorithm(btBroadphasePair& pair, btCollisionDispatcher& dispatcher)
{
    if (pair.m_algorithm == nullptr)
        return;
    pair.m_algorithm->~btCollisionAlgorithm();
    dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
    pair.m_algorithm = nullptr;
    pair.m_internalInfo1 = nullptr;
}
}  // namespace

// What a direct pair keeps in its broad-phase pair's algorithm slot, its shape pairs after it. The
// slot's other word points at it, so that it is told from Bullet's algorithms without a look inside.
// It lives as long as the pair of bodies and their compounds' children do; Bullet frees it as it
// frees any algorithm of a pair it drops or cleans.
class DirectTriggerPair : public btCollisionAlgorithm
{
public:
    DirectTriggerPair(btCollisionDispatcher& dispatcher, BulletScene& owner, const ActorCore& x, const ActorCore& y, int shapePairs)
        : btCollisionAlgorithm(btCollisionAlgorithmConstructionInfo(&dispatcher, 0)), scene(owner), bodyX(x.body), bodyY(y.body),
          compoundX(x.compound), compoundY(y.compound), revisionX(x.compound->getUpdateRevision()),
          revisionY(y.compound->getUpdateRevision()), count(shapePairs)
    {
    }
    // The pairs it holds are noted step by step again (and so lost, unless Bullet's narrow phase finds them).
    ~DirectTriggerPair() override
    {
        for (int k = 0; k < count; ++k)
            if (Pairs()[k].overlapping)
                scene.ReleaseTrigger(Pairs()[k].a, Pairs()[k].b);
    }
    void processCollision(const btCollisionObjectWrapper*, const btCollisionObjectWrapper*, const btDispatcherInfo&, btManifoldResult*) override {}
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&, btManifoldResult*) override { return 1.0f; }
    void getAllContactManifolds(btManifoldArray&) override {}

    DirectShapePair* Pairs() { return reinterpret_cast<DirectShapePair*>(this + 1); }
    // The compounds still hold the children it was made for.
    bool Current() const { return compoundX->getUpdateRevision() == revisionX && compoundY->getUpdateRevision() == revisionY; }

    static DirectTriggerPair* Of(const btBroadphasePair& pair)
    {
        return pair.m_algorithm != nullptr && pair.m_internalInfo1 == pair.m_algorithm ? static_cast<DirectTriggerPair*>(pair.m_algorithm) : nullptr;
    }

    BulletScene& scene;
    const btRigidBody* bodyX;
    const btRigidBody* bodyY;
    const btCompoundShape* compoundX;
    const btCompoundShape* compoundY;
    const int revisionX, revisionY;
    const int count;
};
static_assert(sizeof(DirectTriggerPair) % alignof(DirectShapePair) == 0, "the shape pairs follow the record");

void BulletScene::NoteTrigger(BulletShape& a, BulletShape& b, PxPairFlags pairFlags, bool held)
{
    const bool aTrigger = (a.getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0;
    BulletShape* trigger = aTrigger ? &a : &b;
    BulletShape* other = aTrigger ? &b : &a;
    const TriggerEntry overlap = {trigger, other, pairFlags, trigger->Generation(), other->Generation(), m_TriggerStep, held, true};
    bool inserted;
    TriggerEntry& kept = m_Triggers.Get(&a, &b, overlap, inserted);
    if (inserted)
        return;
    const bool found = kept.found, wasHeld = kept.held;
    kept = overlap;
    kept.found = found;
    kept.held = held || wasHeld;
}

void BulletScene::ReleaseTrigger(const BulletShape* a, const BulletShape* b)
{
    if (TriggerEntry* kept = m_Triggers.Find(a, b))
        kept->held = false;
}

namespace
{
// The direct pair's shape pairs tested at the bodies' poses; those whose overlap began or ended are
// noted or released.
void TestDirectPair(DirectTriggerPair& direct)
{
    const btTransform& poseX = direct.bodyX->getWorldTransform();
    const btTransform& poseY = direct.bodyY->getWorldTransform();
    for (int k = 0; k < direct.count; ++k)
    {
        DirectShapePair& p = direct.Pairs()[k];
        const bool overlap = KitPrimitivesOverlap(p.primitiveA, poseX * *p.localA, p.primitiveB, poseY * *p.localB);
        if (overlap == p.overlapping)
            continue;
        p.overlapping = overlap;
        if (overlap)
            direct.scene.NoteTrigger(*p.a, *p.b, p.pairFlags, true);
        else
            direct.scene.ReleaseTrigger(p.a, p.b);
    }
}
}  // namespace

bool BulletScene::DetectTriggerPair(btBroadphasePair& pair, ActorCore& x, ActorCore& y, btCollisionDispatcher& dispatcher)
{
    // A pair that a body the simulation moves is in is solved unless a trigger shape is in it.
    if ((MovedBySimulation(x) || MovedBySimulation(y)) && !HasTriggerShape(x) && !HasTriggerShape(y))
        return false;
    const btCompoundShape& cx = *x.compound;
    const btCompoundShape& cy = *y.compound;
    const int n = cx.getNumChildShapes(), m = cy.getNumChildShapes();
    if (n * m > kMaxDirectShapePairs)
        return false;
    if (!dispatcher.needsCollision(x.body, y.body))
    {
        // Neither body moved (both asleep, or a sleeping body and a static one): what overlapped
        // still does. A pair in Bullet's narrow phase keeps its points in its manifold.
        if (pair.m_algorithm != nullptr)
            return false;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < m; ++j)
                if (TriggerEntry* kept = m_Triggers.Find(static_cast<const BulletShape*>(cx.getChildShape(i)->getUserPointer()),
                                                         static_cast<const BulletShape*>(cy.getChildShape(j)->getUserPointer())))
                    kept->seen = m_TriggerStep;
        return true;
    }
    // Every shape pair the filter detects must be a trigger pair of primitives.
    DirectShapePair found[kMaxDirectShapePairs];
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        const btCollisionShape* childX = cx.getChildShape(i);
        BulletShape* a = static_cast<BulletShape*>(childX->getUserPointer());
        for (int j = 0; j < m; ++j)
        {
            const btCollisionShape* childY = cy.getChildShape(j);
            BulletShape* b = static_cast<BulletShape*>(childY->getUserPointer());
            if (a == nullptr || b == nullptr)
                return false;
            if (!FilterPair(*a, *b))
                continue;
            const PairEntry* entry = ValidEntry(*a, *b);
            DirectShapePair& p = found[count];
            if (entry == nullptr || entry->collide || !KitPrimitiveOf(*childX, p.primitiveA) || !KitPrimitiveOf(*childY, p.primitiveB))
                return false;
            p.a = a;
            p.b = b;
            p.localA = &cx.getChildTransform(i);
            p.localB = &cy.getChildTransform(j);
            p.pairFlags = entry->pairFlags;
            p.overlapping = false;
            ++count;
        }
    }
    // The pair leaves Bullet's narrow phase: its algorithm and manifolds go.
    FreeAlgorithm(pair, dispatcher);
    void* memory = btAlignedAlloc(int(sizeof(DirectTriggerPair) + sizeof(DirectShapePair) * count), 16);
    DirectTriggerPair* direct = new (memory) DirectTriggerPair(dispatcher, *this, x, y, count);
    for (int k = 0; k < count; ++k)
        direct->Pairs()[k] = found[k];
    pair.m_algorithm = direct;
    pair.m_internalInfo1 = direct;
    TestDirectPair(*direct);
    return true;
}

namespace
{
// Where in a collision object and a compound the narrow phase and the boxes' update read: the
// pose, the activation state, the collide-with list, the broad-phase proxy; the local box and the
// revision.
struct ObjectLayout : btCollisionObject
{
    static size_t Activation();
    static size_t CollideWith();
    static size_t Proxy();
};
struct CompoundLayout : btCompoundShape
{
    static size_t Revision();
    static size_t LocalBox();
};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
size_t ObjectLayout::Activation() { return offsetof(ObjectLayout, m_activationState1); }
size_t ObjectLayout::CollideWith() { return offsetof(ObjectLayout, m_checkCollideWith); }
size_t ObjectLayout::Proxy() { return offsetof(ObjectLayout, m_broadphaseHandle); }
size_t CompoundLayout::Revision() { return offsetof(CompoundLayout, m_updateRevision); }
size_t CompoundLayout::LocalBox() { return offsetof(CompoundLayout, m_localAabbMin); }
#pragma GCC diagnostic pop

void PrefetchObject(const btCollisionObject* o)
{
    const char* base = reinterpret_cast<const char*>(o);
    const char* pose = reinterpret_cast<const char*>(&o->getWorldTransform());
    __builtin_prefetch(pose);
    __builtin_prefetch(pose + sizeof(btTransform) - 1);
    __builtin_prefetch(base + ObjectLayout::Activation());
    __builtin_prefetch(base + ObjectLayout::CollideWith());
}
}  // namespace

void KitPrefetchAabbUpdate(const btCollisionObject& object, int stage)
{
    const char* base = reinterpret_cast<const char*>(&object);
    if (stage == 0)
    {
        const char* pose = reinterpret_cast<const char*>(&object.getWorldTransform());
        __builtin_prefetch(pose);
        __builtin_prefetch(pose + sizeof(btTransform) - 1);
        __builtin_prefetch(base + ObjectLayout::Proxy());
        __builtin_prefetch(base + ObjectLayout::Activation());
        return;
    }
    if (!object.isActive())
        return;
    const btBroadphaseProxy* proxy = object.getBroadphaseHandle();
    if (stage == 1)
    {
        if (const btCollisionShape* shape = object.getCollisionShape())
            if (shape->isCompound())
                __builtin_prefetch(reinterpret_cast<const char*>(shape) + CompoundLayout::LocalBox());
        if (proxy != nullptr)
        {
            __builtin_prefetch(proxy);
            __builtin_prefetch(reinterpret_cast<const char*>(proxy) + sizeof(btDbvtProxy) - 1);
        }
        return;
    }
    // The scenes' broad phase is a tree of boxes: its proxies are the tree's.
    if (proxy != nullptr)
        __builtin_prefetch(static_cast<const btDbvtProxy*>(proxy)->leaf);
}

void KitPrefetchNearPair(const btBroadphasePair& pair, int stage)
{
    if (stage == 0)
    {
        // A direct pair's record with its first shape pairs.
        if (pair.m_algorithm != nullptr)
            for (int line = 0; line < 4; ++line)
                __builtin_prefetch(reinterpret_cast<const char*>(pair.m_algorithm) + 64 * line);
        return;
    }
    const DirectTriggerPair* direct = DirectTriggerPair::Of(pair);
    if (direct == nullptr)
        return;
    PrefetchObject(direct->bodyX);
    PrefetchObject(direct->bodyY);
    __builtin_prefetch(reinterpret_cast<const char*>(direct->compoundX) + CompoundLayout::Revision());
    __builtin_prefetch(reinterpret_cast<const char*>(direct->compoundY) + CompoundLayout::Revision());
    if (direct->count > 0)
    {
        // The children's frames, which need not start a cache line.
        const DirectShapePair& first = const_cast<DirectTriggerPair*>(direct)->Pairs()[0];
        for (const btTransform* local : {first.localA, first.localB})
        {
            __builtin_prefetch(local);
            __builtin_prefetch(reinterpret_cast<const char*>(local) + sizeof(btTransform) - 1);
        }
    }
}

namespace
{
// Marks a pair whose Bullet algorithm is its own: whether a pair can be tested directly depends on
// its shapes' filters, flags and geometry, and each change of those cleans the pair (its algorithm
// goes), so the answer stands while the algorithm does.
char gBulletPair;
}  // namespace

void KitNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
{
    // A pair's slot is marked only while it holds an algorithm: one made below finds it clear.
    if (pair.m_algorithm == nullptr)
        pair.m_internalInfo1 = nullptr;
    else if (pair.m_internalInfo1 == &gBulletPair)
        return btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    if (DirectTriggerPair* direct = DirectTriggerPair::Of(pair))
    {
        if (direct->Current())
        {
            // Asleep (or a sleeping body and a static one), what overlapped still does.
            if (dispatcher.needsCollision(direct->bodyX, direct->bodyY))
                TestDirectPair(*direct);
            return;
        }
        // The compounds' children changed: the pair is looked at again.
        FreeAlgorithm(pair, dispatcher);
    }
    const btCollisionObject* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const btCollisionObject* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    ActorCore* x = o0 != nullptr ? static_cast<ActorCore*>(o0->getUserPointer()) : nullptr;
    ActorCore* y = o1 != nullptr ? static_cast<ActorCore*>(o1->getUserPointer()) : nullptr;
    if (x != nullptr && y != nullptr && x->scene != nullptr && x->scene == y->scene && x->scene->DetectTriggerPair(pair, *x, *y, dispatcher))
        return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    if (pair.m_algorithm != nullptr)
        pair.m_internalInfo1 = &gBulletPair;
}
}  // namespace bulletkit
