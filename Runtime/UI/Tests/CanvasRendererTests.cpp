/*
 * Drives canvas renderers through their setters and checks what reaches the instructions of the
 * canvas. A change sets bits in the renderer's dirty word and enters the renderer in the manager's
 * set for its canvas. Update first rebuilds the canvas order, which registers handles, and then
 * syncs, which copies pending state into the instructions and empties the dirty word. Instruction
 * contents are therefore read after a sync. The fixture keeps game objects, materials and meshes
 * in separate lists, since they are destroyed in a fixed order.
 */
#include "UI/Canvas.h"
#include "UI/CanvasGroup.h"
#include "UI/CanvasManager.h"
#include "UI/CanvasRenderer.h"
#include "UI/Tests/UITestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Meshes/Mesh.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Shaders/Materials/Material.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using UI::Canvas;

namespace
{
// A canvas with renderers below it; the canvas's rebuild registers them, a sync empties their dirty words.
class CanvasRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        canvas = &MakeCanvas("Canvas");
        for (int i = 0; i < 3; ++i)
            materials.push_back(NewObject<Material>());
    }
    // The game objects go first, so the renderers that refer to the materials and meshes are gone
    // before those are destroyed.
    void TearDown() override
    {
        DestroyUIObjects(made);
        for (Material* m : materials)
            DestroySingleObject(m);
        for (Mesh* m : meshes)
            DestroySingleObject(m);
    }

    Canvas& MakeCanvas(const char* name, Transform* parent = nullptr)
    {
        GameObject& go = MakeUIObject(made, name, "RectTransform", "Canvas");
        if (parent != nullptr)
            go.QueryComponentTransform()->SetParent(parent);
        return *static_cast<Canvas*>(go.QueryComponentImplementation(kClassIDCanvas));
    }
    // The parent is set once the component exists, so the renderer joins its canvas through a
    // change of parent, not by being created below it.
    CanvasRenderer& MakeRenderer(const char* name, Transform* parent, const char* extra = nullptr)
    {
        GameObject& go = MakeUIObject(made, name, "RectTransform", "CanvasRenderer");
        if (extra != nullptr)
            go.AddComponentUnchecked(Object::StringToClassID(extra), nullptr, nullptr, nullptr);
        go.QueryComponentTransform()->SetParent(parent);
        return *static_cast<CanvasRenderer*>(go.QueryComponentImplementation(kClassIDCanvasRenderer));
    }
    static Transform* T(Qorva::Component& c) { return c.GetGameObject().QueryComponentTransform(); }

    // A mesh of the given sub-mesh sizes (vertices, indices) inside a 10 x 20 box at the origin.
    Mesh* MakeMesh(std::vector<std::pair<int, int>> subMeshes)
    {
        Mesh* mesh = NewObject<Mesh>();
        meshes.push_back(mesh);
        int vertexCount = 0;
        for (auto& s : subMeshes)
            vertexCount += s.first;
        std::vector<Vector3f> vertices(size_t(vertexCount), Vector3f(0, 0, 0));
        // This one vertex spans the whole box, as the others stay at the origin. A mesh with a
        // single vertex has a box of no size.
        if (vertexCount > 1)
            vertices[1] = Vector3f(10, 20, 0);
        mesh->SetVertices(vertices.data(), vertices.size());
        mesh->SetSubMeshCount(subMeshes.size());
        // Marks where the vertices of the current sub-mesh begin. For sizes {4, 6} and {3, 3} the
        // indices are 0 1 2 3 0 1 and then 4 5 6. A sub-mesh with indices needs at least one
        // vertex, because the modulo divides by the vertex count, and all vertices together must
        // fit 16-bit indices.
        int first = 0;
        for (size_t k = 0; k < subMeshes.size(); ++k)
        {
            std::vector<uint16_t> indices(size_t(subMeshes[k].second));
            for (size_t i = 0; i < indices.size(); ++i)
                indices[i] = uint16_t(first + int(i) % subMeshes[k].first);
            mesh->SetIndices(indices.data(), uint32_t(indices.size()), uint32_t(k), kPrimitiveTriangles);
            first += subMeshes[k].first;
        }
        return mesh;
    }

    // The rebuild has to come first: it gives new renderers their instructions, and the sync needs
    // those to write into.
    void Update(Canvas& c)
    {
        c.RefreshNestedOrder();
        CanvasManager::Get()->SyncDirtyRenderers(c.GetJobFence(), &c);
    }
    // The manager may hold no set at all for a canvas, which counts as not waiting.
    bool Waiting(Canvas& c, CanvasRenderer& r)
    {
        const CanvasManager::RendererSet* set = CanvasManager::Get()->GetDirtyRenderers(&c);
        return set != nullptr && set->count(&r) != 0;
    }
    // The main handle must be registered, as its data pointer is followed unchecked. The reference
    // points into the canvas's instruction list, so fetch it anew after an Update that rebuilds
    // the list.
    CanvasInstruction& Main(CanvasRenderer& r) { return r.GetMainHandle().data->GetInstruction(r.GetMainHandle()); }

    Canvas* canvas = nullptr;
    std::vector<GameObject*> made;
    std::vector<Material*> materials;
    std::vector<Mesh*> meshes;
};

