// Mesh nodes of one pass through the batch renderer on the GL core device (llvmpipe, EGL,
// headless): 2000 small readable meshes (a 4-vertex quad each, its own world matrix) drawn one by
// one, each placed on the device and drawn from its own buffers (the anchor), against the same list
// with dynamic batching on, where the CPU transforms every quad into one chunk of the dynamic
// vertex buffer drawn at once. Both timed to glFinish. Report: batched time / one-by-one time.
#include <benchmark/benchmark.h>

#include "GLESBenchmarkDevice.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/BatchRenderer.h"
#include "GfxDevice/DynamicBatching.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/opengles/GfxDeviceGLES.h"
#include "GfxDevice/opengles/GpuProgramGLES.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Platform/Windows/WinUser.h"
#include "GfxDevice/opengl/GLContext.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// The grid in GetBatchingFixture has 50 columns, so 2000 nodes fill 40 rows.
const int kNodes = 2000;

const char* const kGLSL = glesbench::kFlatColorGLSL;

// Owns everything both benchmarks draw with. The mesh holds raw pointers into positions and
// indices, and the nodes point back to the mesh, so those two vectors must not be resized after
// set-up and the fixture must not be moved or copied.
struct BatchingFixture
{
    GfxDeviceGLES* device = nullptr;
    GpuProgram* program = nullptr;
    CreateGpuProgramOutput output;
    ShaderPropertySheet material;
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    BatchMesh mesh;
    std::vector<BatchRenderNode> nodes;
    std::vector<BatchEntry> entries;
};
BatchingFixture* gBatching = nullptr;

// A node drawn alone: its own buffers with the world matrix the batch renderer set.
void DrawNodeAlone(const BatchRenderNode& node, int, const ChannelAssigns& channels, int, void* userData)
{
    GfxDevice& device = *static_cast<GfxDevice*>(userData);
    const BatchMesh& mesh = *node.mesh;
    // The 6 and the 4 are the quad's index and vertex counts, written out by hand. They have to
    // follow any change to the shape built in GetBatchingFixture.
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 6, 0, 0, 4, 0};
    device.DrawBuffers(mesh.indexBuffer, mesh.streams, mesh.streamCount, &range, 1, mesh.declaration, channels);
}

// Builds the scene on the first call and hands back the same one afterwards. The pointer is stored
// before the device is created, so a failed creation is remembered too: later calls return a
// fixture with a null device, and callers must test for that.
BatchingFixture& GetBatchingFixture()
{
    if (gBatching != nullptr)
        return *gBatching;
    gBatching = new BatchingFixture();
    BatchingFixture& f = *gBatching;
    TextureIdMap::Initialize();
    f.device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore));
    if (f.device == nullptr)
        return f;
    SetGfxDeviceForCurrentThread(f.device);
    // GL objects can only be made with a current context, so this comes before the program and the
    // buffers are created.
    glesbench::ActivateWindowContext(*f.device, u"BatchingBenchmarkWindow");
    f.program = f.device->CreateGpuProgram(kGpuProgramTypeGLSL, reinterpret_cast<const uint8_t*>(kGLSL),
                                           static_cast<uint32_t>(std::strlen(kGLSL)), f.output);
    const float color[4] = {1, 0.5f, 0, 1};
    f.material.SetVector(Tinctor::FastPropertyName("_Color").index, color);

    // A quad 0.02 units wide. With identity view and projection, a 64-pixel viewport covers 2
    // units, so each quad is about 0.64 pixels wide and there is little filling to hide the cost
    // of submission.
    f.positions = {-0.01f, -0.01f, 0, -0.01f, 0.01f, 0, 0.01f, 0.01f, 0, 0.01f, -0.01f, 0};
    f.indices = {0, 1, 2, 0, 2, 3};
    BatchMesh& mesh = f.mesh;
    mesh.vertices.layout = {};
    mesh.vertices.layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    mesh.vertices.channelMask = 1;
    // Three floats for the position make 12 bytes. The same stride is given again for the GPU
    // stream below, because both copies hold identical data.
    mesh.vertices.stride = 12;
    mesh.vertices.vertexCount = 4;
    mesh.vertices.data = reinterpret_cast<const uint8_t*>(f.positions.data());
    mesh.vertexDataReadable = true;
    mesh.availableChannels = 1;
    mesh.indices = f.indices.data();
    mesh.subMeshes.push_back({0, 6, kPrimitiveTriangles, 0, 4, 0, 6});
    // The same vertices are also uploaded to the device. DrawNodeAlone draws from these buffers,
    // while the batched path transforms the readable CPU copy set above.
    GfxBuffer* vertices = f.device->CreateVertexBuffer();
    f.device->UpdateBuffer(vertices, 0, 0, f.positions.size() * sizeof(float), f.positions.data(), 0);
    mesh.indexBuffer = f.device->CreateIndexBuffer();
    f.device->UpdateBuffer(mesh.indexBuffer, 0, 0, f.indices.size() * sizeof(uint16_t), f.indices.data(), 0);
    mesh.streams[0] = {vertices, 12};
    mesh.streamCount = 1;
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    mesh.declaration = f.device->GetVertexDeclaration(layout);

    f.nodes.resize(kNodes);
    for (int i = 0; i < kNodes; ++i)
    {
        BatchRenderNode& node = f.nodes[i];
        node.worldMatrix = Matrix4x4f::identity;
        // Elements 12 and 13 are the x and y translation of a column-major matrix. Node 57 is
        // column 7, row 1, so it lands at (-0.648, -0.855); the last node lands at (0.864, 0.855).
        // The steps of 0.036 and 0.045 exceed the quad's width, so quads neither overlap nor leave
        // the view.
        node.worldMatrix.GetPtr()[12] = float(i % 50) * 0.036f - 0.9f;
        node.worldMatrix.GetPtr()[13] = float(i / 50) * 0.045f - 0.9f;
        node.mesh = &f.mesh;
        node.render = DrawNodeAlone;
        node.userData = f.device;
        f.entries.push_back({uint32_t(i), 0});
    }
    f.device->InvalidateState();
    return f;
}

