// Compute on the Direct3D 11 device over the in-memory Direct3D 11: compute buffers by type and feature
// level, their data, counters and read-back, the resources of a dispatch, dispatches and the kernels'
// constant buffers, with a kernel assembled from Shader Model 5 text.
#include "Foundation/Tests/OutputCapture.h"
#include "GfxDevice/d3d11/Tests/D3D11TestSupport.h"
#include "ShaderAssembler.h"

#include <cstring>

using namespace d3d11test;

namespace
{
// Each of the group's eight threads stores its own index, 0 to 7, into the element of that index
// in u0. The output buffer therefore needs a stride of 4 and at least eight elements.
const char* const kKernelText = R"(cs_5_0
dcl_globalFlags refactoringAllowed
dcl_uav_structured u0, 4
dcl_input vThreadIDInGroupFlattened
dcl_thread_group 8, 1, 1
store_structured u0.x, vThreadIDInGroupFlattened, l(0), vThreadIDInGroupFlattened
ret
)";

std::vector<uint8_t> AssembleKernel()
{
    dynamic_array<uint8_t> container;
    std::string error;
    // A fatal assertion cannot be used in a function that returns a value, so after a failure the
    // container is still returned as it is.
    EXPECT_TRUE(AssembleShader(kKernelText, container, error)) << error;
    return std::vector<uint8_t>(container.begin(), container.end());
}

// Bits of the compute buffer type, which can be combined. The values of raw, append and counter
// equal Direct3D 11's unordered-access-view flags, which lets the case table use kRaw and kAppend
// as expected view flags.
enum : uint32_t
{
    kRaw = 1,
    kAppend = 2,
    kCounter = 4,
    kIndirect = 256
};

// A copy of what creation left behind, so that the checks need not touch the device's record. When
// record is false, the fields after it keep their defaults, except for the printed text.
struct Made
{
    bool record = false;
    D3D11_BUFFER_DESC buffer{};
    bool views = false;
    D3D11_UNORDERED_ACCESS_VIEW_DESC uav{};
    D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
    uint32_t flags = 0;
    std::string printed, names;
};

Made MakeBuffer(D3D11GfxDevice& device, ComputeBufferID id, uint64_t count, uint64_t stride, uint32_t flags)
{
    Made made;
    // Capturing stops right after the creation call, so the text holds that call's output and
    // nothing from the lookups below.
    OutputCapture capture;
    device.CreateComputeBuffer(id, count, stride, flags);
    made.printed = capture.Stop();
    D3D11ComputeBufferRecord* record = device.GetResourceStore().FindComputeBuffer(id);
    if (record == nullptr || record->buffer == nullptr)
        return made;
    made.record = true;
    made.flags = record->flags;
    record->buffer->GetDesc(&made.buffer);
    made.names = GetD3D11StandInDebugName(record->buffer);
    // Views count only as a pair; a buffer with just one of the two is reported as having none.
    if (record->unorderedView && record->view)
    {
        made.views = true;
        record->unorderedView->GetDesc(&made.uav);
        record->view->GetDesc(&made.srv);
        // The names are joined by spaces in the order buffer, unordered view, resource view, the
        // order the test rebuilds its expected string in.
        made.names += " " + GetD3D11StandInDebugName(record->unorderedView) + " " + GetD3D11StandInDebugName(record->view);
    }
    return made;
}
}  // namespace

