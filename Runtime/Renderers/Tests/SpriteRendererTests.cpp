// SpriteRenderer: how merged draws split into calls and batches (the vertex and batch limits), the
// vertex colour in both colour spaces, the bounds with flips, the two-material warning, a sprite
// destroyed under its renderer, the alpha texture's keyword and property, and the vertices a merged
// draw writes (world positions with flips, colours, UVs, indices per call).
#include "Renderers/SpriteRenderer.h"

#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Log/Log.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GeometryJobs.h"
#include "Math/ColorUtility.h"
#include "Meshes/Tests/MeshTestSupport.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Keeps every chunk's bytes and every draw's range.
class SpriteCapturingVBO : public DynamicVBO
{
public:
    // Held through a unique_ptr, so a reference to a chunk stays valid while the list of chunks
    // grows.
    struct Chunk
    {
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
        uint32_t stride;
    };
    // The chunk is an index into chunks. Of the ranges passed to a draw just the first is kept;
    // without a range both counts are 0.
    struct Draw
    {
        uint32_t chunk;
        bool ranged;
        uint32_t vertexCount, indexCount;
    };
    // Gives out ordinary memory of exactly the requested size, zeroed, so a vertex the job fails
    // to write shows up as zeros. For 280 vertices of 24 bytes that is 6720 bytes. The chunk
    // number is the index in chunks, which DrawChunk later records.
    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType, DynamicVBOChunkHandle* out) override
    {
        chunks.push_back(std::make_unique<Chunk>());
        chunks.back()->vertices.assign(size_t(stride) * vertexCount, 0);
        chunks.back()->indices.assign(indexCount, 0);
        chunks.back()->stride = stride;
        out->vertexPointer = chunks.back()->vertices.data();
        out->indexPointer = indexCount ? chunks.back()->indices.data() : nullptr;
        out->chunkNumber = (uint32_t)chunks.size() - 1;
        return true;
    }
    // Releasing keeps the bytes, because the test reads them after the draw has finished.
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
    void DrawChunk(const DynamicVBOChunkHandle& chunk, const ChannelAssigns&, uint32_t, VertexDeclaration*, const DrawBuffersRange* ranges,
                   int count) override
    {
        const bool ranged = ranges != nullptr && count > 0;
        draws.push_back({chunk.chunkNumber, ranged, ranged ? ranges[0].vertexCount : 0u, ranged ? ranges[0].indexCount : 0u});
    }

protected:
    // GetChunk above supplies the memory itself, so these allocation hooks have nothing to give.
    void* AllocateVertexSpace(DynamicVBOChunkRecord&, uint32_t) override { return nullptr; }
    void* AllocateIndexSpace(DynamicVBOChunkRecord&, uint32_t) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkRecord&, const ChannelAssigns&, uint32_t, VertexDeclaration*, DrawBuffersRange*, int,
                         uint32_t) override
    {
    }
    void FinishChunk(DynamicVBOChunkRecord&, uint32_t, uint32_t) override {}

public:
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::vector<Draw> draws;
};

class SpriteRecordingDevice : public MeshRecordingDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override { return QORVA_NEW(SpriteCapturingVBO, kMemGfxDevice)(); }
    // Notes how many jobs were asked for, then calls GfxDevice's version directly, past
    // MeshRecordingDevice, so that the geometry jobs really run and fill the chunk. EndGeometryJob
    // below goes to the same class, so that both ends of a job are handled there.
    void ScheduleDynamicVBOGeometryJobs(GeometryJobFunc f, const GeometryJobInstruction* in, uint32_t n, GfxPrimitiveType t,
                                       DynamicVBOChunkHandle* c) override
    {
        scheduledJobs.push_back(n);
        GfxDevice::ScheduleDynamicVBOGeometryJobs(f, in, n, t, c);
    }
    void EndGeometryJob(uint32_t fence) override { GfxDevice::EndGeometryJob(fence); }
    // The cast holds because CreateDynamicVBO above makes this type.
    SpriteCapturingVBO& VBO() { return static_cast<SpriteCapturingVBO&>(GetDynamicVBO()); }
    std::vector<uint32_t> scheduledJobs;
};