// Runs the same nodes, program and material for both benchmarks; only the dynamicBatching flag
// differs, so the gap in time comes from the path that RenderNodes takes. The fixture is built
// before the timed loop, so its cost is not counted.
void DrawMeshNodes(benchmark::State& state, bool batched)
{
    BatchingFixture& f = GetBatchingFixture();
    if (f.device == nullptr)
    {
        state.SkipWithError("no GL core device on this machine");
        return;
    }
    GfxDeviceGLES& device = *f.device;
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    // The one program goes in the vertex slot and the other stages stay null.
    programs[kShaderVertex] = f.program;
    parameters[kShaderVertex] = f.output.params;
    device.SetViewport(RectInt(0, 0, 64, 64));
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetProjectionMatrix(Matrix4x4f::identity);
    BatchList list;
    list.entries = f.entries.data();
    list.count = uint32_t(f.entries.size());
    list.dynamicBatching = batched;
    for (auto _ : state)
    {
        device.SetShadersMainThread(programs, parameters, f.material, nullptr);
        BatchRenderer::RenderNodes(device, f.nodes.data(), list, *f.output.channelAssigns, 1u << kShaderChannelVertex);
        // GL may queue commands and return early. Waiting here charges each iteration with its own
        // drawing; without it the loop would mostly time submission, and unfinished work would
        // spill into later iterations.
        device.FinishRendering();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
    // The meshes the last dynamic batch took (0 when the chunk was refused and nothing was drawn).
    if (batched)
        state.counters["batchedMeshes"] = double(device.GetDynamicBatchState().meshes);
}

void BM_MeshNodes_OneByOne(benchmark::State& state) { DrawMeshNodes(state, false); }
void BM_MeshNodes_DynamicBatch(benchmark::State& state) { DrawMeshNodes(state, true); }
}  // namespace

// Wall-clock time is used because llvmpipe rasterises on threads of its own, whose work the main
// thread's CPU time would miss. The fixed count gives both variants 20 iterations, or 40,000
// nodes.
BENCHMARK(BM_MeshNodes_OneByOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_MeshNodes_DynamicBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    RunStaticInitEntries();
    // The final 0 keeps a value the caller has already set. Both environment changes have to come
    // before the device exists, and that is created when the first benchmark asks for the fixture.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    unsetenv("DISPLAY");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
