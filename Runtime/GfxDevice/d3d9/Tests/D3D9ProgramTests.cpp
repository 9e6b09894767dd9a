// The Direct3D 9 device's buffers, declarations, programs and constants on the in-memory runtime:
// buffer modes, reuse, lock flags and the reset; the declaration of every channel format; program
// creation and its refusals; parameter buffers into the register caches; the built-in matrices
// against a numpy golden (builtin_matrices.py).
#include "D3D9TestSupport.h"

#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Math/Matrix4x4.h"

#include <cstdio>
#include <cstring>

using namespace d3d9test;

namespace
{
// vs_2_0: dcl_position v0; m4x4 oPos, v0, c0 (the assembler's tokens, written out).
const uint32_t kVertexTokens[] = {0xFFFE0200u, 0x0200001Fu, 0x80000000u, 0x900F0000u,
                                  0x03000014u, 0xC00F0000u, 0x90E40000u, 0xA0E40000u, 0x0000FFFFu};
// ps_3_0: mov oC0, c0.
const uint32_t kPixel3Tokens[] = {0xFFFF0300u, 0x02000001u, 0x800F0800u, 0xA0E40000u, 0x0000FFFFu};

// count is in tokens while CreateGpuProgram takes bytes, hence the times 4: the nine vertex tokens
// go in as 36 bytes. The output structure is dropped, so tests judge a program by IsSupported, the
// console text and the call log. The caller releases the result with DestroyGpuProgram, also when
// the program is unsupported.
GpuProgram* MakeProgram(GfxDevice& device, int type, const uint32_t* tokens, size_t count)
{
    CreateGpuProgramOutput output;
    return device.CreateGpuProgram(type, reinterpret_cast<const uint8_t*>(tokens), static_cast<uint32_t>(count * 4), output);
}

// Copies raw bytes to the end with no padding, so consecutive appends form one packed stream of
// words and floats.
void Append(std::vector<uint8_t>& buffer, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    buffer.insert(buffer.end(), bytes, bytes + size);
}
// Lower-case hex without prefix or leading zeros, to match the log's spelling after a literal
// "0x": D3DLOCK_DISCARD gives "2000" and zero gives "0". Eight digits and the terminator fit the
// 16 characters.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%x", value);
    return text;
}
// The word goes in with the machine's own byte order, as the device reads the buffer on the same
// machine.
void AppendWord(std::vector<uint8_t>& buffer, uint32_t word)
{
    Append(buffer, &word, 4);
}
}  // namespace

