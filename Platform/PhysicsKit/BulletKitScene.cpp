// The scene: its world, dispatcher and solver, its actors, its step and its pair filtering.

#include "Platform/PhysicsKit/BulletKitInternal.h"

namespace bulletkit
{
// --- filtering ---
bool gShapePairsHooked = false;

bool ShapePairCallback(const btCollisionShape* s0, const btCollisionShape* s1)
{
    BulletShape* a = static_cast<BulletShape*>(s0->getUserPointer());
    BulletShape* b = static_cast<BulletShape*>(s1->getUserPointer());
    if (a == nullptr || b == nullptr || a->Actor().scene == nullptr)
        return true;
    return a->Actor().scene->FilterPair(*a, *b);
}

PxFilterObjectAttributes AttributesOf(const BulletShape& shape)
{
    const ActorCore& actor = shape.Actor();
    PxFilterObjectAttributes a = actor.dynamic ? PxFilterObjectFlag::eRIGID_DYNAMIC : PxFilterObjectFlag::eRIGID_STATIC;
    if (actor.IsKinematic())
        a |= PxFilterObjectFlag::eKINEMATIC;
    if (shape.getFlags() & PxShapeFlag::eTRIGGER_SHAPE)
        a |= PxFilterObjectFlag::eTRIGGER;
    return a;
}

// --- BulletScene ---
const ActorCore* ActorOfObject(const btCollisionObject* object)
{
    return object != nullptr ? static_cast<const ActorCore*>(object->getUserPointer()) : nullptr;
}

float ReachOf(const btCollisionObject* object)
{
    const ActorCore* actor = ActorOfObject(object);
    return actor != nullptr ? actor->contactReach : 0.0f;
}

// A box child grows by its shape's contact offset for the box-box search.
float BoxReach(const btCollisionShape& box)
{
    const BulletShape* shape = static_cast<const BulletShape*>(box.getUserPointer());
    return shape != nullptr ? shape->getContactOffset() : 0.0f;
}

// Whether the actor is a body the simulation moves (dynamic, not kinematic).
bool Simulated(const ActorCore& actor) { return actor.dynamic && !actor.IsKinematic(); }

// Bullet pairs a body the simulation moves with anything, static and kinematic objects never with
// each other. A kinematic body also meets static and kinematic objects here: such a pair is only ever
// a trigger pair (a kinematic body entering a static trigger, a trigger carried by one), which the
// pair filter keeps when one of its shapes is a trigger and drops otherwise.
class KitBroadphaseFilter : public btOverlapFilterCallback
{
public:
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override
    {
        if ((a->m_collisionFilterGroup & b->m_collisionFilterMask) && (b->m_collisionFilterGroup & a->m_collisionFilterMask))
            return true;
        const ActorCore* x = ActorOfObject(static_cast<const btCollisionObject*>(a->m_clientObject));
        const ActorCore* y = ActorOfObject(static_cast<const btCollisionObject*>(b->m_clientObject));
        return x != nullptr && y != nullptr && (x->IsKinematic() || y->IsKinematic());
    }
};

// Manifolds keep points out to the two bodies' contact offsets.
class KitDispatcher : public btCollisionDispatcher
{
public:
    explicit KitDispatcher(btCollisionConfiguration* configuration) : btCollisionDispatcher(configuration) {}
    btPersistentManifold* getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) override
    {
        btPersistentManifold* manifold = btCollisionDispatcher::getNewManifold(b0, b1);
        const float reach = ReachOf(b0) + ReachOf(b1);
        if (reach > manifold->getContactBreakingThreshold())
            manifold->setContactBreakingThreshold(reach);
        return manifold;
    }
    // Bullet's walk over the pair cache (each pair to the near callback; the callback removes no
    // pair), with the data of the pairs a little ahead asked for while this one is tested: each pair
    // reads its bodies, compounds and record from all over memory, and in a large world a pair
    // would otherwise wait for each of them in turn. The sorted walk is left to Bullet.
    void dispatchAllCollisionPairs(btOverlappingPairCache* pairCache, const btDispatcherInfo& info, btDispatcher* dispatcher) override
    {
        if (info.m_deterministicOverlappingPairs || dispatcher != this || dynamic_cast<btHashedOverlappingPairCache*>(pairCache) == nullptr)
            return btCollisionDispatcher::dispatchAllCollisionPairs(pairCache, info, dispatcher);
        const btNearCallback nearCallback = getNearCallback();
        btBroadphasePairArray& pairs = pairCache->getOverlappingPairArray();
        const int kAhead = 6;
        for (int i = 0; i < pairs.size(); ++i)
        {
            if (i + 2 * kAhead < pairs.size())
                KitPrefetchNearPair(pairs[i + 2 * kAhead], 0);
            if (i + kAhead < pairs.size())
                KitPrefetchNearPair(pairs[i + kAhead], 1);
            nearCallback(pairs[i], *this, info);
        }
    }
};

// The solver per island: as many passes as the island's bodies ask for (the most of them), its
// contacts' push out of overlaps held to the bodies' depenetration speeds. After Bullet's passes
// (the push out of overlaps, then the velocities) each ends with a sweep through the island's
// contacts from what stands on static ground upwards: the bodies are ranked by how many contacts
// away from a static, kinematic or otherwise immovable body they are, and each rank's contacts are
// solved with the rank below held still, several times over, before the next rank. A stack is then
// as stiff as its lowest contact whatever its height: without the sweep the passes of one step
// carried the weight of a tower only a few boxes up, its upper boxes sank and tilted, and towers
// of ten and more unit boxes fell over at the default counts. The impulses the sweep leaves start
// the next step's solve (warm starting), so a resting stack needs no new work step after step.
class KitSolver : public btSequentialImpulseConstraintSolver
{
public:
    btScalar solveGroup(btCollisionObject** bodies, int count, btPersistentManifold** manifolds, int manifoldCount,
                        btTypedConstraint** constraints, int constraintCount, const btContactSolverInfo& info, btIDebugDraw* draw,
                        btDispatcher* dispatcher) override
    {
        PxU32 positions = 0, velocities = 0;
        for (int i = 0; i < count; ++i)
            if (const ActorCore* actor = ActorOfObject(bodies[i]))
                if (actor->dynamic && !actor->IsKinematic())
                {
                    positions = std::max(positions, actor->positionIterations);
                    velocities = std::max(velocities, actor->velocityIterations);
                }
        m_PositionPasses = (int)positions;
        if (positions == 0)
            return btSequentialImpulseConstraintSolver::solveGroup(bodies, count, manifolds, manifoldCount, constraints, constraintCount,
                                                                   info, draw, dispatcher);
        // The velocity passes are the position passes and the velocity ones after them; the split
        // impulse (Bullet's position pass) runs the position count.
        btContactSolverInfo island = info;
        island.m_numIterations = (int)(positions + velocities);
        return btSequentialImpulseConstraintSolver::solveGroup(bodies, count, manifolds, manifoldCount, constraints, constraintCount, island,
                                                               draw, dispatcher);
    }

