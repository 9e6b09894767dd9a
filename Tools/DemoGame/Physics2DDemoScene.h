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

}  // namespace demophysics2d
