// The trees: prototype records from their prefabs (bounds, scale, material copies, the refusals),
// instances added, removed and validated, the mesh-to-billboard distances, the spatial tree and
// the near-tree list against an independent Python model (Tests/Data/tree_model.py), and the
// shader values a near tree is drawn with.
#include "Terrain/TerrainData.h"
#include "Terrain/Tests/TerrainTestSupport.h"
#include "Terrain/ImposterRenderTexture.h"
#include "Terrain/TreeRenderer.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/NullGfxDevice.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Meshes/Mesh.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/BillboardRenderer.h"
#include "Renderers/LODGroup.h"
#include "Renderers/LineRenderer.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace terraintest;

namespace
{
const float kPi = 3.14159265358979323846f;
// Shaders pick their sub-shaders for the current device: a null device for the tests, which
// cannot render into textures (so trees have no billboards) unless a test asks for them.
struct ScopedTreeDevice
{
    // The constructor body of this subclass sets m_Renderer, so the device reports the null
    // renderer by the time ScopedTreeDevice registers it.
    struct Device : NullGfxDevice
    {
        Device() { m_Renderer = kGfxRendererNull; }
    };
    // The old capability is saved in the initialiser list, before the body overwrites it. Anything
    // that picks a sub-shader or asks for render textures has to be made while this object lives,
    // so the tests declare it ahead of their shaders.
    explicit ScopedTreeDevice(bool renderTextures = false) : previous(GetGraphicsCapabilities().hasRenderToTexture)
    {
        GetGraphicsCapabilities().hasRenderToTexture = renderTextures;
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
    }
    // Both device pointers are cleared here because the device member is destroyed right after
    // this body; left set, they would point at a dead object.
    ~ScopedTreeDevice()
    {
        SetGfxDeviceForCurrentThread(nullptr);
        SetMainGfxDevice(nullptr);
        GetGraphicsCapabilities().hasRenderToTexture = previous;
    }
    bool previous;
    Device device;
};

// Builds a minimal shader from text: one pass with stub programs, and the given property block.
// With a billboard shader, the dependency goes both into the text, by name, and into the
// dependency list, by reference, so the billboard shader must exist and be named first. The caller
// owns the result and destroys it.
Shader* MakeShader(const char* name, const char* properties, Shader* billboard)
{
    std::string text = std::string("Shader \"") + name + "\" { Properties { " + properties +
                       " } SubShader { Pass { Program \"vp\" { SubProgram \"glcore \" { \"v\" } } Program \"fp\" { SubProgram \"glcore \" { \"f\" } } } } ";
    Shader* shader = NewObject<Shader>();
    shader->SetName(name);
    // Dependencies are found in the shader's own list, as in a built game.
    shader->SetBaked(true);
    if (billboard != nullptr)
    {
        text += std::string("Dependency \"BillboardShader\" = \"") + billboard->GetName() + "\" ";
        shader->GetDependencies().push_back(PPtr<Shader>(billboard));
    }
    // The closing brace is added last, so that the optional Dependency line still falls inside the
    // Shader block.
    text += "}";
    EXPECT_TRUE(shader->SetScript(QorvaStr(text.c_str())));
    return shader;
}

struct Prefab
{
    GameObject* gameObject;
    Transform* transform;
};

// The transform is added first, before the caller adds its own components. The caller destroys the
// game object; the struct merely carries two pointers and owns nothing.
Prefab MakeObject(const char* name)
{
    Prefab prefab;
    prefab.gameObject = NewObject<GameObject>();
    prefab.gameObject->SetName(name);
    prefab.transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*prefab.gameObject, prefab.transform);
    return prefab;
}

// One triangle is enough to give a box: lo and hi are opposite corners, so the recalculated bounds
// span exactly lo to hi. Each component of lo must not exceed that of hi. The caller destroys the
// mesh.
Mesh* MakeBoxMesh(const Vector3f& lo, const Vector3f& hi)
{
    Mesh* mesh = NewObject<Mesh>();
    const Vector3f vertices[3] = {lo, hi, Vector3f(lo.x, hi.y, lo.z)};
    mesh->SetVertices(vertices, 3);
    const uint32_t indices[3] = {0, 1, 2};
    mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}

// A tree prefab: a mesh filter and a mesh renderer with the given materials.
Prefab MakeMeshTree(const char* name, Mesh* mesh, const std::vector<Material*>& materials)
{
    // A null mesh leaves the filter without one, and a null entry in the materials becomes an
    // empty slot. The refusal cases below depend on both, so neither is rejected here.
    Prefab prefab = MakeObject(name);
    MeshFilter* filter = NewObject<MeshFilter>();
    GameObject::AddComponentInternal(*prefab.gameObject, filter);
    if (mesh != nullptr)
        filter->SetSharedMesh(PPtr<Mesh>(mesh));
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    GameObject::AddComponentInternal(*prefab.gameObject, renderer);
    // The slots must exist before materials are put into them. An empty list gives a renderer with
    // no slots at all, which is a different case from a slot that holds nothing.
    renderer->SetMaterialCount(int(materials.size()));
    for (size_t i = 0; i < materials.size(); ++i)
        renderer->SetMaterial(PPtr<Material>(materials[i]), int(i));
    return prefab;
}

