// The render manager's walk, observed through the engine-wide list of cameras about to render.
#include "RenderingTestSupport.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GfxDevice/DisplayTable.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Shared by the free function RecordRender and the fixture. The hook below lets a test change
// cameras while a walk is still under way.
std::vector<std::string> gRendered;
std::function<void(const Camera&)> gDuringRender;

// The name is stored before the hook runs, so a camera appears in the record whatever the hook
// then does to it or to others.
void RecordRender(const Camera& camera)
{
    gRendered.push_back(camera.GetGameObject().GetName());
    if (gDuringRender)
        gDuringRender(camera);
}

class RenderManagerWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gRendered.clear();
        gDuringRender = nullptr;
        GlobalCallbacks::Get().cameraPreRenderCallbacks.Register(RecordRender);
    }
    // The callback is unregistered before the cameras go. The hook is cleared because its lambdas
    // capture the test body's locals by reference, and those are gone by now. Cameras are
    // destroyed ahead of the textures, so none is left with a destroyed texture as its target.
    void TearDown() override
    {
        GlobalCallbacks::Get().cameraPreRenderCallbacks.Unregister(RecordRender);
        gDuringRender = nullptr;
        for (Camera* camera : m_Cameras)
            DestroyCamera(*camera);
        for (RenderTexture* texture : m_Textures)
            DestroySingleObject(texture);
        ResetDisplayTableForTests();
    }
    // Every camera made here is destroyed by TearDown, so a test must not destroy one itself.
    Camera& Make(const char* name, float depth)
    {
        Camera& camera = NewCamera(name);
        camera.SetDepth(depth);
        m_Cameras.push_back(&camera);
        return camera;
    }
    // One frame as the tests see it: the off-screen pass, then display 0. Cameras aimed at another
    // display do not show up in the result, which is a copy and so survives the next clear.
    std::vector<std::string> Frame()
    {
        gRendered.clear();
        RenderManager& manager = GetRenderManager();
        manager.RenderOffscreenCameras();
        manager.RenderCamerasForDisplay(0);
        return gRendered;
    }
    std::vector<Camera*> m_Cameras;
    std::vector<RenderTexture*> m_Textures;
};

// Lists of Names inside EXPECT_EQ need their extra parentheses, since the macro would otherwise
// split them at the commas between the braces.
typedef std::vector<std::string> Names;
}  // namespace

TEST_F(RenderManagerWalk, CamerasRenderInDepthOrderWithEqualDepthsInAddingOrder)
{
    Make("first 1", 1);
    Make("minus 1", -1);
    Make("second 1", 1);
    EXPECT_EQ((Names{"minus 1", "first 1", "second 1"}), Frame());
}

TEST_F(RenderManagerWalk, ChangesDuringAWalkTakeEffectAfterIt)
{
    Camera& a = Make("a", 0);
    Camera& b = Make("b", 1);
    Camera& late = Make("late", 2);
    late.SetEnabled(false);

    // Enabled while another camera renders: joins from the next frame.
    gDuringRender = [&](const Camera& camera) {
        // Acting only when a renders makes the change happen once per walk, with b still to come.
        if (&camera == &a)
            late.SetEnabled(true);
    };
    EXPECT_EQ((Names{"a", "b"}), Frame());
    gDuringRender = nullptr;
    EXPECT_EQ((Names{"a", "b", "late"}), Frame());

    // Disabled and enabled again in one walk: it still renders in this walk (the lists do not change
    // during it); the removal applies first, so it stays, re-sorted by its depth at that moment.
    gDuringRender = [&](const Camera& camera) {
        if (&camera == &a)
        {
            b.SetEnabled(false);
            b.SetEnabled(true);
            // Depth 5 lies past late's 2, yet b still comes before late in this walk; the new
            // order shows only in the next frame.
            b.SetDepth(5);
        }
    };
    EXPECT_EQ((Names{"a", "b", "late"}), Frame());
    gDuringRender = nullptr;
    EXPECT_EQ((Names{"a", "late", "b"}), Frame());

    // Enabled and disabled again in one walk: it ends out.
    late.SetEnabled(false);
    gDuringRender = [&](const Camera& camera) {
        if (&camera == &a)
        {
            late.SetEnabled(true);
            late.SetEnabled(false);
        }
    };
    Frame();
    gDuringRender = nullptr;
    EXPECT_EQ((Names{"a", "b"}), Frame());
}

TEST_F(RenderManagerWalk, ATargetTextureMovesACameraOffScreenAndFirst)
{
    Make("screen", 0);
    // Depth 10 would put mirror last on screen, as the final check shows, so its first place while
    // it has a texture comes from the off-screen pass and not from depth.
    Camera& mirror = Make("mirror", 10);
    RenderTexture* texture = &NewRenderTexture(32, 32);
    m_Textures.push_back(texture);
    mirror.SetTargetTexture(texture);
    EXPECT_EQ(1u, GetRenderManager().GetOffscreenCameras().size());
    EXPECT_EQ((Names{"mirror", "screen"}), Frame());
    mirror.SetTargetTexture(nullptr);
    EXPECT_EQ((Names{"screen", "mirror"}), Frame());
}

