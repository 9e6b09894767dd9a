// One camera render on the recording device: the order of messages, engine callbacks and device
// work; re-entrant culling and rendering; the rendering decisions as tables; the built-in shader
// values against an independent computation in double precision; and the render-object lists.

#include "RenderNodeTestSupport.h"
#include "RenderingTestSupport.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "RecordingGfxDevice.h"
#include "Rendering/CullResults.h"
#include "Rendering/Culling/RendererScene.h"
#include "Rendering/RenderLoops/RenderLoop.h"
#include "Rendering/RenderNodes/SharedRendererScene.h"
#include "Rendering/RenderingDecisions.h"
#include "GfxDevice/BuiltinShaderParamNames.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Rendering/RenderQuality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

namespace
{
// Installs the recording device for the current thread and sets it back to null, not to an earlier
// device. Tests declare it before their other locals, so it is destroyed last and the device
// outlives everything that draws through it.
struct DeviceScope
{
    ScreenRecordingDevice device;
    DeviceScope() { SetGfxDeviceForCurrentThread(&device); }
    ~DeviceScope() { SetGfxDeviceForCurrentThread(nullptr); }
};

// Replaces the forward loop with one that notes its calls and then does what the installed one does.
struct ForwardLoopTrace
{
    // The loop is installed as a plain function and cannot hold state, so the replaced function
    // lives in this one static slot. Only one trace may exist at a time: a second would save Loop
    // itself as the previous function, and Loop would then call itself without end.
    static ForwardRenderLoopFunction& Previous()
    {
        static ForwardRenderLoopFunction previous = nullptr;
        return previous;
    }
    static void Loop(RenderLoopContext& context, RenderObjectList& objects, bool opaque, bool leftovers, bool clearFirst, int flags)
    {
        // The entry is added before the installed loop is called, so the call count stamped on it
        // excludes the loop's own device work. The order test relies on this to place the clear
        // inside the loop.
        AddCameraTrace(std::string("forward ") + (opaque ? "opaque" : "transparent") + (clearFirst ? " clear" : ""));
        Previous()(context, objects, opaque, leftovers, clearFirst, flags);
    }
    ForwardLoopTrace()
    {
        // The installed loop has to be read before it is replaced, or Loop would have nothing to
        // forward to and the destructor nothing to put back.
        Previous() = GetForwardRenderLoopFunction();
        SetForwardRenderLoopFunction(Loop);
    }
    ~ForwardLoopTrace() { SetForwardRenderLoopFunction(Previous()); }
};

// Returns the position of the first matching call at or after from, or -1 when there is none. A
// from at or past the end also gives -1, so searching from one past the last call is fine.
int IndexOf(const std::vector<RecordedGfxCall>& calls, GfxDeviceOperation op, int from = 0)
{
    for (size_t i = (size_t)from; i < calls.size(); ++i)
        if (calls[i].op == op)
            return (int)i;
    return -1;
}

// "name@N" -> N
int CallCount(const std::string& entry) { return std::stoi(entry.substr(entry.find('@') + 1)); }
// The part before the '@', so "forward opaque clear@12" gives "forward opaque clear". An entry
// without '@' comes back whole, because find then returns npos.
std::string Name(const std::string& entry) { return entry.substr(0, entry.find('@')); }

// Used in place of NewCamera where a test reads the camera trace, since the object also carries a
// CameraMessageRecorder. The solid colour clear mode gives the render a clear to look for. The
// caller destroys the camera with DestroyCamera.
Camera& NewRecordedCamera()
{
    GameObject& go = CreateGameObject("Recorded Camera", "Camera", "CameraMessageRecorder", nullptr);
    Camera& camera = *static_cast<Camera*>(go.QueryComponentImplementation(kClassIDCamera));
    camera.SetClearFlags(Camera::kSolidColor);
    return camera;
}

// "list 31" is the trace's name for cameraPreRenderCallbacks, where the tests register this
// function.
void TraceList31(const Camera&) { AddCameraTrace("list 31"); }
}  // namespace

