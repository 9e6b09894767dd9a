// Where the threaded client meets its worker: CPU fences, presents, replies, the hand-over of the
// real device between threads, and display lists.
#include <gtest/gtest.h>

#include "GfxDevice/ShaderPropertySheet.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "GfxDevice/Threaded/GfxDisplayList.h"
#include "TestDevices.h"
#include "ThreadedDeviceTestSupport.h"

#include <algorithm>
#include <cstring>

namespace
{
// Answers read-backs with pixels and sparse textures with a tile size, from whichever thread
// calls it.
class AnsweringDevice : public RecordingGfxDevice
{
public:
    // The call is recorded before the buffer is filled, and the fill covers width * height * 4
    // bytes, so a 4x4 capture writes 64 bytes. The constant 0xab gives the caller a pattern that a
    // zeroed buffer cannot hold by chance.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override
    {
        RecordingGfxDevice::CaptureScreenshot(left, bottom, width, height, rgba32);
        std::memset(rgba32, 0xab, size_t(width) * height * 4);
        return true;
    }
    // The two tile sizes differ on purpose: a reply that swapped width and height, or copied one
    // into both, would fail the comparison.
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format, int mipCount,
                                          TextureColorSpace colorSpace) override
    {
        RecordingGfxDevice::CreateSparseTexture(texture, width, height, format, mipCount, colorSpace);
        return SparseTextureInfo{128, 64};
    }
};

// Matches whole log lines, so the arguments must be spelled out as logged. Where a test cares only
// about the call's name it compares the prefix with rfind(..., 0) instead.
size_t CountOf(const std::vector<std::string>& log, const std::string& line)
{
    return size_t(std::count(log.begin(), log.end(), line));
}
}  // namespace

TEST(ThreadedDeviceSync, CPUFencesOnlyExistOnAThreadedClient)
{
    {
        DeviceUnderTest<> device(kModeNonThreaded);
        // Without a worker there is nothing to wait for: both queries give 0, and waiting on 0
        // must return. The inner scope destroys this device before the threaded one is created.
        EXPECT_EQ(0u, device->InsertCPUFence());
        EXPECT_EQ(0u, device->GetNextCPUFence());
        device->WaitOnCPUFence(0);
    }
    DeviceUnderTest<> device(kModeThreaded);
    GfxDeviceClient& client = *device.Client();
    const uint32_t first = device->InsertCPUFence();
    // Asking for the next fence does not use it up: the insert that follows still gets first + 1.
    EXPECT_EQ(first + 1, device->GetNextCPUFence());
    const uint32_t second = device->InsertCPUFence();
    EXPECT_EQ(first + 1, second);
    device->WaitOnCPUFence(second);
    // Fences are compared by signed difference so that the order survives wrap-around. With a
    // passed fence of 2 and a wanted fence of 0xffffffff the unsigned difference is 3, which still
    // counts as passed.
    EXPECT_GE(static_cast<int32_t>(client.GetWorker()->GetPassedFence() - second), 0);
    device->WaitOnCPUFence(first) ;  // already passed: returns at once

    {
        LogCollector log;
        // This fence was never inserted, so no command could make the worker reach it. The wait
        // has to log one error and return; blocking here would hang the test.
        device->WaitOnCPUFence(second + 5);
        ASSERT_EQ(1u, log.Get().size());
        EXPECT_EQ("CPU fence is invalid or very old!", log.Get()[0]);
    }
    const uint32_t saved = client.m_LastCPUFence;
    // Puts the counter at its largest value. The next fence would wrap to 0, the value that means
    // no fence on a non-threaded device, so it is skipped and 1 comes out.
    client.m_LastCPUFence = 0xffffffffu;
    EXPECT_EQ(1u, device->GetNextCPUFence()) << "0 is never a fence";
    // The device is still in use until the end of the scope, so its counter goes back to the
    // sequence the worker has been following.
    client.m_LastCPUFence = saved;
}

