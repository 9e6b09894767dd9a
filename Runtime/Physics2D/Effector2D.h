#pragma once
// Effector2D (class id 248, abstract): a behaviour that acts on the bodies whose colliders touch or
// overlap the colliders of its own game object that are marked as used by an effector. It keeps the
// current contacts of those colliders (copied records), a collider mask that replaces the layer
// matrix for their pairs when switched on, and its place in the manager's effector list, through
// which the fixed step runs its work after the world step.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Random/Rand.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Objects/GameObjects/Behaviour.h"

#include <box2d/box2d.h>

class Collider2D;

// One contact as one effector sees it. Pairs the world makes no contact for (found by the sensor
// pass) have no contact: they are told apart by their fixtures.
struct EffectorContact
{
    b2Body* effectorBody = nullptr;
    Collider2D* effectorCollider = nullptr;
    b2Fixture* effectorFixture = nullptr;
    int32_t effectorChildIndex = 0;
    b2Body* otherBody = nullptr;
    Collider2D* otherCollider = nullptr;
    b2Fixture* otherFixture = nullptr;
    int32_t otherChildIndex = 0;
    b2Contact* contact = nullptr;
    bool effectorIsFixtureA = true;
};

// The bit layout of the stored collider mask.
struct BitField2D
{
    uint32_t m_Bits = 0xFFFFFFFFu;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", 0x400001);
    }
};

class Effector2D : public Behaviour
{
    DECLARE_OBJECT_CLASS(Effector2D, Behaviour)
public:
    Effector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Effector2D() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    uint32_t CalculateSupportedMessages() override { return 0; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // --- virtual operations of the effectors ---
    virtual void OnBeginContact(EffectorContact&) {}
    virtual void OnPreSolve(EffectorContact&) {}
    virtual void UpdateEffector(float dt) = 0;
    virtual bool KeepsContacts() const = 0;
    virtual bool GetRequiresCollider() const { return true; }
    virtual bool GetDesignedForTrigger() const = 0;
    virtual bool GetDesignedForNonTrigger() const = 0;
    virtual void RefreshColliders();

    bool GetUseColliderMask() const { return m_UseColliderMask; }
    void SetUseColliderMask(bool use);
    uint32_t GetColliderMask() const { return m_ColliderMask.m_Bits; }
    void SetColliderMask(uint32_t mask);

    void WakeContactBodies();
    void SortContactsByBody();
    // The index of the last record of the run of records that share record i's other body.
    size_t FindBodyRunEnd(size_t i) const;

    dynamic_array<EffectorContact>& GetContacts() { return m_Contacts; }
    ListNode<Effector2D>& GetManagerNode() { return m_ManagerNode; }

    // The contact listener's and the sensor pass's hooks (both sides of the pair are offered).
    static void BeginContact(b2Contact* contact);
    static void PreSolve(b2Contact* contact);
    static void EndContact(b2Contact* contact);
    static void BeginPair(b2Fixture* fixtureA, b2Fixture* fixtureB);
    static void EndPair(b2Fixture* fixtureA, b2Fixture* fixtureB);
    // The contact filter's operations.
    static bool UsesColliderMask(const Collider2D& collider);
    static bool AllowContact(Collider2D& a, Collider2D& b);
    static bool MaskAllows(Collider2D& self, Collider2D& other);

protected:
    // The generator the area, buoyancy, point and surface effectors draw from (seed 0, never reseeded).
    Rand m_Random;

private:
    static bool MakeRecord(b2Fixture* effectorFixture, int32_t effectorChild, b2Fixture* otherFixture, int32_t otherChild, b2Contact* contact,
                           bool effectorIsA, EffectorContact& record, Effector2D*& effector);
    void RemoveRecord(b2Contact* contact, b2Fixture* a, b2Fixture* b);

    dynamic_array<EffectorContact> m_Contacts;
    bool m_UseColliderMask;
    BitField2D m_ColliderMask;
    ListNode<Effector2D> m_ManagerNode;
};

template<class TransferFunction>
void Effector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_UseColliderMask, "m_UseColliderMask", 0x1);
    transfer.Align();
    transfer.Transfer(m_ColliderMask, "m_ColliderMask", 0x1);
}

// The z twist of a transform's world rotation, in radians.
float EffectorWorldAngle(GameObject& go);
