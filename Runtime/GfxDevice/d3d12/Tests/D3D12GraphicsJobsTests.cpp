// The binding state of a Direct3D 12 device (what the setters record between draws) and graphics
// jobs: render jobs recorded on job devices by the job system's workers, each starting from the core
// device's state, with their lists executed after the core's in job order. Pictures are compared with
// the same jobs run one after another on the core device, and counted against the colours drawn.
#include "D3D12TestSupport.h"
#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/Tests/TestLog.h"
#include "GfxDevice/d3d12/D3D12CommandContext.h"
#include "GfxDevice/d3d12/D3D12GpuProgram.h"
#include "GfxDevice/d3d12/D3D12SwapChain.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/Formats/TextureFormat.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <map>
#include <thread>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr int kSize = 32;

// A program of the type with the binding counts (SRVs, CBVs, samplers, UAVs, geometry input) in its
// header, then the assembled text.
GpuProgram* MakeProgram(ShaderGpuProgramType type, const char* text, std::array<uint8_t, 5> counts = {})
{
    const dynamic_array<uint8_t> container = AssembleForTest(text);
    std::vector<uint8_t> blob = {1, counts[0], counts[1], counts[2], counts[3], counts[4]};
    blob.insert(blob.end(), container.begin(), container.end());
    return CreateD3D12GpuProgram(type, blob.data(), blob.size());
}

const char* const kCoveringVertex = kD3D12CoveringVertex;

std::string ConstantPixel(float r, float g, float b)
{
    char text[256];
    std::snprintf(text, sizeof(text), "ps_4_0\nsig_output SV_Target 0 o0.xyzw float\ndcl_output o0.xyzw\nmov o0.xyzw, l(%f, %f, %f, 1.0)\nret\n", r, g,
                  b);
    return text;
}

// The core device (graphics jobs on or off) on a 32 x 32 back buffer, the main thread's device while
// the case runs, with a job system of two workers when the process has none.
template <bool kGraphicsJobs>
class D3D12JobsFixture : public D3D12DeviceTest
{
protected:
    void SetUp() override
    {
        D3D12DeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!JobSystemExists())
        {
            CreateJobSystem("D3D12 Jobs Test", "D3D12 Jobs Worker", 2);
            ownJobSystem = true;
        }
        OutputCapture quiet;
        InitD3D12GraphicsCaps(GetGraphicsCapabilities());
        device = new GfxDeviceD3D12(kGraphicsJobs);
        ASSERT_TRUE(device->IsConstructed());
        int outputs[4] = {};
        ASSERT_TRUE(SetD3D12ScreenResolution(nullptr, kSize, kSize, kSize, kSize, 60, false, false, 0, 1, outputs));
        previousDevice = GetGfxDevice();
        SetGfxDeviceForCurrentThread(device);
        RenderSurfaceBase* color = device->GetBackBufferColorSurface().object;
        device->SetRenderTargetsFromSurfaces(1, &color, device->GetBackBufferDepthSurface().object, 0, -1, 0, 0);
        device->SetViewport(RectInt(0, 0, kSize, kSize));
        GfxRasterState noCulling;
        noCulling.cullMode = 0;
        device->SetRasterState(device->CreateRasterState(noCulling));
        vertex = MakeProgram(15, kCoveringVertex);
    }
    void TearDown() override
    {
        if (device)
        {
            device->SyncAsyncJobs();
            device->FinishRendering();
            device->DestroyGpuProgram(vertex);
            for (GpuProgram* p : pixels)
                device->DestroyGpuProgram(p);
        }
        SetGfxDeviceForCurrentThread(previousDevice);
        delete device;
        device = nullptr;
        if (ownJobSystem)
            DestroyJobSystem();
        D3D12DeviceTest::TearDown();
    }

    GpuProgram* Pixel(float r, float g, float b)
    {
        pixels.push_back(MakeProgram(17, ConstantPixel(r, g, b).c_str()));
        return pixels.back();
    }

    std::vector<uint8_t> Shot()
    {
        std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, kSize, kSize, rgba.data()));
        return rgba;
    }

    GfxDeviceD3D12* device = nullptr;
    GfxDevice* previousDevice = nullptr;
    GpuProgram* vertex = nullptr;
    std::vector<GpuProgram*> pixels;
    bool ownJobSystem = false;
};
using D3D12GraphicsJobs = D3D12JobsFixture<true>;
using D3D12SerialJobs = D3D12JobsFixture<false>;

