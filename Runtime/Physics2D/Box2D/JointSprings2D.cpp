/*
 * Works out the effective mass that a joint constraint acts on, and turns a frequency and damping
 * ratio into stiffness and damping for that mass. The three constraint masses are built on
 * GetBodyInverseMass and come out 0 when neither body can give way, which then yields a zero
 * spring. Nothing is stored, so the distance and wheel masses hold only for the poses they were
 * computed at.
 */
#include "Physics2D/Box2D/JointSprings2D.h"

#include <cmath>

void GetBodyInverseMass(const b2Body& body, float& invMass, float& invInertia)
{
    invMass = invInertia = 0.0f;
    if (body.GetType() != b2_dynamicBody)
        return;
    const float mass = body.GetMass();
    invMass = mass > 0.0f ? 1.0f / mass : 0.0f;
    if (body.IsFixedRotation())
        return;
    // b2Body::GetInertia answers about the body origin: back to the centre of mass.
    const b2Vec2 centre = body.GetLocalCenter();
    // Mass 2, centre (3, 0) and a reported inertia of 20 leave 20 - 2 * 9 = 2, so invInertia is
    // 0.5.
    const float inertia = body.GetInertia() - mass * b2Dot(centre, centre);
    invInertia = inertia > 0.0f ? 1.0f / inertia : 0.0f;
}

float DistanceConstraintMass(const b2Body& a, const b2Body& b, const b2Vec2& localA, const b2Vec2& localB)
{
    float mA, iA, mB, iB;
    GetBodyInverseMass(a, mA, iA);
    GetBodyInverseMass(b, mB, iB);
    const b2Vec2 rA = b2Mul(a.GetTransform().q, localA - a.GetLocalCenter());
    const b2Vec2 rB = b2Mul(b.GetTransform().q, localB - b.GetLocalCenter());
    b2Vec2 u = b.GetWorldCenter() + rB - a.GetWorldCenter() - rA;
    const float length = u.Length();
    if (length > b2_linearSlop)
        u *= 1.0f / length;
    else
        u.SetZero();
    // When the anchors nearly coincide u is zero, so the rotational terms vanish and only mA + mB
    // remains.
    const float crA = b2Cross(rA, u), crB = b2Cross(rB, u);
    const float invMass = mA + iA * crA * crA + mB + iB * crB * crB;
    return invMass != 0.0f ? 1.0f / invMass : 0.0f;
}

float WheelSuspensionMass(const b2Body& a, const b2Body& b, const b2Vec2& localA, const b2Vec2& localB, const b2Vec2& localAxisA)
{
    float mA, iA, mB, iB;
    GetBodyInverseMass(a, mA, iA);
    GetBodyInverseMass(b, mB, iB);
    const b2Vec2 rA = b2Mul(a.GetTransform().q, localA - a.GetLocalCenter());
    const b2Vec2 rB = b2Mul(b.GetTransform().q, localB - b.GetLocalCenter());
    const b2Vec2 d = b.GetWorldCenter() + rB - a.GetWorldCenter() - rA;
    const b2Vec2 ax = b2Mul(a.GetTransform().q, localAxisA);
    // A's arm runs from its centre to B's anchor, not to its own, so it grows with the suspension
    // travel.
    const float sAx = b2Cross(d + rA, ax), sBx = b2Cross(rB, ax);
    const float invMass = mA + mB + iA * sAx * sAx + iB * sBx * sBx;
    return invMass > 0.0f ? 1.0f / invMass : 0.0f;
}

float WeldAngularMass(const b2Body& a, const b2Body& b)
{
    float mA, iA, mB, iB;
    GetBodyInverseMass(a, mA, iA);
    GetBodyInverseMass(b, mB, iB);
    const float invM = iA + iB;
    return invM > 0.0f ? 1.0f / invM : 0.0f;
}

void SpringToStiffness(float mass, float frequency, float dampingRatio, float& stiffness, float& damping)
{
    stiffness = damping = 0.0f;
    if (!(frequency > 0.0f))
        return;
    const float omega = 2.0f * b2_pi * frequency;
    stiffness = mass * omega * omega;
    damping = 2.0f * mass * (dampingRatio > 0.0f ? dampingRatio : 0.0f) * omega;
}

int JointLimitState(bool enabled, float value, float lower, float upper, float slop)
{
    if (!enabled)
        return 0;
    // Tested before the value, so nearly equal limits give 3 wherever the joint stands: 0 and
    // 0.008 with slop 0.005.
    if (std::fabs(upper - lower) < 2.0f * slop)
        return 3;
    if (value <= lower)
        return 1;
    if (value >= upper)
        return 2;
    return 0;
}
