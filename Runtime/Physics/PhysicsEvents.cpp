/*
 * Buffers what the physics kit reports during a step and later turns it into messages to game
 * objects. The kit's callbacks append to the report vectors and the broken-joint list; the
 * matching Dispatch methods walk those buffers and empty them. Touching trigger pairs outlive a
 * step in two sets, m_Stay for pairs with a taker of stay messages and m_Silent for the rest, and
 * a promoted pair sits in both. An ended or dropped pair is first only marked removed.
 * PurgeRemovedTriggerPairs erases it later and must not run inside a dispatch, because the stay
 * walk holds pointers to the sets' records.
 */
#include "Physics/PhysicsEvents.h"

#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "GameManagers/GameObjectUtility.h"
#include "Physics/Collider.h"
#include "Physics/Joint.h"
#include "Physics/Rigidbody.h"

#include <climits>

namespace
{
const uint32_t kSupportsTriggerStay = 0x200;

Vector3f FromKitVector(const PxVec3& v) { return Vector3f(v.x, v.y, v.z); }

// Null and non-dynamic actors count as standing still, so a body moving at (3, 0, 0) against a
// static one gives a relative velocity of (3, 0, 0). The type check is also what makes the cast
// below valid.
Vector3f LinearVelocityOf(PxRigidActor* actor)
{
    if (actor == nullptr || actor->getType() != PxActorType::eRIGID_DYNAMIC)
        return Vector3f::zero;
    return FromKitVector(static_cast<PxRigidDynamic*>(actor)->getLinearVelocity());
}

// Without a body this is the collider's own game object. Callers compare the two addresses to tell
// whether the body is a separate receiver, so the fallback must stay that same object.
GameObject& BodyObjectOf(Collider& collider)
{
    Rigidbody* body = collider.GetRigidbody();
    return body != nullptr ? body->GetGameObject() : collider.GetGameObject();
}

// A pair goes to the stay set when any of the four game objects takes stay messages.
bool WantsStay(Collider& trigger, Collider& other)
{
    const uint32_t messages = trigger.GetGameObject().GetSupportedMessages() | other.GetGameObject().GetSupportedMessages() |
                              BodyObjectOf(trigger).GetSupportedMessages() | BodyObjectOf(other).GetSupportedMessages();
    return (messages & kSupportsTriggerStay) != 0;
}

// The argument is the collider on the far side of the pair from the receiver. The type tells the
// receiver how to read the untyped pointer.
void Send(GameObject& receiver, const MessageIdentifier& message, Collider& argument)
{
    MessageData data;
    data.type = Collider::GetClassIDStatic();
    data.pointer = &argument;
    receiver.SendMessageAny(message, data);
}
}  // namespace

// Keeps instance ids and not pointers: a joint may be destroyed before DispatchJointBreaks runs,
// which then looks each id up again. A kit joint without user data, or whose object is no longer
// the one registered under its id, is left out.
void PhysicsEventCallback::onConstraintBreak(PxConstraintInfo* constraints, PxU32 count)
{
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxJoint* kitJoint = static_cast<const PxJoint*>(constraints[i].externalReference);
        Joint* joint = kitJoint != nullptr ? static_cast<Joint*>(kitJoint->userData) : nullptr;
        if (joint != nullptr && PPtr<Joint>::FromInstanceID(joint->GetInstanceID()).Dereference() == joint)
            m_BrokenJoints.push_back(joint->GetInstanceID());
    }
}

