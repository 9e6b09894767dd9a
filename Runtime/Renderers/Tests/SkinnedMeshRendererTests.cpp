/*
 * These tests drive the skinned mesh renderer from construction through stored bytes, blend-shape
 * weights, visibility, bounds and the per-frame skinning passes to baking and curve binding. Most
 * of them build the same small strip with two bones through the fixture's Make, change a bone or a
 * weight, and compare the result with values the test works out by itself. Where vertex buffers
 * matter, a fake graphics device is installed before the objects are made, and it keeps the bytes
 * written to a buffer so they can be read back as floats. Skinning on the frame pass runs as
 * geometry jobs, so those tests end the device's job frame before they read. The last test
 * compares the buffers with the output of an external Python model instead of the closed formula
 * used earlier.
 */
#include "Renderers/SkinnedMeshRenderer.h"

#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Log/Log.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GeometryJobs.h"
#include "Meshes/Mesh.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Culling/RendererScene.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "TestDevices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
dynamic_array<uint8_t> SkinGolden(const char* name) { return storedobject::ReadGolden("Runtime/Renderers/Tests/Data/", name); }

// The return value is what the reader reports at the end of the read. A caller compares it with
// the size of the input, which shows that the object's layout used up the stored bytes exactly,
// with none left over.
size_t SkinReadStreamed(const dynamic_array<uint8_t>& bytes, Object& object)
{
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    return reader.GetCachedReader().EndRead();
}

// Runs the same transfer as SkinReadStreamed in the other direction, so a read followed by this
// write can be compared byte for byte. The bytes are copied out of the temporary-memory array
// before it goes away.
std::vector<uint8_t> SkinWrite(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    object.VirtualRedirectTransfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Captures the logged messages while it lives.
std::vector<std::string>* gSkinLog = nullptr;
// The listener is a plain function and cannot carry state, so it reaches the test's vector through
// the global. With the global null it drops the message. Tests set the global before they install
// the listener and clear it after they remove it, because the vector is a local of the test.
void CaptureSkinLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gSkinLog != nullptr)
        gSkinLog->push_back(message.c_str());
}

// A strip of three columns of two vertices (x = 0, 1, 2; y = 0, 1) with two triangles a cell. The
// left column follows bone 0, the right one bone 1, the middle one both by half.
const float kStripX[3] = {0.0f, 1.0f, 2.0f};

// Vertices are laid out column by column, so vertex v has column v / 2 and row v % 2;
// ExpectedStrip and ModelStrips rely on this order. Failures here are EXPECTs, since a function
// that returns a value cannot use ASSERT. The caller has to destroy the mesh.
Mesh* NewSkinnedStrip(int blendShapeChannels)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->Reset();
    std::vector<Vector3f> vertices;
    for (float x : kStripX)
    {
        vertices.push_back(Vector3f(x, 0, 0));
        vertices.push_back(Vector3f(x, 1, 0));
    }
    mesh->SetVertices(vertices.data(), vertices.size());
    // The first cell uses vertices 0 to 3 and the second 2 to 5, so the middle column, vertices 2
    // and 3, is shared by both cells.
    const uint32_t indices[12] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
    EXPECT_TRUE(mesh->SetIndices(indices, 12, 0, kPrimitiveTriangles));
    std::vector<BoneInfluence> weights(6);
    for (int v = 0; v < 6; ++v)
    {
        const int column = v / 2;
        BoneInfluence& w = weights[size_t(v)];
        // Vertex 1 is in column 0 and gets weights 1 and 0, vertex 3 in column 1 gets 0.5 and 0.5,
        // vertex 4 in column 2 gets 0 and 1. The second weight is the remainder, so the sum stays
        // 1.
        w.weight[0] = column == 0 ? 1.0f : (column == 1 ? 0.5f : 0.0f);
        w.weight[1] = 1.0f - w.weight[0];
        w.weight[2] = w.weight[3] = 0.0f;
        // Both bone indices are written for all six vertices, even where one of the weights is 0.
        // A mesh with fewer than two bind poses is therefore out of range from the first vertex
        // on.
        w.boneIndex[0] = 0;
        w.boneIndex[1] = 1;
        w.boneIndex[2] = w.boneIndex[3] = 0;
    }
    EXPECT_TRUE(mesh->SetBoneWeights(weights.data(), weights.size()));
    // Bone 0 at the origin, bone 1 at x = 1.
    Matrix4x4f bindposes[2];
    bindposes[0].SetIdentity();
    // This is the inverse of bone 1's rest place, which Make sets to x = 1. At 0 degrees the
    // bone's matrix times this one is the identity, so the strip keeps its shape at rest.
    bindposes[1].SetTranslate(Vector3f(-1, 0, 0));
    mesh->SetBindposes(bindposes, 2);
    for (int c = 0; c < blendShapeChannels; ++c)
    {
        // Channel c lifts vertex c by one in z.
        std::vector<Vector3f> deltas(6, Vector3f(0, 0, 0));
        // The modulo wraps the channels round the six vertices: with ten channels, channel 7 lifts
        // vertex 1 again.
        deltas[size_t(c % 6)] = Vector3f(0, 0, 1);
        const std::string name = "shape" + std::to_string(c);
        const char* error = nullptr;
        // The frame weight is 100, so a renderer weight of 50 applies half the delta, a lift of
        // 0.5.
        EXPECT_TRUE(mesh->AddBlendShapeFrame(name.c_str(), 100.0f, deltas.data(), nullptr, nullptr, deltas.size(), &error));
    }
    // This comes after the vertices, indices, weights, bind poses and shapes are in place, so that
    // the mesh is set up from its complete data.
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    return mesh;
}