// Builds one prefab with two materials and compares the prototype record with values worked out by
// hand. Then it flags the data as needing the upgrade, refreshes, and checks that the same prefab
// is read as if unscaled.
TEST(TreeDatabase, MeshTreePrototypesTakeTheirBoundsScaleAndMaterials)
{
    ScopedTreeDevice device;
    // Made before the bark shader, which takes it as its billboard dependency; the cutout shader
    // gets none. That difference decides which of the two billboard materials changes shader
    // below.
    Shader* billboardShader = MakeShader("Hidden/TestTreeBillboard", "_Color (\"c\", Color) = (1,1,1,1)", nullptr);
    Shader* cutout = MakeShader("Test/TreeCutout", "_Color (\"c\", Color) = (1,1,1,1) _Cutoff (\"a\", Float) = 0.5", nullptr);
    Shader* bark = MakeShader("Test/TreeBark", "_Color (\"c\", Color) = (1,1,1,1)", billboardShader);
    Material* leaves = Material::CreateMaterial(*cutout, 0);
    // A cutoff of 0.25 differs from the shader's default of 0.5, so a copy that lost the
    // material's own value would give a ratio of 1 below instead of 2.
    leaves->SetFloat(Tinctor::FastPropertyName("_Cutoff"), 0.25f);
    leaves->SetColor(Tinctor::FastPropertyName("_Color"), ColorRGBAf(0.5f, 0.75f, 0.25f, 1.0f));
    Material* trunk = Material::CreateMaterial(*bark, 0);
    // Centre (0, 5, 0), extents (2, 5, 1).
    Mesh* mesh = MakeBoxMesh(Vector3f(-2, 0, -1), Vector3f(2, 10, 1));
    Prefab tree = MakeMeshTree("Oak", mesh, {leaves, trunk});
    // The scale must be set before the prototypes are, since the record takes it from the prefab
    // then. It differs between y and the other two axes, so a mixed-up axis would show.
    tree.transform->SetLocalScale(Vector3f(2, 1, 2));

    TerrainData* data = NewObject<TerrainData>();
    TreeDatabase& trees = data->GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(tree.gameObject);
    prototype.bendFactor = 0.7f;
    // The log record is started just before the call under test, so that the count of warnings
    // further down covers this call.
    StartLog();
    trees.SetTreePrototypes(&prototype, 1);
    ASSERT_EQ(trees.GetPrototypes().size(), 1u);
    const TreeDatabase::Prototype& p = trees.GetPrototypes()[0];
    EXPECT_EQ(p.kind, kTreeKindMesh);
    EXPECT_EQ(p.mesh, mesh->GetInstanceID());
    EXPECT_FLOAT_EQ(p.treeHeight, 10.0f);
    EXPECT_FLOAT_EQ(p.treeVisibleHeight, 10.0f);
    EXPECT_FLOAT_EQ(p.treeWidth, 3.8f);
    // The ratio is width over height: 3.8 / 10 = 0.38.
    EXPECT_FLOAT_EQ(p.treeAspectRatio, 0.38f);
    EXPECT_FLOAT_EQ(p.bendFactor, 0.7f);
    EXPECT_EQ(p.scale, Vector3f(2, 1, 2));
    EXPECT_EQ(p.center, Vector3f(0, 5, 0));
    // The mesh extents (2, 5, 1) times the prefab scale (2, 1, 2) give (4, 5, 2). The centre (0,
    // 5, 0) would stay the same under this scale, because only its y is not 0 and y is scaled by
    // 1.
    EXPECT_EQ(p.extents, Vector3f(4, 5, 2));
    ASSERT_EQ(p.materials.size(), 2u);
    // Holds 0.5 divided by the material's cutoff: 0.5 / 0.25 = 2 for the leaves. The bark shader
    // has no _Cutoff property, and the entry is then expected to be 1.
    EXPECT_FLOAT_EQ(p.halfOverCutoff[0], 2.0f);
    EXPECT_FLOAT_EQ(p.halfOverCutoff[1], 1.0f);
    EXPECT_EQ(p.colors[0], ColorRGBAf(0.5f, 0.75f, 0.25f, 1.0f));
    for (size_t i = 0; i < 2; ++i)
    {
        // The material copies are checked for null before they are used. The mesh copy and the
        // billboard copy must be two objects, since the billboard copy may be given another
        // shader.
        ASSERT_NE(p.materials[i], nullptr);
        EXPECT_EQ(p.materials[i]->GetHideFlags(), 61);
        EXPECT_NE(p.materials[i], p.billboardMaterials[i]);
    }
    EXPECT_EQ(p.materials[0]->GetShader(), cutout);
    // Only the bark has a billboard form: its billboard copy draws with it; the leaves warn once.
    EXPECT_EQ(p.billboardMaterials[1]->GetShader(), billboardShader);
    // Without a billboard dependency the copy keeps the shader it came with. The log line names
    // the tree and is expected once, although the tree has two materials.
    EXPECT_EQ(p.billboardMaterials[0]->GetShader(), cutout);
    EXPECT_EQ(CountLogLines("The tree Oak must use the Nature/Soft Occlusion shader."), 1);

    // Data from before scaled prototypes ignores the prefab scale until upgraded.
    EXPECT_FALSE(trees.NeedUpgradeScaledTreePrototypes());
    // With the flag set and the prefab scaled by (2, 1, 2), an upgrade is due. The refresh then
    // has to leave the scale out: the record shows (1, 1, 1) and the bare mesh extents (2, 5, 1).
    trees.SetNeedUpgradeScaledTreePrototypes(true);
    EXPECT_TRUE(trees.NeedUpgradeScaledTreePrototypes());
    trees.RefreshPrototypes();
    // The record is fetched again here instead of through p, so the test does not depend on a
    // reference that was taken before the refresh.
    EXPECT_EQ(trees.GetPrototypes()[0].scale, Vector3f(1, 1, 1));
    EXPECT_EQ(trees.GetPrototypes()[0].extents, Vector3f(2, 5, 1));
    // The answer follows the prefab's present scale: at (1, 1, 1) there is nothing to upgrade, and
    // no refresh is needed between this line and the question.
    tree.transform->SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_FALSE(trees.NeedUpgradeScaledTreePrototypes());

    // The instance matrix: translation and scale; a mesh tree is never rotated.
    TreeInstance instance;
    instance.widthScale = 1.5f;
    instance.heightScale = 0.5f;
    instance.rotation = 1.0f;
    Matrix4x4f matrix;
    // The prototype's scale is (1, 1, 1) since the refresh, so the diagonal holds the instance's
    // own scales, 1.5 and 0.5. A rotation of 1 would show up as a non-zero entry at (0, 2).
    trees.GetPrototypes()[0].GetInstanceMatrix(matrix, Vector3f(3, 4, 5), instance, false);
    EXPECT_FLOAT_EQ(matrix.Get(0, 0), 1.5f);
    EXPECT_FLOAT_EQ(matrix.Get(1, 1), 0.5f);
    EXPECT_FLOAT_EQ(matrix.Get(0, 2), 0.0f);
    EXPECT_FLOAT_EQ(matrix.Get(2, 3), 5.0f);

    // Users go before what they use: the terrain data, then the prefab, the mesh and the
    // materials, and the shaders at the end, with the billboard shader after the bark shader that
    // refers to it.
    DestroySingleObject(data);
    for (Object* object : std::vector<Object*>{tree.gameObject, mesh, leaves, trunk, cutout, bark, billboardShader})
        DestroySingleObject(object);
}

// Each case has a single thing wrong with its prefab, so the one expected message can be tied to
// it. A refused prototype still keeps its place in the list, with the kind kTreeKindNone.
TEST(TreeDatabase, UnusablePrefabsAreReported)
{
    ScopedTreeDevice device;
    Shader* shader = MakeShader("Test/TreePlain", "_Color (\"c\", Color) = (1,1,1,1)", nullptr);
    Material* material = Material::CreateMaterial(*shader, 0);
    Mesh* mesh = MakeBoxMesh(Vector3f(-1, 0, -1), Vector3f(1, 4, 1));
    // Destroyed from the back at the end of the test. The shared shader, material and mesh are
    // entered first and so outlive the prefabs that use them.
    std::vector<Object*> made = {shader, material, mesh};

    struct Case
    {
        const char* name;
        Prefab prefab;
        const char* message;
        TreePrototypeKind kind;
    };
    // The messages leave out their common start, the words "The tree" and the prefab's name, which
    // the loop below puts in front before it searches the log.
    std::vector<Case> cases;
    cases.push_back({"no mesh", MakeMeshTree("NoMesh", nullptr, {material}), "couldn't be instanced because the prefab contains no valid mesh renderer.", kTreeKindNone});
    cases.push_back({"no material", MakeMeshTree("Bare", mesh, {}), "couldn't be instanced because it has no material.", kTreeKindNone});
    cases.push_back({"missing material", MakeMeshTree("Holey", mesh, {material, nullptr}), "couldn't be instanced because one of the materials is missing.", kTreeKindNone});
    // LOD groups: a billboard only in the last level; only mesh and billboard renderers.
    auto lodTree = [&](const char* name, bool billboardLast, bool line) {
        // Starts from a prefab that would be usable by itself, with a mesh and one material, so
        // that a refusal can come only from the LOD group added here.
        Prefab prefab = MakeMeshTree(name, mesh, {material});
        BillboardRenderer* billboard = NewObject<BillboardRenderer>();
        GameObject::AddComponentInternal(*prefab.gameObject, billboard);
        LODGroup* group = NewObject<LODGroup>();
        GameObject::AddComponentInternal(*prefab.gameObject, group);
        std::vector<LOD> lods(3);
        MeshRenderer* meshRenderer = static_cast<MeshRenderer*>(prefab.gameObject->QueryComponentImplementation(kClassIDMeshRenderer));
        lods[0].renderers.push_back(LODRenderer{PPtr<Renderer>(meshRenderer)});
        lods[1].renderers.push_back(LODRenderer{PPtr<Renderer>(meshRenderer)});
        // With billboardLast false the billboard joins the mesh renderer in level 1, and level 2
        // stays empty; that is the early billboard the first message is about. With true it sits
        // in level 2, where it is allowed.
        lods[billboardLast ? 2 : 1].renderers.push_back(LODRenderer{PPtr<Renderer>(billboard)});
        if (line)
        {
            // The line renderer lives on a game object of its own, which no Case refers to, so it
            // has to be entered in made here or it would never be destroyed.
            Prefab other = MakeObject("Line");
            LineRenderer* lineRenderer = NewObject<LineRenderer>();
            GameObject::AddComponentInternal(*other.gameObject, lineRenderer);
            lods[0].renderers.push_back(LODRenderer{PPtr<Renderer>(lineRenderer)});
            made.push_back(other.gameObject);
        }
        // The heights fall from level to level, 0.6, 0.3, 0.1, so the group itself is well
        // ordered. They are filled in before SetLODs receives the list.
        lods[0].screenRelativeHeight = 0.6f;
        lods[1].screenRelativeHeight = 0.3f;
        lods[2].screenRelativeHeight = 0.1f;
        group->SetLODs(lods);
        return prefab;
    };
    cases.push_back({"billboard before the last level", lodTree("EarlyBillboard", false, false),
                     "couldn't be instanced because billboard can only appear as the last LOD.", kTreeKindNone});
    // The billboard is placed correctly in this case, so the line renderer is the one thing left
    // to refuse.
    cases.push_back({"a line renderer in a level", lodTree("Lines", true, true),
                     "couldn't be instanced because one of its LODs contains renderer of type other than MeshRenderer and BillboardRenderer.",
                     kTreeKindNone});

    TerrainData* data = NewObject<TerrainData>();
    TreeDatabase& trees = data->GetTreeDatabase();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The prefab is entered before anything is checked, so the cleanup at the end covers it.
        made.push_back(c.prefab.gameObject);
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(c.prefab.gameObject);
        // Restarted for each case, and the same terrain data is used again: each call replaces the
        // one prototype of the case before.
        StartLog();
        trees.SetTreePrototypes(&prototype, 1);
        EXPECT_EQ(trees.GetPrototypes()[0].kind, c.kind);
        EXPECT_EQ(CountLogLines(std::string("The tree ") + c.prefab.gameObject->GetName() + " " + c.message), 1);
    }
    // A dead prefab reference.
    TreePrototype dead;
    // No object has this instance id, so the reference is set but leads nowhere. The message
    // differs from those above and names no tree, as there is no prefab to take a name from.
    dead.prefab = PPtr<GameObject>::FromInstanceID(987654);
    StartLog();
    trees.SetTreePrototypes(&dead, 1);
    EXPECT_EQ(trees.GetPrototypes()[0].kind, kTreeKindNone);
    EXPECT_EQ(CountLogLines("A tree couldn't be loaded because the prefab is missing."), 1);
    StartLog();
    // In this build the call is expected to do no more than report itself. Only the log line is
    // checked, not the list.
    trees.RemoveTreePrototype(0);
    EXPECT_EQ(CountLogLines("only implemented in editor"), 1);
    DestroySingleObject(data);
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        DestroySingleObject(*it);
}

