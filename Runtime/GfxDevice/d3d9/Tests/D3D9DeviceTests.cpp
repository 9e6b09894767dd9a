// The Direct3D 9 device on the in-memory runtime's call log: frames and their queued-frame limit,
// a scripted loss and its recovery, a second display, render state behind its caches, clears, draws,
// textures and samplers, render targets, resolves and read-back against a CPU reference.
#include "D3D9TestSupport.h"

#include "GfxDevice/DisplayTable.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/Formats/ImageConversion.h"
#include "GfxDevice/Formats/TextureFormat.h"
#include "GfxDevice/PluginDeviceEvents.h"
#include "Math/ColorUtility.h"
#include "Platform/Windows/WinUser.h"

#include <cstring>
#include <dlfcn.h>

using namespace d3d9test;

namespace
{
// Builds the text the call log holds for one render state, number and value both in decimal, so an
// expected call can be compared as a whole string. State(D3DRS_ALPHABLENDENABLE, 1) gives
// "SetRenderState 27 1". A float state shows up as the decimal form of its 32 bits.
std::string State(D3DRENDERSTATETYPE state, DWORD value)
{
    return "SetRenderState " + std::to_string(static_cast<unsigned>(state)) + " " + std::to_string(value);
}
}  // namespace

// Drives whole frames and reads the log's counter of query polls, then repeats the presents with
// the limit switched off. The limit acts inside PresentFrame, which is why the second half needs
// no BeginFrame or EndFrame.
TEST_F(D3D9Backend, TheQueuedFrameLimitWaitsOnTheFrameBeforeLastAndMinusOneIssuesNoQuery)
{
    ASSERT_NE(Make(), nullptr);
    // A delay of 2 makes each query answer "not yet" twice before it is done, so one wait costs
    // exactly three GetData calls. That is where the 3 expected for the third frame comes from.
    SetD3D9QueryDelay(2);
    for (int frame = 1; frame <= 3; ++frame)
    {
        // The counter runs on over the whole test, so each frame is judged by its difference from
        // this value.
        const int before = GetD3D9StandInLog().queryGetDataCalls;
        device->BeginFrame();
        device->EndFrame();
        device->PresentFrame();
        // Two frames may be in flight: the third present waits (two "not yet" answers, then done) on the first.
        EXPECT_EQ(frame < 3 ? 0 : 3, GetD3D9StandInLog().queryGetDataCalls - before) << frame;
        // The number of queries grows 1, 2 and then stays at 2, because the third present waits
        // for the oldest frame instead of adding to those in flight.
        EXPECT_EQ(static_cast<size_t>(std::min(frame, 2)), device->GetFrameQueryCount()) << frame;
    }
    // Two queries are left from the loop above. The resources are released before the mark is
    // taken, so the count of 0 at the end shows both that the old queries have gone and that
    // presents under -1 make no new ones.
    device->SetMaxBufferedFrames(-1);
    device->ReleaseResourcesForReset();
    const size_t mark = Mark();
    for (int frame = 0; frame < 3; ++frame)
        device->PresentFrame();
    EXPECT_EQ(0, CountPrefix(CallsSince(mark), "CreateQuery"));
    EXPECT_EQ(0u, device->GetFrameQueryCount());
}

// Follows a loss from the present that reports it to the frame after the reset. Three things are
// checked side by side: the device's valid state, the exact console text, and the events a plug-in
// receives around the reset.
TEST_F(D3D9Backend, AScriptedLossIsRecoveredThroughHandleInvalidState)
{
    // The test plug-in hears of the device's events as a loaded native plug-in does.
    RemoveAllNativePluginGraphicsEntries();
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so the three entry points
    // have to be fetched by name with dlsym.
    void* library = dlopen(GFXDEVICE_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    auto setDevice = reinterpret_cast<QorvaSetGraphicsDeviceFunc>(dlsym(library, "QorvaSetGraphicsDevice"));
    auto count = reinterpret_cast<int (*)(int)>(dlsym(library, "TestPluginRecordCount"));
    auto record = reinterpret_cast<int (*)(int, int, int)>(dlsym(library, "TestPluginRecord"));
    // dlsym gives null for a missing name. The test has to stop here, as a call through a null
    // pointer would end the whole run.
    ASSERT_TRUE(setDevice && count && record);
    ASSERT_NE(Make(), nullptr);
    AddNativePluginGraphicsEntries(setDevice, nullptr);
    // The baseline is taken after the plug-in is registered, so anything recorded up to that point
    // does not count towards the two events expected around the reset.
    const int before = count(0);
    // The first number is the present that reports the loss, the second is how many times the
    // device is still lost when asked. With {2, 1} the first present succeeds, the second fails,
    // one HandleInvalidState call finds the device still lost and the next one can reset it.
    SetD3D9LossScript({2, 1});
    device->BeginFrame();
    device->EndFrame();
    device->PresentFrame();
    EXPECT_TRUE(device->IsValidState());
    device->BeginFrame();
    device->EndFrame();
    device->PresentFrame();
    EXPECT_FALSE(device->IsValidState()) << "the second present reported the loss";
    size_t mark = Mark();
    // BeginFrame and EndFrame may still be called on a lost device. The pair must stay harmless,
    // because the frame loop does not stop while the device waits for its recovery.
    device->BeginFrame();
    EXPECT_EQ(0, CountPrefix(CallsSince(mark), "BeginScene")) << "a lost device opens no scene";
    device->EndFrame();
    // A render target in the default pool is released before the reset by its owner (a callback of the list).
    OutputCapture console;
    // One call makes one attempt: the first returns false and leaves the state invalid, the second
    // performs the reset and returns true. A caller has to keep calling once per frame until it
    // gets true.
    EXPECT_FALSE(device->HandleInvalidState());
    EXPECT_FALSE(device->IsValidState());
    EXPECT_TRUE(device->HandleInvalidState());
    const std::string printed = console.Stop();
    EXPECT_TRUE(device->IsValidState());
    // The whole text is compared, so the order is pinned as well: each attempt starts with its own
    // HandleD3DDeviceLost line, and the reset lines appear under the second attempt alone. A new
    // or reworded log line in this path has to be added here.
    EXPECT_EQ("HandleD3DDeviceLost\n  HandleD3DDeviceLost: still lost\n"
              "HandleD3DDeviceLost\n  HandleD3DDeviceLost: needs reset, doing it\nFullResetD3DDevice\nResetD3DDevice\ndev->Reset\n"
              "D3Dwindow device not lost anymore\n",
              printed);
    // An assertion rather than an expectation, because the lines below read records before and
    // before + 1, which exist only if both events arrived.
    ASSERT_EQ(before + 2, count(0));
    // The last argument picks the field of a record: 0 is compared with the renderer, 1 with the
    // event type.
    EXPECT_EQ(kGfxRendererD3D9, record(0, before, 0));
    EXPECT_EQ(2, record(0, before, 1)) << "before the reset";
    EXPECT_EQ(kGfxRendererD3D9, record(0, before + 1, 0));
    EXPECT_EQ(3, record(0, before + 1, 1)) << "after the reset";
    // The entries hold setDevice, a pointer into the library. They must be removed before dlclose,
    // or the next device event, such as the one for destroying the device, would call into
    // unmapped code.
    RemoveAllNativePluginGraphicsEntries();
    dlclose(library);
    // The frames go on, into the recreated back buffer.
    mark = Mark();
    // Shows that the flag cleared at the loss is really set again: unlike the frame begun on the
    // lost device, this one opens its scene and reaches Present.
    device->BeginFrame();
    device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1, 0);
    device->EndFrame();
    device->PresentFrame();
    const std::vector<std::string> calls = CallsSince(mark);
    EXPECT_EQ(1, CountPrefix(calls, "BeginScene"));
    EXPECT_EQ(1, CountPrefix(calls, "Present"));
    EXPECT_TRUE(device->IsValidState());
    // front() on an empty list would be undefined, but the streamed message is evaluated only when
    // the expectation fails, and then the list has at least one entry. The same pattern closes
    // several tests below.
    EXPECT_EQ(0u, GetD3D9StandInLog().errors.size()) << GetD3D9StandInLog().errors.front();
}