// A plain bundle of raw pointers that owns nothing. The fixture's lists hold what TearDown
// destroys, so a copy of this struct is good until then.
struct SkinnedObject
{
    GameObject* go;
    SkinnedMeshRenderer* renderer;
    Transform* bones[2];
};

// Keeps the last data and the number of uploads of every buffer (the mesh's own and the skinned).
class SkinTestDevice : public BaseTestDevice
{
public:
    GfxBuffer* CreateIndexBuffer() override { return new TestBuffer(kGfxBufferIndex); }
    // A buffer made again without data is no upload; its mode is kept.
    void UpdateBuffer(GfxBuffer* buffer, int, int mode, uint64_t size, const void* data, uint32_t) override
    {
        // The size is recorded even when no data comes, so a test can check the size of a buffer
        // that is filled later by a mapped write.
        buffer->size = size;
        modes[buffer] = mode;
        if (data == nullptr)
            return;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        uploads[buffer].assign(bytes, bytes + size);
        ++uploadCounts[buffer];
    }
    // Mapped writes land in the buffer's bytes when the write ends (the geometry job's end).
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override
    {
        std::vector<uint8_t>& bytes = mapped[buffer];
        // The bytes start as zeros, so anything a job leaves unwritten reads as 0 and not as
        // remains of the previous frame. The returned pointer stays good while other buffers are
        // mapped, because a std::map does not move its values when entries are added; a second
        // write to the same buffer may invalidate it.
        bytes.assign(size_t(offset + size), 0);
        return bytes.data() + offset;
    }
    void EndBufferWrite(GfxBuffer* buffer, uint64_t written) override
    {
        const std::vector<uint8_t>& bytes = mapped[buffer];
        // The minimum keeps the copy inside the mapped bytes if the reported count is larger.
        // Until this call the written data cannot be seen through Floats.
        uploads[buffer].assign(bytes.begin(), bytes.begin() + std::min<size_t>(size_t(written), bytes.size()));
        ++uploadCounts[buffer];
    }
    void ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* instructions, uint32_t count) override
    {
        // The count is noted first and the call is then passed on to the base GfxDevice, so the
        // jobs still run and fill the mapped buffers. One entry in the list stands for one
        // scheduling, whatever its number of instructions.
        schedulings.push_back(count);
        GfxDevice::ScheduleGeometryJobs(function, instructions, count);
    }
    // A null buffer counts as 0, and so does a buffer that was never uploaded, since the map's
    // lookup adds a zero entry for it.
    int UploadCount(GfxBuffer* buffer) { return buffer != nullptr ? uploadCounts[buffer] : 0; }
    std::map<GfxBuffer*, std::vector<uint8_t> > mapped;
    std::map<GfxBuffer*, int> modes;
    std::vector<uint32_t> schedulings;  // instructions per ScheduleGeometryJobs call
    // Reads the last upload as tightly packed floats. Bytes beyond the last whole float are
    // dropped, and a buffer without uploads gives an empty vector, which makes the size checks in
    // the tests fail before any element is read.
    std::vector<float> Floats(GfxBuffer* buffer)
    {
        const std::vector<uint8_t>& bytes = uploads[buffer];
        std::vector<float> floats(bytes.size() / sizeof(float));
        std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
        return floats;
    }
    std::map<GfxBuffer*, std::vector<uint8_t> > uploads;
    std::map<GfxBuffer*, int> uploadCounts;
};

// Holds the renderer scene around each test and owns what the test makes. A test has to put
// objects it creates outside Make into `made` or `meshes` itself, as the baking test does.
class SkinnedMeshRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateRendererScene();
        Renderer::UpdateAllRenderersInternal(true);
    }
    void TearDown() override
    {
        // Renderers go before the meshes they point to, and both go before the scene. The update
        // after the loops lets the renderer system take in the removals while the scene still
        // exists.
        for (GameObject* go : made)
            DestroyObjectHighLevel(go);
        for (Mesh* mesh : meshes)
            DestroySingleObject(mesh);
        Renderer::UpdateAllRenderersInternal(true);
        DestroyRendererScene();
        // Both device pointers are cleared before the device is freed, so neither is left pointing
        // at a dead object. Tests without a test device pass through here too, where the reset
        // does nothing.
        SetMainGfxDevice(nullptr);
        SetGfxDeviceForCurrentThread(nullptr);
        device.reset();
    }
    // The device the test's objects make their buffers on, as the main device. It outlives them, as
    // the player's device outlives the scene: TearDown destroys the objects, then the device.
    SkinTestDevice& UseTestDevice()
    {
        // Tests call this before Make, because the strip is set up inside Make and its buffers
        // should come from this device.
        device = std::make_unique<SkinTestDevice>();
        SetMainGfxDevice(device.get());
        SetGfxDeviceForCurrentThread(device.get());
        return *device;
    }
    // A renderer at `position` with the strip and two bones: bone 0 at the origin, bone 1 its child
    // at x = 1 turned by `degrees` about z.
    SkinnedObject Make(const Vector3f& position, float degrees, int blendShapeChannels = 0)
    {
        SkinnedObject o;
        o.go = &CreateGameObject("Skinned", "SkinnedMeshRenderer", nullptr);
        // The cast is unchecked, so it relies on the lookup by exact class ID to give a component
        // of this type.
        o.renderer = static_cast<SkinnedMeshRenderer*>(o.go->QueryComponentExactTypeImplementation(kClassIDSkinnedMeshRenderer));
        o.go->QueryComponentTransform()->SetPosition(position);
        GameObject& b0 = CreateGameObject("Bone0", "Transform", nullptr);
        GameObject& b1 = CreateGameObject("Bone1", "Transform", nullptr);
        o.bones[0] = b0.QueryComponentTransform();
        o.bones[1] = b1.QueryComponentTransform();
        // The parent is set before the local position and angles, so those values are measured
        // from bone 0 and remain as given.
        o.bones[1]->SetParent(o.bones[0]);
        o.bones[1]->SetLocalPosition(Vector3f(1, 0, 0));
        o.bones[1]->SetLocalEulerAngles(Vector3f(0, 0, degrees));
        made.push_back(o.go);
        // Bone 1 is left out of the list, being a child of bone 0, which is in it.
        made.push_back(&b0);
        Mesh* mesh = NewSkinnedStrip(blendShapeChannels);
        meshes.push_back(mesh);
        dynamic_array<PPtr<Transform> > bones;
        // The order of this array must match the mesh's bone indices and bind poses: entry 0 goes
        // with the identity pose, entry 1 with the pose moved by -1.
        bones.push_back(PPtr<Transform>(o.bones[0]));
        bones.push_back(PPtr<Transform>(o.bones[1]));
        o.renderer->Setup(mesh, bones);
        o.renderer->SetQuality(2);
        return o;
    }
    std::vector<GameObject*> made;
    std::vector<Mesh*> meshes;
    std::unique_ptr<SkinTestDevice> device;
};

