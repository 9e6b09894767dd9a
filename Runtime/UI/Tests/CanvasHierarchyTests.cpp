/*
 * Tests how canvases are ordered, nested, laid out and stored. The first fixture builds trees of
 * canvases and renderers and checks the manager's list, the drawing order inside a root and the
 * values a nested canvas takes from those above it. The second installs a screen manager of fixed
 * size, so the rectangle of a screen-space root can be worked out from known numbers. Both act on
 * global managers, so teardown destroys what a test made, and the layout fixture also puts the
 * earlier screen manager back.
 */
#include "UI/Canvas.h"
#include "UI/CanvasGroup.h"
#include "UI/CanvasManager.h"
#include "UI/CanvasRenderer.h"
#include "UI/Tests/UITestSupport.h"

#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/RectTransform.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using UI::Canvas;

namespace
{
class CanvasHierarchyTest : public ::testing::Test
{
protected:
    void TearDown() override { DestroyUIObjects(made); }

    // Mode and order are applied to roots alone; with a parent both arguments are ignored and the
    // canvas keeps the values it was created with. A fresh canvas is world-space, so the default
    // mode argument turns a root into an overlay.
    Canvas& MakeCanvas(const char* name, Transform* parent = nullptr, int mode = UI::kRenderModeOverlay, int16_t order = 0)
    {
        GameObject& go = MakeUIObject(made, name, "RectTransform", "Canvas");
        Canvas& canvas = *static_cast<Canvas*>(go.QueryComponentImplementation(kClassIDCanvas));
        if (parent != nullptr)
            go.QueryComponentTransform()->SetParent(parent);
        else
        {
            canvas.SetRenderMode(mode);
            canvas.SetSortingOrder(order);
        }
        return canvas;
    }
    CanvasRenderer& MakeRenderer(const char* name, Transform* parent)
    {
        GameObject& go = MakeUIObject(made, name, "RectTransform", "CanvasRenderer");
        go.QueryComponentTransform()->SetParent(parent);
        return *static_cast<CanvasRenderer*>(go.QueryComponentImplementation(kClassIDCanvasRenderer));
    }
    static Transform* T(Qorva::Component& c) { return c.GetGameObject().QueryComponentTransform(); }
    static std::vector<const Canvas*> Listed()
    {
        const auto& list = CanvasManager::Get()->GetCanvases();
        return std::vector<const Canvas*>(list.begin(), list.end());
    }