TEST(TreeDatabase, InstancesAreAddedRemovedAndValidated)
{
    TerrainData* data = NewObject<TerrainData>();
    Heightmap& heights = data->GetHeightmap();
    heights.SetResolution(33);
    std::vector<float> values(33 * 33);
    // A ramp along x, the same for every z: the height is x / 32 * 0.5, from 0 to 0.5. The
    // expected y of a tree is then simply half its x.
    for (int z = 0; z < 33; ++z)
        for (int x = 0; x < 33; ++x)
            values[size_t(z) * 33 + x] = float(x) / 32.0f * 0.5f;
    heights.SetHeights(0, 0, 33, 33, values.data(), false);
    heights.SetSize(Vector3f(64, 20, 64));
    TreeDatabase& trees = data->GetTreeDatabase();
    // Two prototypes with no prefab will do here: adding and removing instances depends on the
    // number of prototypes, which sets the valid indices to 0 and 1.
    TreePrototype prototypes[2];
    trees.SetTreePrototypes(prototypes, 2);

    StartLog();
    TreeInstance bad;
    // The first index past the end. The instance must be refused without a trace: false is
    // returned, one line is logged, and the list stays empty.
    bad.index = 2;
    EXPECT_FALSE(trees.AddTree(bad));
    EXPECT_EQ(CountLogLines("Cannot add tree instance: invalid prototype index 2"), 1);
    EXPECT_TRUE(trees.GetInstances().empty());

    // Placed on the terrain at the given x and z, then clamped.
    TreeInstance far;
    far.position = Vector3f(1.5f, 0.0f, 0.5f);
    far.index = 1;
    ASSERT_TRUE(trees.AddTree(far));
    EXPECT_FLOAT_EQ(trees.GetInstances()[0].position.x, 1.0f);
    // The x of 1.5 lies beyond the edge. The tree ends at x = 1, with the height of the ramp's
    // end, 0.5.
    EXPECT_NEAR(trees.GetInstances()[0].position.y, 0.5f, 1e-4f);
    TreeInstance mid;
    mid.position = Vector3f(0.25f, 0.9f, 0.25f);
    mid.index = 0;
    ASSERT_TRUE(trees.AddTree(mid));
    // The given y of 0.9 is thrown away: the ramp at x = 0.25 gives 0.125.
    EXPECT_NEAR(trees.GetInstances()[1].position.y, 0.125f, 1e-4f);

    // Removal: any prototype inside the circle; only one prototype; exactly on the spot; nothing.
    struct Removal
    {
        const char* name;
        Vector2f centre;
        float radius;
        int prototype;
        int removed;
    };
    // The rows run in order on the same two trees: (1, 0.5) with prototype 1 and (0.25, 0.25) with
    // prototype 0. Centres and radii are in the same 0 to 1 coordinates as the instances. The
    // third row shows that the circle includes its border, as distance 0 counts for radius 0. The
    // last row finds its tree at the clamped x of 1, not at 1.5, and -1 stands for any prototype.
    const Removal removals[] = {
        {"outside every circle", Vector2f(0.6f, 0.6f), 0.1f, -1, 0},
        {"other prototype inside", Vector2f(0.25f, 0.25f), 0.1f, 1, 0},
        {"radius 0 on the spot", Vector2f(0.25f, 0.25f), 0.0f, 0, 1},
        {"any prototype", Vector2f(1.0f, 0.5f), 0.01f, -1, 1},
    };
    for (const Removal& r : removals)
    {
        SCOPED_TRACE(r.name);
        const size_t before = trees.GetInstances().size();
        // The return value and the change in the list's size are checked apart, so a wrong count
        // cannot hide behind a correct removal. After the last row the list is empty, which the
        // counts further down rely on.
        EXPECT_EQ(trees.RemoveTrees(r.centre, r.radius, r.prototype), r.removed);
        EXPECT_EQ(trees.GetInstances().size(), before - size_t(r.removed));
    }

    // One prototype fewer drops its instances, reported once with the old last index.
    for (int i = 0; i < 3; ++i)
    {
        TreeInstance t;
        t.position = Vector3f(0.1f * float(i), 0, 0.5f);
        // The indices are 0, 1, 0, so cutting the list to one prototype drops one tree and keeps
        // two.
        t.index = i % 2;
        ASSERT_TRUE(trees.AddTree(t));
    }
    StartLog();
    trees.SetTreePrototypes(prototypes, 1);
    EXPECT_EQ(trees.GetInstances().size(), 2u);
    EXPECT_EQ(CountLogLines("Tree removed: invalid prototype 1"), 1);
    DestroySingleObject(data);
}

// A table checks how the three distances limit one another, then single points check the curve
// between the start and the end of the fade.
TEST(TreeRenderer, FadeDistancesAndTheFadeOfANearTree)
{
    struct Case
    {
        const char* name;
        float tree, billboard, fade;
        bool billboards;
        float start, length, end;
    };
    // In these rows the start is the smaller of the tree and billboard distances, the length is
    // the fade cut to the range from 0 to the room left, and the end is their sum. For 52, 50, 5
    // the start is 50, the room 2, so the length is 2 and the end 52. Without billboards there is
    // nothing to fade into, and the length is 0.
    const Case cases[] = {
        {"the usual distances", 100, 50, 5, true, 50, 5, 55},
        {"billboards beyond the trees", 40, 50, 5, true, 40, 0, 40},
        {"a fade longer than the room left", 52, 50, 5, true, 50, 2, 52},
        {"a negative fade", 100, 50, -3, true, 50, 0, 50},
        {"no billboards: trees end at the billboard distance", 100, 50, 5, false, 50, 0, 50},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TreeFadeDistances d = ComputeTreeFadeDistances(c.tree, c.billboard, c.fade, c.billboards);
        EXPECT_FLOAT_EQ(d.billboardStart, c.start);
        EXPECT_FLOAT_EQ(d.fadeLength, c.length);
        EXPECT_FLOAT_EQ(d.fadeEnd, c.end);
    }
    const TreeFadeDistances d = ComputeTreeFadeDistances(100, 50, 5, true);
    // The share of the fade still to go at distance 52: (55 - 52) / 5 = 0.6. The smooth curve 3u²
    // - 2u³ turns it into 1.08 - 0.432 = 0.648.
    const float u = (55.0f - 52.0f) / 5.0f;
    EXPECT_FLOAT_EQ(TreeFade(d, 52.0f), 3 * u * u - 2 * u * u * u);
    EXPECT_LT(TreeFade(d, 52.0f), 1.0f);
    EXPECT_FLOAT_EQ(TreeFade(d, 50.0f), 1.0f);
    EXPECT_FLOAT_EQ(TreeFade(d, 56.0f), 0.0f);
    // With a length of 0 the share cannot be computed by division. The expected value is 1 even at
    // 70, well past the end at 50: no fade takes place at all.
    EXPECT_FLOAT_EQ(TreeFade(ComputeTreeFadeDistances(100, 50, 0, true), 70.0f), 1.0f);
}

