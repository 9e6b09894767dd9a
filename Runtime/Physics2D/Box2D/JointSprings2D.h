#pragma once
// Springs and limit states for the packaged Box2D's joints. Box2D 2.4.1 takes a stiffness and a
// damping where the engine's joints hold a frequency and a damping ratio; the soft constraint of the
// Box2D the engine expects used k = m w^2 and c = 2 m z w with w = 2 pi f and m the constraint's
// own mass at the pose the step starts from. The joints convert before every step with these, so a
// spring behaves the same. 2.4.1 also dropped the limit state: it is worked out by the old rule.

#include <box2d/box2d.h>

// A body's inverse mass and inverse rotational inertia about its centre of mass, as its solver uses
// them (0 for static and kinematic bodies, no rotation for fixed-rotation bodies).
void GetBodyInverseMass(const b2Body& body, float& invMass, float& invInertia);

// The mass of the distance constraint between the two anchors (body-local points), along the line
// between them at the bodies' current poses.
float DistanceConstraintMass(const b2Body& a, const b2Body& b, const b2Vec2& localA, const b2Vec2& localB);
// The mass of a wheel joint's suspension along its axis (local to body A) at the current poses.
float WheelSuspensionMass(const b2Body& a, const b2Body& b, const b2Vec2& localA, const b2Vec2& localB, const b2Vec2& localAxisA);
// The angular mass of a weld: 1 / (1/I_A + 1/I_B), 0 when neither body turns.
float WeldAngularMass(const b2Body& a, const b2Body& b);

// Stiffness and damping of a spring of `frequency` hertz and `dampingRatio` on a constraint of
// `mass`; a frequency of 0 (or below) gives no spring.
void SpringToStiffness(float mass, float frequency, float dampingRatio, float& stiffness, float& damping);

// The limit state of a joint value between two limits: 3 equal (within two slops), 1 at or below the
// lower, 2 at or above the upper, else 0; 0 when the limit is off.
int JointLimitState(bool enabled, float value, float lower, float upper, float slop);