TEST(ThreadedDeviceSync, OnlyThePresentThatFindsNonePendingAsksForTheSignal)
{
    DeviceUnderTest<> device(kModeThreaded);
    GfxDeviceClient& client = *device.Client();
    GfxDeviceWorker& worker = *client.GetWorker();
    device->BeginFrame();
    device->PresentFrame();
    // The first present set m_PresentPending and asked for the signal. This one finds the flag set
    // and asks for none, yet it is still run and counted by the worker.
    device->PresentFrame();
    EXPECT_TRUE(client.m_PresentPending);
    // The worker must have run both presents before its frame number, the log and the signal are
    // looked at.
    device.Sync();
    EXPECT_EQ(2, worker.GetLastPresentedFrame());
    EXPECT_EQ(2u, CountOf(device.Log(), "PresentFrame()"));
    // Exactly one release of the present signal, so the next frame waits once.
    EXPECT_TRUE(worker.TryTakeSignal(kGfxWorkerSignalPresentDone));
    // A second release left behind would let some later BeginFrame through before its own present
    // had run.
    EXPECT_FALSE(worker.TryTakeSignal(kGfxWorkerSignalPresentDone));
    // The signal was taken by hand above, so the flag has to be cleared by hand too. Left set, the
    // next PresentFrame would ask for no signal, and the BeginFrame after it would wait for a
    // release that nobody makes.
    client.m_PresentPending = false;
    device->PresentFrame();
    device->BeginFrame();  // waits for that present
    EXPECT_FALSE(client.m_PresentPending);
    device->BeginFrame();  // nothing pending: no wait
    device.Sync();
    // One BeginFrame came before the first two presents and two after the third, so skipping the
    // wait does not skip the command itself.
    EXPECT_EQ(3u, CountOf(device.Log(), "BeginFrame()"));
    EXPECT_EQ(3, worker.GetLastPresentedFrame());
}

namespace
{
// An active VR device that says whether it paces and presents the frames itself.
class ActiveVRDevice : public IVRDevice
{
public:
    explicit ActiveVRDevice(bool paces) : m_Paces(paces) {}
    // Active in each case that registers it, so the head set and the built-in display differ only
    // in what ControlsPresentation answers.
    bool IsActive() override { return true; }
    bool ControlsPresentation() override { return m_Paces; }

private:
    bool m_Paces;
};
}  // namespace

// A frame begins only once the previous frame's present is done, so the main thread stays at most
// one present ahead of the worker; only a VR runtime that paces and presents frames itself (the
// head sets) lifts that wait. A built-in display device is active but paces nothing.
TEST(ThreadedDeviceSync, AFrameWaitsForThePreviousPresentUnlessTheVRDevicePacesFrames)
{
    // The waits field is the expected outcome; paces has no effect unless vrDevice is set, because
    // the device is then not registered.
    struct Case
    {
        const char* name;
        bool vrDevice, paces, waits;
    } const cases[] = {
        {"no VR device", false, false, true},
        {"active built-in display", true, false, true},
        {"pacing head set", true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared outside the block that holds the graphics device, so it outlives the client
        // that may ask it about pacing.
        ActiveVRDevice vr(c.paces);
        SetIVRDevice(c.vrDevice ? &vr : nullptr);
        {
            DeviceUnderTest<> device(kModeThreaded);
            GfxDeviceClient& client = *device.Client();
            device->BeginFrame();
            device->EndFrame();
            device->PresentFrame();
            ASSERT_TRUE(client.m_PresentPending);
            device->BeginFrame();
            // BeginFrame clears the flag when it waits for the present. A flag still set
            // afterwards therefore shows that the wait was skipped, which is expected of the
            // pacing head set alone.
            EXPECT_EQ(!c.waits, client.m_PresentPending);
            device->EndFrame();
            device.Sync();
            EXPECT_EQ(2u, CountOf(device.Log(), "BeginFrame()"));
        }
        // The registered pointer refers to a local of this loop pass, so it is withdrawn before
        // that object goes out of scope.
        SetIVRDevice(nullptr);
    }
}

// Calls that return something must block until the worker has answered. The checks make no Sync
// call of their own, so a call returning too early would show up as stale pixels, wrong tile sizes
// or a missing log line.
TEST(ThreadedDeviceSync, RepliesCarryTheWorkersAnswers)
{
    for (DeviceMode mode : {kModeNonThreaded, kModeThreaded})
    {
        DeviceUnderTest<AnsweringDevice> device(mode);
        // 4 x 4 pixels of 4 bytes make 64 bytes, zeroed first so that the 0xab values can only
        // have come from the device.
        std::vector<uint8_t> pixels(4 * 4 * 4, 0);
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, 4, 4, pixels.data())) << DeviceModeName(mode);
        EXPECT_EQ(std::vector<uint8_t>(pixels.size(), 0xab), pixels);
        const SparseTextureInfo tiles = device->CreateSparseTexture(5, 256, 256, 4, 1, 0);
        EXPECT_EQ(128, tiles.tileWidth);
        EXPECT_EQ(64, tiles.tileHeight);
        device->FinishRendering();
        EXPECT_EQ(1u, CountOf(device.Log(), "FinishRendering()")) << "replied after running";
    }
}