// A terrain with mesh trees scattered by a seeded generator (some stacked on one spot).
struct Forest
{
    // The first member, so it is made before the others and destroyed after them. The objects
    // deleted in the destructor body still have their device at that moment.
    ScopedTreeDevice device;
    TerrainData* data;
    Prefab prefab;
    Mesh* mesh;
    Shader* shader;
    Material* material;
    // The pointers have no initial values, so a Forest must go through MakeForest before it is
    // destroyed. The data goes first, then the prefab, and the shader last.
    ~Forest()
    {
        DestroySingleObject(data);
        for (Object* object : std::vector<Object*>{prefab.gameObject, mesh, material, shader})
            DestroySingleObject(object);
    }
};

// With a count of 0 the terrain and its one prototype are still made, and the test adds its own
// instances. A TreeRenderer is constructed after the instances are in place, because it has its
// spatial tree from construction on.
void MakeForest(Forest& forest, int count)
{
    forest.shader = MakeShader("Test/TreeForest", "_Color (\"c\", Color) = (1,1,1,1)", nullptr);
    forest.material = Material::CreateMaterial(*forest.shader, 0);
    // The centre is (0.5, 3, 0) and the extents are (1.5, 3, 1.5). The box is off centre in x, so
    // a world box that ignored the prototype's centre would be visibly wrong.
    forest.mesh = MakeBoxMesh(Vector3f(-1, 0, -1.5f), Vector3f(2, 6, 1.5f));
    forest.prefab = MakeMeshTree("Pine", forest.mesh, {forest.material});
    forest.data = NewObject<TerrainData>();
    forest.data->GetHeightmap().SetResolution(33);
    forest.data->GetHeightmap().SetSize(Vector3f(400, 30, 300));
    TreeDatabase& trees = forest.data->GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(forest.prefab.gameObject);
    StartLog();
    trees.SetTreePrototypes(&prototype, 1);
    // The fixed seed repeats the same forest on each run. The tests read positions back from the
    // instances instead of expecting particular numbers, so the exact sequence does not matter to
    // them.
    std::mt19937 random(99);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < count; ++i)
    {
        TreeInstance tree;
        // Every tenth tree stands on one spot, (0.3, 0, 0.7), which is x = 120 and z = 210 on this
        // terrain of 400 x 300. No plane can separate those, 240 of them in a forest of 2400.
        tree.position = i % 10 == 0 ? Vector3f(0.3f, 0.0f, 0.7f) : Vector3f(unit(random), unit(random) * 0.2f, unit(random));
        tree.widthScale = 0.5f + unit(random);
        tree.heightScale = 0.5f + unit(random);
        tree.color = ColorRGBA32(uint8_t(random() & 255), 200, 100, 255);
        tree.lightmapColor = ColorRGBA32(255, uint8_t(random() & 255), 0, 128);
        tree.index = 0;
        // Pushed straight into the list and not through AddTree, which would replace the y chosen
        // above by the terrain's height.
        trees.GetInstances().push_back(tree);
    }
}

// Writes the tree in pre-order: a split line with its axis, then the whole left side, then the
// right. A leaf lists its instance indices in stored order. The text is compared as it is with the
// output of the Python model, so a change of format here needs the same change there. A node that
// is no leaf must have both children.
void DumpNode(std::ostream& out, const TreeBinaryTreeNode& node)
{
    if (node.IsLeaf())
    {
        out << "leaf";
        for (int64_t index : node.instances)
            out << " " << index;
        out << "\n";
        return;
    }
    out << "split " << (node.planeNormal.x != 0.0f ? "x" : "z") << "\n";
    DumpNode(out, *node.left);
    DumpNode(out, *node.right);
}

// Passes the same forest and camera to a separate model as text, and requires the split axes, the
// contents and order of the leaves, and the near list to be equal as text.
TEST(TreeRenderer, SpatialTreeAndNearTreesEqualTheIndependentModel)
{
    Forest forest;
    MakeForest(forest, 2400);
    // The terrain is moved on all three axes, so that a distance or a split computed without the
    // terrain's position would not agree with the model.
    const Vector3f terrainPosition(-50, 3, 20);
    TreeRenderer renderer(forest.data->GetTreeDatabase(), terrainPosition);
    ASSERT_TRUE(renderer.HasDatabase());
    ASSERT_NE(renderer.GetRoot(), nullptr);

    // A camera over the terrain looking along +z with a wide frustum: every near tree is in view.
    const Vector3f camera(120, 40, 150);
    Matrix4x4f projection, view, clip;
    projection.SetPerspective(170.0f, 1.0f, 0.1f, 10000.0f);
    view.SetTranslate(-camera);
    MultiplyMatrices4x4(projection, view, clip);
    // This device has no render textures, so there are no billboards and near trees end at 90,
    // with no fade added. The model's camera line therefore gets 90 as well, followed by the tree
    // distance of 300.
    renderer.Render(camera, Vector3f(0, 0, 1), clip, 300.0f, 90.0f, 5.0f, 3);
    EXPECT_EQ(renderer.GetLayer(), 3);

    // The process id keeps apart the files of test runs that share one temporary directory.
    const std::string base = std::string(testing::TempDir()) + "/qorva_trees_" + std::to_string(getpid());
    {
        std::ofstream in(base + ".in");
        // Nine significant digits bring a float back exactly. With the default of six, the model
        // would work on slightly different positions and could decide a close comparison the other
        // way.
        in.precision(9);
        const TreeDatabase::Prototype& p = forest.data->GetTreeDatabase().GetPrototypes()[0];
        in << "terrain " << terrainPosition.x << " " << terrainPosition.y << " " << terrainPosition.z << " 400 30 300\n";
        in << "prototype " << p.center.x << " " << p.center.y << " " << p.center.z << " " << p.extents.x << " " << p.extents.y << " "
           << p.extents.z << "\n";
        in << "camera " << camera.x << " " << camera.y << " " << camera.z << " 90 300\n";
        // The trees go out in list order, so the n-th tree line is instance n, and the indices of
        // the two outputs mean the same trees.
        for (const TreeInstance& tree : forest.data->GetTreeDatabase().GetInstances())
            in << "tree " << tree.position.x << " " << tree.position.y << " " << tree.position.z << " " << tree.widthScale << " "
               << tree.heightScale << "\n";
    }
    // The enclosing block has ended, so the input file is flushed and closed before the script
    // opens it. A return value other than 0 stops the test before a missing output is compared.
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_TERRAIN_TEST_DATA + "/tree_model.py " + base + ".in " + base + ".out";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream expectedFile(base + ".out");
    std::stringstream expected;
    expected << expectedFile.rdbuf();
    std::remove((base + ".in").c_str());
    std::remove((base + ".out").c_str());

    std::ostringstream got;
    DumpNode(got, *renderer.GetRoot());
    got << "near";
    for (int index : renderer.GetMeshList())
        got << " " << index;
    got << "\n";
    EXPECT_EQ(got.str(), expected.str());
    // The stacked trees stay together in one leaf above the leaf size only when they cannot be split.
    EXPECT_GT(renderer.GetMeshList().size(), 10u);

    // Only the near trees reach the scene culling, with their world boxes and the pass's layer.
    dynamic_array<SceneNode, 16> nodes(kMemTempAlloc);
    dynamic_array<AABB> boxes(kMemTempAlloc);
    renderer.CollectRenderers(nodes, boxes);
    // The nodes must come in the order of the near list, one for each entry, for the pairwise
    // comparison below to hold.
    ASSERT_EQ(nodes.size(), renderer.GetMeshList().size());
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        EXPECT_EQ(nodes[i].renderer, renderer.GetInstanceRenderer(renderer.GetMeshList()[i]));
        EXPECT_EQ(nodes[i].layer, 3);
    }
}