// The lines live in a function's static variable because the sink stays registered after the
// fixture that added it is gone.
std::vector<std::string>& SpriteLog()
{
    static std::vector<std::string> lines;
    return lines;
}
bool CaptureSpriteLog(LogType, const char* format, va_list args)
{
    char buffer[4096];
    // A message longer than the buffer is cut, but still ends with a zero.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    SpriteLog().push_back(buffer);
    return true;
}
// Counts lines, not occurrences: a line that holds the text twice adds one.
size_t SpriteLogCount(const std::string& text)
{
    size_t n = 0;
    for (const std::string& line : SpriteLog())
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// The fixture owns what its helpers make: NewSprite puts sprites into assets, Add puts game
// objects into objects, and TearDown destroys both lists. A test that destroys an asset itself
// must take it off the list first.
class SpriteRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs for each test, but the sink is added once per process; adding it again would
        // record a message several times and upset the counts.
        static bool installed = false;
        if (!installed)
            AddLogSink(&CaptureSpriteLog);
        installed = true;
        SpriteLog().clear();
        texture = NewObject<Texture2D>();
        texture->Reset();
        // The texture is twice as wide as the 32-pixel sprites, so their u runs from 0 to 0.5
        // while v runs from 0 to 1. It must exist before NewSprite, which builds the sprite from
        // it.
        texture->InitTexture(64, 32, kTexFormatRGBA32, 0, 1, -1, 0);
        sprite = NewSprite(Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f));
        material = NewObject<Material>();
    }
    void TearDown() override
    {
        // Renderers go first, then the sprites they show, then the material and texture those
        // refer to.
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go);
        for (Object* o : assets)
            DestroySingleObject(o);
        DestroySingleObject(material);
        DestroySingleObject(texture);
        // Removes the colour space queries, so that a test's choice does not reach the next one.
        SetActiveColorSpaceForTests(-1);
    }
    Sprite* NewSprite(const Rectf& rect, const Vector2f& pivot)
    {
        Sprite* s = NewObject<Sprite>();
        s->Reset();
        // At 32 pixels a unit a 32 x 32 rectangle is one unit square, and the pivot is its origin:
        // 0.5 gives -0.5 to 0.5, 0 gives 0 to 1.
        s->Initialize(texture, rect, pivot, 32.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), -1.0f, false, nullptr);
        s->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        assets.push_back(s);
        return s;
    }
    // Makes a game object with one renderer in the shared material. The material is set before the
    // sprite, so it is in place when a sprite with an alpha texture switches a keyword on it.
    SpriteRenderer* Add(Sprite* s, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject& go = CreateGameObject("Sprite", "SpriteRenderer", nullptr);
        objects.push_back(&go);
        go.QueryComponentTransform()->SetPosition(position);
        SpriteRenderer* renderer = static_cast<SpriteRenderer*>(go.QueryComponentExactTypeImplementation(kClassIDSpriteRenderer));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
        renderer->SetSprite(PPtr<Sprite>(s));
        return renderer;
    }
    // Defined below the class, after the two query functions it installs.
    static void SetActiveColorSpaceForTests(int space);

    Texture2D* texture = nullptr;
    Sprite* sprite = nullptr;
    Material* material = nullptr;
    std::vector<GameObject*> objects;
    std::vector<Object*> assets;
};

// The answer SpriteTestColorSpace gives; SetActiveColorSpaceForTests sets it. With a negative
// value the queries are removed, so the number is not handed out.
int gSpriteTestColorSpace = 0;
bool SpriteTestColorSpace(int& space)
{
    space = gSpriteTestColorSpace;
    return true;
}
bool SpriteTestLinearSupported() { return true; }

// space < 0: no colour space queries (as before the test).
void SpriteRendererTest::SetActiveColorSpaceForTests(int space)
{
    gSpriteTestColorSpace = space;
    if (space < 0)
        SetColorSpaceQueries(nullptr, nullptr);
    else
        SetColorSpaceQueries(SpriteTestColorSpace, SpriteTestLinearSupported);
}

// One sprite's vertex as the format without normals and tangents holds it.
struct PlainSpriteVertex
{
    Vector3f position;
    uint8_t color[4];
    Vector2f uv;
};
static_assert(sizeof(PlainSpriteVertex) == 24, "sprite format 0");
}  // namespace