TEST_F(CanvasRendererTest, EverySetterMarksItsDirtyWord)
{
    CanvasRenderer& r = MakeRenderer("Image", T(*canvas));
    Update(*canvas);
    ASSERT_TRUE(r.GetMainHandle().IsRegistered());
    ASSERT_EQ(0, r.GetDirty());
    Mesh* mesh = MakeMesh({{4, 6}});
    Material* m0 = materials[0];
    const float clip[4] = {1, 2, 30, 40};
    const float otherClip[4] = {1, 2, 30, 41};
    struct Case
    {
        const char* name;
        std::function<void(CanvasRenderer&)> apply;
        // The expected word right after the call. Nonzero words contain 0x800 next to the bits of
        // the change itself: 0x40 for colour, 0x200 for cull, 0x10 for clipping, 0x8 for
        // materials, 0x80 for groups. Setting an equal value gives 0, except for the colour, which
        // marks each time.
        uint16_t dirty;
    } cases[] = {
        {"colour", [](CanvasRenderer& x) { x.SetColor(ColorRGBAf(1, 0, 0, 1)); }, 0x840},
        {"same colour again", [](CanvasRenderer& x) { x.SetColor(ColorRGBAf(1, 0, 0, 1)); }, 0x840},
        {"cull on", [](CanvasRenderer& x) { x.SetCull(true); }, 0xa00},
        {"cull on again", [](CanvasRenderer& x) { x.SetCull(true); }, 0},
        {"clip on", [&](CanvasRenderer& x) { x.EnableRectClipping(clip); }, 0x810},
        {"same clip", [&](CanvasRenderer& x) { x.EnableRectClipping(clip); }, 0},
        {"other clip", [&](CanvasRenderer& x) { x.EnableRectClipping(otherClip); }, 0x810},
        {"clip off", [](CanvasRenderer& x) { x.DisableRectClipping(); }, 0x810},
        {"clip off again", [](CanvasRenderer& x) { x.DisableRectClipping(); }, 0},
        {"material count 2", [](CanvasRenderer& x) { x.SetMaterialCount(2); }, 0x808},
        {"material count 2 again", [](CanvasRenderer& x) { x.SetMaterialCount(2); }, 0},
        {"material 1", [&](CanvasRenderer& x) { x.SetMaterial(m0, 1); }, 0x808},
        {"material 1 again", [&](CanvasRenderer& x) { x.SetMaterial(m0, 1); }, 0},
        {"material out of bounds", [&](CanvasRenderer& x) { x.SetMaterial(m0, 2); }, 0},
        {"material negative index", [&](CanvasRenderer& x) { x.SetMaterial(m0, -1); }, 0},
        {"pop material count", [](CanvasRenderer& x) { x.SetPopMaterialCount(1); }, 0x808},
        {"null texture when none", [](CanvasRenderer& x) { x.SetTexture(nullptr); }, 0},
        {"null alpha texture when none", [](CanvasRenderer& x) { x.SetAlphaTexture(nullptr); }, 0},
        {"mesh", [&](CanvasRenderer& x) { x.SetMesh(mesh); }, 0x825},
        {"pop instruction", [](CanvasRenderer& x) { x.SetHasPopInstruction(true); }, 0},
        {"group change", [](CanvasRenderer& x) { x.OnCanvasGroupChanged(); }, 0x880},
        {"clear", [](CanvasRenderer& x) { x.Clear(); }, 0xc6d | 0x808},
    };
    // The cases run in order on one renderer and build on each other: an "again" case needs the
    // value left by the one before it, and index 2 is out of bounds because the count was set to
    // 2. Moving or removing a case can change the words expected after it.
    for (const Case& c : cases)
    {
        c.apply(r);
        EXPECT_EQ(c.dirty, r.GetDirty()) << c.name;
        // The manager's set and the dirty word have to agree; a renderer with bits but no entry
        // would not be found by the sync.
        EXPECT_EQ(c.dirty != 0, Waiting(*canvas, r)) << c.name;
        // The sync alone is enough here, since the renderer stays registered from the first
        // Update. The pop instruction case does ask for a rebuild, but that is not carried out in
        // this loop.
        CanvasManager::Get()->SyncDirtyRenderers(canvas->GetJobFence(), canvas);
        EXPECT_EQ(0, r.GetDirty()) << c.name;
    }
    EXPECT_EQ(0, r.GetMaterialCount());  // cleared
    EXPECT_EQ(1, r.GetPopMaterialCount());  // pop materials stay
    EXPECT_TRUE(r.GetHasPopInstruction());
    // Clear leaves the cull state from the earlier case in place, so an emptied renderer stays
    // culled until SetCull(false).
    EXPECT_TRUE(r.GetCull());
}