TEST(ThreadedDeviceSync, OwnershipMovesToTheCallerAndBackWithOneCommandEachWay)
{
    DeviceUnderTest<> device(kModeThreaded);
    GfxDeviceClient& client = *device.Client();
    GfxDeviceWorker& worker = *client.GetWorker();
    EXPECT_FALSE(IsRealGfxDeviceThread());

    device->AcquireThreadOwnership();
    // The order matters: two threads must not hold the real device at once, so the worker's
    // release has to come before this thread's acquire.
    EXPECT_EQ((std::vector<std::string>{"ReleaseThreadOwnership()", "AcquireThreadOwnership()"}), device.Log())
        << "the worker gave the device up before this thread took it";
    EXPECT_TRUE(IsRealGfxDeviceThread());
    EXPECT_FALSE(worker.OwnsDevice());
    // While this thread owns the device the client stops writing commands for the worker and calls
    // the real device directly.
    EXPECT_FALSE(client.IsSerializing());

    // Ownership is counted. The inner acquire adds no log line, which the count of four below
    // confirms: two for the hand-over, one viewport and one draw.
    device->AcquireThreadOwnership();  // nested: nothing
    device->SetViewport(RectInt(0, 0, 8, 8));
    const VertexStreamSource stream = {nullptr, 12};
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, 3, 0};
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, ChannelAssigns());
    // Forwarded at once on this thread: no sync needed to see them.
    const std::vector<std::string> owned = device.Log();
    ASSERT_EQ(4u, owned.size());
    EXPECT_EQ("SetViewport((0,0,8,8))", owned[2]);
    EXPECT_EQ(0u, owned[3].rfind("DrawBuffers(", 0));

    // Drops the count from two to one, so this thread keeps the device and the log stays at four
    // lines.
    device->ReleaseThreadOwnership();  // inner: nothing
    EXPECT_EQ(4u, device.Log().size());
    device->ReleaseThreadOwnership();
    const std::vector<std::string> back = device.Log();
    // The outer release adds two lines, in the mirrored order: this thread lets go, then the
    // worker takes the device. They are read without a Sync, so the release must have waited for
    // the worker.
    ASSERT_EQ(6u, back.size());
    EXPECT_EQ("ReleaseThreadOwnership()", back[4]);
    EXPECT_EQ("AcquireThreadOwnership()", back[5]);
    EXPECT_FALSE(IsRealGfxDeviceThread());
    EXPECT_TRUE(worker.OwnsDevice());
    EXPECT_TRUE(client.IsSerializing());

    device->SetViewport(RectInt(1, 1, 2, 2));
    device.Sync();
    EXPECT_EQ("SetViewport((1,1,2,2))", device.Log().back()) << "the worker replays again";
}