// Each case takes one buffer through creation, an update that reuses it, a partial write, and a
// change of size and then of mode. The call log between two marks shows which Direct3D calls each
// step made. The second half checks what survives a device reset.
TEST_F(D3D9Backend, BuffersFollowTheirModesReuseTheirBuffersAndComeBackAfterAReset)
{
    ASSERT_NE(Make(), nullptr);
    struct Case
    {
        const char* name;
        bool index;
        int mode;
        const char* create;  // the creation line's parameters
        // Where the 32-byte partial write starts; writeFlags are the lock flags expected for that
        // offset.
        uint64_t writeOffset;
        DWORD writeFlags;
    };
    // Usage 0x208 is D3DUSAGE_DYNAMIC with D3DUSAGE_WRITEONLY; pool 1 is managed and pool 0 is
    // default. Mode 2 appears at two offsets because its flags depend on the offset: at 0 it
    // discards the old contents, while at 64 it must keep what was written before it and so
    // promises not to overwrite.
    const Case cases[] = {
        {"static vertices", false, 0, "usage=0x0 pool=1", 64, 0},
        {"dynamic vertices", false, 1, "usage=0x208 pool=0", 64, D3DLOCK_DISCARD},
        {"streamed vertices at 0", false, 2, "usage=0x208 pool=0", 0, D3DLOCK_DISCARD},
        {"streamed vertices at 64", false, 2, "usage=0x208 pool=0", 64, D3DLOCK_NOOVERWRITE},
        {"static indices", true, 0, "usage=0x0 format=101 pool=1", 64, 0},
        {"streamed indices at 64", true, 2, "usage=0x208 format=101 pool=0", 64, D3DLOCK_NOOVERWRITE},
    };
    for (const Case& c : cases)
    {
        GfxBuffer* buffer = c.index ? device->CreateIndexBuffer() : device->CreateVertexBuffer();
        uint8_t data[256];
        // 7 is odd, so the 256 bytes are all different even though the product wraps (37 * 7 = 259
        // is stored as 3). A copy that is shifted or cut short can't match by chance.
        for (int i = 0; i < 256; ++i)
            data[i] = static_cast<uint8_t>(i * 7);
        size_t mark = Mark();
        device->UpdateBuffer(buffer, 0, c.mode, sizeof(data), data, 0);
        std::vector<std::string> calls = CallsSince(mark);
        // An assertion rather than an expectation, as calls[0] is read next. The space after 256
        // in the prefix keeps a longer number, such as 2560, from matching.
        ASSERT_EQ(1, CountPrefix(calls, c.index ? "CreateIndexBuffer 256 " : "CreateVertexBuffer 256 ")) << c.name;
        EXPECT_NE(std::string::npos, calls[0].find(c.create)) << c.name << ": " << calls[0];
        // The whole buffer is written with the mode's flags at offset 0.
        const DWORD wholeFlags = c.mode == 0 ? 0u : D3DLOCK_DISCARD;
        // The lock follows the creation in the log, so it is calls[1]. For a static buffer the
        // text sought is " 0 256 0x0", for the other modes " 0 256 0x2000".
        EXPECT_NE(std::string::npos, calls[1].find(" 0 256 0x" + Hex(wholeFlags))) << c.name << ": " << calls[1];
        const BufferD3D9* d3d9 = static_cast<const BufferD3D9*>(buffer);
        const void* native = c.index ? static_cast<const void*>(d3d9->indexBuffer) : static_cast<const void*>(d3d9->vertexBuffer);
        UINT size = 0;
        ASSERT_NE(nullptr, GetD3D9StandInBufferBytes(native, &size)) << c.name;
        EXPECT_EQ(0, std::memcmp(data, GetD3D9StandInBufferBytes(native, &size), 256)) << c.name;

        // The same size and mode reuse the buffer and only copy the data.
        mark = Mark();
        // The second update has the same size, mode and data, so a creation here would mean the
        // native buffer was thrown away for nothing.
        device->UpdateBuffer(buffer, 0, c.mode, sizeof(data), data, 0);
        calls = CallsSince(mark);
        EXPECT_EQ(0, CountPrefix(calls, "Create")) << c.name;
        EXPECT_EQ(1, CountPrefix(calls, "Lock ")) << c.name;

        // A write at an offset takes the mode's flags for it.
        mark = Mark();
        // The begin and end calls form a pair around the memory write. Together they leave one
        // entry in the log, the lock, which is why the size of calls is compared with 1 below.
        void* pointer = device->BeginBufferWrite(buffer, c.writeOffset, 32);
        ASSERT_NE(nullptr, pointer) << c.name;
        std::memset(pointer, 0xAB, 32);
        device->EndBufferWrite(buffer, 32);
        calls = CallsSince(mark);
        ASSERT_EQ(1u, calls.size()) << c.name;
        const std::string expected = " " + std::to_string(c.writeOffset) + " 32 0x" + Hex(c.writeFlags);
        EXPECT_NE(std::string::npos, calls[0].find(expected)) << c.name << ": " << calls[0];
        // The last byte of the range: for offset 64 this is byte 95, so the whole 32 bytes must
        // have reached the runtime's buffer.
        EXPECT_EQ(0xAB, GetD3D9StandInBufferBytes(c.index ? static_cast<const void*>(d3d9->indexBuffer) : d3d9->vertexBuffer, &size)[c.writeOffset + 31]);

        // Another size or mode makes a new buffer.
        mark = Mark();
        device->UpdateBuffer(buffer, 0, c.mode, 128, nullptr, 0);
        // The call before changed the size alone, 256 to 128. This one keeps 128 and changes the
        // mode alone: 0 becomes 1, and 1 or 2 becomes 0. Each must create a buffer, even with null
        // data, which makes the two creations counted below.
        device->UpdateBuffer(buffer, 0, c.mode == 0 ? 1 : 0, 128, nullptr, 0);
        EXPECT_EQ(2, CountPrefix(CallsSince(mark), "Create")) << c.name;
        device->DeleteBuffer(buffer);
    }

    // A reset takes the dynamic and streamed buffers away, not the static ones; writing to one
    // before its next update prints the null-lock message and gives nothing.
    GfxBuffer* stat = device->CreateVertexBuffer();
    GfxBuffer* streamed = device->CreateVertexBuffer();
    GfxBuffer* indices = device->CreateIndexBuffer();
    // One buffer of each mode: 0 static, 2 streamed, 1 dynamic. The index buffer is the dynamic
    // one, so both native buffer types take part in the release.
    device->UpdateBuffer(stat, 0, 0, 64, nullptr, 0);
    device->UpdateBuffer(streamed, 0, 2, 64, nullptr, 0);
    device->UpdateBuffer(indices, 0, 1, 64, nullptr, 0);
    // Has to come before ResetD3DDevice: Direct3D 9 refuses a Reset while default-pool resources
    // are still alive. Managed buffers may stay, which is why the static one keeps its data.
    device->ReleaseResourcesForReset();
    EXPECT_FALSE(stat->IsDataLost());
    EXPECT_TRUE(streamed->IsDataLost());
    EXPECT_TRUE(indices->IsDataLost());
    OutputCapture console;
    EXPECT_EQ(nullptr, device->BeginBufferWrite(streamed, 0, 16));
    EXPECT_EQ(nullptr, device->BeginBufferWrite(indices, 0, 16));
    // The managed buffer can still be written between the release and the reset. It gave a
    // pointer, so it needs its EndBufferWrite; the two failed writes above have nothing to end.
    EXPECT_NE(nullptr, device->BeginBufferWrite(stat, 0, 16));
    device->EndBufferWrite(stat, 16);
    // The whole text is compared, so the order of the two messages counts, and the static buffer's
    // write must have printed nothing.
    EXPECT_EQ("D3D9: attempt to lock null vertex buffer\nD3D9: attempt to lock null index buffer\n", console.Stop());
    // The runtime's Reset runs: no default-pool buffer is left.
    EXPECT_TRUE(device->ResetD3DDevice());
    EXPECT_EQ(0u, GetD3D9StandInLog().errors.size());
    // The reset alone doesn't bring a lost buffer back; the next UpdateBuffer creates it again and
    // clears the lost state.
    device->UpdateBuffer(streamed, 0, 2, 64, nullptr, 0);
    EXPECT_FALSE(streamed->IsDataLost());
    EXPECT_NE(nullptr, device->BeginBufferWrite(streamed, 0, 16));
    device->EndBufferWrite(streamed, 16);
    // A write outside the buffer reaches no lock.
    OutputCapture outside;
    // Bytes 60 to 75 of a 64-byte buffer: the start is inside, but the end is 12 bytes past it.
    EXPECT_EQ(nullptr, device->BeginBufferWrite(streamed, 60, 16));
    EXPECT_NE(std::string::npos, outside.Stop().find("D3D9: failed to lock vertex buffer "));
    device->DeleteBuffer(stat);
    device->DeleteBuffer(streamed);
    device->DeleteBuffer(indices);
}