// One render job: draws a covering triangle in its own colour through its viewport, and notes what it
// saw of its device. The test keeps a reference, so it reads the notes after the jobs have finished.
struct DrawJob : GfxAsyncCommand
{
    GpuProgram* programs[6] = {};
    RectInt viewport;
    bool draw = true;
    int order = -1;
    std::atomic<int>* counter = nullptr;
    GfxDevice* current = nullptr;
    GfxDevice* assigned = nullptr;
    RectInt startViewport;
    int32_t startTexture = 0;
    bool probeReadback = false;
    bool capture = true;
    bool readback = true;
    bool bindTexture = false;
    GfxBuffer* vertices = nullptr;  // drawn through DrawBuffers (3 vertices) instead of DrawProcedural
    const void* context = nullptr;    // the command context the job recorded into
    std::thread::id thread;           // and the thread it ran on
};

void RunDrawJob(GfxAsyncCommand* command, ThreadSharedObject*)
{
    DrawJob& job = *static_cast<DrawJob*>(command);
    job.current = GetGfxDevice();
    job.assigned = command->device;
    GfxDeviceD3D12Base& device = *static_cast<GfxDeviceD3D12Base*>(command->device);
    job.context = device.GetCurrentContext();
    job.thread = std::this_thread::get_id();
    job.startViewport = device.GetViewport();
    job.startTexture = device.GetBoundTexture(2, 0);
    if (job.counter)
        job.order = job.counter->fetch_add(1);
    if (job.probeReadback)
    {
        uint8_t pixel[4] = {};
        job.capture = device.CaptureScreenshot(0, 0, 1, 1, pixel);
        ImageReference image(1, 1, 4, kTexFormatRGBA32, pixel);
        job.readback = device.ReadbackImage(image, 0, 0, 1, 1, 0, 0);
    }
    if (job.bindTexture)
    {
        const GfxTextureParam param = {0, 0, 4242};
        device.SetTextures(kShaderFragment, 1, &param);
    }
    if (!job.draw)
        return;
    device.SetViewport(job.viewport);
    device.SetShadersThreadable(job.programs, nullptr, nullptr);
    if (job.vertices == nullptr)
    {
        device.DrawProcedural(kPrimitiveTriangles, 3, 1);
        return;
    }
    VertexStreamSource stream{};
    stream.buffer = job.vertices;
    stream.stride = 16;
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, 3, 0};
    ChannelAssigns channels;
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, channels);
}

// Colour of each pixel as one key (red, green, blue), counted.
std::map<uint32_t, int> CountColours(const std::vector<uint8_t>& rgba)
{
    std::map<uint32_t, int> counts;
    for (size_t i = 0; i < rgba.size(); i += 4)
        ++counts[uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2]];
    return counts;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The binding state

// A viewport on the 200-high back buffer is mirrored vertically; the user rectangle is kept as given,
// and the scissor follows the viewport until a scissor rectangle is set.
TEST_F(D3D12CoreDeviceTest, BackBufferRectanglesAreMirroredWithinTheTargetHeight)
{
    RenderSurfaceBase* color = device->GetBackBufferColorSurface().object;
    color->width = 300;
    color->height = 200;
    device->SetRenderTargetsFromSurfaces(1, &color, nullptr, 0, -1, 0, 0);
    device->SetViewport(RectInt(0, 0, 100, 50));
    const D3D12GraphicsState& requested = device->GetRequestedState();
    EXPECT_EQ((std::array<int32_t, 4>{0, 150, 100, 50}), (std::array<int32_t, 4>{requested.viewport[0], requested.viewport[1], requested.viewport[2], requested.viewport[3]}));
    EXPECT_EQ((std::array<int32_t, 4>{0, 150, 100, 50}), (std::array<int32_t, 4>{requested.scissor[0], requested.scissor[1], requested.scissor[2], requested.scissor[3]}));
    EXPECT_EQ(RectInt(0, 0, 100, 50), device->GetViewport());
    device->SetScissorRect(RectInt(10, 180, 20, 40));
    EXPECT_TRUE(device->IsScissorEnabled());
    // Rows [180, 220) become [-20, 20), clipped at 0.
    EXPECT_EQ((std::array<int32_t, 4>{10, 0, 20, 20}), (std::array<int32_t, 4>{requested.scissor[0], requested.scissor[1], requested.scissor[2], requested.scissor[3]}));
    device->SetViewport(RectInt(0, 100, 100, 50));
    EXPECT_EQ(0, requested.scissor[1]) << "a set scissor stays";
    EXPECT_EQ(50, requested.viewport[1]);
    device->DisableScissor();
    EXPECT_FALSE(device->IsScissorEnabled());
    EXPECT_EQ(50, requested.scissor[1]);

    // A render texture is not mirrored.
    RenderSurfaceBase* texture = device->AllocRenderSurface(true);
    texture->width = 300;
    texture->height = 200;
    device->SetRenderTargetsFromSurfaces(1, &texture, nullptr, 0, -1, 0, 0);
    device->SetViewport(RectInt(0, 0, 100, 50));
    EXPECT_EQ(0, requested.viewport[1]);
    device->DeallocRenderSurface(texture);
}

