// The Direct3D 12 device object on vkd3d and lavapipe: construction, the swap chain of a headless
// window, clears read back through the screen shot, present with the back buffer advancing, render
// target binding that repeats until complete, the sample-count choice, and the pipeline-state
// descriptions, caches and input layouts.
#include "D3D12TestSupport.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/PluginDeviceEvents.h"
#include "GfxDevice/d3d12/D3D12Capabilities.h"
#include "GfxDevice/d3d12/D3D12CommandContext.h"
#include "GfxDevice/d3d12/D3D12GpuProgram.h"
#include "GfxDevice/d3d12/D3D12PipelineStates.h"
#include "GfxDevice/d3d12/D3D12SwapChain.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"

#include <cmath>
#include <vector>

namespace
{
// Exercises a live device through what can be read back from it, and the pipeline description
// builders without any device. The fixture makes the device, lets the mode switch create its swap
// chain and binds the back buffer, so most tests start with a target ready to clear. Targets and
// viewport are requests on the device that a later clear applies, which is why several checks come
// only after one. The cache tests compare pointers and entry counts, and the last test builds its
// own device so that it can listen to the construction.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The core device on a headless window of 64 x 48, its swap chain made by the mode switch.
class D3D12DeviceObject : public D3D12DeviceTest
{
protected:
    // The order matters: the capability record is filled before the device is constructed, and the
    // mode switch needs the device because it makes the swap chain whose surfaces BindBackBuffer
    // fetches. A failed ASSERT returns from here at once; the test body is then skipped, but
    // TearDown still runs and deletes whatever was made.
    void SetUp() override
    {
        D3D12DeviceTest::SetUp();
        OutputCapture quiet;
        InitD3D12GraphicsCaps(GetGraphicsCapabilities());
        device = new GfxDeviceD3D12(false);
        ASSERT_TRUE(device->IsConstructed());
        int outputs[4] = {};
        ASSERT_TRUE(SetD3D12ScreenResolution(nullptr, kWidth, kHeight, kWidth, kHeight, 60, false, false, 0, 1, outputs));
        EXPECT_EQ(4, outputs[0]);
        EXPECT_EQ(0, outputs[3]);
        BindBackBuffer();
    }
    // The device goes first, while everything the base fixture set up for it still exists.
    // Deleting a null pointer is harmless, so this also works when SetUp stopped before the device
    // was made.
    void TearDown() override
    {
        delete device;
        device = nullptr;
        D3D12DeviceTest::TearDown();
    }

    // Asks the device for its back buffer surfaces on every call instead of keeping them, so it
    // can be used again after another target was bound. The targets and the viewport are only
    // requested here; the next clear applies them.
    void BindBackBuffer()
    {
        RenderSurfaceBase* color = device->GetBackBufferColorSurface().object;
        device->SetRenderTargetsFromSurfaces(1, &color, device->GetBackBufferDepthSurface().object, 0, -1, 0, 0);
        device->SetViewport(RectInt(0, 0, kWidth, kHeight));
    }

    // Pixels of the back buffer that are not the colour (8-bit channels).
    int CountOtherThan(const uint8_t expected[3])
    {
        // Four bytes per pixel, 64 x 48 x 4 = 12288 bytes.
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, kWidth, kHeight, pixels.data()));
        int other = 0;
        // Steps one pixel at a time and compares three channels, so alpha is never checked. A
        // result of 0 means that all 3072 pixels have the colour.
        for (size_t i = 0; i < pixels.size(); i += 4)
            other += pixels[i] != expected[0] || pixels[i + 1] != expected[1] || pixels[i + 2] != expected[2];
        return other;
    }

    // Owned by the fixture: made in SetUp and deleted in TearDown.
    GfxDeviceD3D12* device = nullptr;
};
}  // namespace

TEST_F(D3D12DeviceObject, ConstructedWithOneContextThreeSlotsAtThreeAndTheCorePointer)
{
    EXPECT_EQ(device, GetD3D12CoreDevice());
    EXPECT_NE(nullptr, device->GetCurrentContext());
    // Read before anything is presented, so these are the values the frame slots start with.
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(3u, device->GetFrames().GetSlotFenceValue(slot));
    EXPECT_EQ(kGfxRendererD3D12, device->GetRenderer());
    EXPECT_EQ(GetD3D12Device(), device->GetNativeGfxDevice());
    ASSERT_NE(nullptr, device->GetMainSwapChain());
    EXPECT_TRUE(device->GetMainSwapChain()->IsCreated());
}

