#include "IMGUI/GUIClip.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
InputEvent MouseEvent(int type, Vector2f position, Vector2f delta)
{
    InputEvent e;
    InputEvent::InitEmpty(e, 0);
    e.type = type;
    e.mousePosition = position;
    e.delta = delta;
    return e;
}

void ExpectRect(const Rectf& expected, const Rectf& got, const char* what)
{
    EXPECT_FLOAT_EQ(expected.x, got.x) << what;
    EXPECT_FLOAT_EQ(expected.y, got.y) << what;
    EXPECT_FLOAT_EQ(expected.width, got.width) << what;
    EXPECT_FLOAT_EQ(expected.height, got.height) << what;
}
}  // namespace

// The root: local coordinates equal absolute ones and the visible rectangle is the root's.
TEST(GUIClip, TheRootMapsLocalOntoAbsoluteCoordinates)
{
    GUIClipState clip;
    InputEvent e = MouseEvent(InputEvent::kMouseDown, Vector2f(30, 40), Vector2f(2, 3));
    clip.BeginOnGUI(e);
    EXPECT_EQ(Vector2f(30, 40), e.mousePosition);
    EXPECT_EQ(Vector2f(2, 3), e.delta);
    ExpectRect(Rectf(-10000, -10000, 40000, 40000), clip.GetVisibleRect(), "visible");
    EXPECT_TRUE(clip.GetEnabled());
    EXPECT_EQ(Vector2f(30, 40), clip.UnclipPoint(Vector2f(30, 40)));
    clip.EndOnGUI(e);
    EXPECT_EQ(0u, clip.GetDepth());
}

// Pushes as a table: the clip's physical rectangle, the scroll offset written back, the local mouse
// and whether the mouse lies inside.
TEST(GUIClip, PushesCutToTheParentAndRewriteTheMouse)
{
    struct Case
    {
        const char* what;
        Rectf parent;  // pushed first onto the root (zero scroll)
        Rectf push;
        Vector2f scroll;
        Vector2f mouse;  // absolute
        Rectf physical;
        Vector2f scrollAfter;
        Vector2f localMouse;
        bool enabled;
    };
    const Case cases[] = {
        {"inside its parent", Rectf(0, 0, 200, 100), Rectf(10, 20, 50, 30), Vector2f(0, 0), Vector2f(15, 25), Rectf(10, 20, 50, 30),
         Vector2f(0, 0), Vector2f(5, 5), true},
        {"left of its parent", Rectf(0, 0, 200, 100), Rectf(-20, 10, 100, 50), Vector2f(0, 0), Vector2f(5, 15), Rectf(0, 10, 80, 50),
         Vector2f(-20, 0), Vector2f(25, 5), true},
        {"past its parent's right edge", Rectf(0, 0, 200, 100), Rectf(150, 0, 100, 50), Vector2f(0, 0), Vector2f(190, 10),
         Rectf(150, 0, 50, 50), Vector2f(0, 0), Vector2f(40, 10), true},
        {"entirely outside", Rectf(0, 0, 200, 100), Rectf(300, 10, 50, 50), Vector2f(0, 0), Vector2f(310, 20), Rectf(300, 10, 0, 50),
         Vector2f(0, 0), Vector2f(10, 10), false},
        {"scrolled", Rectf(0, 0, 200, 100), Rectf(10, 10, 100, 50), Vector2f(-5, -8), Vector2f(20, 20), Rectf(10, 10, 100, 50),
         Vector2f(-5, -8), Vector2f(15, 18), true},
        {"mouse on the far edge is outside", Rectf(0, 0, 200, 100), Rectf(10, 20, 50, 30), Vector2f(0, 0), Vector2f(60, 25),
         Rectf(10, 20, 50, 30), Vector2f(0, 0), Vector2f(50, 5), false},
    };
    for (const Case& c : cases)
    {
        GUIClipState clip;
        InputEvent e = MouseEvent(InputEvent::kMouseDown, c.mouse, Vector2f(0, 0));
        clip.BeginOnGUI(e);
        Vector2f none(0, 0);
        clip.Push(e, c.parent, none, Vector2f(0, 0), false);
        Vector2f scroll = c.scroll;
        clip.Push(e, c.push, scroll, Vector2f(0, 0), false);
        ExpectRect(c.physical, clip.GetTopmostRect(), c.what);
        EXPECT_EQ(c.scrollAfter, scroll) << c.what;
        EXPECT_FLOAT_EQ(c.localMouse.x, e.mousePosition.x) << c.what;
        EXPECT_FLOAT_EQ(c.localMouse.y, e.mousePosition.y) << c.what;
        EXPECT_EQ(c.enabled, clip.GetEnabled()) << c.what;
        ExpectRect(c.push, clip.GetTopRect(), c.what);
        // Popping both gives the absolute position back at the end.
        clip.Pop(e);
        clip.Pop(e);
        clip.EndOnGUI(e);
        EXPECT_EQ(c.mouse, e.mousePosition) << c.what;
    }
}