// Texture ids leave their slots when they are unbound, when they become targets, and are never bound
// while they are the first colour target.
TEST_F(D3D12CoreDeviceTest, TexturesLeaveTheirSlotsWhenUnboundOrMadeTargets)
{
    const GfxTextureParam fragment[2] = {{3, 5, 71}, {4, -1, 72}};
    device->SetTextures(kShaderFragment, 2, fragment);
    const GfxTextureParam vertexStage = {0, 0, 72};
    device->SetTextures(kShaderVertex, 1, &vertexStage);
    EXPECT_EQ(71, device->GetBoundTexture(2, 3));
    EXPECT_EQ(71, device->GetBoundSampler(2, 5));
    EXPECT_EQ(72, device->GetBoundTexture(2, 4));
    EXPECT_EQ(-1, device->GetBoundSampler(2, 4));
    device->UnbindTexture(71);
    EXPECT_EQ(-1, device->GetBoundTexture(2, 3));
    EXPECT_EQ(-1, device->GetBoundSampler(2, 5));
    EXPECT_EQ(72, device->GetBoundTexture(2, 4));

    // Made the colour target: 72 leaves the fragment and the vertex stage.
    RenderSurfaceBase* target = device->AllocRenderSurface(true);
    target->textureID = 72;
    target->width = target->height = 8;
    device->SetRenderTargetsFromSurfaces(1, &target, nullptr, 0, -1, 0, 0);
    EXPECT_EQ(-1, device->GetBoundTexture(2, 4));
    EXPECT_EQ(-1, device->GetBoundTexture(1, 0));
    EXPECT_EQ(-1, device->GetBoundSampler(1, 0));
    // While it is the first colour target it is not bound; another id is.
    const GfxTextureParam again[2] = {{6, 6, 72}, {7, 7, 73}};
    device->SetTextures(kShaderFragment, 2, again);
    EXPECT_EQ(-1, device->GetBoundTexture(2, 6));
    EXPECT_EQ(73, device->GetBoundTexture(2, 7));
    // A depth target's texture leaves its slots too.
    RenderSurfaceBase* depth = device->AllocRenderSurface(false);
    depth->textureID = 73;
    device->SetRenderTargetsFromSurfaces(1, &target, depth, 0, -1, 0, 0);
    EXPECT_EQ(-1, device->GetBoundTexture(2, 7));
    EXPECT_EQ(-1, device->GetBoundSampler(2, 7));
    RenderSurfaceBase* back = device->GetBackBufferColorSurface().object;
    device->SetRenderTargetsFromSurfaces(1, &back, nullptr, 0, -1, 0, 0);
    device->DeallocRenderSurface(target);
    device->DeallocRenderSurface(depth);
}

