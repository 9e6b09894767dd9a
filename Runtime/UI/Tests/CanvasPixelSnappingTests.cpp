/*
 * Checks how points, rects and parent offsets round to whole canvas pixels, and how screen points
 * are tested against a rect. The fixture builds an overlay canvas of 800 by 600 units; the tests
 * hang plain rects below it and hand them, with the canvas or its rect, to free functions. Tests
 * change the canvas's scale, mode or position as they go, so the order of statements inside a test
 * matters. Created objects are recorded in one list, which the teardown destroys.
 */
#include "UI/Canvas.h"
#include "UI/CanvasPixelSnapping.h"
#include "UI/Tests/UITestSupport.h"

#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/RectTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using UI::Canvas;

namespace
{
class CanvasPixelSnappingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GameObject& go = MakeUIObject(made, "Canvas", "RectTransform", "Canvas");
        canvas = static_cast<Canvas*>(go.QueryComponentImplementation(kClassIDCanvas));
        canvas->SetRenderMode(UI::kRenderModeOverlay);
        canvasRect = static_cast<RectTransform*>(go.QueryComponentTransform());
        // A canvas rect from (-400, -300) to (400, 300).
        canvasRect->SetSizeDelta(Vector2f(800, 600));
    }
    void TearDown() override { DestroyUIObjects(made); }

    RectTransform& MakeRect(const char* name, Transform* parent)
    {
        GameObject& go = MakeUIObject(made, name, "RectTransform", nullptr);
        go.QueryComponentTransform()->SetParent(parent, Transform::kLocalPositionStays);
        return *static_cast<RectTransform*>(go.QueryComponentTransform());
    }

    Canvas* canvas = nullptr;
    RectTransform* canvasRect = nullptr;
    std::vector<GameObject*> made;
};

TEST_F(CanvasPixelSnappingTest, PointsSnapToWholePixelsOfTheCanvasRect)
{
    ASSERT_FLOAT_EQ(-400.0f, canvasRect->GetRect().x);
    RectTransform& child = MakeRect("Child", canvasRect);
    // The canvas rect starts at a whole number, so measuring from its corner or from the origin
    // gives the same result: -3.6 lies 396.4 from the corner, goes to 396 and comes back as -4. An
    // exact half goes up, as 10.5 shows.
    struct Case
    {
        float in, out;
    } cases[] = {{10.4f, 10.0f}, {10.5f, 11.0f}, {-3.6f, -4.0f}, {0.49f, 0.0f}};
    for (const Case& c : cases)
    {
        const Vector2f snapped = PixelAdjustPoint(Vector2f(c.in, c.in), &child, canvas);
        EXPECT_FLOAT_EQ(c.out, snapped.x) << c.in;
        EXPECT_FLOAT_EQ(c.out, snapped.y) << c.in;
    }
    // With scale 2 a canvas unit holds two pixels: 10.3 lands on 10.5.
    canvas->SetScaleFactor(2.0f);
    EXPECT_FLOAT_EQ(10.5f, PixelAdjustPoint(Vector2f(10.3f, 0), &child, canvas).x);
    // Left at 2, the scale would let the -10.3 edge of the rect below snap to -10.5 instead of
    // -10.
    canvas->SetScaleFactor(1.0f);

    // A world-space canvas, or no canvas, leaves points and rects as they are.
    canvas->SetRenderMode(UI::kRenderModeWorld);
    EXPECT_FLOAT_EQ(10.4f, PixelAdjustPoint(Vector2f(10.4f, 0), &child, canvas).x);
    EXPECT_FLOAT_EQ(10.4f, PixelAdjustPoint(Vector2f(10.4f, 0), &child, nullptr).x);
    child.SetSizeDelta(Vector2f(10.4f, 20.6f));
    const Rectf unchanged = PixelAdjustRect(&child, canvas);
    EXPECT_FLOAT_EQ(-5.2f, unchanged.x);
    EXPECT_FLOAT_EQ(20.6f, unchanged.height);
    canvas->SetRenderMode(UI::kRenderModeOverlay);

    // The corners snap, not the size: (-5.2, -10.3) and (5.2, 10.3) go to (-5, -10) and (5, 10).
    // The height becomes 20, although 20.6 rounded alone would give 21.
    const Rectf snapped = PixelAdjustRect(&child, canvas);
    EXPECT_FLOAT_EQ(-5.0f, snapped.x);
    EXPECT_FLOAT_EQ(-10.0f, snapped.y);
    EXPECT_FLOAT_EQ(10.0f, snapped.width);
    EXPECT_FLOAT_EQ(20.0f, snapped.height);
    const Rectf none = PixelAdjustRect(nullptr, canvas);
    EXPECT_EQ(0.0f, none.width);
}