    std::vector<GameObject*> made;
};

TEST_F(CanvasHierarchyTest, NewCanvasDefaults)
{
    GameObject& go = MakeUIObject(made, "Fresh", "RectTransform", "Canvas");
    const Canvas& canvas = *static_cast<Canvas*>(go.QueryComponentImplementation(kClassIDCanvas));
    EXPECT_EQ(UI::kRenderModeWorld, canvas.GetRenderMode());
    EXPECT_EQ(100.0f, canvas.GetPlaneDistance());
    EXPECT_TRUE(canvas.GetReceivesEvents());
    EXPECT_EQ(1.0f, canvas.GetScaleFactor());
    EXPECT_EQ(100.0f, canvas.GetReferencePixelsPerUnit());
    EXPECT_FLOAT_EQ(0.1f, canvas.GetSortingGridSize());
    EXPECT_TRUE(canvas.IsRootCanvas());
}

// The expected order goes by mode first, then sorting order, then instance id. Low (-3),
// Cameraless (0) and the two fives count as overlays; World comes last although its order 0 is
// below 5.
TEST_F(CanvasHierarchyTest, ManagerKeepsListedCanvasesInDrawingOrder)
{
    Canvas& world = MakeCanvas("World", nullptr, UI::kRenderModeWorld);
    Canvas& high = MakeCanvas("High", nullptr, UI::kRenderModeOverlay, 5);
    Canvas& low = MakeCanvas("Low", nullptr, UI::kRenderModeOverlay, -3);
    Canvas& sameAsHigh = MakeCanvas("SameAsHigh", nullptr, UI::kRenderModeOverlay, 5);
    // Camera mode without a camera counts as overlay everywhere.
    Canvas& cameraless = MakeCanvas("Cameraless", nullptr, UI::kRenderModeCamera, 0);
    EXPECT_EQ(UI::kRenderModeOverlay, cameraless.GetRenderMode());
    CanvasManager& manager = *CanvasManager::Get();
    manager.SortCanvases();
    // Equal orders fall back to the instance ids (objects made at run time count downwards).
    Canvas* firstFive = high.GetInstanceID() < sameAsHigh.GetInstanceID() ? &high : &sameAsHigh;
    Canvas* secondFive = firstFive == &high ? &sameAsHigh : &high;
    EXPECT_EQ((std::vector<const Canvas*>{&low, &cameraless, firstFive, secondFive, &world}), Listed());

    // An overlay added with an order equal to listed ones goes after them (and, until the next
    // sort, after the world canvas, whose order 0 is not above its own).
    manager.RemoveCanvas(firstFive);
    manager.AddCanvas(firstFive);
    EXPECT_EQ((std::vector<const Canvas*>{&low, &cameraless, secondFive, &world, firstFive}), Listed());
    manager.AddCanvas(firstFive);  // already listed: left alone
    EXPECT_EQ(5u, Listed().size());
    EXPECT_EQ(4u, manager.GetCanvasIndex(firstFive));
    // A low overlay goes before the first listed canvas of a greater order.
    manager.RemoveCanvas(&low);
    manager.AddCanvas(&low);
    EXPECT_EQ(0u, manager.GetCanvasIndex(&low));
    // A full sort brings World back behind the overlays: Low, Cameraless, then the first five at
    // index 2.
    manager.SortCanvases();
    EXPECT_EQ(2u, manager.GetCanvasIndex(firstFive));

    // Unlisted canvases answer the list size; nested ones are not listed.
    Canvas& nested = MakeCanvas("Nested", T(low));
    EXPECT_EQ(&low, nested.GetParentCanvas());
    // The list size serves as the not-found answer, so a caller has to compare with it before
    // using the index.
    EXPECT_EQ(Listed().size(), manager.GetCanvasIndex(&nested));
    EXPECT_EQ(-3, GetEffectiveSortingOrder(nested));

    // Equal instance-id order breaks ties; the lower mode first.
    EXPECT_TRUE(CanvasManager::CompareCanvases(&low, &world));
    EXPECT_FALSE(CanvasManager::CompareCanvases(&world, &low));
    EXPECT_EQ(high.GetInstanceID() < sameAsHigh.GetInstanceID(), CanvasManager::CompareCanvases(&high, &sameAsHigh));
}

TEST_F(CanvasHierarchyTest, NestedCanvasesDrawInHierarchyOrderAndOverrideSortingMovesThem)
{
    Canvas& root = MakeCanvas("Root");
    // Creation order is sibling order here, which fixes the expected drawing order: First, A,
    // Middle, B.
    CanvasRenderer& first = MakeRenderer("First", T(root));
    Canvas& a = MakeCanvas("A", T(root));
    CanvasRenderer& inA = MakeRenderer("InA", T(a));
    CanvasRenderer& middle = MakeRenderer("Middle", T(root));
    Canvas& b = MakeCanvas("B", T(root));
    CanvasRenderer& inB = MakeRenderer("InB", T(b));
    EXPECT_EQ(&root, a.GetParentCanvas());
    ASSERT_EQ(2u, root.GetNestedCanvases().size());

    // The rebuild flag is raised on all three canvases before any refresh. The nested ones are
    // refreshed first and the root last, so the depths below are read after the root's own pass.
    auto rebuild = [&]() {
        for (Canvas* c : {&root, &a, &b})
            c->GetRenderData().flags |= kCanvasRebuild;
        a.RefreshNestedOrder();
        b.RefreshNestedOrder();
        root.RefreshNestedOrder();
    };
    rebuild();
    // Root: First, marker A, Middle, marker B. Absolute depths run through the nested trees.
    CanvasRenderData& data = root.GetRenderData();
    ASSERT_EQ(4u, data.instructions.size());
    EXPECT_TRUE(data.instructions[1].isNestedCanvas);
    EXPECT_TRUE(data.instructions[3].isNestedCanvas);
    // The nested index counts nested canvases and skips plain renderers: A is 0 and B is 1, though
    // their markers stand at instructions 1 and 3.
    EXPECT_EQ(0.0f, a.GetNestedIndex());
    EXPECT_EQ(1.0f, b.GetNestedIndex());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}),
              (std::vector<int>{first.GetAbsoluteDepth(), inA.GetAbsoluteDepth(), middle.GetAbsoluteDepth(), inB.GetAbsoluteDepth()}));

    // A's own order above B's: B's tree now numbers before A's.
    a.SetOverrideSorting(true);
    // Override sorting moves A from the root's nested list to the manager's list, and turning it
    // off moves it back. An index other than the list size shows that A is listed.
    EXPECT_EQ(1u, root.GetNestedCanvases().size());
    EXPECT_NE(CanvasManager::Get()->GetCanvasIndex(&a), Listed().size());
    a.SetSortingOrder(2);
    EXPECT_EQ(2, GetEffectiveSortingOrder(a));
    a.SetOverrideSorting(false);
    EXPECT_EQ(2u, root.GetNestedCanvases().size());
    EXPECT_EQ(Listed().size(), CanvasManager::Get()->GetCanvasIndex(&a));
    // A nested canvas without override sorting ignores a sorting order and sorts with its parent.
    a.SetSortingOrder(7);
    // The 2 set while override sorting was on is still held and the 7 was dropped. The effective
    // order is the root's 0.
    EXPECT_EQ(2, a.GetOwnSortingOrder());
    EXPECT_EQ(0, GetEffectiveSortingOrder(a));

    // Override sorting on a root changes nothing.
    root.SetOverrideSorting(true);
    EXPECT_FALSE(root.GetOverrideSorting());

    // A canvas below a disabled canvas takes the next enabled one above as its parent.
    Canvas& deep = MakeCanvas("Deep", T(b));
    EXPECT_EQ(&b, deep.GetParentCanvas());
    b.SetEnabled(false);
    EXPECT_EQ(&root, deep.GetParentCanvas());
    b.SetEnabled(true);
}