// Order matters here: the display table and the window class have to be in place before
// ActivateDisplay, which takes the size from the table and creates the window from the class.
TEST_F(D3D9Backend, ASecondDisplayOpensItsPopupWindowAndSwapChain)
{
    DisplayInfo displays[2] = {};
    // The two displays lie side by side: display 0 starts at x = 0 and display 1 at x = 320. Their
    // size of 320x200 is what the swap chain is expected to be created with.
    for (int i = 0; i < 2; ++i)
    {
        displays[i].displayIndex = displays[i].deviceDisplayIndex = i;
        displays[i].systemWidth = displays[i].renderingWidth = 320;
        displays[i].systemHeight = displays[i].renderingHeight = 200;
        displays[i].systemX = i * 320;
        displays[i].hasMonitor = true;
    }
    // Display 1 stays inactive in the table, which leaves it for ActivateDisplay to open.
    displays[0].active = displays[0].mainDisplay = true;
    SetDisplayTableForTests(displays, 2);
    // The player's window class, which the popup window is made of.
    WNDCLASSEXW wc{};
    // RegisterClassExW rejects a structure whose cbSize is not set to its size.
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"QorvaWndClass";
    RegisterClassExW(&wc);
    ASSERT_NE(Make(), nullptr);
    // Index 5 lies outside the table of two entries and must be refused without creating anything.
    EXPECT_FALSE(device->ActivateDisplay(5));
    ASSERT_TRUE(device->ActivateDisplay(1));
    EXPECT_FALSE(device->ActivateDisplay(1)) << "the display already has its window";
    const D3D9DisplaySwapChain* entry = device->GetDisplaySwapChain(1);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->swapChain, nullptr);
    EXPECT_NE(entry->window, nullptr);
    // The window is known in two places, the device's swap-chain entry and the display table, and
    // both must name the same one. The table's copy is checked again after the device is
    // destroyed.
    EXPECT_EQ(entry->window, GetDisplayInfo(1)->window);
    ASSERT_NE(entry->depth, nullptr);
    // The display's depth surface carries the same backBuffer mark as a main one, although it
    // belongs to an additional swap chain.
    EXPECT_TRUE(entry->depth->backBuffer);
    EXPECT_EQ(1, CountD3D9StandInCalls("CreateAdditionalSwapChain 320x200"));
    ASSERT_TRUE(device->SetActiveDisplay(1));
    size_t mark = Mark();
    device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1, 0);
    device->PresentFrame();
    std::vector<std::string> calls = CallsSince(mark);
    // A single PresentFrame presents both the additional swap chain and the device. The two counts
    // do not overlap, since CountPrefix matches the start of a call and "SwapChainPresent" does
    // not start with "Present".
    EXPECT_EQ(1, CountPrefix(calls, "SwapChainPresent"));
    EXPECT_EQ(1, CountPrefix(calls, "Present"));
    // Back on the main back buffer after the displays are presented.
    EXPECT_EQ(device->GetColorProxy(), device->GetActiveRenderColorSurface(0).object);
    // The main back buffer is already bound again at this point, and asking for display 0 returns
    // false.
    EXPECT_FALSE(device->SetActiveDisplay(0));
    // The device has to go before the table is reset: the next line looks up display 1 to see that
    // its window pointer was cleared, and that entry exists only while the test table is
    // installed.
    Destroy();
    EXPECT_EQ(nullptr, GetDisplayInfo(1)->window);
    ResetDisplayTableForTests();
}

