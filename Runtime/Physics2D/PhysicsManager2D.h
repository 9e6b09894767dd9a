#pragma once
// PhysicsManager2D: the 2D physics module's one implementation of IPhysics2D. It files the rigid
// bodies by transform depth, runs the fixed step (previous poses, the Box2D step, the write-back
// parents first, the messages) and the per-frame interpolation, and keeps the ignored collider
// pairs. PhysicsWorld2D is the one global world record: the b2World, its static ground body, its
// contact listener (the contact pair table) and its contact filter.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Quaternion.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Physics2D/ContactPairTable2D.h"

#include <box2d/box2d.h>

class Collider2D;
class Effector2D;
class Joint2D;
class Rigidbody2D;
struct Rigidbody2DInterpolation;
class SensorPairs2D;

class PhysicsManager2D : public IPhysics2D
{
public:
    enum { kDepthListCount = 64 };

    PhysicsManager2D();
    ~PhysicsManager2D() override;

    // --- IPhysics2D ---
    void Simulate() override;
    void Interpolate() override;
    MonoObject* CreateCollision2DObject(void* contactReport) override;
    // The queries are not built in this player yet: each notes that once and answers nothing.
    bool GetRayIntersectionFirst(const Ray& ray, float distance, int layerMask, void* hit) override;
    GameObject* GetHitGameObject(const void* hit) override;
    int CollideParticles(const void* segments, void* collisions, int layerMask, int lastIndex) override;
    int GetCollidersFromInstanceIDs(const int* instanceIDs, Collider2D** colliders, int count) override;
    void TestParticlesInColliders(void* particles, Collider2D* const* colliders, int count) override;

    // --- registration ---
    void AddRigidbody(Rigidbody2D& body);
    void RemoveRigidbody(Rigidbody2D& body);
    List<Rigidbody2D>& GetDepthList(int index) { return m_DepthLists[index]; }
    List<Rigidbody2DInterpolation>& GetInterpolationList() { return m_InterpolationList; }
    bool GetTransformSyncEnabled() const { return m_TransformSyncEnabled; }
    const dynamic_array<int>& GetColliderClassIDs() const { return m_ColliderClassIDs; }
    // Joints with a finite break threshold, in the order they were last registered.
    void AddBreakableJoint(Joint2D& joint);
    void RemoveBreakableJoint(Joint2D& joint);
    List<Joint2D>& GetBreakableJoints() { return m_BreakableJoints; }
    // Effectors that keep contacts, in the order they were last enabled.
    void AddEffector(Effector2D& effector);
    void RemoveEffector(Effector2D& effector);
    List<Effector2D>& GetEffectors() { return m_Effectors; }

    // --- pairs and layers ---
    void IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore);
    bool GetIgnoreCollision(Collider2D* a, Collider2D* b) const;
    void RemoveIgnoredCollisions(Collider2D* collider);
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    void SetLayerCollisionMask(int layer, uint32_t mask);
    uint32_t GetLayerCollisionMask(int layer) const;
    bool IsTouching(Collider2D* a, Collider2D* b) const;
    bool IsTouchingLayers(Collider2D* collider, uint32_t layerMask) const;
    void InvalidateColliderContacts(Collider2D* collider, ContactPairState state);
    void RemoveColliderContacts(Collider2D* collider);
    void RemoveRigidbodyContacts(Rigidbody2D* body);

private:
    void SetColliderTransformMessages(bool enabled, bool alsoRigidbody);

    ContactPairMap2D m_IgnoredPairs;
    List<Rigidbody2D> m_DepthLists[kDepthListCount];
    List<Rigidbody2DInterpolation> m_InterpolationList;
    List<Joint2D> m_BreakableJoints;
    List<Effector2D> m_Effectors;
    dynamic_array<int> m_ColliderClassIDs;
    bool m_TransformSyncEnabled;
    bool m_InterpolationListDirty;
};

struct PhysicsWorld2D
{
    PhysicsManager2D* manager = nullptr;
    b2World* world = nullptr;
    b2Body* groundBody = nullptr;
    ContactPairTable2D contactPairs;
    Physics2DContactFilter contactFilter;
    SensorPairs2D* sensorPairs = nullptr;
};

// The world record's life (the settings class's initialisation and clean-up, the scene unload).
void CreatePhysicsWorld2D();
void DestroyPhysicsWorld2D();
void RecreatePhysicsWorld2DIfEmpty();

PhysicsManager2D* GetPhysicsManager2D();
b2World* GetPhysics2DWorld();
b2Body* GetPhysics2DGroundBody();
ContactPairTable2D* GetContactPairTable2D();

// The z twist of a rotation, in radians in (-pi, pi].
float QuaternionToZAngle(const Quaternionf& q);
// The rotation with its twist about z replaced by `angle` (radians), any tilt kept.
Quaternionf ReplaceRotationTwistZ(const Quaternionf& q, float angle);
