#pragma once
// Screen-point tests against a RectTransform's rectangle, and snapping of UI points and rectangles
// to whole pixels of a screen-space canvas. They read transforms and the canvas and change nothing.

#include "Math/Rect.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"

class Camera;
class RectTransform;
class Transform;
namespace UI
{
class Canvas;
}

bool RectangleContainsScreenPoint(const Vector2f& point, RectTransform* rect, Camera* camera);
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* transform, UI::Canvas* canvas);
Rectf PixelAdjustRect(RectTransform* rect, UI::Canvas* canvas);

float DistancePointToSegment(const Vector3f& p, const Vector3f& a, const Vector3f& b);
// 0 inside the quad (or on an edge), else the distance to the nearest edge; corners in x and y.
float DistanceToQuadEdges(const Vector3f corners[4], const Vector2f& p);
// The offsets that whole-pixel parent positions between t and stop add up to, in canvas units.
Vector3f AccumulateSnapOffset(Transform* t, Transform* stop, float scale);