TEST(ThreadedDeviceSync, ADisplayListReplaysItsCallsEachTimeItIsCalled)
{
    for (DeviceMode mode : {kModeNonThreaded, kModeThreaded})
    {
        DeviceUnderTest<> device(mode);
        ASSERT_TRUE(device->BeginDisplayListRecording());
        device->SetViewport(RectInt(0, 0, 5, 5));
        device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        // Drains the worker first; otherwise an empty log could just mean that wrongly forwarded
        // calls had not been run yet.
        device.Sync();
        EXPECT_TRUE(device.Log().empty()) << "recorded, not run: " << DeviceModeName(mode);
        GfxDisplayList* list = nullptr;
        // Ending the recording also plays it once, so the recorded calls take effect even if the
        // list is never called.
        ASSERT_TRUE(device->EndDisplayListRecording(&list, nullptr));
        ASSERT_NE(nullptr, list);
        list->Call(nullptr);
        list->Call(nullptr);
        device.Sync();
        const std::vector<std::string> log = device.Log();
        EXPECT_EQ(3u, CountOf(log, "SetViewport((0,0,5,5))")) << "once at the end of recording, then per call";
        // Three runs of two calls, SetViewport and Clear, give six lines.
        EXPECT_EQ(3u, log.size() / 2);
        // After the Sync no queued call still holds the list, so the one reference left is the
        // creator's, which Release then gives up.
        EXPECT_EQ(1, list->GetRefCount());
        list->Release();
    }
}

// An upload keeps a recording from becoming a list, but its calls must not be lost: ending it
// still runs them once.
TEST(ThreadedDeviceSync, ARecordingWithAnUploadRunsOnceAndLeavesNoList)
{
    for (DeviceMode mode : {kModeNonThreaded, kModeThreaded})
    {
        DeviceUnderTest<> device(mode);
        device->BeginDisplayListRecording();
        const uint8_t pixels[16] = {1, 2, 3};
        device->UploadTexture2D(9, kTexDim2D, pixels, 16, 2, 2, 4, 1, 0, 0, 0);
        // Starts as a non-null pointer that is never dereferenced, so the null check below proves
        // that a failed EndDisplayListRecording writes the output itself.
        GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(&device);
        EXPECT_FALSE(device->EndDisplayListRecording(&list, nullptr)) << DeviceModeName(mode);
        EXPECT_EQ(nullptr, list);
        device.Sync();
        const std::vector<std::string> log = device.Log();
        ASSERT_EQ(1u, log.size());
        // The prefix covers the texture, the dimension and the 16 bytes of data (2 x 2 pixels of 4
        // bytes), which shows that the pixels reached the device with their full size.
        EXPECT_EQ(0u, log[0].rfind("UploadTexture2D(9, 2, data[16:", 0));
    }
}

// A list called while another is recorded: every run of the outer list takes a reference of its
// own on the inner one, and the outer list holds one for its recording.
TEST(ThreadedDeviceSync, AListCalledInsideAnotherStaysAliveWhileInUse)
{
    for (DeviceMode mode : {kModeNonThreaded, kModeThreaded})
    {
        DeviceUnderTest<> device(mode);
        device->BeginDisplayListRecording();
        device->SetViewport(RectInt(0, 0, 3, 3));
        GfxDisplayList* inner = nullptr;
        ASSERT_TRUE(device->EndDisplayListRecording(&inner, nullptr));
        device->BeginDisplayListRecording();
        device->DisableScissor();
        // Recorded, not run: it plays when the outer recording ends and again on each outer call.
        // With the inner list's own end that makes 1 + 1 + 3 = 5 viewports.
        inner->Call(nullptr);
        GfxDisplayList* outer = nullptr;
        ASSERT_TRUE(device->EndDisplayListRecording(&outer, nullptr));
        for (int i = 0; i < 3; ++i)
            outer->Call(nullptr);
        device.Sync();
        // The references taken for single runs are gone once the worker has caught up, hence the
        // Sync before this check.
        EXPECT_EQ(2, inner->GetRefCount()) << "its creator and the outer recording: " << DeviceModeName(mode);
        EXPECT_EQ(5u, CountOf(device.Log(), "SetViewport((0,0,3,3))")) << "its own end, the outer end, three calls";
        outer->Release();
        // Destroying the outer list gives back the reference its recording held, leaving the
        // creator's.
        EXPECT_EQ(1, inner->GetRefCount());
        inner->Release();
    }
}