void PhysicsEventCallback::onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count)
{
    // The actors' user data is read below, so a report that names a deleted actor is dropped
    // whole. A removed shape further down costs only its own pair.
    if (header.flags & (PxContactPairHeaderFlag::eDELETED_ACTOR_0 | PxContactPairHeaderFlag::eDELETED_ACTOR_1))
        return;
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxContactPair& pair = pairs[i];
        if (pair.flags & (PxContactPairFlag::eREMOVED_SHAPE_0 | PxContactPairFlag::eREMOVED_SHAPE_1))
            continue;
        m_CollisionReports.emplace_back();
        CollisionReport& report = m_CollisionReports.back();
        // A bit mask: one pair may carry several events at once, and DispatchContacts tests each
        // bit on its own.
        report.flags = (int)pair.events;
        report.receiverSide = 0;
        report.body0 = static_cast<Rigidbody*>(header.actors[0]->userData);
        report.body1 = static_cast<Rigidbody*>(header.actors[1]->userData);
        report.collider0 = static_cast<Collider*>(pair.shapes[0]->userData);
        report.collider1 = static_cast<Collider*>(pair.shapes[1]->userData);
        report.impulse = Vector3f::zero;
        report.relativeVelocity = LinearVelocityOf(header.actors[0]) - LinearVelocityOf(header.actors[1]);
        // The report stays in the buffer with no contacts and a zero impulse, so its messages
        // still go out.
        if (pair.contactCount == 0)
            continue;
        PxContactPairPoint points[kMaxContactsPerPair];
        // At most kMaxContactsPerPair points are taken. With 20 contacts, 16 are stored and the
        // impulse is the sum over those 16.
        const PxU32 n = pair.extractContacts(points, kMaxContactsPerPair);
        report.contacts.reserve(n);
        for (PxU32 p = 0; p < n; ++p)
        {
            report.contacts.push_back({report.collider0, report.collider1, FromKitVector(points[p].position), FromKitVector(points[p].normal),
                                       points[p].separation});
            if (pair.flags & PxContactPairFlag::eHAS_IMPULSES)
                report.impulse += FromKitVector(points[p].impulse);
        }
    }
}

// Ordinary pairs are only noted here and enter or leave the sets in DispatchTriggerEnterExit.
// Pairs with a deleted shape are handled at once, by shape address alone, since the shape's user
// data can't be relied on any more.
void PhysicsEventCallback::onTrigger(PxTriggerPair* pairs, PxU32 count)
{
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxTriggerPair& pair = pairs[i];
        if (pair.flags & (PxTriggerPairFlag::eDELETED_SHAPE_TRIGGER | PxTriggerPairFlag::eDELETED_SHAPE_OTHER))
        {
            // A known pair whose shape went away reports with the colliders it stored.
            bool recorded = false;
            // A promoted pair is found in both sets. It must be marked in each, but the flag lets
            // just one report through, so its exit is sent once. A pair that neither set knows, or
            // that is already marked, reports nothing.
            for (TriggerSet* set : {&m_Stay, &m_Silent})
            {
                PairSet::iterator it = set->FindShapes(pair.triggerShape, pair.otherShape);
                if (it == set->pairs.end() || it->second.removed)
                    continue;
                if (!recorded)
                    m_TriggerReports.push_back({(int)pair.status, it->second.trigger, it->second.other});
                recorded = true;
                set->MarkRemoved(it);
            }
            continue;
        }
        m_TriggerReports.push_back(
            {(int)pair.status, static_cast<Collider*>(pair.triggerShape->userData), static_cast<Collider*>(pair.otherShape->userData)});
    }
}

PhysicsEventCallback::TriggerPair::TriggerPair(bool removedFlag, Collider& triggerCollider, Collider& otherCollider)
    : removed(removedFlag), trigger(&triggerCollider), other(&otherCollider), triggerObject(&triggerCollider.GetGameObject()),
      triggerBody(&BodyObjectOf(triggerCollider)), otherObject(&otherCollider.GetGameObject()), otherBody(&BodyObjectOf(otherCollider))
{
}

PhysicsEventCallback::PairKey PhysicsEventCallback::KeyOf(const Collider& trigger, const Collider& other)
{
    return PairKey{trigger.GetInstanceID(), other.GetInstanceID(), trigger.GetShape(), other.GetShape()};
}

