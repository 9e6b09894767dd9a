// The scene's queries: raycasts, sweeps and overlaps over the broad phase.

#include "Platform/PhysicsKit/BulletKitInternal.h"

namespace bulletkit
{
// --- scene queries ---
namespace
{
// Raycast and sweep hits are location hits and pick this overload. Overlap hits have no distance
// and fall to the next one, where all compare equal at 0: the first block stays and no touch lies
// beyond it.
inline float HitDistance(const PxLocationHit& hit) { return hit.distance; }
inline float HitDistance(const PxQueryHit&) { return 0.0f; }

// One query's bookkeeping: the filters, the closest blocking hit, the touch buffer and its flushes.
template<class HitType>
struct QueryRun
{
    // Either filter stays null unless its flag is set in the filter data, so a callback passed
    // without flags is not called. The run keeps references to the callback and the filter data,
    // which must outlive it.
    QueryRun(PxHitCallback<HitType>& callback, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, PxHitFlags flags,
             float distance)
        : cb(callback), data(filterData), filter(filterData.flags & PxQueryFlag::ePREFILTER ? filterCall : nullptr),
          post(filterData.flags & PxQueryFlag::ePOSTFILTER ? filterCall : nullptr), hitFlags(flags), maxDistance(distance)
    {
        cb.hasBlock = false;
        cb.nbTouches = 0;
    }

    // Tests every query shape of the object; false once the query is to stop.
    template<class Exact>
    bool Visit(const btCollisionObject* object, Exact& exact)
    {
        // The ray walk does not heed the result of process, so a stopped run can be asked again
        // and must refuse at once.
        if (stopped)
            return false;
        ActorCore* actor = static_cast<ActorCore*>(object->getUserPointer());
        if (actor == nullptr)
            return true;
        if (!(data.flags & (actor->dynamic ? PxQueryFlag::eDYNAMIC : PxQueryFlag::eSTATIC)))
            return true;
        const btCompoundShape* compound = actor->compound;
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
        {
            BulletShape* shape = static_cast<BulletShape*>(compound->getChildShape(i)->getUserPointer());
            if (shape == nullptr || !(shape->getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE))
                continue;
            PxQueryHitType::Enum kind = PxQueryHitType::eBLOCK;
            // A fresh copy for each shape: flags the prefilter changes do not carry over to the
            // next one.
            PxHitFlags flags = hitFlags;
            if (filter != nullptr)
                kind = filter->preFilter(data.data, shape, &actor->self, flags);
            if (kind == PxQueryHitType::eNONE)
                continue;
            HitType hit;
            // The geometry's own frame (a height field's sample (0, 0) at height 0 at its origin).
            const PxTransform world = ToPx(object->getWorldTransform() * compound->getChildTransform(i)) * shape->GeometryFromCollision();
            if (!exact(*shape, world, maxDistance, flags, hit))
                continue;
            hit.actor = &actor->self;
            hit.shape = shape;
            // The postfilter's answer replaces the prefilter's, so it can turn a touch into a
            // block or drop the hit altogether.
            if (post != nullptr)
                kind = post->postFilter(data.data, hit);
            if (kind == PxQueryHitType::eNONE)
                continue;
            // With eNO_BLOCK a block is listed as a touch, but only if there is a touch buffer to
            // hold it; otherwise it is still kept as the block.
            if (kind == PxQueryHitType::eBLOCK && (data.flags & PxQueryFlag::eNO_BLOCK) && cb.maxNbTouches > 0)
                kind = PxQueryHitType::eTOUCH;
            if (kind == PxQueryHitType::eBLOCK)
            {
                // Boxes do not arrive sorted by distance, so each block is compared with the best
                // so far. Blocks at 7, 4 and 5 leave the one at 4, and maxDistance falls to 7 and
                // then 4, which shortens the later exact tests.
                if (!cb.hasBlock || HitDistance(hit) < HitDistance(cb.block))
                {
                    cb.block = hit;
                    cb.hasBlock = true;
                    if (HitDistance(hit) < maxDistance)
                        maxDistance = HitDistance(hit);
                }
                // The first block found ends the query, even if a nearer one exists. The
                // assignment sets `stopped` and the negation returns false.
                if (data.flags & PxQueryFlag::eANY_HIT)
                    return !(stopped = true);
                continue;
            }
            // Without a touch buffer touching hits are dropped.
            if (cb.maxNbTouches == 0)
                continue;
            // There is room here because a full buffer is thinned or flushed below before the next
            // hit. `reported` remembers the touch after a flush has emptied the buffer, so that
            // Finish still returns true.
            cb.touches[cb.nbTouches++] = hit;
            reported = true;
            if (cb.nbTouches == cb.maxNbTouches)
            {
                // Thinning may make a flush unnecessary: with room for 4, touches at 1, 3, 6 and 8
                // and a block at 5, two entries become free. Touches already handed over are not
                // taken back when a nearer block turns up later.
                DropTouchesBeyondBlock();
                if (cb.nbTouches == cb.maxNbTouches)
                {
                    // When the callback wants no more, the count is left alone; Finish skips its
                    // own flush for a stopped run, so the same batch is not delivered twice.
                    if (!cb.processTouches(cb.touches, cb.nbTouches))
                        return !(stopped = true);
                    cb.nbTouches = 0;
                }
            }
        }
        return true;
    }