// The first part calls the translation function directly and needs no device. The second part goes
// through the device to check the order of elements and the cache.
TEST_F(D3D9Backend, DeclarationsTranslateEveryChannelFormat)
{
    struct Case
    {
        int format, dimension;
        // D3DDECLTYPE_UNUSED marks a format and dimension with no Direct3D 9 type, such as a
        // single half float. Such a channel still yields an element, so the element count is the
        // same for each case.
        BYTE type;
    };
    const Case cases[] = {
        {0, 1, D3DDECLTYPE_FLOAT1}, {0, 2, D3DDECLTYPE_FLOAT2},       {0, 3, D3DDECLTYPE_FLOAT3},       {0, 4, D3DDECLTYPE_FLOAT4},
        {1, 1, D3DDECLTYPE_UNUSED}, {1, 2, D3DDECLTYPE_FLOAT16_2},    {1, 3, D3DDECLTYPE_UNUSED},       {1, 4, D3DDECLTYPE_FLOAT16_4},
        {2, 1, D3DDECLTYPE_D3DCOLOR}, {2, 4, D3DDECLTYPE_D3DCOLOR},   {3, 4, D3DDECLTYPE_UNUSED},       {4, 1, D3DDECLTYPE_UNUSED},
        {0, 5, D3DDECLTYPE_UNUSED},
    };
    // Channel: usage and usage index.
    const BYTE usages[8][2] = {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_NORMAL, 0}, {D3DDECLUSAGE_COLOR, 0}, {D3DDECLUSAGE_TEXCOORD, 0},
                               {D3DDECLUSAGE_TEXCOORD, 1}, {D3DDECLUSAGE_TEXCOORD, 2}, {D3DDECLUSAGE_TEXCOORD, 3}, {D3DDECLUSAGE_TANGENT, 0}};
    for (int channel = 0; channel < 8; ++channel)
        for (const Case& c : cases)
        {
            // The zeroed layout leaves the other seven channels absent. What remains is one
            // element for the tested channel and the end marker, which gives the count of 2.
            VertexChannelsLayout layout{};
            // Stream 1 and offset 8 rather than zeros, so a field that isn't copied shows up.
            layout.channels[channel] = ChannelInfo{1, 8, static_cast<uint8_t>(c.format), static_cast<uint8_t>(c.dimension)};
            D3DVERTEXELEMENT9 elements[33];
            ASSERT_EQ(2, D3D9DeclarationElements(layout, elements));
            EXPECT_EQ(1, elements[0].Stream);
            EXPECT_EQ(8, elements[0].Offset);
            EXPECT_EQ(c.type, elements[0].Type) << "channel " << channel << " format " << c.format << " dimension " << c.dimension;
            EXPECT_EQ(D3DDECLMETHOD_DEFAULT, elements[0].Method);
            EXPECT_EQ(usages[channel][0], elements[0].Usage);
            EXPECT_EQ(usages[channel][1], elements[0].UsageIndex);
            // Stream 0xFF with an unused type is Direct3D's D3DDECL_END, which a declaration array
            // must finish with.
            EXPECT_EQ(0xFF, elements[1].Stream);
            EXPECT_EQ(D3DDECLTYPE_UNUSED, elements[1].Type);
        }
    // Elements go by stream, then channel; the cache makes one declaration a layout.
    ASSERT_NE(Make(), nullptr);
    VertexChannelsLayout layout{};
    // Stream 0 holds a float3 position at 0, a colour at 12 and a float3 normal at 16. The normal
    // is channel 1 but has a higher offset than the colour and is filled in last, so the order
    // checked below can come from the channel number alone.
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    layout.channels[2] = ChannelInfo{0, 12, 2, 4};
    layout.channels[3] = ChannelInfo{1, 0, 0, 2};
    layout.channels[1] = ChannelInfo{0, 16, 0, 3};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    ASSERT_NE(nullptr, declaration);
    EXPECT_EQ(declaration, device->GetVertexDeclaration(layout));
    const std::vector<D3DVERTEXELEMENT9> kept = GetD3D9StandInDeclaration(reinterpret_cast<VertexDeclarationD3D9*>(declaration)->declaration);
    // Four channels give four elements; the end marker isn't counted in what the runtime hands
    // back.
    ASSERT_EQ(4u, kept.size());
    EXPECT_EQ(D3DDECLUSAGE_POSITION, kept[0].Usage);
    EXPECT_EQ(D3DDECLUSAGE_NORMAL, kept[1].Usage);
    EXPECT_EQ(16, kept[1].Offset);
    EXPECT_EQ(D3DDECLTYPE_D3DCOLOR, kept[2].Type);
    EXPECT_EQ(1, kept[3].Stream);
    EXPECT_EQ(D3DDECLUSAGE_TEXCOORD, kept[3].Usage);
}

