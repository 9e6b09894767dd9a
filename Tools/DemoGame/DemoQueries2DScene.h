#pragma once
// The 2D test game's query row: static colliders high above the rest of the scene (nothing else
// reaches y = 20), at different depths, that the query script casts rays and shapes through. The
// end-to-end test's reference program builds the same shapes on Box2D directly.

namespace demoqueries2d
{
struct QueryShape
{
    const char* name;
    float centre[2];
    float depth;      // the transform's z
    float size[2];    // a box's size; a circle's radius in size[0] (size[1] < 0 marks a circle)
    float degrees;
    bool trigger;
};

const QueryShape kShapes[4] = {
    {"Query Circle", {0.0f, 20.0f}, 0.0f, {0.5f, -1.0f}, 0.0f, false},
    {"Query Box", {3.0f, 20.0f}, 2.0f, {1.0f, 1.0f}, 0.0f, false},
    {"Query Tilted Box", {6.0f, 20.2f}, -1.0f, {1.0f, 2.0f}, 30.0f, false},
    {"Query Trigger", {9.0f, 20.0f}, 0.0f, {1.0f, 1.0f}, 0.0f, true},
};
const int kShapeCount = 4;

// The scripted body: a 2 x 1 box with a rigid body, alone far from everything else; its script
// (DemoQueries2DBody.cs) drives it through Rigidbody2D and logs its motion before the first steps.
const char* const kBodyName = "Scripted Body";
const float kBodyStart[2] = {-20.0f, 30.0f};
const float kBodySize[2] = {2.0f, 1.0f};
const int kBodySteps = 4;
}  // namespace demoqueries2d