TEST(SpriteDrawPlan, CallsAndBatchesFollowTheLimits)
{
    struct PlanCase
    {
        const char* name;
        std::vector<uint32_t> counts;
        std::vector<uint32_t> callSprites;   // sprites per call
        std::vector<uint32_t> callVertices;  // vertices per call
        std::vector<uint32_t> firstCallBatches;  // sprites of each batch of the first call (empty: not checked)
        uint32_t firstCallBatchCount;
    };
    auto repeat = [](uint32_t n, uint32_t value) { return std::vector<uint32_t>(n, value); };
    // Traced through the plan: the first two fours share a call of 8 vertices, as the empty entry
    // between them does not split it. 40000 gets a call of its own. The last two fours share a
    // call across the skipped 70000, since 16-bit indices reach 65536 vertices at most.
    std::vector<uint32_t> mixed = {4, 0, 4, 40000, 4, 70000, 4};
    const PlanCase cases[] = {
        {"100 x 4", repeat(100, 4), {100}, {400}, {64, 36}, 2},
        {"9000 x 4", repeat(9000, 4), {8129, 871}, {32516, 3484}, {}, 128},
        {"9000 x 6", repeat(9000, 6), {5461, 3539}, {32766, 21234}, {}, 86},
        // Nodes without vertices are passed over; a sprite over the call limit is drawn alone, one
        // past 16-bit indices is skipped; the loop always moves on.
        {"mixed", mixed, {2, 1, 2}, {8, 40000, 8}, {2}, 1},
    };
    for (const PlanCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpriteDrawPlan plan;
        PlanSpriteDraws(c.counts.data(), uint32_t(c.counts.size()), plan);
        // Has to stop the test on a mismatch, because the loop below indexes both lists with the
        // same k.
        ASSERT_EQ(c.callSprites.size(), plan.calls.size());
        for (size_t k = 0; k < plan.calls.size(); ++k)
        {
            uint32_t sprites = 0;
            // The batches of all calls lie in one array, and a call names its share by first batch
            // and count. Summing the entries of that share gives the sprites of the call.
            for (uint32_t b = plan.calls[k].firstBatch; b < plan.calls[k].firstBatch + plan.calls[k].batchCount; ++b)
                sprites += plan.batches[b].entryCount;
            EXPECT_EQ(c.callSprites[k], sprites) << "call " << k;
            EXPECT_EQ(c.callVertices[k], plan.calls[k].vertexCount) << "call " << k;
        }
        EXPECT_EQ(c.firstCallBatchCount, plan.calls[0].batchCount);
        for (size_t b = 0; b < c.firstCallBatches.size(); ++b)
            EXPECT_EQ(c.firstCallBatches[b], plan.batches[b].entryCount) << "batch " << b;
    }
    // The 128th batch of the 9000 x 4 run holds one sprite; batches start where the previous ended.
    SpriteDrawPlan plan;
    const std::vector<uint32_t> fours(9000, 4);
    PlanSpriteDraws(fours.data(), 9000, plan);
    EXPECT_EQ(1u, plan.batches[127].entryCount);
    // A full batch of fours has 64 x 4 = 256 vertices, so the last batch of the first call starts
    // at 32512. Batch 128 opens the second call and starts at 0 again: start vertices count from
    // the beginning of their call, not of the plan.
    EXPECT_EQ(127u * 256u, plan.batches[127].startVertex);
    EXPECT_EQ(0u, plan.batches[128].startVertex);
}

TEST_F(SpriteRendererTest, VertexColourInBothColourSpaces)
{
    struct ColourCase
    {
        int space;
        ColorRGBAf color;
        ColorRGBA32 bytes;
    };
    // In linear space 0.5 is converted from sRGB to about 0.214, which is byte 55; in gamma space
    // it is just rounded to 128. The third case shows the clamp: 2.0 gives 255 and -1.0 gives 0,
    // while alpha 0.5 gives 128 even in linear space.
    const ColourCase cases[] = {
        {kLinearColorSpace, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), ColorRGBA32(55, 55, 55, 255)},
        {kGammaColorSpace, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), ColorRGBA32(128, 128, 128, 255)},
        {kLinearColorSpace, ColorRGBAf(2.0f, -1.0f, 1.0f, 0.5f), ColorRGBA32(255, 0, 255, 128)},  // alpha stays as it is
    };
    for (const ColourCase& c : cases)
    {
        // Must come before the conversion, which depends on the active colour space and does not
        // take it as an argument.
        SetActiveColorSpaceForTests(c.space);
        const ColorRGBA32 bytes = ConvertToDeviceVertexColor(c.color);
        EXPECT_EQ(c.bytes.r, bytes.r);
        EXPECT_EQ(c.bytes.g, bytes.g);
        EXPECT_EQ(c.bytes.b, bytes.b);
        EXPECT_EQ(c.bytes.a, bytes.a);
    }
}