TEST_F(CanvasPixelSnappingTest, ParentOffsetsRoundWithPointFourNineNineNine)
{
    RectTransform& parent = MakeRect("Parent", canvasRect);
    parent.SetLocalPosition(Vector3f(2.5f, 1.75f, 0));
    RectTransform& child = MakeRect("Child", &parent);
    // Adding 0.4999 sends an exact half down, unlike point snapping, where 10.5 goes to 11.
    const Vector3f off = AccumulateSnapOffset(&child, canvasRect, 1.0f);
    EXPECT_FLOAT_EQ(-0.5f, off.x);  // floor(2.9999) - 2.5
    EXPECT_FLOAT_EQ(0.25f, off.y);  // floor(2.2499) - 1.75
    // Ancestors from the canvas up do not count.
    canvasRect->SetLocalPosition(Vector3f(7.3f, 0, 0));
    EXPECT_FLOAT_EQ(-0.5f, AccumulateSnapOffset(&child, canvasRect, 1.0f).x);
    // Scale 2: x 5 is whole already, y 3.5 gives (floor(3.9999) - 3.5) / 2.
    EXPECT_FLOAT_EQ(0.0f, AccumulateSnapOffset(&child, canvasRect, 2.0f).x);
    EXPECT_FLOAT_EQ(-0.25f, AccumulateSnapOffset(&child, canvasRect, 2.0f).y);
    // The offset moves the point before it snaps: (10.4 - 0.5, 0 + 0.25) is (12.4, 2) on the canvas,
    // which snaps to (12, 2), that is (9.5, 0.25) in the child's space.
    const Vector2f moved = PixelAdjustPoint(Vector2f(10.4f, 0), &child, canvas);
    EXPECT_FLOAT_EQ(9.5f, moved.x);
    EXPECT_FLOAT_EQ(0.25f, moved.y);
}

TEST_F(CanvasPixelSnappingTest, ScreenPointsInsideOnAndOutsideTheRect)
{
    RectTransform& child = MakeRect("Child", canvasRect);
    child.SetSizeDelta(Vector2f(20, 10));  // (-10, -5) .. (10, 5)
    struct Case
    {
        Vector2f point;
        bool inside;
    } cases[] = {{{0, 0}, true}, {{10, 0}, true}, {{-10, 5}, true}, {{10.01f, 0}, false}, {{0, -6}, false}};
    // Edges and corners belong to the rect, so (10, 0) and (-10, 5) are inside.
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, RectangleContainsScreenPoint(c.point, &child, nullptr)) << c.point.x << ", " << c.point.y;
    EXPECT_FALSE(RectangleContainsScreenPoint(Vector2f(0, 0), nullptr, nullptr));

    const Vector3f quad[4] = {{-10, -5, 0}, {-10, 5, 0}, {10, 5, 0}, {10, -5, 0}};
    // A point within the quad is at distance 0, not 3 from the nearest edge.
    EXPECT_EQ(0.0f, DistanceToQuadEdges(quad, Vector2f(3, 2)));
    EXPECT_FLOAT_EQ(5.0f, DistanceToQuadEdges(quad, Vector2f(13, 9)));  // to the corner (10, 5)
    EXPECT_FLOAT_EQ(2.0f, DistanceToQuadEdges(quad, Vector2f(0, 7)));
    // A segment whose ends coincide has no direction to project on, so the result is the distance
    // to that one point, here the 3-4-5 triangle.
    EXPECT_FLOAT_EQ(5.0f, DistancePointToSegment(Vector3f(3, 4, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
}
}  // namespace