// Puts messages, callbacks and device calls on one timeline. Each trace entry is stamped with the
// number of device calls recorded so far: an entry "@12" came after calls 0 to 11 and before call
// 12. Comparing call indices with these stamps then proves the order.
TEST(CameraRender, OneRenderRunsInTheOrderOfItsSteps)
{
    DeviceScope scope;
    RendererSceneScope rendererScene;
    ForwardLoopTrace forward;
    Camera& camera = NewRecordedCamera();
    // The suffix function holds a reference to the local scope, so it is reset at the end of the
    // test, before the device goes away.
    CameraTraceSuffix() = [&] { return "@" + std::to_string(scope.device.Calls().size()); };
    GlobalCallbacks::Get().cameraPreRenderCallbacks.Register(TraceList31);

    struct Case
    {
        int flags;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {Camera::kRenderFlagSetRenderTarget,
         {"OnPreCull", "list 31", "OnPreRender", "forward opaque clear", "forward transparent", "OnPostRender"}},
        {Camera::kRenderFlagSetRenderTarget | Camera::kRenderFlagNoScriptMessages,
         {"OnPreCull", "list 31", "forward opaque clear", "forward transparent"}},
    };
    for (const Case& c : cases)
    {
        // Trace and device calls are cleared together, so the stamps of this case count from zero
        // and can be used as indices into its calls.
        CameraTrace().clear();
        scope.device.ClearCalls();
        {
            CullResults results;
            camera.Cull(results, false);
            ASSERT_TRUE(results.isCulled);
            camera.Render(results, GetGlobalPassContextPtr(), c.flags);
            EXPECT_EQ(camera.GetRenderLoop().context, nullptr) << "the loop's context is released after the render";
            EXPECT_FALSE(camera.GetIsRendering());
        }
        // The stamps are stripped first, because the number of device calls is not part of the
        // expected sequence.
        std::vector<std::string> names;
        for (const std::string& entry : CameraTrace())
            names.push_back(Name(entry));
        EXPECT_EQ(names, c.trace) << c.flags;

        // Device work between "OnPreRender" (or list 31) and the dispatch: target, viewport,
        // matrices; the clear is the forward loop's first step.
        const std::vector<RecordedGfxCall> calls = scope.device.Calls();
        // The position depends on the messages. With them the trace is OnPreCull, list 31,
        // OnPreRender, forward opaque, so setup starts at entry 2 and the dispatch is entry 3.
        // Without them OnPreRender is missing and the two are entries 1 and 2.
        const int beforeSetup = CallCount(CameraTrace()[c.flags & Camera::kRenderFlagNoScriptMessages ? 1 : 2]);
        const int targets = IndexOf(calls, kGfxOp_SetRenderTargets, beforeSetup);
        const int viewport = IndexOf(calls, kGfxOp_SetViewport, beforeSetup);
        const int projection = IndexOf(calls, kGfxOp_SetProjectionMatrix, beforeSetup);
        const int clear = IndexOf(calls, kGfxOp_Clear, beforeSetup);
        const int dispatch = CallCount(CameraTrace()[c.flags & Camera::kRenderFlagNoScriptMessages ? 2 : 3]);
        // Only the first index needs its own check for -1. Once targets is at least 0, a missing
        // viewport or projection call would be -1 and fail the comparison with the one before it.
        ASSERT_GE(targets, 0);
        EXPECT_LT(targets, viewport);
        EXPECT_LT(viewport, projection);
        EXPECT_LE(projection, dispatch);
        // Equality is allowed: if 12 calls were recorded when the loop was entered, the loop's
        // first call has index 12. A missing clear is -1 and fails here, as the stamp is never
        // negative.
        EXPECT_GE(clear, dispatch);
        // Searched from the start of the case and not from beforeSetup, because the frame has to
        // begin before list 31 runs.
        const int beginFrame = IndexOf(calls, kGfxOp_BeginFrame);
        EXPECT_GE(beginFrame, CallCount(CameraTrace()[0])) << "a render outside a frame begins one";
        EXPECT_LT(beginFrame, CallCount(CameraTrace()[1])) << "before list 31";
        EXPECT_LT(clear, CallCount(CameraTrace().back()));
        EXPECT_EQ(IndexOf(calls, kGfxOp_Clear, clear + 1), -1) << "one clear";
    }
    GlobalCallbacks::Get().cameraPreRenderCallbacks.Unregister(TraceList31);
    CameraTraceSuffix() = nullptr;
    DestroyCamera(camera);
}