TEST_F(CanvasHierarchyTest, InheritedAlphaAndSortingCellSize)
{
    Canvas& root = MakeCanvas("Root");
    GameObject& holder = MakeUIObject(made, "Holder", "RectTransform", "CanvasGroup");
    holder.QueryComponentTransform()->SetParent(T(root));
    Canvas& nested = MakeCanvas("Nested", holder.QueryComponentTransform());
    nested.GetGameObject().AddComponentUnchecked(kClassIDCanvasGroup, nullptr, nullptr, nullptr);
    root.GetGameObject().AddComponentUnchecked(kClassIDCanvasGroup, nullptr, nullptr, nullptr);
    auto group = [](Qorva::Component& c) { return static_cast<CanvasGroup*>(c.GetGameObject().QueryComponentImplementation(kClassIDCanvasGroup)); };
    group(root)->SetAlpha(0.5f);
    group(nested)->SetAlpha(0.5f);
    static_cast<CanvasGroup*>(holder.QueryComponentImplementation(kClassIDCanvasGroup))->SetAlpha(0.8f);
    EXPECT_FLOAT_EQ(0.5f, root.GetInheritedAlpha());
    // Alpha is the product of the groups on the way up, including Holder's, which sits on an
    // object without a canvas: 0.5 * 0.8 * 0.5 = 0.2. Once Nested ignores parent groups, its own
    // 0.5 is what remains.
    EXPECT_FLOAT_EQ(0.5f * 0.8f * 0.5f, nested.GetInheritedAlpha());
    group(nested)->SetIgnoreParentGroups(true);
    EXPECT_FLOAT_EQ(0.5f, nested.GetInheritedAlpha());

    RectTransform* rect = static_cast<RectTransform*>(T(root));
    rect->SetSizeDelta(Vector2f(800, 600));
    // 800 times the default grid size 0.1 is 80; the height would give 60.
    EXPECT_EQ(80, root.GetSortingCellSize());
    rect->SetSizeDelta(Vector2f(3, 5));
    // Even the longer side gives just 5 * 0.1 = 0.5, so the result is held to at least 1.
    EXPECT_EQ(1, root.GetSortingCellSize());
    root.SetSortingGridSize(0.5f);
    rect->SetSizeDelta(Vector2f(1e30f, 5));
    // 1e30 * 0.5 does not fit in an int, so the result is capped at 1 << 30, which is 1073741824.
    EXPECT_EQ(1 << 30, root.GetSortingCellSize());
}
}  // namespace

