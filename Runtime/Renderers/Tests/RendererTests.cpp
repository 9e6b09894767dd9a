// The renderer component family: scene membership through the update queue, sorting keys,
// materials and subset indices, per-renderer properties, MeshFilter/MeshRenderer mesh handling and
// bounds, and the stored layout against bytes written by Data/make_renderer_goldens.py.
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/RendererBounds.h"

#include "Foundation/Log/Log.h"
#include "GameManagers/GameObjectUtility.h"
#include "Meshes/Mesh.h"
#include "Objects/Misc/TagManager.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Culling/RendererScene.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Serialization/Tests/StoredObjectBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Where CaptureLog puts messages. It is null outside the lifetime of a LogCapture, and messages
// are then dropped.
std::vector<std::string>* gLog = nullptr;
// The listener is a plain function with no user pointer, so it reaches the active capture through
// gLog. It keeps the message text and ignores the other arguments.
void CaptureLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gLog)
        gLog->push_back(message.c_str());
}

// Collects log messages for as long as it is in scope. Two must not overlap: the constructor
// redirects gLog to its own entries, and the destructor of either one removes the listener and
// clears gLog for both.
struct LogCapture
{
    std::vector<std::string> entries;
    LogCapture()
    {
        gLog = &entries;
        SetLogMessageListener(CaptureLog);
    }
    ~LogCapture()
    {
        // The listener is removed before gLog is cleared, the reverse of the constructor's order.
        SetLogMessageListener(nullptr);
        gLog = nullptr;
    }
    // Counts the entries containing the text as a substring. An entry counts once even if the text
    // occurs in it twice.
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& entry : entries)
            n += entry.find(text) != std::string::npos;
        return n;
    }
};

// Counts the renderer's visibility events (0: became visible, 1: became invisible or left).
struct VisibilityEvents
{
    int visible = 0;
    int invisible = 0;
    // The user pointer is the VisibilityEvents object passed to AddEvent, so that object must
    // outlive the registration. Codes other than 0 are counted as invisible.
    static void Callback(void* user, void*, int code)
    {
        VisibilityEvents* events = static_cast<VisibilityEvents*>(user);
        (code == 0 ? events->visible : events->invisible) += 1;
    }
};

// Plain pointers without ownership: the game object owns both components, and destroying it
// invalidates all three.
struct MeshObject
{
    GameObject* go;
    MeshFilter* filter;
    MeshRenderer* renderer;
};

// Makes the object outside the fixture's bookkeeping, so the caller must destroy it. Tests
// normally go through RendererTest::Make, which does that for them.
MeshObject NewMeshObject(const char* name = "Renderer")
{
    GameObject& go = CreateGameObject(name, "MeshFilter", "MeshRenderer", nullptr);
    MeshObject o;
    o.go = &go;
    o.filter = static_cast<MeshFilter*>(go.QueryComponentExactTypeImplementation(kClassIDMeshFilter));
    o.renderer = static_cast<MeshRenderer*>(go.QueryComponentExactTypeImplementation(kClassIDMeshRenderer));
    return o;
}

// A mesh of a unit-free box from min to max per sub-mesh: each sub-mesh is one triangle.
Mesh* NewMeshWithSubMeshes(const std::vector<std::pair<Vector3f, Vector3f> >& boxes)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->Reset();
    std::vector<Vector3f> vertices;
    for (const auto& box : boxes)
    {
        // Three corners are enough for the triangle's bounds to equal the box: the first and third
        // vertices are its min and max. The box (0, 0, 0) to (2, 2, 2) gives (0, 0, 0), (2, 0, 0)
        // and (2, 2, 2).
        vertices.push_back(box.first);
        vertices.push_back(Vector3f(box.second.x, box.first.y, box.first.z));
        vertices.push_back(box.second);
    }
    mesh->SetVertices(vertices.data(), vertices.size());
    mesh->SetSubMeshCount(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        // Sub-meshes share no vertices: sub-mesh 1 uses vertices 3, 4 and 5. The bounds of one
        // sub-mesh therefore never include a corner of another.
        const uint32_t indices[3] = {uint32_t(3 * i), uint32_t(3 * i + 1), uint32_t(3 * i + 2)};
        EXPECT_TRUE(mesh->SetIndices(indices, 3, (uint32_t)i, kPrimitiveTriangles));
    }
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The caller owns the mesh and releases it with DestroySingleObject.
    return mesh;
}