    void DropTouchesBeyondBlock()
    {
        if (!cb.hasBlock)
            return;
        // Packs the kept touches to the front in their order; `kept` never passes `i`, so no
        // unread entry is overwritten. A touch at exactly the block's distance stays.
        PxU32 kept = 0;
        for (PxU32 i = 0; i < cb.nbTouches; ++i)
            if (HitDistance(cb.touches[i]) <= HitDistance(cb.block))
                cb.touches[kept++] = cb.touches[i];
        cb.nbTouches = kept;
    }

    bool Finish()
    {
        if (!stopped)
        {
            // Touches buffered before the closest block was known are thinned once more. The count
            // is not reset after this last batch, and the callback's answer is ignored because
            // nothing follows.
            DropTouchesBeyondBlock();
            if (cb.nbTouches > 0)
                cb.processTouches(cb.touches, cb.nbTouches);
        }
        cb.finalizeQuery();
        return cb.hasAnyHits() || reported;
    }

    PxHitCallback<HitType>& cb;
    const PxQueryFilterData& data;
    PxQueryFilterCallback* filter;
    PxQueryFilterCallback* post;
    PxHitFlags hitFlags;
    // Starts at the query's length and only shrinks, as closer blocks are found.
    float maxDistance;
    bool stopped = false;
    bool reported = false;
};

// The broad phase's boxes along a ray (grown by the cast shape's box for sweeps), nearest first
// in no particular order; the ray is cut short at the closest blocking hit.
template<class HitType, class Exact>
struct RayVisitor : btBroadphaseRayCallback
{
    RayVisitor(QueryRun<HitType>& queryRun, Exact& exactTest, const btVector3& dir, float length) : run(queryRun), exact(exactTest)
    {
        // A zero component would divide by zero, so a huge inverse stands in for it. The signs
        // tell the box test which side the ray enters: a component of -0.5 gives the inverse -2
        // and the sign 1.
        m_rayDirectionInverse[0] = dir[0] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[0];
        m_rayDirectionInverse[1] = dir[1] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[1];
        m_rayDirectionInverse[2] = dir[2] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[2];
        m_signs[0] = m_rayDirectionInverse[0] < 0.0;
        m_signs[1] = m_rayDirectionInverse[1] < 0.0;
        m_signs[2] = m_rayDirectionInverse[2] < 0.0;
        // The walk measures along the ray in multiples of `dir`, so this limit is a distance only
        // because `dir` has unit length.
        m_lambda_max = length;
    }
    bool process(const btBroadphaseProxy* proxy) override
    {
        const bool going = run.Visit(static_cast<const btCollisionObject*>(proxy->m_clientObject), exact);
        // Nothing farther than the closest block can matter; a stopped query sees no more boxes.
        m_lambda_max = going ? (run.maxDistance < m_lambda_max ? run.maxDistance : m_lambda_max) : -1.0f;
        return going;
    }
    QueryRun<HitType>& run;
    Exact& exact;
};

template<class HitType, class Exact>
struct BoxVisitor : btBroadphaseAabbCallback
{
    BoxVisitor(QueryRun<HitType>& queryRun, Exact& exactTest) : run(queryRun), exact(exactTest) {}
    bool process(const btBroadphaseProxy* proxy) override
    {
        // Bullet's box test goes on whatever is returned here; after a stop, the first check in
        // Visit turns the remaining boxes away.
        return run.Visit(static_cast<const btCollisionObject*>(proxy->m_clientObject), exact);
    }
    QueryRun<HitType>& run;
    Exact& exact;
};
}  // namespace

void BulletScene::RefreshQueryBounds() const
{
    // Queries that find the boxes fresh read them without the lock: the flag is cleared only once
    // every box is written.
    if (!__atomic_load_n(&m_QueryBoundsStale, __ATOMIC_ACQUIRE))
        return;
    // Several queries may see the stale flag at once. The first to get the lock writes the boxes;
    // the others find the flag cleared on the second look and leave. That look can be relaxed
    // because the lock already orders it.
    std::lock_guard<std::mutex> lock(m_QueryBoundsLock);
    if (!__atomic_load_n(&m_QueryBoundsStale, __ATOMIC_RELAXED))
        return;
    // Only the boxes of dynamic actors are written again; static ones are used as they stand.
    for (int i = 0; i < m_DynamicActors.size(); ++i)
        m_World->updateSingleAabb(m_DynamicActors[i]->body);
    __atomic_store_n(&m_QueryBoundsStale, false, __ATOMIC_RELEASE);
}

namespace
{
// The leaves a ray walk reaches go to the query's callback.
struct RayLeaves : btDbvt::ICollide
{
    explicit RayLeaves(btBroadphaseRayCallback& callback) : ray(callback) {}
    void Process(const btDbvtNode* leaf) override { ray.process(static_cast<const btBroadphaseProxy*>(leaf->data)); }
    btBroadphaseRayCallback& ray;
};

// The broad phase's ray walk (its dynamic tree, then its static one, as btDbvtBroadphase::rayTest
// walks them) with a stack of the caller's: Bullet's own walk shares one stack among all callers.
void WalkRay(const btDbvtBroadphase& broadphase, const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
             const btVector3& aabbMin = btVector3(0, 0, 0), const btVector3& aabbMax = btVector3(0, 0, 0))
{
    // Room for the walk's first 128 entries without an allocation; a deeper walk grows it.
    const btDbvtNode* room[128];
    btAlignedObjectArray<const btDbvtNode*> stack;
    // The array starts on the local buffer without owning it, so it does not try to free it.
    stack.initializeFromBuffer(room, 0, 128);
    RayLeaves leaves(callback);
    // Each call takes m_lambda_max by value. A block found in the dynamic tree therefore shortens
    // the walk of the static one, while within a single tree it is the exact test's maxDistance
    // that has shrunk.
    for (const btDbvt& set : broadphase.m_sets)
        set.rayTestInternal(set.m_root, from, to, callback.m_rayDirectionInverse, callback.m_signs, callback.m_lambda_max, aabbMin, aabbMax, stack,
                            leaves);
}
}  // namespace

// Cuts a long query down to the point where it must have left the world's box: the distance to the
// box's centre, plus half its diagonal, the cast shape's extent and a margin of 1. For a box from
// -10 to 10 on each axis and an origin at (30, 0, 0), a ray gets about 48.3; a requested 20 stays
// 20. This keeps the ray's end point finite for huge distances. The bounds must be refreshed
// first.
float BulletScene::ReachFrom(const btVector3& origin, float distance, float castExtent) const
{
    btVector3 lo, hi;
    m_Broadphase->getBroadphaseAabb(lo, hi);
    const float reach = (origin - (lo + hi) * 0.5f).length() + ((hi - lo) * 0.5f).length() + castExtent + 1.0f;
    return std::isfinite(reach) && reach < distance ? reach : distance;
}

bool BulletScene::raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall, PxHitFlags hitFlags,
                          const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const
{
    // Cleared before the checks, so that a refused query leaves no hits from an earlier use of the
    // callback.
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    // Written as a negated comparison so that a NaN distance is refused along with negative ones;
    // 0 is accepted.
    if (!origin.isFinite() || !unitDir.isFinite() || !(distance >= 0))
        return false;
    RefreshQueryBounds();
    const btVector3 from = ToBt(origin), dir = ToBt(unitDir);
    const float length = ReachFrom(from, distance, 0.0f);
    QueryRun<PxRaycastHit> run(hitCall, filterData, filterCall, hitFlags, length);
    auto exact = [&origin, &unitDir](const BulletShape& shape, const PxTransform& pose, float maxDistance, PxHitFlags, PxRaycastHit& hit) {
        return KitGeometryRaycast(origin, unitDir, shape.getGeometry().any(), pose, maxDistance, hit);
    };
    RayVisitor<PxRaycastHit, decltype(exact)> visitor(run, exact, dir, length);
    WalkRay(*m_Broadphase, from, from + dir * length, visitor);
    return run.Finish();
}

bool BulletScene::sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance, PxSweepCallback& hitCall,
                        PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const void*,
                        PxReal inflation) const
{
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    if (!pose.isFinite() || !unitDir.isFinite() || !(distance >= 0))
        return false;
    RefreshQueryBounds();
    // The cast shape's box about its own origin grows the broad phase's boxes along the ray.
    const PxBounds3 local = PxGeometryQuery::getWorldBounds(geometry, PxTransform(PxVec3(), pose.q), 1.0f);
    const btVector3 from = ToBt(pose.p), dir = ToBt(unitDir);
    // The length of the half extents reaches the corners of the cast shape's box, so the shortened
    // sweep still gets to everything the shape could touch.
    const float length = ReachFrom(from, distance, local.getExtents().magnitude());
    QueryRun<PxSweepHit> run(hitCall, filterData, filterCall, hitFlags, length);
    // The exact test takes the full pose, unlike the box above, which has the rotation only
    // because the ray's start already supplies the position.
    auto exact = [&](const BulletShape& shape, const PxTransform& shapePose, float maxDistance, PxHitFlags flags, PxSweepHit& hit) {
        return PxGeometryQuery::sweep(unitDir, maxDistance, geometry, pose, shape.getGeometry().any(), shapePose, hit, flags, inflation);
    };
    RayVisitor<PxSweepHit, decltype(exact)> visitor(run, exact, dir, length);
    WalkRay(*m_Broadphase, from, from + dir * length, visitor, ToBt(local.minimum), ToBt(local.maximum));
    return run.Finish();
}

bool BulletScene::overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall, const PxQueryFilterData& filterData,
                          PxQueryFilterCallback* filterCall) const
{
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    if (!pose.isFinite())
        return false;
    RefreshQueryBounds();
    const PxBounds3 bounds = PxGeometryQuery::getWorldBounds(geometry, pose, 1.0f);
    // An overlap has no length, so the limit is the largest float and the exact test ignores it.
    // Without a touch buffer the run keeps just the first blocking overlap; to list several, they
    // must count as touches, through a filter or eNO_BLOCK.
    QueryRun<PxOverlapHit> run(hitCall, filterData, filterCall, 0, PX_MAX_F32);
    auto exact = [&](const BulletShape& shape, const PxTransform& shapePose, float, PxHitFlags, PxOverlapHit&) {
        return PxGeometryQuery::overlap(geometry, pose, shape.getGeometry().any(), shapePose);
    };
    BoxVisitor<PxOverlapHit, decltype(exact)> visitor(run, exact);
    m_Broadphase->aabbTest(ToBt(bounds.minimum), ToBt(bounds.maximum), visitor);
    return run.Finish();
}
}  // namespace bulletkit