#include "Input/ScreenManager.h"
#include "Rendering/Camera.h"

namespace
{
// Reports a chosen display size through the two overridden getters, so layout results do not
// depend on the machine's display.
class FixedScreen : public ScreenManager
{
public:
    FixedScreen(int width, int height) : m_Width(width), m_Height(height) {}
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }

private:
    int m_Width, m_Height;
};

class CanvasLayoutTest : public ::testing::Test
{
protected:
    // The objects go first, while the test's screen manager is still installed. The earlier
    // manager is restored before the fixture's members are destroyed; otherwise the global pointer
    // would be left on a deleted FixedScreen.
    void TearDown() override
    {
        DestroyUIObjects(made);
        SetScreenManager(previous);
    }
    void UseScreen(int width, int height)
    {
        screen = std::make_unique<FixedScreen>(width, height);
        SetScreenManager(screen.get());
    }
    Canvas& MakeRoot()
    {
        GameObject& go = MakeUIObject(made, "Canvas", "RectTransform", "Canvas");
        return *static_cast<Canvas*>(go.QueryComponentImplementation(kClassIDCanvas));
    }
    Camera& MakeCamera()
    {
        GameObject& go = MakeUIObject(made, "Camera", "Transform", "Camera");
        return *static_cast<Camera*>(go.QueryComponentImplementation(kClassIDCamera));
    }
    static RectTransform& Rect(Canvas& c) { return *static_cast<RectTransform*>(c.GetGameObject().QueryComponentTransform()); }

    ScreenManager* previous = GetScreenManager();
    std::unique_ptr<FixedScreen> screen;
    std::vector<GameObject*> made;
};

TEST_F(CanvasLayoutTest, OverlayRootFitsTheDisplayDividedByTheScaleFactor)
{
    UseScreen(1920, 1080);
    Canvas& canvas = MakeRoot();
    RectTransform& rect = Rect(canvas);
    rect.SetLocalPosition(Vector3f(3, 4, 5));
    canvas.SetRenderMode(UI::kRenderModeOverlay);
    canvas.SetScaleFactor(2.0f);
    // The size is 1920 by 1080 divided by 2, and the scale of 2 restores the full pixel size. The
    // anchored position below has the same numbers for another reason: with the anchor at 0 and
    // the pivot at 0.5, it is the middle of the screen in pixels.
    EXPECT_EQ(Vector2f(960, 540), rect.GetSizeDelta());
    EXPECT_EQ(Vector3f(2, 2, 1), rect.GetLocalScale());
    EXPECT_EQ(Vector2f(960, 540), rect.GetAnchoredPosition());
    EXPECT_EQ(Vector2f(0, 0), rect.GetAnchorMin());
    EXPECT_EQ(Vector2f(0.5f, 0.5f), rect.GetPivot());
    EXPECT_EQ(0.0f, rect.GetLocalPosition().z);
    // A world-space root is left alone.
    canvas.SetRenderMode(UI::kRenderModeWorld);
    rect.SetSizeDelta(Vector2f(10, 10));
    canvas.LayOutScreenSpaceRect(true);
    EXPECT_EQ(Vector2f(10, 10), rect.GetSizeDelta());
}

