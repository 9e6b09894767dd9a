// Device objects given up on a thread that is not the client's (a destructor run by the
// batch-delete thread): the client's own thread frees each of them once, through the real worker,
// at its next frame boundary or when the client is destroyed.
#include <gtest/gtest.h>

#include "GfxDevice/GpuProgram.h"
#include "ThreadedDeviceTestSupport.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Every release the real device was asked for, with its thread; kept outside the device, which
// the client's worker destroys.
struct Release
{
    std::string what;
    const void* object;
    std::thread::id thread;
};
std::mutex gReleasesMutex;
std::vector<Release> gReleases;

void NoteRelease(const char* what, const void* object)
{
    std::lock_guard<std::mutex> lock(gReleasesMutex);
    gReleases.push_back({what, object, std::this_thread::get_id()});
}

std::vector<Release> TakeReleases()
{
    std::lock_guard<std::mutex> lock(gReleasesMutex);
    std::vector<Release> taken;
    taken.swap(gReleases);
    return taken;
}

// The recording device that also frees the programs it is given, as the real back ends do.
class ReleasingDevice : public RecordingGfxDevice
{
public:
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        NoteRelease("buffer", buffer);
        RecordingGfxDevice::DeleteBuffer(buffer);
    }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        NoteRelease("program", program);
        RecordingGfxDevice::DestroyGpuProgram(program);
        GfxDevice::DestroyGpuProgram(program);
    }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override
    {
        NoteRelease("surface", surface);
        RecordingGfxDevice::DestroyRenderSurfacePlatform(surface);
    }
};

// The real objects behind what the test made, for the comparison with what was released.
struct Made
{
    std::vector<GfxBuffer*> buffers;    // the client's records
    std::vector<GpuProgram*> programs;  // device programs (the client passes them on as they are)
    std::vector<RenderSurfaceHandle> surfaces;
};

Made MakeObjects(GfxDevice& device, int count)
{
    Made made;
    for (int i = 0; i < count; ++i)
    {
        GfxBuffer* buffer = device.CreateVertexBuffer();
        const uint32_t words[4] = {uint32_t(i), 1, 2, 3};
        device.UpdateBuffer(buffer, 0, 1, sizeof(words), words, 0);
        made.buffers.push_back(buffer);
        made.programs.push_back(QORVA_NEW(GpuProgram, kMemGfxDevice)());
        made.surfaces.push_back(device.CreateRenderColorSurface(0, 16, 16, 1, 1, kTexDim2D, RenderTextureFormat(0), 0));
    }
    return made;
}

// What the real device must release for the objects: the real buffers (known once the worker
// made them) and the programs; the surfaces' real records.
std::vector<std::pair<std::string, const void*>> Expected(const Made& made, DeviceMode mode)
{
    std::vector<std::pair<std::string, const void*>> expected;
    for (GfxBuffer* buffer : made.buffers)
        expected.push_back({"buffer", mode == kModeDirect ? buffer : static_cast<ClientDeviceBuffer*>(buffer)->realBuffer});
    for (GpuProgram* program : made.programs)
        expected.push_back({"program", program});
    for (const RenderSurfaceHandle& surface : made.surfaces)
        expected.push_back({"surface", AsClientSurface(surface.object)->realSurface});
    std::sort(expected.begin(), expected.end());
    return expected;
}

std::vector<std::pair<std::string, const void*>> Released(const std::vector<Release>& releases)
{
    std::vector<std::pair<std::string, const void*>> released;
    for (const Release& release : releases)
        released.push_back({release.what, release.object});
    std::sort(released.begin(), released.end());
    return released;
}

// Gives every object up on a thread of its own, as the batch-delete thread runs destructors.
std::thread::id ReleaseOnAnotherThread(GfxDevice& device, Made& made)
{
    std::thread::id id;
    std::thread other([&] {
        id = std::this_thread::get_id();
        for (GfxBuffer* buffer : made.buffers)
            device.DeleteBuffer(buffer);
        for (GpuProgram* program : made.programs)
            device.DestroyGpuProgram(program);
        for (RenderSurfaceHandle& surface : made.surfaces)
        {
            device.DestroyRenderSurface(surface);
            EXPECT_EQ(nullptr, surface.object) << "the caller's handle is cleared at once";
        }
    });
    other.join();
    return id;
}
}  // namespace

