// Compute on the GL core device (llvmpipe): a storage buffer written by a compute program equals a
// CPU reference; barriers on the call log (writes after writes get one, fenced reads none); append
// buffers that share the atomic-counter store; uniform element counts; buffer read-back bounded by
// the buffer and by a failed mapping; texture copies and their format check.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/opengles/DataBufferGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/TextureIdMap.h"
#include "Foundation/Log/Log.h"
#include "Platform/Windows/WinUser.h"
#include "GfxDevice/ComputeProgramLayout.h"
#include "GfxDevice/Formats/TextureFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace
{
// Drives a real GL device through one long scenario and judges it in two ways: by the values read
// back from buffers and textures, and by the text of the recorded GL calls and log messages. The
// small helpers compile a kernel, bind buffers and dispatch, then search those two records, which
// are globals that a block clears before the step it measures. The blocks depend on their order,
// since later ones reuse the programs, buffers and uniform values of earlier ones. The scenario
// runs as a child test, and the two tests at the end start it under different driver settings, so
// its checks must hold for both.
std::vector<std::string> gComputeLog;
void RecordComputeLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    gComputeLog.push_back(message.c_str());
}
int ComputeLogCount(const std::string& text)
{
    return static_cast<int>(std::count_if(gComputeLog.begin(), gComputeLog.end(),
                                           [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

int CountComputeCalls(const char* prefix)
{
    // Counts the lines that begin with the prefix, so the caller picks how strict the match is:
    // "glMemoryBarrier(" takes a barrier with any bits, while "glMemoryBarrier(1)" with its
    // closing bracket does not also match 16 or 1024.
    const std::vector<std::string>& log = GetGLCallLog();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}
// Index of the first call log line starting with the text after position from; -1 when none.
int FindComputeCall(const std::string& prefix, int from = 0)
{
    // A negative start is raised to 0, and a start past the end of the log finds nothing.
    const std::vector<std::string>& log = GetGLCallLog();
    for (size_t i = size_t(std::max(from, 0)); i < log.size(); ++i)
        if (log[i].rfind(prefix, 0) == 0)
            return int(i);
    return -1;
}

// Element i becomes i * i * scale + 7, so i = 10 with scale 3 gives 307. Reading one matrix
// element keeps that uniform active in the linked program; it adds 0 because GL sets uniforms to
// zero at link.
const char kSquares[] = R"(#version 430
layout(local_size_x = 64) in;
layout(std430, binding = 0) buffer Result { uint values[]; };
uniform uint scale;
uniform mat4 unusedMatrixButKept;
void main()
{
    uint i = gl_GlobalInvocationID.x;
    values[i] = i * i * scale + 7u + uint(unusedMatrixButKept[0][0]);
}
)";

// Adds up the first 64 elements of binding 1 in a single invocation, so the source buffer must
// hold at least 64 uints.
const char kSum[] = R"(#version 430
layout(local_size_x = 1) in;
layout(std430, binding = 1) buffer Source { uint source[]; };
layout(std430, binding = 0) buffer Total { uint total[]; };
void main()
{
    uint sum = 0u;
    for (int i = 0; i < 64; ++i)
        sum += source[i];
    total[0] = sum;
}
)";

// The increment returns the counter's old value, so each invocation gets a slot of its own, but
// which invocation gets which slot is not defined. Offset 8 with 4-byte counters is slot 2 of the
// shared store.
const char kAppend[] = R"(#version 430
layout(local_size_x = 16) in;
layout(std430, binding = 0) buffer data { uint items[]; };
layout(binding = 0, offset = 8) uniform atomic_uint data_counter;
uniform uint base;
void main()
{
    uint slot = atomicCounterIncrement(data_counter);
    items[slot] = base + gl_GlobalInvocationID.x;
}
)";

// What one compile yields. The program has to be released with DestroyComputeProgram, and pointers
// from FindParameter point into the parameters held here, so the object must outlive them.
struct CompiledKernel
{
    ComputeProgramHandle program;
    ComputeShaderKernel kernel;
    ComputeShaderConstantBuffers constantBuffers;
    ComputeShaderParameters parameters;
};

CompiledKernel Compile(GfxDeviceGLES& device, const char* source)
{
    // Nothing is checked here: the callers assert that program.object is set before they use the
    // kernel. The length passed leaves out the terminating zero.
    CompiledKernel k;
    k.program = device.CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), std::strlen(source));
    device.ResolveComputeProgramResources(k.program, k.kernel, k.constantBuffers, k.parameters, false);
    return k;
}