// Goes from the shape addresses to the key and from the key to the record; either miss gives
// pairs.end().
PhysicsEventCallback::PairSet::iterator PhysicsEventCallback::TriggerSet::FindShapes(const PxShape* trigger, const PxShape* other)
{
    const ShapeIndex::const_iterator it = byShapes.find(ShapePair(trigger, other));
    return it != byShapes.end() ? pairs.find(it->second) : pairs.end();
}

// Must mirror Unindex: each pair has two entries in byCollider and one in byShapes. If the same
// two shapes are already listed, the newer key takes the place.
void PhysicsEventCallback::TriggerSet::Index(const PairKey& key, const TriggerPair& pair)
{
    byCollider.insert(ColliderKey(pair.trigger, key));
    byCollider.insert(ColliderKey(pair.other, key));
    byShapes[ShapePair(key.trigger, key.other)] = key;
}

void PhysicsEventCallback::TriggerSet::Unindex(const PairKey& key, const TriggerPair& pair)
{
    byCollider.erase(ColliderKey(pair.trigger, key));
    byCollider.erase(ColliderKey(pair.other, key));
    // Shapes at the same addresses may already belong to a newer pair.
    const ShapeIndex::iterator it = byShapes.find(ShapePair(key.trigger, key.other));
    // PairKey has only operator<, so two keys are equal when neither is less than the other.
    if (it != byShapes.end() && !(it->second < key) && !(key < it->second))
        byShapes.erase(it);
}

// A slot can date from an earlier order, so it counts only if the entry there points back at this
// very record. A new pair has slot -1 and gets null until MakeOrder next runs.
PhysicsEventCallback::StayEntry* PhysicsEventCallback::TriggerSet::EntryOf(const TriggerPair& pair)
{
    return pair.slot >= 0 && (size_t)pair.slot < order.size() && &order[pair.slot].record->second == &pair ? &order[pair.slot] : nullptr;
}

// Overwriting also revives a pair marked removed. If touch is lost and found again before the
// purge, the key is still in removals, but the flag is false by then and Purge leaves the pair
// alone.
void PhysicsEventCallback::TriggerSet::Put(const PairKey& key, const TriggerPair& pair)
{
    PairSet::iterator it = pairs.find(key);
    if (it == pairs.end())
    {
        it = pairs.insert(PairSet::value_type(key, pair)).first;
        // The given pair may be a copy that carries a slot from elsewhere; the new record has no
        // place in this set's order yet.
        it->second.slot = -1;
        orderStale = true;
    }
    else
    {
        // The old colliders must leave the index before the record is overwritten, as Unindex
        // finds their entries through the stored pointers.
        Unindex(key, it->second);
        // The assignment would replace the slot with that of the incoming pair, and EntryOf could
        // then no longer find the entry to update.
        const int slot = it->second.slot;
        it->second = pair;
        it->second.slot = slot;
        // A walk under way sends the pair's later messages as it is now.
        if (StayEntry* entry = EntryOf(it->second))
            entry->pair = it->second;
    }
    Index(key, pair);
}

// Sets the flag in the record and in its copy in the order, so that a walk under way skips the
// pair. Nothing is erased, so iterators and record pointers stay valid. Callers check the flag
// first, which keeps a key from being queued again while it is marked.
void PhysicsEventCallback::TriggerSet::MarkRemoved(PairSet::iterator it)
{
    it->second.removed = true;
    if (StayEntry* entry = EntryOf(it->second))
        entry->pair.removed = true;
    removals.push_back(it->first);
}

void PhysicsEventCallback::TriggerSet::MakeOrder()
{
    order.clear();
    order.reserve(pairs.size());
    for (PairSet::value_type& record : pairs)
    {
        // The size before the push is the index the entry is about to get. The record's address
        // can be kept because map nodes don't move when others are inserted or erased.
        record.second.slot = (int)order.size();
        order.push_back(StayEntry{&record, record.first.trigger, record.first.other, record.second});
    }
    orderStale = false;
}