// The strip as the test itself skins it: a vertex of bone 1 turns by `degrees` about (1, 0), the
// middle column takes half of each, then the renderer's offset is taken away (its own space).
std::vector<float> ExpectedStrip(const Vector3f& rendererPosition, float degrees, const std::vector<float>& lift = {})
{
    const double a = degrees * 3.14159265358979323846 / 180.0;
    std::vector<float> out;
    for (int v = 0; v < 6; ++v)
    {
        const double x = kStripX[v / 2], y = v % 2;
        // The lift may be shorter than six entries or empty; missing ones count as 0. It passes
        // straight to z, since a turn about the z axis leaves z alone.
        const double z = v < int(lift.size()) ? lift[size_t(v)] : 0.0;
        const double w0 = v / 2 == 0 ? 1.0 : (v / 2 == 1 ? 0.5 : 0.0);
        // At 90 degrees vertex 5, at (2, 1), gives bx = 1 + 0 - 1 = 0 and by = 1 + 0 = 1, so it
        // lands on (0, 1).
        const double bx = 1.0 + std::cos(a) * (x - 1.0) - std::sin(a) * y;
        const double by = std::sin(a) * (x - 1.0) + std::cos(a) * y;
        // At 90 degrees vertex 3, at (1, 1), goes to (0, 0) by bone 1 and stays at (1, 1) by bone
        // 0; half of each is (0.5, 0.5), before the offset is taken away. Subtracting the position
        // is enough only for a renderer without rotation or scale; ModelStrips covers the rotated
        // case.
        out.push_back(float(w0 * x + (1 - w0) * bx - rendererPosition.x));
        out.push_back(float(w0 * y + (1 - w0) * by - rendererPosition.y));
        out.push_back(float(z - rendererPosition.z));
    }
    return out;
}

}  // namespace

// The values are read after Make has run Setup and set the quality, so the quality is not checked
// as a default here. Without a root bone the renderer's own transform acts as the root; once one
// is set, that bone takes over.
TEST_F(SkinnedMeshRendererTest, ConstructedWithTheDocumentedTypeAndDefaults)
{
    SkinnedObject o = Make(Vector3f(0, 0, 0), 0);
    SkinnedMeshRenderer& r = *o.renderer;
    EXPECT_EQ(137, r.GetClassID());
    EXPECT_EQ(kRendererSkinnedMesh, r.GetRendererType());
    EXPECT_FALSE(r.GetUpdateWhenOffscreen());
    EXPECT_TRUE(r.GetSkinnedMeshMotionVectors());
    EXPECT_EQ(2, r.GetBindposeCount());
    EXPECT_EQ(2, r.GetBoneCount());
    EXPECT_FALSE(r.IsOptimized());
    EXPECT_EQ(&r.GetActualRootBone(), o.go->QueryComponentTransform());
    r.SetRootBone(PPtr<Transform>(o.bones[1]));
    EXPECT_EQ(&r.GetActualRootBone(), o.bones[1]);
    EXPECT_TRUE(r.ShouldRecalculateBoundingVolumeEveryFrame());
}

// Reads a stored file into a live renderer, checks the fields, then writes the renderer again and
// expects the same bytes. The pair catches both a wrong field order and a field that is read but
// not written back.
TEST_F(SkinnedMeshRendererTest, StoredLayoutMatchesTheIndependentWriter)
{
    SkinnedObject o = Make(Vector3f(0, 0, 0), 0);
    SkinnedMeshRenderer& r = *o.renderer;
    // The ID is kept because the game object link is taken off below and has to be put back at the
    // end.
    const int gameObject = r.GetGameObjectInstanceID();
    const dynamic_array<uint8_t> golden = SkinGolden("skinnedmeshrenderer_le.bin");
    EXPECT_EQ(golden.size(), SkinReadStreamed(golden, r));
    EXPECT_EQ(2, r.GetQuality());
    EXPECT_TRUE(r.GetUpdateWhenOffscreen());
    EXPECT_FALSE(r.GetSkinnedMeshMotionVectors());
    EXPECT_EQ(3, r.GetBoneCount());
    EXPECT_EQ((std::vector<float>{0.25f, 0.0f, 75.5f}),
              std::vector<float>(r.GetBlendShapeWeights().begin(), r.GetBlendShapeWeights().end()));
    EXPECT_EQ(Vector3f(1.5f, -2.0f, 0.5f), r.GetStoredAABB().GetCenter());
    EXPECT_EQ(Vector3f(3.0f, 4.0f, 0.125f), r.GetStoredAABB().GetExtent());
    EXPECT_FALSE(r.IsAABBDirty());
    EXPECT_EQ(3, r.GetSortingOrder());
    // With the link removed, the reference to this test's own object cannot enter the written
    // bytes, which are compared with a file that knows nothing of it.
    r.SetGameObjectInternal(nullptr);
    const std::vector<uint8_t> written = SkinWrite(r);
    EXPECT_EQ(std::vector<uint8_t>(golden.begin(), golden.end()), written);
    // The link is restored so that TearDown destroys a game object and a renderer that still
    // belong together.
    r.SetGameObjectInternal(static_cast<GameObject*>(Object::IDToPointer(gameObject)));
}