TEST(ThreadedDeviceSync, ListsNestedDeeperThanTheWorkersSlotsAreSkipped)
{
    DeviceUnderTest<> device(kModeNonThreaded);
    LogCollector log;
    std::vector<GfxDisplayList*> lists;
    // Builds a chain in which each list sets a viewport with its own level as x and then calls the
    // list before it. The last one is therefore one level deeper than the worker can nest.
    for (int level = 0; level < kGfxWorkerNestingDepth + 1; ++level)
    {
        device->BeginDisplayListRecording();
        device->SetViewport(RectInt(level, 0, 1, 1));
        if (!lists.empty())
            lists.back()->Call(nullptr);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(device->EndDisplayListRecording(&list, nullptr));
        lists.push_back(list);
    }
    // Each EndDisplayListRecording has already run its chain, so those calls are dropped to leave
    // just the run below.
    device.Real().ClearCalls();
    lists.back()->Call(nullptr);
    const std::vector<std::string> calls = device.Log();
    ASSERT_EQ(size_t(kGfxWorkerNestingDepth), calls.size());
    // The outermost list, level 4, runs first, followed by 3, 2 and 1. Level 0 would be the fifth
    // nested list, so it is skipped with a message while the others still run.
    EXPECT_EQ("SetViewport((4,0,1,1))", calls[0]);
    EXPECT_EQ("SetViewport((1,0,1,1))", calls.back()) << "the fifth level is not run";
    EXPECT_EQ(std::string("Display lists nested too deeply; the innermost one is skipped"), log.Get().back());
    // Outer lists go first; each holds a reference on the one it calls, which is given back as it
    // is destroyed.
    for (auto it = lists.rbegin(); it != lists.rend(); ++it)
        (*it)->Release();
}