namespace
{
Camera* gReentrantCamera = nullptr;
int gReentrantDepth = 0;
// Tries to render the same camera from inside its own render. The counter lets only the first call
// through, so if the inner render were to run and call the list again, the test would fail on its
// counts and not recurse without end.
void RenderAgainFromList31(const Camera&)
{
    if (gReentrantDepth++ > 0)
        return;
    CullResults results;
    // Marked as culled by hand, so that the refusal has to come from the camera already rendering
    // and not from unculled results.
    results.isCulled = true;
    gReentrantCamera->Render(results, nullptr, Camera::kRenderFlagSetRenderTarget);
}
// Runs while the outer culling is still in progress and covers two refusals: the inner Cull must
// leave its results unculled, and a Render given those results must record no device call. As
// above, the counter stops a second round.
void CullAgainWhenCullingIsDone(const IndexList*, const RendererCullData*)
{
    if (gReentrantDepth++ > 0)
        return;
    CullResults inner;
    gReentrantCamera->Cull(inner, false);
    EXPECT_FALSE(inner.isCulled);
    // Needs the installed device to be a RecordingGfxDevice, which DeviceScope provides. The count
    // is taken after the inner Cull, so only the inner Render is measured.
    const size_t before = dynamic_cast<RecordingGfxDevice*>(GetGfxDevice())->Calls().size();
    gReentrantCamera->Render(inner, nullptr, Camera::kRenderFlagSetRenderTarget);
    EXPECT_EQ(dynamic_cast<RecordingGfxDevice*>(GetGfxDevice())->Calls().size(), before) << "unculled results draw nothing";
}
}  // namespace

// Each block has its own log capture and resets the depth counter, which the callbacks only ever
// increase. Without the reset the second callback would return at once and nothing would be
// refused. The outer operation must finish normally in both blocks.
TEST(CameraRender, ReentrantCullingAndRenderingAreRefused)
{
    DeviceScope scope;
    RendererSceneScope rendererScene;
    Camera& camera = NewRecordedCamera();
    gReentrantCamera = &camera;

    {
        RenderingLogCapture log;
        gReentrantDepth = 0;
        GlobalCallbacks::Get().cullingFinishedCallbacks.Register(CullAgainWhenCullingIsDone);
        CullResults results;
        camera.Cull(results, false);
        GlobalCallbacks::Get().cullingFinishedCallbacks.Unregister(CullAgainWhenCullingIsDone);
        EXPECT_EQ(log.Count("Recursive culling with the same camera is not possible."), 1);
        EXPECT_TRUE(results.isCulled) << "the outer culling completes";
    }
    {
        RenderingLogCapture log;
        gReentrantDepth = 0;
        GlobalCallbacks::Get().cameraPreRenderCallbacks.Register(RenderAgainFromList31);
        // Cleared before the outer Cull and Render, so the count of one clear below covers both
        // the outer render and the attempt made from list 31.
        scope.device.ClearCalls();
        CullResults results;
        camera.Cull(results, false);
        camera.Render(results, nullptr, Camera::kRenderFlagSetRenderTarget);
        GlobalCallbacks::Get().cameraPreRenderCallbacks.Unregister(RenderAgainFromList31);
        EXPECT_EQ(log.Count("Attempting to render from a camera that is currently rendering. Create a copy of the camera (Camera.CopyFrom) if you "
                            "wish to do this."),
                  1);
        EXPECT_EQ(scope.device.CallsOf(kGfxOp_Clear).size(), 1u) << "only the outer render clears";
    }
    DestroyCamera(camera);
}

// Checks IsValidToRender and then its effect: for an invalid camera the results stay unculled, no
// message reaches the trace and no device call is recorded. A valid row must show the opposite of
// all three, so an empty recording cannot pass by accident.
TEST(CameraRender, InvalidCamerasNeitherCullNorRenderNorSendMessages)
{
    DeviceScope scope;
    RendererSceneScope rendererScene;
    Camera& camera = NewRecordedCamera();
    struct Case
    {
        Rectf viewport;
        float nearPlane, farPlane;
        bool orthographic;
        float size, fov;
        bool valid;
    };
    // Invalid rows differ from a valid setup in one respect. The sizes 0.00001 and 0.0000001 are
    // above zero and still refused, so the checks use a small threshold and not a comparison with
    // zero. Near 0 appears twice because the projection decides it: refused for perspective,
    // accepted for orthographic.
    const Case cases[] = {
        {Rectf(0, 0, 1, 1), 0.3f, 1000.0f, false, 5.0f, 60.0f, true},
        {Rectf(1, 0, 1, 1), 0.3f, 1000.0f, false, 5.0f, 60.0f, false},   // x at 1
        {Rectf(-1, 0, 1, 1), 0.3f, 1000.0f, false, 5.0f, 60.0f, false},  // x + width at 0
        {Rectf(0, 0, 0.00001f, 1), 0.3f, 1000.0f, false, 5.0f, 60.0f, false},
        {Rectf(0, 1, 1, 1), 0.3f, 1000.0f, false, 5.0f, 60.0f, false},
        {Rectf(0, 0, 1, 1), 10.0f, 10.0f, false, 5.0f, 60.0f, false},    // near not below far
        {Rectf(0, 0, 1, 1), 0.0f, 10.0f, false, 5.0f, 60.0f, false},     // perspective near 0
        {Rectf(0, 0, 1, 1), 0.0f, 10.0f, true, 5.0f, 60.0f, true},       // orthographic near 0
        {Rectf(0, 0, 1, 1), 0.3f, 10.0f, true, 0.0000001f, 60.0f, false},
        {Rectf(0, 0, 1, 1), 0.3f, 10.0f, false, 5.0f, 0.0000001f, false},
    };
    for (const Case& c : cases)
    {
        // The camera is shared by the rows, so each row sets every property again and nothing
        // carries over from the one before.
        camera.SetNormalizedViewportRect(c.viewport);
        camera.SetOrthographic(c.orthographic);
        camera.SetOrthographicSize(c.size);
        camera.SetFov(c.fov);
        camera.SetFar(c.farPlane);
        camera.SetNear(c.nearPlane);
        EXPECT_EQ(camera.IsValidToRender(), c.valid) << c.viewport.x << " " << c.nearPlane << " " << c.farPlane;
        CameraTrace().clear();
        scope.device.ClearCalls();
        CullResults results;
        camera.Cull(results, false);
        camera.Render(results, nullptr, Camera::kRenderFlagSetRenderTarget);
        EXPECT_EQ(results.isCulled, c.valid);
        EXPECT_EQ(CameraTrace().empty(), !c.valid);
        EXPECT_EQ(scope.device.Calls().empty(), !c.valid);
    }
    DestroyCamera(camera);
}