// Programs: without a vertex program the root-signature key stays empty; with both its counts are the
// programs'; a geometry program's declared input decides which topologies it takes.
TEST_F(D3D12CoreDeviceTest, ProgramsFillTheRootKeyAndTheGeometryInputDecidesTopologies)
{
    GpuProgram* pixel = MakeProgram(17, R"(ps_4_0
dcl_resource_texture2d (float,float,float,float) t2
dcl_sampler s1, mode_default
sig_output SV_Target 0 o0.xyzw float
dcl_output o0.xyzw
sample o0.xyzw, l(0.5, 0.5, 0.0, 0.0), t2.xyzw, s1
ret
)",
                                   {3, 0, 2, 0, 0});
    GpuProgram* vertex = MakeProgram(15, kCoveringVertex);
    ASSERT_NE(nullptr, pixel);
    const D3D12GpuProgram& d3dPixel = *static_cast<D3D12GpuProgram*>(pixel);
    GpuProgram* onlyPixel[6] = {nullptr, nullptr, pixel, nullptr, nullptr, nullptr};
    device->SetShadersThreadable(onlyPixel, nullptr, nullptr);
    const D3D12RootSignatureKey zero{};
    EXPECT_TRUE(zero == device->GetRequestedRootKey());
    EXPECT_EQ(pixel, device->GetActiveProgram(2));
    EXPECT_FALSE(device->IsShaderActive(kShaderVertex));

    GpuProgram* both[6] = {nullptr, vertex, pixel, nullptr, nullptr, nullptr};
    device->SetShadersThreadable(both, nullptr, nullptr);
    const D3D12RootSignatureKey& key = device->GetRequestedRootKey();
    EXPECT_EQ(d3dPixel.GetCount(D3D12GpuProgram::kSRVs), key.srvCount[1]);
    EXPECT_EQ(d3dPixel.GetCount(D3D12GpuProgram::kSamplers), key.samplerCount[1]);
    EXPECT_EQ(3, key.srvCount[1]);
    EXPECT_EQ(2, key.samplerCount[1]);
    EXPECT_EQ(0, key.srvCount[0]);
    EXPECT_TRUE(device->IsTopologyCompatible(kPrimitiveTriangleStrip));

    // A geometry program declaring triangles (input code 3): strips and lines are refused.
    GpuProgram* geometry = MakeProgram(19, kCoveringVertex, {0, 0, 0, 0, 3});
    ASSERT_NE(nullptr, geometry);
    GpuProgram* withGeometry[6] = {nullptr, vertex, pixel, geometry, nullptr, nullptr};
    device->SetShadersThreadable(withGeometry, nullptr, nullptr);
    ASSERT_EQ(geometry, device->GetActiveProgram(3));
    EXPECT_FALSE(device->IsTopologyCompatible(kPrimitiveTriangleStrip));
    EXPECT_FALSE(device->IsTopologyCompatible(kPrimitiveLines));
    EXPECT_TRUE(device->IsTopologyCompatible(kPrimitiveTriangles));
    EXPECT_TRUE(device->IsTopologyCompatible(kPrimitiveQuads));
    // A strip drawn with it is dropped with the message, said once however often it is tried; a
    // topology the program takes says nothing.
    const char* const kMismatch = "d3d12: the given primitive topology does not match the topology expected by the geometry shader.";
    testlog::Start();
    ClearLogStringOnce();
    device->ResetFrameStats();
    device->BeginFrameStats();
    device->DrawProcedural(kPrimitiveTriangleStrip, 4, 1);
    device->DrawProcedural(kPrimitiveLines, 2, 1);
    device->EndFrameStats();
    EXPECT_EQ(1, testlog::CountContaining(kMismatch));
    EXPECT_EQ(0, device->GetFrameStats().drawCalls.calls);
    ClearLogStringOnce();
    device->DrawProcedural(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(1, testlog::CountContaining(kMismatch));
    // InvalidateState leaves nothing active.
    device->InvalidateState();
    EXPECT_EQ(nullptr, device->GetActiveProgram(1));
    EXPECT_TRUE(zero == device->GetRequestedRootKey());
    device->DestroyGpuProgram(geometry);
    device->DestroyGpuProgram(vertex);
    device->DestroyGpuProgram(pixel);
}

// ---------------------------------------------------------------------------------------------
// Graphics jobs