// Each step compares the complete list of logged calls, so a redundant state fails the test as
// surely as a missing one. The steps build on each other, because the expected calls depend on
// what the previous step left in the cache.
TEST_F(D3D9Backend, BlendStatesAreSentOnChangesOnlyAndUnsupportedOperationsAreKept)
{
    D3D9AdapterProfile profile = MakeProfile();
    // The capabilities must be changed before Use and Make, since the device is created from this
    // profile.
    profile.caps.PrimitiveMiscCaps &= ~D3DPMISCCAPS_BLENDOP;
    profile.caps.PrimitiveMiscCaps &= ~D3DPMISCCAPS_INDEPENDENTWRITEMASKS;
    Use({profile});
    ASSERT_NE(Make(), nullptr);
    EXPECT_FALSE(GetGraphicsCapabilities().hasBlendSub);
    GfxBlendState alpha;
    alpha.srcBlend = alpha.srcBlendAlpha = 5;   // SRCALPHA
    alpha.dstBlend = alpha.dstBlendAlpha = 10;  // INVSRCALPHA
    alpha.renderTargetWriteMask = 0xE;          // R, G, B without A (engine bits 3, 2, 1)
    // A copy of alpha, so the write mask stays 0xE. That is why no D3DRS_COLORWRITEENABLE appears
    // when the subtract state is set after the alpha state.
    GfxBlendState subtract = alpha;
    subtract.blendOp = subtract.blendOpAlpha = 1;
    subtract.srcBlend = subtract.srcBlendAlpha = 1;
    subtract.dstBlend = subtract.dstBlendAlpha = 1;
    EXPECT_EQ(device->CreateBlendState(alpha), device->CreateBlendState(alpha)) << "one object per description";
    size_t mark = Mark();
    device->SetBlendState(device->CreateBlendState(alpha));
    std::vector<std::string> calls = CallsSince(mark);
    // The engine's mask 0xE has R, G, B in bits 3, 2, 1, while Direct3D has them in bits 0, 1, 2,
    // which gives 1 + 2 + 4 = 7. Blending is switched on last, after its factors and operations.
    EXPECT_EQ((std::vector<std::string>{State(D3DRS_COLORWRITEENABLE, 7), State(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
                                        State(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), State(D3DRS_BLENDOP, D3DBLENDOP_ADD),
                                        State(D3DRS_SEPARATEALPHABLENDENABLE, 0), State(D3DRS_SRCBLENDALPHA, D3DBLEND_SRCALPHA),
                                        State(D3DRS_DESTBLENDALPHA, D3DBLEND_INVSRCALPHA), State(D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD),
                                        State(D3DRS_ALPHABLENDENABLE, 1)}),
              calls);
    mark = Mark();
    device->SetBlendState(device->CreateBlendState(alpha));
    EXPECT_TRUE(CallsSince(mark).empty());
    // Subtract without the capability: blending on with the factors, the operation not sent.
    mark = Mark();
    device->SetBlendState(device->CreateBlendState(subtract));
    calls = CallsSince(mark);
    // Only the four factors differ from the alpha state. Write mask, separate alpha and the enable
    // flag are unchanged and therefore not sent, and the operation stays at the ADD sent earlier.
    EXPECT_EQ((std::vector<std::string>{State(D3DRS_SRCBLEND, D3DBLEND_ONE), State(D3DRS_DESTBLEND, D3DBLEND_ONE),
                                        State(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE), State(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE)}),
              calls);
    // Blending off: ONE/ZERO for colour and alpha.
    mark = Mark();
    device->SetBlendState(device->CreateBlendState(GfxBlendState()));
    calls = CallsSince(mark);
    // The default description writes all four channels, so the mask goes from 7 to 15. No factor
    // calls are logged; with blending disabled the device does not use them.
    EXPECT_EQ((std::vector<std::string>{State(D3DRS_COLORWRITEENABLE, 15), State(D3DRS_ALPHABLENDENABLE, 0)}), calls);
}

// Parts of this test read the log and parts ask the device with GetRenderState. The log shows
// which calls were made, while GetRenderState shows the value in force, whichever call set it.
TEST_F(D3D9Backend, StencilDepthRasterAndCullStatesFollowTheirRules)
{
    ASSERT_NE(Make(), nullptr);
    GfxStencilState stencilDesc;
    stencilDesc.stencilEnable = true;
    stencilDesc.stencilFuncFront = 3;    // EQUAL
    stencilDesc.stencilPassOpFront = 2;  // REPLACE
    stencilDesc.stencilFuncBack = 6;     // NOTEQUAL
    const DeviceStencilState* stencil = device->CreateStencilState(stencilDesc);
    size_t mark = Mark();
    device->SetStencilState(stencil, 1);
    const std::vector<std::string> first = CallsSince(mark);
    // The entries are read by position below: the reference at 4, the clockwise set at 5 to 8 and
    // the counter-clockwise set at 9 to 12, each with the function first and the pass operation
    // last. Changing the order of sending means changing these indices.
    ASSERT_EQ(13u, first.size());
    EXPECT_EQ(State(D3DRS_STENCILREF, 1), first[4]);
    // Not inverted: the front set goes to the clockwise states, the back set to the counter-clockwise ones.
    EXPECT_EQ(State(D3DRS_STENCILFUNC, D3DCMP_EQUAL), first[5]);
    EXPECT_EQ(State(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE), first[8]);
    EXPECT_EQ(State(D3DRS_CCW_STENCILFUNC, D3DCMP_NOTEQUAL), first[9]);
    EXPECT_EQ(State(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP), first[12]);
    // With the projection inverted the sets change places.
    device->SetInvertProjectionMatrix(true);
    DWORD clockwise = 0;
    GetD3D9Device()->GetRenderState(D3DRS_STENCILFUNC, &clockwise);
    EXPECT_EQ(static_cast<DWORD>(D3DCMP_NOTEQUAL), clockwise);
    device->SetInvertProjectionMatrix(false);
    // After the inversion is taken back, the same state with the same reference must be recognised
    // as current. A cache left stale by the two swaps would show up here as extra calls.
    mark = Mark();
    device->SetStencilState(stencil, 1);
    EXPECT_TRUE(CallsSince(mark).empty());
    mark = Mark();
    device->SetStencilState(stencil, 2);
    EXPECT_EQ(13u, CallsSince(mark).size()) << "another reference re-sends every stencil state";

    GfxDepthState depthDesc;
    depthDesc.depthFunc = 2;  // LESS
    depthDesc.depthWrite = false;
    mark = Mark();
    device->SetDepthState(device->CreateDepthState(depthDesc));
    // Turning depth writes off does not turn the test off: the comparison is still sent, together
    // with a write flag of 0.
    EXPECT_EQ((std::vector<std::string>{State(D3DRS_ZFUNC, D3DCMP_LESS), State(D3DRS_ZWRITEENABLE, 0)}), CallsSince(mark));

    // Cull: back faces are counter-clockwise; the override and the inversions swap the winding.
    GfxRasterState rasterDesc;
    rasterDesc.depthBias = 10;
    rasterDesc.slopeScaledDepthBias = 2.0f;
    mark = Mark();
    device->SetRasterState(device->CreateRasterState(rasterDesc));
    std::vector<std::string> calls = CallsSince(mark);
    // The two calls are the depth biases. The constant one comes first, and its value is decoded
    // from calls[0] below.
    ASSERT_EQ(2u, calls.size()) << "the cull mode is already the one the device set";
    DWORD cull = 0;
    GetD3D9Device()->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(static_cast<DWORD>(D3DCULL_CCW), cull);
    float bias;
    // Direct3D 9 takes float render states as the raw bits in a DWORD, and the log prints that
    // DWORD in decimal. The number after the last space is parsed and its bits copied back into a
    // float, here 10 * 1.44e-6 = 1.44e-5.
    DWORD bits = static_cast<DWORD>(std::stoul(calls[0].substr(calls[0].rfind(' ') + 1)));
    std::memcpy(&bias, &bits, 4);
    EXPECT_FLOAT_EQ(10 * 1.44e-6f, bias);
    // One row sets all four inputs of the cull mode, so a row does not depend on the one before
    // it. An override of -1 leaves the raster state's own mode in force.
    struct Cull
    {
        bool invertCulling, frontFaceFlip, invertProjection;
        int override;
        DWORD expected;
    };
    // Starting from CCW, one inversion gives CW and two cancel out, as in the second row. Override
    // 0 gives NONE and 1 gives CW. The last row combines override 2 with two inversions, which
    // again cancel and leave CCW.
    const Cull culls[] = {{true, false, false, -1, D3DCULL_CW},   {true, true, false, -1, D3DCULL_CCW}, {false, false, true, -1, D3DCULL_CW},
                          {false, false, false, 0, D3DCULL_NONE}, {false, false, false, 1, D3DCULL_CW},  {false, true, true, 2, D3DCULL_CCW}};
    for (const Cull& c : culls)
    {
        device->SetUserBackfaceMode(c.invertCulling);
        device->SetOddNegativeScale(c.frontFaceFlip);
        device->SetInvertProjectionMatrix(c.invertProjection);
        device->SetForceCullMode(c.override);
        DWORD value = 0;
        GetD3D9Device()->GetRenderState(D3DRS_CULLMODE, &value);
        EXPECT_EQ(c.expected, value) << c.invertCulling << c.frontFaceFlip << c.invertProjection << c.override;
    }
    // The last row leaves the projection inverted. It is restored before the mark, so that the
    // states this sends again do not mix with the fill mode checked next.
    device->SetInvertProjectionMatrix(false);
    mark = Mark();
    device->SetWireframe(true);
    device->SetWireframe(true);
    EXPECT_EQ((std::vector<std::string>{State(D3DRS_FILLMODE, D3DFILL_WIREFRAME)}), CallsSince(mark));
}

// The clear cases run in order on one device and rely on what is bound at that time. The first
// uses the back buffer as Make leaves it, and the other two bind the main colour surface with a
// different depth surface or with none.
TEST_F(D3D9Backend, ClearsDropTheBitsTheTargetsCannotTakeAndViewportsFlipOnTheBackBuffer)
{
    ASSERT_NE(Make(), nullptr);
    struct Case
    {
        const char* name;
        std::function<void(GfxDeviceD3D9&)> setUp;
        uint32_t flags;
        const char* expected;  // the Clear call, "" for none
    };
    std::vector<RenderSurfaceHandle> made;
    // The colour is clamped, scaled to 255 and packed as ARGB: 0.25 gives 0x40, 0.5 gives 0x80,
    // 1.2 is limited to 0xff, and alpha 1 gives 0xff, hence 0xff4080ff. The flags are 1 for
    // target, 2 for depth and 4 for stencil, so 0x7 loses its stencil bit on D16 and becomes 0x3.
    const Case cases[] = {
        {"colour, depth and stencil on D24S8", [](GfxDeviceD3D9&) {}, kGfxClearAll, "Clear 0x7 0xff4080ff 1 3"},
        {"stencil with a D16 depth buffer",
         [&made](GfxDeviceD3D9& d) {
             RenderSurfaceHandle depth = d.CreateRenderDepthSurface(0, 640, 480, 1, kTexDim2D, 1, 0);
             // The handle is kept because the surface must outlive the Clear that follows the
             // setup. It is destroyed after the loop.
             made.push_back(depth);
             RenderSurfaceBase* color = GetD3D9State().mainColor;
             d.SetRenderTargetsFromSurfaces(1, &color, depth.object, 0, -1, 0, 0);
         },
         kGfxClearAll, "Clear 0x3 0xff4080ff 1 3"},
        {"depth without a depth surface",
         [](GfxDeviceD3D9& d) {
             RenderSurfaceBase* color = GetD3D9State().mainColor;
             d.SetRenderTargetsFromSurfaces(1, &color, nullptr, 0, -1, 0, 0);
         },
         kGfxClearColor | kGfxClearDepth, "Clear 0x1 0xff4080ff 1 3"},
    };
    for (const Case& c : cases)
    {
        c.setUp(*device);
        const size_t mark = Mark();
        device->Clear(c.flags, ColorRGBAf(0.25f, 0.5f, 1.2f, 1.0f), 1.0f, 3);
        const std::vector<std::string> calls = CallsSince(mark);
        ASSERT_EQ(1u, calls.size()) << c.name;
        EXPECT_EQ(c.expected, calls[0]) << c.name;
    }
    // The last case leaves a target setup of its own bound. The back buffer is bound again before
    // the surfaces are destroyed, and the viewport checks below depend on its height of 480.
    BindD3D9BackBuffer();
    for (RenderSurfaceHandle& handle : made)
        device->DestroyRenderSurface(handle);
    // On the back buffer the engine's bottom-up rectangle is flipped within its height.
    size_t mark = Mark();
    // The y coordinate is counted from the top in Direct3D: 480 - 20 - 50 = 410.
    device->SetViewport(RectInt(10, 20, 100, 50));
    EXPECT_EQ((std::vector<std::string>{"SetViewport 10 410 100 50"}), CallsSince(mark));
    // The device keeps the engine's rectangle and flips only what it sends, so reading the
    // viewport back and setting it again does not flip it twice.
    EXPECT_EQ(20, device->GetViewport().y);
    mark = Mark();
    // The scissor rectangle is logged as left, top, right, bottom and not as a size: the top is
    // 480 - 0 - 32 = 448 and the bottom 480.
    device->SetScissorRect(RectInt(0, 0, 64, 32));
    EXPECT_EQ((std::vector<std::string>{State(D3DRS_SCISSORTESTENABLE, 1), "SetScissorRect 0 448 64 480"}), CallsSince(mark));
    // Draws whose streams have no Direct3D buffer draw nothing and fail nothing.
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 3, 1};
    // A stream with a null buffer but a valid stride of 12, as it would look if its buffer had no
    // Direct3D counterpart.
    const VertexStreamSource stream{nullptr, 12};
    mark = Mark();
    device->BeginFrame();
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, ChannelAssigns());
    device->EndFrame();
    EXPECT_EQ(0, CountPrefix(CallsSince(mark), "Draw"));
    EXPECT_TRUE(GetD3D9StandInLog().errors.empty()) << GetD3D9StandInLog().errors.front();
}

