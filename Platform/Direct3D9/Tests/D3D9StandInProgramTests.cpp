// The in-memory Direct3D 9's buffers, declarations, shaders and constants: lock ranges and flags,
// discarded contents, default-pool buffers against Reset, declaration rules, the token-stream
// checks of shader creation (version, lengths, end token, registers within the model), constant
// ranges, and draws that record the streams and the constants their vertex shader reads.
#include "Platform/Direct3D9/D3D9ShaderTokens.h"
#include "Platform/Direct3D9/D3D9StandIn.h"
#include "Platform/Direct3D9/Tests/D3D9StandInFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Gives each test a device with a 32x32 back buffer and a single 640x480 display mode. The device
// and pp that the tests use come from the base fixture.
struct StandInPrograms : D3D9StandInFixture
{
    // Hides the base class's Create, so the qualified name is needed to reach the longer one.
    // Taking only the caps lets a test tear its device down and build another with different
    // abilities.
    void Create(const D3DCAPS9& caps) { D3D9StandInFixture::Create(caps, {{640, 480, 60, 0}}, 32, 32); }
    void SetUp() override { Create(MakeDefaultD3D9Caps()); }
};

// vs_2_0: dcl_position v0; m4x4 oPos, v0, c4 (hand-written tokens).
const uint32_t kVertexShader[] = {0xFFFE0200u, 0x0200001Fu, 0x80000000u, 0x900F0000u,
                                  0x03000014u, 0xC00F0000u, 0x90E40000u, 0xA0E40004u, 0x0000FFFFu};
// ps_2_0: mov oC0, c0.
const uint32_t kPixelShader[] = {0xFFFF0200u, 0x02000001u, 0x800F0800u, 0xA0E40000u, 0x0000FFFFu};
}  // namespace

TEST_F(StandInPrograms, BufferLocksFollowTheRuntimesRules)
{
    IDirect3DVertexBuffer9* stat = nullptr;
    IDirect3DVertexBuffer9* dyn = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateVertexBuffer(256, 0, 0, D3DPOOL_MANAGED, &stat, nullptr));
    ASSERT_EQ(D3D_OK, device->CreateVertexBuffer(256, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &dyn, nullptr));
    // A size of 0 means from the offset to the end of the buffer, so the row with offset 192 locks
    // the last 64 of 256 bytes.
    struct Case
    {
        const char* name;
        IDirect3DVertexBuffer9* buffer;
        UINT offset, size;
        DWORD flags;
        HRESULT expected;
    };
    // The limits follow from 256 bytes: 200 + 64 = 264 runs over, and an offset of 256 leaves
    // nothing to lock even with size 0. Discard and no-overwrite need a dynamic buffer and exclude
    // each other. The checks after the loop rely on the bytes that the dynamic rows have written.
    const Case cases[] = {
        {"whole static", stat, 0, 0, 0, D3D_OK},
        {"static range", stat, 64, 64, 0, D3D_OK},
        {"static to the end", stat, 192, 0, 0, D3D_OK},
        {"static discard", stat, 0, 0, D3DLOCK_DISCARD, D3DERR_INVALIDCALL},
        {"static no-overwrite", stat, 64, 16, D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL},
        {"past the end", stat, 200, 64, 0, D3DERR_INVALIDCALL},
        {"offset at the end", stat, 256, 0, 0, D3DERR_INVALIDCALL},
        {"dynamic discard", dyn, 0, 0, D3DLOCK_DISCARD, D3D_OK},
        {"dynamic no-overwrite", dyn, 64, 64, D3DLOCK_NOOVERWRITE, D3D_OK},
        {"both", dyn, 0, 0, D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL},
        {"read a write-only buffer", dyn, 0, 0, D3DLOCK_READONLY, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases)
    {
        void* data = nullptr;
        EXPECT_EQ(c.expected, c.buffer->Lock(c.offset, c.size, &data, c.flags)) << c.name;
        if (c.expected == D3D_OK)
        {
            ASSERT_NE(nullptr, data) << c.name;
            // Fills exactly the locked range. The conditional turns size 0 into the rest of the
            // buffer, 256 - 192 = 64 bytes for the static row that locks to the end.
            std::memset(data, 0x11, c.size == 0 ? 256 - c.offset : c.size);
            void* again = nullptr;
            EXPECT_EQ(D3DERR_INVALIDCALL, c.buffer->Lock(0, 0, &again, 0)) << c.name << ": a second lock";
            EXPECT_EQ(D3D_OK, c.buffer->Unlock()) << c.name;
        }
        else
            EXPECT_EQ(nullptr, data) << c.name;
    }
    EXPECT_EQ(D3DERR_INVALIDCALL, stat->Unlock());
    // A discard hands out a buffer without the earlier data; no-overwrite keeps it.
    UINT size = 0;
    void* data = nullptr;
    ASSERT_EQ(D3D_OK, dyn->Lock(64, 16, &data, D3DLOCK_NOOVERWRITE));
    dyn->Unlock();
    // Byte 0 lies outside the range 64..79 just locked. Its 0x11 comes from the dynamic discard
    // row, which filled all 256 bytes, and has to outlive the later no-overwrite locks.
    EXPECT_EQ(0x11, GetD3D9StandInBufferBytes(dyn, &size)[0]);
    EXPECT_EQ(256u, size);
    ASSERT_EQ(D3D_OK, dyn->Lock(0, 16, &data, D3DLOCK_DISCARD));
    dyn->Unlock();
    // The discard locked only bytes 0..15, yet byte 200 has changed from 0x11 to 0xCD: the whole
    // buffer loses its contents, not just the range asked for.
    EXPECT_EQ(0xCD, GetD3D9StandInBufferBytes(dyn, &size)[200]);
    // A default-pool buffer keeps Reset from running; a managed one does not.
    EXPECT_EQ(D3DERR_INVALIDCALL, device->Reset(&pp));
    // Drops the only reference to the default-pool buffer. The managed one stays alive across the
    // next Reset, which shows that it is no obstacle.
    dyn->Release();
    EXPECT_EQ(D3D_OK, device->Reset(&pp));
    stat->Release();
    IDirect3DIndexBuffer9* indices = nullptr;
    // Three creations are refused for different reasons: a colour format cannot hold indices,
    // dynamic usage cannot be combined with the managed pool, and a buffer cannot have zero bytes.
    EXPECT_EQ(D3DERR_INVALIDCALL, device->CreateIndexBuffer(64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &indices, nullptr));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->CreateIndexBuffer(64, D3DUSAGE_DYNAMIC, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &stat, nullptr));
}