TEST_F(SpriteRendererTest, BoundsFollowFlipsAndTheTransform)
{
    // A 32 x 32 sprite at 32 pixels a unit with its pivot on the left edge: x from 0 to 1.
    Sprite* left = NewSprite(Rectf(0, 0, 32, 32), Vector2f(0.0f, 0.5f));
    SpriteRenderer* renderer = Add(left, Vector3f(10, 0, 0));
    EXPECT_EQ(Vector3f(0.5f, 0, 0), renderer->GetSpriteBounds().GetCenter());
    // This call also fills the cache that the flip below has to get past.
    EXPECT_NEAR(10.5f, renderer->GetWorldAABB().GetCenter().x, 1e-5f);  // cached, nothing dirty now
    // The flip alone mirrors the cached local and world boxes, with nobody marking them changed.
    renderer->SetFlipX(true);
    // The mirror is about the pivot, not the middle of the sprite: 0 to 1 becomes -1 to 0, so the
    // local centre moves to -0.5 and the world centre from 10.5 to 9.5.
    EXPECT_EQ(Vector3f(-0.5f, 0, 0), renderer->GetSpriteBounds().GetCenter());
    EXPECT_EQ(Vector3f(-0.5f, 0, 0), renderer->GetLocalAABB().GetCenter());
    const AABB& world = renderer->GetWorldAABB();
    EXPECT_NEAR(9.5f, world.GetCenter().x, 1e-5f);
    EXPECT_NEAR(0.5f, world.GetExtent().x, 1e-5f);
    // The quad is flat, yet its box is expected to reach 0.1 to either side in z.
    EXPECT_NEAR(0.1f, world.GetExtent().z, 1e-5f);
    // A flip along Y mirrors a bottom pivot the same way; setting a flag to its value changes nothing.
    Sprite* bottom = NewSprite(Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.0f));
    SpriteRenderer* upright = Add(bottom, Vector3f(0, 3, 0));
    // Besides checking the box, this brings the transform information up to date; the next check
    // could not show that an unchanged flag leaves it clean if it were still dirty from the
    // set-up.
    EXPECT_NEAR(3.5f, upright->GetWorldAABB().GetCenter().y, 1e-5f);
    upright->SetFlipY(false);
    EXPECT_FALSE(upright->NeedsToUpdateTransformInfo());
    upright->SetFlipY(true);
    EXPECT_TRUE(upright->NeedsToUpdateTransformInfo());
    // The sprite spans 0 to 1 above its pivot at y = 3, and -1 to 0 once flipped, so the centre
    // goes from 3.5 to 2.5 and back.
    EXPECT_NEAR(2.5f, upright->GetWorldAABB().GetCenter().y, 1e-5f);
    upright->SetFlipY(false);
    EXPECT_NEAR(3.5f, upright->GetWorldAABB().GetCenter().y, 1e-5f);
    // A mirroring transform: the sprite's transform type never has the mirror bit.
    renderer->GetGameObject().QueryComponentTransform()->SetLocalScale(Vector3f(-1, 1, 1));
    // The renderer still has its x flip from above, so this covers the flip and the negative scale
    // together; the mask keeps the three lowest bits of the type.
    EXPECT_EQ(2u, renderer->GetTransformInfo().transformType & 7u);
}

TEST_F(SpriteRendererTest, TwoMaterialsWarnAndAddNoNode)
{
    SpriteRenderer* renderer = Add(sprite);
    RenderNodeQueue queue(kMemTempJobAlloc);
    queue.Resize(1);
    PerThreadPageAllocator allocator(queue.GetPageAllocator());
    DeprecatedSourceData source{renderer, 0.0f, 0, &allocator};
    // With one material the same renderer gets its node, so the refusal below comes from the
    // second material alone.
    ASSERT_EQ(0u, renderer->AddAsRenderNode(queue, source));
    queue.ReleaseNodes();
    renderer->SetMaterialCount(2);
    RenderNodeQueue second(kMemTempJobAlloc);
    second.Resize(1);
    PerThreadPageAllocator secondAllocator(second.GetPageAllocator());
    DeprecatedSourceData again{renderer, 0.0f, 0, &secondAllocator};
    // Cleared so that the count below covers this one attempt.
    SpriteLog().clear();
    // All bits set is the answer for "no node added"; otherwise the index of the node comes back.
    EXPECT_EQ(0xFFFFFFFFu, renderer->AddAsRenderNode(second, again));
    EXPECT_EQ(1u, SpriteLogCount("Sprite has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
                                 "SpriteRenderer's material list."));
    // The refused renderer left its slot unfilled, so the queue is shrunk to nothing where the
    // first one released its nodes.
    second.Resize(0);
}