// Buffer descriptions and views by type: structured, raw, indirect arguments (at least 12 bytes, Raw
// ignored with its warning but kept in the record), append; refused strides and sizes past 32 bits;
// at feature level 10.0 a buffer without views, at 9.3 nothing.
TEST_F(D3D11Backend, ComputeBuffersByTypeStrideAndFeatureLevel)
{
    const std::string strideMessage = "must be greater than 0, less or equal to 2048 and a multiple of 4.";
    // One creation request, with its expected outcome from record onwards. A case with record
    // false leaves the description columns at zero because they are not compared.
    struct Case
    {
        const char* level;
        uint64_t count, stride;
        uint32_t flags;
        bool record, views;
        // The width is count * stride, 10 * 16 = 160, but an indirect buffer of 1 * 4 bytes is
        // raised to 12. At feature level 10.0 it stays 4. Bind flags 0x88 combine shader resource
        // (0x8) with unordered access (0x80).
        UINT width, misc, bind;
        DXGI_FORMAT uavFormat;
        UINT uavFlags, srvDimension;
        DXGI_FORMAT srvFormat;
        // Null means that creation must print nothing at all; otherwise the text only has to
        // appear somewhere in the output.
        const char* message;
    } cases[] = {
        {"", 10, 16, 0, true, true, 160, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 0x88, DXGI_FORMAT_UNKNOWN, 0, D3D11_SRV_DIMENSION_BUFFER,
         DXGI_FORMAT_UNKNOWN, nullptr},
        {"", 8, 16, kAppend, true, true, 128, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 0x88, DXGI_FORMAT_UNKNOWN, kAppend,
         D3D11_SRV_DIMENSION_BUFFER, DXGI_FORMAT_UNKNOWN, nullptr},
        {"", 4, 4, kRaw, true, true, 16, D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS, 0x88, DXGI_FORMAT_R32_TYPELESS, kRaw,
         D3D11_SRV_DIMENSION_BUFFEREX, DXGI_FORMAT_R32_TYPELESS, nullptr},
        {"", 1, 4, kIndirect, true, true, 12, D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS, 0x88, DXGI_FORMAT_R32_UINT, 0,
         D3D11_SRV_DIMENSION_BUFFER, DXGI_FORMAT_R32_UINT, nullptr},
        {"", 3, 4, kIndirect | kRaw, true, true, 12, D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS, 0x88, DXGI_FORMAT_R32_UINT, 0,
         D3D11_SRV_DIMENSION_BUFFER, DXGI_FORMAT_R32_UINT,
         "Compute Buffer: Invalid combination of ComputeBufferType flags, IndirectArguments & Raw. Ignoring Raw"},
        {"", 4, 2052, 0, false, false, 0, 0, 0, DXGI_FORMAT_UNKNOWN, 0, 0, DXGI_FORMAT_UNKNOWN, "Invalid stride 2052 for Compute Buffer"},
        {"", 4, 6, 0, false, false, 0, 0, 0, DXGI_FORMAT_UNKNOWN, 0, 0, DXGI_FORMAT_UNKNOWN, "Invalid stride 6 for Compute Buffer"},
        {"", 4, 0, 0, false, false, 0, 0, 0, DXGI_FORMAT_UNKNOWN, 0, 0, DXGI_FORMAT_UNKNOWN, "Invalid stride 0 for Compute Buffer"},
        {"", 1ull << 30, 8, 0, false, false, 0, 0, 0, DXGI_FORMAT_UNKNOWN, 0, 0, DXGI_FORMAT_UNKNOWN,
         "Compute Buffer: 1073741824 elements of stride 8 are more than"},
        {"-force-feature-level-10-0", 10, 16, 0, true, false, 160, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 0x8, DXGI_FORMAT_UNKNOWN, 0, 0,
         DXGI_FORMAT_UNKNOWN, nullptr},
        {"-force-feature-level-10-0", 1, 4, kIndirect, true, false, 4, 0, 0x8, DXGI_FORMAT_UNKNOWN, 0, 0, DXGI_FORMAT_UNKNOWN, nullptr},
        {"-force-feature-level-9-3", 10, 16, 0, false, false, 0, 0, 0, DXGI_FORMAT_UNKNOWN, 0, 0, DXGI_FORMAT_UNKNOWN, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.count << "x" << c.stride << " flags " << c.flags);
        // The feature level comes from the command line, so the backend is restarted with it
        // before the device is created. An empty level gives no argument.
        Restart(*c.level ? std::vector<std::string>{c.level} : std::vector<std::string>{}, "");
        D3D11Device d;
        ASSERT_NE(d.device, nullptr);
        const Made made = MakeBuffer(*d.device, 7, c.count, c.stride, c.flags);
        EXPECT_EQ(made.record, c.record) << made.printed;
        // The streamed text is evaluated only when the check fails, so front() is not reached on
        // an empty list.
        EXPECT_EQ(GetD3D11StandInLog().errors.size(), 0u) << GetD3D11StandInLog().errors.front();
        if (c.message)
            EXPECT_NE(made.printed.find(c.message), std::string::npos) << made.printed;
        else
            EXPECT_EQ(made.printed, "");
        // Refused strides print the offending value and the rule in one message; the size refusal
        // shares only the prefix and has no stride rule to look for.
        if (c.message && std::string(c.message).find("Invalid stride") == 0)
        {
            EXPECT_NE(made.printed.find(strideMessage), std::string::npos);
        }
        if (!c.record)
        {
            // Reading a buffer that was never made leaves the destination alone.
            uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            d.device->GetComputeBufferData(7, bytes, sizeof(bytes));
            EXPECT_EQ(bytes[0], 1);
            EXPECT_EQ(bytes[7], 8);
            continue;
        }
        EXPECT_EQ(made.buffer.ByteWidth, c.width);
        EXPECT_EQ(made.buffer.MiscFlags, c.misc);
        EXPECT_EQ(made.buffer.BindFlags, c.bind);
        EXPECT_EQ(made.buffer.Usage, D3D11_USAGE_DEFAULT);
        // The stride is stored as given for each type, also for raw and indirect buffers, whose
        // views do not use a structured format.
        EXPECT_EQ(made.buffer.StructureByteStride, c.stride);
        // This matters for indirect combined with raw: the views are made without raw, yet the
        // record still carries both bits.
        EXPECT_EQ(made.flags, c.flags) << "the record keeps the flags as given";
        EXPECT_EQ(made.views, c.views);
        const std::string size = std::to_string(c.count) + "x" + std::to_string(c.stride);
        if (!c.views)
        {
            EXPECT_EQ(made.names, "ComputeBuffer-" + size);
            continue;
        }
        EXPECT_EQ(made.names, "ComputeBuffer-" + size + " ComputeBuffer-UAV-" + size + " ComputeBuffer-SRV-" + size);
        EXPECT_EQ(made.uav.Format, c.uavFormat);
        EXPECT_EQ(made.uav.Buffer.Flags, c.uavFlags);
        // The views cover the requested count, not the enlarged width: the one-element indirect
        // buffer has 12 bytes but a view of one element.
        EXPECT_EQ(made.uav.Buffer.NumElements, c.count);
        EXPECT_EQ(made.srv.ViewDimension, c.srvDimension);
        EXPECT_EQ(made.srv.Format, c.srvFormat);
        EXPECT_EQ(made.srv.Buffer.NumElements, c.count);
    }
}