TEST_F(CanvasLayoutTest, CameraRootScalesToTheCameraViewAndFollowsIt)
{
    struct Case
    {
        int height;
        bool orthographic;
        // The scale is the height of the camera's view divided by the screen height in pixels. In
        // perspective, at plane distance 100, a 60 degree view is 2 * 100 * tan(30 degrees) =
        // 115.47 high, and 115.47 / 1080 = 0.106917. The orthographic case is 2 * 5 / 1000 = 0.01.
        float expected;
    } cases[] = {{1080, false, 0.106917f}, {1000, true, 0.01f}};
    for (const Case& c : cases)
    {
        // Multiplying before dividing keeps the ratio close to 16:9 in integers: 1080 gives 1920
        // and 1000 gives 1777, while 16 / 9 taken first would be 1.
        UseScreen(c.height * 16 / 9, c.height);
        Camera& camera = MakeCamera();
        camera.SetOrthographic(c.orthographic);
        camera.SetOrthographicSize(5.0f);
        camera.SetFov(60.0f);
        camera.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(1, 2, 3));
        Canvas& canvas = MakeRoot();
        canvas.SetRenderMode(UI::kRenderModeCamera);
        canvas.SetWorldCamera(camera.GetInstanceID());
        EXPECT_EQ(UI::kRenderModeCamera, canvas.GetRenderMode());
        const Vector3f scale = Rect(canvas).GetLocalScale();
        EXPECT_NEAR(c.expected, scale.x, 1e-6) << c.height;
        EXPECT_NEAR(c.expected, scale.z, 1e-6) << c.height;
        // The canvas stands at the plane distance in front of the camera.
        const Vector3f position = Rect(canvas).GetPosition();
        EXPECT_NEAR(1.0f, position.x, 1e-4);
        // Camera z 3 plus the default plane distance 100; the camera is not rotated and faces
        // along +z.
        EXPECT_NEAR(103.0f, position.z, 1e-3);
        DestroyUIObjects(made);
    }
}

// Following would chase itself: moving the canvas carries the child camera along, so the target
// moves by the same amount. FollowCamera therefore returns 0, and the canvas stays where the
// overlay layout put it, at half of 800 by 600.
TEST_F(CanvasLayoutTest, ACameraBelowItsCanvasIsNotFollowed)
{
    UseScreen(800, 600);
    Canvas& canvas = MakeRoot();
    Camera& camera = MakeCamera();
    camera.GetGameObject().QueryComponentTransform()->SetParent(&Rect(canvas));
    camera.GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(0, 0, -10));
    canvas.SetRenderMode(UI::kRenderModeCamera);
    // Without a camera yet the root was laid out as an overlay, at the middle of the screen.
    const Vector3f before = Rect(canvas).GetPosition();
    EXPECT_EQ(Vector3f(400, 300, 0), before);
    canvas.SetWorldCamera(camera.GetInstanceID());
    EXPECT_EQ(0, canvas.FollowCamera(0));
    EXPECT_EQ(before, Rect(canvas).GetPosition());
}
}  // namespace

#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"

namespace
{
// An index into flags is a position in the field list, counted from m_GameObject at 0: 3 is the
// camera reference, 10 to 12 are sorting layer, sorting order and target display. Adding or moving
// a field shifts these, so both sets of checks change together.
TEST_F(CanvasHierarchyTest, StoredFieldsComeInTheirOrderWithTheirTypesAndFlags)
{
    GameObject& go = MakeUIObject(made, "Stored", "RectTransform", "Canvas");
    Canvas& canvas = *static_cast<Canvas*>(go.QueryComponentImplementation(kClassIDCanvas));
    TypeTree tree;
    GenerateTypeTree(canvas, tree, 0);
    EXPECT_STREQ("Canvas", tree.Root().Type());
    EXPECT_EQ(2, tree.Root().GetNode()->m_Version);
    std::vector<std::string> fields;
    std::vector<uint32_t> flags;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
    {
        fields.push_back(std::string(child.Type()) + " " + child.Name());
        flags.push_back(child.GetNode()->m_MetaFlag & 0x801);
    }
    EXPECT_EQ((std::vector<std::string>{"PPtr<GameObject> m_GameObject", "bool m_Enabled", "int m_RenderMode", "PPtr<Camera> m_Camera",
                                        "float m_PlaneDistance", "bool m_PixelPerfect", "bool m_ReceivesEvents", "bool m_OverrideSorting",
                                        "bool m_OverridePixelPerfect", "float m_SortingBucketNormalizedSize", "int m_SortingLayerID",
                                        "SInt16 m_SortingOrder", "SInt8 m_TargetDisplay"}),
              fields);
    // Ends the test on a wrong count, since the fixed indexes below would run past the end of a
    // shorter vector.
    ASSERT_EQ(13u, flags.size());
    EXPECT_EQ(0x800u, flags[3]);
    EXPECT_EQ(0x1u, flags[10]);
    EXPECT_EQ(0x1u, flags[11]);
    EXPECT_EQ(0x1u, flags[12]);
    EXPECT_EQ(0u, flags[2] | flags[4] | flags[9]);
}
}  // namespace
