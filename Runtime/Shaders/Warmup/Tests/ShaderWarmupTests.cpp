// Warm-up drawing on the null device with a GL core renderer id and a dynamic vertex buffer that
// records its chunks: each listed variant draws the zeroed triangle once; the warm-up of every
// shader counts a pass shared through UsePass once and logs its line.
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Shaders/Tinctor/Tests/ShaderTestSupport.h"
#include "Shaders/Warmup/ShaderVariantCollection.h"
#include "Shaders/Warmup/ShaderWarmup.h"

#include <cstring>

namespace
{
// Stands in for a real vertex buffer: GetChunk hands out plain memory and the other calls are
// recorded, so a test can read afterwards what the warm-up asked for. One block serves as storage,
// so a second GetChunk overwrites the first chunk's bytes and may move them.
class WarmupVBO : public DynamicVBO
{
public:
    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology, DynamicVBOChunkHandle* out) override
    {
        // The order of these four values is the order the tests compare against: stride, vertices,
        // indices, topology.
        chunks.push_back({stride, vertexCount, indexCount, (uint32_t)topology});
        // The block starts filled with a non-zero byte. Without that, fresh memory could already
        // be zero, and a caller that forgot to clear its vertices would still pass the zeroedDraws
        // check.
        memory.assign(stride * vertexCount, 0xCD);
        *out = DynamicVBOChunkHandle();
        out->vertexPointer = memory.data();
        out->chunkNumber = 0;
        return true;
    }
    // Keeps the counts given back at release, which are separate from the counts requested in
    // GetChunk.
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t vertices, uint32_t indices) override { released.push_back({vertices, indices}); }
    void DrawChunk(const DynamicVBOChunkHandle& chunk, const ChannelAssigns&, uint32_t, VertexDeclaration*, const DrawBuffersRange*, int) override
    {
        ++draws;
        // A draw counts as zeroed when it uses the block handed out last and every byte in it is
        // 0; one leftover fill byte is enough to fail it.
        bool zero = chunk.vertexPointer == memory.data();
        for (uint8_t b : memory)
            zero = zero && b == 0;
        zeroedDraws += zero;
    }
protected:
    // The public overrides above never call these protected hooks, so they need no behaviour of
    // their own.
    void* AllocateVertexSpace(DynamicVBOChunkRecord&, uint32_t) override { return nullptr; }
    void* AllocateIndexSpace(DynamicVBOChunkRecord&, uint32_t) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkRecord&, const ChannelAssigns&, uint32_t, VertexDeclaration*, DrawBuffersRange*, int,
                         uint32_t) override
    {
    }
    void FinishChunk(DynamicVBOChunkRecord&, uint32_t, uint32_t) override {}

public:

    std::vector<std::vector<uint32_t> > chunks;
    std::vector<std::vector<uint32_t> > released;
    std::vector<uint8_t> memory;
    int draws = 0;
    int zeroedDraws = 0;
};

class WarmupDevice : public RendererNullDevice
{
public:
    WarmupDevice() : RendererNullDevice(kGfxRendererOpenGLCore) {}
    // Made as the device's own buffer is, so that the device's destruction frees it.
    DynamicVBO* CreateDynamicVBO() override { return vbo = QORVA_NEW(WarmupVBO, kMemGfxDevice)(); }
    // Not owned here, and null until CreateDynamicVBO has run.
    WarmupVBO* vbo = nullptr;
};

// Installs the device for the life of the scope. Tests declare it first, so it is destroyed last
// and their shaders and collections go away while the device is still current.
struct ScopedWarmupDevice
{
    ScopedWarmupDevice()
    {
        // The GL core platform keeps "glcore " sub-programs, as the GL device's start-up says.
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        // One name is saved because one slot is overwritten; restoring the count brings any
        // further names back into use.
        savedNames[0] = caps.shaderPlatformNames[0];
        savedCount = caps.shaderPlatformNameCount;
        caps.shaderPlatformNames[0] = "glcore ";
        caps.shaderPlatformNameCount = 1;
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        // The returned buffer is ignored. The request matters because it leads to
        // CreateDynamicVBO, which sets the vbo pointer that the tests dereference.
        device.GetDynamicVBO();
    }
    ~ScopedWarmupDevice()
    {
        // This body runs before the device member is destroyed, so neither global pointer is left
        // aimed at a dead device.
        SetGfxDeviceForCurrentThread(nullptr);
        SetMainGfxDevice(nullptr);
        GetGraphicsCapabilities().shaderPlatformNames[0] = savedNames[0];
        GetGraphicsCapabilities().shaderPlatformNameCount = savedCount;
    }
    WarmupDevice device;
    const char* savedNames[1];
    int savedCount;
};