TEST_F(CanvasRendererTest, MaterialGettersAndSubMeshCounts)
{
    CanvasRenderer& r = MakeRenderer("Image", T(*canvas));
    r.SetMaterialCount(2);
    r.SetMaterial(materials[0], 0);
    r.SetMaterial(materials[1], 1);
    EXPECT_EQ(materials[1], r.GetMaterial(1));
    // Index 2 equals the count and is the first one past the end. The getters answer null there,
    // for a negative index and for an empty pop list.
    EXPECT_EQ(nullptr, r.GetMaterial(2));
    EXPECT_EQ(nullptr, r.GetMaterial(-1));
    EXPECT_EQ(nullptr, r.GetPopMaterial(0));

    struct Case
    {
        int materialCount;
        std::vector<std::pair<int, int>> subMeshes;
        // The smallest of material count, sub-mesh count and 8: 3 materials on 5 sub-meshes draw
        // 3, 5 on 3 draw 3, and 9 on 10 draw 8.
        int drawn;
    } cases[] = {{3, {{4, 6}, {4, 6}, {4, 6}, {4, 6}, {4, 6}}, 3}, {5, {{4, 6}, {4, 6}, {4, 6}}, 3}, {9, std::vector<std::pair<int, int>>(10, {3, 3}), 8}};
    for (const Case& c : cases)
    {
        r.SetMaterialCount(c.materialCount);
        r.SetMesh(MakeMesh(c.subMeshes));
        Update(*canvas);
        EXPECT_EQ(c.drawn, Main(r).subMeshCount) << c.materialCount;
        // The totals count every sub-mesh of the list (up to 8), with or without a material.
        int v = 0, i = 0;
        for (size_t k = 0; k < c.subMeshes.size() && k < 8; ++k)
        {
            v += c.subMeshes[k].first;
            i += c.subMeshes[k].second;
        }
        // The first case expects 20 vertices and 30 indices although three of its five sub-meshes
        // are drawn. The second expects 12 and 18, not 32 and 48, so the contribution of the
        // replaced mesh has to be taken off the totals.
        EXPECT_EQ(v, canvas->GetRenderData().vertexTotal) << c.materialCount;
        EXPECT_EQ(i, canvas->GetRenderData().indexTotal) << c.materialCount;
    }
}

TEST_F(CanvasRendererTest, TotalsFollowCullAndPopInstructions)
{
    CanvasRenderer& a = MakeRenderer("A", T(*canvas));
    CanvasRenderer& b = MakeRenderer("B", T(*canvas));
    a.SetMesh(MakeMesh({{4, 6}}));
    b.SetMesh(MakeMesh({{8, 12}, {3, 3}}));
    Update(*canvas);
    CanvasRenderData& data = canvas->GetRenderData();
    // A brings 4 vertices and 6 indices, B brings 8 + 3 and 12 + 3.
    EXPECT_EQ(15, data.vertexTotal);
    EXPECT_EQ(21, data.indexTotal);

    b.SetCull(true);
    Update(*canvas);
    EXPECT_EQ(4, data.vertexTotal);
    EXPECT_EQ(6, data.indexTotal);
    EXPECT_TRUE(Main(b).cull);
    // A culled renderer contributes nothing, so its 11 vertices and 15 indices left the totals
    // while its instruction stays registered.
    EXPECT_EQ(0, b.GetVertexContribution());

    // A pop instruction rebuilds the canvas (no dirty bits) and doubles the contribution.
    a.SetHasPopInstruction(true);
    EXPECT_EQ(0, a.GetDirty());
    EXPECT_NE(0, data.flags & kCanvasRebuild);
    // The setter left no dirty bit, so the rebuild itself has to lead to the doubled totals.
    Update(*canvas);
    EXPECT_TRUE(a.GetPopHandle().IsRegistered());
    // Main and pop instruction of A, and the main one of B, which is culled but still has its
    // place.
    EXPECT_EQ(3u, data.instructions.size());
    EXPECT_EQ(8, data.vertexTotal);
    EXPECT_EQ(12, data.indexTotal);

    b.SetCull(false);
    Update(*canvas);
    // B returns with 11 vertices and 15 indices next to the doubled 8 and 12 of A.
    EXPECT_EQ(19, data.vertexTotal);
    EXPECT_EQ(27, data.indexTotal);
}