TEST_F(SkinnedMeshRendererTest, BlendShapeWeightsGrowOnlyWithinTheChannels)
{
    SkinnedObject o = Make(Vector3f(0, 0, 0), 0, 10);
    SkinnedMeshRenderer& r = *o.renderer;
    ASSERT_EQ(10u, r.GetCachedBlendShapeCount());
    std::vector<std::string> log;
    gSkinLog = &log;
    SetLogMessageListener(CaptureSkinLog);
    // The weight array grows to the full channel count at once, 10 entries and not 6, and the
    // entries not set are 0.
    r.SetBlendShapeWeight(5, 40.0f);
    EXPECT_EQ(10u, r.GetBlendShapeWeights().size());
    EXPECT_EQ(40.0f, r.GetBlendShapeWeight(5));
    EXPECT_EQ(0.0f, r.GetBlendShapeWeight(4));
    // Index 10 is one past the last of ten channels. It must log a single message and leave the
    // array's size as it was.
    r.SetBlendShapeWeight(10, 1.0f);
    SetLogMessageListener(nullptr);
    gSkinLog = nullptr;
    ASSERT_EQ(1u, log.size());
    EXPECT_NE(std::string::npos, log[0].find("Array index (10) is out of bounds (size=10)"));
    EXPECT_EQ(10u, r.GetBlendShapeWeights().size());
    // Reading outside the range gives 0 on both sides. The listener is already gone, so the log
    // count above covers the setter alone.
    EXPECT_EQ(0.0f, r.GetBlendShapeWeight(10));
    EXPECT_EQ(0.0f, r.GetBlendShapeWeight(-1));

    // The valid count ends after the last weight above 0.0001.
    struct Case
    {
        std::vector<std::pair<int, float> > weights;
        int valid;
    };
    // In the second case 0.00005 is below the limit, so index 0 is the last that counts and the
    // result is 1. In the third, index 7 counts although everything before it is 0, which gives 8.
    const Case cases[] = {
        {{}, 0},
        {{{0, 0.5f}, {1, 0.0f}, {2, 0.00005f}}, 1},
        {{{0, 0.0f}, {7, 3.0f}}, 8},
        {{{9, 0.0002f}}, 10},
    };
    for (const Case& c : cases)
    {
        // The renderer keeps its weights from case to case, so they are set back to 0 first;
        // otherwise index 7 of the third case could hide a wrong answer in a later one.
        for (int i = 0; i < 10; ++i)
            r.SetBlendShapeWeight(i, 0.0f);
        for (const auto& w : c.weights)
            r.SetBlendShapeWeight(w.first, w.second);
        EXPECT_EQ(c.valid, r.GetValidBlendShapeWeightCount());
    }
}

// Walks one renderer into the visible list, out by disabling, in again by enabling, and out by
// becoming invisible. The list is static and shared by renderers, so the count is compared with
// the one taken at the start and not with 0.
TEST_F(SkinnedMeshRendererTest, VisibilityFeedsTheSkinningList)
{
    SkinnedObject o = Make(Vector3f(0, 0, 0), 0);
    SkinnedMeshRenderer& r = *o.renderer;
    const size_t before = SkinnedMeshRenderer::GetVisibleSkinnedMeshCount();
    EXPECT_FALSE(r.IsInVisibleSkinnedList());
    r.RendererBecameVisible();
    EXPECT_TRUE(r.IsInVisibleSkinnedList());
    EXPECT_TRUE(r.NeedsImmediateSkin());
    EXPECT_EQ(before + 1, SkinnedMeshRenderer::GetVisibleSkinnedMeshCount());
    // Disabled: out of the list while still visible; enabled again: back in.
    r.SetEnabled(false);
    r.UpdateVisibleSkinnedMeshQueue(true);
    EXPECT_FALSE(r.IsInVisibleSkinnedList());
    r.SetEnabled(true);
    r.UpdateVisibleSkinnedMeshQueue(true);
    EXPECT_TRUE(r.IsInVisibleSkinnedList());
    r.RendererBecameInvisible();
    EXPECT_FALSE(r.IsInVisibleSkinnedList());
    EXPECT_EQ(before, SkinnedMeshRenderer::GetVisibleSkinnedMeshCount());
}

