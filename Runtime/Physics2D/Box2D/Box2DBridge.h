#pragma once
// The bridge between the engine's 2D physics and Box2D 2.4.1, built from Debian's source package
// with the settings hook of Library/b2_user_settings.h and otherwise unchanged.
// The engine expects a Box2D whose solver tunables are run-time values, whose bodies take their
// mass from the Rigidbody2D and whose fixtures keep their own mass data; this folder gives that
// behaviour on top of the library:
// - the run-time solver values live in gPhysics2DSolver; nine of them (the correction, translation
//   and rotation limits, the two Baumgarte factors and the three sleep values) are the library's own
//   run-time tunables, written by WriteLibrarySolverTunables; the restitution threshold is written
//   into every fixture and the polygon radius into every polygon, edge and chain shape built;
// - fixtures are given density 0, so that Box2D's own mass computation finds nothing; each
//   fixture's user data is a FixtureRecord2D holding the collider, the density, the mass data and
//   the area, and ResetMassData gives the body its mass with b2Body::SetMassData;
// - 2.4.1 never pairs two bodies that are not dynamic, so SensorPairs2D finds the trigger pairs of
//   kinematic and static bodies itself and reports them to the contact listener;
// - 2.4.1 chains are one-sided: edge colliders build theirs in both point orders.

#include <box2d/box2d.h>

#include <cmath>

class Collider2D;
class Rigidbody2D;

// The solver's run-time values (radians where Box2D uses radians).
struct Physics2DSolverValues
{
    float velocityThreshold = 1.0f;
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 0.13962635f;
    float maxTranslation = 100.0f;
    float maxTranslationSquared = 100.0f * 100.0f;
    float maxRotation = 157.07964f;
    float maxRotationSquared = 157.07964f * 157.07964f;
    float polygonRadius = 0.01f;
    float baumgarte = 0.2f;
    float toiBaumgarte = 0.75f;
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 0.03490659f;
};
extern Physics2DSolverValues gPhysics2DSolver;

// Copies the nine tunables Box2D reads at run time (b2_solverTunables) from the values.
void WriteLibrarySolverTunables(const Physics2DSolverValues& values);
// Writes the restitution threshold into every fixture of the world.
void ApplySolverValuesToWorld(b2World& world);

// A fixture's engine record, its user data.
struct FixtureRecord2D
{
    Collider2D* collider = nullptr;
    float density = 0.0f;
    b2MassData massData = {0.0f, b2Vec2(0.0f, 0.0f), 0.0f};
    float area = 0.0f;
};

inline FixtureRecord2D* GetFixtureRecord(const b2Fixture* fixture)
{
    return fixture != nullptr ? reinterpret_cast<FixtureRecord2D*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer) : nullptr;
}
inline Collider2D* GetFixtureCollider(const b2Fixture* fixture)
{
    FixtureRecord2D* record = GetFixtureRecord(fixture);
    return record != nullptr ? record->collider : nullptr;
}
inline Rigidbody2D* GetBodyRigidbody(const b2Body* body)
{
    return body != nullptr ? reinterpret_cast<Rigidbody2D*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

// v(P) of a body: its linear velocity plus the angular velocity across P about the centre of mass;
// zero for no body.
inline b2Vec2 BodyPointVelocity(const b2Body* body, const b2Vec2& p)
{
    if (body == nullptr)
        return b2Vec2(0.0f, 0.0f);
    const b2Vec2 v = body->GetLinearVelocity();
    const float w = body->GetAngularVelocity();
    const b2Vec2 c = body->GetWorldCenter();
    return b2Vec2(v.x - w * (p.y - c.y), v.y + w * (p.x - c.x));
}

// Shape points (body space) that Box2D is given: finite and at most 1e6 units from the body origin,
// the range of body positions. Beyond it squared distances reach 1e12 and single precision no longer
// holds the contact and time-of-impact arithmetic together, which Box2D asserts on.
const float kMaxShapeDistanceSquared = 1e12f;
inline bool IsShapePoint(const b2Vec2& p) { return std::isfinite(p.x) && std::isfinite(p.y) && p.x * p.x + p.y * p.y <= kMaxShapeDistanceSquared; }

// The engine's mass rule: mass, inertia and centre from the fixture records and the Rigidbody2D
// (custom inertia and centre of mass, auto mass, fixed rotation), set with b2Body::SetMassData.
// Called after every Box2D call that resets the body's mass itself.
void ResetMassData(b2Body& body);

// The contact flag that keeps a contact disabled until it ends (set by one-way platforms).
void SetContactPersistentDisable(b2Contact* contact, bool disable);
bool IsContactPersistentDisabled(const b2Contact* contact);


// A joint's reaction torque as the engine reads it: Box2D 2.4.1's revolute joint adds its motor's
// torque to its limit's; the engine's hinge answers the limit's share alone (the motor's is
// `GetMotorTorque`). Every other joint answers Box2D's own. `inverseStep` is 1 / the time step.
float JointReactionTorque(const b2Joint& joint, float inverseStep);

// Twice-built chains: Box2D 2.4.1 chains collide on one side only, so an edge strip is built as two
// chains, the points in order and reversed. `count` points; the shapes take the polygon radius.
void BuildTwoSidedChain(const b2Vec2* points, int count, b2ChainShape& forward, b2ChainShape& backward);