// Gives each test a renderer scene of its own and destroys the game objects listed in "made"
// afterwards. A test that destroys a listed object itself must also take it off the list, or
// TearDown would destroy it a second time.
class RendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateRendererScene();
        // Processes renderers that were queued before the test, including pending ones, so that
        // they do not mix with the test's own.
        Renderer::UpdateAllRenderersInternal(true);
    }
    void TearDown() override
    {
        for (GameObject* go : made)
            DestroyObjectHighLevel(go);
        // The queue is processed after the objects are gone and before the scene is destroyed,
        // since processing it can still touch the scene.
        Renderer::UpdateAllRenderersInternal(true);
        DestroyRendererScene();
    }
    MeshObject Make(const char* name = "Renderer")
    {
        MeshObject o = NewMeshObject(name);
        made.push_back(o.go);
        return o;
    }
    std::vector<GameObject*> made;
};

dynamic_array<uint8_t> RendererGolden(const char* name) { return storedobject::ReadGolden("Runtime/Renderers/Tests/Data/", name); }

// Copies into a std::vector, which compares by content and which the test framework can print when
// a comparison fails.
std::vector<uint8_t> RendererPlain(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// The Reader type selects the byte order of the stored data. The result is the number of bytes
// consumed, which callers compare with the file size to show that nothing was left over.
template<class Reader>
size_t RendererReadStreamed(const dynamic_array<uint8_t>& bytes, Object& object)
{
    return storedobject::ReadStreamed<Reader>(bytes, object);
}

// The tree and the data are named separately because the tree supplies the field names and the
// data only the bytes. This is how a test can read data under an old field name.
size_t RendererReadWithTree(const char* treeName, const char* dataName, Object& object)
{
    const dynamic_array<uint8_t> treeBytes = RendererGolden(treeName);
    const dynamic_array<uint8_t> data = RendererGolden(dataName);
    return storedobject::ReadWithStoredTree(treeBytes, data, object);
}

dynamic_array<uint8_t> RendererWrite(Object& object) { return storedobject::WriteStreamed(object); }
}  // namespace

TEST_F(RendererTest, ConstructedRendererHasTheDocumentedFlagsAndKey)
{
    MeshObject o = Make();
    const Renderer& r = *o.renderer;
    EXPECT_EQ(kRendererMesh, r.GetRendererType());
    EXPECT_EQ(kShadowCastingOn, r.GetShadowCastingMode());
    EXPECT_TRUE(r.GetReceiveShadows());
    EXPECT_TRUE(r.GetMotionVectors());
    EXPECT_FALSE(r.IsVisibleInScene());
    EXPECT_EQ(1, r.GetReflectionProbeUsage());
    EXPECT_EQ(1, r.GetLightProbeUsage());
    // Bits 0-5 type 1, 6 cast, 8 receive, 10 motion, 13 reflection, 15 light probes.
    EXPECT_EQ(0x1u | 0x40u | 0x100u | 0x400u | 0x2000u | 0x8000u, r.GetFlags());
    // The key has two 16-bit halves, one for the sorting layer and one for the order, each offset
    // by 0x8000. Layer 0 and order 0 thus give 0x8000 twice.
    EXPECT_EQ(0x80008000u, r.GetGlobalLayeringData());
    EXPECT_EQ(-1, r.GetLightmapIndexInt(kStaticLightmap));
    EXPECT_FALSE(r.IsInScene());
}