// Checks three states in turn: bounds computed from the bones, bounds set by hand, and bounds that
// follow the bones again.
TEST_F(SkinnedMeshRendererTest, BoundsComeFromTheBonesInRootSpace)
{
    SkinnedObject o = Make(Vector3f(0.5f, 0, 0), 0);
    SkinnedMeshRenderer& r = *o.renderer;
    // At rest: the strip's box, seen from the renderer at x = 0.5.
    const AABB rest = r.GetSkinnedMeshLocalAABB();
    // The strip spans x 0 to 2 in the world, which is -0.5 to 1.5 seen from the renderer: centre
    // 0.5, extent 1.
    EXPECT_NEAR(0.5f, rest.GetCenter().x, 1e-5f);
    EXPECT_NEAR(0.5f, rest.GetCenter().y, 1e-5f);
    EXPECT_NEAR(1.0f, rest.GetExtent().x, 1e-5f);
    EXPECT_NEAR(0.5f, rest.GetExtent().y, 1e-5f);
    EXPECT_FALSE(r.IsAABBDirty());
    // Set bounds stay until the next set; with update-when-offscreen they follow the bones.
    r.SetLocalAABB(AABB(Vector3f(9, 9, 9), Vector3f(1, 1, 1)));
    o.bones[1]->SetLocalEulerAngles(Vector3f(0, 0, 90));
    // The bone was turned directly, so the renderer is told that its transforms changed. Even then
    // the bounds set by hand must hold while update-when-offscreen is off.
    r.SetTransformDirty();
    EXPECT_EQ(Vector3f(9, 9, 9), r.GetSkinnedMeshLocalAABB().GetCenter());
    r.SetUpdateWhenOffscreen(true);
    r.SetTransformDirty();
    const AABB bent = r.GetSkinnedMeshLocalAABB();
    // Bone 1 turned a quarter: its column now runs from (1, 0) up to (1, 1) and (0, 1); the box
    // spans x -0.5 .. 0.5 and y 0 .. 1 around the renderer's origin at x = 0.5.
    EXPECT_NEAR(0.0f, bent.GetCenter().x, 1e-4f);
    EXPECT_NEAR(0.5f, bent.GetExtent().x, 1e-4f);
    EXPECT_NEAR(0.5f, bent.GetCenter().y, 1e-4f);
    EXPECT_NEAR(0.5f, bent.GetExtent().y, 1e-4f);
}

// Three poses go through the real frame update, and the positions in the buffer must match
// ExpectedStrip. The steps check that an invisible renderer gets no buffer, that a visible one is
// written once, and that the cloth pass adds no second write.
TEST_F(SkinnedMeshRendererTest, TheFrameUpdateSkinsTheVisibleListIntoTheVertexBuffer)
{
    SkinTestDevice& device = UseTestDevice();
    const Vector3f position(0.5f, 0.25f, 0);
    const struct
    {
        float degrees;
        int channels;
    } cases[] = {{30.0f, 0}, {-75.0f, 0}, {45.0f, 6}};
    for (const auto& c : cases)
    {
        SkinnedObject o = Make(position, c.degrees, c.channels);
        SkinnedMeshRenderer& r = *o.renderer;
        std::vector<float> lift;
        if (c.channels > 0)
        {
            // Channel 3 at half its frame weight lifts vertex 3 by 0.5.
            r.SetBlendShapeWeight(3, 50.0f);
            lift = {0, 0, 0, 0.5f, 0, 0};
        }
        // Not visible: the frame's update leaves it alone.
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth);
        EXPECT_EQ(nullptr, r.GetSkinnedVertexBuffer());
        r.RendererBecameVisible();
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth);
        device.EndGeometryJobFrame();  // the skin job has written the mapped buffer
        GfxBuffer* skinned = r.GetSkinnedVertexBuffer();
        ASSERT_NE(nullptr, skinned);
        // One upload is expected although the buffer was also created, since creation without data
        // is not counted by the device.
        EXPECT_EQ(1, device.UploadCount(skinned));
        // Six vertices of three 4-byte floats make 72 bytes; the strip has positions but no
        // normals or tangents to skin.
        EXPECT_EQ(6u * 12u, skinned->size);
        const std::vector<float> got = device.Floats(skinned);
        const std::vector<float> want = ExpectedStrip(position, c.degrees, lift);
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(want[i], got[i], 1e-5f) << "degrees " << c.degrees << " float " << i;
        // The cloth pass has nobody (no cloth in this player).
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateCloth);
        EXPECT_EQ(1, device.UploadCount(skinned));
        // The object lives on until TearDown, so it leaves the visible list here; otherwise the
        // updates of the next case would skin it as well.
        r.RendererBecameInvisible();
    }
}