TEST_F(StandInPrograms, DeclarationsAreCheckedAndKept)
{
    struct Case
    {
        const char* name;
        std::vector<D3DVERTEXELEMENT9> elements;
        bool ok;
    };
    const D3DVERTEXELEMENT9 position{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0};
    const D3DVERTEXELEMENT9 end D3DDECL_END();
    // Offsets have to be multiples of four, which 13 is not, and stream numbers end at 15. A
    // second POSITION with the same usage index is refused. The damaged end has the end marker's
    // stream number, 0xFF, but FLOAT1 as its type instead of UNUSED, so it does not close the
    // list.
    const Case cases[] = {
        {"position and colour", {position, {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}, end}, true},
        {"two streams", {position, {1, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}, end}, true},
        {"half floats", {position, {0, 12, D3DDECLTYPE_FLOAT16_2, 0, D3DDECLUSAGE_TEXCOORD, 0}, end}, true},
        {"usage twice", {position, {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, end}, false},
        {"unaligned offset", {position, {0, 13, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}, end}, false},
        {"stream 16", {{16, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, end}, false},
        {"unused before the end", {{0, 0, D3DDECLTYPE_UNUSED, 0, D3DDECLUSAGE_POSITION, 0}, end}, false},
        {"damaged end", {position, {0xFF, 0, D3DDECLTYPE_FLOAT1, 0, 0, 0}}, false},
    };
    for (const Case& c : cases)
    {
        IDirect3DVertexDeclaration9* declaration = nullptr;
        EXPECT_EQ(c.ok ? D3D_OK : D3DERR_INVALIDCALL, device->CreateVertexDeclaration(c.elements.data(), &declaration)) << c.name;
        if (declaration == nullptr)
            continue;
        const std::vector<D3DVERTEXELEMENT9> kept = GetD3D9StandInDeclaration(declaration);
        ASSERT_EQ(c.elements.size() - 1, kept.size()) << c.name;
        EXPECT_EQ(0, std::memcmp(kept.data(), c.elements.data(), kept.size() * sizeof(D3DVERTEXELEMENT9))) << c.name;
        UINT count = 0;
        EXPECT_EQ(D3D_OK, declaration->GetDeclaration(nullptr, &count));
        EXPECT_EQ(c.elements.size(), count);
        declaration->Release();
    }
    // A device without half-float declarations refuses them.
    TearDown();
    // The fixture's device was just torn down by hand, and Google Test calls TearDown once more
    // after the body, so Create has to supply a new device first.
    D3DCAPS9 caps = MakeDefaultD3D9Caps();
    caps.DeclTypes = 0;
    Create(caps);
    IDirect3DVertexDeclaration9* declaration = nullptr;
    const D3DVERTEXELEMENT9 half[] = {position, {0, 12, D3DDECLTYPE_FLOAT16_4, 0, D3DDECLUSAGE_TEXCOORD, 0}, end};
    EXPECT_EQ(D3DERR_INVALIDCALL, device->CreateVertexDeclaration(half, &declaration));
}

TEST(StandInShaderTokens, TheRuntimesChecksOfATokenStream)
{
    struct Case
    {
        const char* name;
        bool pixel;
        uint32_t maxVersion;
        std::vector<uint32_t> tokens;
        const char* error;  // null: accepted
    };
    const uint32_t vs3 = 0xFFFE0300u, ps3 = 0xFFFF0300u, vs2 = 0xFFFE0200u, ps2 = 0xFFFF0200u;
    // Token numbers in the messages count from the version token as 0. The m4x4 row names only
    // c253 but reads four registers, so c256 is the one beyond the limit. The row that is one
    // short declares one parameter where two follow, which leaves the second, token 3, where the
    // next instruction should start. The two words inside the comment are skipped without being
    // checked. Limits depend on the model: r12 fails in vs_2_0 while r31 passes in vs_3_0.
    const Case cases[] = {
        {"vs_2_0 transform", false, vs3, {kVertexShader, kVertexShader + 9}, nullptr},
        {"ps_2_0 colour", true, ps3, {kPixelShader, kPixelShader + 5}, nullptr},
        {"a comment is skipped", true, ps3, {ps2, 0x0002FFFEu, 0x12345678u, 0x9ABCDEF0u, 0x02000001u, 0x800F0800u, 0xA0E40000u, 0x0000FFFFu}, nullptr},
        {"def takes raw values", false, vs3, {vs2, 0x05000051u, 0xA00F0008u, 0x3F800000u, 0, 0, 0, 0x0000FFFFu}, nullptr},
        {"vertex tokens as a pixel shader", true, ps3, {kVertexShader, kVertexShader + 9}, "version token 0xfffe0200 is not a pixel shader's"},
        {"model 3 on a 2.0 device", false, vs2, {vs3, 0x0000FFFFu}, "shader model 3.0 is not supported (the device goes to 2.0)"},
        {"model 1.1", false, vs3, {0xFFFE0101u, 0x0000FFFFu}, "shader model 1.1 is not supported (the device goes to 3.0)"},
        {"no end token", false, vs3, {vs2, 0x02000001u, 0x800F0000u, 0xA0E40000u}, "no end token"},
        {"length past the tokens", false, vs3, {vs2, 0x05000001u, 0x800F0000u}, "an instruction runs past the tokens"},
        {"length one short", false, vs3, {vs2, 0x01000001u, 0x800F0000u, 0xA0E40000u, 0x0000FFFFu},
         "token 3: a parameter token where an instruction belongs"},
        {"a parameter without bit 31", false, vs3, {vs2, 0x02000001u, 0x000F0000u, 0xA0E40000u, 0x0000FFFFu},
         "token 2: a parameter token without bit 31"},
        {"r12 in vs_2_0", false, vs3, {vs2, 0x02000001u, 0x800F000Cu, 0xA0E40000u, 0x0000FFFFu}, "token 2: register r12 is beyond the model's 12"},
        {"r31 in vs_3_0", false, vs3, {vs3, 0x02000001u, 0x800F001Fu, 0xA0E40000u, 0x0000FFFFu}, nullptr},
        {"c256 in a vertex shader", false, vs3, {vs2, 0x02000001u, 0x800F0000u, 0xA0E40100u, 0x0000FFFFu},
         "token 3: register c256 is beyond the model's 256"},
        {"m4x4 reading c253..c256", false, vs3, {vs2, 0x03000014u, 0xC00F0000u, 0x90E40000u, 0xA0E400FDu, 0x0000FFFFu},
         "token 4: register c256 is beyond the model's 256"},
        {"c32 in ps_2_0", true, ps3, {ps2, 0x02000001u, 0x800F0800u, 0xA0E40020u, 0x0000FFFFu}, "token 3: register c32 is beyond the model's 32"},
        {"c223 in ps_3_0", true, ps3, {ps3, 0x02000001u, 0x800F0800u, 0xA0E400DFu, 0x0000FFFFu}, nullptr},
        {"oC4", true, ps3, {ps2, 0x02000001u, 0x800F0804u, 0xA0E40000u, 0x0000FFFFu}, "token 2: register oC4 is beyond the model's 4"},
        {"s16", true, ps3, {ps2, 0x0200001Fu, 0x90000000u, 0xA00F0810u, 0x0000FFFFu}, "token 3: register s16 is beyond the model's 16"},
        {"vs_3_0 output in vs_2_0 is oT", false, vs3, {vs2, 0x02000001u, 0xE00F0008u, 0xA0E40000u, 0x0000FFFFu}, "token 2: register o/oT8 is beyond the model's 8"},
        {"a sampler in vs_2_0", false, vs3, {vs2, 0x0200001Fu, 0x90000000u, 0xA00F0800u, 0x0000FFFFu}, "token 3: register type 10 is not in shader model 2.0"},
        {"relative through r0", false, vs3, {vs2, 0x03000001u, 0x800F0000u, 0xA0E42004u, 0x80000000u, 0x0000FFFFu},
         "token 4: relative addressing through register type 0"},
        {"a damaged end token", false, vs3, {vs2, 0x1000FFFFu}, "a damaged end token"},
    };
    for (const Case& c : cases)
    {
        D3D9ShaderCheck check;
        std::string error;
        // The length goes along because a stream may lack its end token, and the checker must not
        // read past the last one. The 256 is no limit for pixel shaders: the ps_2_0 row still
        // fails at c32.
        const bool ok = CheckD3D9ShaderTokens(c.tokens.data(), c.tokens.size(), c.pixel, c.maxVersion, 256, check, error);
        EXPECT_EQ(c.error == nullptr, ok) << c.name << ": " << error;
        if (c.error != nullptr)
        {
            EXPECT_EQ(c.error, error) << c.name;
        }
        else
        {
            EXPECT_EQ(c.tokens.size(), check.tokenCount) << c.name;
        }
    }
    D3D9ShaderCheck check;
    std::string error;
    ASSERT_TRUE(CheckD3D9ShaderTokens(kVertexShader, 9, false, vs3, 256, check, error));
    // The instruction names c4 alone, but m4x4 takes four consecutive registers, so the checker
    // has to expand it to c4..c7. The draw test below expects the same four registers in a
    // recorded draw.
    EXPECT_EQ((std::vector<uint32_t>{4, 5, 6, 7}), check.constantsRead);
}

TEST_F(StandInPrograms, ShadersConstantsAndDrawsAreRecorded)
{
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateVertexShader(kVertexShader, &vs));
    ASSERT_EQ(D3D_OK, device->CreatePixelShader(kPixelShader, &ps));
    // Starts with a valid pointer so that the null check can show that a failed creation clears
    // its output. The shader itself stays reachable through ps.
    IDirect3DPixelShader9* refused = ps;
    EXPECT_EQ(D3DERR_INVALIDCALL, device->CreatePixelShader(kVertexShader, &refused));
    EXPECT_EQ(nullptr, refused);
    UINT bytes = 0;
    EXPECT_EQ(D3D_OK, vs->GetFunction(nullptr, &bytes));
    EXPECT_EQ(sizeof(kVertexShader), bytes);

    // Float constant ranges end at 256 (vertex) and 224 (pixel, model 3); int and bool at 16.
    const float values[4 * 8] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const int ints[4] = {1, 2, 3, 4};
    const BOOL bools[2] = {1, 0};
    ResetD3D9StandInLog();
    // Puts 1..16 into c4..c7, four floats to a register, so c5 holds 5..8 and c7 ends in 16; later
    // checks read these values back. In the calls that follow, start plus count decides: 252 + 4 =
    // 256 fits and 253 + 4 = 257 does not, likewise 220 + 4 = 224 and 221 + 4 = 225 for the pixel
    // stage.
    EXPECT_EQ(D3D_OK, device->SetVertexShaderConstantF(4, values, 4));
    EXPECT_EQ(D3D_OK, device->SetVertexShaderConstantF(252, values, 4));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->SetVertexShaderConstantF(253, values, 4));
    EXPECT_EQ(D3D_OK, device->SetPixelShaderConstantF(220, values, 4));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->SetPixelShaderConstantF(221, values, 4));
    EXPECT_EQ(D3D_OK, device->SetVertexShaderConstantI(15, ints, 1));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->SetPixelShaderConstantI(16, ints, 1));
    EXPECT_EQ(D3D_OK, device->SetPixelShaderConstantB(14, bools, 2));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->SetVertexShaderConstantB(15, bools, 2));
    const std::vector<D3D9StandInConstantUpload>& uploads = GetD3D9StandInLog().constantUploads;
    // Nine calls were made and four refused, so five uploads show that a refused call leaves no
    // record.
    ASSERT_EQ(5u, uploads.size());
    EXPECT_EQ(1, uploads[0].stage);
    EXPECT_EQ('F', uploads[0].kind);
    EXPECT_EQ(4u, uploads[0].start);
    EXPECT_EQ(4u, uploads[0].count);
    EXPECT_EQ('B', uploads[4].kind);
    EXPECT_EQ(2, uploads[4].stage);
    EXPECT_EQ((std::vector<float>{5, 6, 7, 8}), GetD3D9StandInConstants(device, 1, 5, 1));

    // A draw needs its declaration's streams, with the vertices it reads.
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    ASSERT_EQ(D3D_OK, device->CreateVertexBuffer(12 * 4, 0, 0, D3DPOOL_MANAGED, &vb, nullptr));
    ASSERT_EQ(D3D_OK, device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr));
    ASSERT_EQ(D3D_OK, device->CreateVertexDeclaration(elements, &declaration));
    ASSERT_EQ(D3D_OK, device->BeginScene());
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    // The scene is open and both shaders are set, so the declaration is the first thing missing.
    // The steps below add the declaration, the stream and the indices one at a time, with a
    // refused draw before each.
    EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1)) << "no declaration";
    device->SetVertexDeclaration(declaration);
    EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1)) << "no stream 0";
    device->SetStreamSource(0, vb, 0, 12);
    // One triangle from vertex 1 reads vertices 1..3, ending on the last one in the buffer.
    // Starting at 2 it would reach vertex 4, and the numbering ends at 3.
    EXPECT_EQ(D3D_OK, device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 1)) << "vertex 4 of 4";
    EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2)) << "no indices";
    device->SetIndices(ib);
    EXPECT_EQ(D3D_OK, device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2));
    // Two triangles take six indices, so a start of 3 runs to index 8. In the next call the base
    // vertex of 1 shifts the stated range 0..3 to 1..4, one past the buffer.
    EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2)) << "indices 3..8 of 6";
    EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2)) << "vertices 1..4 of 4";
    ASSERT_EQ(D3D_OK, device->EndScene());
    const std::vector<D3D9StandInDraw>& draws = GetD3D9StandInLog().draws;
    // Only the two accepted draws are recorded, so entry 1 is the indexed one.
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(static_cast<const void*>(vs), draws[1].vertexShader);
    EXPECT_EQ(static_cast<const void*>(ps), draws[1].pixelShader);
    EXPECT_EQ(static_cast<const void*>(vb), draws[1].streams[0]);
    EXPECT_EQ(12u, draws[1].streamStrides[0]);
    EXPECT_EQ(static_cast<const void*>(ib), draws[1].indices);
    // The shader reads c4..c7 (m4x4 from c4): the draw keeps their values.
    ASSERT_EQ(4u, draws[1].vertexConstants.size());
    // Entries follow register order: the first is c4 with 1 as its first float, the last is c7
    // with 16 as its final one.
    EXPECT_EQ(4u, draws[1].vertexConstants[0].reg);
    EXPECT_EQ(1.0f, draws[1].vertexConstants[0].value[0]);
    EXPECT_EQ(7u, draws[1].vertexConstants[3].reg);
    EXPECT_EQ(16.0f, draws[1].vertexConstants[3].value[3]);
    // Released objects leave the device's bindings.
    vb->Release();
    ib->Release();
    declaration->Release();
    vs->Release();
    ps->Release();
    ASSERT_EQ(D3D_OK, device->BeginScene());
    // A scene is open and vertices 0..2 would have fitted the buffer, so the refusal comes from
    // the bindings that vanished with the released objects.
    EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    device->EndScene();
}