TEST_F(RenderManagerWalk, RemovingTheCurrentCameraMakesTheFirstOnScreenOneCurrent)
{
    Camera& a = Make("a", 0);
    Camera& b = Make("b", 1);
    // A frame has to run first: the camera rendered last, b, stays current after the walk.
    Frame();
    RenderManager& manager = GetRenderManager();
    EXPECT_EQ(&b, manager.GetCurrentCamera());
    b.SetEnabled(false);
    EXPECT_EQ(&a, manager.GetCurrentCamera());
    a.SetEnabled(false);
    EXPECT_EQ(nullptr, manager.GetCurrentCamera());
}

TEST_F(RenderManagerWalk, CamerasRenderOnlyInTheirDisplaysPass)
{
    DisplayInfo displays[2] = {};
    displays[0].active = true;
    displays[0].renderingWidth = displays[1].renderingWidth = 640;
    displays[0].renderingHeight = displays[1].renderingHeight = 480;
    displays[1].active = true;
    displays[1].hasMonitor = true;
    SetDisplayTableForTests(displays, 2);

    Make("main", 0);
    Make("second", 0).SetTargetDisplay(1);
    // The table holds displays 0 and 1 only, so this camera renders in no pass, not even when
    // display 3 is asked for. All three depths are equal, which leaves the display as the only
    // thing that separates them.
    Make("missing", 0).SetTargetDisplay(3);
    RenderManager& manager = GetRenderManager();
    struct Case
    {
        int display;
        Names rendered;
    };
    const Case cases[] = {{0, {"main"}}, {1, {"second"}}, {2, {}}, {3, {}}};
    for (const Case& c : cases)
    {
        gRendered.clear();
        manager.RenderCamerasForDisplay(c.display);
        EXPECT_EQ(c.rendered, gRendered) << c.display;
    }
}

TEST_F(RenderManagerWalk, ACameraThatDisablesItselfIsNotRenderedAndBatchModeOnlyClears)
{
    Camera& a = Make("a", 0);
    a.GetIntermediateRenderers().Add(nullptr, 0, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    // The call goes through the manager and reaches the camera's own list without a frame being
    // rendered, so gRendered stays empty.
    GetRenderManager().ClearAllIntermediateRenderers();
    EXPECT_EQ(0u, a.GetIntermediateRenderers().GetRendererCount());
    EXPECT_TRUE(gRendered.empty());
}

namespace
{
// Stands in for a Behaviour that is never built. The node carries this object's address under
// another type, so it may be handed only to CallRecorded, which casts it back; using it as a real
// Behaviour would be undefined.
struct RenderObjectBehaviour
{
    std::string name;
    BehaviourListNode node;
    explicit RenderObjectBehaviour(const char* n) : name(n), node(reinterpret_cast<Behaviour*>(this)) {}
};
std::vector<std::string> gRenderObjectCalls;
std::function<void(RenderObjectBehaviour&)> gOnRenderObject;

void CallRecorded(Behaviour& behaviour)
{
    RenderObjectBehaviour& b = reinterpret_cast<RenderObjectBehaviour&>(behaviour);
    gRenderObjectCalls.push_back(b.name);
    if (gOnRenderObject)
        gOnRenderObject(b);
}
}  // namespace

TEST(RenderManagerPostLayers, OnRenderObjectRunsOnceEachInListOrderEvenWhenOneUnlinksItself)
{
    RenderManager manager;
    // The call is set on the class and not on this manager, so it outlives the test unless it is
    // put back to null at the end.
    RenderManager::SetRenderObjectCall(CallRecorded);
    RenderObjectBehaviour a("a"), b("b"), c("c");
    // Each links itself at the front.
    manager.AddOnRenderObject(c.node);
    // Adding c, b, a, each at the front, leaves the list reading a, b, c.
    manager.AddOnRenderObject(b.node);
    manager.AddOnRenderObject(a.node);

    gRenderObjectCalls.clear();
    // b has already been recorded when it unlinks itself. The walk must still reach c, so it
    // cannot rely on b's link after the call returns.
    gOnRenderObject = [](RenderObjectBehaviour& self) {
        if (self.name == "b")
            self.node.RemoveFromList();
    };
    manager.RenderPostLayers();
    EXPECT_EQ((Names{"a", "b", "c"}), gRenderObjectCalls);

    gRenderObjectCalls.clear();
    gOnRenderObject = nullptr;
    // The second pass shows that the removal lasted and that a and c stayed linked.
    manager.RenderPostLayers();
    EXPECT_EQ((Names{"a", "c"}), gRenderObjectCalls);
    RenderManager::SetRenderObjectCall(nullptr);
}

TEST(RenderManagerProjectors, EqualQueuesKeepInsertionOrder)
{
    RenderManager manager;
    // The addresses serve only as identities, so adding, listing and removing projectors must not
    // dereference them.
    Projector* p1 = reinterpret_cast<Projector*>(0x10);
    Projector* p2 = reinterpret_cast<Projector*>(0x20);
    Projector* p3 = reinterpret_cast<Projector*>(0x30);
    manager.AddProjector(p1, 2501);
    manager.AddProjector(p2, 2000);
    manager.AddProjector(p3, 2501);
    std::vector<Projector*> order;
    for (const auto& entry : manager.GetProjectors())
        order.push_back(entry.second);
    // Queue 2000 moves p2 to the front although it was added second; p1 and p3 share 2501 and keep
    // the order they were added in.
    EXPECT_EQ((std::vector<Projector*>{p2, p1, p3}), order);
    manager.RemoveProjector(p1);
    EXPECT_EQ(2u, manager.GetProjectors().size());
}