TEST_F(D3D12DeviceObject, ClearsReadBackAndPresentsAdvanceTheBackBuffer)
{
    // 0.25, 0.5, 0.75 in 8-bit unsigned normalized values (round to nearest).
    const uint8_t expected[3] = {64, 128, 191};
    // The channels are 63.75, 127.5 and 191.25 before rounding, so the middle one must go up to
    // 128.
    device->Clear(kGfxClearAll, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
    EXPECT_EQ(0, CountOtherThan(expected));

    D3D12SwapChain& chain = *device->GetMainSwapChain();
    const int first = chain.GetBackBufferIndex();
    // Four presents over three buffers make the index wrap: from 0 it runs 1, 2, 0, 1. The
    // starting index is read from the chain, so the check holds wherever it begins.
    for (int frame = 1; frame <= 4; ++frame)
    {
        device->Clear(kGfxClearAll, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
        device->PresentFrame();
        EXPECT_EQ((first + frame) % 3, chain.GetBackBufferIndex()) << "frame " << frame;
        // The colour surface the eyes render into is the back buffer now current.
        EXPECT_EQ(chain.GetBackBuffer(chain.GetBackBufferIndex()), chain.GetColorSurface(0)->resource);
    }
    EXPECT_EQ(4, device->GetPresentedFrameCount());
    // A new back buffer: clearing it shows the clear colour again.
    device->Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    const uint8_t red[3] = {255, 0, 0};
    EXPECT_EQ(0, CountOtherThan(red));
}

TEST_F(D3D12DeviceObject, AZeroViewportClearsNothingAndABindWithoutAResourceRepeats)
{
    const uint8_t green[3] = {0, 255, 0};
    device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    device->SetViewport(RectInt(0, 0, 0, 0));
    // With an empty viewport this magenta clear must not touch a pixel, so the green from before
    // is what gets counted.
    device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    EXPECT_EQ(0, CountOtherThan(green));

    // A colour surface without a resource: the bind is incomplete and stays marked for the next apply.
    RenderSurfaceBase* empty = device->AllocRenderSurface(true);
    empty->width = kWidth;
    empty->height = kHeight;
    // The usable surface comes first and the empty one second, so one view can be made while the
    // bind as a whole stays incomplete.
    RenderSurfaceBase* targets[2] = {device->GetBackBufferColorSurface().object, empty};
    device->SetRenderTargetsFromSurfaces(2, targets, nullptr, 0, -1, 0, 0);
    device->SetViewport(RectInt(0, 0, kWidth, kHeight));
    device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    // The clear above has applied the state, yet the bit is still set, both in the device's
    // requested state and in the context's applied one. The second clear below shows that trying
    // again does not drop it while the resource is still missing.
    EXPECT_NE(0u, device->GetRequestedState().status & kD3D12StatusBindTargets);
    EXPECT_NE(0u, device->GetCurrentContext()->Applied().status & kD3D12StatusBindTargets);
    device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    EXPECT_NE(0u, device->GetRequestedState().status & kD3D12StatusBindTargets);
    // The one view made was the back buffer's: it took the clear.
    const uint8_t blue[3] = {0, 0, 255};
    BindBackBuffer();
    // Flags of 0 clear no pixels but still apply the requested targets. That completes the bind
    // and drops the status bit, while the blue from the earlier clears stays to be counted.
    device->Clear(0, ColorRGBAf(), 1.0f, 0);
    EXPECT_EQ(0u, device->GetRequestedState().status & kD3D12StatusBindTargets);
    EXPECT_EQ(0, CountOtherThan(blue));
    // Released only now that the back buffer is bound again and applied, so the device's targets
    // no longer refer to this surface.
    device->DeallocRenderSurface(empty);
}

TEST_F(D3D12DeviceObject, SampleCountsFallToSupportedOnesAndASameSizeResizeKeepsTheBuffers)
{
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const uint32_t saved = caps.antiAliasingMask[0];
    // Bit n stands for n samples, so this mask allows 1, 2 and 4. A request takes the highest
    // allowed count not above it: 8 gives 4 and 3 gives 2, while 0 ends at 1.
    caps.antiAliasingMask[0] = (1u << 1) | (1u << 2) | (1u << 4);
    EXPECT_EQ(4, D3D12SwapChain::ChooseBackBufferSampleCount(8, false));
    EXPECT_EQ(2, D3D12SwapChain::ChooseBackBufferSampleCount(3, false));
    EXPECT_EQ(1, D3D12SwapChain::ChooseBackBufferSampleCount(0, false));
    // The record is global, so the real mask is put back before the mode switches below and the
    // tests that follow can read it.
    caps.antiAliasingMask[0] = saved;

    D3D12SwapChain& chain = *device->GetMainSwapChain();
    // Kept only to compare identities: a switch to the same size must leave these very resources
    // in place, not make equal new ones.
    d3d12::ID3D12Resource* before[3] = {chain.GetBackBuffer(0), chain.GetBackBuffer(1), chain.GetBackBuffer(2)};
    int outputs[4] = {};
    ASSERT_TRUE(SetD3D12ScreenResolution(nullptr, kWidth, kHeight, kWidth, kHeight, 60, false, false, 0, 1, outputs));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(before[i], chain.GetBackBuffer(i)) << "buffer " << i;
    // Another size makes new buffers of that size.
    ASSERT_TRUE(SetD3D12ScreenResolution(nullptr, 32, 16, 32, 16, 60, false, false, 0, 1, outputs));
    d3d12::D3D12_RESOURCE_DESC desc;
    chain.GetBackBuffer(0)->GetDesc(&desc);
    EXPECT_EQ(32u, desc.Width);
    EXPECT_EQ(16u, desc.Height);
    // The surface that rendering uses must follow the new size too, not just the buffers behind
    // it.
    EXPECT_EQ(32, chain.GetColorSurface(0)->width);
}

namespace
{
// A program of the stage type with the assembled container behind the 6-byte header.
GpuProgram* MakeProgram(ShaderGpuProgramType type, const dynamic_array<uint8_t>& container)
{
    // The container is appended unchecked, so a caller may also pass bytes that are no container,
    // as the failed pipeline state below needs.
    std::vector<uint8_t> blob = {1, 0, 0, 0, 0, 0};
    blob.insert(blob.end(), container.begin(), container.end());
    return CreateD3D12GpuProgram(type, blob.data(), blob.size());
}

// Reads a three-component POSITION, which is what channel 0 of the pipeline test's vertex layout
// supplies, and adds w = 1.
const char* kPositionVertex = R"(vs_4_0
sig_input POSITION 0 v0.xyz float
sig_output SV_Position 0 o0.xyzw float
dcl_input v0.xyz
dcl_output_siv o0.xyzw, position
mov o0.xyz, v0.xyzx
mov o0.w, l(1.0)
ret
)";
const char* kWhitePixel = R"(ps_4_0
sig_output SV_Target 0 o0.xyzw float
dcl_output o0.xyzw
mov o0.xyzw, l(1.0, 1.0, 1.0, 1.0)
ret
)";
}  // namespace