// Data written from the start and read back through a staging copy (never past the buffer); the
// hidden counter set and copied into an indirect-arguments buffer; a copy into a structured buffer
// reports once and writes nothing; an id already present keeps its first buffer.
TEST_F(D3D11Backend, ComputeBufferDataCountersAndReadBack)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    device.CreateComputeBuffer(1, 4, 4, kCounter);
    device.CreateComputeBuffer(2, 4, 4, kIndirect);
    device.CreateComputeBuffer(3, 4, 4, 0);
    // The id is taken, so this request for 64 elements is dropped: the count stays at 3 and buffer
    // 3 stays 16 bytes long, as the read-back below shows.
    device.CreateComputeBuffer(3, 64, 4, 0);
    EXPECT_EQ(device.GetResourceStore().GetComputeBufferCount(), 3u);

    const uint32_t values[4] = {11, 22, 33, 44};
    device.SetComputeBufferData(3, values, sizeof(values));
    // 24 bytes are asked for but the buffer has 16, so the last two elements must keep their 9.
    uint32_t back[6] = {9, 9, 9, 9, 9, 9};
    device.GetComputeBufferData(3, back, sizeof(back));
    EXPECT_EQ(std::vector<uint32_t>(back, back + 6), (std::vector<uint32_t>{11, 22, 33, 44, 9, 9})) << "16 bytes, the buffer's size";

    // Known zeros first, so that the counter's value can be told from leftover contents and the
    // first argument proves that nothing before byte 4 was written.
    const uint32_t zeros[4] = {};
    device.SetComputeBufferData(2, zeros, sizeof(zeros));
    device.SetComputeBufferCounterValue(1, 7);
    // The last argument is a byte offset: the counter's 7 lands at byte 4, which is arguments[1].
    device.CopyComputeBufferCount(1, 2, 4);
    uint32_t arguments[3] = {};
    device.GetComputeBufferData(2, arguments, sizeof(arguments));
    EXPECT_EQ(arguments[1], 7u);
    EXPECT_EQ(arguments[0], 0u);

    OutputCapture capture;
    device.CopyComputeBufferCount(1, 3, 0);
    // The second attempt uses another offset to show that the message is not repeated. Had either
    // copy gone through, the 11 at byte 0 or the 22 at byte 4 would have been replaced.
    device.CopyComputeBufferCount(1, 3, 4);
    const std::string printed = capture.Stop();
    const std::string message = "Compute Shader: The destination buffer in CopyComputeBufferCount is not of type Raw or IndirectArguments. "
                                "DX11 only supports CopyComputeBufferCount to these types.";
    const size_t first = printed.find(message);
    EXPECT_NE(first, std::string::npos) << printed;
    EXPECT_EQ(printed.find(message, first + 1), std::string::npos) << "once";
    device.GetComputeBufferData(3, back, 16);
    EXPECT_EQ(back[0], 11u);
    EXPECT_EQ(back[1], 22u);

    device.DestroyComputeBuffer(3);
    EXPECT_EQ(device.GetResourceStore().FindComputeBuffer(3), nullptr);
    EXPECT_EQ(GetD3D11StandInLog().errors.size(), 0u) << GetD3D11StandInLog().errors.front();
}