// A pass with the light mode tag and two keyword variants of each stage.
std::string LitShader(const char* name, const char* extraPass = "")
{
    // Both stages list the same two keyword sets, the empty one and FOG_LINEAR, so the pass yields
    // two combinations and not four. The expected draw counts in both tests rest on this.
    return std::string("Shader \"") + name +
           "\" { SubShader { Pass { Name \"LIT\" Tags { \"LightMode\" = \"ForwardBase\" } "
           "Program \"vp\" { SubProgram \"glcore \" { Keywords { } \"vertex\" } SubProgram \"glcore \" { Keywords { \"FOG_LINEAR\" } \"vertex\" } } "
           "Program \"fp\" { SubProgram \"glcore \" { Keywords { } \"fragment\" } SubProgram \"glcore \" { Keywords { \"FOG_LINEAR\" } \"fragment\" } } } " +
           extraPass + " } }";
}
}  // namespace

// Follows one collection through three warm-ups: the first draws, the second finds nothing new,
// and the third draws again after an edit.
TEST(ShaderWarmupDrawing, ACollectionDrawsEachListedVariantOnce)
{
    ScopedWarmupDevice scope;
    ScopedScriptMapper mapper;
    ScopedObject<Shader> shader;
    ASSERT_TRUE(SetTestScript(*shader, LitShader("Test/Lit")));
    ASSERT_NE(shader->GetRuntimeShader(), nullptr);
    ScopedObject<ShaderVariantCollection> collection;
    EXPECT_TRUE(collection->AddVariant(shader.get(), Tinctor::kLightModeForwardBase, ShaderKeywordSet()));
    EXPECT_TRUE(collection->AddVariant(shader.get(), Tinctor::kLightModeForwardBase, ShaderKeywordSetFromNames("FOG_LINEAR")));
    // AddVariant accepts this light mode although the shader has no pass for it. The collection
    // then lists three variants while two can be drawn.
    EXPECT_TRUE(collection->AddVariant(shader.get(), Tinctor::kLightModeShadowCaster, ShaderKeywordSet()));  // no such pass
    collection->WarmUp();
    WarmupVBO& vbo = *scope.device.vbo;
    // Both draws share a single chunk; a chunk per variant would give 2 here.
    ASSERT_EQ(vbo.chunks.size(), 1u);
    EXPECT_EQ(vbo.chunks[0], (std::vector<uint32_t>{60, 3, 0, 1})) << "stride 60, 3 vertices, no indices, render mode 1";
    EXPECT_EQ(vbo.released, (std::vector<std::vector<uint32_t> >{{3, 0}}));
    EXPECT_EQ(vbo.draws, 2);
    EXPECT_EQ(vbo.zeroedDraws, 2) << "the 180 bytes are zeroed";
    collection->WarmUp();
    EXPECT_EQ(vbo.draws, 2) << "nothing changed";
    // Removing the variant that never drew still changes the collection, so the next warm-up
    // repeats both remaining draws: 2 + 2 = 4.
    collection->RemoveVariant(shader.get(), Tinctor::kLightModeShadowCaster, ShaderKeywordSet());
    collection->WarmUp();
    EXPECT_EQ(vbo.draws, 4);
}

TEST(ShaderWarmupDrawing, AllShadersCountASharedPassOnceAndLogTheirLine)
{
    ScopedWarmupDevice scope;
    ScopedScriptMapper mapper;
    ScopedObject<Shader> lit;
    ASSERT_TRUE(SetTestScript(*lit, LitShader("Test/LitBase")));
    // The base shader has to be in the mapper before the second script is set, because that script
    // names its pass by the path Test/LitBase/LIT.
    mapper->AddShader(*lit);
    ScopedObject<Shader> user;
    ASSERT_TRUE(SetTestScript(*user, "Shader \"Test/User\" { SubShader { UsePass \"Test/LitBase/LIT\" } }"));
    ConsoleCapture capture;
    WarmupAllShaders();
    const std::string console = capture.Finish();
    // The lit pass's two variants, once for both shaders.
    EXPECT_NE(console.find("Shader warmup: "), std::string::npos) << console;
    EXPECT_NE(console.find(" combinations "), std::string::npos);
    int shaders = -1, combinations = -1;
    const size_t at = console.find("Shader warmup: ");
    ASSERT_EQ(std::sscanf(console.c_str() + at, "Shader warmup: %d shaders %d combinations", &shaders, &combinations), 2);
    // The shader total has just a lower bound, while the combinations must match exactly: counting
    // the shared pass once per shader would give 4.
    EXPECT_GE(shaders, 2);
    EXPECT_EQ(combinations, 2);
    EXPECT_EQ(scope.device.vbo->draws, 2);
}