// Builds descriptions from one key that is changed step by step, with no device involved. What a
// step puts into the key stays there for the later ones, so moving a block can change what the
// next one sees.
TEST(D3D12PipelineStates, DescriptionsOfKeysFollowTheTables)
{
    D3D12PipelineStateKey key{};
    // Value initialization leaves 0 here, so the -1 that means no override has to be set by hand.
    key.cullOverride = -1;
    d3d12::D3D12_GRAPHICS_PIPELINE_STATE_DESC desc;
    // Topology classes; a hull program makes any topology a patch.
    const struct
    {
        int topology;
        bool hull;
        d3d12::D3D12_PRIMITIVE_TOPOLOGY_TYPE type;
    } kTopologies[] = {{0, false, d3d12::D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE}, {2, false, d3d12::D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE},
                       {3, false, d3d12::D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE},     {4, false, d3d12::D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE},
                       {5, false, d3d12::D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT},    {3, true, d3d12::D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH}};
    // Made without bytecode, because only the presence of a program in slot 3 decides the topology
    // class.
    GpuProgram* hull = CreateD3D12GpuProgram(21, nullptr, 0);
    for (const auto& c : kTopologies)
    {
        key.topology = c.topology;
        key.programs[3] = c.hull ? static_cast<D3D12GpuProgram*>(hull) : nullptr;
        BuildD3D12GraphicsPipelineDesc(key, false, desc);
        EXPECT_EQ(c.type, desc.PrimitiveTopologyType) << "topology " << c.topology << " hull " << c.hull;
    }
    // The key holds a plain pointer, so the slot is emptied right after the program is deleted and
    // before the key is built from again.
    QORVA_DELETE(hull, kMemGfxDevice);
    key.programs[3] = nullptr;

    // Blending: one/zero is off; alpha blending on with its factors; the write mask reversed; a
    // logic operation without support blends with ADD.
    GfxBlendState blend;
    // The key points at this object, so the edits below reach the next build without setting the
    // key again.
    key.states[0] = &blend;
    BuildD3D12GraphicsPipelineDesc(key, false, desc);
    EXPECT_FALSE(desc.BlendState.RenderTarget[0].BlendEnable);
    // All four channels are on, and 1111 reads the same in both directions; only the red-only mask
    // below can show the reversal.
    EXPECT_EQ(15, desc.BlendState.RenderTarget[0].RenderTargetWriteMask);
    blend.srcBlend = blend.srcBlendAlpha = 5;
    blend.dstBlend = blend.dstBlendAlpha = 10;
    // The state keeps red in bit 3 and Direct3D in bit 0: 1000 reversed is 0001.
    blend.renderTargetWriteMask = 8;  // red only
    BuildD3D12GraphicsPipelineDesc(key, false, desc);
    EXPECT_TRUE(desc.BlendState.RenderTarget[0].BlendEnable);
    EXPECT_EQ(d3d12::D3D12_BLEND_SRC_ALPHA, desc.BlendState.RenderTarget[0].SrcBlend);
    EXPECT_EQ(d3d12::D3D12_BLEND_INV_SRC_ALPHA, desc.BlendState.RenderTarget[0].DestBlend);
    EXPECT_EQ(d3d12::D3D12_COLOR_WRITE_ENABLE_RED, desc.BlendState.RenderTarget[0].RenderTargetWriteMask);
    // Operation 7 is a logic operation, and the builder's second argument says whether those are
    // supported. With false it falls back to an ordinary ADD blend; with true the same state gives
    // LOGIC_OP_COPY.
    blend.blendOp = 7;
    BuildD3D12GraphicsPipelineDesc(key, false, desc);
    EXPECT_FALSE(desc.BlendState.RenderTarget[0].LogicOpEnable);
    EXPECT_EQ(d3d12::D3D12_BLEND_OP_ADD, desc.BlendState.RenderTarget[0].BlendOp);
    BuildD3D12GraphicsPipelineDesc(key, true, desc);
    EXPECT_TRUE(desc.BlendState.RenderTarget[0].LogicOpEnable);
    EXPECT_EQ(d3d12::D3D12_LOGIC_OP_COPY, desc.BlendState.RenderTarget[0].LogicOp);

    // Raster: the override wins; an odd count of the three flip bits turns the front face.
    GfxRasterState raster;
    key.states[1] = &raster;
    key.cullOverride = 1;
    // One flip bit is an odd count, so the front face turns counter-clockwise. The value 3 below
    // sets two bits, an even count, and the flips cancel.
    key.flags = 1;
    BuildD3D12GraphicsPipelineDesc(key, false, desc);
    EXPECT_EQ(d3d12::D3D12_CULL_MODE_FRONT, desc.RasterizerState.CullMode);
    EXPECT_TRUE(desc.RasterizerState.FrontCounterClockwise);
    key.flags = 3;
    BuildD3D12GraphicsPipelineDesc(key, false, desc);
    EXPECT_FALSE(desc.RasterizerState.FrontCounterClockwise);

    // Depth: none means no depth test; a state gives its compare and writes.
    BuildD3D12GraphicsPipelineDesc(key, false, desc);
    EXPECT_FALSE(desc.DepthStencilState.DepthEnable);
    GfxDepthState depth;
    // Turning off writes alone must leave the depth test on, so the two are checked separately.
    depth.depthWrite = false;
    depth.depthFunc = 2;
    key.states[2] = &depth;
    BuildD3D12GraphicsPipelineDesc(key, false, desc);
    EXPECT_TRUE(desc.DepthStencilState.DepthEnable);
    EXPECT_EQ(d3d12::D3D12_DEPTH_WRITE_MASK_ZERO, desc.DepthStencilState.DepthWriteMask);
    EXPECT_EQ(d3d12::D3D12_COMPARISON_FUNC_LESS, desc.DepthStencilState.DepthFunc);
}