// A mesh made as a script makes one: a triangle with colours and two blend shapes (the order of the
// two and whether it was uploaded vary), baked at two weights: the baked positions are the base
// plus each shape's delta times its weight over the frame weight 100, the colours are the source's.
TEST_F(SkinnedMeshRendererTest, BakeMeshKeepsTheBlendShapesOfAMeshMadeInScript)
{
    struct Case
    {
        const char* name;
        bool coloursFirst;
        bool uploaded;
        bool bones;
    };
    const Case cases[] = {
        {"colours then shapes, never uploaded", true, false, false},
        {"colours then shapes, uploaded", true, true, false},
        {"shapes then colours, never uploaded", false, false, false},
        {"colours then shapes with bones, never uploaded", true, false, true},
    };
    const Vector3f base[3] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, 0.5f}};
    const Vector3f up[3] = {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}};
    const Vector3f side[3] = {{0, 0, 0}, {0.5f, 0, 0}, {0, 1, 1}};
    const ColorRGBA32 colours[3] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 128), ColorRGBA32(10, 20, 30, 40)};
    const float upWeight = 80.0f, sideWeight = 30.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = NewObject<Mesh>();
        mesh->Reset();
        meshes.push_back(mesh);
        mesh->SetVertices(base, 3);
        const uint32_t indices[3] = {0, 1, 2};
        ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles));
        const char* error = nullptr;
        // Colours are set either before or after the shapes, so that adding one kind of data is
        // shown not to disturb the other.
        if (c.coloursFirst)
            mesh->SetColors(colours, 3);
        ASSERT_TRUE(mesh->AddBlendShapeFrame("up", 100.0f, up, nullptr, nullptr, 3, &error));
        ASSERT_TRUE(mesh->AddBlendShapeFrame("side", 100.0f, side, nullptr, nullptr, 3, &error));
        if (!c.coloursFirst)
            mesh->SetColors(colours, 3);
        GameObject& go = CreateGameObject("Baked", "SkinnedMeshRenderer", nullptr);
        made.push_back(&go);
        SkinnedMeshRenderer& r = *static_cast<SkinnedMeshRenderer*>(go.QueryComponentExactTypeImplementation(kClassIDSkinnedMeshRenderer));
        if (c.bones)
        {
            // Two bones at the origin with identity bind poses: the bones move nothing.
            std::vector<BoneInfluence> weights(3);
            for (BoneInfluence& w : weights)
            {
                w.weight[0] = 0.75f;
                w.weight[1] = 0.25f;
                w.boneIndex[0] = 0;
                w.boneIndex[1] = 1;
            }
            ASSERT_TRUE(mesh->SetBoneWeights(weights.data(), weights.size()));
            Matrix4x4f bindposes[2];
            bindposes[0].SetIdentity();
            bindposes[1].SetIdentity();
            mesh->SetBindposes(bindposes, 2);
            GameObject& b0 = CreateGameObject("Bone0", "Transform", nullptr);
            GameObject& b1 = CreateGameObject("Bone1", "Transform", nullptr);
            made.push_back(&b0);
            made.push_back(&b1);
            dynamic_array<PPtr<Transform> > bones;
            bones.push_back(PPtr<Transform>(b0.QueryComponentTransform()));
            bones.push_back(PPtr<Transform>(b1.QueryComponentTransform()));
            r.Setup(mesh, bones);
        }
        else
            r.SetMesh(mesh);
        if (c.uploaded)
            mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        // The weights come after the mesh is assigned, because the renderer accepts an index only
        // within the channels of its mesh.
        r.SetBlendShapeWeight(0, upWeight);
        r.SetBlendShapeWeight(1, sideWeight);

        Mesh* baked = NewObject<Mesh>();
        meshes.push_back(baked);
        r.BakeMesh(*baked);
        // This must stop the test on a mismatch: the arrays below have room for exactly three
        // vertices.
        ASSERT_EQ(3u, baked->GetVertexCount());
        Vector3f positions[3];
        baked->ExtractVertexArray(positions);
        ColorRGBA32 bakedColours[3];
        baked->ExtractColorArray(bakedColours);
        for (int v = 0; v < 3; ++v)
        {
            // For vertex 2 this is (0, 0, 0.5) + 0.8 * (0, 1, 0) + 0.3 * (0, 1, 1) = (0, 1.1,
            // 0.8). Both shapes move that vertex, so a bake that loses or replaces one of them
            // shows up here.
            const Vector3f want = base[v] + up[v] * (upWeight / 100.0f) + side[v] * (sideWeight / 100.0f);
            EXPECT_NEAR(want.x, positions[v].x, 1e-6f) << "vertex " << v;
            EXPECT_NEAR(want.y, positions[v].y, 1e-6f) << "vertex " << v;
            EXPECT_NEAR(want.z, positions[v].z, 1e-6f) << "vertex " << v;
            EXPECT_EQ(colours[v].r, bakedColours[v].r) << "vertex " << v;
            EXPECT_EQ(colours[v].g, bakedColours[v].g) << "vertex " << v;
            EXPECT_EQ(colours[v].b, bakedColours[v].b) << "vertex " << v;
            EXPECT_EQ(colours[v].a, bakedColours[v].a) << "vertex " << v;
        }
    }
}

// The mesh is changed behind a renderer that was set up correctly. Skinning must then refuse as a
// whole: it returns false, logs once and creates no vertex buffer.
TEST_F(SkinnedMeshRendererTest, BoneIndicesPastTheBindPosesSkinNothing)
{
    UseTestDevice();
    SkinnedObject o = Make(Vector3f(0, 0, 0), 10);
    Mesh* mesh = o.renderer->GetCachedMesh();
    Matrix4x4f one;
    one.SetIdentity();
    // One bind pose replaces the two, so bone index 1 in the strip's influences no longer has a
    // pose to go with.
    mesh->SetBindposes(&one, 1);
    std::vector<std::string> log;
    gSkinLog = &log;
    SetLogMessageListener(CaptureSkinLog);
    EXPECT_FALSE(o.renderer->SkinMeshImmediate());
    SetLogMessageListener(nullptr);
    gSkinLog = nullptr;
    ASSERT_EQ(1u, log.size());
    EXPECT_NE(std::string::npos, log[0].find("Bone influences do not match bones."));
    EXPECT_EQ(nullptr, o.renderer->GetSkinnedVertexBuffer());
}