TEST_F(RendererTest, MembershipFollowsEnabledVisibleAndActiveThroughTheQueue)
{
    MeshObject o = Make();
    Renderer& r = *o.renderer;
    VisibilityEvents events;
    // The callback gets a pointer to a local variable, which is why the event is removed at the
    // end of the test.
    r.AddEvent(&VisibilityEvents::Callback, &events);
    // Made active: queued, in the scene only once the queue is processed.
    EXPECT_TRUE(r.IsQueuedForUpdate());
    EXPECT_FALSE(r.IsInScene());
    Renderer::UpdateAllRenderersInternal(false);
    ASSERT_TRUE(r.IsInScene());
    // The handle must lead back to this very renderer, so membership is checked from the scene's
    // side as well.
    EXPECT_EQ(&r, GetRendererScene().GetRendererNode(r.GetSceneHandle()).renderer);

    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool inSceneAfter;  // at once, before any processing
        bool inSceneAfterProcessing;
    };
    // The steps build on one another: "enable while inactive" relies on the deactivation before
    // it. Together they show that leaving the scene happens at once, while entering it waits until
    // the queue is processed, and that enabled, visible and active must all hold.
    const Step steps[] = {
        {"disable", [&] { r.SetEnabled(false); }, false, false},
        {"enable", [&] { r.SetEnabled(true); }, false, true},
        {"hide", [&] { r.SetVisible(false); }, false, false},
        {"show", [&] { r.SetVisible(true); }, false, true},
        {"deactivate", [&] { o.go->SetSelfActive(false); }, false, false},
        {"enable while inactive", [&] { r.SetEnabled(true); }, false, false},
        {"activate", [&] { o.go->SetSelfActive(true); }, false, true},
    };
    for (const Step& step : steps)
    {
        step.act();
        EXPECT_EQ(step.inSceneAfter, r.IsInScene()) << step.what;
        // Pending renderers are included so that no step leaves work behind for the next one.
        Renderer::UpdateAllRenderersInternal(true);
        EXPECT_EQ(step.inSceneAfterProcessing, r.IsInScene()) << step.what;
    }

    // A visible renderer that leaves reports it became invisible, once.
    r.RendererBecameVisible();
    EXPECT_EQ(1, events.visible);
    EXPECT_TRUE(r.IsVisibleInScene());
    // The steps above may already have raised invisible events, so the check below works on the
    // difference.
    const int before = events.invisible;
    r.SetEnabled(false);
    EXPECT_FALSE(r.IsInScene());
    EXPECT_FALSE(r.IsVisibleInScene());
    // RemoveFromScene's invisible event, then SetVisible's leave event.
    EXPECT_EQ(before + 2, events.invisible);
    r.RemoveEvent(&VisibilityEvents::Callback, &events);
}

namespace
{
// Queues itself again on every update, as renderers that refresh their bounds every frame do.
class RequeueingRenderer : public MeshRenderer
{
public:
    RequeueingRenderer() : MeshRenderer(kMemBaseObject, kCreateObjectDefault) {}
    // The base update runs before the renderer queues itself again, so the renderer is already in
    // the scene when it goes back into the queue.
    void UpdateRenderer() override
    {
        ++updates;
        MeshRenderer::UpdateRenderer();
        // This runs while the queue is being processed. The new entry goes to the pending list, so
        // the processing that is under way ends instead of meeting the same renderer again.
        UpdateManagerState(true);
    }
    int updates = 0;
};
}  // namespace

TEST_F(RendererTest, RenderersQueuedDuringProcessingWaitForAProcessingWithPending)
{
    GameObject& go = CreateGameObject("Requeueing", "Transform", nullptr);
    made.push_back(&go);
    // Builds by hand what creating a component normally does: engine memory under the label the
    // constructor also names, placement new, an instance ID, attachment to the game object, and
    // the awakening last, because that is what queues the renderer.
    void* memory = QORVA_MALLOC_ALIGNED(kMemBaseObject, sizeof(RequeueingRenderer), 16);
    RequeueingRenderer* r = new (memory) RequeueingRenderer();
    Object::AllocateAndAssignInstanceID(r);
    GameObject::AddComponentInternal(go, r);
    r->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(r->IsQueuedForUpdate());

    struct Call
    {
        bool includePending;
        int updatesAfter;
    };
    // Queued by its awakening: the first processing takes it; from then on it waits in the
    // pending list, which only a processing with pending takes.
    const Call calls[] = {{false, 1}, {false, 1}, {false, 1}, {true, 2}, {false, 2}, {true, 3}};
    for (const Call& call : calls)
    {
        Renderer::UpdateAllRenderersInternal(call.includePending);
        EXPECT_EQ(call.updatesAfter, r->updates) << call.includePending;
        // These two hold after the calls that skipped the renderer as well: waiting in the pending
        // list neither removes it from the scene nor makes it count as not queued.
        EXPECT_TRUE(r->IsInScene());
        EXPECT_TRUE(r->IsQueuedForUpdate());
    }
}