TEST(D3D12PipelineStates, InputElementsOfALayout)
{
    VertexChannelsLayout layout{};
    // The fields are stream, offset, format and component count: here three floats at the start of
    // stream 0. The other channels keep a count of 0, which marks them as absent.
    layout.channels[0] = {0, 0, 0, 3};
    d3d12::D3D12_INPUT_ELEMENT_DESC elements[kShaderChannelCount];
    FillD3D12InputElements(layout, elements);
    EXPECT_STREQ("POSITION", elements[0].SemanticName);
    EXPECT_EQ(d3d12::DXGI_FORMAT_R32G32B32_FLOAT, elements[0].Format);
    // Absent channels still get an element, a four-byte format at the start of slot 0, so the
    // array has a valid entry for each shader channel.
    for (int c = 1; c < kShaderChannelCount; ++c)
    {
        EXPECT_EQ(d3d12::DXGI_FORMAT_R8G8B8A8_UNORM, elements[c].Format) << c;
        EXPECT_EQ(0u, elements[c].InputSlot);
        EXPECT_EQ(0u, elements[c].AlignedByteOffset);
    }
    EXPECT_STREQ("TEXCOORD", elements[5].SemanticName);
    EXPECT_EQ(2u, elements[5].SemanticIndex);
    // Colour bytes in stream 1 at 12; three half floats have no format.
    layout.channels[2] = {1, 12, 2, 4};
    // DXGI has no format of three 16-bit floats, so this element becomes UNKNOWN and a message is
    // logged, while the other elements are still filled.
    layout.channels[3] = {0, 12, 1, 3};
    OutputCapture log;
    FillD3D12InputElements(layout, elements);
    const std::string text = log.Stop();
    EXPECT_EQ(1u, elements[2].InputSlot);
    EXPECT_EQ(12u, elements[2].AlignedByteOffset);
    EXPECT_EQ(d3d12::DXGI_FORMAT_R8G8B8A8_UNORM, elements[2].Format);
    EXPECT_EQ(d3d12::DXGI_FORMAT_UNKNOWN, elements[3].Format);
    EXPECT_NE(std::string::npos, text.find("d3d12: no matching vertex declaration type!")) << text;
}