    // How many times each rank's contacts are solved in the sweep from the ground up.
    static const int kSweepsPerRank = 8;
    // The change of a row's relative speed (m/s) under which a rank's repeats stop: none, a rank
    // stops only once a pass changes nothing. (1e-5 m/s made mesh-ground balls 1.7x Bullet instead
    // of 2.4x, but let a body of the knocked-down pile leave through the floor.)
    static constexpr float kSweepTolerance = 0.0f;
    // The unit vector against the world's gravity (zero without gravity: then nothing is held).
    void SetGravity(const btVector3& gravity) { m_Up = gravity.length2() > 0.0f ? -gravity.normalized() : btVector3(0, 0, 0); }

protected:
    btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int count, btPersistentManifold** manifolds, int manifoldCount,
                                          btTypedConstraint** constraints, int constraintCount, const btContactSolverInfo& info,
                                          btIDebugDraw* draw) override
    {
        const btScalar result = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(bodies, count, manifolds, manifoldCount,
                                                                                                 constraints, constraintCount, info, draw);
        RankContacts();
        return result;
    }
    void solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject** bodies, int count, btPersistentManifold** manifolds,
                                                       int manifoldCount, btTypedConstraint** constraints, int constraintCount,
                                                       const btContactSolverInfo& info, btIDebugDraw* draw) override
    {
        btContactSolverInfo positions = info;
        if (m_PositionPasses > 0)
            positions.m_numIterations = m_PositionPasses;
        btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySplitImpulseIterations(bodies, count, manifolds, manifoldCount,
                                                                                           constraints, constraintCount, positions, draw);
        if (info.m_splitImpulse)
            SweepUp(true);
    }
    btScalar solveGroupCacheFriendlyIterations(btCollisionObject** bodies, int count, btPersistentManifold** manifolds, int manifoldCount,
                                               btTypedConstraint** constraints, int constraintCount, const btContactSolverInfo& info,
                                               btIDebugDraw* draw) override
    {
        const btScalar result = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyIterations(
            bodies, count, manifolds, manifoldCount, constraints, constraintCount, info, draw);
        SweepUp(false);
        return result;
    }
    void convertContacts(btPersistentManifold** manifolds, int count, const btContactSolverInfo& info) override
    {
        btSequentialImpulseConstraintSolver::convertContacts(manifolds, count, info);
        for (int i = 0; i < m_tmpSolverContactConstraintPool.size(); ++i)
            LimitDepenetration(m_tmpSolverContactConstraintPool[i], info);
    }