void PhysicsEventCallback::TriggerSet::Purge()
{
    for (const PairKey& key : removals)
    {
        PairSet::iterator it = pairs.find(key);
        // Passes over keys that were revived by Put, and keys queued twice whose record an earlier
        // round has already erased.
        if (it != pairs.end() && it->second.removed)
        {
            // Has to come before the erase, as it reads the colliders from the record.
            Unindex(key, it->second);
            pairs.erase(it);
            orderStale = true;
        }
    }
    removals.clear();
}

void PhysicsEventCallback::TriggerSet::Clear()
{
    pairs.clear();
    order.clear();
    orderStale = true;
    byCollider.clear();
    byShapes.clear();
    removals.clear();
}

// Entries are sorted by collider first, so one collider's keys lie in a single run. The search
// starts at the lowest possible ids and stops at the first entry of another collider. Keys are
// appended; the vector is not emptied here.
void PhysicsEventCallback::TriggerSet::KeysOf(const Collider& collider, std::vector<PairKey, stl_allocator<PairKey, kMemTempAlloc> >& keys) const
{
    const PairKey lowest{INT_MIN, INT_MIN, nullptr, nullptr};
    for (ColliderIndex::const_iterator it = byCollider.lower_bound(ColliderKey(&collider, lowest)); it != byCollider.end() && it->first == &collider; ++it)
        keys.push_back(it->second);
}

// Used for enter and exit, with the receivers worked out from the colliders as they are now. All
// are looked up before the first message, so a handler can't change who hears the rest.
void PhysicsEventCallback::SendTriggerMessage(const MessageIdentifier& message, Collider& a, Collider& b)
{
    GameObject& aObject = a.GetGameObject();
    GameObject& bObject = b.GetGameObject();
    GameObject& bBody = BodyObjectOf(b);
    GameObject& aBody = BodyObjectOf(a);
    Send(aObject, message, b);
    Send(bBody, message, a);
    // Suppose b sits on a child object C of body B. B hears of a in either case, C only if b is
    // itself a trigger. The address checks here and below keep an object that is both collider and
    // body from hearing the same message twice.
    if (&bObject != &bBody && b.GetIsTrigger())
        Send(bObject, message, a);
    if (&aBody != &aObject)
        Send(aBody, message, b);
}

// The same receivers in the same order as the overload above, but taken from the objects stored in
// the pair, which spares the stay walk the body lookups. A change to one overload belongs in the
// other too.
void PhysicsEventCallback::SendTriggerMessage(const MessageIdentifier& message, const TriggerPair& pair)
{
    Send(*pair.triggerObject, message, *pair.other);
    Send(*pair.otherBody, message, *pair.trigger);
    if (pair.otherObject != pair.otherBody && pair.other->GetIsTrigger())
        Send(*pair.otherObject, message, *pair.trigger);
    if (pair.triggerBody != pair.triggerObject)
        Send(*pair.triggerBody, message, *pair.other);
}

void PhysicsEventCallback::DispatchTriggerEnterExit()
{
    for (const TriggerReport& report : m_TriggerReports)
    {
        // KeyOf builds the key from the current shapes. A collider that has none by now gets
        // neither enter nor exit.
        if (report.trigger == nullptr || report.other == nullptr || report.trigger->GetShape() == nullptr || report.other->GetShape() == nullptr)
            continue;
        const PairKey key = KeyOf(*report.trigger, *report.other);
        if (report.status == PxPairFlag::eNOTIFY_TOUCH_FOUND)
        {
            TriggerSet& set = WantsStay(*report.trigger, *report.other) ? m_Stay : m_Silent;
            // Recorded before the message goes out, so a handler that drops the collider's pairs
            // finds this one as well.
            set.Put(key, TriggerPair(false, *report.trigger, *report.other));
            SendTriggerMessage(kEnterTrigger, *report.trigger, *report.other);
        }
        else if (report.status == PxPairFlag::eNOTIFY_TOUCH_LOST)
        {
            // Both sets are searched because a promoted pair has a record in each.
            for (TriggerSet* set : {&m_Stay, &m_Silent})
            {
                PairSet::iterator it = set->pairs.find(key);
                if (it != set->pairs.end() && !it->second.removed)
                    set->MarkRemoved(it);
            }
            // Sent whether or not a live record was found: for a deleted shape, onTrigger has
            // already marked the pair before this report is reached.
            SendTriggerMessage(kExitTrigger, *report.trigger, *report.other);
        }
    }
    m_TriggerReports.clear();
}