// ---------------------------------------------------------------------------------------------
// Decisions

namespace
{
// A local set of capabilities with the features the decisions ask about switched on, so a case
// only turns off what it is about. The global capabilities are not touched and nothing has to be
// put back.
struct CapsScope
{
    GraphicsCapabilities caps;
    CapsScope()
    {
        caps.hasPrePassRenderLoop = true;
        caps.hasDeferredShading = true;
        caps.hasRenderToTexture = true;
        caps.hasMultiSample = true;
        caps.hasMultiSampledRenderTextures = true;
        caps.hasMixedBitDepthMRTs = true;
    }
};

// The baseline: path 1, no quality anti-aliasing, no target texture and no filters. The result
// keeps a pointer to caps, so caps must outlive it, and later changes to caps are seen by the
// decisions.
RenderingDecisionInputs Inputs(const GraphicsCapabilities& caps)
{
    RenderingDecisionInputs in = {};
    in.renderingPath = 1;
    in.playerRenderingPath = 1;
    in.hdrFormatSupported = true;
    in.targetTextureAntiAliasing = 1;
    in.clearMode = 2;
    in.caps = &caps;
    return in;
}
}  // namespace

TEST(RenderingDecisions, RenderingPath)
{
    struct Case
    {
        int path, player;
        bool ortho, oblique, legacyCap, deferredCap, rtCap;
        int expected;
    };
    // Paths 2 and 3 fall back to 1 when a condition they need is missing: in these rows path 2
    // needs the legacy capability, path 3 the deferred one and render textures. A path of -1 takes
    // the player's value, so {-1, 3} gives 3, while 0 is a real choice and stays 0 even with
    // player 3. Path 7 passes through unchanged.
    const Case cases[] = {
        {3, 1, false, false, true, true, true, 3},  {3, 1, true, false, true, true, true, 1},   // orthographic
        {2, 1, false, true, true, true, true, 1},   {2, 1, false, false, true, true, true, 2},  // oblique
        {3, 1, false, false, true, false, true, 1}, {2, 1, false, false, false, true, true, 1}, // capability
        {3, 1, false, false, true, true, false, 1}, {-1, 3, false, false, true, true, true, 3}, // render textures; player setting
        {-1, 0, false, false, true, true, true, 0}, {0, 3, false, false, true, true, true, 0},
        {1, 3, true, true, false, false, false, 1},  {7, 1, false, false, true, true, true, 7},
    };
    for (const Case& c : cases)
    {
        CapsScope caps;
        caps.caps.hasPrePassRenderLoop = c.legacyCap;
        caps.caps.hasDeferredShading = c.deferredCap;
        caps.caps.hasRenderToTexture = c.rtCap;
        RenderingDecisionInputs in = Inputs(caps.caps);
        in.renderingPath = c.path;
        in.playerRenderingPath = c.player;
        in.orthographic = c.ortho;
        in.obliqueProjection = c.oblique;
        EXPECT_EQ(RenderingDecisions::RenderingPath(in), c.expected) << c.path << " " << c.ortho << c.oblique << c.legacyCap << c.deferredCap << c.rtCap;
    }
}

