#include "GameManagers/PrimitiveObjects.h"

#include "GameManagers/GameObjectUtility.h"
#include "Objects/BaseClasses/Object.h"

namespace
{
struct PrimitiveRow
{
    const char* name;
    const char* collider;
    const char* mesh;
};
const PrimitiveRow kPrimitives[] = {
    {"Sphere", "SphereCollider", "New-Sphere.fbx"}, {"Capsule", "CapsuleCollider", "New-Capsule.fbx"},
    {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx"}, {"Cube", "BoxCollider", "Cube.fbx"},
    {"Plane", "MeshCollider", "New-Plane.fbx"}, {"Quad", "MeshCollider", "Quad.fbx"}};

PrimitiveServices gServices = {};
}  // namespace

void SetPrimitiveServices(const PrimitiveServices* services)
{
    gServices = services != NULL ? *services : PrimitiveServices{};
}

const char* GetMissingPrimitiveService()
{
    const struct
    {
        const char* name;
        bool installed;
    } slots[] = {{"getBuiltinResource", gServices.getBuiltinResource != NULL},
                 {"setSharedMesh", gServices.setSharedMesh != NULL},
                 {"setCapsuleHeight", gServices.setCapsuleHeight != NULL},
                 {"getDefaultMaterialInstanceID", gServices.getDefaultMaterialInstanceID != NULL},
                 {"setMaterial", gServices.setMaterial != NULL}};
    for (const auto& slot : slots)
        if (!slot.installed)
            return slot.name;
    return NULL;
}

bool ArePrimitiveServicesInstalled() { return GetMissingPrimitiveService() == NULL; }

GameObject* CreatePrimitive(int type)
{
    if (type < 0 || type > kPrimitiveQuad)
        return NULL;
    return CreatePrimitiveNamed(kPrimitives[type].name, type);
}

GameObject* CreatePrimitiveNamed(const char* name, int type)
{
    if (type < 0 || type > kPrimitiveQuad)
        return NULL;
    const PrimitiveRow& row = kPrimitives[type];
    GameObject& go = CreateGameObject(name, "MeshFilter", row.collider, "MeshRenderer", NULL);

    if (Qorva::Component* filter = go.QueryComponentExactTypeImplementation(ClassID(MeshFilter)))
    {
        Object* mesh = gServices.getBuiltinResource ? gServices.getBuiltinResource(ClassID(Mesh), row.mesh) : NULL;
        if (gServices.setSharedMesh)
            gServices.setSharedMesh(*filter, mesh != NULL ? mesh->GetInstanceID() : 0);
    }
    if (type == kPrimitiveCapsule || type == kPrimitiveCylinder)
    {
        Qorva::Component* capsule = go.QueryComponentExactTypeImplementation(ClassID(CapsuleCollider));
        if (capsule != NULL && gServices.setCapsuleHeight != NULL)
            gServices.setCapsuleHeight(*capsule, 2.0f);
    }
    else if (type != kPrimitiveSphere)
    {
        if (Qorva::Component* collider = go.QueryComponentImplementation(ClassID(Collider)))
            SmartResetObject(*collider);
    }
    if (Qorva::Component* renderer = go.QueryComponentExactTypeImplementation(ClassID(MeshRenderer)))
        if (gServices.setMaterial)
            gServices.setMaterial(*renderer, 0, gServices.getDefaultMaterialInstanceID ? gServices.getDefaultMaterialInstanceID() : 0);
    return &go;
}
