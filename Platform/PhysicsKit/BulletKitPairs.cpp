// The scene's pairs: the broad phase's pairs of bodies listed with both bodies, and the filter
// results of shape pairs dropped with the pair of bodies they belong to.

#include "Platform/PhysicsKit/BulletKitInternal.h"

namespace bulletkit
{
namespace
{
ActorCore* ActorOfProxy(const btBroadphaseProxy* proxy)
{
    const btCollisionObject* object = proxy != nullptr ? static_cast<const btCollisionObject*>(proxy->m_clientObject) : nullptr;
    return object != nullptr ? static_cast<ActorCore*>(object->getUserPointer()) : nullptr;
}

// Bullet's hashed pair cache, with each pair also listed with both of its bodies: a body's pairs
// are cleaned or removed at the cost of its own pairs (Bullet's cache walks every pair of the world
// for that, once when a body's pairs are cleaned and again when it leaves), and when a pair goes the
// scene drops the filter results it kept for the pair's shapes.
class KitPairCache : public btHashedOverlappingPairCache
{
public:
    explicit KitPairCache(BulletScene& scene) : m_Scene(scene) {}

    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) override
    {
        const int before = getNumOverlappingPairs();
        btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(proxy0, proxy1);
        if (getNumOverlappingPairs() != before)
            Link(proxy0, proxy1);
        return pair;
    }

    void* removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1, btDispatcher* dispatcher) override
    {
        const int before = getNumOverlappingPairs();
        void* data = btHashedOverlappingPairCache::removeOverlappingPair(proxy0, proxy1, dispatcher);
        if (getNumOverlappingPairs() != before)
        {
            ActorCore* x = ActorOfProxy(proxy0);
            ActorCore* y = ActorOfProxy(proxy1);
            if (x != nullptr && y != nullptr)
            {
                Unlink(*x, *y, proxy0, proxy1);
                m_Scene.ForgetFilterPairs(*x, *y);
            }
        }
        return data;
    }

    void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override
    {
        ActorCore* actor = ActorOfProxy(proxy);
        if (actor == nullptr || m_Unlisted > 0)
            return btHashedOverlappingPairCache::removeOverlappingPairsContainingProxy(proxy, dispatcher);
        while (actor->overlaps.size() > 0)
        {
            const int before = actor->overlaps.size();
            removeOverlappingPair(proxy, actor->overlaps[before - 1].other, dispatcher);
            if (actor->overlaps.size() == before)
                RemoveAt(*actor, before - 1);  // listed without a pair in the cache: never expected
        }
    }

    void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override
    {
        ActorCore* actor = ActorOfProxy(proxy);
        if (actor == nullptr || m_Unlisted > 0)
            return btHashedOverlappingPairCache::cleanProxyFromPairs(proxy, dispatcher);
        for (int i = 0; i < actor->overlaps.size(); ++i)
            if (btBroadphasePair* pair = findPair(proxy, actor->overlaps[i].other))
                cleanOverlappingPair(*pair, dispatcher);
    }

private:
    void Link(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1)
    {
        ActorCore* x = ActorOfProxy(proxy0);
        ActorCore* y = ActorOfProxy(proxy1);
        if (x == nullptr || y == nullptr)
        {
            // A pair that cannot be listed: from now on the lists are not the whole truth.
            ++m_Unlisted;
            return;
        }
        x->overlaps.push_back(ActorCore::Overlap{proxy1, y->overlaps.size()});
        y->overlaps.push_back(ActorCore::Overlap{proxy0, x->overlaps.size() - 1});
    }

    // Found from the side with fewer pairs (a unit's few, not the ground's thousands).
    static void Unlink(ActorCore& x, ActorCore& y, btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1)
    {
        const bool fromX = x.overlaps.size() <= y.overlaps.size();
        ActorCore& mine = fromX ? x : y;
        btBroadphaseProxy* theirs = fromX ? proxy1 : proxy0;
        for (int i = 0; i < mine.overlaps.size(); ++i)
            if (mine.overlaps[i].other == theirs)
            {
                const int back = mine.overlaps[i].back;
                RemoveAt(mine, i);
                RemoveAt(fromX ? y : x, back);
                return;
            }
    }

    // The entry at `slot` goes; the last one takes its place and the way back to it learns so.
    static void RemoveAt(ActorCore& actor, int slot)
    {
        btAlignedObjectArray<ActorCore::Overlap>& list = actor.overlaps;
        const int last = list.size() - 1;
        if (slot < 0 || slot > last)
            return;
        if (slot != last)
        {
            list[slot] = list[last];
            if (ActorCore* other = ActorOfProxy(list[slot].other))
                if (list[slot].back < other->overlaps.size())
                    other->overlaps[list[slot].back].back = slot;
        }
        list.pop_back();
    }

    BulletScene& m_Scene;
    int m_Unlisted = 0;
};
}  // namespace

btHashedOverlappingPairCache* NewKitPairCache(BulletScene& scene) { return new KitPairCache(scene); }

void BulletScene::ForgetFilterPairs(const ActorCore& x, const ActorCore& y)
{
    // Looked up pair by pair when the bodies have few shapes; otherwise found among the records of
    // the side that holds fewer of them.
    int recordsX = 0, recordsY = 0;
    for (int i = 0; i < x.shapes.size(); ++i)
        recordsX += x.shapes[i]->PairList(kFilterPairList).size();
    for (int i = 0; i < y.shapes.size(); ++i)
        recordsY += y.shapes[i]->PairList(kFilterPairList).size();
    if (recordsX == 0 || recordsY == 0)
        return;
    if (x.shapes.size() * y.shapes.size() <= std::min(recordsX, recordsY))
    {
        for (int i = 0; i < x.shapes.size(); ++i)
            for (int j = 0; j < y.shapes.size(); ++j)
                m_Pairs.Remove(x.shapes[i], y.shapes[j]);
        return;
    }
    const ActorCore& side = recordsX <= recordsY ? x : y;
    const ActorCore& other = recordsX <= recordsY ? y : x;
    for (int i = 0; i < side.shapes.size(); ++i)
    {
        const BulletShape* shape = side.shapes[i];
        const btAlignedObjectArray<const BulletShape*>& partners = shape->PairList(kFilterPairList);
        // From the end: a removal moves the last entry, already seen, into the freed place.
        for (int k = partners.size() - 1; k >= 0; --k)
            if (k < partners.size() && &partners[k]->Actor() == &other)
                m_Pairs.Remove(shape, partners[k]);
    }
}

}  // namespace bulletkit
