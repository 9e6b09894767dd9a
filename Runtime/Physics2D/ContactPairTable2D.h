#pragma once
// ContactPairTable2D: the 2D world's contact listener. It keeps one entry per pair of touching
// colliders (however many Box2D contacts join them), moves the entry through its states as contacts
// begin, are solved and end, and after each step turns the states into the collision and trigger
// messages.

#include "Foundation/Containers/DenseHashMap.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Math/Vector2.h"

#include <box2d/box2d.h>

class Collider2D;
class Rigidbody2D;
struct MonoObject;

enum ContactPairState
{
    kContactPairNone = 0,
    kContactPairEnter = 1,
    kContactPairExit = 2,
    kContactPairEnterExit = 3,
    kContactPairStay = 4,
    kContactPairRecreated = 5
};

// The key: the collider with the lower instance id first.
struct ContactPair2D
{
    Collider2D* first = nullptr;
    Collider2D* second = nullptr;
    bool operator==(const ContactPair2D& o) const { return first == o.first && second == o.second; }
};

ContactPair2D MakeContactPair2D(Collider2D* a, Collider2D* b);
// The pair hash on the two instance ids (unsigned 32-bit arithmetic).
uint32_t HashContactPairIDs(int32_t firstID, int32_t secondID);
struct ContactPairHash2D
{
    size_t operator()(const ContactPair2D& key) const;
};

struct ContactPairRecord2D
{
    Rigidbody2D* rigidbodyA = nullptr;
    Rigidbody2D* rigidbodyB = nullptr;
    Collider2D* colliderA = nullptr;
    Collider2D* colliderB = nullptr;
    int32_t pointCount = 0;
    int32_t contactCount = 0;
    b2WorldManifold worldManifold = {};
    Vector2f relativeVelocity;
    int32_t state = kContactPairNone;
    bool receiverIsA = false;
    bool isTrigger = false;
    bool reported = false;
    bool enabled = false;
};

typedef DenseHashMap<ContactPair2D, ContactPairRecord2D, ContactPairHash2D> ContactPairMap2D;
// The empty and deleted keys of the pair maps.
void PrepareContactPairMap(ContactPairMap2D& map);

class ContactPairTable2D : public b2ContactListener
{
public:
    ContactPairTable2D();
    ~ContactPairTable2D() override;

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact*, const b2ContactImpulse*) override {}

    // The same transitions for a pair the world does not make contacts for (trigger pairs of two
    // bodies that are not dynamic, found by the sensor pass): fixture A's collider first.
    void BeginPair(b2Fixture* fixtureA, b2Fixture* fixtureB, bool enabled);
    void EndPair(b2Fixture* fixtureA, b2Fixture* fixtureB);

    void InvalidateCollider(Collider2D* collider, ContactPairState state);
    void RemoveCollider(Collider2D* collider);
    void RemoveRigidbody(Rigidbody2D* rigidbody);
    bool IsTouching(Collider2D* a, Collider2D* b) const;
    bool IsTouchingLayers(Collider2D* collider, uint32_t layerMask) const;

    // The messages of this step; with changeStopsCallbacks a record whose colliders a handler
    // changed stops being delivered.
    void ReportContacts(bool changeStopsCallbacks);
    // The managed Collision2D of a record being delivered.
    MonoObject* CreateCollision2D(const ContactPairRecord2D& record);

    const ContactPairMap2D& GetPairs() const { return m_Pairs; }
    const ContactPairRecord2D* Find(Collider2D* a, Collider2D* b) const;

private:
    void Begin(Collider2D* colliderA, Collider2D* colliderB, bool sensor, bool enabled);
    void End(Collider2D* colliderA, Collider2D* colliderB);
    void Deliver(ContactPairRecord2D& record, bool changeStopsCallbacks);

    ContactPairMap2D m_Pairs;
    dynamic_array<ContactPairRecord2D> m_Pending;
};

// The world's contact filter: layers through the settings' matrix, ignored pairs, enabled colliders
// and the rule that two bodies that are not dynamic meet only through a trigger.
class Physics2DContactFilter : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};