// Four jobs draw four quadrants in four colours. Recorded on job devices in parallel, the picture is
// the one the same jobs give one after another on the core device, and each colour covers its
// 16 x 16 quadrant. Inside a job the thread's device is its job device; the main thread's device is
// the core device again afterwards; job devices read nothing back.
TEST_F(D3D12GraphicsJobs, JobsDrawThePictureOfSerialRecording)
{
    const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    GpuProgram* programs[4];
    for (int i = 0; i < 4; ++i)
        programs[i] = Pixel(colours[i][0], colours[i][1], colours[i][2]);
    auto runJobs = [&](bool parallel, std::vector<DrawJob*>& jobs) {
        device->SetViewport(RectInt(0, 0, kSize, kSize));
        device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        jobs.clear();
        for (int i = 0; i < 4; ++i)
        {
            DrawJob* job = QORVA_NEW(DrawJob, kMemGfxDevice)();
            job->programs[1] = vertex;
            job->programs[2] = programs[i];
            job->viewport = RectInt((i % 2) * 16, (i / 2) * 16, 16, 16);
            job->probeReadback = parallel;
            job->AddRef();  // the test's, to read the notes afterwards
            jobs.push_back(job);
        }
        if (parallel)
            device->ExecuteAsync(4, RunDrawJob, reinterpret_cast<GfxAsyncCommand**>(jobs.data()), nullptr, GfxJobDependency());
        else
            device->GfxDevice::ExecuteAsync(4, RunDrawJob, reinterpret_cast<GfxAsyncCommand**>(jobs.data()), nullptr, GfxJobDependency());
        device->SyncAsyncJobs();
        return Shot();
    };
    std::vector<DrawJob*> serialJobs, parallelJobs;
    const std::vector<uint8_t> serial = runJobs(false, serialJobs);
    const int executesBefore = device->GetFrames().GetSubmissionThread().GetExecuteCallCount();
    const std::vector<uint8_t> parallel = runJobs(true, parallelJobs);
    EXPECT_GT(device->GetFrames().GetSubmissionThread().GetExecuteCallCount(), executesBefore);

    const std::map<uint32_t, int> counts = CountColours(parallel);
    EXPECT_EQ((std::map<uint32_t, int>{{0xFF0000, 256}, {0x00FF00, 256}, {0x0000FF, 256}, {0xFFFF00, 256}}), counts);
    EXPECT_TRUE(serial == parallel) << "the jobs' picture differs from serial recording";
    EXPECT_EQ(device, GetGfxDevice());

    std::vector<GfxDevice*> jobDevices;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(device, serialJobs[i]->assigned);
        EXPECT_EQ(device, serialJobs[i]->current);
        DrawJob& job = *parallelJobs[i];
        EXPECT_NE(device, job.assigned);
        EXPECT_EQ(job.assigned, job.current) << "inside a job the thread's device is the job device";
        ASSERT_NE(nullptr, job.assigned);
        EXPECT_TRUE(static_cast<GfxDeviceD3D12Base*>(job.assigned)->IsJobDevice());
        EXPECT_FALSE(job.capture);
        EXPECT_FALSE(job.readback);
        EXPECT_EQ(RectInt(0, 0, kSize, kSize), job.startViewport) << "a job device starts from the core's state";
        jobDevices.push_back(job.assigned);
        EXPECT_EQ(nullptr, job.device) << "the job's device is cleared after it ran";
    }
    std::sort(jobDevices.begin(), jobDevices.end());
    EXPECT_EQ(jobDevices.end(), std::unique(jobDevices.begin(), jobDevices.end())) << "each job has its own device";
    for (DrawJob* job : serialJobs)
        if (job->DropRef())
            QORVA_DELETE(job, kMemGfxDevice);
    for (DrawJob* job : parallelJobs)
        if (job->DropRef())
            QORVA_DELETE(job, kMemGfxDevice);
}