// A kernel's dispatch with its constant buffer, input buffer and output buffer; indirect group counts
// from an arguments buffer; nine outputs warn once and skip dispatches until a binding fits; a null
// program dispatches nothing; compute programs need feature level 11.0.
TEST_F(D3D11Backend, ComputeDispatchesWithTheirResources)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    const std::vector<uint8_t> code = AssembleKernel();
    ComputeProgramHandle program = device.CreateComputeProgram(code.data(), code.size());
    ASSERT_NE(program.object, nullptr);
    EXPECT_EQ(GetD3D11StandInDebugName(static_cast<ID3D11DeviceChild*>(program.object)), "ComputeShader-" + std::to_string(code.size()));

    // Both buffers are filled from one block of 48 bytes: 16 from offset 0 for the first and 32
    // from offset 16 for the second.
    const uint32_t sizes[2] = {16, 32};
    ConstantBufferHandle buffers[2];
    device.CreateComputeConstantBuffers(2, sizes, buffers);
    ASSERT_NE(buffers[0].object, nullptr);
    EXPECT_EQ(GetD3D11StandInDebugName(static_cast<ID3D11DeviceChild*>(buffers[1].object)), "CSConstantBuffer-1-32");
    const float data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const uint32_t offsets[2] = {0, 16};
    // The first buffer goes to slot 2; -1 marks the second as not used by the kernel.
    const int bindPoints[2] = {2, -1};
    const int mapsBefore = CountD3D11StandInCalls("Map");
    // The 3 is a mask of changed buffers, one bit each. Both are marked, but only the bound one is
    // mapped; the next call passes 0 and maps nothing.
    device.UpdateComputeConstantBuffers(2, buffers, 3, reinterpret_cast<const uint8_t*>(data), sizes, offsets, bindPoints);
    EXPECT_EQ(CountD3D11StandInCalls("Map") - mapsBefore, 1) << "the unbound buffer is not uploaded";
    device.UpdateComputeConstantBuffers(2, buffers, 0, reinterpret_cast<const uint8_t*>(data), sizes, offsets, bindPoints);
    EXPECT_EQ(CountD3D11StandInCalls("Map") - mapsBefore, 1) << "clean buffers are only bound";
    size_t size = 0;
    const uint8_t* uploaded = GetD3D11StandInSubresource(static_cast<ID3D11Buffer*>(buffers[0].object), 0, nullptr, nullptr, &size);
    ASSERT_NE(uploaded, nullptr);
    EXPECT_EQ(std::memcmp(uploaded, data, 16), 0);

    device.CreateComputeBuffer(1, 8, 4, 0);
    device.CreateComputeBuffer(2, 8, 4, 0);
    // Three 4-byte elements hold the x, y and z group counts that the indirect dispatch reads from
    // byte 0.
    device.CreateComputeBuffer(3, 3, 4, kIndirect);
    const ComputeBufferID inputs[1] = {1}, outputs[1] = {2};
    const int inputSlots[1] = {3};
    // Output slot 0 is the kernel's u0. The input at slot 3 is not read by the kernel and serves
    // to check the binding.
    const uint32_t outputSlots[1] = {0};
    device.UpdateComputeResources(0, nullptr, nullptr, 0, nullptr, 1, inputs, inputSlots, 1, outputs, outputSlots);
    device.DispatchComputeProgram(program, 4, 2, 1);
    const uint32_t groups[3] = {5, 6, 7};
    device.SetComputeBufferData(3, groups, sizeof(groups));
    device.UpdateComputeResources(0, nullptr, nullptr, 0, nullptr, 1, inputs, inputSlots, 1, outputs, outputSlots);
    device.DispatchComputeProgramIndirect(program, 3, 0);
    // A reference into the log, so the size checks further down see dispatches that are recorded
    // later.
    const auto& dispatches = GetD3D11StandInLog().dispatches;
    ASSERT_EQ(dispatches.size(), 2u);
    D3D11ComputeBufferRecord* in = device.GetResourceStore().FindComputeBuffer(1);
    D3D11ComputeBufferRecord* out = device.GetResourceStore().FindComputeBuffer(2);
    for (const D3D11StandInDispatch& dispatch : dispatches)
    {
        EXPECT_EQ(dispatch.shader, program.object);
        EXPECT_EQ(dispatch.resources[3], in->view);
        EXPECT_EQ(dispatch.unorderedViews[0], out->unorderedView);
        EXPECT_EQ(dispatch.constantBuffers[2], buffers[0].object);
    }
    // The three counts are packed into one decimal number: 4, 2, 1 gives 421, and the arguments 5,
    // 6, 7 give 567.
    EXPECT_EQ(dispatches[0].x * 100 + dispatches[0].y * 10 + dispatches[0].z, 421u);
    EXPECT_FALSE(dispatches[0].indirect);
    EXPECT_EQ(dispatches[1].x * 100 + dispatches[1].y * 10 + dispatches[1].z, 567u);
    EXPECT_TRUE(dispatches[1].indirect);

    // Nine outputs: a warning once (the same count twice), and no dispatch until a binding fits.
    ComputeBufferID nine[9];
    uint32_t nineSlots[9];
    for (int i = 0; i < 9; ++i)
    {
        // The same buffer nine times is enough, because the limit is on the number of outputs, not
        // on distinct buffers.
        nine[i] = 2;
        nineSlots[i] = static_cast<uint32_t>(i);
    }
    OutputCapture capture;
    for (int pass = 0; pass < 2; ++pass)
    {
        device.UpdateComputeResources(0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 9, nine, nineSlots);
        device.DispatchComputeProgram(program, 1, 1, 1);
    }
    const std::string printed = capture.Stop();
    const std::string warning = "Compute Shader: dispatching a compute shader with 9 UAVs, this is more than the 8 UAVs supported by "
                                "D3D11.0. Skipping dispatch.";
    const size_t first = printed.find(warning);
    EXPECT_NE(first, std::string::npos) << printed;
    EXPECT_EQ(printed.find(warning, first + 1), std::string::npos) << "once";
    EXPECT_FALSE(device.IsComputeEnabled());
    // Still the two earlier dispatches: both passes were skipped, although the program itself is
    // valid.
    EXPECT_EQ(dispatches.size(), 2u);
    // Passing eight of the nine entries meets the limit exactly, and this binding alone makes
    // dispatching work again.
    device.UpdateComputeResources(0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 8, nine, nineSlots);
    device.DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_EQ(dispatches.size(), 3u);
    ComputeProgramHandle none;
    device.DispatchComputeProgram(none, 1, 1, 1);
    EXPECT_EQ(dispatches.size(), 3u);
    EXPECT_EQ(GetD3D11StandInLog().errors.size(), 0u) << GetD3D11StandInLog().errors.front();

    device.DestroyComputeConstantBuffers(2, buffers);
    // Destroying clears the caller's handles, so a stale pointer is not left behind in them.
    EXPECT_EQ(buffers[0].object, nullptr);
    device.DestroyComputeProgram(program);
    EXPECT_EQ(program.object, nullptr);

    // The first device goes before the backend is restarted at the lower level. The assembled code
    // is the test's own copy and is used again.
    d.Destroy();
    Restart({"-force-feature-level-10-0"}, "");
    D3D11Device low;
    ASSERT_NE(low.device, nullptr);
    EXPECT_EQ(low.device->CreateComputeProgram(code.data(), code.size()).object, nullptr);
}