const ComputeShaderParameter* FindParameter(const CompiledKernel& k, const char* name)
{
    // Returns a pointer into the kernel's own list, or null when the program reports no such
    // uniform.
    const Tinctor::FastPropertyName id(name);
    for (const ComputeShaderParameter& p : k.parameters.entries)
        if (p.name == id)
            return &p;
    return nullptr;
}

// Dispatches with the buffers as the kernel's written slots (by binding) and the read slots given.
void RunKernel(GfxDeviceGLES& device, const CompiledKernel& k, std::vector<std::pair<ComputeBufferID, uint32_t>> outputs,
         std::vector<std::pair<ComputeBufferID, int>> inputs, uint32_t groups)
{
    // The device takes ids and bindings as separate parallel arrays, so each pair is split in the
    // same order and index n of both arrays describes one buffer.
    std::vector<ComputeBufferID> outIds, inIds;
    std::vector<uint32_t> outBindings;
    std::vector<int> inBindings;
    for (auto& [id, binding] : outputs)
    {
        outIds.push_back(id);
        outBindings.push_back(binding);
    }
    for (auto& [id, binding] : inputs)
    {
        inIds.push_back(id);
        inBindings.push_back(binding);
    }
    // Binding has to come before the dispatch. Barrier checks on the call log therefore cover both
    // calls together and do not tell which of them issued the barrier.
    device.UpdateComputeResources(0, nullptr, nullptr, 0, nullptr, uint32_t(inIds.size()), inIds.data(), inBindings.data(),
                                  uint32_t(outIds.size()), outIds.data(), outBindings.data());
    device.DispatchComputeProgram(k.program, groups, 1, 1);
}

// Hold the device's own mapping entry points while the failing ones stand in for them.
void* (*gRealMapNamed)(GLuint, GLintptr, GLsizeiptr, GLbitfield) = nullptr;
void* (*gRealMap)(GLenum, GLintptr, GLsizeiptr, GLbitfield) = nullptr;
// Returns null as GL does for a failed mapping, but makes no GL call, so it leaves no GL error
// behind for the later error checks.
void* FailingMapNamed(GLuint, GLintptr, GLsizeiptr, GLbitfield) { return nullptr; }
void* FailingMap(GLenum, GLintptr, GLsizeiptr, GLbitfield) { return nullptr; }
}  // namespace

