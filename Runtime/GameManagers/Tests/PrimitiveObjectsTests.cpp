#include "GameManagers/PrimitiveObjects.h"
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/Tests/StandInClasses.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
std::map<int, int> gMeshOf;       // mesh filter id -> mesh id
std::map<int, float> gHeightOf;   // capsule id -> height
std::map<int, int> gMaterialOf;   // renderer id -> material id
Object* gCubeMesh = nullptr;
int gDefaultMaterial = 0;

// Knows a single resource, so the cube gets a real mesh and the other five types take the path for
// a missing one.
Object* BuiltinResource(int classID, const char* name)
{
    return classID == ClassID(Mesh) && std::string(name) == "Cube.fbx" ? gCubeMesh : nullptr;
}
void SetMesh(Qorva::Component& filter, int mesh) { gMeshOf[filter.GetInstanceID()] = mesh; }
void SetHeight(Qorva::Component& capsule, float height) { gHeightOf[capsule.GetInstanceID()] = height; }
int DefaultMaterial() { return gDefaultMaterial; }
// Other slots are ignored: a material set only there leaves no entry, and the lookup with at() in
// the test throws.
void SetMaterial(Qorva::Component& renderer, int slot, int material)
{
    if (slot == 0)
        gMaterialOf[renderer.GetInstanceID()] = material;
}

// Keeps component order, so comparing the result checks the order as well as the set.
std::vector<int> Classes(GameObject& go)
{
    std::vector<int> ids;
    for (int i = 0; i < go.GetComponentCount(); ++i)
        ids.push_back(go.GetComponentClassIDAtIndex(i));
    return ids;
}
}  // namespace

TEST(PrimitiveObjects, TableOfTypes)
{
    gCubeMesh = Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault);
    Object* material = Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault);
    gDefaultMaterial = material->GetInstanceID();
    // Static storage keeps the table valid for as long as its address is installed.
    static const PrimitiveServices kServices = {.getBuiltinResource = BuiltinResource,
                                                .setSharedMesh = SetMesh,
                                                .setCapsuleHeight = SetHeight,
                                                .getDefaultMaterialInstanceID = DefaultMaterial,
                                                .setMaterial = SetMaterial};
    SetPrimitiveServices(&kServices);

    // The cylinder shares collider class 136 with the capsule, and Plane and Quad share 64.
    const struct
    {
        int type;
        const char* name;
        int collider;
    } cases[] = {{0, "Sphere", 135}, {1, "Capsule", 136}, {2, "Cylinder", 136}, {3, "Cube", 65}, {4, "Plane", 64}, {5, "Quad", 64}};
    for (const auto& c : cases)
    {
        GameObject* go = CreatePrimitive(c.type);
        // Fatal, because the next lines dereference the object.
        ASSERT_NE(nullptr, go) << c.type;
        EXPECT_STREQ(c.name, go->GetName());
        // The lookups below rely on this order: index 1 is the mesh filter, 2 the collider and 3
        // the renderer.
        EXPECT_EQ((std::vector<int>{4, 33, c.collider, 23}), Classes(*go)) << c.name;
        const int filter = go->GetComponentPtrAtIndex(1)->GetInstanceID();
        EXPECT_EQ(c.type == 3 ? gCubeMesh->GetInstanceID() : 0, gMeshOf.at(filter)) << c.name;  // missing meshes give 0
        EXPECT_EQ(gDefaultMaterial, gMaterialOf.at(go->GetComponentPtrAtIndex(3)->GetInstanceID()));
        const int collider = go->GetComponentPtrAtIndex(2)->GetInstanceID();
        // Both types with collider 136 get height 2. For the others the height service must not be
        // called at all, so the test looks for a missing entry instead of a value.
        if (c.collider == 136)
            EXPECT_EQ(2.0f, gHeightOf.at(collider)) << c.name;
        else
            EXPECT_EQ(0u, gHeightOf.count(collider));
        DestroyObjectHighLevel(go);
    }
    // 6 and -1 lie just outside the table's 0..5. They give null without a log entry.
    LogCapture log;
    EXPECT_EQ(nullptr, CreatePrimitive(6));
    EXPECT_EQ(nullptr, CreatePrimitive(-1));
    EXPECT_TRUE(log.Entries().empty());
    SetPrimitiveServices(nullptr);
    // The test produced the mesh and the material itself, so it destroys them, after the services
    // that hand them out are gone.
    DestroySingleObject(gCubeMesh);
    DestroySingleObject(material);
}

// The services count as installed only with every slot filled; the first empty one is named.
TEST(PrimitiveObjects, EveryServiceSlotMustBeInstalled)
{
    const PrimitiveServices full = {.getBuiltinResource = BuiltinResource,
                                    .setSharedMesh = SetMesh,
                                    .setCapsuleHeight = SetHeight,
                                    .getDefaultMaterialInstanceID = DefaultMaterial,
                                    .setMaterial = SetMaterial};
    SetPrimitiveServices(nullptr);
    // With no table at all, the answer is the same as for a table whose first slot is empty.
    EXPECT_FALSE(ArePrimitiveServicesInstalled());
    EXPECT_STREQ("getBuiltinResource", GetMissingPrimitiveService());
    SetPrimitiveServices(&full);
    EXPECT_TRUE(ArePrimitiveServicesInstalled());
    EXPECT_EQ(nullptr, GetMissingPrimitiveService());
    const struct
    {
        void (*clear)(PrimitiveServices&);
        const char* name;
    } cases[] = {{[](PrimitiveServices& s) { s.getBuiltinResource = nullptr; }, "getBuiltinResource"},
                 {[](PrimitiveServices& s) { s.setSharedMesh = nullptr; }, "setSharedMesh"},
                 {[](PrimitiveServices& s) { s.setCapsuleHeight = nullptr; }, "setCapsuleHeight"},
                 {[](PrimitiveServices& s) { s.getDefaultMaterialInstanceID = nullptr; }, "getDefaultMaterialInstanceID"},
                 {[](PrimitiveServices& s) { s.setMaterial = nullptr; }, "setMaterial"}};
    for (const auto& c : cases)
    {
        // Starts again from the full table, so exactly one slot is empty in each row. If the
        // cleared slots added up, getBuiltinResource would be named every time.
        PrimitiveServices missing = full;
        c.clear(missing);
        SetPrimitiveServices(&missing);
        EXPECT_FALSE(ArePrimitiveServicesInstalled()) << c.name;
        EXPECT_STREQ(c.name, GetMissingPrimitiveService());
    }
    SetPrimitiveServices(nullptr);
}