private:
    static const int kUnranked = 0x7fffffff;

    bool Immovable(int solverBody) const
    {
        const btSolverBody& body = m_tmpSolverBodyPool[solverBody];
        return body.m_originalBody == nullptr || body.internalGetInvMass().isZero();
    }
    int RankOfRow(const btSolverConstraint& row) const
    {
        return std::max(m_Rank[row.m_solverBodyIdA], m_Rank[row.m_solverBodyIdB]);
    }
    // Each solver body's rank (0 for immovable ones, then the fewest contacts to one; unranked when
    // none is reached), the contact rows ordered by the higher rank of their two bodies (rows of
    // unranked bodies left out), and each contact row's friction rows.
    void RankContacts()
    {
        const int bodies = m_tmpSolverBodyPool.size(), rows = m_tmpSolverContactConstraintPool.size();
        m_Order.resize(0);
        if (rows == 0)
            return;
        // The contacts of each body, as one array in body order.
        m_Rank.resize(bodies);
        m_Start.resize(bodies + 1);
        for (int i = 0; i <= bodies; ++i)
            m_Start[i] = 0;
        for (int i = 0; i < rows; ++i)
        {
            const btSolverConstraint& row = m_tmpSolverContactConstraintPool[i];
            ++m_Start[row.m_solverBodyIdA + 1];
            ++m_Start[row.m_solverBodyIdB + 1];
        }
        for (int i = 0; i < bodies; ++i)
            m_Start[i + 1] += m_Start[i];
        m_Fill.resize(bodies);
        for (int i = 0; i < bodies; ++i)
            m_Fill[i] = m_Start[i];
        m_Neighbours.resize(2 * rows);
        for (int i = 0; i < rows; ++i)
        {
            const btSolverConstraint& row = m_tmpSolverContactConstraintPool[i];
            m_Neighbours[m_Fill[row.m_solverBodyIdA]++] = row.m_solverBodyIdB;
            m_Neighbours[m_Fill[row.m_solverBodyIdB]++] = row.m_solverBodyIdA;
        }
        // Breadth first from every immovable body.
        m_Queue.resize(0);
        for (int i = 0; i < bodies; ++i)
        {
            m_Rank[i] = Immovable(i) ? 0 : kUnranked;
            if (m_Rank[i] == 0)
                m_Queue.push_back(i);
        }
        for (int head = 0; head < m_Queue.size(); ++head)
        {
            const int body = m_Queue[head];
            for (int k = m_Start[body]; k < m_Start[body + 1]; ++k)
            {
                const int other = m_Neighbours[k];
                if (m_Rank[other] == kUnranked)
                {
                    m_Rank[other] = m_Rank[body] + 1;
                    m_Queue.push_back(other);
                }
            }
        }
        // The rows by rank (a counting sort keeps their order within a rank).
        int highest = 0;
        for (int i = 0; i < bodies; ++i)
            if (m_Rank[i] != kUnranked)
                highest = std::max(highest, m_Rank[i]);
        m_Fill.resize(highest + 2);
        for (int i = 0; i < m_Fill.size(); ++i)
            m_Fill[i] = 0;
        for (int i = 0; i < rows; ++i)
        {
            const int rank = RankOfRow(m_tmpSolverContactConstraintPool[i]);
            if (rank != kUnranked)
                ++m_Fill[rank + 1];
        }
        for (int i = 0; i + 1 < m_Fill.size(); ++i)
            m_Fill[i + 1] += m_Fill[i];
        m_Order.resize(m_Fill[highest + 1]);
        for (int i = 0; i < rows; ++i)
        {
            const int rank = RankOfRow(m_tmpSolverContactConstraintPool[i]);
            if (rank != kUnranked)
                m_Order[m_Fill[rank]++] = i;
        }
        // Each contact row's friction rows.
        const int frictions = m_tmpSolverContactFrictionConstraintPool.size();
        m_FrictionStart.resize(rows + 1);
        for (int i = 0; i <= rows; ++i)
            m_FrictionStart[i] = 0;
        for (int i = 0; i < frictions; ++i)
        {
            const int contact = m_tmpSolverContactFrictionConstraintPool[i].m_frictionIndex;
            if (contact >= 0 && contact < rows)
                ++m_FrictionStart[contact + 1];
        }
        for (int i = 0; i < rows; ++i)
            m_FrictionStart[i + 1] += m_FrictionStart[i];
        m_Fill.resize(rows);
        for (int i = 0; i < rows; ++i)
            m_Fill[i] = m_FrictionStart[i];
        m_FrictionRows.resize(m_FrictionStart[rows]);
        for (int i = 0; i < frictions; ++i)
        {
            const int contact = m_tmpSolverContactFrictionConstraintPool[i].m_frictionIndex;
            if (contact >= 0 && contact < rows)
                m_FrictionRows[m_Fill[contact]++] = i;
        }
    }
    // Solves one row with the body of the lower rank held still (`held` 0 for A, 1 for B, -1 for
    // neither): its velocities (or, for the push out of overlaps, its push velocities) are left as
    // they are and the row's effective mass is the other body's alone. Answers how much the row's
    // relative speed changed.
    float SolveHolding(btSolverConstraint& row, int held, bool push, float lower, float upper)
    {
        btSolverBody& a = m_tmpSolverBodyPool[row.m_solverBodyIdA];
        btSolverBody& b = m_tmpSolverBodyPool[row.m_solverBodyIdB];
        if (!(row.m_jacDiagABInv > 0.0f))
            return 0.0f;
        const btVector3& linearA = push ? a.internalGetPushVelocity() : a.internalGetDeltaLinearVelocity();
        const btVector3& angularA = push ? a.internalGetTurnVelocity() : a.internalGetDeltaAngularVelocity();
        const btVector3& linearB = push ? b.internalGetPushVelocity() : b.internalGetDeltaLinearVelocity();
        const btVector3& angularB = push ? b.internalGetTurnVelocity() : b.internalGetDeltaAngularVelocity();
        // The row's target is stored as an impulse of both bodies' effective mass.
        const float target = (push ? row.m_rhsPenetration : row.m_rhs) / row.m_jacDiagABInv;
        const float speed = row.m_contactNormal1.dot(linearA) + row.m_relpos1CrossNormal.dot(angularA) +
                            row.m_contactNormal2.dot(linearB) + row.m_relpos2CrossNormal.dot(angularB);
        float inverseMass;
        if (held == 0)
            inverseMass = row.m_contactNormal2.dot(row.m_contactNormal2 * b.internalGetInvMass()) + row.m_relpos2CrossNormal.dot(row.m_angularComponentB);
        else if (held == 1)
            inverseMass = row.m_contactNormal1.dot(row.m_contactNormal1 * a.internalGetInvMass()) + row.m_relpos1CrossNormal.dot(row.m_angularComponentA);
        else
            inverseMass = 1.0f / row.m_jacDiagABInv;
        if (!(inverseMass > 1e-12f))
            return 0.0f;
        btSimdScalar& applied = push ? row.m_appliedPushImpulse : row.m_appliedImpulse;
        const float before = applied;
        float impulse = (target - speed) / inverseMass - before * row.m_cfm;
        impulse = std::fmin(upper, std::fmax(lower, before + impulse)) - before;
        if (!std::isfinite(impulse))
            return 0.0f;
        applied = before + impulse;
        if (push)
        {
            if (held != 0)
                a.internalApplyPushImpulse(row.m_contactNormal1 * a.internalGetInvMass(), row.m_angularComponentA, impulse);
            if (held != 1)
                b.internalApplyPushImpulse(row.m_contactNormal2 * b.internalGetInvMass(), row.m_angularComponentB, impulse);
        }
        else
        {
            if (held != 0)
                a.internalApplyImpulse(row.m_contactNormal1 * a.internalGetInvMass(), row.m_angularComponentA, impulse);
            if (held != 1)
                b.internalApplyImpulse(row.m_contactNormal2 * b.internalGetInvMass(), row.m_angularComponentB, impulse);
        }
        return std::fabs(impulse) * inverseMass;
    }
    // The sweep from the lowest rank up: velocities with friction, or the push out of overlaps.
    void SweepUp(bool push)
    {
        int first = 0;
        while (first < m_Order.size())
        {
            const int rank = RankOfRow(m_tmpSolverContactConstraintPool[m_Order[first]]);
            int end = first;
            while (end < m_Order.size() && RankOfRow(m_tmpSolverContactConstraintPool[m_Order[end]]) == rank)
                ++end;
            // A rank's repeats end early once no row's relative speed changes by more than the
            // tolerance.
            for (int sweep = 0; sweep < kSweepsPerRank; ++sweep)
            {
                float change = 0.0f;
                for (int k = first; k < end; ++k)
                {
                    const int index = m_Order[k];
                    btSolverConstraint& row = m_tmpSolverContactConstraintPool[index];
                    const int rankA = m_Rank[row.m_solverBodyIdA], rankB = m_Rank[row.m_solverBodyIdB];
                    // The lower body is held only where it bears the upper one against gravity:
                    // the normal (from B to A) within 60 degrees of the vertical, upwards when A
                    // is the upper body. A body struck from the side is not held (a heavy ball
                    // driven into a wall would meet an immovable box).
                    const float rise = row.m_contactNormal1.dot(m_Up);
                    const int held = rankA < rankB && rise < -0.5f ? 0 : rankA > rankB && rise > 0.5f ? 1 : -1;
                    if (push)
                    {
                        if (row.m_rhsPenetration != 0.0f)
                            change = std::fmax(change, SolveHolding(row, held, true, row.m_lowerLimit, 1e30f));
                        continue;
                    }
                    change = std::fmax(change, SolveHolding(row, held, false, row.m_lowerLimit, row.m_upperLimit));
                    const float normal = row.m_appliedImpulse;
                    for (int f = m_FrictionStart[index]; f < m_FrictionStart[index + 1]; ++f)
                    {
                        btSolverConstraint& friction = m_tmpSolverContactFrictionConstraintPool[m_FrictionRows[f]];
                        change = std::fmax(change, SolveHolding(friction, held, false, -friction.m_friction * normal, friction.m_friction * normal));
                    }
                }
                if (!(change > kSweepTolerance))
                    break;
            }
            first = end;
        }
    }
    float DepenetrationOf(int solverBody) const
    {
        const ActorCore* actor = ActorOfObject(m_tmpSolverBodyPool[solverBody].m_originalBody);
        return actor != nullptr && actor->dynamic ? actor->maxDepenetration : 1e32f;
    }
    // The positional part of the row's target, as Bullet set it up, above the bound is taken away.
    void LimitDepenetration(btSolverConstraint& row, const btContactSolverInfo& info) const
    {
        const float bound = std::fmin(DepenetrationOf(row.m_solverBodyIdA), DepenetrationOf(row.m_solverBodyIdB));
        const btManifoldPoint* point = static_cast<const btManifoldPoint*>(row.m_originalContactPoint);
        if (bound >= 1e30f || point == nullptr)
            return;
        const float penetration = point->getDistance() + info.m_linearSlop;
        if (penetration >= 0.0f)
            return;
        const bool split = info.m_splitImpulse && penetration <= info.m_splitImpulsePenetrationThreshold;
        const float speed = -penetration * (split ? info.m_erp2 : info.m_erp) / info.m_timeStep;
        if (speed <= bound)
            return;
        const float excess = (speed - bound) * row.m_jacDiagABInv;
        if (split)
            row.m_rhsPenetration -= excess;
        else
            row.m_rhs -= excess;
    }
    int m_PositionPasses = 0;
    btVector3 m_Up = btVector3(0, 1, 0);
    // Scratch of RankContacts, kept between islands and steps.
    btAlignedObjectArray<int> m_Rank, m_Start, m_Fill, m_Neighbours, m_Queue, m_Order, m_FrictionStart, m_FrictionRows;
};