TEST_F(CanvasRendererTest, SyncWritesInstructionsInHierarchyOrderWithPopAfterChildren)
{
    CanvasRenderer& parent = MakeRenderer("Parent", T(*canvas));
    CanvasRenderer& child = MakeRenderer("Child", T(parent));
    CanvasRenderer& sibling = MakeRenderer("Sibling", T(*canvas));
    parent.SetHasPopInstruction(true);
    parent.SetMaterialCount(1);
    parent.SetMaterial(materials[0], 0);
    parent.SetPopMaterialCount(1);
    parent.SetPopMaterial(materials[2], 0);
    parent.SetColor(ColorRGBAf(0.5f, 0.25f, 1, 0.75f));
    Mesh* mesh = MakeMesh({{4, 6}});
    parent.SetMesh(mesh);
    T(parent)->SetLocalPosition(Vector3f(100, 50, 0));
    Update(*canvas);

    // The instructions run parent 0, child 1, the parent's pop 2, sibling 3, so the pop closes the
    // whole subtree before the sibling starts. Without a nested canvas the absolute depths equal
    // the relative ones.
    EXPECT_EQ(0, parent.GetRelativeDepth());
    EXPECT_EQ(1, child.GetRelativeDepth());
    EXPECT_EQ(2, parent.GetPopHandle().instructionIndex);
    EXPECT_EQ(3, sibling.GetRelativeDepth());
    EXPECT_EQ(0, parent.GetAbsoluteDepth());
    EXPECT_EQ(3, sibling.GetAbsoluteDepth());
    EXPECT_EQ(2, parent.GetPopHandle().absoluteDepth);

    CanvasRenderData& data = canvas->GetRenderData();
    const CanvasInstruction& main = data.instructions[0];
    const CanvasInstruction& pop = data.instructions[2];
    EXPECT_EQ(materials[0]->GetInstanceID(), main.materials[0]);
    // The pop instruction has materials of its own but shares the colour of its renderer.
    EXPECT_EQ(materials[2]->GetInstanceID(), pop.materials[0]);
    EXPECT_EQ(0.75f, main.color.a);
    EXPECT_EQ(0.75f, pop.color.a);
    EXPECT_EQ(2, pop.instructionIndex);
    // Acquiring is used here just to get the pointer and adds a reference. The release that
    // follows takes it back, or the count below would be 5.
    EXPECT_EQ(mesh->AcquireSharedMeshData(), main.meshData);
    mesh->GetSharedMeshDataForTests().Release();
    // The shared data is held by the mesh, the renderer and the two instructions.
    EXPECT_EQ(4, mesh->GetSharedMeshDataForTests().GetRefCount());
    // Renderer space to canvas space: the mesh box (0..10, 0..20) moved by (100, 50).
    EXPECT_FLOAT_EQ(100.0f, main.canvasBounds.m_Min.x);
    EXPECT_FLOAT_EQ(70.0f, main.canvasBounds.m_Max.y);
    // Lane 2 holds the negated right edge, -(10 + 100).
    EXPECT_FLOAT_EQ(-110.0f, main.rectMin[2]);
    EXPECT_TRUE(main.flat);
    // An empty renderer keeps an empty box, not NaNs.
    EXPECT_FALSE(data.instructions[1].canvasBounds.IsValid());

    // Destroying the renderers leaves no mesh-data reference behind.
    DestroyUIObjects(made);
    // What remains is the mesh's own reference. TearDown passes the same list to DestroyUIObjects
    // once more, so that call has to cope with a list it has already handled.
    EXPECT_EQ(1, mesh->GetSharedMeshDataForTests().GetRefCount());
}

