#pragma once
// The numbers of the 2D physics test game's scene, shared by the tool that writes it and by the
// end-to-end test's reference program, which builds the same world on Box2D directly.

namespace demophysics2d
{
// The falling box: a unit square at this position and angle (degrees).
const float kBoxStart[2] = {0.25f, 4.0f};
const float kBoxAngleDegrees = 20.0f;
// The trigger: a box of this size around this centre; the ground: an edge strip along y = 0.
const float kTriggerCentre[2] = {0.0f, 2.0f};
const float kTriggerSize[2] = {4.0f, 0.5f};
const float kEdgePoints[3][2] = {{-5.0f, 0.0f}, {0.0f, 0.0f}, {5.0f, 0.0f}};
const char* const kBoxName = "Falling Box";
const char* const kTriggerName = "Gate Trigger";
const char* const kEdgeName = "Ground Edge";

// Joints, away from the box (islands of their own): a pendulum hinged to the world at the pivot,
// its bob a unit box hanging kPendulumLength below, let go turned by kPendulumAngleDegrees; and a
// unit box welded to the world (break force kWeldBreakForce) that a second box falls onto.
const float kPivot[2] = {12.0f, 6.0f};
const float kPendulumLength = 2.0f;
const float kPendulumAngleDegrees = 30.0f;
const float kWeldedStart[2] = {20.0f, 3.0f};
const float kHammerStart[2] = {20.0f, 6.0f};
const float kWeldBreakForce = 30.0f;
const char* const kBobName = "Pendulum Bob";
const char* const kWeldedName = "Welded Box";
const char* const kHammerName = "Hammer Box";

// Effectors, further away: a frictionless belt (speed kBeltSpeed at force scale 1) with a box on it;
// a one-way platform with an updraft under it that throws a box up through it; a pool whose surface
// is at y = 0 with a unit box (mass 1) let go above it.
const float kBeltCentre[2] = {30.0f, 0.0f};
const float kBeltSize[2] = {10.0f, 1.0f};
const float kBeltSpeed = 2.0f;
const float kBeltBoxStart[2] = {26.0f, 1.0f};
const float kPlatformCentre[2] = {40.0f, 2.0f};
const float kPlatformSize[2] = {4.0f, 0.5f};
const float kUpdraftCentre[2] = {40.0f, 0.0f};
const float kUpdraftSize[2] = {2.0f, 2.0f};
const float kUpdraftForce = 25.0f;
const float kJumperStart[2] = {40.0f, -0.5f};
const float kPoolCentre[2] = {50.0f, -2.0f};
const float kPoolSize[2] = {6.0f, 4.0f};
const float kPoolSurfaceLevel = 2.0f;  // local: the surface at world y = 0
const float kPoolDensity = 2.0f;
const float kFloaterStart[2] = {50.0f, 0.5f};
const char* const kBeltBoxName = "Belt Box";
const char* const kJumperName = "Jumper Box";
const char* const kFloaterName = "Floating Box";

// Edge tips, left of the box (islands of their own). Two ledges, each an EdgeCollider2D of one
// segment ending in its tip (the second point). A ball (radius kBallRadius, mass 1) is let go above
// the first ledge's tip, its centre kDropPastTip beyond it; a second ball without gravity glides at
// kGliderVelocity (set at its first step) towards the second ledge's tip, its centre kGliderAbove over
// the ledge's line. Both meet the tip itself, which deflects them.
const float kBallRadius = 0.5f;
const float kDropLedge[2][2] = {{-20.0f, 0.0f}, {-16.0f, 0.0f}};
const float kDropPastTip = 0.1f;
const float kDropHeight = 3.0f;
const float kGlideLedge[2][2] = {{-32.0f, 0.0f}, {-28.0f, 0.0f}};
const float kGliderStart[2] = {-25.0f, 0.25f};
const float kGliderVelocity[2] = {-3.0f, 0.0f};
const char* const kDropLedgeName = "Drop Ledge";
const char* const kGlideLedgeName = "Glide Ledge";
const char* const kDropBallName = "Dropped Ball";
const char* const kGliderName = "Gliding Ball";

// Hinges, further left: two levers (unit boxes of mass 1, hinged kLeverArm left of their centres to
// the world) that their motors (kLeverMotorSpeed degrees a second, at most kLeverMotorTorque) lift
// onto the stop of their limits (kLeverLimits, degrees) they start on; the second breaks at
// kLeverBreakTorque. And a wheel (a unit box of mass kWheelMass hinged at its centre, no limits) that
// its motor (kWheelMotorSpeed, at most kWheelMotorTorque) spins up, breaking at kWheelBreakTorque.
const float kLeverStart[2] = {-40.0f, 5.0f};
const float kBreakingLeverStart[2] = {-45.0f, 5.0f};
const float kLeverArm = 1.0f;
const float kLeverMotorSpeed = -90.0f;
const float kLeverMotorTorque = 50.0f;
const float kLeverLimits[2] = {0.0f, 45.0f};
const float kLeverBreakTorque = 20.0f;
const float kWheelStart[2] = {-50.0f, 5.0f};
const float kWheelMass = 10.0f;
const float kWheelMotorSpeed = 3000.0f;
const float kWheelMotorTorque = 5.0f;
const float kWheelBreakTorque = 3.0f;
const char* const kLeverName = "Motor Lever";
const char* const kBreakingLeverName = "Breaking Lever";
const char* const kWheelName = "Motor Wheel";

}  // namespace demophysics2d
