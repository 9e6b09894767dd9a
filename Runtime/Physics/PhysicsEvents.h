#pragma once
// The world's reports: the kit's simulation events collected inside fetchResults, the trigger
// pairs that are touching, and their dispatch as messages once the poses are written back.

#include "Foundation/Memory/StlAllocator.h"
#include "Math/Vector3.h"
#include "Platform/PhysicsKit/PhysicsKit.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

class Collider;
class GameObject;
class Rigidbody;
struct MessageIdentifier;

struct ContactReport
{
    Collider* collider0;
    Collider* collider1;
    Vector3f point;
    Vector3f normal;
    float separation;
};

// One touching pair of a step; index 0 and 1 follow the kit's pair order.
struct CollisionReport
{
    int flags;
    uint8_t receiverSide;
    Rigidbody* body0;
    Rigidbody* body1;
    Collider* collider0;
    Collider* collider1;
    Vector3f impulse;
    Vector3f relativeVelocity;
    std::vector<ContactReport, stl_allocator<ContactReport, kMemPhysics> > contacts;
};

struct TriggerReport
{
    int status;
    Collider* trigger;
    Collider* other;
};

const unsigned kMaxContactsPerPair = 16;

class PhysicsEventCallback : public PxSimulationEventCallback
{
public:
    void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) override;
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) override;
    void onTrigger(PxTriggerPair* pairs, PxU32 count) override;

    // Dispatch in the world's order, then the removed pairs leave both sets.
    void DispatchTriggerEnterExit();
    void DispatchTriggerStay();
    void DispatchContacts();
    void DispatchJointBreaks();
    void PurgeRemovedTriggerPairs();

    void DropTriggerPairsOfCollider(const Collider& collider);
    void DropTriggerPairsOfBody(const Rigidbody& body);
    void PromoteTriggerPairsOfCollider(const Collider& collider);
    void PromoteTriggerPairsOfBody(const Rigidbody& body);
    // Empties both sets and every buffer without messages.
    void Clear();

    const std::vector<CollisionReport, stl_allocator<CollisionReport, kMemPhysics> >& GetCollisionReports() const { return m_CollisionReports; }
    size_t GetStayPairCount() const;
    size_t GetSilentPairCount() const;
    // The pairs of either set not marked removed, each once (a walk over both sets).
    size_t GetLivePairCount() const;

    // The game objects a pair's messages go to are those of its colliders and of their bodies, kept
    // with it: a collider that gets another body gets another shape, and its pairs are dropped then.
    struct TriggerPair
    {
        TriggerPair(bool removedFlag, Collider& triggerCollider, Collider& otherCollider);
        bool removed;
        Collider* trigger;
        Collider* other;
        GameObject* triggerObject;
        GameObject* triggerBody;
        GameObject* otherObject;
        GameObject* otherBody;
        // The pair's place in its set's stay order while that order holds it (-1: not yet).
        int slot = -1;
    };
    // A pair's key: its colliders' instance ids, then the kit shapes it was found with. The ids
    // come first so that the set is walked in the same order on every run of the same game (the
    // shapes' addresses are wherever the allocator put them); the shapes tell apart a pair whose
    // collider made a new shape from the old pair still waiting for removal.
    struct PairKey
    {
        int triggerID;
        int otherID;
        const PxShape* trigger;
        const PxShape* other;
        bool operator<(const PairKey& o) const
        {
            if (triggerID != o.triggerID)
                return triggerID < o.triggerID;
            if (otherID != o.otherID)
                return otherID < o.otherID;
            if (trigger != o.trigger)
                return std::less<const PxShape*>()(trigger, o.trigger);
            return std::less<const PxShape*>()(other, o.other);
        }
    };
    // The key of the two colliders with their current shapes.
    static PairKey KeyOf(const Collider& trigger, const Collider& other);
    typedef std::map<PairKey, TriggerPair, std::less<PairKey>, stl_allocator<std::pair<const PairKey, TriggerPair>, kMemPhysics> > PairSet;

private:
    // Each pair's key also sits under both of its colliders, so that one collider's pairs are found
    // at the cost of its own pairs, never by a walk over the whole set.
    typedef std::pair<const Collider*, PairKey> ColliderKey;
    typedef std::set<ColliderKey, std::less<ColliderKey>, stl_allocator<ColliderKey, kMemPhysics> > ColliderIndex;
    // The kit reports a pair whose shape went away by its shapes alone: each key also sits under them.
    typedef std::pair<const PxShape*, const PxShape*> ShapePair;
    typedef std::map<ShapePair, PairKey, std::less<ShapePair>, stl_allocator<std::pair<const ShapePair, PairKey>, kMemPhysics> > ShapeIndex;
    // A pair as the stay messages read it: its set's record (found again only when the pair is
    // dropped in the walk), the shapes it was found with and a copy of the pair, side by side with
    // the next pair's, so that a step's walk reads one array from start to end.
    struct StayEntry
    {
        PairSet::value_type* record;
        const PxShape* triggerShape;
        const PxShape* otherShape;
        TriggerPair pair;
    };
    struct TriggerSet
    {
        PairSet pairs;
        // The pairs in key order for the stay messages, made again after pairs came or went; a
        // pair marked removed or overwritten is marked or overwritten here too.
        std::vector<StayEntry, stl_allocator<StayEntry, kMemPhysics> > order;
        bool orderStale = true;
        void MakeOrder();
        // The entry of the record's pair in the order, if the order holds it.
        StayEntry* EntryOf(const TriggerPair& pair);
        ColliderIndex byCollider;
        ShapeIndex byShapes;
        PairSet::iterator FindShapes(const PxShape* trigger, const PxShape* other);
        std::vector<PairKey, stl_allocator<PairKey, kMemPhysics> > removals;
        // Inserts the pair or overwrites the one under its key.
        void Put(const PairKey& key, const TriggerPair& pair);
        void MarkRemoved(PairSet::iterator it);
        void Purge();
        void Clear();
        // The keys of the collider's pairs (removed ones too).
        void KeysOf(const Collider& collider, std::vector<PairKey, stl_allocator<PairKey, kMemTempAlloc> >& keys) const;
        void Index(const PairKey& key, const TriggerPair& pair);
        void Unindex(const PairKey& key, const TriggerPair& pair);
    };
    void DropPairsOf(const Collider& collider);
    void PromotePairsOf(const Collider& collider);
    // The colliders whose shapes the body's actor holds.
    template<class Each> static void ForEachColliderOf(const Rigidbody& body, Each each);
    static void SendTriggerMessage(const MessageIdentifier& message, Collider& trigger, Collider& other);
    static void SendTriggerMessage(const MessageIdentifier& message, const TriggerPair& pair);

    std::vector<TriggerReport, stl_allocator<TriggerReport, kMemPhysics> > m_TriggerReports;
    std::vector<CollisionReport, stl_allocator<CollisionReport, kMemPhysics> > m_CollisionReports;
    std::vector<int, stl_allocator<int, kMemPhysics> > m_BrokenJoints;
    TriggerSet m_Stay;
    TriggerSet m_Silent;
};