TEST_F(D3D12DeviceObject, APipelineStateIsMadeOncePerKeyAndAFailureIsKeptAsNone)
{
    GpuProgram* vertex = MakeProgram(15, AssembleForTest(kPositionVertex));
    GpuProgram* pixel = MakeProgram(17, AssembleForTest(kWhitePixel));
    ASSERT_TRUE(static_cast<D3D12GpuProgram*>(vertex)->HasBytecode());
    ASSERT_TRUE(static_cast<D3D12GpuProgram*>(pixel)->HasBytecode());
    D3D12RootSignatureKey rootKey{};
    D3D12RootSignature* signature = device->GetRootSignature(rootKey);
    ASSERT_NE(nullptr, signature);
    // An equal key must return the same object, since pipeline keys hold the root signature by
    // pointer.
    EXPECT_EQ(signature, device->GetRootSignature(rootKey));

    VertexChannelsLayout layout{};
    layout.channels[0] = {0, 0, 0, 3};
    D3D12VertexDeclaration* declaration = reinterpret_cast<D3D12VertexDeclaration*>(device->GetVertexDeclaration(layout));
    ASSERT_NE(nullptr, declaration);
    D3D12PipelineStateKey key{};
    key.cullOverride = -1;
    key.rootSignature = signature->rootSignature;
    key.programs[0] = static_cast<D3D12GpuProgram*>(vertex);
    key.programs[1] = static_cast<D3D12GpuProgram*>(pixel);
    key.declaration = declaration;
    // The remaining formats stay 0, which is DXGI_FORMAT_UNKNOWN, so the state has one target to
    // match the pixel program's one output.
    key.renderTargetFormats[0] = d3d12::DXGI_FORMAT_R8G8B8A8_UNORM;
    key.sampleCount = 1;
    // Later counts are relative to this one, so states the device may already hold do not matter.
    const size_t before = device->GetPipelineStateCount();
    d3d12::ID3D12PipelineState* state = device->GetGraphicsPipelineState(key);
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(state, device->GetGraphicsPipelineState(key));
    EXPECT_EQ(before + 1, device->GetPipelineStateCount());

    // A vertex program whose bytecode is no container: creation fails, is said, and is not tried again.
    dynamic_array<uint8_t> garbage;
    garbage.resize_initialized(64, 0x55);
    GpuProgram* notAContainer = MakeProgram(15, garbage);
    // Differs from the working key in the vertex program alone, so the failure can come only from
    // its bytecode, and the lookup cannot hit the entry made above.
    D3D12PipelineStateKey broken = key;
    broken.programs[0] = static_cast<D3D12GpuProgram*>(notAContainer);
    OutputCapture log;
    EXPECT_EQ(nullptr, device->GetGraphicsPipelineState(broken));
    EXPECT_EQ(nullptr, device->GetGraphicsPipelineState(broken));
    const std::string text = log.Stop();
    size_t said = 0;
    // Searches on from one past each hit to count every occurrence. Two lookups with one message
    // show that the second was answered from the cache.
    for (size_t at = text.find("d3d12: could not create a pipeline state object ["); at != std::string::npos;
         at = text.find("d3d12: could not create a pipeline state object [", at + 1))
        ++said;
    EXPECT_EQ(1u, said) << text;
    // The failure takes an entry of its own: one working state and one kept as null.
    EXPECT_EQ(before + 2, device->GetPipelineStateCount());
    // Programs are part of the key by address, so their entries must go with them; a later program
    // at the same address could otherwise find a stale state. The null entry is dropped like any
    // other.
    device->DestroyGpuProgram(notAContainer);
    EXPECT_EQ(before + 1, device->GetPipelineStateCount());
    device->DestroyGpuProgram(vertex);
    // Destroying the vertex program drops the pipeline states made from it.
    EXPECT_EQ(before, device->GetPipelineStateCount());
    // The only state that used this program has already gone with the vertex program, so there is
    // nothing left to drop and the count stays.
    device->DestroyGpuProgram(pixel);
    EXPECT_EQ(before, device->GetPipelineStateCount());
}