// Frame statistics: what job devices count while the core's statistics run is the core's once the
// batch has recorded, so four jobs of one three-vertex draw each count what the same jobs count when
// recorded one after another on the core: 4 draws, 4 batches, 4 triangles, 12 vertices. Each job's
// list binds the targets once (4 changes); serially the core's list had them bound already.
TEST_F(D3D12GraphicsJobs, JobDevicesCountTheirDrawsIntoTheCoresFrameStatistics)
{
    GpuProgram* pixel = Pixel(1, 0, 1);
    GfxBuffer* vertices = device->CreateVertexBuffer();
    const float data[12] = {};
    device->UpdateBuffer(vertices, 0, 0, sizeof(data), data, 0);
    auto runJobs = [&](bool parallel) {
        device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        std::vector<DrawJob*> jobs;
        for (int i = 0; i < 4; ++i)
        {
            DrawJob* job = QORVA_NEW(DrawJob, kMemGfxDevice)();
            job->programs[1] = vertex;
            job->programs[2] = pixel;
            job->viewport = RectInt((i % 2) * 16, (i / 2) * 16, 16, 16);
            job->vertices = vertices;
            jobs.push_back(job);
        }
        device->ResetFrameStats();
        device->BeginFrameStats();
        if (parallel)
            device->ExecuteAsync(4, RunDrawJob, reinterpret_cast<GfxAsyncCommand**>(jobs.data()), nullptr, GfxJobDependency());
        else
            device->GfxDevice::ExecuteAsync(4, RunDrawJob, reinterpret_cast<GfxAsyncCommand**>(jobs.data()), nullptr, GfxJobDependency());
        device->SyncAsyncJobs();
        device->EndFrameStats();
        const GfxFrameStats stats = device->GetFrameStats();
        EXPECT_EQ((std::map<uint32_t, int>{{0xFF00FF, 4 * 16 * 16}}), CountColours(Shot())) << (parallel ? "jobs" : "serial");
        return stats;
    };
    const GfxFrameStats serial = runJobs(false);
    const GfxFrameStats jobs = runJobs(true);
    for (const GfxFrameStats* stats : {&serial, &jobs})
    {
        SCOPED_TRACE(stats == &jobs ? "jobs" : "serial");
        EXPECT_EQ(4, stats->drawCalls.calls);
        EXPECT_EQ(4, stats->drawCalls.batches);
        EXPECT_EQ(4, stats->drawCalls.triangles);
        EXPECT_EQ(12, stats->drawCalls.vertices);
    }
    EXPECT_EQ(0, std::memcmp(&serial.drawCalls, &jobs.drawCalls, sizeof(GfxDrawCallStats))) << "every draw counter is the serial one";
    EXPECT_EQ(0, serial.stateChanges.renderTargetChanges);
    EXPECT_EQ(4, jobs.stateChanges.renderTargetChanges);
    // Not running: nothing is counted, on the core or its job devices.
    device->ResetFrameStats();
    std::vector<DrawJob*> quiet;
    for (int i = 0; i < 2; ++i)
    {
        quiet.push_back(QORVA_NEW(DrawJob, kMemGfxDevice)());
        quiet.back()->programs[1] = vertex;
        quiet.back()->programs[2] = pixel;
        quiet.back()->viewport = RectInt(0, 0, 8, 8);
        quiet.back()->vertices = vertices;
    }
    device->ExecuteAsync(2, RunDrawJob, reinterpret_cast<GfxAsyncCommand**>(quiet.data()), nullptr, GfxJobDependency());
    device->SyncAsyncJobs();
    EXPECT_EQ(0, device->GetFrameStats().drawCalls.calls);
    device->FinishRendering();
    device->DeleteBuffer(vertices);
}