// A body's kinetic energy per unit mass, 0.5 (v.v + w.Iw / m), the spin measured about the axes
// of its inertia frame (the Bullet body's own); an axis of no inertia (a frozen rotation) adds
// nothing.
float MassNormalisedEnergy(const btRigidBody& body)
{
    const float inverseMass = body.getInvMass();
    if (!(inverseMass > 0.0f))
        return 0.0f;
    const btVector3 spin = body.getWorldTransform().getBasis().transpose() * body.getAngularVelocity();
    const btVector3& inverseInertia = body.getInvInertiaDiagLocal();
    float angular = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
        if (inverseInertia[axis] > 0.0f)
            angular += spin[axis] * spin[axis] * inverseMass / inverseInertia[axis];
    return 0.5f * (body.getLinearVelocity().length2() + angular);
}

// The world runs its scene's pre-solve pass between collision detection and the solver, measures
// points from the shapes' rest distances while the solver runs, projects joints after it and caps
// each body's spin before the step is integrated.
class KitWorld : public btDiscreteDynamicsWorld
{
public:
    KitWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s, btCollisionConfiguration* c, BulletScene& scene)
        : btDiscreteDynamicsWorld(d, b, s, c), m_Scene(scene)
    {
    }
    // Each moving body knows its place in the world's list of them, so that leaving takes it out
    // without a search through every body of the world (the last one takes its place, as Bullet's
    // own removal from the list does).
    void addRigidBody(btRigidBody* body) override
    {
        btDiscreteDynamicsWorld::addRigidBody(body);
        if (ActorCore* actor = static_cast<ActorCore*>(body->getUserPointer()))
            actor->worldSlot = m_nonStaticRigidBodies.size() > 0 && m_nonStaticRigidBodies[m_nonStaticRigidBodies.size() - 1] == body
                                   ? m_nonStaticRigidBodies.size() - 1
                                   : -1;
    }
    void removeRigidBody(btRigidBody* body) override
    {
        ActorCore* actor = static_cast<ActorCore*>(body->getUserPointer());
        const int slot = actor != nullptr ? actor->worldSlot : -1, last = m_nonStaticRigidBodies.size() - 1;
        if (slot < 0 || slot > last || m_nonStaticRigidBodies[slot] != body)
            return btDiscreteDynamicsWorld::removeRigidBody(body);
        m_nonStaticRigidBodies[slot] = m_nonStaticRigidBodies[last];
        if (ActorCore* moved = static_cast<ActorCore*>(m_nonStaticRigidBodies[slot]->getUserPointer()))
            moved->worldSlot = slot;
        m_nonStaticRigidBodies.pop_back();
        actor->worldSlot = -1;
        btCollisionWorld::removeCollisionObject(body);
    }
    // Each constraint (every one is a joint's) keeps its place in the world's list of them in its
    // user id, so that its removal is no search through every constraint of the world either.
    void addConstraint(btTypedConstraint* constraint, bool disableCollisionsBetweenLinkedBodies) override
    {
        btDiscreteDynamicsWorld::addConstraint(constraint, disableCollisionsBetweenLinkedBodies);
        const int last = m_constraints.size() - 1;
        constraint->setUserConstraintId(last >= 0 && m_constraints[last] == constraint ? last : -1);
    }
    void removeConstraint(btTypedConstraint* constraint) override
    {
        const int slot = constraint->getUserConstraintId(), last = m_constraints.size() - 1;
        if (slot < 0 || slot > last || m_constraints[slot] != constraint)
            return btDiscreteDynamicsWorld::removeConstraint(constraint);
        m_constraints.swap(slot, last);
        m_constraints[slot]->setUserConstraintId(slot);
        m_constraints.pop_back();
        constraint->setUserConstraintId(-1);
        constraint->getRigidBodyA().removeConstraintRef(constraint);
        constraint->getRigidBodyB().removeConstraintRef(constraint);
    }
    // Bullet's update of the active bodies' broad-phase boxes (a sleeping or static body keeps its
    // box), with what the bodies a little ahead read asked for while one is updated: a large world's
    // bodies, shapes and proxies lie all over memory.
    void updateAabbs() override
    {
        const int count = m_collisionObjects.size();
        for (int i = 0; i < count; ++i)
        {
            if (i + 12 < count)
                KitPrefetchAabbUpdate(*m_collisionObjects[i + 12], 0);
            if (i + 6 < count)
                KitPrefetchAabbUpdate(*m_collisionObjects[i + 6], 1);
            if (i + 3 < count)
                KitPrefetchAabbUpdate(*m_collisionObjects[i + 3], 2);
            btCollisionObject* object = m_collisionObjects[i];
            if (m_forceUpdateAllAabbs || object->isActive())
                updateSingleAabb(object);
        }
    }