TEST(ThreadedDeviceReleases, ObjectsGivenUpOnAnotherThreadAreFreedOnceByTheClientsThread)
{
    for (DeviceMode mode : {kModeThreaded, kModeNonThreaded})
    {
        SCOPED_TRACE(DeviceModeName(mode));
        TakeReleases();
        DeviceUnderTest<ReleasingDevice> device(mode);
        Made made = MakeObjects(*device, 6);
        device.Sync();
        const auto expected = Expected(made, mode);
        ASSERT_EQ(18u, expected.size());
        TakeReleases();

        const std::thread::id other = ReleaseOnAnotherThread(*device, made);
        device.Sync();
        // Nothing was written or freed from the other thread: the objects wait for the client's thread.
        EXPECT_TRUE(TakeReleases().empty());
        EXPECT_EQ(18u, device.Client()->GetPendingForeignReleaseCount());

        device->BeginFrame();
        device->EndFrame();
        device.Sync();
        const std::vector<Release> releases = TakeReleases();
        EXPECT_EQ(expected, Released(releases)) << "each object freed once";
        for (const Release& release : releases)
            EXPECT_NE(other, release.thread) << release.what;
        EXPECT_EQ(0u, device.Client()->GetPendingForeignReleaseCount());
    }
}

// Objects given up just before the client goes (the engine's quit): the client frees them before its
// worker quits, so nothing is left over and nothing is freed after the real device.
TEST(ThreadedDeviceReleases, ObjectsGivenUpOnAnotherThreadBeforeShutdownAreFreedByTheShutdown)
{
    for (DeviceMode mode : {kModeThreaded, kModeNonThreaded})
    {
        SCOPED_TRACE(DeviceModeName(mode));
        TakeReleases();
        std::vector<std::pair<std::string, const void*>> expected;
        std::thread::id other;
        {
            DeviceUnderTest<ReleasingDevice> device(mode);
            Made made = MakeObjects(*device, 3);
            device.Sync();
            expected = Expected(made, mode);
            TakeReleases();
            other = ReleaseOnAnotherThread(*device, made);
            device.Sync();
            EXPECT_TRUE(TakeReleases().empty());
        }
        const std::vector<Release> releases = TakeReleases();
        // The shutdown's own releases (the client's immediate-mode buffers) come too.
        std::vector<std::pair<std::string, const void*>> released = Released(releases);
        for (const auto& object : expected)
            EXPECT_EQ(1, std::count(released.begin(), released.end(), object)) << object.first;
        for (const Release& release : releases)
            EXPECT_NE(other, release.thread) << release.what;
    }
}

// The client's own thread still releases at once: only other threads' requests wait.
TEST(ThreadedDeviceReleases, TheClientsOwnThreadReleasesAtOnce)
{
    TakeReleases();
    DeviceUnderTest<ReleasingDevice> device(kModeThreaded);
    Made made = MakeObjects(*device, 2);
    device.Sync();
    const auto expected = Expected(made, kModeThreaded);
    TakeReleases();
    for (GfxBuffer* buffer : made.buffers)
        device->DeleteBuffer(buffer);
    for (GpuProgram* program : made.programs)
        device->DestroyGpuProgram(program);
    for (RenderSurfaceHandle& surface : made.surfaces)
        device->DestroyRenderSurface(surface);
    device.Sync();
    EXPECT_EQ(expected, Released(TakeReleases()));
    EXPECT_EQ(0u, device.Client()->GetPendingForeignReleaseCount());
}

// A client destroyed by a thread other than the one that made it (a tool's or a test's own thread)
// still frees what was given up before, once.
TEST(ThreadedDeviceReleases, AClientDestroyedOnAnotherThreadStillFreesWhatWasGivenUp)
{
    TakeReleases();
    auto* device = new DeviceUnderTest<ReleasingDevice>(kModeThreaded);
    Made made = MakeObjects(**device, 2);
    device->Sync();
    const auto expected = Expected(made, kModeThreaded);
    TakeReleases();
    ReleaseOnAnotherThread(**device, made);
    device->Sync();
    EXPECT_TRUE(TakeReleases().empty());
    std::thread([device] { delete device; }).join();
    const std::vector<std::pair<std::string, const void*>> released = Released(TakeReleases());
    for (const auto& object : expected)
        EXPECT_EQ(1, std::count(released.begin(), released.end(), object)) << object.first;
}
