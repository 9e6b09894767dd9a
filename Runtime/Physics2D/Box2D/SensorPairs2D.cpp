/*
 * Finds overlapping trigger pairs around awake kinematic bodies and reports only the changes to
 * the contact pair table. Update gathers this step's pairs, compares them with m_Pairs, ends those
 * that are gone, begins the new ones and stores the result for the next call. m_Pairs holds raw
 * fixture pointers that Update dereferences, so DestroyFixture has to run before a fixture is
 * freed.
 */
#include "Physics2D/Box2D/SensorPairs2D.h"

#include "Physics2D/ContactPairTable2D.h"

#include <algorithm>

namespace
{
bool NotDynamic(const b2Fixture* f) { return f->GetBody()->GetType() != b2_dynamicBody; }

// Both shapes' children against each other.
bool ShapesOverlap(b2Fixture* a, b2Fixture* b)
{
    const b2Shape* sa = a->GetShape();
    const b2Shape* sb = b->GetShape();
    for (int i = 0; i < sa->GetChildCount(); ++i)
        for (int j = 0; j < sb->GetChildCount(); ++j)
            if (b2TestOverlap(sa, i, sb, j, a->GetBody()->GetTransform(), b->GetBody()->GetTransform()))
                return true;
    return false;
}

struct Query : public b2QueryCallback
{
    b2Fixture* source = nullptr;
    b2ContactFilter* filter = nullptr;
    dynamic_array<b2Fixture*>* found = nullptr;
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (fixture->GetBody() == source->GetBody() || !NotDynamic(fixture) || !(fixture->IsSensor() || source->IsSensor()))
            return true;
        // A fixture with several children can be reported once per child, and each child of the
        // source runs its own query.
        if (std::find(found->begin(), found->end(), fixture) == found->end())
            found->push_back(fixture);
        // Returning true keeps the query going; false would stop it at this fixture.
        return true;
    }
};
}  // namespace

void SensorPairs2D::Update(b2World& world, ContactPairTable2D& table, b2ContactFilter& filter)
{
    // Fixtures of awake kinematic bodies are tested again; other pairs stay as they are.
    dynamic_array<Pair> current(kMemTempAlloc);
    dynamic_array<b2Fixture*> found(kMemTempAlloc);
    for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
    {
        // A disabled body has no broad-phase proxies, so GetAABB below would have no box to
        // return.
        if (body->GetType() != b2_kinematicBody || !body->IsAwake() || !body->IsEnabled())
            continue;
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        {
            found.clear();
            Query query;
            query.source = fixture;
            query.filter = &filter;
            query.found = &found;
            for (int child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
                world.QueryAABB(&query, fixture->GetAABB(child));
            for (b2Fixture* other : found)
            {
                // A kinematic pair is found from both sides: keep the first order only.
                if (other->GetBody()->GetType() == b2_kinematicBody && other->GetBody()->IsAwake() && other < fixture)
                    continue;
                // The query compares fattened boxes, so a hit is only a candidate until the shapes
                // themselves are tested.
                if (!filter.ShouldCollide(fixture, other) || !ShapesOverlap(fixture, other))
                    continue;
                current.push_back(Pair{fixture, other});
            }
        }
    }
    auto retested = [](const Pair& p) {
        auto moving = [](const b2Fixture* f) {
            return f->GetBody()->GetType() == b2_kinematicBody && f->GetBody()->IsAwake() && f->GetBody()->IsEnabled();
        };
        return moving(p.a) || moving(p.b);
    };
    // Both orders are compared because a pair can turn round: with B asleep, A's search stores (A,
    // B); once B wakes, the pointer test may keep (B, A) instead.
    auto known = [&](const Pair& p) {
        return std::find(m_Pairs.begin(), m_Pairs.end(), p) != m_Pairs.end() ||
               std::find(m_Pairs.begin(), m_Pairs.end(), Pair{p.b, p.a}) != m_Pairs.end();
    };
    // Surviving pairs keep their stored order, so EndPair later gets the fixtures in the order
    // BeginPair got them.
    dynamic_array<Pair> kept(kMemPhysics2D);
    for (const Pair& p : m_Pairs)
    {
        const bool stillThere = std::find(current.begin(), current.end(), p) != current.end() ||
                                std::find(current.begin(), current.end(), Pair{p.b, p.a}) != current.end();
        if (stillThere || !retested(p))
            kept.push_back(p);
        else
            table.EndPair(p.a, p.b);
    }
    // The lookup reads m_Pairs and not kept, so current must hold a pair only once, and the swap
    // has to wait until this loop is done.
    for (const Pair& p : current)
        if (!known(p))
        {
            table.BeginPair(p.a, p.b, true);
            kept.push_back(p);
        }
    m_Pairs.swap(kept);
}

void SensorPairs2D::DestroyFixture(b2Fixture* fixture, ContactPairTable2D& table)
{
    for (size_t i = 0; i < m_Pairs.size();)
    {
        if (m_Pairs[i].a == fixture || m_Pairs[i].b == fixture)
        {
            // Copied first, because erasing moves the next pair into this slot; for the same
            // reason i does not advance here.
            const Pair p = m_Pairs[i];
            m_Pairs.erase(m_Pairs.begin() + i);
            table.EndPair(p.a, p.b);
        }
        else
            ++i;
    }
}