TEST_F(RendererTest, SortingKeysAndLayerIDs)
{
    TagManager* tags = static_cast<TagManager*>(GetManagerFromContext(kTagManager));
    ASSERT_NE(nullptr, tags);
    SortingLayerEntry back;
    back.name = "Back";
    back.uniqueID = 77;
    SortingLayerEntry defaultLayer;
    defaultLayer.name = "Default";
    defaultLayer.uniqueID = 0;
    // A layer's value is its position relative to the default layer. "Back" is at index 0 and
    // "Default" at index 1, so "Back" gets 0 - 1 = -1.
    tags->ApplyStoredSortingLayers({back, defaultLayer});

    MeshObject o = Make();
    Renderer& r = *o.renderer;
    r.SetSortingLayerID(77);  // value -1 (one before the default layer)
    r.SetSortingOrder(-1);
    EXPECT_EQ(-1, r.GetCachedSortingLayer());
    // Layer -1 and order -1 each become 0x8000 - 1 = 0x7FFF. The offset makes negative values sort
    // below 0x8000 in an unsigned comparison.
    EXPECT_EQ(0x7FFF7FFFu, r.GetGlobalLayeringData());
    r.SetSortingLayerID(0);
    r.SetSortingOrder(0);
    EXPECT_EQ(0x80008000u, r.GetGlobalLayeringData());
    EXPECT_EQ(QorvaStr("Default"), r.GetSortingLayerName());
    {
        LogCapture log;
        r.SetSortingLayerID(0);  // the same id: nothing
        r.SetSortingLayerID(12345);
        EXPECT_EQ(1, log.Count("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list)."));
        // Two calls and one message: setting the current ID again is silent, and the unknown ID
        // logs once.
        EXPECT_EQ(1u, log.entries.size());
    }
    // The unknown ID was refused, so the layer set before it is still in place.
    EXPECT_EQ(0, r.GetSortingLayerID());
    r.SetSortingLayerName("Back");
    EXPECT_EQ(77, r.GetSortingLayerID());
    // The tag manager is shared by the whole process, so "Back" is removed again for the tests
    // that follow.
    tags->ApplyStoredSortingLayers({defaultLayer});
}

TEST_F(RendererTest, MaterialsSubsetIndicesAndLightmaps)
{
    MeshObject o = Make();
    Renderer& r = *o.renderer;
    EXPECT_EQ(3, r.GetSubsetIndex(3));  // no subset indices: the slot itself
    r.SetMaterialCount(2);
    r.SetSubsetIndex(0, 4);
    r.SetSubsetIndex(1, 5);
    r.SetSubsetIndex(9, 1);  // outside: ignored
    r.SetMaterialCount(3);
    // Growing from two slots to three fills the new slot with its own index, 2, which is also what
    // a renderer without subset indices would answer. The write to slot 9 left no trace.
    EXPECT_EQ((std::vector<uint32_t>{4, 5, 2}), std::vector<uint32_t>(r.GetSubsetIndices().begin(), r.GetSubsetIndices().end()));
    EXPECT_TRUE(r.IsPartOfStaticBatch());
    r.ClearSubsetIndices();
    EXPECT_FALSE(r.HasSubsetIndices());
    EXPECT_EQ(2, r.GetSubsetIndex(2));
    r.SmartReset();
    // The reset brings the three material slots down to one.
    EXPECT_EQ(1, r.GetMaterialCount());

    LogCapture log;
    r.SetLightmapIndexInt(7, kStaticLightmap);
    EXPECT_EQ(7, r.GetLightmapIndexInt(kStaticLightmap));
    r.SetLightmapIndexInt(-1, kStaticLightmap);
    EXPECT_EQ(-1, r.GetLightmapIndexInt(kStaticLightmap));
    // 0x10000 is 65536, one more than 16 bits can hold. The call logs and the index reads as -1,
    // no lightmap, instead of wrapping round to 0.
    r.SetLightmapIndexInt(0x10000, kDynamicLightmap);
    EXPECT_EQ(-1, r.GetLightmapIndexInt(kDynamicLightmap));
    // One message in all, so the valid index 7 and the -1 that clears it were accepted silently.
    EXPECT_EQ(1, log.Count("Lightmap index must be less than 65535"));
}