// Each pass takes its own kind: the frame's pass skins the renderers without a cloth, the cloth pass
// those linked to one. Without a linked renderer the cloth pass skins nothing and says nothing; with
// one it skins it by its bones (the cloth simulation is not built) and says so once, however many
// frames follow.
TEST_F(SkinnedMeshRendererTest, TheClothPassTakesOnlyRenderersLinkedToACloth)
{
    SkinTestDevice& device = UseTestDevice();
    SkinnedObject plain = Make(Vector3f(0, 0, 0), 20);
    SkinnedObject draped = Make(Vector3f(1, 0, 0), -40);
    plain.renderer->RendererBecameVisible();
    draped.renderer->RendererBecameVisible();
    std::vector<std::string> log;
    gSkinLog = &log;
    SetLogMessageListener(CaptureSkinLog);
    // The update adds the renderers it skinned to this list and does not empty it first, so the
    // entries of several calls pile up until the test clears it.
    dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateCloth, &skinned);
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateCloth, &skinned);
    EXPECT_TRUE(skinned.empty());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(nullptr, draped.renderer->GetSkinnedVertexBuffer());

    // The link is an opaque pointer the cloth sets; any address stands for one here.
    int clothStandIn = 0;
    draped.renderer->SetCloth(reinterpret_cast<Cloth*>(&clothStandIn));
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, &skinned);
    ASSERT_EQ(1u, skinned.size());
    EXPECT_EQ(plain.renderer, skinned[0]);
    EXPECT_EQ(nullptr, draped.renderer->GetSkinnedVertexBuffer());
    skinned.clear();
    for (int frame = 0; frame < 3; ++frame)
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateCloth, &skinned);
    SetLogMessageListener(nullptr);
    gSkinLog = nullptr;
    // Three frames give three entries for the one linked renderer, while the log below must hold a
    // single message.
    ASSERT_EQ(3u, skinned.size());
    EXPECT_EQ(draped.renderer, skinned[0]);
    ASSERT_EQ(1u, log.size());
    EXPECT_NE(std::string::npos, log[0].find("the cloth simulation is not built into this player"));
    GfxBuffer* buffer = draped.renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(nullptr, buffer);
    // One upload a frame. The buffer is read without ending a geometry job frame, so the cloth
    // pass is expected to have finished its writes by the time it returns.
    EXPECT_EQ(3, device.UploadCount(buffer));
    const std::vector<float> got = device.Floats(buffer);
    const std::vector<float> want = ExpectedStrip(Vector3f(1, 0, 0), -40, {});
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(want[i], got[i], 1e-5f) << "float " << i;
    // The link points to a local variable of this test, so it is taken off before that variable
    // goes out of scope and before TearDown destroys the renderer.
    draped.renderer->SetCloth(nullptr);
    plain.renderer->RendererBecameInvisible();
    draped.renderer->RendererBecameInvisible();
}

#include "Renderers/BlendShapeAnimationBinding.h"
#include "Serialization/Tests/StoredObjectBytes.h"

// The blend-shape binding (custom type 20): "blendShape.<name>" binds to the channel of that name in
// the renderer's mesh and writes its weight; the weight-array paths translate to curve names and back.
TEST_F(SkinnedMeshRendererTest, BlendShapeCurvesBindToTheMeshChannelsByName)
{
    BlendShapeAnimationBinding binding;
    SkinnedObject o = Make(Vector3f(0, 0, 0), 0.0f, 3);
    GenericBinding generic;
    EXPECT_FALSE(binding.GenerateBinding("blendShape.shape1", true, generic));
    EXPECT_FALSE(binding.GenerateBinding("m_BlendShapeWeights", false, generic));
    ASSERT_TRUE(binding.GenerateBinding("blendShape.shape1", false, generic));
    // The binding keeps only the hash of the name after the prefix. No mesh is involved yet, so a
    // name the mesh lacks is still accepted here and is refused later by BindValue.
    EXPECT_EQ(generic.attribute, ComputeStringCRC32("shape1"));
    CurveTarget target;
    target.targetObject = o.renderer;
    ASSERT_EQ(binding.BindValue(*o.renderer, generic, target), 100002);
    binding.SetFloatValue(target, 40.0f);
    EXPECT_EQ(o.renderer->GetBlendShapeWeight(1), 40.0f);
    EXPECT_EQ(binding.GetFloatValue(target), 40.0f);
    EXPECT_EQ(o.renderer->GetBlendShapeWeight(0), 0.0f);
    // A name the mesh lacks, or no mesh at all, binds nothing.
    ASSERT_TRUE(binding.GenerateBinding("blendShape.shape9", false, generic));
    EXPECT_EQ(binding.BindValue(*o.renderer, generic, target), -1);
    EXPECT_EQ(binding.SerializedPropertyPathToCurveAttribute(*o.renderer, "m_BlendShapeWeights.Array.data[2]"), "blendShape.shape2");
    // Three channels have the indices 0 to 2, so index 3 has no name to give and the result is an
    // empty string.
    EXPECT_EQ(binding.SerializedPropertyPathToCurveAttribute(*o.renderer, "m_BlendShapeWeights.Array.data[3]"), "");
    ASSERT_TRUE(binding.GenerateBinding("blendShape.shape2", false, generic));
    // The way back starts from the hash alone, so the mesh's channels have to be searched for the
    // name that matches it.
    EXPECT_EQ(binding.CurveAttributeToSerializedPath(*o.renderer, generic), "m_BlendShapeWeights.Array.data[2]");
    o.renderer->SetMesh(nullptr);
    EXPECT_EQ(binding.BindValue(*o.renderer, generic, target), -1);
}

