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
#include "Physics2D/PhysicsQueries2D.h"
#include "Math/Vector3.h"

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
    // The first hit of a 3D ray through the colliders (hit is a RaycastHit2D) and the game object a
    // hit names (its rigid body's, else its collider's).
    bool GetRayIntersectionFirst(const Ray& ray, float distance, int layerMask, void* hit) override;
    GameObject* GetHitGameObject(const void* hit) override;
    // The particle slots (PhysicsParticles2D.cpp), on the particle jobs' threads under their query
    // lock: segments as circle casts (records at most lastIndex + 1), the trigger shapes' first 2D
    // colliders, and the trigger queries whose start lies in or whose segment crosses a collider.
    int CollideParticles(const void* segments, void* collisions, int layerMask, int lastIndex) override;
    int GetCollidersFromInstanceIDs(const int* instanceIDs, Collider2D** colliders, int count) override;
    void TestParticlesInColliders(void* particles, Collider2D* const* colliders, int count) override;

    // --- queries (PhysicsQueries2D.cpp); the world is read, never changed ---
    // Buffer forms store at most `capacity` hits; list forms append and answer the count appended.
    int Linecast(const Vector2f& start, const Vector2f& end, uint32_t layerMask, float minDepth, float maxDepth, const Collider2D* ignored,
                 bool forceStartCheck, RaycastHit2D* buffer, int capacity);
    int LinecastAll(const Vector2f& start, const Vector2f& end, uint32_t layerMask, float minDepth, float maxDepth, const Collider2D* ignored,
                    bool forceStartCheck, dynamic_array<RaycastHit2D>& results);
    int Raycast(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask, float minDepth, float maxDepth,
                const Collider2D* ignored, bool forceStartCheck, RaycastHit2D* buffer, int capacity);
    int RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask, float minDepth, float maxDepth,
                   const Collider2D* ignored, bool forceStartCheck, dynamic_array<RaycastHit2D>& results);
    // 3D rays against colliders at their depths (the list is emptied first).
    int GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask, const Collider2D* ignored,
                           RaycastHit2D* buffer, int capacity);
    int GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                              const Collider2D* ignored, dynamic_array<RaycastHit2D>& results);
    // Circle and box casts (PhysicsShapeCasts2D.cpp): one hit per collider, by fraction; sizes of at
    // most 1e-4 give none; ignore siblings skips the ignored collider's body.
    int CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance, uint32_t layerMask, float minDepth,
                   float maxDepth, const Collider2D* ignored, bool ignoreSiblings, RaycastHit2D* buffer, int capacity);
    int CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance, uint32_t layerMask, float minDepth,
                      float maxDepth, const Collider2D* ignored, bool ignoreSiblings, dynamic_array<RaycastHit2D>& results);
    int BoxCast(const Vector2f& origin, const Vector2f& size, float angleDegrees, const Vector2f& direction, float distance, uint32_t layerMask,
                float minDepth, float maxDepth, const Collider2D* ignored, bool ignoreSiblings, RaycastHit2D* buffer, int capacity);
    int BoxCastAll(const Vector2f& origin, const Vector2f& size, float angleDegrees, const Vector2f& direction, float distance,
                   uint32_t layerMask, float minDepth, float maxDepth, const Collider2D* ignored, bool ignoreSiblings,
                   dynamic_array<RaycastHit2D>& results);
    // Collider casts: each of the collider's shapes moved from its body's pose, the collider itself
    // skipped (and, with ignore siblings, every collider of its body); one hit per collider (the
    // nearest), by fraction, appended to the list.
    int ColliderCastAll(const Collider2D& collider, const Vector2f& direction, float distance, uint32_t layerMask, bool ignoreSiblings,
                        dynamic_array<RaycastHit2D>& results);
    int ColliderCast(const Collider2D& collider, const Vector2f& direction, float distance, uint32_t layerMask, bool ignoreSiblings,
                     RaycastHit2D* buffer, int capacity);
    // Overlaps, sorted by depth (lowest first); the lists are emptied first.
    Collider2D* OverlapPoint(const Vector2f& point, uint32_t layerMask, float minDepth, float maxDepth, const Collider2D* ignored);
    int OverlapPointAll(const Vector2f& point, uint32_t layerMask, float minDepth, float maxDepth, const Collider2D* ignored,
                        dynamic_array<Collider2D*>& results);
    Collider2D* OverlapCircle(const Vector2f& centre, float radius, uint32_t layerMask, float minDepth, float maxDepth, const Collider2D* ignored);
    int OverlapCircleAll(const Vector2f& centre, float radius, uint32_t layerMask, float minDepth, float maxDepth, const Collider2D* ignored,
                         dynamic_array<Collider2D*>& results);
    Collider2D* OverlapBox(const Vector2f& centre, const Vector2f& size, float angleDegrees, uint32_t layerMask, float minDepth, float maxDepth,
                           const Collider2D* ignored);
    int OverlapBoxAll(const Vector2f& centre, const Vector2f& size, float angleDegrees, uint32_t layerMask, float minDepth, float maxDepth,
                      const Collider2D* ignored, dynamic_array<Collider2D*>& results);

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