TEST_F(RendererTest, CustomPropertiesAreCopiedBeforeWritingWhenShared)
{
    MeshObject o = Make();
    Renderer& r = *o.renderer;
    EXPECT_EQ(nullptr, r.GetCustomProperties());
    // The first call creates the sheet, and the renderer holds its single reference.
    ShaderPropertySheet& own = r.GetCustomPropertiesRememberToUpdateHash();
    EXPECT_EQ(1, own.GetRefCount());
    EXPECT_EQ(&own, &r.GetCustomPropertiesRememberToUpdateHash());  // not shared: the same sheet
    own.AddRef();  // a render node holds it now
    // With a count of 2 the sheet is shared, so the renderer makes a copy for itself and gives up
    // its reference to the old one. The other holder goes on seeing unchanged values.
    ShaderPropertySheet& copy = r.GetCustomPropertiesRememberToUpdateHash();
    EXPECT_NE(&own, &copy);
    EXPECT_EQ(1, own.GetRefCount());  // the holder's reference is all that is left
    EXPECT_EQ(1, copy.GetRefCount());
    // This drops the last reference, so "own" must not be used after this line.
    own.Release();
    // An equal sheet changes nothing; the renderer's sheet stays the same object.
    ShaderPropertySheet* before = r.GetCustomProperties();
    // The source is the renderer's own sheet, so the contents are certain to be equal.
    r.CopyCustomPropertiesFrom(*before);
    EXPECT_EQ(before, r.GetCustomProperties());
    r.ClearCustomProperties();
    EXPECT_EQ(nullptr, r.GetCustomProperties());
}

TEST_F(RendererTest, MeshFilterPushesItsMeshAndTheRendererTakesItsBounds)
{
    // Three separate boxes, so that each sub-mesh, and the union of two of them, has bounds that
    // cannot be mistaken for those of the whole mesh.
    Mesh* mesh = NewMeshWithSubMeshes({{Vector3f(0, 0, 0), Vector3f(2, 2, 2)},
                                       {Vector3f(-4, 0, 0), Vector3f(-2, 1, 1)},
                                       {Vector3f(0, 5, 0), Vector3f(1, 6, 1)}});
    MeshObject o = Make();
    o.filter->SetSharedMesh(PPtr<Mesh>(mesh));
    EXPECT_EQ(mesh, o.renderer->GetCachedMesh());
    // The mesh keeps a list of the objects that use it, and the checks further down show the
    // renderer leaving that list when its mesh changes.
    EXPECT_TRUE(mesh->HasObjectUser(*o.renderer));
    EXPECT_EQ(mesh->GetLocalAABB().GetCenter(), o.renderer->GetLocalAABB().GetCenter());
    EXPECT_EQ(mesh->GetLocalAABB().GetExtent(), o.renderer->GetLocalAABB().GetExtent());

    // Inside a static batch: one material takes its sub-mesh, several the union; an index past
    // the last sub-mesh takes the last one.
    o.renderer->SetMaterialCount(1);
    o.renderer->SetSubsetIndex(0, 1);
    // Sub-mesh 1 spans (-4, 0, 0) to (-2, 1, 1), so its centre is (-3, 0.5, 0.5).
    EXPECT_EQ(Vector3f(-3, 0.5f, 0.5f), o.renderer->GetLocalAABB().GetCenter());
    o.renderer->SetMaterialCount(2);
    o.renderer->SetSubsetIndex(1, 7);
    // Index 7 falls back to sub-mesh 2, which spans (0, 5, 0) to (1, 6, 1). Its union with
    // sub-mesh 1 runs from (-4, 0, 0) to (1, 6, 1): centre (-1.5, 3, 0.5), extent (2.5, 3, 0.5).
    EXPECT_EQ(Vector3f(-1.5f, 3, 0.5f), o.renderer->GetLocalAABB().GetCenter());
    EXPECT_EQ(Vector3f(2.5f, 3, 0.5f), o.renderer->GetLocalAABB().GetExtent());
    // A batched renderer without a batch root is placed by the identity transform.
    o.go->QueryComponentTransform()->SetPosition(Vector3f(10, 0, 0));
    EXPECT_TRUE(o.renderer->GetTransformInfo().worldMatrix.IsIdentity());
    // While the renderer is batched, its static batch index is the instance ID of the mesh.
    EXPECT_EQ(1, o.renderer->GetStaticBatchIndex() == mesh->GetInstanceID());

    // A new mesh clears the subset indices; the same mesh again dirties nothing.
    Mesh* other = NewMeshWithSubMeshes({{Vector3f(0, 0, 0), Vector3f(1, 1, 1)}});
    o.filter->SetSharedMesh(PPtr<Mesh>(other));
    EXPECT_FALSE(o.renderer->HasSubsetIndices());
    EXPECT_FALSE(mesh->HasObjectUser(*o.renderer));
    // Asking for the transform info brings it up to date. Without this call the check after the
    // next assignment could not tell old dirtiness from new.
    o.renderer->GetTransformInfo();
    o.filter->SetSharedMesh(PPtr<Mesh>(other));
    EXPECT_FALSE(o.renderer->NeedsToUpdateTransformInfo());
    // The additional streams mesh does not touch the bounds.
    o.renderer->SetAdditionalVertexStreams(mesh);
    EXPECT_FALSE(o.renderer->NeedsToUpdateTransformInfo());
    // The additional streams mesh also lists the renderer as a user, although it is not the mesh
    // being drawn.
    EXPECT_TRUE(mesh->HasObjectUser(*o.renderer));

    // A deleted additional-streams mesh leaves the drawn mesh drawn.
    Mesh* streams = NewMeshWithSubMeshes({{Vector3f(0, 0, 0), Vector3f(1, 1, 1)}});
    o.renderer->SetAdditionalVertexStreams(streams);
    DestroySingleObject(streams);
    EXPECT_EQ(other, o.renderer->GetCachedMesh());
    EXPECT_TRUE(other->HasObjectUser(*o.renderer));
    // Puts a living mesh back as additional streams, so that the deletion below concerns the drawn
    // mesh alone.
    o.renderer->SetAdditionalVertexStreams(mesh);

    // A deleted mesh leaves the renderer without a cached mesh.
    DestroySingleObject(other);
    EXPECT_EQ(nullptr, o.renderer->GetCachedMesh());
    // The renderer lets go of the mesh before it is destroyed.
    o.renderer->SetAdditionalVertexStreams(nullptr);
    DestroySingleObject(mesh);
}