namespace
{
// The numpy model's skinned positions of each strip (its skinning matrices: the renderer's own space
// without scale times each bone's world matrix times its bind pose).
std::vector<std::vector<float>> ModelStrips(const std::vector<SkinnedObject>& objects)
{
    std::ostringstream json;
    // Nine significant digits are enough to carry any float through text and back unchanged, so
    // the model works on the same matrices.
    json.precision(9);
    json << "{\"matrices\":[";
    Matrix4x4f bindposes[2];
    bindposes[0].SetIdentity();
    bindposes[1].SetTranslate(Vector3f(-1, 0, 0));
    for (size_t o = 0; o < objects.size(); ++o)
        for (int b = 0; b < 2; ++b)
        {
            Matrix4x4f boneInRoot, matrix;
            // The order matters: the bone's world matrix is brought into the renderer's space
            // first, and the bind pose is applied on the right, so a vertex meets the bind pose
            // first.
            MultiplyMatrices4x4(objects[o].go->QueryComponentTransform()->GetWorldToLocalMatrixNoScale(),
                                objects[o].bones[b]->GetLocalToWorldMatrix(), boneInRoot);
            MultiplyMatrices4x4(boneInRoot, bindposes[b], matrix);
            // The sum of the two indices is 0 only for the very first matrix, so that one alone
            // gets no comma in front.
            json << (o + b ? "," : "") << "[";
            for (int i = 0; i < 16; ++i)
                json << (i ? "," : "") << matrix.GetPtr()[i];
            json << "]";
        }
    json << "],\"meshes\":[";
    for (size_t o = 0; o < objects.size(); ++o)
    {
        json << (o ? "," : "") << "{\"vertices\":[";
        for (int v = 0; v < 6; ++v)
            json << (v ? "," : "") << "[" << kStripX[v / 2] << "," << (v % 2) << ",0,0,0,0]";
        json << "],\"influences\":[";
        for (int v = 0; v < 6; ++v)
        {
            const double w0 = v / 2 == 0 ? 1.0 : (v / 2 == 1 ? 0.5 : 0.0);
            // The matrices of all strips lie in one list, two to a strip, so bone indices are
            // shifted by 2 * o: strip 3 uses matrices 6 and 7.
            json << (v ? "," : "") << "[" << w0 << "," << 1.0 - w0 << ",0,0," << 2 * o << "," << 2 * o + 1 << ",0,0]";
        }
        json << "]}";
    }
    json << "]}";
    // The process ID in the name keeps test processes that run at the same time from overwriting
    // each other's input.
    const std::filesystem::path input = std::filesystem::path(testing::TempDir()) / ("skin_jobs_model_" + std::to_string(getpid()) + ".json");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the command below opens it.
    std::ofstream(input) << json.str();
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Runtime/Renderers/Tests/Data/skinning_jobs_model.py < " +
                                input.string();
    std::vector<std::vector<float>> out(objects.size());
    FILE* pipe = popen(command.c_str(), "r");
    // If the pipe cannot be opened the strips stay empty, and the caller's size check then fails
    // too.
    EXPECT_NE(nullptr, pipe) << command;
    if (pipe != nullptr)
    {
        double values[6];
        for (size_t o = 0; o < objects.size(); ++o)
            for (int v = 0; v < 6; ++v)
            {
                // The model prints six numbers a vertex. The last three are not used, but they
                // have to be read to reach the next vertex.
                for (double& x : values)
                    EXPECT_EQ(1, fscanf(pipe, "%lf", &x));
                out[o].insert(out[o].end(), {float(values[0]), float(values[1]), float(values[2])});
            }
        // Closing the pipe waits for the model to end and gives its exit status, so a script that
        // fails is noticed, and the input file is removed only after it is done.
        EXPECT_EQ(0, pclose(pipe)) << command;
    }
    std::filesystem::remove(input);
    return out;
}
}  // namespace

// The frame's CPU skins are geometry jobs of one device scheduling: every visible renderer's
// instruction names its own vertex buffer, made in the processor-written mode; each buffer the jobs
// wrote equals the numpy model of the same strips.
TEST_F(SkinnedMeshRendererTest, TheFramesCpuSkinsAreOneSchedulingOfGeometryJobsEqualToTheModel)
{
    SkinTestDevice& device = UseTestDevice();
    // The job system is shared by the process, so the test creates one only if there is none and
    // destroys only the one it made.
    const bool ownJobs = !JobSystemExists();
    if (ownJobs)
        CreateJobSystem("Skin Jobs", "Skin Worker", 3);
    std::vector<SkinnedObject> objects;
    const float degrees[4] = {20.0f, -60.0f, 95.0f, 170.0f};
    for (int i = 0; i < 4; ++i)
    {
        objects.push_back(Make(Vector3f(float(i), 0.5f * i, -0.25f * i), degrees[i]));
        // The bones are not children of the renderer, so turning it leaves them in place and
        // changes only the space the result is expressed in. That makes this test depend on the
        // full matrix and not just on an offset.
        objects.back().go->QueryComponentTransform()->SetLocalEulerAngles(Vector3f(0, 10.0f * i, 0));
        objects.back().renderer->RendererBecameVisible();
    }
    // Drops anything recorded while the objects were made, so the list below holds the schedulings
    // of this one update.
    device.schedulings.clear();
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth);
    // A single entry of 4 means all four renderers went out together; four entries of 1 would mean
    // a scheduling for each renderer.
    EXPECT_EQ(std::vector<uint32_t>{4}, device.schedulings) << "one ExecuteGeometryJobs for the frame";
    device.EndGeometryJobFrame();
    const std::vector<std::vector<float>> model = ModelStrips(objects);
    ASSERT_EQ(objects.size(), model.size());
    for (size_t o = 0; o < objects.size(); ++o)
    {
        GfxBuffer* buffer = objects[o].renderer->GetSkinnedVertexBuffer();
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(2, device.modes[buffer]);
        const std::vector<float> got = device.Floats(buffer);
        ASSERT_EQ(model[o].size(), got.size()) << o;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(model[o][i], got[i], 1e-4f) << "renderer " << o << " float " << i;
    }
    // The renderers leave the visible list before the job system goes, so nothing is left queued
    // for skinning in a later test.
    for (SkinnedObject& o : objects)
        o.renderer->RendererBecameInvisible();
    if (ownJobs)
        DestroyJobSystem();
}