TEST(TreeRenderer, NearTreesAreDrawnWithTheirShaderValues)
{
    Forest forest;
    MakeForest(forest, 0);
    TreeDatabase& trees = forest.data->GetTreeDatabase();
    struct Placed
    {
        Vector3f position;
        float width, height;
        ColorRGBA32 color, lightmap;
    };
    // Terrain 400 x 300: (0.1, 0.1) is 40 units from a camera at (0, *, 30), (0.3, 0.1) 120 units.
    const Placed placed[] = {
        {Vector3f(0.1f, 0.0f, 0.1f), 1.5f, 0.75f, ColorRGBA32(200, 100, 50, 255), ColorRGBA32(255, 127, 0, 255)},
        {Vector3f(0.05f, 0.0f, 0.1f), 0.0f, 1.0f, ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)},
        {Vector3f(0.3f, 0.0f, 0.1f), 1.0f, 1.0f, ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)},
    };
    // Added directly, so y stays 0 and each tree's foot is at the terrain's zero height.
    for (const Placed& p : placed)
    {
        TreeInstance tree;
        tree.position = p.position;
        tree.widthScale = p.width;
        tree.heightScale = p.height;
        tree.color = p.color;
        tree.lightmapColor = p.lightmap;
        trees.GetInstances().push_back(tree);
    }
    TreeRenderer renderer(trees, Vector3f(0, 0, 0));
    Matrix4x4f projection, view, clip;
    const Vector3f camera(0, 10, 30);
    projection.SetPerspective(170.0f, 1.0f, 0.1f, 10000.0f);
    view.SetTranslate(-camera);
    MultiplyMatrices4x4(projection, view, clip);
    // The billboard distance is 80: trees 0 and 1, at x = 40 and x = 20, are inside it, and tree
    // 2, at x = 120, is outside.
    renderer.Render(camera, Vector3f(0, 0, 1), clip, 500.0f, 80.0f, 5.0f, 0);
    // The far tree is beyond the billboard distance (no billboards here: trees end there).
    ASSERT_EQ(renderer.GetMeshList(), (std::vector<int>{0, 1}));
    const TreeDatabase::Prototype& p = trees.GetPrototypes()[0];
    TreeIntermediateRenderer* near = renderer.GetInstanceRenderer(0);
    ASSERT_NE(near, nullptr);
    const ShaderPropertySheet* sheet = near->GetCustomProperties();
    ASSERT_NE(sheet, nullptr);
    // A property that is missing comes back as four times -1, which none of the expectations below
    // accept, so it fails the check and is never read at index -1.
    auto vector = [&](const char* name) {
        const int at = sheet->FindProperty(Tinctor::FastPropertyName(name), kShaderPropVector);
        const ColorRGBAf v = at >= 0 ? sheet->GetVector(at) : ColorRGBAf(-1, -1, -1, -1);
        return Vector4f(v.r, v.g, v.b, v.a);
    };
    const Vector4f scale = vector("_TreeInstanceScale");
    // The instance's scale times the prototype's, axis by axis.
    EXPECT_FLOAT_EQ(scale.x, 1.5f * p.scale.x);
    EXPECT_FLOAT_EQ(scale.y, 0.75f * p.scale.y);
    EXPECT_FLOAT_EQ(scale.w, 1.0f);
    // Tint: (colour x (lightmap + 1)) >> 8 per byte.
    const Vector4f tint = vector("_TreeInstanceColor");
    // Lightmap bytes 255, 127 and 0 cover the range: 200 * 256 >> 8 = 200, 100 * 128 >> 8 = 50,
    // and 50 * 1 >> 8 = 0. The added 1 is what lets a full byte leave the colour unchanged.
    EXPECT_FLOAT_EQ(tint.x, float((200 * 256) >> 8) / 255.0f);
    EXPECT_FLOAT_EQ(tint.y, float((100 * 128) >> 8) / 255.0f);
    EXPECT_FLOAT_EQ(tint.z, float((50 * 1) >> 8) / 255.0f);
    const Vector4f squash = vector("_SquashPlaneNormal");
    // The normal is the forward direction given to Render, here (0, 0, 1). Its fourth component is
    // half the tree's width after the width scale of 1.5.
    EXPECT_FLOAT_EQ(squash.z, 1.0f);
    EXPECT_FLOAT_EQ(squash.w, 1.5f * p.treeWidth * 0.5f);
    EXPECT_EQ(vector("_Wind"), Vector4f(0, 0, 0, 0));
    const int amount = sheet->FindProperty(Tinctor::FastPropertyName("_SquashAmount"), kShaderPropFloat);
    ASSERT_GE(amount, 0);
    EXPECT_FLOAT_EQ(sheet->GetFloat(amount), 1.0f);
    EXPECT_EQ(near->GetShadowCastingMode(), kShadowCastingOn);
    // Without wind the bend is the identity.
    const int bend = sheet->FindProperty(Tinctor::FastPropertyName("_TerrainEngineBendTree"), kShaderPropMatrix);
    // The index is asserted first because the loop below reads the matrix through it.
    ASSERT_GE(bend, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(sheet->GetMatrix(bend).GetPtr()[i], Matrix4x4f::identity.GetPtr()[i], 1e-6f);
    // The world box: the prototype box scaled by (w, h, w) at the tree's foot.
    const AABB& world = near->GetTransformInfoDoNotUpdate().worldAABB;
    // The foot is at 0.1 * 400 = 40 and the scaled centre adds 1.5 * 0.5, so x = 40.75. The half
    // height is 0.75 * 3 = 2.25.
    EXPECT_NEAR(world.GetCenter().x, 40.0f + 1.5f * p.center.x, 1e-4f);
    EXPECT_NEAR(world.GetExtent().y, 0.75f * p.extents.y, 1e-4f);

    // A width scale of 0 keeps its renderer but never reaches the culling.
    dynamic_array<SceneNode, 16> nodes(kMemTempAlloc);
    dynamic_array<AABB> boxes(kMemTempAlloc);
    renderer.CollectRenderers(nodes, boxes);
    // Tree 1, with width 0, is in the near list but gives no node, so the list and the nodes may
    // differ in length. Code that pairs them by position has to allow for that.
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].renderer, near);

    // A changed instance refreshes its box.
    TreeInstance changed = trees.GetInstances()[0];
    // Changing the instance and telling the renderer are two steps. No new Render runs between
    // them and the collection, so the box must be brought up to date without one: the half height
    // becomes 2 * 3 = 6.
    changed.heightScale = 2.0f;
    trees.SetTreeInstance(0, changed);
    renderer.InvalidateTree(0);
    // CollectRenderers adds to the arrays it is given. They are emptied first, otherwise the node
    // and box of the first call would still be counted.
    nodes.resize_uninitialized(0);
    boxes.resize_uninitialized(0);
    renderer.CollectRenderers(nodes, boxes);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(boxes[0].GetExtent().y, 2.0f * p.extents.y, 1e-4f);
}