protected:
    // Sleep as Bullet decides it (a body rests once it has been still for Bullet's deactivation
    // time; an island sleeps when all its bodies rest, and one that moves keeps or wakes its whole
    // island), but "still" is the body's kinetic energy per unit mass below its sleep threshold:
    // 0.5 (v.v + w.Iw / m). Bullet's own test bounds the linear and the angular speed apart; from
    // the same threshold it kept a pile of rocking bodies awake long after it had come to rest.
    void updateActivationState(btScalar timeStep) override
    {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
        {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body == nullptr)
                continue;
            const int state = body->getActivationState();
            if (state != ISLAND_SLEEPING && state != DISABLE_DEACTIVATION)
            {
                const ActorCore* actor = ActorOfObject(body);
                if (actor != nullptr && MassNormalisedEnergy(*body) < actor->sleepThreshold)
                    body->setDeactivationTime(body->getDeactivationTime() + timeStep);
                else
                {
                    body->setDeactivationTime(0.0f);
                    body->setActivationState(0);
                }
            }
            if (body->wantsSleeping())
            {
                if (body->isStaticOrKinematicObject())
                    body->setActivationState(ISLAND_SLEEPING);
                else
                {
                    if (body->getActivationState() == ACTIVE_TAG)
                        body->setActivationState(WANTS_DEACTIVATION);
                    if (body->getActivationState() == ISLAND_SLEEPING)
                    {
                        body->setAngularVelocity(btVector3(0, 0, 0));
                        body->setLinearVelocity(btVector3(0, 0, 0));
                    }
                }
            }
            else if (body->getActivationState() != DISABLE_DEACTIVATION)
                body->setActivationState(ACTIVE_TAG);
        }
    }
    void solveConstraints(btContactSolverInfo& info) override
    {
        m_Scene.NoteTriggersAndStripUnsolved();
        m_Scene.ShiftByRestOffsets(-1.0f);
        static_cast<KitSolver*>(m_constraintSolver)->SetGravity(getGravity());
        btDiscreteDynamicsWorld::solveConstraints(info);
        m_Scene.ShiftByRestOffsets(1.0f);
    }
    // A body has rested once it has been still for half the sleep time, or was put to sleep and
    // woken with its island.
    static bool Rested(btRigidBody& body)
    {
        return body.wantsSleeping() ||
               (body.getActivationState() != DISABLE_DEACTIVATION && body.getDeactivationTime() >= 0.5f * gDeactivationTime);
    }
    // Marks the islands that something moves from outside: a body set going by the game or held by
    // a joint that has not rested since, or an awake kinematic body touching one of the island's
    // bodies (kinematic bodies join no island). What rests on a platform driven slowly (below the
    // threshold's speed), and what rests on that, rides along with it: no body of such an island is
    // held.
    void NoteDrivenIslands()
    {
        m_Driven.resize(0);
        const auto mark = [this](const btCollisionObject& object) {
            const int tag = object.getIslandTag();
            if (tag < 0)
                return;
            if (tag >= m_Driven.size())
                m_Driven.resize(tag + 1, 0);
            m_Driven[tag] = 1;
        };
        bool kinematicAwake = false;
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
        {
            btRigidBody& body = *m_nonStaticRigidBodies[i];
            ActorCore* actor = static_cast<ActorCore*>(body.getUserPointer());
            if (actor == nullptr || !body.isActive())
                continue;
            if (body.isStaticOrKinematicObject())
                kinematicAwake = kinematicAwake || body.isKinematicObject();
            else if (Rested(body))
                actor->driven = false;
            else if (actor->driven || body.getNumConstraintRefs() > 0)
                mark(body);
        }
        for (int i = 0, count = kinematicAwake ? m_dispatcher1->getNumManifolds() : 0; i < count; ++i)
        {
            const btPersistentManifold* manifold = m_dispatcher1->getInternalManifoldPointer()[i];
            if (manifold->getNumContacts() == 0)
                continue;
            const btCollisionObject* ends[2] = {manifold->getBody0(), manifold->getBody1()};
            for (int end = 0; end < 2; ++end)
                if (ends[end]->isKinematicObject() && ends[end]->isActive() && !ends[1 - end]->isStaticOrKinematicObject())
                    mark(*ends[1 - end]);
        }
    }
    bool InDrivenIsland(const btCollisionObject& object) const
    {
        const int tag = object.getIslandTag();
        return tag >= 0 && tag < m_Driven.size() && m_Driven[tag] != 0;
    }
    void integrateTransforms(btScalar timeStep) override
    {
        NoteDrivenIslands();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
        {
            btRigidBody& body = *m_nonStaticRigidBodies[i];
            const ActorCore* actor = ActorOfObject(&body);
            if (actor == nullptr || !body.isActive() || actor->IsKinematic())
                continue;
            // A body that has rested, jointed to none and in an island nothing drives, is held
            // where it is, its island awake, while the solve leaves it below its threshold and its
            // contacts took most of a step of gravity: otherwise what the solver leaves of gravity
            // lets a wedged body creep until it slips, and in a heap of thousands some body always
            // slips, so that the heap's island never sleeps. A push that leaves it above the
            // threshold moves it as before; a body whose support is gone keeps its fall (at any
            // step length).
            if (Rested(body) && body.getNumConstraintRefs() == 0 && !InDrivenIsland(body) &&
                body.getLinearVelocity().length() < 0.5f * body.getGravity().length() * timeStep &&
                MassNormalisedEnergy(body) < actor->sleepThreshold)
            {
                body.setLinearVelocity(btVector3(0, 0, 0));
                body.setAngularVelocity(btVector3(0, 0, 0));
                continue;
            }
            const btVector3 spin = body.getAngularVelocity();
            const float limit = actor->maxAngularVelocity;
            if (spin.length2() > limit * limit)
                body.setAngularVelocity(spin * (limit / spin.length()));
            if (actor->bodyFlags & PxRigidBodyFlag::eENABLE_CCD)
                m_Scene.NoteContinuousStart(*const_cast<ActorCore*>(actor));
        }
        btDiscreteDynamicsWorld::integrateTransforms(timeStep);
        m_Scene.ClampContinuousMotion(timeStep);
        m_Scene.CloseJointGaps();
        m_Scene.ProjectJoints();
    }
private:
    BulletScene& m_Scene;
    // Per island tag of this step: something drives the island (NoteDrivenIslands).
    btAlignedObjectArray<char> m_Driven;
};

BulletScene::BulletScene(const PxSceneDesc& desc, unsigned id)
    : m_Id(id), m_Shader(desc.filterShader), m_TaskManager(desc.cpuDispatcher), m_Flags(desc.flags),
      m_BounceThreshold(desc.bounceThresholdVelocity), m_StepTask(*this)
{
    m_Configuration = new btDefaultCollisionConfiguration(BulletKitCollisionConstruction());
    m_Dispatcher = new KitDispatcher(m_Configuration);
    // Trigger pairs are tested directly, without Bullet's algorithms and manifolds.
    m_Dispatcher->setNearCallback(KitNearCallback);

    m_BoxBox = new BulletBoxBoxCreateFunc(BoxReach);
    m_Dispatcher->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, m_BoxBox);
    // Balls keep their points out to the manifold's reach, as every other pair does, so a ball
    // brought to rest against another (a continuous sweep stops it there) has its contact.
    m_SphereSphere = new BulletSphereSphereCreateFunc();
    m_Dispatcher->registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, m_SphereSphere);
    // Spheres and capsules against boxes and each other have exact closest features: the general
    // convex distance loses shallow overlaps against long shapes (a thin wall, a long trigger).
    m_PrimitivePairs = new BulletPrimitivePairCreateFunc();
    const int kRound[] = {SPHERE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE};
    for (int round : kRound)
    {
        m_Dispatcher->registerCollisionCreateFunc(round, BOX_SHAPE_PROXYTYPE, m_PrimitivePairs);
        m_Dispatcher->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, round, m_PrimitivePairs);
    }
    m_Dispatcher->registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, m_PrimitivePairs);
    m_Dispatcher->registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, m_PrimitivePairs);
    m_Dispatcher->registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, m_PrimitivePairs);
    m_PairCache = NewKitPairCache(*this);
    m_Broadphase = new btDbvtBroadphase(m_PairCache);
    m_BroadphaseFilter = new KitBroadphaseFilter();
    m_Broadphase->getOverlappingPairCache()->setOverlapFilterCallback(m_BroadphaseFilter);
    m_Solver = new KitSolver();
    m_World = new KitWorld(m_Dispatcher, m_Broadphase, m_Solver, m_Configuration, *this);
    m_World->setGravity(ToBt(desc.gravity));
    // Only moving bodies' broad-phase boxes are brought up to date each step: a pose or a shape
    // set from outside updates its box at once, and a sleeping pile costs nothing here.
    m_World->setForceUpdateAllAabbs(false);
    // Islands are solved one by one, each with its bodies' iteration counts.
    m_World->getSolverInfo().m_minimumSolverBatchSize = 1;
    m_World->getSolverInfo().m_restitutionVelocityThreshold = desc.bounceThresholdVelocity;
    // Contacts that hold what rests: two friction directions per point, fixed by the normal alone
    // (so the impulses carried to the next step act along the same directions), those impulses
    // carried whole, and every overlap pushed out by the split impulse (the velocities and so the
    // carried impulses hold no push of their own), turning the body as far as it moves it.
    btContactSolverInfo& solver = m_World->getSolverInfo();
    solver.m_solverMode = SOLVER_USE_WARMSTARTING | SOLVER_SIMD | SOLVER_USE_2_FRICTION_DIRECTIONS |
                          SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION;
    solver.m_warmstartingFactor = 1.0f;
    solver.m_splitImpulsePenetrationThreshold = 1e30f;
    solver.m_splitImpulseTurnErp = 1.0f;
    if (!gShapePairsHooked)
    {
        gCompoundChildShapePairCallback = ShapePairCallback;
        gCompoundCompoundChildShapePairCallback = ShapePairCallback;
        gContactAddedCallback = BulletMeshContactAdded;
        gCalculateCombinedFrictionCallback = CombinedFriction;
        gCalculateCombinedRestitutionCallback = CombinedRestitution;
        gShapePairsHooked = true;
    }
}