// The random-write targets are part of the binding state a job device starts from: the core's
// compute buffer at random-write index 0 is written by four jobs' pixel programs, each over its
// quadrant (word y * 32 + x = 1000 y + 3 x + 7 for pixel (x, y)), as one draw over the whole target
// writes it on the core.
TEST_F(D3D12GraphicsJobs, JobDevicesDrawIntoTheCoresRandomWriteTargets)
{
    GpuProgram* writing = MakeProgram(17, R"(ps_5_0
dcl_globalFlags refactoringAllowed
sig_input SV_Position 0 v0.xyzw float
sig_output SV_Target 0 o0.xyzw float
dcl_uav_structured u0, 4
dcl_input_ps_siv linear noperspective v0.xy, position
dcl_output o0.xyzw
dcl_temps 2
ftou r0.xy, v0.xyxx
imad r1.x, r0.y, l(32), r0.x
imul null, r1.y, r0.y, l(1000)
imad r1.y, r0.x, l(3), r1.y
iadd r1.y, r1.y, l(7)
store_structured u0.x, r1.x, l(0), r1.y
mov o0.xyzw, l(0.000000, 0.000000, 0.000000, 1.000000)
ret
)",
                                      {0, 0, 0, 1, 0});
    ASSERT_NE(nullptr, writing);
    pixels.push_back(writing);
    const std::vector<uint32_t> zeros(kSize * kSize, 0);
    const ComputeBufferID words = device->CreateComputeBufferID();
    device->CreateComputeBuffer(words, kSize * kSize, 4, 0);
    device->SetComputeBufferData(words, zeros.data(), zeros.size() * 4);
    device->SetRandomWriteTargetBuffer(0, words);
    std::vector<DrawJob*> jobs;
    for (int i = 0; i < 4; ++i)
    {
        DrawJob* job = QORVA_NEW(DrawJob, kMemGfxDevice)();
        job->programs[1] = vertex;
        job->programs[2] = writing;
        job->viewport = RectInt((i % 2) * 16, (i / 2) * 16, 16, 16);
        jobs.push_back(job);
    }
    device->ExecuteAsync(4, RunDrawJob, reinterpret_cast<GfxAsyncCommand**>(jobs.data()), nullptr, GfxJobDependency());
    device->SyncAsyncJobs();
    std::vector<uint32_t> result(kSize * kSize, 0xDEADBEEFu);
    device->GetComputeBufferData(words, result.data(), result.size() * 4);
    int wrong = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            wrong += result[size_t(y * kSize + x)] != uint32_t(1000 * y + 3 * x + 7);
    EXPECT_EQ(0, wrong) << "word (1, 2) is " << result[2 * kSize + 1];
    device->ClearRandomWriteTargets();
    device->FinishRendering();
    device->DestroyComputeBuffer(words);
}

// A job device that went back to the pool is used again for the next batch, and starts from the
// core's state of then, not from what its last job left.
TEST_F(D3D12GraphicsJobs, AReusedJobDeviceStartsFromTheCoresState)
{
    auto runOne = [&](bool bindTexture) {
        DrawJob* job = QORVA_NEW(DrawJob, kMemGfxDevice)();
        job->draw = false;
        job->bindTexture = bindTexture;
        job->AddRef();
        GfxAsyncCommand* commands[1] = {job};
        device->ExecuteAsync(1, RunDrawJob, commands, nullptr, GfxJobDependency());
        device->SyncAsyncJobs();
        return job;
    };
    DrawJob* first = runOne(true);
    // The submission thread has passed the job device once everything recorded has finished.
    device->FinishRendering();
    EXPECT_EQ(1, device->GetIdleJobDeviceCount());
    GfxDeviceD3D12Base* firstDevice = static_cast<GfxDeviceD3D12Base*>(first->assigned);
    EXPECT_EQ(4242, firstDevice->GetBoundTexture(2, 0)) << "the job's binding stays on its device";
    EXPECT_EQ(nullptr, firstDevice->GetCurrentContext()) << "an idle job device has no context";

    device->SetViewport(RectInt(2, 3, 20, 10));
    DrawJob* second = runOne(false);
    EXPECT_EQ(first->assigned, second->assigned);
    EXPECT_EQ(-1, second->startTexture);
    EXPECT_EQ(RectInt(2, 3, 20, 10), second->startViewport);
    for (DrawJob* job : {first, second})
        if (job->DropRef())
            QORVA_DELETE(job, kMemGfxDevice);
}

// A job records into a context of its own thread: over frames whose contexts come back for reuse,
// every context is only ever recorded into by one thread.
TEST_F(D3D12GraphicsJobs, EachContextIsRecordedIntoByTheThreadThatOwnsIt)
{
    std::map<const void*, std::set<std::thread::id>> threadsOfContext;
    std::map<const void*, int> uses;
    for (int frame = 0; frame < 8; ++frame)
    {
        std::vector<DrawJob*> jobs;
        for (int i = 0; i < 6; ++i)
        {
            DrawJob* job = QORVA_NEW(DrawJob, kMemGfxDevice)();
            job->draw = false;
            job->AddRef();
            jobs.push_back(job);
        }
        device->ExecuteAsync(int(jobs.size()), RunDrawJob, reinterpret_cast<GfxAsyncCommand**>(jobs.data()), nullptr, GfxJobDependency());
        device->SyncAsyncJobs();
        for (DrawJob* job : jobs)
        {
            ASSERT_NE(nullptr, job->context);
            threadsOfContext[job->context].insert(job->thread);
            ++uses[job->context];
            if (job->DropRef())
                QORVA_DELETE(job, kMemGfxDevice);
        }
        device->FinishRendering();
        device->AdvanceFrame();
    }
    int reused = 0;
    for (const auto& entry : threadsOfContext)
    {
        EXPECT_EQ(1u, entry.second.size()) << "a context went from one thread to another";
        reused += uses[entry.first] > 1;
    }
    EXPECT_GT(reused, 0) << "contexts came back for reuse";
}