namespace
{
struct PluginEvent
{
    void* device;
    int type;
    int event;
};
// Global because the callback is a plain function with no argument for the test's own data. It
// outlives a test, so the test clears it before registering.
std::vector<PluginEvent> gPluginEvents;
void RecordPluginEvent(void* device, int type, int event)
{
    gPluginEvents.push_back({device, type, event});
}
}  // namespace

// A loaded plug-in hears of the device once as it is made (event 0) and once as it goes (event 1),
// with renderer 18 and no native device.
TEST_F(D3D12DeviceTest, PluginsSeeTheDeviceMadeAndGoneOnceEachAsRenderer18)
{
    InitD3D12GraphicsCaps(GetGraphicsCapabilities());
    gPluginEvents.clear();
    // Registered before the device is constructed, or the event sent during construction would be
    // missed. This is why the test uses the base fixture, which leaves making the device to the
    // test.
    AddNativePluginGraphicsEntries(&RecordPluginEvent, nullptr);
    GfxDeviceD3D12* device = new GfxDeviceD3D12(false);
    ASSERT_TRUE(device->IsConstructed());
    // A fatal check, because the lines below index the first entry.
    ASSERT_EQ(1u, gPluginEvents.size());
    EXPECT_EQ(0, gPluginEvents[0].event);
    EXPECT_EQ(18, gPluginEvents[0].type);
    EXPECT_EQ(nullptr, gPluginEvents[0].device);
    EXPECT_EQ(18, GetAnnouncedRenderer());
    delete device;
    // Removed only after the delete, since the destructor sends the second event; removing the
    // entries earlier would leave the list at one.
    RemoveAllNativePluginGraphicsEntries();
    ASSERT_EQ(2u, gPluginEvents.size());
    EXPECT_EQ(1, gPluginEvents[1].event);
    EXPECT_EQ(18, gPluginEvents[1].type);
    EXPECT_EQ(nullptr, gPluginEvents[1].device);
}