BulletScene::~BulletScene()
{
    while (m_Cloths.size() > 0)
        removeActor(*m_Cloths[m_Cloths.size() - 1], false);
    while (m_Actors.size() > 0)
        removeActor(m_Actors[m_Actors.size() - 1]->self, false);
    delete m_World;
    delete m_Solver;
    delete m_Broadphase;
    delete m_PairCache;
    delete m_BroadphaseFilter;
    delete m_Dispatcher;
    delete m_BoxBox;
    delete m_SphereSphere;
    delete m_PrimitivePairs;
    delete m_Configuration;
}

void BulletScene::release()
{
    BulletKitRecord("scene%u.release()", m_Id);
    fetchResults(true, nullptr);
    KitDelete(this);
}

void BulletScene::addActor(PxActor& actor)
{
    if (actor.getType() == PxActorType::eCLOTH)
    {
        PxCloth& cloth = static_cast<PxCloth&>(actor);
        BulletKitRecord("scene%u.addActor(cloth)", m_Id);
        if (cloth.getScene() != nullptr)
            return gFoundation->Report(PxErrorCode::eINVALID_OPERATION, "actor is already in a scene", __LINE__);
        KitSetClothScene(cloth, this);
        m_Cloths.push_back(&cloth);
        return;
    }
    ActorCore& core = CoreOf(actor);
    BulletKitRecord("scene%u.addActor(actor%u)", m_Id, core.id);
    if (core.scene != nullptr)
        return gFoundation->Report(PxErrorCode::eINVALID_OPERATION, "actor is already in a scene", __LINE__);
    core.scene = this;
    m_World->addRigidBody(core.body);
    if (core.actorFlags & PxActorFlag::eDISABLE_GRAVITY)
        core.body->setGravity(btVector3(0, 0, 0));
    if (core.IsKinematic())
        core.body->forceActivationState(DISABLE_DEACTIVATION);
    core.sceneSlot = m_Actors.size();
    m_Actors.push_back(&core);
    if (core.dynamic)
    {
        core.dynamicSlot = m_DynamicActors.size();
        m_DynamicActors.push_back(&core);
    }
}

namespace
{
// Takes an actor out of a list in which each actor knows its place (`slot`): the last one takes
// its place, as a removal from the array would do, without a search.
void RemoveFromSlots(btAlignedObjectArray<ActorCore*>& list, ActorCore& core, int ActorCore::*slot)
{
    const int at = core.*slot, last = list.size() - 1;
    if (at >= 0 && at <= last && list[at] == &core)
    {
        list[at] = list[last];
        list[at]->*slot = at;
        list.pop_back();
    }
    else
        list.remove(&core);
    core.*slot = -1;
}
}  // namespace

void BulletScene::removeActor(PxActor& actor, bool wakeOnLostTouch)
{
    if (actor.getType() == PxActorType::eCLOTH)
    {
        PxCloth& cloth = static_cast<PxCloth&>(actor);
        if (cloth.getScene() != this)
            return;
        KitSetClothScene(cloth, nullptr);
        m_Cloths.remove(&cloth);
        return;
    }
    ActorCore& core = CoreOf(actor);
    BulletKitRecord("scene%u.removeActor(actor%u, %d)", m_Id, core.id, (int)wakeOnLostTouch);
    if (core.scene != this)
        return;
    if (wakeOnLostTouch)
        core.WakeTouching();
    DetachJoints(core.self, false);
    m_World->removeRigidBody(core.body);
    for (int i = 0; i < core.shapes.size(); ++i)
        ForgetShape(core.shapes[i]);
    core.scene = nullptr;
    core.hasTarget = false;
    RemoveFromSlots(m_Actors, core, &ActorCore::sceneSlot);
    if (core.dynamic)
        RemoveFromSlots(m_DynamicActors, core, &ActorCore::dynamicSlot);
}

PxU32 BulletScene::getNbActors(PxActorTypeFlags types) const
{
    PxU32 n = (types & PxActorTypeFlag::eCLOTH) ? PxU32(m_Cloths.size()) : 0u;
    if (types & PxActorTypeFlag::eRIGID_DYNAMIC)
        n += PxU32(m_DynamicActors.size());
    if (types & PxActorTypeFlag::eRIGID_STATIC)
        n += PxU32(m_Actors.size() - m_DynamicActors.size());
    return n;
}

PxU32 BulletScene::getActors(PxActorTypeFlags types, PxActor** buffer, PxU32 size, PxU32 start) const
{
    PxU32 seen = 0, n = 0;
    for (int i = 0; i < m_Actors.size() && n < size; ++i)
    {
        if (!(types & (m_Actors[i]->dynamic ? PxActorTypeFlag::eRIGID_DYNAMIC : PxActorTypeFlag::eRIGID_STATIC)))
            continue;
        if (seen++ >= start)
            buffer[n++] = &m_Actors[i]->self;
    }
    if (types & PxActorTypeFlag::eCLOTH)
        for (int i = 0; i < m_Cloths.size() && n < size; ++i)
            if (seen++ >= start)
                buffer[n++] = m_Cloths[i];
    return n;
}

void BulletScene::BeforeStep(float dt)
{
    SyncJoints(*this, dt);
    // Kinematic bodies move to their targets at the start of the step, with the velocity that
    // gets them there, so that what they push feels it.
    for (int i = 0; i < m_DynamicActors.size(); ++i)
    {
        ActorCore& core = *m_DynamicActors[i];
        if (!core.hasTarget)
            continue;
        const btTransform from = core.body->getWorldTransform();
        const btTransform to = ToBt(core.target * core.cmass);
        btVector3 linear, angular;
        btTransformUtil::calculateVelocity(from, to, dt, linear, angular);
        core.body->setWorldTransform(to);
        core.body->setInterpolationWorldTransform(to);
        core.body->setLinearVelocity(linear);
        core.body->setAngularVelocity(angular);
    }
}

void BulletScene::AfterStep()
{
    for (int i = 0; i < m_DynamicActors.size(); ++i)
    {
        ActorCore& core = *m_DynamicActors[i];
        if (!core.IsKinematic())
            continue;
        core.body->setLinearVelocity(btVector3(0, 0, 0));
        core.body->setAngularVelocity(btVector3(0, 0, 0));
        core.hasTarget = false;
    }
}