// The world bounds of an object's renderer: none without a renderer or a mesh (the all-zero box),
// else the mesh bounds placed by the object's matrix.
TEST_F(RendererTest, RendererWorldBoundsOfAGameObject)
{
    GameObject& bare = CreateGameObject("Bare", "Transform", nullptr);
    made.push_back(&bare);
    MeshObject o = Make();
    // The transform is set before there is a mesh, so the zero box expected below also shows that
    // the failing case does not return the object's position.
    o.go->QueryComponentTransform()->SetPosition(Vector3f(10, 0, 0));
    o.go->QueryComponentTransform()->SetLocalScale(Vector3f(2, 3, 4));
    // A box that is not zero, so that the zeros found after a failed call must have been written
    // by it.
    const AABB sentinel(Vector3f(7, 7, 7), Vector3f(7, 7, 7));
    for (GameObject* go : {&bare, o.go})
    {
        AABB bounds = sentinel;
        EXPECT_FALSE(GetRendererWorldAABB(*go, bounds)) << go->GetName();
        EXPECT_EQ(Vector3f::zero, bounds.GetCenter());
        EXPECT_EQ(Vector3f::zero, bounds.GetExtent());
        EXPECT_EQ(Vector3f::zero, GetRendererWorldAABB(*go).GetExtent());
    }

    // Mesh bounds: centre (1, 1, 1), extent (1, 1, 1); scaled by (2, 3, 4) and moved by (10, 0, 0).
    Mesh* mesh = NewMeshWithSubMeshes({{Vector3f(0, 0, 0), Vector3f(2, 2, 2)}});
    o.filter->SetSharedMesh(PPtr<Mesh>(mesh));
    AABB bounds = sentinel;
    EXPECT_TRUE(GetRendererWorldAABB(*o.go, bounds));
    // The centre is (1 * 2 + 10, 1 * 3, 1 * 4) = (12, 3, 4). The extent is scaled but not moved,
    // which gives (2, 3, 4).
    EXPECT_EQ(Vector3f(12, 3, 4), bounds.GetCenter());
    EXPECT_EQ(Vector3f(2, 3, 4), bounds.GetExtent());
    EXPECT_EQ(Vector3f(12, 3, 4), GetRendererWorldAABB(*o.go).GetCenter());
    // The object goes before the mesh its filter refers to. It was the last one added to the list,
    // so pop_back removes the right entry.
    DestroyObjectHighLevel(o.go);
    made.pop_back();
    DestroySingleObject(mesh);
}

