#include "Physics2D/ContactPairTable2D.h"

#include "Mono/CommonScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Physics2D/Box2D/Box2DBridge.h"
#include "Physics2D/Collider2D.h"
#include "Physics2D/Effector2D.h"
#include "Physics2D/Physics2DScriptingClasses.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/PhysicsManager2D.h"
#include "Physics2D/Rigidbody2D.h"

#include <algorithm>

namespace
{
Collider2D* const kDeletedCollider = reinterpret_cast<Collider2D*>(~uintptr_t(0));

bool IsLiveKey(const ContactPair2D& key) { return key.first != nullptr && key.first != kDeletedCollider; }

}  // namespace


namespace
{
bool IsLiveAndEnabled(Collider2D* collider)
{
    return collider != nullptr && collider->GetGameObjectPtr() != nullptr && collider->GetGameObject().IsActive() && collider->GetEnabled();
}

bool RigidbodyAwake(Rigidbody2D* body) { return body != nullptr && !body->IsSleeping(); }
}  // namespace

uint32_t HashContactPairIDs(int32_t firstID, int32_t secondID)
{
    uint32_t h = (uint32_t)firstID * 4097u + 0x7ED55D16u;
    h = ((uint32_t)secondID ^ (h >> 19) ^ h ^ 0xC761C23Cu) * 33u + 0x165667B1u;
    h = (h - 0x2C5D9B94u) ^ (h << 9);
    return h;
}

size_t ContactPairHash2D::operator()(const ContactPair2D& key) const
{
    if (!IsLiveKey(key))
        return 0;
    return HashContactPairIDs(key.first->GetInstanceID(), key.second->GetInstanceID());
}

ContactPair2D MakeContactPair2D(Collider2D* a, Collider2D* b)
{
    ContactPair2D key;
    if (b->GetInstanceID() < a->GetInstanceID())
        std::swap(a, b);
    key.first = a;
    key.second = b;
    return key;
}

void PrepareContactPairMap(ContactPairMap2D& map)
{
    map.set_empty_key(ContactPair2D());
    ContactPair2D deleted;
    deleted.first = deleted.second = kDeletedCollider;
    map.set_deleted_key(deleted);
}

ContactPairTable2D::ContactPairTable2D() : m_Pending(kMemPhysics2D) { PrepareContactPairMap(m_Pairs); }
ContactPairTable2D::~ContactPairTable2D() {}

const ContactPairRecord2D* ContactPairTable2D::Find(Collider2D* a, Collider2D* b) const
{
    if (a == nullptr || b == nullptr || m_Pairs.empty())
        return nullptr;
    auto it = m_Pairs.find(MakeContactPair2D(a, b));
    return it == m_Pairs.end() ? nullptr : &it->second;
}

void ContactPairTable2D::Begin(Collider2D* colliderA, Collider2D* colliderB, bool sensor, bool enabled)
{
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    const ContactPair2D key = MakeContactPair2D(colliderA, colliderB);
    auto it = m_Pairs.find(key);
    bool reentry = false;
    if (it != m_Pairs.end())
    {
        ContactPairRecord2D& existing = it->second;
        existing.enabled = enabled;
        if (existing.state == kContactPairEnter || existing.state == kContactPairStay)
        {
            ++existing.contactCount;
            return;
        }
        reentry = existing.state == kContactPairRecreated;
    }
    else
        it = m_Pairs.insert(std::make_pair(key, ContactPairRecord2D())).first;
    ContactPairRecord2D& record = it->second;
    const bool reported = reentry && record.reported;
    record = ContactPairRecord2D();
    record.rigidbodyA = colliderA->GetAttachedRigidbody(false);
    record.rigidbodyB = colliderB->GetAttachedRigidbody(false);
    record.colliderA = colliderA;
    record.colliderB = colliderB;
    record.reported = reported;
    record.enabled = enabled;
    record.contactCount = 1;
    record.state = reentry ? kContactPairStay : kContactPairEnter;
    record.isTrigger = sensor;
}

