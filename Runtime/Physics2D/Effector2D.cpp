#include "Physics2D/Effector2D.h"

#include "Objects/Transform/Transform.h"
#include "Physics2D/Box2D/Box2DBridge.h"
#include "Physics2D/Collider2D.h"
#include "Physics2D/PhysicsManager2D.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(Effector2D, "Effector2D", true, false)

Effector2D::Effector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Random(0), m_Contacts(kMemPhysics2D), m_UseColliderMask(true), m_ManagerNode(this)
{
}

Effector2D::~Effector2D() { m_ManagerNode.RemoveFromList(); }

void Effector2D::Reset()
{
    Super::Reset();
    m_UseColliderMask = true;
    m_ColliderMask.m_Bits = 0xFFFFFFFFu;
}

void Effector2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    const int bits = (int)mode;
    if (bits == 0 || (bits & 0x4) || (bits & 0x10))
        RefreshColliders();
}

void Effector2D::MainThreadCleanup()
{
    m_ManagerNode.RemoveFromList();
    Super::MainThreadCleanup();
}

void Effector2D::AddToManager()
{
    if (!KeepsContacts())
        return;
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->AddEffector(*this);
}

void Effector2D::RemoveFromManager()
{
    if (KeepsContacts())
        m_ManagerNode.RemoveFromList();
}

void Effector2D::SetUseColliderMask(bool use)
{
    m_UseColliderMask = use;
    RefreshColliders();
}

void Effector2D::SetColliderMask(uint32_t mask)
{
    m_ColliderMask.m_Bits = mask;
    RefreshColliders();
}

void Effector2D::RefreshColliders()
{
    if (GetGameObjectPtr() != nullptr)
    {
        GameObject& go = GetGameObject();
        for (int i = 0; i < go.GetComponentCount(); ++i)
        {
            Qorva::Component& component = go.GetComponentAtIndex(i);
            if (!component.IsDerivedFrom(kClassIDCollider2D))
                continue;
            Collider2D& collider = static_cast<Collider2D&>(component);
            if (collider.GetEnabled() && collider.GetUsedByEffector() && !collider.GetFixtures().empty())
                collider.Refilter();
        }
    }
    WakeContactBodies();
}

void Effector2D::WakeContactBodies()
{
    for (EffectorContact& record : m_Contacts)
        if (record.otherBody != nullptr)
            record.otherBody->SetAwake(true);
}

void Effector2D::SortContactsByBody()
{
    const auto before = [](const EffectorContact& a, const EffectorContact& b) {
        if (a.otherBody != b.otherBody)
            return std::less<b2Body*>()(a.otherBody, b.otherBody);
        return std::less<b2Fixture*>()(a.otherFixture, b.otherFixture);
    };
    // Between steps the list mostly stays as the last sort left it.
    if (!std::is_sorted(m_Contacts.begin(), m_Contacts.end(), before))
        std::sort(m_Contacts.begin(), m_Contacts.end(), before);
}

size_t Effector2D::FindBodyRunEnd(size_t i) const
{
    while (i + 1 < m_Contacts.size() && m_Contacts[i + 1].otherBody == m_Contacts[i].otherBody)
        ++i;
    return i;
}

bool Effector2D::MakeRecord(b2Fixture* effectorFixture, int32_t effectorChild, b2Fixture* otherFixture, int32_t otherChild, b2Contact* contact,
                            bool effectorIsA, EffectorContact& record, Effector2D*& effector)
{
    Collider2D* self = GetFixtureCollider(effectorFixture);
    Collider2D* other = GetFixtureCollider(otherFixture);
    if (self == nullptr || other == nullptr || !self->GetUsedByEffector() || self->GetEffector() == nullptr)
        return false;
    effector = self->GetEffector();
    record.effectorBody = self->GetBody();
    record.effectorCollider = self;
    record.effectorFixture = effectorFixture;
    record.effectorChildIndex = effectorChild;
    record.otherBody = other->GetBody();
    record.otherCollider = other;
    record.otherFixture = otherFixture;
    record.otherChildIndex = otherChild;
    record.contact = contact;
    record.effectorIsFixtureA = effectorIsA;
    return true;
}