// Each step stages writes in the cache, flushes them, and compares the (start, count) ranges that
// reached the runtime. The steps build on each other, as the cache remembers the values of the
// earlier ones.
TEST_F(D3D9Backend, TheConstantCacheSendsOnlyChangedRangesMergedAndClipped)
{
    ASSERT_NE(Make(), nullptr);
    D3D9ConstantCache& cache = device->GetVertexConstantCache();
    cache.Clear();
    IDirect3DDevice9* dev = GetD3D9Device();
    // b differs from a's first float4 in the last component alone, 5 against 4, so a change in one
    // component must be enough to send a register again. a holds just four registers' worth of
    // floats, so a write of eight from c252 relies on being clipped before its data is read.
    const float a[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const float b[4] = {1, 2, 3, 5};
    // Resets the log first, so the returned ranges come from this write and flush alone. Their
    // order is that of the upload calls, which lets the test tell merged ranges from separate
    // ones.
    auto uploads = [&](auto write) {
        ResetD3D9StandInLog();
        write();
        cache.Flush(dev, 1);
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
        for (const D3D9StandInConstantUpload& u : GetD3D9StandInLog().constantUploads)
            ranges.emplace_back(u.start, u.count);
        return ranges;
    };
    typedef std::vector<std::pair<uint32_t, uint32_t>> Ranges;
    EXPECT_EQ((Ranges{{7, 1}}), uploads([&] { cache.Write(7, 1, a); }));
    // The same single float4 again: nothing; twice before a flush: one call.
    EXPECT_EQ((Ranges{}), uploads([&] { cache.Write(7, 1, a); }));
    EXPECT_EQ((Ranges{{7, 1}}), uploads([&] { cache.Write(7, 1, b); cache.Write(7, 1, b); }));
    // After InvalidateState the same value is sent again.
    device->InvalidateState();
    EXPECT_EQ((Ranges{{7, 1}}), uploads([&] { cache.Write(7, 1, b); }));
    // 10..11 then 12..13: one call for 10..13; 20 then 10 stay apart, in the order written.
    EXPECT_EQ((Ranges{{10, 4}}), uploads([&] { cache.Write(10, 2, a); cache.Write(12, 2, a + 8); }));
    // Register 10 held 1, 2, 3, 4 from the step before, so b's 5 in the last place makes it a
    // change; the same value would have been left out.
    EXPECT_EQ((Ranges{{20, 1}, {10, 1}}), uploads([&] { cache.Write(20, 1, b); cache.Write(10, 1, b); }));
    // c12 was the first register of the second write, whose data began at a + 8, the value 9.
    // Merging two writes must keep each one's data at its own registers.
    EXPECT_EQ(9.0f, GetD3D9StandInConstants(dev, 1, 12, 1)[0]);
    // Writes reaching past the 256 registers are clipped to them; writes outside are dropped.
    EXPECT_EQ((Ranges{{252, 4}}), uploads([&] { cache.Write(252, 8, a); cache.Write(256, 1, a); cache.Write(-1, 2, a); }));
    // The write at -1 with a count of 2 reaches c0, yet no range showed it: a write that starts
    // below zero is dropped whole, not clipped. The runtime saw no register out of range.
    EXPECT_EQ(0, static_cast<int>(GetD3D9StandInLog().errors.size()));
}

TEST_F(D3D9Backend, ProgramsAreMadeFromTheirTokensOrFlaggedUnsupported)
{
    // A device of shader level 20: a model-3.0 pixel program fails at once, without a Direct3D call.
    D3D9AdapterProfile profile = MakeProfile();
    profile.caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    profile.caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    // The profile has to be in place before Make, which builds the device from it. The assertion
    // on shaderCaps below confirms the lowered versions took effect, as the refusal that follows
    // depends on them.
    Use({profile});
    ASSERT_NE(Make(), nullptr);
    ASSERT_EQ(20, GetGraphicsCapabilities().shaderCaps);
    size_t mark = Mark();
    // A refused program is still an object, not null: it knows its stage (2 for pixel, 1 for
    // vertex) and has to be destroyed like any other.
    GpuProgram* pixel3 = MakeProgram(*device, 12, kPixel3Tokens, 5);
    ASSERT_NE(nullptr, pixel3);
    EXPECT_FALSE(pixel3->IsSupported());
    EXPECT_EQ(2, pixel3->stageKind);
    EXPECT_EQ(0, CountPrefix(CallsSince(mark), "CreatePixelShader"));
    device->DestroyGpuProgram(pixel3);

    GpuProgram* vertex = MakeProgram(*device, 9, kVertexTokens, 9);
    ASSERT_NE(nullptr, vertex);
    EXPECT_TRUE(vertex->IsSupported());
    EXPECT_EQ(1, vertex->stageKind);
    // The mark is still the one taken before the pixel program, so the count covers both
    // creations. 0xfffe0200 is the first token, which names the stage and version.
    EXPECT_EQ(1, CountPrefix(CallsSince(mark), "CreateVertexShader 0xfffe0200 9 tokens"));

    // Token streams the device refuses itself: no Direct3D call, the creation error, unsupported.
    std::vector<uint32_t> wrongStage(kVertexTokens, kVertexTokens + 9);
    std::vector<uint32_t> model3Pixel(kPixel3Tokens, kPixel3Tokens + 5);
    // Eight of the nine tokens: the instructions are complete, but the closing 0x0000FFFF is gone.
    std::vector<uint32_t> noEnd(kVertexTokens, kVertexTokens + 8);
    // Six tokens stop after the destination of m4x4. Its opcode token promises three operands, so
    // a reader that trusted that length would run past the end of the data.
    std::vector<uint32_t> cutShort(kVertexTokens, kVertexTokens + 6);
    std::vector<uint32_t> beyond(kVertexTokens, kVertexTokens + 9);
    // Token 7 is the constant operand, with the register number in its low bits: 0xFD is 253. m4x4
    // reads four registers in a row, so the last would be c256, one beyond the final register
    // c255.
    beyond[7] = 0xA0E400FDu;  // m4x4 from c253: c253..c256
    struct Case
    {
        const char* name;
        int type;
        const std::vector<uint32_t>* tokens;
        const char* message;
    };
    const Case cases[] = {
        {"vertex tokens as a pixel program", 11, &wrongStage, "D3D shader create error for pixel shader\n"},
        {"model 3 tokens as model 2", 11, &model3Pixel, "D3D shader create error for pixel shader\n"},
        {"no end token", 9, &noEnd, "D3D shader create error for vertex shader\n"},
        {"cut inside an instruction", 9, &cutShort, "D3D shader create error for vertex shader\n"},
        {"registers beyond the cache", 9, &beyond, "D3D shader create error for vertex shader\n"},
    };
    for (const Case& c : cases)
    {
        // A fresh mark for each case, so the search for "Create" below sees this case's calls
        // alone and covers vertex and pixel shaders alike.
        mark = Mark();
        OutputCapture console;
        GpuProgram* program = MakeProgram(*device, c.type, c.tokens->data(), c.tokens->size());
        const std::string text = console.Stop();
        ASSERT_NE(nullptr, program) << c.name;
        EXPECT_FALSE(program->IsSupported()) << c.name;
        // Found at position 0, so the message must open the output; further text may follow it.
        EXPECT_EQ(0, text.find(c.message)) << c.name << ": " << text;
        EXPECT_EQ(0, CountPrefix(CallsSince(mark), "Create")) << c.name;
        device->DestroyGpuProgram(program);
    }
    EXPECT_EQ(0u, GetD3D9StandInLog().errors.size());
    device->DestroyGpuProgram(vertex);
}

// Builds by hand the byte stream that carries a program's values, applies it, and then reads back
// both the upload calls and the register contents. The parameters cover each value kind and
// include arrays.
TEST_F(D3D9Backend, ParameterBuffersWriteMatricesVectorsScalarsIntsAndBools)
{
    ASSERT_NE(Make(), nullptr);
    GpuProgram* vertex = MakeProgram(*device, 9, kVertexTokens, 9);
    ASSERT_TRUE(vertex->IsSupported());
    GpuProgramParameters params;
    params.AddMatrixParam("_Bones", 1, 10, 3, 0, 3, 4, -1, 1, nullptr);  // three 4x3 matrices at c10
    params.AddValueParam(2, 30, 0, 0, 1, -1, nullptr);                  // a float at c30
    params.AddValueParam(3, 31, 2, 0, 4, -1, nullptr);                  // two float4 at c31
    params.AddValueParam(4, 2, 0, 1, 4, -1, nullptr);                   // an int4 at i2
    params.AddValueParam(5, 3, 2, 2, 1, -1, nullptr);                   // two bools at b3
    // Called once the last parameter is in the list and before the parameters are used.
    params.CalculateValuesSize();
    // The stream names a parameter by its place in the value list, not by its name id, and that
    // place needn't follow the order of the calls above, so it is looked up. An id that isn't
    // found gives 0xFFFF, the same mark that ends the values.
    auto position = [&](int nameId) {
        const GpuValueParameterList& list = params.GetValueParams();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].nameId == nameId)
                return static_cast<uint32_t>(i);
        return 0xFFFFu;
    };
    std::vector<uint8_t> buffer;
    float matrices[48];
    // Each element holds its own index, so a register's contents show which matrix, row and column
    // they came from.
    for (int i = 0; i < 48; ++i)
        matrices[i] = static_cast<float>(i);
    // The header word has the number of array elements in its upper half and the list position in
    // the lower: three matrices at position 0 would be 0x00030000. Each matrix follows as a full
    // 16 floats, although three rows of it are used.
    AppendWord(buffer, (3u << 16) | position(1));
    Append(buffer, matrices, sizeof(matrices));
    const float scalar = 2.5f;
    AppendWord(buffer, (1u << 16) | position(2));
    Append(buffer, &scalar, 4);
    const float vectors[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    AppendWord(buffer, (2u << 16) | position(3));
    Append(buffer, vectors, sizeof(vectors));
    // Ints and bools travel as floats, like the other values: four for an int4 and one for each
    // bool. Their conversion happens when the stream is applied.
    const float ints[4] = {7, -3, 2.9f, 0};
    AppendWord(buffer, (1u << 16) | position(4));
    Append(buffer, ints, sizeof(ints));
    const float bools[2] = {1, 0};
    AppendWord(buffer, (2u << 16) | position(5));
    Append(buffer, bools, sizeof(bools));
    // Ends the values: the lower half holds 0xFFFF where a list position would be.
    AppendWord(buffer, 0xFFFF);
    AppendWord(buffer, 0);  // no textures
    AppendWord(buffer, 0xFFFFFFFFu);

    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    const uint8_t* data[kShaderTypeCount] = {};
    programs[kShaderVertex] = vertex;
    parameters[kShaderVertex] = &params;
    data[kShaderVertex] = buffer.data();
    // Clears the creation calls, so the counts below belong to SetShadersThreadable alone.
    ResetD3D9StandInLog();
    device->SetShadersThreadable(programs, parameters, data);
    EXPECT_TRUE(device->IsShaderActive(kShaderVertex));
    EXPECT_FALSE(device->IsShaderActive(kShaderFragment));
    EXPECT_EQ(1, CountPrefix(GetD3D9StandInLog().calls, "SetVertexShader vshader#"));
    // Ints and bools go at once; floats wait for the flush before the draw.
    const std::vector<D3D9StandInConstantUpload>& uploads = GetD3D9StandInLog().constantUploads;
    // uploads is a reference into the live log, so it grows from 2 entries to 4 when the floats
    // are flushed below, without being fetched again.
    ASSERT_EQ(2u, uploads.size());
    EXPECT_EQ('I', uploads[0].kind);
    EXPECT_EQ(2u, uploads[0].start);
    EXPECT_EQ(1u, uploads[0].count);
    EXPECT_EQ('B', uploads[1].kind);
    EXPECT_EQ(3u, uploads[1].start);
    EXPECT_EQ(2u, uploads[1].count);
    // Stands in for the draw: this call flushes the float cache.
    device->SetBuiltinTransformParams();
    ASSERT_EQ(4u, uploads.size());
    // Three 4x3 matrices: 4 x 2 + 3 = 11 registers from c10, each element transposed.
    EXPECT_EQ('F', uploads[2].kind);
    // The matrices start four registers apart, at c10, c14 and c18, and use three each, so the
    // last ends at c20. The unused c13 and c17 lie inside the one range.
    EXPECT_EQ(10u, uploads[2].start);
    EXPECT_EQ(11u, uploads[2].count);
    IDirect3DDevice9* dev = GetD3D9Device();
    EXPECT_EQ((std::vector<float>{0, 4, 8, 12}), GetD3D9StandInConstants(dev, 1, 10, 1));
    // c15 is row 1 of the second matrix: 16 + 1 = 17, then steps of 4 for the next columns.
    // Likewise c20 below is row 2 of the third: 32 + 2 = 34.
    EXPECT_EQ((std::vector<float>{17, 21, 25, 29}), GetD3D9StandInConstants(dev, 1, 15, 1));
    EXPECT_EQ((std::vector<float>{34, 38, 42, 46}), GetD3D9StandInConstants(dev, 1, 20, 1));
    // The float widened to (x, 0, 0, 0) at c30, then the two vectors: one range 30..32.
    EXPECT_EQ(30u, uploads[3].start);
    EXPECT_EQ(3u, uploads[3].count);
    EXPECT_EQ((std::vector<float>{2.5f, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}), GetD3D9StandInConstants(dev, 1, 30, 3));
    // Destroying the program in use must also clear its stage, or the device would go on treating
    // a deleted program as active.
    device->DestroyGpuProgram(vertex);
    EXPECT_FALSE(device->IsShaderActive(kShaderVertex));
}