// UsingHDR and HDRWarnings are checked on the same inputs because they answer differently: a
// camera with HDR off still gets its warnings. The warnings are compared as a list, so their order
// counts as well as their text.
TEST(RenderingDecisions, HDRAndItsWarningsInOrder)
{
    const char* kAA = "HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will render without HDR buffers. "
                      "Disable Antialiasing in the Quality settings if you want to use HDR.";
    const char* kFormat = "HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.";
    const char* kMixed = "HDR in combination with Deferred Shading Rendering Path requires mixed bit depth MRTs, which are not available on this "
                         "platform. This camera will render without HDR buffers.";
    struct Case
    {
        int path;
        int aa;
        bool format, mixed, hdr;
        bool using_;
        std::vector<std::string> warnings;
    };
    // Anti-aliasing excludes HDR only on path 1: {1, 2} is refused, {2, 4} is not, and {3, 2}
    // reports the format and the mixed bit depth but not the anti-aliasing. The mixed bit depth
    // warning appears only on path 3.
    const Case cases[] = {
        {1, 0, true, true, true, true, {}},
        {1, 2, true, true, true, false, {kAA}},
        {1, 2, true, true, false, false, {kAA}},  // warnings do not look at the camera's own setting
        {2, 4, true, true, true, true, {}},
        {3, 0, true, false, true, false, {kMixed}},
        {1, 2, false, true, true, false, {kAA, kFormat}},
        {3, 2, false, false, true, false, {kFormat, kMixed}},
    };
    for (const Case& c : cases)
    {
        CapsScope caps;
        caps.caps.hasMixedBitDepthMRTs = c.mixed;
        RenderingDecisionInputs in = Inputs(caps.caps);
        in.qualityAntiAliasing = c.aa;
        in.hdrFormatSupported = c.format;
        in.hdr = c.hdr;
        EXPECT_EQ(RenderingDecisions::UsingHDR(in, c.path), c.using_) << c.path << " " << c.aa;
        const std::vector<QorvaStr> got = RenderingDecisions::HDRWarnings(in, c.path);
        std::vector<std::string> texts;
        for (const QorvaStr& w : got)
            texts.push_back(w.c_str());
        EXPECT_EQ(texts, c.warnings) << c.path << " " << c.aa;
    }
}

// Three decisions are checked against each row, as they share inputs but do not follow from each
// other. A row can need no render texture and still report 4 samples for one, as the fifth row
// does.
TEST(RenderingDecisions, RenderIntoTextureAntiAliasingAndCompositing)
{
    struct Case
    {
        int path, aa;
        bool msaa, msaaRT, ruleOut, target;
        int targetAA;
        bool opaqueFilters, finalFilters;
        int clearMode;
        bool colorSurface, colorIsBackBuffer;
        bool needsRT;
        int rtAA;
        bool screen;
    };
    // Rows are best read in pairs. Final filters with 4 samples need a texture, but the same row
    // without multisampled render textures does not. A target's own 8 samples win over the quality
    // level's 4, yet drop to 1 without multisampling. Path 3 needs a texture even without filters
    // and uses 1 sample.
    const Case cases[] = {
        // path aa msaa msaaRT ruleOut target tAA opaqueF finalF clear surf back | needs aa screen
        {1, 0, true, true, false, false, 1, false, false, 2, false, false, false, 1, false},
        {1, 0, true, true, false, false, 1, false, false, 3, false, false, false, 1, true},
        {1, 0, true, true, false, false, 1, true, false, 2, false, false, true, 1, false},
        {1, 4, true, true, false, false, 1, false, true, 2, false, false, true, 4, true},
        {1, 4, true, true, false, false, 1, false, false, 1, false, false, false, 4, true},
        {1, 4, true, false, false, false, 1, false, true, 2, false, false, false, 1, true},
        {1, 4, true, true, true, false, 1, false, true, 2, false, false, false, 1, false},
        {1, 4, true, true, false, true, 8, false, false, 4, false, false, false, 8, false},
        {1, 4, true, false, false, true, 8, false, false, 4, false, false, false, 8, false},  // target before the capability
        {1, 4, false, true, false, true, 8, true, false, 4, false, false, true, 1, false},
        {3, 4, true, true, false, false, 1, false, false, 2, false, false, true, 1, true},
        {2, 0, true, true, false, false, 1, false, false, 4, true, true, true, 1, true},
        {1, 0, true, true, false, false, 1, false, false, 4, true, false, false, 1, false},  // own colour buffer
    };
    for (const Case& c : cases)
    {
        CapsScope caps;
        caps.caps.hasMultiSample = c.msaa;
        caps.caps.hasMultiSampledRenderTextures = c.msaaRT;
        caps.caps.noMultiSampledCameraTargets = c.ruleOut;
        RenderingDecisionInputs in = Inputs(caps.caps);
        in.qualityAntiAliasing = c.aa;
        in.hasTargetTexture = c.target;
        in.targetTextureAntiAliasing = c.targetAA;
        in.hasAfterOpaqueFilters = c.opaqueFilters;
        in.hasFinalFilters = c.finalFilters;
        in.clearMode = c.clearMode;
        in.colorSurface0Set = c.colorSurface;
        in.colorSurface0IsBackBuffer = c.colorIsBackBuffer;
        // The row number for failure messages, taken from the address. It works because c is a
        // reference into the array; a copy would give a meaningless difference.
        const int row = (int)(&c - cases);
        EXPECT_EQ(RenderingDecisions::NeedsToRenderIntoRT(in, c.path), c.needsRT) << row;
        EXPECT_EQ(RenderingDecisions::AntiAliasingForRT(in, c.path), c.rtAA) << row;
        EXPECT_EQ(RenderingDecisions::UsesScreenForCompositing(in, false), c.screen) << row;
        // With the second argument true the answer is false for every row, whatever the other
        // inputs are.
        EXPECT_FALSE(RenderingDecisions::UsesScreenForCompositing(in, true)) << row;
    }
}