// A near tree's sheet keeps its layout from pass to pass and gets its values rewritten in place:
// after each pass it must equal, byte for byte and by hash, a sheet laid out anew by the setters
// with those values; a layout changed by someone else is laid out anew, a value changed by
// someone else is written over.
TEST(TreeRenderer, ANearTreesSheetEqualsOneLaidOutAnewEveryPass)
{
    Forest forest;
    MakeForest(forest, 0);
    TreeDatabase& trees = forest.data->GetTreeDatabase();
    TreeInstance tree;
    tree.position = Vector3f(0.1f, 0.0f, 0.1f);
    tree.widthScale = 1.25f;
    tree.heightScale = 0.5f;
    tree.color = ColorRGBA32(200, 100, 50, 255);
    tree.lightmapColor = ColorRGBA32(255, 127, 0, 200);
    trees.GetInstances().push_back(tree);
    TreeRenderer renderer(trees, Vector3f(0, 0, 0));
    // These six names are the whole layout of a near tree's sheet; the helper below counts on that
    // number and sets them in this order.
    const Tinctor::FastPropertyName bend("_TerrainEngineBendTree"), colour("_TreeInstanceColor"), scale("_TreeInstanceScale"),
        squashNormal("_SquashPlaneNormal"), squash("_SquashAmount"), wind("_Wind");
    // Renders one pass with the tree in the near list. An ASSERT in a lambda leaves the lambda
    // only, so the test itself goes on to the next check.
    auto pass = [&](const Vector3f& camera, const Vector3f& forward) {
        Matrix4x4f projection, view, clip;
        projection.SetPerspective(170.0f, 1.0f, 0.1f, 10000.0f);
        view.SetTranslate(-camera);
        MultiplyMatrices4x4(projection, view, clip);
        renderer.Render(camera, forward, clip, 500.0f, 80.0f, 5.0f, 0);
        ASSERT_EQ(renderer.GetMeshList(), (std::vector<int>{0}));
    };
    // The new sheet is filled with values read from the old one, so equal bytes and hashes prove
    // that the layout and the stored hash are right, but not the values. For this reason the
    // direction and the wind, which a step changes or overwrites, are checked by themselves at the
    // end.
    auto expectLaidOutAnew = [&](const Vector3f& forward) {
        const ShaderPropertySheet& sheet = *renderer.GetInstanceRenderer(0)->GetCustomProperties();
        // Exactly six: after the step that adds a property, a sheet that was merely rewritten in
        // place would still hold a seventh.
        ASSERT_EQ(sheet.GetPropertyCount(), 6);
        auto vector = [&](Tinctor::FastPropertyName name) {
            const ColorRGBAf v = sheet.GetVector(sheet.FindProperty(name, kShaderPropVector));
            return Vector4f(v.r, v.g, v.b, v.a);
        };
        ShaderPropertySheet fresh(kMemTempAlloc);
        fresh.SetMatrix(bend, sheet.GetMatrix(sheet.FindProperty(bend, kShaderPropMatrix)));
        // Only the tint carries the colour flag. The flag belongs to the call being imitated, so
        // it must match the one used for the real sheet.
        fresh.SetVector(colour, vector(colour), kShaderPropFlagColor);
        fresh.SetVector(scale, vector(scale));
        fresh.SetVector(squashNormal, vector(squashNormal));
        fresh.SetFloat(squash, sheet.GetFloat(sheet.FindProperty(squash, kShaderPropFloat)));
        fresh.SetVector(wind, vector(wind));
        // The hash is computed after the last setter, so that it covers all six values.
        fresh.ComputeHash();
        dynamic_array<uint8_t> a(kMemTempAlloc), b(kMemTempAlloc);
        sheet.Flatten(a);
        fresh.Flatten(b);
        EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.end()), std::vector<uint8_t>(b.begin(), b.end()));
        EXPECT_EQ(sheet.GetHash(), fresh.GetHash());
        const Vector4f n = vector(squashNormal);
        EXPECT_EQ(Vector3f(n.x, n.y, n.z), forward);
        EXPECT_EQ(vector(wind), Vector4f(0, 0, 0, 0));
    };
    struct Step
    {
        const char* name;
        Vector3f camera, forward;
        int meddle;  // 0 none, 1 another property added, 2 a value overwritten
    };
    // The steps share one renderer and build on each other: each starts from the sheet the one
    // before left behind. All cameras stay within 80 units of the tree at (40, 0, 30), and the
    // directions are of unit length, such as 0.6 and 0.8.
    const Step steps[] = {
        {"first pass: laid out", Vector3f(0, 10, 30), Vector3f(0, 0, 1), 0},
        {"second pass: rewritten in place", Vector3f(10, 10, 60), Vector3f(0.6f, 0, 0.8f), 0},
        {"a property added in between", Vector3f(20, 5, 50), Vector3f(0.8f, 0, 0.6f), 1},
        {"a value overwritten in between", Vector3f(0, 10, 30), Vector3f(0, 0, 1), 2},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        if (step.meddle != 0)
        {
            // Written between two passes, through the sheet the renderer itself keeps. The
            // following pass has to notice the change in layout, or write its own wind of 0 over
            // the 9s.
            ShaderPropertySheet& sheet = renderer.GetInstanceRenderer(0)->GetWritableProperties();
            if (step.meddle == 1)
                sheet.SetFloat(Tinctor::FastPropertyName("_SomethingElse"), 2.0f);
            else
                sheet.SetVector(wind, Vector4f(9, 9, 9, 9));
        }
        pass(step.camera, step.forward);
        expectLaidOutAnew(step.forward);
    }
}

// --- billboards and the imposter atlas ---

struct ScopedRenderTextures
{
    // Switches the capability on or off inside a test whose Forest has already turned it off.
    // Nested uses restore in reverse order of declaration, so each one puts back what it found.
    explicit ScopedRenderTextures(bool on) : previous(GetGraphicsCapabilities().hasRenderToTexture)
    {
        GetGraphicsCapabilities().hasRenderToTexture = on;
    }
    ~ScopedRenderTextures() { GetGraphicsCapabilities().hasRenderToTexture = previous; }
    bool previous;
};