void ContactPairTable2D::End(Collider2D* colliderA, Collider2D* colliderB)
{
    if (colliderA == nullptr || colliderB == nullptr || m_Pairs.empty())
        return;
    auto it = m_Pairs.find(MakeContactPair2D(colliderA, colliderB));
    if (it == m_Pairs.end())
        return;
    ContactPairRecord2D& record = it->second;
    if (--record.contactCount > 0)
        return;
    if (IsLiveAndEnabled(colliderA) && IsLiveAndEnabled(colliderB))
    {
        if (record.state != kContactPairNone && record.state != kContactPairRecreated)
            record.state = record.reported ? kContactPairExit : kContactPairEnterExit;
    }
    else
        record.state = kContactPairNone;
}

void ContactPairTable2D::BeginContact(b2Contact* contact)
{
    Effector2D::BeginContact(contact);
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    Begin(GetFixtureCollider(a), GetFixtureCollider(b), a->IsSensor() || b->IsSensor(), contact->IsEnabled());
}

void ContactPairTable2D::EndContact(b2Contact* contact)
{
    Effector2D::EndContact(contact);
    SetContactPersistentDisable(contact, false);
    contact->SetEnabled(true);
    End(GetFixtureCollider(contact->GetFixtureA()), GetFixtureCollider(contact->GetFixtureB()));
}

void ContactPairTable2D::BeginPair(b2Fixture* fixtureA, b2Fixture* fixtureB, bool enabled)
{
    Effector2D::BeginPair(fixtureA, fixtureB);
    Begin(GetFixtureCollider(fixtureA), GetFixtureCollider(fixtureB), fixtureA->IsSensor() || fixtureB->IsSensor(), enabled);
}

void ContactPairTable2D::EndPair(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    Effector2D::EndPair(fixtureA, fixtureB);
    End(GetFixtureCollider(fixtureA), GetFixtureCollider(fixtureB));
}

void ContactPairTable2D::PreSolve(b2Contact* contact, const b2Manifold*)
{
    Collider2D* colliderA = GetFixtureCollider(contact->GetFixtureA());
    Collider2D* colliderB = GetFixtureCollider(contact->GetFixtureB());
    if (colliderA == nullptr || colliderB == nullptr || m_Pairs.empty())
        return;
    auto it = m_Pairs.find(MakeContactPair2D(colliderA, colliderB));
    if (it == m_Pairs.end())
        return;
    if (IsContactPersistentDisabled(contact))
        contact->SetEnabled(false);
    else
        Effector2D::PreSolve(contact);
    ContactPairRecord2D& record = it->second;
    record.enabled = contact->IsEnabled();
    if (record.state != kContactPairEnter && record.state != kContactPairStay && record.state != kContactPairRecreated)
        return;
    record.pointCount = contact->GetManifold()->pointCount;
    contact->GetWorldManifold(&record.worldManifold);
    const b2Vec2 p = record.worldManifold.points[0];
    const b2Vec2 relative = BodyPointVelocity(contact->GetFixtureB()->GetBody(), p) - BodyPointVelocity(contact->GetFixtureA()->GetBody(), p);
    record.relativeVelocity = Vector2f(relative.x, relative.y);
}

void ContactPairTable2D::InvalidateCollider(Collider2D* collider, ContactPairState state)
{
    for (auto& entry : m_Pairs)
        if ((entry.first.first == collider || entry.first.second == collider) && entry.second.state != kContactPairNone)
            entry.second.state = state;
    for (ContactPairRecord2D& record : m_Pending)
        if (record.colliderA == collider || record.colliderB == collider)
            record.state = kContactPairNone;
}

void ContactPairTable2D::RemoveCollider(Collider2D* collider)
{
    dynamic_array<ContactPair2D> doomed(kMemTempAlloc);
    for (const auto& entry : m_Pairs)
        if (entry.first.first == collider || entry.first.second == collider)
            doomed.push_back(entry.first);
    for (const ContactPair2D& key : doomed)
        m_Pairs.erase(key);
    for (ContactPairRecord2D& record : m_Pending)
        if (record.colliderA == collider || record.colliderB == collider)
            record.state = kContactPairNone;
}