TEST(RenderingDecisions, OpaqueDepthSorting)
{
    for (bool prefersNone : {false, true})
        for (int mode : {0, 1, 2})
        {
            CapsScope caps;
            caps.caps.prefersNoFrontToBackSorting = prefersNone;
            RenderingDecisionInputs in = Inputs(caps.caps);
            in.opaqueSortMode = mode;
            // Mode 1 sorts and mode 2 does not, whatever the device prefers. Mode 0 leaves it to
            // the capability: it sorts unless the device prefers no front-to-back sorting.
            EXPECT_EQ(RenderingDecisions::ShouldUseOpaqueDepthSorting(in), mode == 1 || (mode == 0 && !prefersNone)) << mode << prefersNone;
        }
}

// ---------------------------------------------------------------------------------------------
// Shader values

namespace
{
// One camera setup and the values expected from it. The numbers stay in double precision here and
// are narrowed to float only when they are handed to the camera.
struct ShaderValuesCase
{
    std::string name;
    int ortho = 0, width = 0, height = 0, explicitOrtho = 0;
    double size = 0, fov = 0, nearPlane = 0, farPlane = 0, px = 0, py = 0, pz = 0, yaw = 0;
    std::vector<std::pair<std::string, std::vector<double>>> vectors, matrices;
};

// Reads a line-based file: a "case" line starts a new case, and the "vec" and "mat" lines after it
// are added to that case, so a "case" line must come first. Lines of another kind and blank lines
// are skipped. A file that cannot be opened gives an empty list.
std::vector<ShaderValuesCase> ReadShaderValues()
{
    std::ifstream in(std::string(QORVA_SOURCE_DIR) + "/Runtime/Rendering/Tests/Data/camera_shader_values.txt");
    std::vector<ShaderValuesCase> cases;
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "case")
        {
            ShaderValuesCase c;
            words >> c.name >> c.ortho >> c.size >> c.fov >> c.nearPlane >> c.farPlane >> c.px >> c.py >> c.pz >> c.yaw >> c.width >> c.height >>
                c.explicitOrtho;
            cases.push_back(c);
        }
        else if (kind == "vec" || kind == "mat")
        {
            std::string name;
            words >> name;
            std::vector<double> values;
            double v;
            // Reads to the end of the line, so the count is not fixed here. The test indexes 4
            // values for a vector and 16 for a matrix, and the file has to supply at least that
            // many.
            while (words >> v)
                values.push_back(v);
            (kind == "vec" ? cases.back().vectors : cases.back().matrices).emplace_back(name, values);
        }
    }
    return cases;
}

// The tolerance is relative for large values and absolute for small ones: 0.01 for an expected
// 1000, but 0.00001 for an expected 0.001, where a relative bound would be too tight for float. A
// NaN fails, since the comparison is then false.
bool Near(double expected, float got)
{
    return std::fabs(expected - (double)got) <= 1e-5 * std::max(1.0, std::fabs(expected));
}
}  // namespace