void PhysicsEventCallback::DispatchTriggerStay()
{
    // The walk goes through the pairs of the step's start: a pair a handler adds (a script that
    // takes stay messages joining) hears from the next step on, one it drops is skipped.
    if (m_Stay.orderStale)
        m_Stay.MakeOrder();
    // The colliders and game objects a few pairs ahead are fetched while this pair's messages go
    // out, and the component lists of the nearer ones once their colliders are found the same:
    // each pair's objects lie elsewhere in memory, and a large set would otherwise wait for every
    // one of them in turn. (No object is destroyed while the messages go out.)
    const size_t kAhead = 8, kNear = 4;
    // The size is read again after every pair: a handler that empties the sets (a scene reset)
    // ends the walk.
    for (size_t i = 0; i < m_Stay.order.size(); ++i)
    {
        if (i + kAhead < m_Stay.order.size())
        {
            // With i = 0, entry 8 is fetched here and entry 4 below. This stage only hands
            // addresses to the prefetch, which doesn't fault on a bad one, so no check is needed
            // yet.
            const TriggerPair& ahead = m_Stay.order[i + kAhead].pair;
            for (const void* object : {(const void*)ahead.trigger, (const void*)ahead.other, (const void*)ahead.triggerObject,
                                       (const void*)ahead.otherBody})
            {
                __builtin_prefetch(object);
                __builtin_prefetch(static_cast<const char*>(object) + 64);
            }
        }
        if (i + kNear < m_Stay.order.size())
        {
            const StayEntry& near = m_Stay.order[i + kNear];
            // PrefetchComponents is a real call on the object, unlike the hints above, so the pair
            // must be unremoved and its shapes unchanged first. The removed flag is tested before
            // the colliders are touched.
            if (!near.pair.removed && near.pair.trigger->GetShape() == near.triggerShape && near.pair.other->GetShape() == near.otherShape)
            {
                near.pair.triggerObject->PrefetchComponents();
                near.pair.otherBody->PrefetchComponents();
            }
        }
        StayEntry& entry = m_Stay.order[i];
        if (entry.pair.removed)
            continue;
        // A collider whose shape was replaced since the pair was found no longer stands for this
        // pair, so the pair is retired without a message.
        if (entry.pair.trigger->GetShape() == entry.triggerShape && entry.pair.other->GetShape() == entry.otherShape)
        {
            // A copy: a handler may overwrite the entry or empty the order between the messages.
            const TriggerPair pair = entry.pair;
            SendTriggerMessage(kStayTrigger, pair);
        }
        else
        {
            // Does the work of MarkRemoved through the record pointer, without a search in the
            // map. Copy, record and removal list must all be updated, or Purge would miss the
            // pair.
            entry.pair.removed = true;
            entry.record->second.removed = true;
            m_Stay.removals.push_back(entry.record->first);
        }
    }
}

