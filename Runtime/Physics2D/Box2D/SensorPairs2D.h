#pragma once
// The trigger pairs Box2D 2.4.1 never makes contacts for: it pairs two fixtures only when one of
// their bodies is dynamic, while a trigger also meets the colliders of kinematic and static bodies.
// Before each step the fat boxes of every awake kinematic body's fixtures are searched for fixtures
// of bodies that are not dynamic; pairs the contact filter keeps and whose shapes overlap
// (b2TestOverlap) begin and end in the contact pair table as contacts would.

#include "Foundation/Containers/DynamicArray.h"

#include <box2d/box2d.h>

class ContactPairTable2D;

class SensorPairs2D
{
public:
    void Update(b2World& world, ContactPairTable2D& table, b2ContactFilter& filter);
    // A fixture about to be destroyed ends its pairs (as Box2D ends the contacts of a fixture).
    void DestroyFixture(b2Fixture* fixture, ContactPairTable2D& table);
    void Clear() { m_Pairs.clear(); }
    size_t GetPairCount() const { return m_Pairs.size(); }

private:
    struct Pair
    {
        b2Fixture* a;
        b2Fixture* b;
        bool operator==(const Pair& o) const { return a == o.a && b == o.b; }
    };
    dynamic_array<Pair> m_Pairs{kMemPhysics2D};
};

SensorPairs2D* GetSensorPairs2D();