void ContactPairTable2D::RemoveRigidbody(Rigidbody2D* rigidbody)
{
    dynamic_array<ContactPair2D> doomed(kMemTempAlloc);
    for (const auto& entry : m_Pairs)
        if (entry.second.rigidbodyA == rigidbody || entry.second.rigidbodyB == rigidbody)
            doomed.push_back(entry.first);
    for (const ContactPair2D& key : doomed)
        m_Pairs.erase(key);
    for (ContactPairRecord2D& record : m_Pending)
        if (record.rigidbodyA == rigidbody || record.rigidbodyB == rigidbody)
            record.state = kContactPairNone;
}

bool ContactPairTable2D::IsTouching(Collider2D* a, Collider2D* b) const
{
    if (a == b)
        return false;
    const ContactPairRecord2D* record = Find(a, b);
    return record != nullptr && record->enabled && (record->state == kContactPairEnter || record->state == kContactPairStay);
}

bool ContactPairTable2D::IsTouchingLayers(Collider2D* collider, uint32_t layerMask) const
{
    for (const auto& entry : m_Pairs)
    {
        const ContactPairRecord2D& record = entry.second;
        if (!record.enabled || (record.state != kContactPairEnter && record.state != kContactPairStay))
            continue;
        Collider2D* other = entry.first.first == collider ? entry.first.second : entry.first.second == collider ? entry.first.first : nullptr;
        if (other != nullptr && other->GetGameObjectPtr() != nullptr && (layerMask & other->GetGameObject().GetLayerMask()) != 0)
            return true;
    }
    return false;
}

void ContactPairTable2D::ReportContacts(bool changeStopsCallbacks)
{
    m_Pending.clear();
    dynamic_array<ContactPair2D> finished(kMemTempAlloc);
    for (auto& entry : m_Pairs)
    {
        ContactPairRecord2D& record = entry.second;
        if (record.state == kContactPairRecreated)
            record.state = kContactPairExit;
        switch (record.state)
        {
            case kContactPairNone:
                finished.push_back(entry.first);
                break;
            case kContactPairEnterExit:
                m_Pending.push_back(record);
                m_Pending.back().state = kContactPairEnter;
                m_Pending.push_back(record);
                m_Pending.back().state = kContactPairExit;
                finished.push_back(entry.first);
                break;
            case kContactPairExit:
                m_Pending.push_back(record);
                finished.push_back(entry.first);
                break;
            case kContactPairEnter:
            case kContactPairStay:
                record.reported = true;
                if (record.state == kContactPairEnter || RigidbodyAwake(record.rigidbodyA) || RigidbodyAwake(record.rigidbodyB))
                    m_Pending.push_back(record);
                record.state = kContactPairStay;
                break;
            default:
                break;
        }
    }
    for (const ContactPair2D& key : finished)
        m_Pairs.erase(key);
    // Handlers may add or remove pairs and mark pending records; the list is walked by index.
    for (size_t i = 0; i < m_Pending.size(); ++i)
        Deliver(m_Pending[i], changeStopsCallbacks);
    m_Pending.clear();
    m_Pending.shrink_to_fit();
}

void ContactPairTable2D::Deliver(ContactPairRecord2D& original, bool changeStopsCallbacks)
{
    const int state = original.state;
    if (state == kContactPairNone)
        return;
    Qorva::Component* recipients[4] = {
        original.rigidbodyA,
        original.rigidbodyA != nullptr && original.rigidbodyA->GetGameObjectPtr() == original.colliderA->GetGameObjectPtr() ? nullptr
                                                                                                                          : original.colliderA,
        original.rigidbodyB,
        original.rigidbodyB != nullptr && original.rigidbodyB->GetGameObjectPtr() == original.colliderB->GetGameObjectPtr() ? nullptr
                                                                                                                          : original.colliderB};
    const bool sideA[4] = {true, true, false, false};
    const MessageIdentifier* message;
    if (original.isTrigger)
        message = state == kContactPairEnter ? &kTriggerEnter2D : state == kContactPairExit ? &kTriggerExit2D : &kTriggerStay2D;
    else
        message = state == kContactPairEnter ? &kCollisionEnter2D : state == kContactPairExit ? &kCollisionExit2D : &kCollisionStay2D;
    // The pending list may grow while handlers run; the record is found again by its place.
    const size_t index = &original - m_Pending.data();
    for (int i = 0; i < 4; ++i)
    {
        if (recipients[i] == nullptr)
            continue;
        ContactPairRecord2D& record = m_Pending[index];
        if (changeStopsCallbacks && i > 0 && record.state == kContactPairNone)
            return;
        MessageData data;
        if (record.isTrigger)
        {
            data.type = kClassIDCollider2D;
            data.pointer = sideA[i] ? record.colliderB : record.colliderA;
        }
        else
        {
            record.receiverIsA = sideA[i];
            data.type = kMessageParameterCollision2D;
            data.pointer = &record;
        }
        recipients[i]->SendMessageAny(*message, data);
    }
}