void PhysicsEventCallback::DispatchContacts()
{
    struct Kind
    {
        int flag;
        const MessageIdentifier* message;
    };
    const Kind kinds[] = {{PxPairFlag::eNOTIFY_TOUCH_FOUND, &kEnterContact},
                          {PxPairFlag::eNOTIFY_TOUCH_LOST, &kExitContact},
                          {PxPairFlag::eNOTIFY_TOUCH_PERSISTS, &kStayContact}};
    // Goes report by report, and within a report by kind in the order of the table, then side 0
    // before side 1. A report with both the found and the persists bit sends enter to both sides
    // before stay.
    for (CollisionReport& report : m_CollisionReports)
    {
        for (const Kind& kind : kinds)
        {
            if (!(report.flags & kind.flag))
                continue;
            for (uint8_t side = 0; side < 2; ++side)
            {
                Rigidbody* body = side == 0 ? report.body0 : report.body1;
                Collider* collider = side == 0 ? report.collider0 : report.collider1;
                // The body's object is preferred and the collider's is the fallback; a side with
                // neither is passed over.
                GameObject* receiver = body != nullptr ? body->GetGameObjectPtr() : collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
                if (receiver == nullptr)
                    continue;
                // Both sides are sent the same report, so the side has to be set before each
                // message. The pointer is good only while the message is handled, as the buffer is
                // emptied at the end.
                report.receiverSide = side;
                MessageData data;
                data.type = kMessageParameterCollision;
                data.pointer = &report;
                receiver->SendMessageAny(*kind.message, data);
            }
        }
    }
    m_CollisionReports.clear();
}

namespace
{
// Null for a joint that is gone, has no game object or sits on an inactive one.
Joint* ActiveJoint(int instanceID)
{
    Joint* joint = PPtr<Joint>::FromInstanceID(instanceID);
    return joint != nullptr && joint->GetGameObjectPtr() != nullptr && joint->GetGameObject().IsActive() ? joint : nullptr;
}
}  // namespace

void PhysicsEventCallback::DispatchJointBreaks()
{
    // Every force is read before any handler runs (a handler may change other joints).
    for (int id : m_BrokenJoints)
        if (Joint* joint = ActiveJoint(id))
        {
            // With no kit joint there are no forces to read, and the stored break force stays as
            // it was.
            if (joint->GetKitJoint() == nullptr)
                continue;
            Vector3f force, torque;
            joint->GetCurrentForces(force, torque);
            joint->SetBreakForceMagnitude(Magnitude(force));
        }
    for (int id : m_BrokenJoints)
    {
        // Looked up afresh, because the handler of an earlier joint may have destroyed or
        // deactivated this one.
        if (Joint* joint = ActiveJoint(id))
        {
            MessageData data;
            data.type = kMessageParameterFloat;
            data.floatValue = joint->GetBreakForceMagnitude();
            joint->GetGameObject().SendMessageAny(kJointBreak, data);
        }
        // Looked up once more, as the joint's own handler may have destroyed it. Activity isn't
        // asked for here: a broken joint on an inactive object gets no message but is destroyed
        // all the same. An id listed twice finds nothing the second time.
        Joint* joint = PPtr<Joint>::FromInstanceID(id);
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr)
        {
            // The joint goes at once, whatever the handlers asked of other objects.
            const bool disabled = GetDisableImmediateDestruction();
            // The setting is global to the caller's context, so the value found is put back after
            // the destruction.
            SetDisableImmediateDestruction(false);
            DestroyObjectHighLevel(joint);
            SetDisableImmediateDestruction(disabled);
        }
    }
    m_BrokenJoints.clear();
}

void PhysicsEventCallback::PurgeRemovedTriggerPairs()
{
    m_Stay.Purge();
    m_Silent.Purge();
}

// Ends the collider's pairs in both sets without exit messages. The records stay until the purge,
// so this may be called from a handler during the stay walk.
void PhysicsEventCallback::DropPairsOf(const Collider& collider)
{
    std::vector<PairKey, stl_allocator<PairKey, kMemTempAlloc> > keys;
    for (TriggerSet* set : {&m_Stay, &m_Silent})
    {
        keys.clear();
        set->KeysOf(collider, keys);
        for (const PairKey& key : keys)
        {
            PairSet::iterator it = set->pairs.find(key);
            if (it != set->pairs.end() && !it->second.removed)
                set->MarkRemoved(it);
        }
    }
}