TEST_F(SpriteRendererTest, ADestroyedSpriteStopsTheRendererAndAnotherOneRestartsIt)
{
    Sprite* doomed = NewSprite(Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f));
    SpriteRenderer* renderer = Add(doomed);
    EXPECT_EQ(doomed, renderer->GetCachedSprite());
    // A node keeps its geometry alive past the sprite.
    RenderNodeQueue queue(kMemTempJobAlloc);
    queue.Resize(1);
    PerThreadPageAllocator allocator(queue.GetPageAllocator());
    DeprecatedSourceData source{renderer, 0.0f, 0, &allocator};
    ASSERT_EQ(0u, renderer->AddAsRenderNode(queue, source));
    const SpriteRenderNodeData* data = static_cast<const SpriteRenderNodeData*>(queue.GetNode(0).drawData);
    ASSERT_NE(nullptr, data->geometry);
    // One reference belongs to the sprite and one to the node. After the sprite is destroyed the
    // node's is left, and the four vertices can still be read.
    EXPECT_EQ(2, data->geometry->GetRefCount());
    // Taken off the fixture's list first, or TearDown would destroy the sprite a second time.
    assets.erase(std::find(assets.begin(), assets.end(), doomed));
    DestroySingleObject(doomed);
    EXPECT_EQ(nullptr, renderer->GetCachedSprite());
    EXPECT_EQ(1, data->geometry->GetRefCount());
    EXPECT_EQ(4u, data->geometry->vertices.size());
    // Drops the node's reference to the geometry, so data must not be used after this.
    queue.ReleaseNodes();

    RenderNodeQueue second(kMemTempJobAlloc);
    second.Resize(1);
    PerThreadPageAllocator secondAllocator(second.GetPageAllocator());
    DeprecatedSourceData again{renderer, 0.0f, 0, &secondAllocator};
    SpriteLog().clear();
    // Without a sprite the renderer is passed over quietly: no node and, unlike the case of two
    // materials, no message.
    EXPECT_EQ(0xFFFFFFFFu, renderer->AddAsRenderNode(second, again));
    EXPECT_TRUE(SpriteLog().empty());
    renderer->SetSprite(PPtr<Sprite>(sprite));
    // The same source and slot can be used again, because the refused attempt did not take the
    // slot.
    EXPECT_EQ(0u, renderer->AddAsRenderNode(second, again));
    second.ReleaseNodes();
}

TEST_F(SpriteRendererTest, AlphaTextureTurnsTheExternalAlphaKeywordOnAndOff)
{
    Texture2D* alpha = NewObject<Texture2D>();
    alpha->Reset();
    alpha->InitTexture(64, 32, kTexFormatAlpha8, 0, 1, -1, 0);
    assets.push_back(alpha);
    Sprite* withAlpha = NewSprite(Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f));
    // Set before Add, so that the renderer already finds the alpha texture when it is given the
    // sprite.
    withAlpha->GetRenderData().alphaTexture = alpha;
    SpriteRenderer* renderer = Add(withAlpha);
    // The keyword is on the material itself, so other renderers that share the material would see
    // it too.
    EXPECT_TRUE(material->IsKeywordEnabled("ETC1_EXTERNAL_ALPHA"));
    const ShaderPropertySheet* sheet = renderer->GetCustomProperties();
    ASSERT_NE(nullptr, sheet);
    // FindProperty gives a position in the sheet, so 0 already counts as found.
    EXPECT_GE(sheet->FindProperty(Tinctor::FastPropertyName("_AlphaTex"), kShaderPropTexture), 0);
    EXPECT_GE(sheet->FindProperty(Tinctor::FastPropertyName("_MainTex"), kShaderPropTexture), 0);
    renderer->SetSprite(PPtr<Sprite>(sprite));
    EXPECT_FALSE(material->IsKeywordEnabled("ETC1_EXTERNAL_ALPHA"));
}