TEST_F(RendererTest, ARendererAddedAfterTheFilterReceivesItsMesh)
{
    Mesh* mesh = NewMeshWithSubMeshes({{Vector3f(0, 0, 0), Vector3f(1, 1, 1)}});
    GameObject& go = CreateGameObject("Later", "MeshFilter", nullptr);
    made.push_back(&go);
    // The mesh is set while there is no renderer to push it to, so the renderer added below has to
    // obtain it when it joins the object.
    static_cast<MeshFilter*>(go.QueryComponentExactTypeImplementation(kClassIDMeshFilter))->SetSharedMesh(PPtr<Mesh>(mesh));
    QorvaStr error;
    MeshRenderer* renderer = static_cast<MeshRenderer*>(go.AddComponentWithChecks(kClassIDMeshRenderer, nullptr, &error));
    ASSERT_NE(nullptr, renderer) << error;
    EXPECT_EQ(mesh->GetInstanceID(), renderer->GetSharedMesh().GetInstanceID());
    EXPECT_EQ(mesh, renderer->GetCachedMesh());
    DestroyObjectHighLevel(&go);
    made.pop_back();
    DestroySingleObject(mesh);
}

TEST_F(RendererTest, LightProbePositionComesFromTheAnchorOrFiniteBounds)
{
    MeshObject o = Make();
    MeshObject anchor = Make("Anchor");
    anchor.go->QueryComponentTransform()->SetPosition(Vector3f(1, 2, 3));
    // No mesh: empty bounds at the origin of the renderer's transform.
    o.go->QueryComponentTransform()->SetPosition(Vector3f(4, 0, 0));
    EXPECT_EQ(Vector3f(4, 0, 0), o.renderer->GetLightProbeInterpolationPosition());
    // Once an anchor is set, its position replaces the one taken from the bounds, and the
    // renderer's own place at (4, 0, 0) no longer matters.
    o.renderer->SetProbeAnchor(PPtr<Transform>(anchor.go->QueryComponentTransform()));
    EXPECT_EQ(Vector3f(1, 2, 3), o.renderer->GetLightProbeInterpolationPosition());
}

