#include "Physics/PhysicsEvents.h"

#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "GameManagers/GameObjectUtility.h"
#include "Physics/Collider.h"
#include "Physics/Joint.h"
#include "Physics/Rigidbody.h"

namespace
{
const uint32_t kSupportsTriggerStay = 0x200;

Vector3f FromKitVector(const PxVec3& v) { return Vector3f(v.x, v.y, v.z); }

Vector3f LinearVelocityOf(PxRigidActor* actor)
{
    if (actor == nullptr || actor->getType() != PxActorType::eRIGID_DYNAMIC)
        return Vector3f::zero;
    return FromKitVector(static_cast<PxRigidDynamic*>(actor)->getLinearVelocity());
}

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

void Send(GameObject& receiver, const MessageIdentifier& message, Collider& argument)
{
    MessageData data;
    data.type = Collider::GetClassIDStatic();
    data.pointer = &argument;
    receiver.SendMessageAny(message, data);
}
}  // namespace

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
    if (header.flags & (PxContactPairHeaderFlag::eDELETED_ACTOR_0 | PxContactPairHeaderFlag::eDELETED_ACTOR_1))
        return;
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxContactPair& pair = pairs[i];
        if (pair.flags & (PxContactPairFlag::eREMOVED_SHAPE_0 | PxContactPairFlag::eREMOVED_SHAPE_1))
            continue;
        m_CollisionReports.emplace_back();
        CollisionReport& report = m_CollisionReports.back();
        report.flags = (int)pair.events;
        report.receiverSide = 0;
        report.body0 = static_cast<Rigidbody*>(header.actors[0]->userData);
        report.body1 = static_cast<Rigidbody*>(header.actors[1]->userData);
        report.collider0 = static_cast<Collider*>(pair.shapes[0]->userData);
        report.collider1 = static_cast<Collider*>(pair.shapes[1]->userData);
        report.impulse = Vector3f::zero;
        report.relativeVelocity = LinearVelocityOf(header.actors[0]) - LinearVelocityOf(header.actors[1]);
        if (pair.contactCount == 0)
            continue;
        PxContactPairPoint points[kMaxContactsPerPair];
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

