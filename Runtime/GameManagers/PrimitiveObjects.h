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

// What primitives need of the mesh, renderer, material and physics code (later subsystems). Every
// slot is filled by the layer that installs them (with designated initialisers, so that a slot left
// out stands out); one that has nothing to do in a player (no physics module) does nothing.
struct PrimitiveServices
{
    // The built-in resource of the class and name, or null.
    Object* (*getBuiltinResource)(int classID, const char* name);
    void (*setSharedMesh)(Qorva::Component& meshFilter, int meshInstanceID);
    // Through the physics module, which also refreshes the collider's shape.
    void (*setCapsuleHeight)(Qorva::Component& capsule, float height);
    int (*getDefaultMaterialInstanceID)();
    void (*setMaterial)(Qorva::Component& renderer, int slot, int materialInstanceID);
};
void SetPrimitiveServices(const PrimitiveServices* services);
// Whether a layer above has installed every slot (the player connects them at start-up).
bool ArePrimitiveServicesInstalled();
// The name of the first slot left empty, or null when every one is installed.
const char* GetMissingPrimitiveService();

// Null for a type outside 0..5.
GameObject* CreatePrimitive(int type);
GameObject* CreatePrimitiveNamed(const char* name, int type);