TEST_F(SpriteRendererTest, MergedDrawWritesWorldVerticesWithFlipsColoursAndIndices)
{
    SpriteRecordingDevice device;
    const bool ownJobs = !JobSystemExists();
    if (ownJobs)
        CreateJobSystem("Sprite Jobs", "Sprite Worker", 2);
    // In gamma space the tint reaches the vertices as plain bytes, without the sRGB conversion.
    SetActiveColorSpaceForTests(kGammaColorSpace);
    // 70 sprites along x: two batches (64 + 6) in one call of 280 vertices; every third one is
    // flipped in x and tinted red.
    std::vector<SpriteRenderer*> renderers;
    for (int i = 0; i < 70; ++i)
    {
        SpriteRenderer* r = Add(sprite, Vector3f(float(i) * 2.0f, 0, 0));
        if (i % 3 == 0)
        {
            r->SetFlipX(true);
            r->SetColor(ColorRGBAf(1, 0, 0, 1));
        }
        renderers.push_back(r);
    }
    RenderNodeQueue queue(kMemTempJobAlloc);
    queue.Resize(uint32_t(renderers.size()));
    PerThreadPageAllocator allocator(queue.GetPageAllocator());
    std::vector<BatchInstanceData> instances;
    for (uint32_t i = 0; i < renderers.size(); ++i)
    {
        // Brings the transform information up to date after the position and flip were set, before
        // the node is made from it.
        renderers[i]->GetTransformInfo();
        DeprecatedSourceData source{renderers[i], 0.0f, i, &allocator};
        ASSERT_EQ(i, renderers[i]->AddAsRenderNode(queue, source));
        instances.push_back({i, 0});
    }
    // Neither normals nor tangents are bound, so the draw should pick the 24-byte vertex format
    // that PlainSpriteVertex describes.
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 2);
    channels.Bind(kShaderChannelTexCoord0, 3);
    queue.GetNode(0).drawMultiple(queue, RenderMultipleData{instances.data(), (uint32_t)instances.size(), 1, nullptr}, &channels);
    // One entry means the jobs were scheduled once, for one call; its value 2 is one job for each
    // batch.
    ASSERT_EQ(std::vector<uint32_t>({2}), device.scheduledJobs);
    ASSERT_EQ(1u, device.VBO().draws.size());
    EXPECT_TRUE(device.VBO().draws[0].ranged);
    EXPECT_EQ(280u, device.VBO().draws[0].vertexCount);
    // Four vertices and six indices a sprite: 70 x 4 = 280 and 70 x 6 = 420.
    EXPECT_EQ(420u, device.VBO().draws[0].indexCount);
    const SpriteCapturingVBO::Chunk& chunk = *device.VBO().chunks[device.VBO().draws[0].chunk];
    // Checked before the cast below, which would misread the bytes with another vertex size.
    ASSERT_EQ(24u, chunk.stride);
    const PlainSpriteVertex* v = reinterpret_cast<const PlainSpriteVertex*>(chunk.vertices.data());
    // The sprite's quad: (-0.5, 0.5), (0.5, 0.5), (-0.5, -0.5), (0.5, -0.5); uv x 0 or 0.5 (a 32-pixel
    // rectangle of a 64-pixel texture).
    for (int i = 0; i < 70; ++i)
    {
        SCOPED_TRACE(i);
        const bool flipped = i % 3 == 0;
        // Sprites are written in the order of the instances, four vertices each, so sprite i
        // begins at vertex 4i, across the batch border as well.
        const PlainSpriteVertex& first = v[i * 4];
        // Vertex 0 is the top left corner. Sprite 1 has it at 2 - 0.5 = 1.5; sprite 3 is flipped
        // and has it at 6 + 0.5 = 6.5. The u below stays 0 in both cases, and that is what mirrors
        // the image.
        EXPECT_FLOAT_EQ(float(i) * 2.0f + (flipped ? 0.5f : -0.5f), first.position.x);
        EXPECT_FLOAT_EQ(0.5f, first.position.y);
        EXPECT_FLOAT_EQ(0.0f, first.uv.x);
        EXPECT_FLOAT_EQ(1.0f, first.uv.y);
        // Green tells the tint apart: red sprites have 0 there and white ones 255, while red and
        // alpha are 255 for both.
        EXPECT_EQ(flipped ? 0 : 255, first.color[1]);
        EXPECT_EQ(255, first.color[0]);
        EXPECT_EQ(255, first.color[3]);
        const uint16_t expected[6] = {0, 1, 2, 2, 1, 3};
        // Indices count from the start of the call, not of the batch: sprite 64, the first of the
        // second batch, starts at 256, and sprite 69 uses 276 to 279. A flipped sprite keeps the
        // same index order.
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(uint16_t(expected[k] + i * 4), chunk.indices[size_t(i * 6 + k)]);
    }
    // The nodes are released while the job system still exists.
    queue.ReleaseNodes();
    if (ownJobs)
        DestroyJobSystem();
}
