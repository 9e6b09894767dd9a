#include "Physics2D/Box2D/Box2DBridge.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

Physics2DSolverValues gPhysics2DSolver;

namespace
{
const float kMinMass = 0.0001f, kMaxMass = 1000000.0f;

// The contacts kept disabled until they end; few at a time, so a plain list.
dynamic_array<const b2Contact*>& PersistentDisabled()
{
    static dynamic_array<const b2Contact*> contacts(kMemPhysics2D);
    return contacts;
}

bool IsFiniteInertia(float inertia) { return std::isfinite(inertia) && inertia > 0.0f; }
}  // namespace

void WriteLibrarySolverTunables(const Physics2DSolverValues& values)
{
    b2_solverTunables.maxLinearCorrection = values.maxLinearCorrection;
    b2_solverTunables.maxAngularCorrection = values.maxAngularCorrection;
    b2_solverTunables.maxTranslation = values.maxTranslation;
    b2_solverTunables.maxTranslationSquared = values.maxTranslationSquared;
    b2_solverTunables.maxRotation = values.maxRotation;
    b2_solverTunables.maxRotationSquared = values.maxRotationSquared;
    b2_solverTunables.baumgarte = values.baumgarte;
    b2_solverTunables.toiBaumgarte = values.toiBaumgarte;
    b2_solverTunables.timeToSleep = values.timeToSleep;
    b2_solverTunables.linearSleepTolerance = values.linearSleepTolerance;
    b2_solverTunables.angularSleepTolerance = values.angularSleepTolerance;
}

void ApplySolverValuesToWorld(b2World& world)
{
    for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            fixture->SetRestitutionThreshold(gPhysics2DSolver.velocityThreshold);
}

void ResetMassData(b2Body& body)
{
    Rigidbody2D* rigidbody = GetBodyRigidbody(&body);
    if (body.GetType() != b2_dynamicBody || rigidbody == nullptr)
        return;
    float mass = 0.0f, inertia = 0.0f;
    b2Vec2 weighted(0.0f, 0.0f);
    for (b2Fixture* fixture = body.GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        FixtureRecord2D* record = GetFixtureRecord(fixture);
        if (record == nullptr || record->density == 0.0f || fixture->IsSensor())
            continue;
        b2MassData data;
        fixture->GetShape()->ComputeMass(&data, record->density);
        b2MassData unit;
        fixture->GetShape()->ComputeMass(&unit, 1.0f);
        record->massData = data;
        record->area = unit.mass;
        mass += data.mass;
        weighted += data.mass * data.center;
        inertia += data.I;
    }
    b2Vec2 centre(0.0f, 0.0f);
    if (mass > 0.0f)
        centre = (1.0f / mass) * weighted;
    else
        mass = 1.0f;
    if (rigidbody->GetUseAutoMass())
        rigidbody->StoreAutoMass(std::min(std::max(mass, kMinMass), kMaxMass));
    const float bodyMass = rigidbody->GetMass();
    float centreInertia = 0.0f;
    if (!body.IsFixedRotation())
    {
        const float shifted = inertia - mass * b2Dot(centre, centre);
        if (inertia > 0.0f && IsFiniteInertia(shifted))
            centreInertia = rigidbody->HasCustomInertia() ? rigidbody->GetCustomInertia() : (bodyMass / mass) * shifted;
        else
            centreInertia = rigidbody->HasCustomInertia() ? rigidbody->GetCustomInertia() : 1.0f;
        // A scaled inertia that overflowed or vanished counts as none.
        if (!IsFiniteInertia(centreInertia))
            centreInertia = 1.0f;
    }
    if (rigidbody->HasCustomCenterOfMass())
        centre = b2Vec2(rigidbody->GetCustomCenterOfMass().x, rigidbody->GetCustomCenterOfMass().y);
    // Box2D takes the inertia about the body origin and takes mass x |centre|^2 back off it, which must
    // leave a positive inertia (it asserts so). A centre whose arm overflows is not kept; one so far out
    // that the inertia about it is lost in single precision gets the least inertia that survives.
    float arm = bodyMass * b2Dot(centre, centre);
    if (!std::isfinite(arm))
    {
        centre = b2Vec2(0.0f, 0.0f);
        arm = 0.0f;
    }
    b2MassData data;
    data.mass = bodyMass;
    data.center = centre;
    data.I = 0.0f;
    if (!body.IsFixedRotation())
    {
        data.I = centreInertia + arm;
        if (!std::isfinite(data.I) || !(data.I - arm > 0.0f))
            data.I = std::nextafter(arm, b2_maxFloat);
    }
    body.SetMassData(&data);
    rigidbody->UpdateConstraints(false);
}

void SetContactPersistentDisable(b2Contact* contact, bool disable)
{
    dynamic_array<const b2Contact*>& contacts = PersistentDisabled();
    auto it = std::find(contacts.begin(), contacts.end(), contact);
    if (disable && it == contacts.end())
        contacts.push_back(contact);
    else if (!disable && it != contacts.end())
        contacts.erase(it);
}

bool IsContactPersistentDisabled(const b2Contact* contact)
{
    const dynamic_array<const b2Contact*>& contacts = PersistentDisabled();
    return !contacts.empty() && std::find(contacts.begin(), contacts.end(), contact) != contacts.end();
}

float JointReactionTorque(const b2Joint& joint, float inverseStep)
{
    if (joint.GetType() != e_revoluteJoint)
        return joint.GetReactionTorque(inverseStep);
    // Without a motor impulse the total is the limit's share exactly.
    const b2RevoluteJoint& hinge = static_cast<const b2RevoluteJoint&>(joint);
    return hinge.GetReactionTorque(inverseStep) - hinge.GetMotorTorque(inverseStep);
}

void BuildTwoSidedChain(const b2Vec2* points, int count, b2ChainShape& forward, b2ChainShape& backward)
{
    dynamic_array<b2Vec2> reversed(kMemTempAlloc);
    reversed.assign(points, points + count);
    std::reverse(reversed.begin(), reversed.end());
    // An open strip has no neighbours past its ends, but a chain always names ghost vertices there and
    // hands the regions around an end to the ghost edge when the body lies within that edge's reach.
    // Each ghost folds back onto the end edge's other point: no body ever lies within a folded edge,
    // so the end edge itself meets bodies around its tip, as an edge without neighbours does.
    auto build = [](b2ChainShape& chain, const b2Vec2* p, int n) {
        const b2Vec2 before = p[1];
        const b2Vec2 after = p[n - 2];
        chain.CreateChain(p, n, before, after);
        chain.m_radius = gPhysics2DSolver.polygonRadius;
    };
    build(forward, points, count);
    build(backward, reversed.data(), count);
}
