#pragma once
// Where the 2D test game's parts script (Scripts/DemoQueries2DParts.cs, which builds them from code
// with the same numbers) puts its parts: far from the rest of the 2D game, bodies without gravity.
// The query reference program builds the same shapes and joints on Box2D directly.

namespace demoqueries2dparts
{
const float kBoxAt[2] = {60.0f, 60.0f};
const float kBoxSize[2] = {2.0f, 1.0f};
const float kBoxOffset[2] = {0.5f, 0.0f};
const float kCircleAt[2] = {64.0f, 60.0f};
const float kCircleRadius = 0.75f;
const float kRayDistance = 10.0f;
const float kPolygonAt[2] = {68.0f, 60.0f};
const int kHexagonSides = 6;
const float kHexagonScale[2] = {1.0f, 0.5f};
const float kHexagonOffset[2] = {0.25f, 0.0f};
const float kHingeBodyAt[2] = {60.0f, 64.0f};
const float kAnchorBodyAt[2] = {62.0f, 64.0f};
const float kHingeAnchor[2] = {0.5f, 0.0f};
const float kRelativeAngularOffset = 30.0f;
}  // namespace demoqueries2dparts