// A graphics program's buffer parameter binds the compute buffer's shader-resource view on its stage.
TEST_F(D3D11Backend, GraphicsProgramsReadComputeBuffers)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    d.device->CreateComputeBuffer(4, 16, 16, 0);
    // The arguments are stage, slot and buffer id. The device counts stages from 1 for vertex and
    // 2 for pixel, while the context calls below count from 0.
    d.device->SetShaderBuffer(1, 5, 4);
    d.device->SetShaderBuffer(2, 0, 4);
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    ID3D11ShaderResourceView* vertex = nullptr;
    ID3D11ShaderResourceView* pixel = nullptr;
    context->GetShaderResources(0, 5, 1, &vertex);
    context->GetShaderResources(1, 0, 1, &pixel);
    const D3D11ComputeBufferRecord* record = d.device->GetResourceStore().FindComputeBuffer(4);
    EXPECT_EQ(vertex, record->view);
    EXPECT_EQ(pixel, record->view);
    // The context hands out a counted reference with each view, so both are given back here.
    SafeRelease(vertex);
    SafeRelease(pixel);
    // Slot 5 still holds buffer 4's view at this point; the unknown id must replace it with
    // nothing instead of leaving the old view bound.
    d.device->SetShaderBuffer(1, 5, 99);
    context->GetShaderResources(0, 5, 1, &vertex);
    EXPECT_EQ(vertex, nullptr) << "an unknown buffer leaves the slot empty";
}
