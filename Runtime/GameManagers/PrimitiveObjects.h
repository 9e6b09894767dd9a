#pragma once
// The six ready-made game objects (sphere, capsule, cylinder, cube, plane, quad): a built-in mesh, a
// fitting collider, a renderer and the default material.

class GameObject;
class Object;
namespace Qorva { class Component; }

enum PrimitiveType
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5
};

// What primitives need of the mesh, renderer, material and physics code (later subsystems).
struct PrimitiveServices
{
    // The built-in resource of the class and name, or null.
    Object* (*getBuiltinResource)(int classID, const char* name);
    void (*setSharedMesh)(Qorva::Component& meshFilter, int meshInstanceID);
    // Null without the physics module.
    void (*setCapsuleHeight)(Qorva::Component& capsule, float height);
    int (*getDefaultMaterialInstanceID)();
    void (*setMaterial)(Qorva::Component& renderer, int slot, int materialInstanceID);
};
void SetPrimitiveServices(const PrimitiveServices* services);
// Whether a layer above has installed them (the player connects them at start-up).
bool ArePrimitiveServicesInstalled();

// Null for a type outside 0..5.
GameObject* CreatePrimitive(int type);
GameObject* CreatePrimitiveNamed(const char* name, int type);