TEST(CameraRender, BuiltinShaderValuesMatchADoublePrecisionComputation)
{
    DeviceScope scope;
    const std::vector<ShaderValuesCase> cases = ReadShaderValues();
    // Guards against a pass without any checks: with a missing or shortened file the loop below
    // would have too little to compare.
    ASSERT_EQ(cases.size(), 5u);
    for (const ShaderValuesCase& c : cases)
    {
        Camera& camera = NewCamera(c.name.c_str());
        // Rendering into a texture of the case's own size makes the size-dependent values come
        // from the data and not from the device's screen.
        RenderTexture& target = NewRenderTexture(c.width, c.height);
        camera.SetTargetTexture(&target);
        camera.SetOrthographic(c.ortho != 0);
        camera.SetOrthographicSize((float)c.size);
        camera.SetFov((float)c.fov);
        camera.SetFar((float)c.farPlane);
        camera.SetNear((float)c.nearPlane);
        Transform& transform = *camera.GetGameObject().QueryComponentTransform();
        transform.SetPosition(Vector3f((float)c.px, (float)c.py, (float)c.pz));
        // A quaternion takes half the angle, so degrees are multiplied by pi / 360 and not pi /
        // 180. A yaw of 90 gives about 0.785 radians, and sine and cosine are both about 0.7071.
        const double half = c.yaw * 3.14159265358979323846 / 360.0;
        transform.SetRotation(Quaternionf(0.0f, (float)std::sin(half), 0.0f, (float)std::cos(half)));
        if (c.explicitOrtho)
        {
            Matrix4x4f m;
            // The volume is off centre on purpose: x runs from -3 to 5 and y from -2 to 4, so its
            // middle is (1, 1) and the matrix has translation terms that a symmetric projection
            // would leave at zero.
            m.SetOrtho(-3.0f, 5.0f, -2.0f, 4.0f, (float)c.nearPlane, (float)c.farPlane);
            camera.SetProjectionMatrix(m);
        }

        ShaderPassContext context;
        // Has to come after all the setters above, since the parameters are extracted from the
        // camera at this point. The results are then read from the device and not from the
        // context.
        camera.SetCameraShaderProps(context, camera.ExtractCameraRenderingParams());
        const BuiltinShaderParamValues& values = scope.device.GetBuiltinParamValues();
        for (const auto& [name, expected] : c.vectors)
        {
            int index = -1;
            ASSERT_TRUE(FindBuiltinVectorParam(name.c_str(), &index)) << name;
            const float* got = values.GetVectorParam(index);
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(Near(expected[(size_t)i], got[i])) << c.name << " " << name << "[" << i << "] " << expected[(size_t)i] << " vs " << got[i];
        }
        for (const auto& [name, expected] : c.matrices)
        {
            int index = -1;
            ASSERT_TRUE(FindBuiltinMatrixParam(name.c_str(), &index)) << name;
            const float* got = values.GetMatrixParam(index);
            for (int i = 0; i < 16; ++i)
                EXPECT_TRUE(Near(expected[(size_t)i], got[i])) << c.name << " " << name << "[" << i << "] " << expected[(size_t)i] << " vs " << got[i];
        }
        // The camera lets go of the texture before either is destroyed, so it does not refer to a
        // destroyed target.
        camera.SetTargetTexture(nullptr);
        DestroyCamera(camera);
        DestroySingleObject(&target);
    }
}

// ---------------------------------------------------------------------------------------------
// Render objects