// Recomputes the atlas layout from the aspect ratios: each prototype asks for 256 texels times its
// aspect, cut at 1, plus one texel. The sum is rounded to the nearest power of two.
TEST(TreeImposters, AtlasWidthAndAreasFollowThePrototypesShares)
{
    struct Case
    {
        const char* name;
        std::vector<float> aspects;
        int width;
    };
    // In the third row, 257 + 127 = 384 lies midway between 256 and 512 and goes up. Twelve square
    // ones ask for 3084 and are held at 2048. The aspect of 3 in the second row counts as 1.
    const Case cases[] = {
        {"one half-wide prototype: 129 texels round to 128", {0.5f}, 128},
        {"two square ones: 514 round to 512", {1.0f, 3.0f}, 512},
        {"a tie between powers goes up: 384 of 256 and 512", {1.0f, 0.4921875f}, 512},
        {"shares beyond the maximum stay at 2048", std::vector<float>(12, 1.0f), 2048},
        {"no prototypes", {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<RectT<float> > areas;
        EXPECT_EQ(ImposterAtlasWidth(c.aspects.data(), int(c.aspects.size()), &areas), c.width);
        // The empty case has width 0. It is the equal, zero size of the areas that keeps the loop
        // below from dividing by that width.
        ASSERT_EQ(areas.size(), c.aspects.size());
        float sum = 0;
        for (float a : c.aspects)
            sum += 256.0f * std::min(a, 1.0f) + 1.0f;
        float x = 0;
        for (size_t i = 0; i < areas.size(); ++i)
        {
            // The extra texel of each prototype is in the sum but not in the share, so the shares
            // add up to a little less than 1. One half-wide prototype gets 128 / 129.
            const float share = 256.0f * std::min(c.aspects[i], 1.0f) / sum;
            // Each area is drawn in by one texel on both sides: the start moves by 1 / width and
            // the size loses 2 / width. The next area starts from the full share, not from the
            // narrowed one.
            EXPECT_NEAR(areas[i].x, x + 1.0f / float(c.width), 1e-6f);
            EXPECT_NEAR(areas[i].width, share - 2.0f / float(c.width), 1e-6f);
            EXPECT_EQ(areas[i].y, 0.0f);
            EXPECT_EQ(areas[i].height, 1.0f);
            x += share;
        }
    }
    std::vector<RectT<float> > one;
    const float half = 0.5f;
    ImposterAtlasWidth(&half, 1, &one);
    EXPECT_NEAR(one[0].width, 128.0f / 129.0f - 2.0f / 128.0f, 1e-6f);
}

// Sets the camera pitch by hand and compares the two outputs with their formulas, then repeats the
// construction with render textures off.
TEST(TreeImposters, BillboardParamsFromThePitch)
{
    Forest forest;
    MakeForest(forest, 0);
    ScopedRenderTextures textures(true);
    ImposterRenderTexture atlas(forest.data->GetTreeDatabase());
    EXPECT_TRUE(atlas.IsSupported());
    // Starting values that no result can equal, so an output that was left unwritten would be
    // noticed.
    float fade = -1, pitch = -1;
    atlas.GetBillboardParams(fade, pitch);  // never rendered: no fade
    EXPECT_FLOAT_EQ(fade, 1.0f);
    struct Case
    {
        float degrees, fade, pitch;
    };
    // The pitch value follows a smooth curve that starts at 40 degrees and reaches 1 at 90, and
    // does not fall below 0.1. At 60 degrees e = 0.4, and 3e² - 2e³ = 0.48 - 0.128 = 0.352. The
    // fade is 1 minus the cosine of the pitch. An angle of 300 degrees must act like -60 and give
    // the same results as 60.
    const float e = (60.0f - 40.0f) / 50.0f;
    const Case cases[] = {{0, 0, 0.1f}, {90, 1, 1}, {30, 1 - std::cos(30 * kPi / 180), 0.1f}, {60, 0.5f, 3 * e * e - 2 * e * e * e},
                          {300, 1 - std::cos(60 * kPi / 180), 3 * e * e - 2 * e * e * e}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.degrees);
        atlas.SetAnglesForTests(c.degrees * kPi / 180, 0);
        atlas.GetBillboardParams(fade, pitch);
        EXPECT_NEAR(fade, c.fade, 1e-5f);
        EXPECT_NEAR(pitch, c.pitch, 1e-5f);
    }
    // Without render textures nothing is made.
    ScopedRenderTextures none(false);
    ImposterRenderTexture off(forest.data->GetTreeDatabase());
    EXPECT_FALSE(off.IsSupported());
    EXPECT_EQ(off.GetTexture(), nullptr);
    EXPECT_EQ(off.GetCamera(), nullptr);
}

// Builds one mesh from two unlike trees and recomputes by hand its corners, texture coordinates,
// colours, triangles and bounds.
TEST(TreeBillboards, VerticesCornersColoursAndBoundsOfABillboard)
{
    Forest forest;
    MakeForest(forest, 0);
    ScopedRenderTextures textures(true);
    TreeDatabase& trees = forest.data->GetTreeDatabase();
    TreeInstance a, b;
    a.position = Vector3f(0.25f, 0.1f, 0.5f);
    a.widthScale = 1.5f;
    a.heightScale = 0.5f;
    a.color = ColorRGBA32(255, 128, 64, 255);
    a.lightmapColor = ColorRGBA32(255, 255, 255, 255);
    b = a;
    b.position = Vector3f(0.75f, 0.0f, 0.25f);
    b.widthScale = 1.0f;
    b.heightScale = 2.0f;
    trees.GetInstances().push_back(a);
    trees.GetInstances().push_back(b);
    TreeRenderer renderer(trees, Vector3f(10, 0, 0));
    ASSERT_TRUE(renderer.AreBillboardsAvailable());
    Mesh* mesh = NewObject<Mesh>();
    // The reverse of the list order, so the quads must follow the indices handed in and not the
    // order of the instances.
    const int64_t order[2] = {1, 0};
    renderer.GenerateBillboardMesh(*mesh, order, 2, true);
    // Asserted before the extraction, because the arrays below have room for exactly eight
    // vertices.
    ASSERT_EQ(mesh->GetVertexCount(), 8u);
    const TreeDatabase::Prototype& p = trees.GetPrototypes()[0];
    const RectT<float> area = renderer.GetImposters()->GetAreas()[0];
    std::vector<Vector3f> positions(8);
    std::vector<Vector2f> uv0(8), uv1(8);
    std::vector<ColorRGBA32> colors(8);
    mesh->ExtractVertexArray(positions.data());
    mesh->ExtractUvArray(0, &uv0[0].x, 2);
    mesh->ExtractUvArray(1, &uv1[0].x, 2);
    mesh->ExtractColorArray(colors.data());
    Vector3f lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    for (int t = 0; t < 2; ++t)
    {
        const TreeInstance& tree = trees.GetInstances()[size_t(order[t])];
        const Vector3f P(tree.position.x * 400 + 10, tree.position.y * 30, tree.position.z * 300);
        const float big = std::max(p.treeWidth, p.treeHeight);
        // The quad is as tall as the larger of the tree's width and height, times the height
        // scale. A tree wider than tall gets the difference split into a pad above and below; for
        // one taller than wide the pad is 0.
        const float hw = 0.5f * tree.widthScale * p.treeWidth, X = 0.5f * tree.widthScale * big, pad = (big - p.treeHeight) / 2;
        const float bottom = (p.treeVisibleHeight - p.treeHeight - pad) * tree.heightScale;
        const float top = (p.treeVisibleHeight + pad) * tree.heightScale;
        // The corners go bottom left, bottom right, top left, top right. The first set carries the
        // atlas x and a signed half size, the second the corner's offset from the foot.
        const Vector2f expectedUv[4] = {{area.x, -X}, {area.x + area.width, -X}, {area.x, X}, {area.x + area.width, X}};
        const Vector2f expectedCorner[4] = {{-hw, bottom}, {hw, bottom}, {-hw, top}, {hw, top}};
        for (int k = 0; k < 4; ++k)
        {
            SCOPED_TRACE(testing::Message() << "tree " << t << " corner " << k);
            const size_t v = size_t(t * 4 + k);
            // All four vertices sit at the tree's foot; the quad has no area until the offsets in
            // the second set are applied.
            EXPECT_NEAR(Magnitude(positions[v] - P), 0.0f, 1e-4f);
            EXPECT_NEAR(uv0[v].x, expectedUv[k].x, 1e-6f);
            EXPECT_NEAR(uv0[v].y, expectedUv[k].y, 1e-5f);
            EXPECT_NEAR(uv1[v].x, expectedCorner[k].x, 1e-5f);
            EXPECT_NEAR(uv1[v].y, expectedCorner[k].y, 1e-5f);
            EXPECT_EQ(colors[v], ColorRGBA32(255, 128, 64, 255));  // white lightmap colour, gamma space
        }
        // The bounds cannot come from the vertices, which all lie at the feet. They are built from
        // the tree's size, with the half width in both x and z, so the quad stays inside when it
        // turns about the vertical axis.
        const Vector3f centre(P.x, P.y + (p.treeVisibleHeight - p.treeHeight / 2) * tree.heightScale, P.z);
        const Vector3f extent(hw, p.treeHeight * tree.heightScale / 2, hw);
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::min(lo[k], centre[k] - extent[k]);
            hi[k] = std::max(hi[k], centre[k] + extent[k]);
        }
    }
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    mesh->GetTriangles(triangles);
    // Two triangles for each quad, (0, 1, 2) and (2, 1, 3), moved up by 4 for the second tree. The
    // sorting test below relies on this pattern.
    EXPECT_EQ(std::vector<uint32_t>(triangles.begin(), triangles.end()), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    const AABB& box = mesh->GetBounds();
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(box.GetCenter()[k] - box.GetExtent()[k], lo[k], 1e-4f);
        EXPECT_NEAR(box.GetCenter()[k] + box.GetExtent()[k], hi[k], 1e-4f);
    }
    DestroySingleObject(mesh);
}