// A recorded texture with nothing bound takes the built-in texture its shader declared as default
// (the device's "white", texture 9), else the dimension's default; a bound texture wins.
TEST(ThreadedDeviceSync, PatchedTexturesTakeTheirDeclaredBuiltinDefault)
{
    const Tinctor::FastPropertyName declared("_PatchDeclared"), undeclared("_PatchUndeclared"), bound("_PatchBound");
    GfxRecordingState state;
    // The last two numbers of each patch come back as the first two words of its evaluated entry,
    // and the texture found is the third.
    state.patches.textures.push_back({-1, declared.index, 0, 2, 3});
    state.patches.textures.push_back({-1, undeclared.index, 0, 4, 5});
    state.patches.textures.push_back({-1, bound.index, 0, 6, 7});
    std::vector<uint8_t> bytes(64, 0);
    GfxDisplayList list(bytes.data(), uint32_t(bytes.size()), state);
    TexturePropertyDefault white;
    white.expectedDim = kTexDim2D;
    white.defaultName = static_cast<int>(kShaderPropBuiltinTexEnvTag);  // "white": built-in texture 0
    ShaderPropertySheet sheet;
    sheet.AddTextureProperty(declared, &white);
    sheet.AddTextureProperty(undeclared);
    sheet.AddTextureProperty(bound, &white);
    sheet.SetTexture(bound.index, 44, kTexDim2D);
    BuiltinShaderParamValues builtins;
    builtins.GetTexEnvParam(0) = BuiltinTexEnvValue{9, kTexDim2D, 6, -1};
    // The candidates 9, 7 and 44 are all different, so each result tells which rule chose it. The
    // default is set for kTexDimNone as well because the undeclared property is added without any
    // dimension.
    SetDefaultTextureForDimension(kTexDim2D, 7);
    SetDefaultTextureForDimension(kTexDimNone, 7);
    dynamic_array<uint8_t> values(kMemTempAlloc);
    list.EvaluatePatches(&sheet, builtins, values);
    // These defaults are global, so they are reset before the first ASSERT, which would leave the
    // test on failure.
    SetDefaultTextureForDimension(kTexDim2D, 0);
    SetDefaultTextureForDimension(kTexDimNone, 0);
    // Three entries of three 32-bit words, 12 bytes each. The texture of entry n is word 3 * n +
    // 2, hence the indices 2, 5 and 8.
    ASSERT_EQ(36u, values.size());
    const int32_t* entries = reinterpret_cast<const int32_t*>(values.data());
    EXPECT_EQ(2, entries[0]);
    EXPECT_EQ(3, entries[1]);
    EXPECT_EQ(9, entries[2]) << "the declared white";
    EXPECT_EQ(7, entries[5]) << "no declared default: the dimension's default";
    EXPECT_EQ(44, entries[8]) << "a bound texture";
}

TEST(ThreadedDeviceSync, PatchValuesComeFromTheSheetAndAreFilledUp)
{
    GfxRecordingState state;
    // Property 7 fills four floats at byte 4 of the list, and property 8 two matrices at byte 20,
    // right behind those 16 bytes. The totals below count elements, not bytes.
    state.patches.values[kGfxPatchFloat].push_back({-1, 7, 4, 4});
    state.patches.values[kGfxPatchMatrix].push_back({-1, 8, 20, 2});
    state.patches.valueTotals[kGfxPatchFloat] = 4;
    state.patches.valueTotals[kGfxPatchMatrix] = 2;
    std::vector<uint8_t> bytes(4 + 16 + 128, 0xee);
    GfxDisplayList list(bytes.data(), uint32_t(bytes.size()), state);
    ShaderPropertySheet sheet;
    const float two[2] = {1.5f, 2.5f};
    // Supplies two of the four floats and no matrix at all: the missing floats must become 0 and
    // the missing matrices identity.
    sheet.SetArray(kShaderPropFloat, 7, two, 2);
    dynamic_array<uint8_t> values(kMemTempAlloc);
    list.EvaluatePatches(&sheet, BuiltinShaderParamValues(), values);
    // The evaluated values are packed without the list's 4 leading bytes: four floats take 16
    // bytes and two matrices of 64 bytes follow.
    ASSERT_EQ(16u + 128u, values.size());
    const float* floats = reinterpret_cast<const float*>(values.data());
    EXPECT_EQ(1.5f, floats[0]);
    EXPECT_EQ(2.5f, floats[1]);
    EXPECT_EQ(0.0f, floats[2]);
    EXPECT_EQ(0.0f, floats[3]);
    const Matrix4x4f* matrices = reinterpret_cast<const Matrix4x4f*>(values.data() + 16);
    EXPECT_EQ(0, std::memcmp(&Matrix4x4f::identity, &matrices[0], 64)) << "a missing matrix is identity";
    EXPECT_EQ(0, std::memcmp(&Matrix4x4f::identity, &matrices[1], 64));
    list.ApplyPatchValues(values.data());
    // Applying writes the values to their offsets in the recorded bytes; the bytes before the
    // first patch keep their 0xee.
    EXPECT_EQ(0, std::memcmp(list.GetBytes() + 4, values.data(), 16));
    EXPECT_EQ(0xee, list.GetBytes()[0]);
}