// A pair already removed (its exit sent, or dropped) stays where it is: promoted, it would hear
// stay messages after its exit.
void PhysicsEventCallback::PromotePairsOf(const Collider& collider)
{
    // The silent record is not taken out, so the pair is in both sets from here on; exit, drop and
    // the live count allow for that. The pair is built anew from its colliders, which also
    // refreshes the stored objects and bodies.
    std::vector<PairKey, stl_allocator<PairKey, kMemTempAlloc> > keys;
    m_Silent.KeysOf(collider, keys);
    for (const PairKey& key : keys)
    {
        PairSet::const_iterator it = m_Silent.pairs.find(key);
        if (it != m_Silent.pairs.end() && !it->second.removed)
            m_Stay.Put(key, TriggerPair(false, *it->second.trigger, *it->second.other));
    }
}

// Reads the shapes in batches of 16: 40 shapes take starts 0, 16 and 32, the last giving 8. The
// count is read once, so the callback must not add or remove shapes of this actor. A body without
// an actor has nothing to visit, and shapes without a collider are passed over.
template<class Each>
void PhysicsEventCallback::ForEachColliderOf(const Rigidbody& body, Each each)
{
    PxRigidDynamic* actor = body.GetActor();
    if (actor == nullptr)
        return;
    PxShape* batch[16];
    const PxU32 count = actor->getNbShapes();
    for (PxU32 start = 0; start < count; start += 16)
    {
        const PxU32 n = actor->getShapes(batch, 16, start);
        for (PxU32 i = 0; i < n; ++i)
            if (const Collider* collider = static_cast<const Collider*>(batch[i]->userData))
                each(*collider);
    }
}

void PhysicsEventCallback::DropTriggerPairsOfCollider(const Collider& collider) { DropPairsOf(collider); }

void PhysicsEventCallback::DropTriggerPairsOfBody(const Rigidbody& body)
{
    ForEachColliderOf(body, [this](const Collider& collider) { DropPairsOf(collider); });
}

void PhysicsEventCallback::PromoteTriggerPairsOfCollider(const Collider& collider) { PromotePairsOf(collider); }

void PhysicsEventCallback::PromoteTriggerPairsOfBody(const Rigidbody& body)
{
    ForEachColliderOf(body, [this](const Collider& collider) { PromotePairsOf(collider); });
}

// Also discards reports not yet dispatched. Called from a stay handler, it empties the order,
// which ends the walk at its next size check.
void PhysicsEventCallback::Clear()
{
    m_TriggerReports.clear();
    m_CollisionReports.clear();
    m_BrokenJoints.clear();
    m_Stay.Clear();
    m_Silent.Clear();
}

// Pairs marked removed are included until the purge, and a promoted pair counts in both figures.
size_t PhysicsEventCallback::GetStayPairCount() const { return m_Stay.pairs.size(); }
size_t PhysicsEventCallback::GetSilentPairCount() const { return m_Silent.pairs.size(); }

size_t PhysicsEventCallback::GetLivePairCount() const
{
    size_t live = 0;
    for (const PairSet::value_type& entry : m_Stay.pairs)
        live += !entry.second.removed;
    for (const PairSet::value_type& entry : m_Silent.pairs)
    {
        if (entry.second.removed)
            continue;
        const PairSet::const_iterator stay = m_Stay.pairs.find(entry.first);
        // A silent pair adds one only if m_Stay has no live record under its key. With two live
        // stay pairs and two live silent ones, one of them promoted, the result is 2 + 1 = 3.
        live += stay == m_Stay.pairs.end() || stay->second.removed;
    }
    return live;
}