// The job-device and context arrays of a batch are on the stack for 10 jobs and come from the
// temporary allocator for 300 (300 x 8 + 15 bytes pass 2,000); every job runs once either way.
TEST_F(D3D12GraphicsJobs, ManyJobsTakeTheirArraysFromTheTemporaryAllocator)
{
    for (int count : {10, 300})
    {
        std::atomic<int> counter{0};
        std::vector<GfxAsyncCommand*> commands;
        for (int i = 0; i < count; ++i)
        {
            DrawJob* job = QORVA_NEW(DrawJob, kMemGfxDevice)();
            job->draw = false;
            job->counter = &counter;
            commands.push_back(job);
        }
        device->ExecuteAsync(count, RunDrawJob, commands.data(), nullptr, GfxJobDependency());
        device->SyncAsyncJobs();
        EXPECT_EQ(count, counter.load());
        EXPECT_EQ(count == 300, device->LastJobArraysWereAllocated()) << count << " jobs";
        device->FinishRendering();
    }
    EXPECT_EQ(300, device->GetIdleJobDeviceCount());
}

// With graphics jobs off the jobs run on the calling thread in order, with the core device, and no
// command list is handed over before the frame's end.
TEST_F(D3D12SerialJobs, JobsRunInOrderOnTheCallingThreadWithoutAnEarlySubmit)
{
    std::atomic<int> counter{0};
    std::vector<DrawJob*> jobs;
    GpuProgram* red = Pixel(1, 0, 0);
    for (int i = 0; i < 5; ++i)
    {
        DrawJob* job = QORVA_NEW(DrawJob, kMemGfxDevice)();
        job->programs[1] = vertex;
        job->programs[2] = red;
        job->viewport = RectInt(0, 0, kSize, kSize);
        job->counter = &counter;
        job->AddRef();
        jobs.push_back(job);
    }
    const int executes = device->GetFrames().GetSubmissionThread().GetExecuteCallCount();
    D3D12CommandContext* context = device->GetCurrentContext();
    device->ExecuteAsync(5, RunDrawJob, reinterpret_cast<GfxAsyncCommand**>(jobs.data()), nullptr, GfxJobDependency());
    EXPECT_EQ(executes, device->GetFrames().GetSubmissionThread().GetExecuteCallCount());
    EXPECT_EQ(context, device->GetCurrentContext());
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(i, jobs[i]->order);
        EXPECT_EQ(device, jobs[i]->assigned);
        if (jobs[i]->DropRef())
            QORVA_DELETE(jobs[i], kMemGfxDevice);
    }
    EXPECT_EQ((std::map<uint32_t, int>{{0xFF0000, kSize * kSize}}), CountColours(Shot()));
}

// A job device asks the core's caches (the same render-state handle for an equal description), has
// nothing to flush, and the core refuses to copy another device's context data.
TEST_F(D3D12GraphicsJobs, JobDevicesShareTheCoresCachesAndTheCoreTakesNoContextCopy)
{
    GfxDeviceD3D12Base* jobDevice = device->TakeJobDevice();
    GfxBlendState blend;
    blend.srcBlend = 5;
    EXPECT_EQ(device->CreateBlendState(blend), jobDevice->CreateBlendState(blend));
    const int executes = device->GetFrames().GetSubmissionThread().GetExecuteCallCount();
    jobDevice->Flush();
    jobDevice->FinishRendering();
    EXPECT_EQ(executes, device->GetFrames().GetSubmissionThread().GetExecuteCallCount());
    device->ReturnJobDeviceToPool(jobDevice);

    device->SetViewport(RectInt(1, 2, 3, 4));
    OutputCapture capture;
    device->CopyContextDataFrom(*jobDevice);
    EXPECT_NE(std::string::npos, capture.Stop().find("d3d12: CopyContextDataFrom call is invalid on core device."));
    EXPECT_EQ(RectInt(1, 2, 3, 4), device->GetViewport());
}