TEST_F(CanvasRendererTest, GroupAlphaIsTheProductUpToIgnoreParentGroups)
{
    // Canvas (group 0.5) > A (group 0.5) > B (group 0.8, off) > C (group 0.25, ignores parents) > D (group 0.5) > renderer
    GameObject& a = MakeUIObject(made, "A", "RectTransform", "CanvasGroup");
    canvas->GetGameObject().AddComponentUnchecked(kClassIDCanvasGroup, nullptr, nullptr, nullptr);
    a.QueryComponentTransform()->SetParent(T(*canvas));
    GameObject& b = MakeUIObject(made, "B", "RectTransform", "CanvasGroup");
    b.QueryComponentTransform()->SetParent(a.QueryComponentTransform());
    GameObject& c = MakeUIObject(made, "C", "RectTransform", "CanvasGroup");
    c.QueryComponentTransform()->SetParent(b.QueryComponentTransform());
    GameObject& d = MakeUIObject(made, "D", "RectTransform", "CanvasGroup");
    d.QueryComponentTransform()->SetParent(c.QueryComponentTransform());
    CanvasRenderer& underD = MakeRenderer("UnderD", d.QueryComponentTransform());
    CanvasRenderer& underB = MakeRenderer("UnderB", b.QueryComponentTransform());
    auto group = [](GameObject& go) { return static_cast<CanvasGroup*>(go.QueryComponentImplementation(kClassIDCanvasGroup)); };
    group(canvas->GetGameObject())->SetAlpha(0.5f);
    group(a)->SetAlpha(0.5f);
    group(b)->SetAlpha(0.8f);
    group(b)->SetEnabled(false);
    group(c)->SetAlpha(0.25f);
    group(c)->SetIgnoreParentGroups(true);
    group(d)->SetAlpha(0.5f);
    // For UnderD the product is 0.5 of D times 0.25 of C and stops there, as C ignores its
    // parents: 0.125. For UnderB the group on B is off and counts as absent, so 0.5 of A remains,
    // not 0.4.
    Update(*canvas);
    EXPECT_FLOAT_EQ(0.125f, Main(underD).groupAlpha);
    // The canvas's own group is not part of the renderers' product (the canvas counts it).
    EXPECT_FLOAT_EQ(0.5f, Main(underB).groupAlpha);

    // A change announces to the subtree and reaches the instruction on the next update.
    group(d)->SetAlpha(1.0f);
    EXPECT_EQ(0x880, underD.GetDirty());
    // UnderB is not below D, so the change must not reach it.
    EXPECT_EQ(0, underB.GetDirty());
    Update(*canvas);
    EXPECT_FLOAT_EQ(0.25f, Main(underD).groupAlpha);

    // This is where the canvas's own group counts, with its 0.5.
    EXPECT_FLOAT_EQ(0.5f, canvas->GetInheritedAlpha());
}

TEST_F(CanvasRendererTest, InactiveRenderersKeepTheirBitsUnlessCleared)
{
    CanvasRenderer& r = MakeRenderer("Image", T(*canvas));
    Update(*canvas);
    // The handle was registered by the Update above, so the instruction can still be read while
    // the object is inactive.
    r.GetGameObject().SetSelfActive(false);
    r.SetColor(ColorRGBAf(0, 1, 0, 1));
    CanvasManager::Get()->SyncDirtyRenderers(canvas->GetJobFence(), canvas);
    EXPECT_EQ(0x840, r.GetDirty());
    // Clearing lifts the hold: the next sync takes the renderer although its object is still
    // inactive, writes the colour and empties the word.
    r.Clear();
    r.SetColor(ColorRGBAf(0, 1, 0, 1));
    CanvasManager::Get()->SyncDirtyRenderers(canvas->GetJobFence(), canvas);
    EXPECT_EQ(0, r.GetDirty());
    EXPECT_EQ(0.0f, Main(r).color.r);
}

TEST_F(CanvasRendererTest, ARendererOutlivesADisabledCanvasItFound)
{
    canvas->SetEnabled(false);
    CanvasRenderer& r = MakeRenderer("Image", T(*canvas));
    r.GetGameObject().SetSelfActive(false);
    r.GetGameObject().SetSelfActive(true);
    ASSERT_EQ(canvas, r.GetCanvas());
    // From here on the fixture's canvas pointer is used no more. The teardown works on the game
    // objects and does not need it.
    DestroyObjectHighLevel(canvas);
    EXPECT_EQ(nullptr, r.GetCanvas());
    // Without a canvas there is no set to enter, yet the bits are kept in the renderer.
    r.SetColor(ColorRGBAf(0, 0, 1, 1));
    EXPECT_EQ(0x840, r.GetDirty());
}

TEST_F(CanvasRendererTest, MarkingForAnInactiveCanvasRecordsNothing)
{
    CanvasRenderer& r = MakeRenderer("Image", T(*canvas));
    Update(*canvas);
    canvas->GetGameObject().SetSelfActive(false);
    r.SetColor(ColorRGBAf(0, 1, 0, 1));
    // The Update above has dealt with the earlier changes, so a set found here could come from the
    // colour change alone.
    EXPECT_EQ(nullptr, CanvasManager::Get()->GetDirtyRenderers(canvas));
}
}  // namespace