TEST_F(D3D9Backend, BuiltinMatricesComeInTheirOrderAndTransposesAsTheNumpyGolden)
{
#include "D3D9BuiltinMatricesGolden.inc"
    ASSERT_NE(Make(), nullptr);
    GpuProgram* vertex = MakeProgram(*device, 9, kVertexTokens, 9);
    GpuProgramParameters params;
    const char* names[6] = {"glstate_matrix_mvp", "glstate_matrix_modelview0", "qorva_ObjectToWorld", "qorva_WorldToObject",
                            "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0"};
    // Matrix i takes the four registers from c(4i), so the six fill c0 to c23. All have the name
    // id -1, which leaves the name to tell them apart.
    for (int i = 0; i < 6; ++i)
        params.AddMatrixParam(names[i], -1, i * 4, 0, 0, 4, 4, -1, 1, nullptr);
    params.CalculateValuesSize();
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    programs[kShaderVertex] = vertex;
    parameters[kShaderVertex] = &params;
    // No value stream is passed: the program has built-in matrices alone. The matrices are set
    // after this call, so the test also shows that they are read at the flush and not when the
    // program is set.
    device->SetShadersThreadable(programs, parameters, nullptr);
    Matrix4x4f world, view, projection;
    std::memcpy(world.GetPtr(), kWorld, sizeof(kWorld));
    std::memcpy(view.GetPtr(), kView, sizeof(kView));
    std::memcpy(projection.GetPtr(), kProjection, sizeof(kProjection));
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    device->SetProjectionMatrix(projection);
    ResetD3D9StandInLog();
    device->SetBuiltinTransformParams();
    // Written 0, 1, 4, 5, 2, 3: c0..c7 merge, then c16..c23, then c8..c15.
    const std::vector<D3D9StandInConstantUpload>& uploads = GetD3D9StandInLog().constantUploads;
    ASSERT_EQ(3u, uploads.size());
    EXPECT_EQ(0u, uploads[0].start);
    EXPECT_EQ(8u, uploads[0].count);
    // Matrices 4 and 5 (c16 and c20) were written before 2 and 3 (c8 and c12). Ranges join only
    // when written one after the other, so c8 to c15 stays a call of its own though it sits
    // between the other two.
    EXPECT_EQ(16u, uploads[1].start);
    EXPECT_EQ(8u, uploads[1].count);
    EXPECT_EQ(8u, uploads[2].start);
    EXPECT_EQ(8u, uploads[2].count);
    const std::vector<float> registers = GetD3D9StandInConstants(GetD3D9Device(), 1, 0, 24);
    // Register r is row r % 4 of matrix r / 4: c9 is row 1 of qorva_ObjectToWorld. The tolerance
    // allows for rounding differences between the device's float arithmetic and numpy's.
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(kRegisters[r][c], registers[size_t(r) * 4 + c], 1e-5f) << "c" << r << "." << "xyzw"[c];
    device->DestroyGpuProgram(vertex);
}