// Marks for each tree how the pass draws it, checks the marks against the distances, and then
// sorts one leaf's batch for two view cells.
TEST(TreeBillboards, FarLeavesBatchNearOnesSplitIntoMeshesAndBillboards)
{
    Forest forest;
    MakeForest(forest, 2400);
    ScopedRenderTextures textures(true);
    TreeRenderer renderer(forest.data->GetTreeDatabase(), Vector3f(0, 0, 0));
    ASSERT_TRUE(renderer.AreBillboardsAvailable());
    const Vector3f camera(120, 40, 150);
    Matrix4x4f projection, view, clip;
    projection.SetPerspective(170.0f, 1.0f, 0.1f, 10000.0f);
    view.SetTranslate(-camera);
    MultiplyMatrices4x4(projection, view, clip);
    renderer.Render(camera, Vector3f(0, 0, 1), clip, 300.0f, 60.0f, 5.0f, 0);
    const TreeFadeDistances d = renderer.GetLastDistances();
    EXPECT_FLOAT_EQ(d.fadeEnd, 65.0f);
    const auto& instances = forest.data->GetTreeDatabase().GetInstances();
    // temporaryDistance holds squared distances, so the limits are squared too: the fade end of 60
    // + 5 = 65 and the tree distance of 300.
    const float E2 = 65.0f * 65.0f, T2 = 300.0f * 300.0f;
    // A later mark overwrites an earlier one, in the order mesh, individual, batch. A tree in none
    // of the lists keeps 0 and is not checked.
    std::vector<int> where(instances.size(), 0);  // 1 mesh, 2 individual, 3 batch
    for (int i : renderer.GetMeshList())
        where[size_t(i)] = 1;
    for (int i : renderer.GetIndividualBillboards())
        where[size_t(i)] = 2;
    ASSERT_FALSE(renderer.GetBatchList().empty());
    for (const TreeBinaryTreeNode* leaf : renderer.GetBatchList())
    {
        ASSERT_NE(leaf->batchMesh, nullptr);
        EXPECT_EQ(leaf->batchMesh->GetVertexCount(), uint32_t(leaf->instances.size() * 4));
        // The triangle order of a batch depends on the view cell, so the cell stored with the leaf
        // must be the one this camera is in.
        EXPECT_EQ(leaf->cachedViewCell, GetTreeViewCell(leaf->boundsMin, leaf->boundsMax, camera));
        EXPECT_EQ(leaf->inBatch, 1);
        for (int64_t i : leaf->instances)
            where[size_t(i)] = 3;
    }
    size_t individuals = 0;
    for (size_t i = 0; i < instances.size(); ++i)
    {
        // Filled in by the Render call above; before a pass it says nothing about this camera.
        const float d2 = instances[i].temporaryDistance;
        if (where[i] == 1)
        {
            EXPECT_LT(d2, E2) << i;
        }
        if (where[i] == 2)
        {
            ++individuals;
            EXPECT_GE(d2, E2) << i;
            EXPECT_LT(d2, T2) << i;
        }
    }
    // Without this the distance checks could pass with no individual billboard in the list.
    EXPECT_GT(individuals, 0u);
    // Farthest first.
    const std::vector<int>& list = renderer.GetIndividualBillboards();
    for (size_t k = 1; k < list.size(); ++k)
        EXPECT_GE(instances[size_t(list[k - 1])].temporaryDistance, instances[size_t(list[k])].temporaryDistance);

    // A leaf's batch follows the view cell: above it (cell 4) in the leaf's order, from cell 1 by
    // increasing key along +z.
    TreeBinaryTreeNode* leaf = renderer.GetBatchList().front();
    const Vector3f above((leaf->boundsMin.x + leaf->boundsMax.x) / 2, 40, (leaf->boundsMin.z + leaf->boundsMax.z) / 2);
    // Sorting rewrites the triangles and leaves the vertices alone. The first index of each group
    // of six therefore tells which quad is drawn at that place: index / 4.
    renderer.SortBillboards(*leaf, 4);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    leaf->batchMesh->GetTriangles(triangles);
    for (size_t t = 0; t < leaf->instances.size(); ++t)
        ASSERT_EQ(triangles[t * 6], uint32_t(t * 4));
    EXPECT_EQ(GetTreeViewCell(leaf->boundsMin, leaf->boundsMax, above), 4);
    renderer.SortBillboards(*leaf, 1);
    leaf->batchMesh->GetTriangles(triangles);
    float last = -INFINITY;
    for (size_t t = 0; t < leaf->instances.size(); ++t)
    {
        const size_t k = triangles[t * 6] / 4;
        // The key is the z of the normalised position, not the plain z. A tree at (0.3, 0, 0.4)
        // has key 0.8 and comes after one at (0.8, 0, 0.6) with key 0.6, although its z is
        // smaller.
        const float key = Normalize(instances[size_t(leaf->instances[k])].position).z;
        EXPECT_GE(key, last);
        last = key;
        // The sixth index must be the fourth corner of the same quad, which shows that quads are
        // moved whole.
        EXPECT_EQ(triangles[t * 6 + 5], uint32_t(k * 4 + 3));
    }
    // Without render textures, far trees disappear: no batch, no individual billboard.
    ScopedRenderTextures none(false);
    // The same renderer has to notice the lost capability on its next pass and empty the lists the
    // previous pass filled.
    renderer.Render(camera, Vector3f(0, 0, 1), clip, 300.0f, 60.0f, 5.0f, 0);
    EXPECT_FALSE(renderer.AreBillboardsAvailable());
    EXPECT_TRUE(renderer.GetBatchList().empty());
    EXPECT_TRUE(renderer.GetIndividualBillboards().empty());
}
}  // namespace

namespace
{
// More individual billboards in a pass than one mesh holds (65,535 vertices): every tree is drawn,
// 16,383 to a mesh, in the list's order (farthest first).
TEST(TreeBillboards, AnIndividualListBeyondOneMeshSpreadsOverSeveralAndKeepsEveryTree)
{
    // 17,000 trees on one spot (120, 0, 210) make one leaf; the camera 65.5 m away along z, just
    // beyond the fade end of 65 m while the leaf's bounds reach inside it: every tree an individual.
    Forest forest;
    // The positions are overwritten below for all trees, since MakeForest stacks only every tenth
    // one. This happens before the renderer is made.
    MakeForest(forest, 17000);
    for (TreeInstance& tree : forest.data->GetTreeDatabase().GetInstances())
        tree.position = Vector3f(0.3f, 0.0f, 0.7f);
    ScopedRenderTextures textures(true);
    TreeRenderer renderer(forest.data->GetTreeDatabase(), Vector3f(0, 0, 0));
    ASSERT_TRUE(renderer.AreBillboardsAvailable());
    const Vector3f camera(120, 40, 210 + 65.5f);
    Matrix4x4f projection, view, clip;
    projection.SetPerspective(170.0f, 1.0f, 0.1f, 10000.0f);
    view.SetTranslate(-camera);
    MultiplyMatrices4x4(projection, view, clip);
    renderer.Render(camera, Vector3f(0, 0, -1), clip, 300.0f, 60.0f, 5.0f, 0);
    ASSERT_EQ(renderer.GetLastDistances().fadeEnd, 65.0f);
    const std::vector<int>& list = renderer.GetIndividualBillboards();
    // The list must really exceed one mesh, or the spreading is never tried. One mesh takes 16,383
    // trees because 16,383 * 4 = 65,532 vertices still fit, and one more tree would need 65,536.
    ASSERT_GT(list.size(), TreeRenderer::kIndividualBillboardsPerMesh);
    const size_t meshes = renderer.BuildIndividualBillboardMeshes();
    // Rounded up: 17,000 trees need two meshes, one with 16,383 and one with the remaining 617.
    ASSERT_EQ(meshes, (list.size() + TreeRenderer::kIndividualBillboardsPerMesh - 1) / TreeRenderer::kIndividualBillboardsPerMesh);
    uint32_t vertices = 0;
    for (size_t i = 0; i < meshes; ++i)
    {
        // Only the returned number of meshes is read; that number, not the length of the list of
        // meshes, says how many this pass filled.
        const Mesh& mesh = *renderer.GetIndividualBillboardMeshes()[i];
        const size_t trees = std::min(TreeRenderer::kIndividualBillboardsPerMesh, list.size() - i * TreeRenderer::kIndividualBillboardsPerMesh);
        EXPECT_EQ(mesh.GetVertexCount(), uint32_t(trees * 4)) << i;
        vertices += mesh.GetVertexCount();
    }
    EXPECT_EQ(vertices, uint32_t(list.size() * 4));
    // The first mesh starts with the farthest tree: the same quad as that tree's own mesh.
    Mesh* single = NewObject<Mesh>();
    // Copied into a 64-bit variable because the billboard list holds int, while
    // GenerateBillboardMesh reads its indices through a pointer to int64_t.
    const int64_t farthest = list.front();
    renderer.GenerateBillboardMesh(*single, &farthest, 1, true);
    // The array has room for a full mesh, since the extraction writes every vertex of the first
    // mesh and not just the four compared here.
    std::vector<Vector3f> all(TreeRenderer::kIndividualBillboardsPerMesh * 4), one(4);
    renderer.GetIndividualBillboardMeshes()[0]->ExtractVertexArray(all.data());
    single->ExtractVertexArray(one.data());
    for (size_t v = 0; v < 4; ++v)
        EXPECT_EQ(all[v], one[v]) << v;
    DestroySingleObject(single);
    // A pass whose trees all lie beyond the tree distance fills none.
    renderer.Render(camera, Vector3f(0, 0, -1), clip, 10.0f, 5.0f, 1.0f, 0);
    EXPECT_TRUE(renderer.GetIndividualBillboards().empty());
    EXPECT_EQ(renderer.BuildIndividualBillboardMeshes(), 0u);
}
}  // namespace