TEST(GLESComputeChild, ComputeBarriersCountersAndCopies)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    InitializeFastPropertyNames();
    SetLogMessageListener(RecordComputeLog);
    SetGLCallLogging(true);  // before the device loads its entry points: it gets the logging ones
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, 32, 32);
    ASSERT_TRUE(GetGraphicsCapsGLES().hasComputeShaders);
    device->BeginFrame();

    // A storage buffer written by a compute program equals the CPU's values.
    CompiledKernel squares = Compile(*device, kSquares);
    ASSERT_NE(squares.program.object, nullptr);
    EXPECT_EQ(squares.kernel.threadGroupSize[0], 64u);
    ASSERT_EQ(squares.kernel.outBuffers.size(), 1u);
    EXPECT_EQ(squares.kernel.outBuffers[0].name, Tinctor::FastPropertyName("Result"));
    EXPECT_EQ(squares.kernel.outBuffers[0].bindPoint, 0);
    const ComputeShaderParameter* scale = FindParameter(squares, "scale");
    const ComputeShaderParameter* matrix = FindParameter(squares, "unusedMatrixButKept");
    ASSERT_TRUE(scale != nullptr && matrix != nullptr);
    EXPECT_EQ(scale->type, 2);
    EXPECT_EQ(matrix->rowCount * matrix->colCount, 16);
    const uint32_t three = 3;
    // The size is in bytes. The value stays in the program, so the later dispatches of this kernel
    // also run with scale 3.
    device->SetComputeProgramUniform(squares.program, *scale, 4, &three);
    const ComputeBufferID result = 1;
    device->CreateComputeBuffer(result, 256, 4, 0);
    // Four groups of 64 invocations write 256 values, exactly one for each element of the buffer.
    RunKernel(*device, squares, {{result, 0}}, {}, 4);
    std::vector<uint32_t> values(256, 0), expected(256);
    for (uint32_t i = 0; i < 256; ++i)
        expected[i] = i * i * 3 + 7;
    device->GetComputeBufferData(result, values.data(), values.size() * 4);
    EXPECT_EQ(values, expected);

    // Each of these checks sits between two blocks. Its message names the block about to start, so
    // a failure means that an earlier block left the error.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "before: Barriers: two dispatches writing";
    // Barriers: two dispatches writing one buffer in a row: the second issues one shader-storage
    // barrier; the first read of what a shader wrote needs one, the second read none.
    ClearGLCallLog();
    const ComputeBufferID written = 2, total = 3, total2 = 4;
    device->CreateComputeBuffer(written, 64, 4, 0);
    device->CreateComputeBuffer(total, 1, 4, 0);
    device->CreateComputeBuffer(total2, 1, 4, 0);
    // Uses a new buffer, so that the first dispatch has no earlier shader write to wait for. The
    // 64 values equal the first 64 of the expected list.
    RunKernel(*device, squares, {{written, 0}}, {}, 1);
    EXPECT_EQ(CountComputeCalls("glMemoryBarrier("), 0) << "nothing was written before the first dispatch";
    RunKernel(*device, squares, {{written, 0}}, {}, 1);
    EXPECT_EQ(CountComputeCalls("glMemoryBarrier("), 1);
    // 8192 is GL_SHADER_STORAGE_BARRIER_BIT. With the count above, this shows that the only
    // barrier call carries that bit and no other.
    EXPECT_EQ(CountComputeCalls("glMemoryBarrier(8192)"), 1) << "one shader-storage barrier";
    CompiledKernel sum = Compile(*device, kSum);
    ASSERT_NE(sum.program.object, nullptr);
    // Cleared after the compile, so that only calls made by the dispatch are counted.
    ClearGLCallLog();
    RunKernel(*device, sum, {{total, 0}}, {{written, 1}}, 1);
    EXPECT_EQ(CountComputeCalls("glMemoryBarrier(8192)"), 1) << "the shader's writes are made visible to the first read";
    ClearGLCallLog();
    // Writes to a different output than the run before; reusing the first total would be a write
    // after a write and would need a barrier of its own.
    RunKernel(*device, sum, {{total2, 0}}, {{written, 1}}, 1);
    EXPECT_EQ(CountComputeCalls("glMemoryBarrier("), 0) << "a second read needs no barrier";
    uint32_t sums[2] = {};
    device->GetComputeBufferData(total, &sums[0], 4);
    device->GetComputeBufferData(total2, &sums[1], 4);
    // The squares of 0 to 63 add up to 85344; times 3, plus 64 times 7, gives 256480.
    const uint32_t expectedSum = std::accumulate(expected.begin(), expected.begin() + 64, 0u);
    EXPECT_EQ(sums[0], expectedSum);
    EXPECT_EQ(sums[1], expectedSum);

    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "before: A dispatch without pending bits";
    // A dispatch without pending bits leaves the dispatch mask; the next draw flush selects only the
    // dispatch kinds, and a draw kind waits for the flush after it.
    const ComputeBufferID fresh = 5;
    device->CreateComputeBuffer(fresh, 1, 4, 0);
    // Only the barrier state left by this dispatch matters here; the sum it writes is not read.
    RunKernel(*device, sum, {{fresh, 0}}, {}, 1);
    EXPECT_EQ(device->GetBarriers().mask, kDispatchBarrierMask);
    ClearGLCallLog();
    // Queues one draw kind and one dispatch kind, both with a stamp ahead of the device's current
    // one, so that the first flush has something to issue and something to leave.
    device->DeferredBarrier(device->GetBarriers().stamp + 5, kBarrierVertexAttrib);
    device->DeferredBarrier(device->GetBarriers().stamp + 5, kBarrierShaderStorage);
    // Flushes under the mask the dispatch left: the storage bit goes out, the vertex attribute bit
    // stays pending, and the mask changes to the draw one. Only the second flush can then issue
    // the remaining bit, whose value is 1.
    device->FlushPendingBarriers();
    EXPECT_EQ(CountComputeCalls("glMemoryBarrier(8192)"), 1);
    EXPECT_EQ(device->GetBarriers().pending, GLbitfield(GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT));
    EXPECT_EQ(device->GetBarriers().mask, kDrawBarrierMask);
    device->FlushPendingBarriers();
    EXPECT_EQ(CountComputeCalls("glMemoryBarrier(1)"), 1);
    EXPECT_EQ(device->GetBarriers().pending, 0u);

    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "before: Append buffers share";
    // Append buffers share the atomic-counter store: a buffer bound at counter offset 8 while another
    // holds slot 2 first copies the other's counter out of the store, then its own in.
    CompiledKernel append = Compile(*device, kAppend);
    ASSERT_NE(append.program.object, nullptr);
    ASSERT_EQ(append.kernel.outBuffers.size(), 1u);
    EXPECT_EQ(append.kernel.outBuffers[0].counter.bindpoint, 0);
    EXPECT_EQ(append.kernel.outBuffers[0].counter.offset, 8);
    const ComputeShaderParameter* base = FindParameter(append, "base");
    ASSERT_NE(base, nullptr);
    const ComputeBufferID a = 10, b = 11, counts = 12;
    // The append buffers are created with flag 2 where the plain ones pass 0. Each has room for 64
    // items, enough for the 48 that the largest run appends.
    device->CreateComputeBuffer(a, 64, 4, 2);
    device->CreateComputeBuffer(b, 64, 4, 2);
    device->CreateComputeBuffer(counts, 4, 4, 0);
    uint32_t baseValue = 1000;
    device->SetComputeProgramUniform(append.program, *base, 4, &baseValue);
    // One group of 16 appends 1000 to 1015 and leaves the counter at 16.
    RunKernel(*device, append, {{a, 0}}, {}, 1);
    EXPECT_EQ(device->GetAtomicSlotOwner(2), a);
    ClearGLCallLog();
    baseValue = 2000;
    device->SetComputeProgramUniform(append.program, *base, 4, &baseValue);
    // Three groups append 48 items. The second buffer needs the same slot, which still holds the
    // first buffer's count of 16, so that count must be saved before it is overwritten.
    RunKernel(*device, append, {{b, 0}}, {}, 3);
    // 36662 and 36663 are the copy-read and copy-write targets, followed by read offset, write
    // offset and size. Reading at 8 and writing at 0 moves a count out of the store; the next
    // search looks for the opposite direction.
    const int out = FindComputeCall("glCopyBufferSubData(36662, 36663, 8, 0, 4)");
    const int in = FindComputeCall("glCopyBufferSubData(36662, 36663, 0, 8, 4)");
    EXPECT_GE(out, 0) << "the store's slot back into the first buffer's counter";
    EXPECT_GT(in, out) << "then the second buffer's counter into the slot";
    EXPECT_EQ(device->GetAtomicSlotOwner(2), b);
    baseValue = 3000;
    device->SetComputeProgramUniform(append.program, *base, 4, &baseValue);
    // Appending must resume at item 16. If the saved count were not put back, these items would
    // overwrite the first 16 or start at the other buffer's count of 48.
    RunKernel(*device, append, {{a, 0}}, {}, 1);
    // By now the first buffer's count lives in the shared store and the second's in its own
    // counter, so the two copies cover both places. The last argument is a byte offset into the
    // destination.
    device->CopyComputeBufferCount(a, counts, 0);
    device->CopyComputeBufferCount(b, counts, 4);
    uint32_t counterValues[4] = {};
    device->GetComputeBufferData(counts, counterValues, 16);
    EXPECT_EQ(counterValues[0], 32u) << "16 + 16 items appended to the first buffer across the switch";
    EXPECT_EQ(counterValues[1], 48u);
    std::vector<uint32_t> items(64);
    device->GetComputeBufferData(a, items.data(), 64 * 4);
    std::vector<uint32_t> first(items.begin(), items.begin() + 32), wanted;
    for (uint32_t i = 0; i < 16; ++i)
        wanted.push_back(1000 + i);
    for (uint32_t i = 0; i < 16; ++i)
        wanted.push_back(3000 + i);
    // Items land in no fixed order within a dispatch, so they are compared sorted: 1000 to 1015,
    // then 3000 to 3015.
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, wanted);
    device->SetComputeBufferCounterValue(a, 5);
    device->CopyComputeBufferCount(a, counts, 8);
    device->GetComputeBufferData(counts, counterValues, 16);
    EXPECT_EQ(counterValues[2], 5u) << "a counter value set while the buffer holds its slot";

    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "before: Uniform element counts";
    // Uniform element counts: 17 floats for a 4x4 matrix warn and set one matrix; 15 set nothing.
    std::vector<float> floats(17, 0.0f);
    gComputeLog.clear();
    ClearGLCallLog();
    // The element count comes from the byte size: 68 bytes are 17 floats, one more than the matrix
    // holds.
    device->SetComputeProgramUniform(squares.program, *matrix, 17 * 4, floats.data());
    EXPECT_EQ(ComputeLogCount("ComputeShader: Trying to set uniform with 17 elements whereas only 16 were expected. The "
                              "excess data is being discarded."),
              1);
    EXPECT_EQ(CountComputeCalls("glProgramUniformMatrix4fv("), 1);
    // Compares the program name, the location, a count of 1 and no transpose. The text stops
    // before the last argument, a pointer whose value is not predictable.
    EXPECT_NE(FindComputeCall("glProgramUniformMatrix4fv(" + std::to_string(reinterpret_cast<ComputeProgramGLES*>(
                                                                 squares.program.object)->program) +
                              ", " + std::to_string(matrix->location) + ", 1, 0, "),
              -1);
    ClearGLCallLog();
    device->SetComputeProgramUniform(squares.program, *matrix, 15 * 4, floats.data());
    EXPECT_EQ(ComputeLogCount("ComputeShader: Trying to set uniform with 15 elements whereas 16 were expected. Could not set "
                              "uniform."),
              1);
    // The short prefix matches every glProgramUniform variant, so no upload of any type may have
    // happened.
    EXPECT_EQ(CountComputeCalls("glProgramUniform"), 0);

    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "before: Read-back copies at most";
    // Read-back copies at most the buffer's size, and nothing when the buffer cannot be mapped.
    {
        // 1024 bytes for the buffer's contents and 64 more as a guard. The fill value shows
        // afterwards which bytes were written.
        std::vector<uint8_t> destination(256 * 4 + 64, 0xCD);
        device->GetComputeBufferData(result, destination.data(), destination.size());
        EXPECT_EQ(std::memcmp(destination.data(), expected.data(), 256 * 4), 0);
        EXPECT_TRUE(std::all_of(destination.begin() + 256 * 4, destination.end(), [](uint8_t v) { return v == 0xCD; }))
            << "bytes past the buffer's size were written";
        // A reference to the device's own function table, so the pointers replaced below are the
        // ones its read-back uses.
        ApiGLES& api = device->GetApi();
        gRealMapNamed = api.glMapNamedBufferRange;
        gRealMap = api.glMapBufferRange;
        // Both mapping functions are replaced because this test also runs on a driver without
        // direct state access; replacing just one could leave a working path in one of the two
        // runs.
        api.glMapNamedBufferRange = FailingMapNamed;
        api.glMapBufferRange = FailingMap;
        std::fill(destination.begin(), destination.end(), 0xCD);
        ClearGLCallLog();
        // Asks for exactly the buffer's size this time, so only the failed mapping can explain
        // untouched bytes.
        device->GetComputeBufferData(result, destination.data(), 256 * 4);
        EXPECT_TRUE(std::all_of(destination.begin(), destination.end(), [](uint8_t v) { return v == 0xCD; }));
        EXPECT_EQ(CountComputeCalls("glUnmap"), 0) << "nothing to unmap";
        // The real functions must be back before the device is used again, since it lives on until
        // the end of the test.
        api.glMapNamedBufferRange = gRealMapNamed;
        api.glMapBufferRange = gRealMap;
    }

    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "before: Random-write targets:";
    // Random-write targets: an index past 7 warns and changes nothing.
    gComputeLog.clear();
    // Valid indices are 0 to 7, so 8 and 9 are refused, with one message for each call.
    device->SetRandomWriteTargetTexture(8, 5);
    device->SetRandomWriteTargetBuffer(9, a);
    EXPECT_EQ(ComputeLogCount("Random write target index out of bounds"), 2);
    EXPECT_FALSE(device->HasActiveRandomWriteTargets());
    device->SetRandomWriteTargetBuffer(3, a);
    EXPECT_TRUE(device->HasActiveRandomWriteTargets());
    device->ClearRandomWriteTargets();
    EXPECT_FALSE(device->HasActiveRandomWriteTargets());

    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "before: Texture copies:";
    // Texture copies: RGBA8 and R32F share a block size, so the bits copy both ways; RGBA8 into DXT1
    // (block 8) is refused with the formats named.
    {
        std::vector<uint8_t> pixels(8 * 8 * 4), zeros(8 * 8 * 4, 0);
        // As 7 is odd, the 256 bytes all differ, so a shifted or swapped copy shows. The last byte
        // of texel t is 28t + 24 modulo 256, a multiple of 4, so read as a little-endian float no
        // texel is a NaN or an infinity; another pattern could lose bits in the float read-back.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7 + 3);
        const TextureID rgba = 300, rfloat = 301, rgba2 = 302, dxt = 303;
        device->UploadTexture2D(rgba, kTexDim2D, pixels.data(), int(pixels.size()), 8, 8, kTexFormatRGBA32, 1, 0, 0, 0);
        device->UploadTexture2D(rfloat, kTexDim2D, zeros.data(), int(zeros.size()), 8, 8, kTexFormatRFloat, 1, 0, 0, 0);
        device->UploadTexture2D(rgba2, kTexDim2D, zeros.data(), int(zeros.size()), 8, 8, kTexFormatRGBA32, 1, 0, 0, 0);
        // DXT1 stores each 4x4 block in 8 bytes, so 8x8 texels take 32 bytes.
        std::vector<uint8_t> block(8 * 8 / 2, 0x55);
        device->UploadTexture2D(dxt, kTexDim2D, block.data(), int(block.size()), 8, 8, kTexFormatDXT1, 1, 0, 0, 0);
        ClearGLCallLog();
        gComputeLog.clear();
        device->CopyTexture(rgba, rfloat);
        // Starts from the result of the first copy, so the last texture matches the source only if
        // both directions keep the bits.
        device->CopyTexture(rfloat, rgba2);
        EXPECT_EQ(CountComputeCalls("glCopyImageSubData("), 2);
        std::vector<uint8_t> asFloats(pixels.size()), back(pixels.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_2D, device->FindTexture(rfloat)->name);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, asFloats.data());
        glBindTexture(GL_TEXTURE_2D, device->FindTexture(rgba2)->name);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        // The binds above went straight to GL, so the device's cached state no longer matches the
        // context and has to be dropped before the device is used again.
        device->InvalidateState();
        EXPECT_EQ(asFloats, pixels) << "the bits of each RGBA8 texel are one R32F texel";
        EXPECT_EQ(back, pixels);
        ClearGLCallLog();
        device->CopyTexture(rgba, dxt);
        EXPECT_EQ(CountComputeCalls("glCopyImageSubData("), 0);
        // 32856 is GL_RGBA8, with 4 bytes a texel, and 33776 is the RGB DXT1 format, with 8 bytes
        // a block.
        EXPECT_EQ(ComputeLogCount("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal "
                                  "formats: src=32856, blockSize=4 ; dst=33776, blockSize=8)"),
                  1);
        // Ids 999 and 998 were never uploaded. The two calls fail on the source and on the
        // destination in turn, each with its own message, so the log need not be cleared between
        // them.
        device->CopyTexture(999, rgba);
        EXPECT_EQ(ComputeLogCount("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture "
                                  "that is not created yet?"),
                  1);
        device->CopyTextureElement(rgba, 0, 0, 1, 998, 0, 0, 1);
        EXPECT_EQ(ComputeLogCount("Graphics.CopyTexture could not find destination GL texture object."), 1);
        for (TextureID t : {rgba, rfloat, rgba2, dxt})
            device->DeleteTexture(t);
    }

    EXPECT_EQ(device->GetApi().glGetError(), GLenum(GL_NO_ERROR));
    for (ComputeBufferID id : {result, written, total, total2, fresh, a, b, counts})
        device->DestroyComputeBuffer(id);
    // Goes through pointers, not copies, so that the check sees the handle that the destroy call
    // resets.
    for (CompiledKernel* k : {&squares, &sum, &append})
    {
        device->DestroyComputeProgram(k->program);
        EXPECT_EQ(k->program.object, nullptr);
    }
    device->EndFrame();
    // Taken off before the device is destroyed, so messages from the teardown no longer reach the
    // recorded log.
    SetLogMessageListener(nullptr);
    DestroyTestDevice(device);
    SetGLCallLogging(false);
    DestroyWindow(window);
}

TEST(GLESCompute, ComputeBarriersCountersAndCopies)
{
    const std::string output = RunGLESChild("GLESComputeChild.ComputeBarriersCountersAndCopies", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}

TEST(GLESCompute, ComputeWithoutDirectStateAccess)
{
    // Direct state access is core from GL 4.5, so the version is lowered as well as the extension
    // removed. Compute shaders are core from 4.3, so the same kernels still compile and the device
    // has to work through bound targets.
    const std::string output = RunGLESChild("GLESComputeChild.ComputeBarriersCountersAndCopies",
                                            "-DISPLAY MESA_GL_VERSION_OVERRIDE=4.4 MESA_EXTENSION_OVERRIDE=-GL_ARB_direct_state_access");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}