TEST_F(RendererTest, StoredLayoutMatchesTheIndependentWriter)
{
    MeshObject o = Make();
    MeshRenderer& r = *o.renderer;
    // The same expectations serve the little-endian and the big-endian file, which hold the same
    // values in different byte orders.
    auto expectGolden = [](MeshRenderer& read) {
        EXPECT_TRUE(read.GetEnabled());
        EXPECT_EQ(kShadowCastingTwoSided, read.GetShadowCastingMode());
        EXPECT_FALSE(read.GetReceiveShadows());
        EXPECT_TRUE(read.GetMotionVectors());
        EXPECT_EQ(0, read.GetLightProbeUsage());
        EXPECT_EQ(3, read.GetReflectionProbeUsage());
        EXPECT_EQ(kRendererMesh, read.GetRendererType());
        EXPECT_EQ(3, read.GetLightmapIndexInt(kStaticLightmap));
        EXPECT_EQ(-1, read.GetLightmapIndexInt(kDynamicLightmap));
        EXPECT_EQ(0.0625f, read.GetLightmapST(kStaticLightmap).w);
        EXPECT_EQ(2, read.GetMaterialCount());
        EXPECT_EQ((std::vector<uint32_t>{4, 5}),
                  std::vector<uint32_t>(read.GetSubsetIndices().begin(), read.GetSubsetIndices().end()));
        EXPECT_EQ(-7, read.GetSortingOrder());
    };
    const dynamic_array<uint8_t> little = RendererGolden("meshrenderer_le.bin");
    // Remembered by ID because the link to the game object is cut further down and has to be
    // restored at the end of the test.
    const int gameObject = r.GetGameObjectInstanceID();
    EXPECT_EQ(little.size(), RendererReadStreamed<StreamedBinaryRead<false> >(little, r));
    expectGolden(r);
    // The game object reference is part of the stored data, so it is cleared before the bytes are
    // compared.
    r.SetGameObjectInternal(nullptr);
    EXPECT_EQ(RendererPlain(little), RendererPlain(RendererWrite(r)));
    EXPECT_EQ(little.size(), RendererReadStreamed<StreamedBinaryRead<true> >(RendererGolden("meshrenderer_be.bin"), r));
    expectGolden(r);
    // Writing gives the little-endian bytes even though the values were just read from big-endian
    // data.
    EXPECT_EQ(RendererPlain(little), RendererPlain(RendererWrite(r)));

    // Switch bytes are read masked to their widths; the other bits of the flag word stay.
    EXPECT_EQ(little.size(), RendererReadStreamed<StreamedBinaryRead<false> >(RendererGolden("meshrenderer_masks_le.bin"), r));
    EXPECT_EQ(kShadowCastingShadowsOnly, r.GetShadowCastingMode());
    EXPECT_TRUE(r.GetReceiveShadows());
    EXPECT_EQ(3, r.GetLightProbeUsage());
    // The type, the visibility and the explicit probe index are not stored switches, so odd bits
    // in the file must not spill into them.
    EXPECT_EQ(kRendererMesh, r.GetRendererType());
    EXPECT_FALSE(r.IsVisibleInScene());
    EXPECT_FALSE(r.IsUsingExplicitLightProbeIndex());

    // By name: fields missing from the stored tree keep their values.
    r.SetMotionVectors(false);
    // 42 differs from the -7 in the stored files, so finding it after the read shows that the
    // field was left alone.
    r.SetSortingOrder(42);
    RendererReadWithTree("meshrenderer_missing_typetree.bin", "meshrenderer_missing_le.bin", r);
    EXPECT_FALSE(r.GetMotionVectors());
    EXPECT_EQ(42, r.GetSortingOrder());
    // The previous read left this at shadows only, so the fields that are in the tree are still
    // taken from the data.
    EXPECT_EQ(kShadowCastingTwoSided, r.GetShadowCastingMode());
    EXPECT_EQ((std::vector<uint32_t>{4, 5}), std::vector<uint32_t>(r.GetSubsetIndices().begin(), r.GetSubsetIndices().end()));

    TypeTree tree;
    GenerateTypeTree(r, tree, 0);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    tree.WriteStored(stored, 9, false);
    // Compared into a bool first, so that a mismatch does not print two long byte arrays. The
    // actual bytes go to a file instead.
    const bool equal = RendererPlain(RendererGolden("meshrenderer_typetree.bin")) == RendererPlain(stored);
    EXPECT_TRUE(equal);
    if (!equal)
    {
        // Kept for comparison with the script's tree.
        std::ofstream out(std::string(QORVA_BINARY_DIR) + "/meshrenderer_typetree_actual.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(stored.data()), (std::streamsize)stored.size());
    }
    // Joins the renderer to its game object again, so that TearDown destroys a consistent pair.
    r.SetGameObjectInternal(static_cast<GameObject*>(Object::IDToPointer(gameObject)));
}

TEST_F(RendererTest, AFilterStoredWithTheOldMeshNameReadsIt)
{
    Mesh* mesh = NewMeshWithSubMeshes({{Vector3f(0, 0, 0), Vector3f(1, 1, 1)}});
    MeshFilter* filter = NewObject<MeshFilter>();
    // The stored reference is (0, 0); give the filter another first to see it replaced.
    filter->SetSharedMesh(PPtr<Mesh>(mesh));
    // The tree names the mesh field as older data did. The reader has to match that name to the
    // present field, or the mesh set above would stay.
    EXPECT_NE(0u, RendererReadWithTree("meshfilter_lodmesh_typetree.bin", "meshfilter_le.bin", *filter));
    EXPECT_EQ(0, filter->GetSharedMesh().GetInstanceID());
    // The filter is destroyed first, so no component is left referring to the mesh when that goes.
    DestroySingleObject(filter);
    DestroySingleObject(mesh);
}