void BulletScene::StepTask::run()
{
    // One step of exactly dt: no sub-stepping, no interpolation of Bullet's own.
    m_Scene.m_World->stepSimulation(m_Scene.m_StepDt, 0);
    const PxVec3 gravity = m_Scene.getGravity();
    for (int i = 0; i < m_Scene.m_Cloths.size(); ++i)
        KitStepCloth(*m_Scene.m_Cloths[i], m_Scene.m_StepDt, gravity);
    __atomic_store_n(&m_Scene.m_StepDone, 1, __ATOMIC_RELEASE);
}

void BulletScene::simulate(float dt, PxBaseTask* completion, void*, PxU32, bool)
{
    BulletKitRecord("scene%u.simulate(%g)", m_Id, dt);
    if (m_Simulating)
        return gFoundation->Report(PxErrorCode::eINVALID_OPERATION, "simulate called while a step runs", __LINE__);
    if (!(dt > 0) || !std::isfinite(dt))
        return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "simulate needs a positive time step", __LINE__);
    BeforeStep(dt);
    m_Simulating = true;
    m_StepDt = dt;
    __atomic_store_n(&m_StepDone, 0, __ATOMIC_RELEASE);
    PxLightCpuTask* next = dynamic_cast<PxLightCpuTask*>(completion);
    if (next != nullptr)
        next->addReference();
    m_StepTask.setContinuation(m_TaskManager, next);
    m_StepTask.removeReference();
}

bool BulletScene::checkResults(bool block)
{
    while (__atomic_load_n(&m_StepDone, __ATOMIC_ACQUIRE) == 0)
    {
        if (!block)
            return false;
        sched_yield();
    }
    return true;
}

bool BulletScene::fetchResults(bool block, PxU32* errorState)
{
    if (errorState != nullptr)
        *errorState = 0;
    if (!m_Simulating)
        return true;
    if (!checkResults(block))
        return false;
    BulletKitRecord("scene%u.fetchResults()", m_Id);
    AfterStep();
    m_Simulating = false;
    __atomic_store_n(&m_QueryBoundsStale, true, __ATOMIC_RELEASE);
    m_BrokenJoints.clear();
    CollectJointForces(*this, m_BrokenJoints);
    ReportEvents();
    return true;
}

void BulletScene::getSimulationStatistics(PxSimulationStatistics& stats) const
{
    stats = PxSimulationStatistics();
    stats.nbBroadPhasePairs = (PxU32)m_PairCache->getNumOverlappingPairs();
    stats.nbFilterPairRecords = (PxU32)m_Pairs.Size();
    stats.nbTouchPairRecords = (PxU32)m_Touching.Size();
    stats.nbTriggerPairRecords = (PxU32)m_Triggers.Size();
    for (int i = 0; i < m_Actors.size(); ++i)
    {
        const ActorCore& core = *m_Actors[i];
        if (!core.dynamic)
            ++stats.nbStaticBodies;
        else if (core.IsKinematic())
            ++stats.nbKinematicBodies;
        else
        {
            ++stats.nbDynamicBodies;
            if (core.body->isActive())
                ++stats.nbActiveDynamicBodies;
        }
    }
}

bool BulletScene::hasDynamicBodies() const
{
    for (int i = 0; i < m_DynamicActors.size(); ++i)
        if (!m_DynamicActors[i]->IsKinematic())
            return true;
    return false;
}