void PhysicsEventCallback::onTrigger(PxTriggerPair* pairs, PxU32 count)
{
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxTriggerPair& pair = pairs[i];
        if (pair.flags & (PxTriggerPairFlag::eDELETED_SHAPE_TRIGGER | PxTriggerPairFlag::eDELETED_SHAPE_OTHER))
        {
            // A known pair whose shape went away reports with the colliders it stored.
            const PairKey key(pair.triggerShape, pair.otherShape);
            bool recorded = false;
            for (TriggerSet* set : {&m_Stay, &m_Silent})
            {
                PairSet::iterator it = set->pairs.find(key);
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

void PhysicsEventCallback::TriggerSet::MarkRemoved(PairSet::iterator it)
{
    it->second.removed = true;
    removals.push_back(it->first);
}

void PhysicsEventCallback::TriggerSet::Purge()
{
    for (const PairKey& key : removals)
    {
        PairSet::iterator it = pairs.find(key);
        if (it != pairs.end() && it->second.removed)
            pairs.erase(it);
    }
    removals.clear();
}

void PhysicsEventCallback::SendTriggerMessage(const MessageIdentifier& message, Collider& a, Collider& b)
{
    GameObject& aObject = a.GetGameObject();
    GameObject& bObject = b.GetGameObject();
    GameObject& bBody = BodyObjectOf(b);
    GameObject& aBody = BodyObjectOf(a);
    Send(aObject, message, b);
    Send(bBody, message, a);
    if (&bObject != &bBody && b.GetIsTrigger())
        Send(bObject, message, a);
    if (&aBody != &aObject)
        Send(aBody, message, b);
}

void PhysicsEventCallback::DispatchTriggerEnterExit()
{
    for (const TriggerReport& report : m_TriggerReports)
    {
        if (report.trigger == nullptr || report.other == nullptr || report.trigger->GetShape() == nullptr || report.other->GetShape() == nullptr)
            continue;
        const PairKey key(report.trigger->GetShape(), report.other->GetShape());
        if (report.status == PxPairFlag::eNOTIFY_TOUCH_FOUND)
        {
            TriggerSet& set = WantsStay(*report.trigger, *report.other) ? m_Stay : m_Silent;
            set.pairs[key] = TriggerPair{false, report.trigger, report.other};
            SendTriggerMessage(kEnterTrigger, *report.trigger, *report.other);
        }
        else if (report.status == PxPairFlag::eNOTIFY_TOUCH_LOST)
        {
            for (TriggerSet* set : {&m_Stay, &m_Silent})
            {
                PairSet::iterator it = set->pairs.find(key);
                if (it != set->pairs.end() && !it->second.removed)
                    set->MarkRemoved(it);
            }
            SendTriggerMessage(kExitTrigger, *report.trigger, *report.other);
        }
    }
    m_TriggerReports.clear();
}

void PhysicsEventCallback::DispatchTriggerStay()
{
    for (PairSet::iterator it = m_Stay.pairs.begin(); it != m_Stay.pairs.end(); ++it)
    {
        TriggerPair& pair = it->second;
        if (pair.removed)
            continue;
        if (pair.trigger->GetShape() == it->first.first && pair.other->GetShape() == it->first.second)
            SendTriggerMessage(kStayTrigger, *pair.trigger, *pair.other);
        else
            m_Stay.MarkRemoved(it);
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
                GameObject* receiver = body != nullptr ? body->GetGameObjectPtr() : collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
                if (receiver == nullptr)
                    continue;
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
            if (joint->GetKitJoint() == nullptr)
                continue;
            Vector3f force, torque;
            joint->GetCurrentForces(force, torque);
            joint->SetBreakForceMagnitude(Magnitude(force));
        }
    for (int id : m_BrokenJoints)
    {
        if (Joint* joint = ActiveJoint(id))
        {
            MessageData data;
            data.type = kMessageParameterFloat;
            data.floatValue = joint->GetBreakForceMagnitude();
            joint->GetGameObject().SendMessageAny(kJointBreak, data);
        }
        Joint* joint = PPtr<Joint>::FromInstanceID(id);
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr)
        {
            // The joint goes at once, whatever the handlers asked of other objects.
            const bool disabled = GetDisableImmediateDestruction();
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

template<class Predicate>
void PhysicsEventCallback::DropPairs(Predicate involves)
{
    for (TriggerSet* set : {&m_Stay, &m_Silent})
        for (PairSet::iterator it = set->pairs.begin(); it != set->pairs.end(); ++it)
            if (!it->second.removed && (involves(*it->second.trigger) || involves(*it->second.other)))
                set->MarkRemoved(it);
}

template<class Predicate>
void PhysicsEventCallback::PromotePairs(Predicate involves)
{
    for (PairSet::iterator it = m_Silent.pairs.begin(); it != m_Silent.pairs.end(); ++it)
        if (involves(*it->second.trigger) || involves(*it->second.other))
            m_Stay.pairs[it->first] = TriggerPair{false, it->second.trigger, it->second.other};
}

void PhysicsEventCallback::DropTriggerPairsOfCollider(const Collider& collider)
{
    DropPairs([&](Collider& c) { return &c == &collider; });
}

void PhysicsEventCallback::DropTriggerPairsOfBody(const Rigidbody& body)
{
    DropPairs([&](Collider& c) { return c.GetRigidbody() == &body; });
}

void PhysicsEventCallback::PromoteTriggerPairsOfCollider(const Collider& collider)
{
    PromotePairs([&](Collider& c) { return &c == &collider; });
}

void PhysicsEventCallback::PromoteTriggerPairsOfBody(const Rigidbody& body)
{
    PromotePairs([&](Collider& c) { return c.GetRigidbody() == &body; });
}

void PhysicsEventCallback::Clear()
{
    m_TriggerReports.clear();
    m_CollisionReports.clear();
    m_BrokenJoints.clear();
    for (TriggerSet* set : {&m_Stay, &m_Silent})
    {
        set->pairs.clear();
        set->removals.clear();
    }
}

size_t PhysicsEventCallback::GetStayPairCount() const { return m_Stay.pairs.size(); }
size_t PhysicsEventCallback::GetSilentPairCount() const { return m_Silent.pairs.size(); }