void Effector2D::BeginContact(b2Contact* contact)
{
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    for (int side = 0; side < 2; ++side)
    {
        EffectorContact record;
        Effector2D* effector = nullptr;
        const bool effectorIsA = side == 0;
        if (!MakeRecord(effectorIsA ? a : b, effectorIsA ? contact->GetChildIndexA() : contact->GetChildIndexB(), effectorIsA ? b : a,
                        effectorIsA ? contact->GetChildIndexB() : contact->GetChildIndexA(), contact, effectorIsA, record, effector))
            continue;
        if (effector->KeepsContacts())
            effector->m_Contacts.push_back(record);
        if (effector->GetEnabled())
            effector->OnBeginContact(record);
    }
}

void Effector2D::PreSolve(b2Contact* contact)
{
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    for (int side = 0; side < 2; ++side)
    {
        EffectorContact record;
        Effector2D* effector = nullptr;
        const bool effectorIsA = side == 0;
        if (!MakeRecord(effectorIsA ? a : b, effectorIsA ? contact->GetChildIndexA() : contact->GetChildIndexB(), effectorIsA ? b : a,
                        effectorIsA ? contact->GetChildIndexB() : contact->GetChildIndexA(), contact, effectorIsA, record, effector))
            continue;
        if (effector->GetEnabled())
            effector->OnPreSolve(record);
    }
}

void Effector2D::RemoveRecord(b2Contact* contact, b2Fixture* a, b2Fixture* b)
{
    for (size_t i = 0; i < m_Contacts.size(); ++i)
    {
        const EffectorContact& record = m_Contacts[i];
        const bool match = contact != nullptr ? record.contact == contact
                                              : record.contact == nullptr && ((record.effectorFixture == a && record.otherFixture == b) ||
                                                                               (record.effectorFixture == b && record.otherFixture == a));
        if (!match)
            continue;
        m_Contacts[i] = m_Contacts.back();
        m_Contacts.pop_back();
        return;
    }
}

void Effector2D::EndContact(b2Contact* contact)
{
    for (b2Fixture* fixture : {contact->GetFixtureA(), contact->GetFixtureB()})
    {
        Collider2D* collider = GetFixtureCollider(fixture);
        if (collider != nullptr && collider->GetEffector() != nullptr)
            collider->GetEffector()->RemoveRecord(contact, nullptr, nullptr);
    }
}

void Effector2D::BeginPair(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    for (int side = 0; side < 2; ++side)
    {
        EffectorContact record;
        Effector2D* effector = nullptr;
        const bool effectorIsA = side == 0;
        if (!MakeRecord(effectorIsA ? fixtureA : fixtureB, 0, effectorIsA ? fixtureB : fixtureA, 0, nullptr, effectorIsA, record, effector))
            continue;
        if (effector->KeepsContacts())
            effector->m_Contacts.push_back(record);
        if (effector->GetEnabled())
            effector->OnBeginContact(record);
    }
}

void Effector2D::EndPair(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    for (b2Fixture* fixture : {fixtureA, fixtureB})
    {
        Collider2D* collider = GetFixtureCollider(fixture);
        if (collider != nullptr && collider->GetEffector() != nullptr)
            collider->GetEffector()->RemoveRecord(nullptr, fixtureA, fixtureB);
    }
}

bool Effector2D::UsesColliderMask(const Collider2D& collider)
{
    return collider.GetUsedByEffector() && collider.GetEffector() != nullptr && collider.GetEffector()->GetUseColliderMask();
}

bool Effector2D::MaskAllows(Collider2D& self, Collider2D& other)
{
    if (!self.GetUsedByEffector())
        return true;
    Effector2D* effector = self.GetEffector();
    if (effector == nullptr)
        return false;
    const int layer = other.GetGameObjectPtr() != nullptr ? other.GetGameObject().GetLayer() : 0;
    if ((effector->GetColliderMask() & (1u << (layer & 31))) == 0)
        return false;
    b2Body* body = other.GetBody();
    return body != nullptr && body->GetType() != b2_staticBody;
}

bool Effector2D::AllowContact(Collider2D& a, Collider2D& b)
{
    return a.GetEnabled() && b.GetEnabled() && MaskAllows(a, b) && MaskAllows(b, a);
}

float EffectorWorldAngle(GameObject& go)
{
    Transform* transform = go.QueryComponentTransform();
    return transform != nullptr ? QuaternionToZAngle(transform->GetRotation()) : 0.0f;
}