MonoObject* ContactPairTable2D::CreateCollision2D(const ContactPairRecord2D& record)
{
    Physics2DScriptingClasses& classes = GetPhysics2DScriptingClasses();
    if (classes.collision2D == nullptr || classes.points == nullptr)
        return nullptr;
    const bool flip = record.receiverIsA;
    Rigidbody2D* rigidbody = flip ? record.rigidbodyB : record.rigidbodyA;
    Collider2D* collider = flip ? record.colliderB : record.colliderA;
    Collider2D* other = flip ? record.colliderA : record.colliderB;
    const float sign = flip ? -1.0f : 1.0f;
    Vector2f normal(sign * record.worldManifold.normal.x, sign * record.worldManifold.normal.y);
    Vector2f relative(sign * record.relativeVelocity.x, sign * record.relativeVelocity.y);
    MonoObject* collision = scripting_object_new(classes.collision2D);
    if (collision == nullptr)
        return nullptr;
    MonoObject* rigidbodyObject = rigidbody != nullptr ? Scripting::ScriptingWrapperFor(rigidbody) : nullptr;
    MonoObject* colliderObject = Scripting::ScriptingWrapperFor(collider);
    MonoObject* otherObject = Scripting::ScriptingWrapperFor(other);
    mono_field_set_value(collision, classes.rigidbody, rigidbodyObject);
    mono_field_set_value(collision, classes.collider, colliderObject);
    mono_field_set_value(collision, classes.otherCollider, otherObject);
    const int count = std::max(0, std::min<int>(record.pointCount, b2_maxManifoldPoints));
    MonoArray* points = scripting_array_new(classes.vector2, sizeof(Vector2f), (size_t)count);
    if (points != nullptr)
        for (int i = 0; i < count; ++i)
        {
            const Vector2f p(record.worldManifold.points[i].x, record.worldManifold.points[i].y);
            *static_cast<Vector2f*>(scripting_array_element_address(points, (size_t)i, sizeof(Vector2f))) = p;
        }
    mono_field_set_value(collision, classes.points, points);
    mono_field_set_value(collision, classes.normal, &normal);
    mono_field_set_value(collision, classes.relativeVelocity, &relative);
    bool enabled = record.enabled;
    mono_field_set_value(collision, classes.enabled, &enabled);
    return collision;
}

bool Physics2DContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    if (fixtureA->GetBody()->GetType() != b2_dynamicBody && fixtureB->GetBody()->GetType() != b2_dynamicBody && !fixtureA->IsSensor() &&
        !fixtureB->IsSensor())
        return false;
    Collider2D* a = GetFixtureCollider(fixtureA);
    Collider2D* b = GetFixtureCollider(fixtureB);
    if (a == nullptr || b == nullptr || !a->GetEnabled() || !b->GetEnabled())
        return false;
    // A collider driven by an effector whose mask is on takes the masks instead of the layer matrix.
    if (Effector2D::UsesColliderMask(*a) || Effector2D::UsesColliderMask(*b))
    {
        if (!Effector2D::AllowContact(*a, *b))
            return false;
    }
    else if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        if (a->GetGameObjectPtr() != nullptr && b->GetGameObjectPtr() != nullptr &&
            settings->GetIgnoreLayerCollision(a->GetGameObject().GetLayer(), b->GetGameObject().GetLayer()))
            return false;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager == nullptr || !manager->GetIgnoreCollision(a, b);
}