TEST(RenderObjects, QueuesSplitAt2500AndSortDistancesFollowTheCamera)
{
    // Material 1 sits on the last opaque queue and material 2 on the first transparent one. The
    // near renderer uses both, so one renderer must give one entry to each list.
    FakeMaterialSystem materials;
    materials.Add(1, 2500);
    materials.Add(2, 2501);
    materials.Add(3, -1);  // no shader: the default queue 2000
    MaterialRenderer near({1, 2}, kRendererMesh, AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)));
    MaterialRenderer far({3}, kRendererMesh, AABB(Vector3f(3, 4, 20), Vector3f(1, 1, 1)));
    MaterialRenderer shadowsOnly({1}, kRendererMesh, AABB(Vector3f(0, 0, 8), Vector3f(1, 1, 1)));
    shadowsOnly.SetShadowCasting(kShadowCastingShadowsOnly);
    for (MaterialRenderer* r : {&near, &far, &shadowsOnly})
        r->GetTransformInfo();

    CullResults results;
    SceneNode nodes[3] = {};
    nodes[0].renderer = &near;
    nodes[1].renderer = &far;
    nodes[2].renderer = &shadowsOnly;
    // The culling output is built by hand instead of running a culling. The node array is a local
    // that the results only point to, and the visible lists must be allocated before the indices
    // below are written into them.
    results.sceneCullParameters.renderers[kDynamicRenderers].nodes = nodes;
    results.sceneCullParameters.renderers[kDynamicRenderers].count = 3;
    results.AllocateVisibleLists();
    for (int i = 0; i < 3; ++i)
        results.sceneCullingOutput.visible[kDynamicRenderers].indices[i] = i;
    results.sceneCullingOutput.visible[kDynamicRenderers].size = 3;
    SharedRendererScene* scene = results.GetOrCreateSharedRendererScene();

    auto owned = std::make_unique<RenderLoopContext>();
    RenderLoopContext& context = *owned;
    context.queue = &scene->queue;
    context.cameraPosition = Vector3f(0, 0, -1);
    // A camera at (0, 0, -1) looking down +z: view space is z flipped.
    context.worldToCamera.SetIdentity();
    // The third row turns a world z into -z - 1, so the camera's own z of -1 becomes 0. It has to
    // agree with cameraPosition, because one sort distance comes from the matrix and the other
    // from the position.
    context.worldToCamera.Get(2, 2) = -1.0f;
    context.worldToCamera.Get(2, 3) = -1.0f;

    for (bool byDepth : {false, true})
    {
        context.sortByViewDepth = byDepth;
        // The same context is prepared twice. The sizes below must be 2 and 1 both times, which
        // shows that the lists are rebuilt and not appended to.
        PrepareRenderObjects(context, results);
        ASSERT_EQ(context.opaque.size(), 2u) << "queue 2500 and the default queue are opaque; shadows-only nodes are left out";
        ASSERT_EQ(context.transparent.size(), 1u);
        const RenderObjectEntry& a = context.opaque[0];
        const RenderObjectEntry& t = context.transparent[0];
        EXPECT_EQ(a.renderQueue, 2500);
        EXPECT_EQ(t.renderQueue, 2501);
        // The entries are still in node order here: queue 2500 of the near renderer comes before
        // 2000 of the far one, so preparing does not sort them.
        EXPECT_EQ(context.opaque[1].renderQueue, 2000);
        EXPECT_EQ(a.materialID, 1);
        EXPECT_EQ(a.subMesh, 10);
        EXPECT_EQ(t.subMesh, 11);
        EXPECT_EQ(t.materialIndex, 1);
        EXPECT_EQ(a.subShader, 0xFFFF);
        // View depth of the centre (0,0,5) is -(5) - 1 = -6; squared distance 36.
        EXPECT_FLOAT_EQ(a.negViewDepth, 6.0f);
        // Sort distances are negated, so a nearer object has the larger value: -6 against -21 by
        // depth, -36 against -466 by squared distance.
        EXPECT_FLOAT_EQ(a.sortDistance, byDepth ? -6.0f : -36.0f);
        // The far centre (3, 4, 20) is (3, 4, 21) away from the camera, so its depth is 21 and its
        // squared distance is 9 + 16 + 441 = 466.
        EXPECT_FLOAT_EQ(context.opaque[1].sortDistance, byDepth ? -21.0f : -(9.0f + 16.0f + 441.0f));
    }
}

namespace
{
int gQualityAntiAliasing = 0;
// Installed as a plain function, so the level comes from a global. It is read on each call, which
// lets the test go from 0 to 4 without installing the function again.
RenderQualityValues QualityWithAntiAliasing()
{
    RenderQualityValues values;
    values.antiAliasing = gQualityAntiAliasing;
    return values;
}
}  // namespace

TEST(CameraRender, TheQualityLevelsAntiAliasingDecidesForwardHDR)
{
    DeviceScope scope;
    Camera& camera = NewCamera("HDR");
    camera.SetHDR(true);
    camera.SetRenderingPath(1);
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const int format = (int)scope.device.GetDefaultHDRRTFormat();
    const bool hadFormat = caps.supportsRenderTextureFormat[format];
    // Switched on so that an unsupported format cannot refuse HDR or add a warning of its own.
    // That leaves anti-aliasing as the one thing that changes between the two halves. The
    // capabilities are global, so the old value is put back at the end.
    caps.supportsRenderTextureFormat[format] = true;
    SetRenderQualityFunction(QualityWithAntiAliasing);

    gQualityAntiAliasing = 0;
    EXPECT_TRUE(camera.CalculateUsingHDR());
    EXPECT_TRUE(camera.GetHDRWarnings().empty());
    gQualityAntiAliasing = 4;
    EXPECT_FALSE(camera.CalculateUsingHDR());
    ASSERT_EQ(camera.GetHDRWarnings().size(), 1u);
    EXPECT_NE(std::string(camera.GetHDRWarnings()[0].c_str()).find("HDR and MultisampleAntiAliasing"), std::string::npos);

    SetRenderQualityFunction(nullptr);
    caps.supportsRenderTextureFormat[format] = hadFormat;
    DestroyCamera(camera);
}