// A program's values applied with a camera's matrices, then the view and the projection changed (as
// GL.LoadOrtho or GL.LoadProjectionMatrix after Material.SetPass): the next draw's flush writes the
// view and the view-projection the program reads again, one row a register, and only what changed.
TEST_F(D3D9Backend, CameraMatricesSetAfterTheValuesReachTheNextDraw)
{
    ASSERT_NE(Make(), nullptr);
    GpuProgram* vertex = MakeProgram(*device, 9, kVertexTokens, 9);
    GpuProgramParameters params;
    // Unlike the glstate matrices in the test above, these carry their real property ids. The
    // view-projection sits at c4 to c7 and the view right behind it at c8 to c11.
    params.AddMatrixParam("qorva_MatrixVP", Tinctor::FastPropertyName("qorva_MatrixVP").index, 4, 0, 0, 4, 4, -1, 1, nullptr);
    params.AddMatrixParam("qorva_MatrixV", Tinctor::FastPropertyName("qorva_MatrixV").index, 8, 0, 0, 4, 4, -1, 1, nullptr);
    params.CalculateValuesSize();
    ASSERT_EQ(2u, params.GetValueParams().size());
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    programs[kShaderVertex] = vertex;
    parameters[kShaderVertex] = &params;
    IDirect3DDevice9* dev = GetD3D9Device();
    // Row r of a matrix, as a register holds it.
    auto rows = [](const Matrix4x4f& m) {
        std::vector<float> out;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                out.push_back(m.Get(r, c));
        return out;
    };
    // The usual row by column product, so product(projection, view) applies the view first. The
    // sums run in double and are rounded once, which keeps the expected values well within the
    // tolerance.
    auto product = [](const Matrix4x4f& a, const Matrix4x4f& b) {
        Matrix4x4f out;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
            {
                double sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += double(a.Get(r, k)) * double(b.Get(k, c));
                out.Get(r, c) = float(sum);
            }
        return out;
    };
    // ASSERT_EQ returns from this lambda alone, so after a size mismatch the elements aren't
    // compared but the test goes on.
    auto expectNear = [](const std::vector<float>& want, const std::vector<float>& got, const char* what) {
        ASSERT_EQ(want.size(), got.size()) << what;
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(want[i], got[i], 1e-5f) << what << " element " << i;
    };
    // Reads the projection the device holds instead of the one passed in, as the device may keep
    // it adapted to Direct3D's 0 to 1 clip depth. It returns a copy, taken at the time of the
    // call.
    auto deviceProjection = [&] { return *reinterpret_cast<const Matrix4x4f*>(device->GetBuiltinParamValues().GetMatrixParam(kShaderMatProj)); };

    Matrix4x4f cameraProjection, cameraView;
    cameraProjection.SetOrtho(-8.0f, 8.0f, -5.0f, 5.0f, 0.3f, 100.0f);
    cameraView.SetTranslate(Vector3f(-3.0f, 2.0f, -10.0f));
    device->SetProjectionMatrix(cameraProjection);
    device->SetViewMatrix(cameraView);
    ShaderPropertySheet none;
    // The one time the values are applied. What the registers receive in the later steps has to
    // come from SetBuiltinTransformParams alone.
    device->SetShadersMainThread(programs, parameters, none, nullptr);
    device->SetBuiltinTransformParams();
    const std::vector<float> cameraViewProjection = GetD3D9StandInConstants(dev, 1, 4, 4);
    expectNear(rows(product(deviceProjection(), cameraView)), cameraViewProjection, "the camera's view-projection");
    expectNear(rows(cameraView), GetD3D9StandInConstants(dev, 1, 8, 4), "the camera's view");

    // An orthographic load: both change.
    Matrix4x4f ortho, view;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    view.SetTranslate(Vector3f(0.25f, 0.5f, 0.0f));
    device->SetProjectionMatrix(ortho);
    device->SetViewMatrix(view);
    device->SetBuiltinTransformParams();
    const std::vector<float> loaded = GetD3D9StandInConstants(dev, 1, 4, 4);
    expectNear(rows(product(deviceProjection(), view)), loaded, "the loaded view-projection");
    expectNear(rows(view), GetD3D9StandInConstants(dev, 1, 8, 4), "the loaded view");
    // Guards the comparisons above: had both steps given the same matrix, stale registers would
    // have passed them.
    EXPECT_NE(cameraViewProjection, loaded);

    // The projection alone: only the view-projection's registers are sent.
    Matrix4x4f pixels;
    pixels.SetOrtho(0.0f, 320.0f, 0.0f, 200.0f, -1.0f, 100.0f);
    device->SetProjectionMatrix(pixels);
    // The earlier steps ended with SetViewMatrix; here the projection changes alone, so the
    // combined matrix is renewed by this call, which must come before the flush.
    device->UpdateViewProjectionMatrix();
    ResetD3D9StandInLog();
    device->SetBuiltinTransformParams();
    expectNear(rows(product(deviceProjection(), view)), GetD3D9StandInConstants(dev, 1, 4, 4), "the view-projection of the new projection");
    const std::vector<D3D9StandInConstantUpload>& uploads = GetD3D9StandInLog().constantUploads;
    // The two matrices lie in adjacent registers, so sending the unchanged view as well would show
    // as one range of 8 from c4 or as a second upload.
    ASSERT_EQ(1u, uploads.size());
    EXPECT_EQ(4u, uploads[0].start);
    EXPECT_EQ(4u, uploads[0].count);

    // Nothing changed: the next draw sends nothing.
    ResetD3D9StandInLog();
    device->SetBuiltinTransformParams();
    EXPECT_TRUE(GetD3D9StandInLog().constantUploads.empty());
    device->DestroyGpuProgram(vertex);
}