// The profile takes away mipmaps, both luminance formats and the DXT formats, so each upload has
// to go through its fallback. The results are read from the surface bytes, since the log shows the
// format but not the converted pixels.
TEST_F(D3D9Backend, TexturesFollowTheUploadFormatsAndTheCaps)
{
    D3D9AdapterProfile profile = MakeProfile();
    profile.caps.TextureCaps &= ~D3DPTEXTURECAPS_MIPMAP;
    profile.unsupportedFormats = {D3DFMT_L16, D3DFMT_L8, D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5};
    Use({profile});
    ASSERT_NE(Make(), nullptr);
    EXPECT_FALSE(GetGraphicsCapabilities().hasS3TCCompression);
    // Nine mips without the mipmap cap: one level made and filled.
    std::vector<uint8_t> rgba(CalculateImageMipMapSize(256, 256, kTexFormatRGBA32, 9), 0x40);
    // The data holds all nine levels from 256 down to 1, and their full size is passed. The upload
    // must still read just the first level into the single one that was created.
    device->UploadTexture2D(1, kTexDim2D, rgba.data(), static_cast<int>(rgba.size()), 256, 256, kTexFormatRGBA32, 9, 0, 0, 0);
    EXPECT_EQ(1, CountD3D9StandInCalls("CreateTexture 256x256 levels=1 usage=0x0 format=21 pool=1"));
    // R16 without L16 and L8: opaque grey from the high bytes.
    const uint16_t r16[4] = {0x1234, 0xABCD, 0xFF00, 0x00FF};
    device->UploadTexture2D(2, kTexDim2D, reinterpret_cast<const uint8_t*>(r16), 8, 2, 2, kTexFormatR16, 1, 0, 0, 0);
    IDirect3DTexture9* grey = reinterpret_cast<IDirect3DTexture9*>(device->GetNativeTexturePointer(2));
    ASSERT_NE(grey, nullptr);
    IDirect3DSurface9* level = nullptr;
    grey->GetSurfaceLevel(0, &level);
    UINT pitch = 0;
    const uint8_t* bytes = GetD3D9StandInSurfaceBytes(level, &pitch);
    // GetSurfaceLevel added a reference, which is given back here. The bytes stay readable
    // afterwards, because the texture still owns its level.
    level->Release();
    EXPECT_EQ(0x12, bytes[0]);
    EXPECT_EQ(0x12, bytes[1]);
    EXPECT_EQ(0x12, bytes[2]);
    EXPECT_EQ(0xFF, bytes[3]);
    EXPECT_EQ(0xAB, bytes[4]);
    EXPECT_EQ(0xFF, bytes[pitch + 0]) << "the second row starts at the padded pitch";
    EXPECT_EQ(0x00, bytes[pitch + 4]);
    EXPECT_EQ(0xFF, bytes[pitch + 7]);
    // A DXT5 cube without S3TC is decompressed into A8R8G8B8: a block of one colour per face.
    uint8_t block[16] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    const uint16_t red565 = 0xF800;
    std::memcpy(block + 8, &red565, 2);
    std::memcpy(block + 10, &red565, 2);
    std::vector<uint8_t> cube;
    for (int face = 0; face < 6; ++face)
        cube.insert(cube.end(), block, block + 16);
    // A 4x4 face is one block of 16 bytes, so the six faces take 96 bytes and the face size passed
    // is 16.
    device->UploadTextureCube(3, cube.data(), static_cast<int>(cube.size()), 16, 4, kTexFormatDXT5, 1, 0, 0);
    EXPECT_EQ(1, CountD3D9StandInCalls("CreateCubeTexture 4 levels=1 usage=0x0 format=21"));
    IDirect3DCubeTexture9* cubeTexture = reinterpret_cast<IDirect3DCubeTexture9*>(device->GetNativeTexturePointer(3));
    IDirect3DSurface9* face5 = nullptr;
    // The last face is inspected because its data starts at byte 80. It is right only if the
    // source advanced by the compressed size of each face.
    cubeTexture->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(5), 0, &face5);
    bytes = GetD3D9StandInSurfaceBytes(face5, &pitch);
    face5->Release();
    EXPECT_EQ(0x00, bytes[0]);
    EXPECT_EQ(0x00, bytes[1]);
    EXPECT_EQ(0xFF, bytes[2]) << "red in B, G, R, A order";
    EXPECT_EQ(0xFF, bytes[3]);
    // A re-upload with another size is refused, never writing past the level.
    OutputCapture console;
    // Texture 1 exists as 256x256, so a level of 512x512 does not fit and is refused with a
    // message instead of the texture being recreated.
    device->UploadTexture2D(1, kTexDim2D, rgba.data(), static_cast<int>(rgba.size()), 512, 512, kTexFormatRGBA32, 1, 0, 0, 0);
    // The size fits this time, but 16 bytes are far fewer than the 256 * 256 * 4 = 262144 the
    // level needs. The length has to be checked before copying, or the read would run past the
    // data given.
    device->UploadTexture2D(1, kTexDim2D, rgba.data(), 16, 256, 256, kTexFormatRGBA32, 1, 0, 0, 0);
    const std::string printed = console.Stop();
    EXPECT_NE(printed.find("d3d: refusing to upload level 0 of texture 1: 512x512 format 21 into 256x256 format 21"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("d3d: texture 1 data ends before level 0"), std::string::npos) << printed;
    // Another dimension is an error.
    OutputCapture dimension;
    device->UploadTexture2D(4, kTexDim3D, rgba.data(), 64, 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_NE(dimension.Stop().find("Incorrect texture dimension!"), std::string::npos);
    // Id 4 is not in the list, as its upload was rejected for the dimension.
    for (TextureID id : {1u, 2u, 3u})
        device->DeleteTexture(id);
}

// Sampler settings belong to the texture and reach the device together with the binding. The log
// format is "SetSamplerState unit state value", and the positions in the list are fixed, so the
// checks index into it.
TEST_F(D3D9Backend, SamplerSettingsApplyAtTheNextBinding)
{
    ASSERT_NE(Make(), nullptr);
    std::vector<uint8_t> rgba(16 * 16 * 4, 0x80);
    device->UploadTexture2D(7, kTexDim2D, rgba.data(), static_cast<int>(rgba.size()), 16, 16, kTexFormatRGBA32, 1, 0, 0, 0);
    const GfxTextureParam binding{3, 3, 7};
    size_t mark = Mark();
    device->SetTextures(kShaderFragment, 1, &binding);
    std::vector<std::string> calls = CallsSince(mark);
    // One SetTexture followed by nine sampler states.
    ASSERT_EQ(10u, calls.size());
    EXPECT_EQ("SetSamplerState 3 1 3", calls[1]) << "clamp addressing of a new record";
    EXPECT_EQ("SetSamplerState 3 6 1", calls[4]) << "point minification";
    mark = Mark();
    device->SetTextures(kShaderFragment, 1, &binding);
    EXPECT_TRUE(CallsSince(mark).empty()) << "the same id at the same unit";
    // Changing the settings drops the texture from the record of bound units, hence the -1.
    // Without that, the next SetTextures would take the unchanged id as already bound, as it did
    // just above, and the new settings would not be sent.
    device->SetTextureParams(7, kTexDim2D, 2, 0, 0, 4, false, 0.5f, 1, 0);
    EXPECT_EQ(-1, device->GetBoundPixelTexture(3));
    mark = Mark();
    device->SetTextures(kShaderFragment, 1, &binding);
    calls = CallsSince(mark);
    ASSERT_EQ(10u, calls.size());
    EXPECT_EQ("SetSamplerState 3 1 1", calls[1]) << "wrap";
    EXPECT_EQ("SetSamplerState 3 6 3", calls[4]) << "anisotropic minification";
    EXPECT_EQ("SetSamplerState 3 5 3", calls[5]) << "anisotropic magnification with the cap";
    EXPECT_EQ("SetSamplerState 3 7 1", calls[6]) << "trilinear without mips is bilinear: point mips";
    EXPECT_EQ("SetSamplerState 3 10 4", calls[7]);
    EXPECT_EQ("SetSamplerState 3 11 1", calls[8]) << "sRGB";
    // Vertex samplers start at D3DVERTEXTEXTURESAMPLER0 and take no bias; an unknown id binds null.
    const GfxTextureParam vertex{1, 1, 7};
    const GfxTextureParam unknown{0, 0, 99};
    mark = Mark();
    device->SetTextures(kShaderVertex, 1, &vertex);
    device->SetTextures(kShaderFragment, 1, &unknown);
    calls = CallsSince(mark);
    // The vertex binding makes nine calls, SetTexture and eight sampler states without the bias,
    // and the unknown id adds one more for the null texture.
    ASSERT_EQ(10u, calls.size());
    // D3DVERTEXTEXTURESAMPLER0 is 257, so vertex unit 1 becomes sampler 258.
    EXPECT_EQ("SetTexture 258 " + D3D9StandInName(reinterpret_cast<void*>(device->GetNativeTexturePointer(7))), calls[0]);
    EXPECT_EQ("SetTexture 0 null", calls[9]);
    // Texture 7 is still recorded at unit 3. Deleting it must clear that record too, or a new
    // texture with the same id would be mistaken for one already bound.
    device->DeleteTexture(7);
    EXPECT_EQ(-1, device->GetBoundPixelTexture(3));
}

// Walks surfaces through creation, binding, destruction while bound and a final reset. The reset
// is the real check on ownership, as Direct3D 9 refuses it while resources of the default pool are
// alive.
TEST_F(D3D9Backend, RenderTargetsBindOnChangesAndSurvivePoolAndDestructionRules)
{
    ASSERT_NE(Make(), nullptr);
    // With texture id 11 the colour surface is backed by a texture, so it can be sampled as well
    // as rendered to. The depth surface has id 0 and is a plain surface, which is why the log
    // names one "level#" and the other "surface#".
    RenderSurfaceHandle color = device->CreateRenderColorSurface(11, 64, 64, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle depth = device->CreateRenderDepthSurface(0, 64, 64, 1, kTexDim2D, 2, 0);
    ASSERT_NE(static_cast<RenderSurfaceD3D9*>(color.object)->texture, nullptr);
    EXPECT_EQ(1, CountD3D9StandInCalls("CreateTexture 64x64 levels=1 usage=0x1 format=21 pool=0"));
    // The texture of a target is unbound from the samplers when it becomes a target.
    const GfxTextureParam binding{0, 0, 11};
    device->SetTextures(kShaderFragment, 1, &binding);
    size_t mark = Mark();
    device->SetRenderTargetsFromSurfaces(1, &color.object, depth.object, 0, -1, 0, 0);
    std::vector<std::string> calls = CallsSince(mark);
    // The unbinding has to come first, before SetRenderTarget, because a texture cannot be sampled
    // while it is the target.
    EXPECT_EQ("SetTexture 0 null", calls[0]);
    EXPECT_EQ(1, CountPrefix(calls, "SetRenderTarget 0 level#"));
    EXPECT_EQ(1, CountPrefix(calls, "SetDepthStencilSurface surface#"));
    EXPECT_EQ(1, device->GetFrameStats().stateChanges.renderTargetChanges);
    mark = Mark();
    device->SetRenderTargetsFromSurfaces(1, &color.object, depth.object, 0, -1, 0, 0);
    EXPECT_TRUE(CallsSince(mark).empty()) << "equal targets make no call";
    // Destroying the bound target warns and leaves the back buffer bound.
    OutputCapture console;
    // Colour and depth are both replaced by the back buffer's, not just the surface being
    // destroyed. The depth surface is therefore no longer bound when it is destroyed in turn.
    device->DestroyRenderSurface(color);
    const std::string printed = console.Stop();
    EXPECT_NE(printed.find("RenderTexture warning: Destroying active render texture. Switching to main context."), std::string::npos) << printed;
    EXPECT_EQ(device->GetColorProxy(), device->GetActiveRenderColorSurface(0).object);
    EXPECT_EQ(device->GetDepthProxy(), device->GetActiveRenderDepthSurface().object);
    device->DestroyRenderSurface(depth);
    // A shadow-map depth texture (flag 8) is D16 even with INTZ; without the flag it is INTZ.
    RenderSurfaceHandle shadow = device->CreateRenderDepthSurface(12, 32, 32, 1, kTexDim2D, 2, 8);
    RenderSurfaceHandle intz = device->CreateRenderDepthSurface(13, 32, 32, 1, kTexDim2D, 2, 0);
    EXPECT_EQ(1, CountD3D9StandInCalls("CreateTexture 32x32 levels=1 usage=0x2 format=80 pool=0"));
    EXPECT_EQ(1, CountD3D9StandInCalls("CreateTexture 32x32 levels=1 usage=0x2 format=" + std::to_string(D3DFMT_INTZ) + " pool=0"));
    // A cube target and mips; another dimension fails.
    RenderSurfaceHandle cube = device->CreateRenderColorSurface(14, 32, 32, 1, 1, kTexDimCUBE, 0, 2);
    EXPECT_EQ(1, CountD3D9StandInCalls("CreateCubeTexture 32 levels=6 usage=0x1"));
    OutputCapture volume;
    RenderSurfaceHandle bad = device->CreateRenderColorSurface(15, 32, 32, 1, 4, kTexDim3D, 0, 0);
    EXPECT_NE(volume.Stop().find("RenderTexture creation error: D3D9 only supports 2D or CUBE textures"), std::string::npos);
    // A failed creation still returns a handle with an object, marked by a flag. Callers have to
    // test the flag, and the handle is destroyed like the others below.
    EXPECT_TRUE(bad.object->flags & kSurfaceCreateFailed);
    for (RenderSurfaceHandle* handle : {&shadow, &intz, &cube, &bad})
        device->DestroyRenderSurface(*handle);
    // With every target gone a reset finds nothing of the default pool alive.
    int values[4];
    // The error list is checked after the switch, so a surface that outlived its handle would show
    // up there as well as in the return value.
    EXPECT_TRUE(SwitchD3D9Resolution(nullptr, 640, 480, 640, 480, 0, false, false, 0, 0, values));
    EXPECT_TRUE(GetD3D9StandInLog().errors.empty()) << GetD3D9StandInLog().errors.front();
}

// Surface a has four samples and the other three have one. Only b matches it in size and format; c
// differs in size and f in format, so each pair can trigger just one of the warnings.
TEST_F(D3D9Backend, ResolvesWarnOnMismatchesAndReadBackResolvesFirst)
{
    ASSERT_NE(Make(), nullptr);
    RenderSurfaceHandle a = device->CreateRenderColorSurface(0, 32, 32, 4, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle b = device->CreateRenderColorSurface(21, 32, 32, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle c = device->CreateRenderColorSurface(22, 16, 16, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle f = device->CreateRenderColorSurface(23, 32, 32, 1, 1, kTexDim2D, 2, 0);
    struct Case
    {
        RenderSurfaceHandle source, destination;
        const char* warning;
    };
    // A null warning marks the pair that must succeed, and there one StretchRect is expected in
    // the log. The empty handle stands for a destination without a surface.
    const Case cases[] = {{a, c, "RenderTexture: Resolving surfaces of different sizes."},
                          {a, f, "RenderTexture: Resolving surfaces of different formats."},
                          {a, RenderSurfaceHandle(), "RenderTexture: Resolving non-color surfaces."},
                          {a, b, nullptr}};
    for (const Case& test : cases)
    {
        OutputCapture console;
        const size_t mark = Mark();
        device->ResolveColorSurface(test.source, test.destination);
        const std::string printed = console.Stop();
        if (test.warning)
            EXPECT_NE(printed.find(test.warning), std::string::npos) << printed;
        else
            EXPECT_EQ(1, CountPrefix(CallsSince(mark), "StretchRect")) << printed;
    }
    // Read-back of a multisampled target sees its resolved picture.
    device->SetRenderTargetsFromSurfaces(1, &a.object, nullptr, 0, -1, 0, 0);
    device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), 1, 0);
    std::vector<uint8_t> shot(4 * 4 * 4);
    const size_t mark = Mark();
    ASSERT_TRUE(device->CaptureScreenshot(2, 2, 4, 4, shot.data()));
    const std::vector<std::string> calls = CallsSince(mark);
    // GetRenderTargetData does not accept a multisampled source. The picture is first resolved by
    // StretchRect into a temporary target of the same size with no multisampling, and that one is
    // copied to system memory.
    EXPECT_EQ(1, CountPrefix(calls, "CreateRenderTarget 32x32 format=21 samples=0"));
    EXPECT_EQ(1, CountPrefix(calls, "StretchRect"));
    EXPECT_EQ(1, CountPrefix(calls, "GetRenderTargetData"));
    // The bytes come out in R, G, B order: 1.0 is 255, 0.5 rounds to 128 and 0.0 is 0.
    EXPECT_EQ(255, shot[0]);
    EXPECT_EQ(128, shot[1]);
    EXPECT_EQ(0, shot[2]);
    OutputCapture console;
    // The rectangle starts inside the target but ends at 29 + 4 = 33, beyond the width of 32. It
    // is refused as a whole and not clipped.
    EXPECT_FALSE(device->CaptureScreenshot(29, 0, 4, 4, shot.data()));
    EXPECT_NE(console.Stop().find("Trying to read pixel out of bounds, reading (29, 0, 4, 4) from (32, 32)"), std::string::npos);
    // Surface a is still the current target, and destroying it in that state would go through the
    // warning path for active targets.
    BindD3D9BackBuffer();
    for (RenderSurfaceHandle* handle : {&a, &b, &c, &f})
        device->DestroyRenderSurface(*handle);
    EXPECT_TRUE(GetD3D9StandInLog().errors.empty()) << GetD3D9StandInLog().errors.front();
}

namespace
{
// The CPU reference of one read pixel: 8-bit RGBA of the target's stored bytes.
void ReferencePixel(D3DFORMAT format, const uint8_t* p, float out[4])
{
    // A8R8G8B8 lies in memory as B, G, R, A, so red is read from byte 2 and blue from byte 0.
    if (format == D3DFMT_A8R8G8B8)
    {
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = p[3];
    }
    else if (format == D3DFMT_R5G6B5)
    {
        const int v = p[0] | (p[1] << 8);
        // The bits are shifted up and the low ones left at 0, without repeating the high bits:
        // full red, 31, becomes 248 and not 255. The conversion under test has to follow the same
        // rule to match.
        out[0] = static_cast<float>(((v >> 11) & 31) << 3);
        out[1] = static_cast<float>(((v >> 5) & 63) << 2);
        out[2] = static_cast<float>((v & 31) << 3);
        out[3] = 255;
    }
    else if (format == D3DFMT_A1R5G5B5)
    {
        const int v = p[0] | (p[1] << 8);
        out[0] = static_cast<float>(((v >> 10) & 31) << 3);
        out[1] = static_cast<float>(((v >> 5) & 31) << 3);
        out[2] = static_cast<float>((v & 31) << 3);
        // The single alpha bit follows the same shift rule, so a set bit gives 128 and not 255.
        out[3] = (v & 0x8000) ? 128.0f : 0.0f;
    }
    else if (format == D3DFMT_A16B16G16R16F)
        for (int c = 0; c < 4; ++c)
        {
            uint16_t h;
            std::memcpy(&h, p + c * 2, 2);
            // Float channels keep their own scale and are not multiplied by 255. They are compared
            // with float images only, while the 8-bit formats are compared with 8-bit images.
            out[c] = HalfToFloat(h);
        }
    else
        std::memcpy(out, p, 16);
}
}  // namespace

// For each pair of target and image format, a known pattern is put into the target, read back
// through ReadbackImage and compared pixel by pixel with ReferencePixel. The reference works from
// the bytes stored in the target, so both sides start from the same data.
TEST_F(D3D9Backend, ReadBackConvertsEveryTargetFormatAsTheCPUReference)
{
    ASSERT_NE(Make(), nullptr);
    struct Case
    {
        int renderFormat;  // render-texture format of the target
        D3DFORMAT d3dFormat;
        TextureFormat imageFormat;
        int bytes;  // per image pixel
    };
    const Case cases[] = {{0, D3DFMT_A8R8G8B8, kTexFormatARGB32, 4},       {0, D3DFMT_A8R8G8B8, kTexFormatRGB24, 3},
                          {4, D3DFMT_R5G6B5, kTexFormatARGB32, 4},         {4, D3DFMT_R5G6B5, kTexFormatRGB24, 3},
                          {6, D3DFMT_A1R5G5B5, kTexFormatARGB32, 4},       {2, D3DFMT_A16B16G16R16F, kTexFormatARGBFloat, 16},
                          {2, D3DFMT_A16B16G16R16F, kTexFormatRGBAFloat, 16}, {2, D3DFMT_A16B16G16R16F, kTexFormatRGBAHalf, 8},
                          {11, D3DFMT_A32B32G32R32F, kTexFormatARGBFloat, 16}, {11, D3DFMT_A32B32G32R32F, kTexFormatRGBAHalf, 8}};
    const int W = 6, H = 4;
    for (const Case& c : cases)
    {
        RenderSurfaceHandle target = device->CreateRenderColorSurface(0, W, H, 1, 1, kTexDim2D, c.renderFormat, 0);
        RenderSurfaceD3D9* surface = static_cast<RenderSurfaceD3D9*>(target.object);
        ASSERT_NE(surface->surface, nullptr) << c.renderFormat;
        // Distinct bytes per pixel, written through a lockable twin and copied in.
        IDirect3DSurface9* source = nullptr;
        // The lockable argument is 1 here. The target made by the device is not locked directly,
        // so the pattern is written to this surface and copied over with StretchRect.
        ASSERT_EQ(D3D_OK, GetD3D9Device()->CreateRenderTarget(W, H, c.d3dFormat, 0, 0, 1, &source, nullptr));
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(D3D_OK, source->LockRect(&locked, nullptr, 0));
        const int pixelBytes = GetD3D9FormatBits(c.d3dFormat) / 8;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W * pixelBytes; ++x)
            {
                // Rows are addressed by the locked pitch, which may be larger than the width times
                // the pixel size.
                uint8_t* b = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x;
                *b = static_cast<uint8_t>(x * 37 + y * 11 + 5);
                // Halves and floats: the top byte of each channel keeps the value finite and normal.
                const bool top = pixelBytes == 8 ? (x % 2) == 1 : pixelBytes == 16 && (x % 4) == 3;
                // The top bytes are limited to 0x3C, 0x3D and 0x3E. A half with such a byte lies
                // between 1 and 2, well away from the exponent of infinities and NaNs, which would
                // make the comparison meaningless.
                if (top)
                    *b = static_cast<uint8_t>(0x3C + (x + y) % 3);
            }
        source->UnlockRect();
        // Size and format are equal and no filter is used, so the bytes arrive unchanged.
        ASSERT_EQ(D3D_OK, GetD3D9Device()->StretchRect(source, nullptr, surface->surface, nullptr, D3DTEXF_NONE));
        UINT pitch = 0;
        const uint8_t* stored = GetD3D9StandInSurfaceBytes(surface->surface, &pitch);
        device->SetRenderTargetsFromSurfaces(1, &target.object, nullptr, 0, -1, 0, 0);
        // Into an image with room for only part of the rectangle at (1, 1): the rows are clipped to it.
        const int IW = 4, IH = 3;
        // The fill value 0xEE marks pixels the read-back did not touch.
        std::vector<uint8_t> pixels(static_cast<size_t>(IW * IH * c.bytes), 0xEE);
        ImageReference image(IW, IH, IW * c.bytes, c.imageFormat, pixels.data());
        // A 4x3 rectangle from (1, 0) goes to (1, 1) in a 4x3 image, so 3 columns and 2 rows fit.
        // Writing the full width would run into the next row and, at the end, past the buffer.
        ASSERT_TRUE(device->ReadbackImage(image, 1, 0, 4, 3, 1, 1)) << c.renderFormat;
        for (int iy = 0; iy < IH; ++iy)
            for (int ix = 0; ix < IW; ++ix)
            {
                const uint8_t* out = pixels.data() + (static_cast<size_t>(iy) * IW + ix) * c.bytes;
                if (ix == 0 || iy == 0)
                {
                    EXPECT_EQ(0xEE, out[0]) << "outside the written area " << ix << "," << iy;
                    continue;
                }
                // Image (ix, iy) holds rectangle pixel (ix - 1, iy - 1) counted from the bottom.
                const int tx = 1 + ix - 1, ty = H - 1 - (iy - 1);
                float ref[4];
                ReferencePixel(c.d3dFormat, stored + ty * pitch + tx * pixelBytes, ref);
                float got[4];
                if (c.imageFormat == kTexFormatARGB32)
                    for (int k = 0; k < 4; ++k)
                        got[(k + 3) % 4] = out[k];
                else if (c.imageFormat == kTexFormatRGB24)
                {
                    got[0] = out[0];
                    got[1] = out[1];
                    got[2] = out[2];
                    // RGB24 has no alpha, so the reference value is copied and the fourth
                    // comparison passes by design.
                    got[3] = ref[3];
                }
                else if (c.imageFormat == kTexFormatARGBFloat)
                {
                    float v[4];
                    std::memcpy(v, out, 16);
                    got[0] = v[1];
                    got[1] = v[2];
                    got[2] = v[3];
                    got[3] = v[0];
                }
                else if (c.imageFormat == kTexFormatRGBAFloat)
                    std::memcpy(got, out, 16);
                else
                    for (int k = 0; k < 4; ++k)
                    {
                        uint16_t h;
                        std::memcpy(&h, out + k * 2, 2);
                        got[k] = HalfToFloat(h);
                    }
                // The tolerance is relative, 0.2 percent, which leaves room for the rounding of a
                // float to a half. For 8-bit values it is at most 0.51, less than one step, so
                // those must match exactly, and a reference of 0 allows no difference.
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(ref[k], got[k], std::fabs(ref[k]) * 2e-3f) << c.renderFormat << " image " << c.imageFormat << " (" << ix << "," << iy
                                                                            << ") channel " << k;
            }
        source->Release();
        // The target is still bound from the read-back and has to be replaced before it is
        // destroyed, so that each case starts from the back buffer without a warning.
        BindD3D9BackBuffer();
        device->DestroyRenderSurface(target);
    }
    EXPECT_TRUE(GetD3D9StandInLog().errors.empty()) << GetD3D9StandInLog().errors.front();
}