// Unbalanced stacks, a popped root and a singular matrix are refused and repaired; a scroll-wheel
// event keeps its delta through pushes while other events get a recomputed one.
TEST(GUIClip, ErrorsAreRefusedAndTheScrollDeltaIsKept)
{
    GUIClipState clip;
    InputEvent wheel = MouseEvent(InputEvent::kScrollWheel, Vector2f(50, 50), Vector2f(0, 3));
    clip.BeginOnGUI(wheel);
    Vector2f scroll(0, 0);
    clip.Push(wheel, Rectf(10, 10, 100, 100), scroll, Vector2f(0, 0), false);
    EXPECT_EQ(Vector2f(0, 3), wheel.delta);
    EXPECT_EQ(Vector2f(40, 40), wheel.mousePosition);
    clip.Pop(wheel);
    // The root cannot be popped: the stack keeps it.
    clip.Pop(wheel);
    EXPECT_EQ(1u, clip.GetDepth());
    // A matrix with a zero scale is refused; an invertible one applies at once.
    Matrix4x4f singular(Matrix4x4f::kIdentity);
    singular.Get(2, 2) = 0.0f;
    clip.SetMatrix(wheel, singular);
    EXPECT_EQ(1.0f, clip.GetMatrix().Get(2, 2));
    Matrix4x4f doubled(Matrix4x4f::kIdentity);
    doubled.Get(0, 0) = 2.0f;
    doubled.Get(1, 1) = 2.0f;
    clip.SetMatrix(wheel, doubled);
    EXPECT_EQ(Vector2f(25, 25), wheel.mousePosition);
    EXPECT_EQ(Vector2f(50, 50), clip.UnclipPoint(Vector2f(25, 25)));
    // An unbalanced end still restores the absolute position.
    clip.Push(wheel, Rectf(0, 0, 10, 10), scroll, Vector2f(0, 0), false);
    clip.EndOnGUI(wheel);
    EXPECT_EQ(Vector2f(50, 50), wheel.mousePosition);
    // The next OnGUI starts from a clean stack.
    InputEvent move = MouseEvent(InputEvent::kMouseDrag, Vector2f(20, 20), Vector2f(4, 0));
    clip.BeginOnGUI(move);
    clip.Push(move, Rectf(5, 5, 50, 50), scroll, Vector2f(0, 0), false);
    EXPECT_EQ(Vector2f(15, 15), move.mousePosition);
    EXPECT_EQ(Vector2f(4, 0), move.delta);
    clip.Pop(move);
    clip.EndOnGUI(move);
    EXPECT_EQ(0u, clip.GetDepth());
}

// The clip-texture matrix maps the rectangle's corners onto texels 1 and 15 of the 16; a side of 0
// or less maps every point onto the border texel, with no NaN.
TEST(GUIClip, TheClipTextureMatrixMapsTheRectOntoTheInnerTexels)
{
    const Matrix4x4f m = MakeGUIClipTextureMatrix(Rectf(100, 50, 200, 80));
    Vector3f corner0, corner1;
    m.MultiplyPoint3(Vector3f(100, 50, 0), corner0);
    m.MultiplyPoint3(Vector3f(300, 130, 0), corner1);
    EXPECT_NEAR(1.0f / 16.0f, corner0.x, 1e-6f);
    EXPECT_NEAR(1.0f / 16.0f, corner0.y, 1e-6f);
    EXPECT_NEAR(15.0f / 16.0f, corner1.x, 1e-6f);
    EXPECT_NEAR(15.0f / 16.0f, corner1.y, 1e-6f);
    EXPECT_EQ(1.0f, corner0.z);
    for (const Rectf& empty : {Rectf(0, 0, 0, 10), Rectf(5, 5, -3, 10), Rectf(0, 0, 10, 0)})
    {
        const Matrix4x4f e = MakeGUIClipTextureMatrix(empty);
        Vector3f p;
        e.MultiplyPoint3(Vector3f(7, 9, 0), p);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        EXPECT_LT(p.x, 1.0f / 16.0f);
        EXPECT_LT(p.y, 1.0f / 16.0f);
    }
}
