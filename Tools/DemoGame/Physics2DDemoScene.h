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

}  // namespace demophysics2d