// --- continuous collision detection ---
namespace
{
bool Sweepable(PxGeometryType::Enum type)
{
    return type == PxGeometryType::eSPHERE || type == PxGeometryType::eBOX || type == PxGeometryType::eCAPSULE ||
           type == PxGeometryType::eCONVEXMESH;
}

// The collision objects whose broad-phase boxes meet a box.
struct ObjectsInBox : public btBroadphaseAabbCallback
{
    bool process(const btBroadphaseProxy* proxy) override
    {
        objects.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
    btAlignedObjectArray<const btCollisionObject*> objects;
};
}  // namespace

void BulletScene::NoteContinuousStart(ActorCore& actor)
{
    if (!(m_Flags & PxSceneFlag::eENABLE_CCD))
        return;
    // Discrete contacts catch a body that moves less than half its smallest extent in a step.
    float smallest = 3.4e38f;
    for (int i = 0; i < actor.shapes.size(); ++i)
    {
        const BulletShape& shape = *actor.shapes[i];
        if (!(shape.getFlags() & PxShapeFlag::eSIMULATION_SHAPE) || !Sweepable(shape.getGeometryType()))
            continue;
        const PxVec3 half = PxGeometryQuery::getWorldBounds(shape.getGeometry().any(), PxTransform(), 1.0f).getExtents();
        smallest = std::fmin(smallest, 2.0f * std::fmin(half.x, std::fmin(half.y, half.z)));
    }
    if (smallest < 3.4e38f)
        m_ContinuousStarts.push_back(ContinuousStart{&actor, actor.body->getWorldTransform(), 0.5f * smallest, 1.0f});
}

bool BulletScene::ContinuousPair(BulletShape& a, BulletShape& b)
{
    const PxU32 kSimOrTrigger = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE;
    if (!(a.getFlags() & kSimOrTrigger) || !(b.getFlags() & kSimOrTrigger))
        return false;
    // A pair the broad phase has not offered is filtered without keeping the result: no pair of
    // bodies would be there to drop it.
    const PairKey key(&a, &b);
    const PairEntry* kept = ValidEntry(a, b);
    const PairEntry entry = kept != nullptr ? *kept : FilterResult(*key.a, *key.b);
    return entry.collide && (entry.pairFlags & PxPairFlag::eDETECT_CCD_CONTACT);
}

void BulletScene::ClampContinuousMotion(float timeStep)
{
    if (m_ContinuousStarts.size() == 0)
        return;
    // The continuous bodies by their collision objects: another body sweeps against their motion.
    btHashMap<btHashPtr, int> startOf;
    for (int n = 0; n < m_ContinuousStarts.size(); ++n)
        startOf.insert(btHashPtr(m_ContinuousStarts[n].actor->body), n);
    // The other's translation over the step: a continuous body's own, a discrete body's from its
    // velocity (it was integrated with it), none for static and kinematic objects (they are met
    // where they now are).
    auto motionOf = [&](const btCollisionObject* object, const ActorCore& other) {
        if (const int* n = startOf.find(btHashPtr(object)))
            return other.body->getWorldTransform().getOrigin() - m_ContinuousStarts[*n].transform.getOrigin();
        if (other.dynamic && !other.IsKinematic() && other.body != nullptr && other.body->isActive())
            return other.body->getLinearVelocity() * timeStep;
        return btVector3(0, 0, 0);
    };
    // Every body's fraction is found against the others' unclamped motions, then all are applied.
    for (int n = 0; n < m_ContinuousStarts.size(); ++n)
    {
        ContinuousStart& start = m_ContinuousStarts[n];
        ActorCore& actor = *start.actor;
        btRigidBody& body = *actor.body;
        const btVector3 motion = body.getWorldTransform().getOrigin() - start.transform.getOrigin();
        const float length = motion.length();
        if (!(length > start.threshold) || !std::isfinite(length))
            continue;
        // The sweep keeps the rotation the body had; so does the clamped pose.
        const PxTransform from = ToPx(start.transform) * actor.cmass.getInverse();
        float nearest = 1.0f;
        for (int i = 0; i < actor.shapes.size(); ++i)
        {
            BulletShape& mine = *actor.shapes[i];
            if (!(mine.getFlags() & PxShapeFlag::eSIMULATION_SHAPE) || !Sweepable(mine.getGeometryType()))
                continue;
            const PxGeometryHolder geometry = mine.getGeometry();
            const PxTransform pose = from * mine.getLocalPose();
            PxBounds3 box = PxGeometryQuery::getWorldBounds(geometry.any(), pose, 1.0f);
            const PxVec3 grow(mine.getContactOffset() + actor.contactReach);
            box.minimum = box.minimum - grow;
            box.maximum = box.maximum + grow;
            btVector3 low = ToBt(box.minimum), high = ToBt(box.maximum);
            const btVector3 travel = motion * nearest;
            low.setMin(low + travel);
            high.setMax(high + travel);
            // A moving body's broad-phase box spans its path over the step, so one met on the way is
            // among these.
            ObjectsInBox inBox;
            m_Broadphase->aabbTest(low, high, inBox);
            for (int k = 0; k < inBox.objects.size(); ++k)
            {
                const btCollisionObject* object = inBox.objects[k];
                const ActorCore* other = ActorOfObject(object);
                if (other == nullptr || other == &actor || !body.checkCollideWith(object))
                    continue;
                // Swept against where the other started, along the motion relative to it. A discrete
                // body is not held back where they meet, so the sweep also meets it where it now is.
                const btVector3 theirMotion = motionOf(object, *other);
                const bool discreteMover = !theirMotion.isZero() && startOf.find(btHashPtr(object)) == nullptr;
                const PxTransform otherNow = other->GlobalPose();
                for (int pass = 0; pass < (discreteMover ? 2 : 1); ++pass)
                {
                    const btVector3 relative = pass == 0 ? motion - theirMotion : motion;
                    const float span = relative.length();
                    if (!(span > 0.0f) || !std::isfinite(span))
                        continue;
                    const PxVec3 dir = ToPx(relative / span);
                    PxTransform otherPose = otherNow;
                    if (pass == 0)
                        otherPose.p = otherPose.p - ToPx(theirMotion);
                    for (int j = 0; j < other->shapes.size(); ++j)
                    {
                        BulletShape& theirs = *other->shapes[j];
                        if (!ContinuousPair(mine, theirs))
                            continue;
                        // Swept grown by half the pair's contact offsets, the body stops inside the reach
                        // of the next step's contacts.
                        const float inflation = 0.5f * (mine.getContactOffset() + theirs.getContactOffset());
                        PxSweepHit hit;
                        if (!PxGeometryQuery::sweep(dir, span * nearest, geometry.any(), pose, theirs.getGeometry().any(),
                                                    otherPose * theirs.getLocalPose(), hit, PxHitFlag::eDEFAULT | PxHitFlag::eMTD, inflation))
                            continue;
                        float fraction = hit.distance / span;
                        if (!(hit.distance > 0.0f))
                        {
                            // Already within reach at the start: the contacts of this step hold it unless
                            // the motion drives it into the other further than discrete contacts catch.
                            const float into = -ToBt(hit.normal).dot(relative);
                            if (!(into > start.threshold))
                                continue;
                            fraction = 0.0f;
                        }
                        nearest = std::fmin(nearest, fraction);
                    }
                }
            }
        }
        start.fraction = nearest;
    }
    for (int n = 0; n < m_ContinuousStarts.size(); ++n)
    {
        const ContinuousStart& start = m_ContinuousStarts[n];
        if (!(start.fraction < 1.0f))
            continue;
        btRigidBody& body = *start.actor->body;
        const btVector3 motion = body.getWorldTransform().getOrigin() - start.transform.getOrigin();
        btTransform clamped = start.transform;
        clamped.setOrigin(start.transform.getOrigin() + motion * start.fraction);
        body.proceedToTransform(clamped);
    }
    m_ContinuousStarts.clear();
}

void BulletScene::getGlobalPoses(PxRigidDynamic* const* actors, PxU32 count, PxTransform* poses) const
{
    // Every dynamic actor of this kit is a BulletRigidDynamic: its pose is read in place.
    for (PxU32 i = 0; i < count; ++i)
        poses[i] = static_cast<const BulletRigidDynamic*>(actors[i])->core.GlobalPose();
}

void BulletScene::resetFiltering(PxActor& actor)
{
    ActorCore& core = CoreOf(actor);
    BulletKitRecord("scene%u.resetFiltering(actor%u)", m_Id, core.id);
    for (int i = 0; i < core.shapes.size(); ++i)
        core.shapes[i]->BumpGeneration();
    core.CleanPairs();
}

bool BulletScene::FilterPair(BulletShape& a, BulletShape& b)
{
    const PxU32 kSimOrTrigger = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE;
    if (!(a.getFlags() & kSimOrTrigger) || !(b.getFlags() & kSimOrTrigger))
        return false;
    const PairKey key(&a, &b);
    if (const PairEntry* entry = ValidEntry(a, b))
        return entry->detect;
    const PairEntry entry = FilterResult(*key.a, *key.b);
    m_Pairs.Put(key.a, key.b, entry);
    return entry.detect;
}

BulletScene::PairEntry BulletScene::FilterResult(const BulletShape& first, const BulletShape& second) const
{
    PxPairFlags pairFlags = 0;
    const PxFilterFlags filter = m_Shader(AttributesOf(first), first.getSimulationFilterData(), AttributesOf(second),
                                          second.getSimulationFilterData(), pairFlags, nullptr, 0);
    const bool suppressed = (filter & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) != 0;
    PairEntry entry;
    entry.pairFlags = suppressed ? 0 : pairFlags;
    // Trigger pairs are detected, never solved; only simulation shapes push each other, and only where
    // one of them is a body the simulation moves (static and kinematic objects only meet triggers).
    entry.collide = !suppressed && (pairFlags & PxPairFlag::eSOLVE_CONTACT) && (first.getFlags() & PxShapeFlag::eSIMULATION_SHAPE) &&
                    (second.getFlags() & PxShapeFlag::eSIMULATION_SHAPE) && (Simulated(first.Actor()) || Simulated(second.Actor()));
    // Trigger pairs that want reports are detected (and stripped before the solver).
    const bool trigger = ((first.getFlags() | second.getFlags()) & PxShapeFlag::eTRIGGER_SHAPE) != 0;
    entry.detect = entry.collide || (!suppressed && trigger && (pairFlags & (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST)));
    entry.generationA = first.Generation();
    entry.generationB = second.Generation();
    return entry;
}

PxPairFlags BulletScene::getPairFlags(const PxShape& a, const PxShape& b) const
{
    const PairEntry* entry = ValidEntry(static_cast<const BulletShape&>(a), static_cast<const BulletShape&>(b));
    return entry != nullptr ? entry->pairFlags : PxPairFlags(0);
}
}  // namespace bulletkit
