#pragma once
// What the files of the physics kit over Bullet share: conversions, the foundation and the kit's
// allocations, materials, shapes, actors and the scene.

#include "Platform/PhysicsKit/BulletKit.h"
#include <cmath>
#include "Platform/PhysicsKit/BulletBoxContacts.h"
#include "Platform/PhysicsKit/ClothKit.h"
#include "Platform/PhysicsKit/BulletHeightFields.h"
#include "Platform/PhysicsKit/BulletMeshes.h"
#include "Platform/PhysicsKit/GeometryQueries.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <LinearMath/btTransformUtil.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <btBulletDynamicsCommon.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <sched.h>

static_assert(sizeof(btScalar) == 4, "the kit is built for Bullet's single-precision build");

namespace bulletkit
{
class BulletFoundation;
extern BulletFoundation* gFoundation;
void ForgetActor(PxActor* actor);

// --- conversions ---
inline btVector3 ToBt(const PxVec3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion ToBt(const PxQuat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline btTransform ToBt(const PxTransform& t) { return btTransform(ToBt(t.q), ToBt(t.p)); }
inline PxVec3 ToPx(const btVector3& v) { return PxVec3(v.x(), v.y(), v.z()); }
inline PxQuat ToPx(const btQuaternion& q) { return PxQuat(q.x(), q.y(), q.z(), q.w()); }
inline PxTransform ToPx(const btTransform& t) { return PxTransform(ToPx(t.getOrigin()), ToPx(t.getRotation())); }
// Bullet's damping for a damping rate c per second: Bullet scales a velocity by (1 - d)^dt each
// step and clamps d to [0, 1], so a rate taken as d itself stops a body dead in one step from 1 on
// (a ball of angular damping 1 had no spin left to roll with). d = 1 - e^-c makes the velocity
// decay as e^(-c t) for every rate; a rate that is not a positive number damps nothing.
inline float BulletDamping(float rate) { return rate > 0.0f ? 1.0f - std::exp(-rate) : 0.0f; }

// Whether pose * frame.getInverse() is the pose itself, bit for bit: the frame is the identity (all
// zeros positive), the rotation finite (an infinite one times a zero makes a NaN), and no component
// -0 (adding the product's signed zeros may turn that sign). Most bodies have their centre of mass
// at the origin, so the product is skipped for them. Compared as bits: this runs for every body
// every step.
inline bool PoseUnchangedByInverse(const PxTransform& pose, const PxTransform& frame)
{
    static_assert(sizeof(PxTransform) == 7 * sizeof(uint32_t), "a transform is seven floats");
    static const float identity[7] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    if (memcmp(&frame, identity, sizeof(identity)) != 0)
        return false;
    // The seven floats as two overlapping sets of four lanes (rotation; rotation's w and position),
    // the answer in each lane's top bit: x = bits ^ 0x80000000 is 0 only for -0, and (x - 1) & ~x has
    // its top bit set only for x = 0; an all-ones exponent plus one carries into the sign bit.
    typedef uint32_t Lanes __attribute__((vector_size(16)));
    Lanes rotation, rest;
    memcpy(&rotation, &pose, sizeof(rotation));
    memcpy(&rest, reinterpret_cast<const char*>(&pose) + 3 * sizeof(uint32_t), sizeof(rest));
    const Lanes x = rotation ^ 0x80000000u, y = rest ^ 0x80000000u;
    const Lanes faults = ((x - 1u) & ~x) | ((y - 1u) & ~y) | ((rotation & 0x7f800000u) + 0x00800000u);
    return ((faults[0] | faults[1] | faults[2] | faults[3]) & 0x80000000u) == 0;
}

// A source path's file name, for the reports.
inline const char* BulletKitFileName(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\')
            name = c + 1;
    return name;
}

class BulletFoundation : public PxFoundation
{
public:
    BulletFoundation(PxAllocatorCallback& allocator, PxErrorCallback& errors) : m_Allocator(allocator), m_Errors(errors) {}
    void release() override;
    void setErrorLevel(PxErrorCode::Enum mask) override { m_Level = mask; }
    PxErrorCode::Enum getErrorLevel() const override { return m_Level; }
    PxErrorCallback& getErrorCallback() override { return m_Errors; }
    PxAllocatorCallback& getAllocatorCallback() override { return m_Allocator; }
    // Passes the report on when its code is in the error level, with the name of the calling file
    // (without its folders) and the line it gives.
    void Report(PxErrorCode::Enum code, const char* message, int line, const char* file = __builtin_FILE())
    {
        if ((static_cast<int>(code) & static_cast<int>(m_Level)) != 0)
            m_Errors.reportError(code, message, BulletKitFileName(file), line);
    }
    unsigned NextId() { return ++m_NextId; }

private:
    PxAllocatorCallback& m_Allocator;
    PxErrorCallback& m_Errors;
    PxErrorCode::Enum m_Level = PxErrorCode::eMASK_ALL;
    unsigned m_NextId = 0;
};

template<class T, class... Args>
T* KitNew(Args&&... args)
{
    void* memory = gFoundation->getAllocatorCallback().allocate(sizeof(T), "Kit", __FILE__, __LINE__);
    return new (memory) T(static_cast<Args&&>(args)...);
}

template<class T>
void KitDelete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    gFoundation->getAllocatorCallback().deallocate(object);
}

// --- materials ---
class BulletPhysics;

class BulletMaterial : public PxMaterial
{
public:
    BulletMaterial(BulletPhysics& physics, float s, float d, float r, unsigned id)
        : m_Physics(physics), m_Static(s), m_Dynamic(d), m_Restitution(r), m_Id(id) {}
    void release() override;
    void setStaticFriction(float v) override { BulletKitRecord("material%u.setStaticFriction(%g)", m_Id, v); m_Static = v; }
    float getStaticFriction() const override { return m_Static; }
    void setDynamicFriction(float v) override { BulletKitRecord("material%u.setDynamicFriction(%g)", m_Id, v); m_Dynamic = v; }
    float getDynamicFriction() const override { return m_Dynamic; }
    void setRestitution(float v) override { BulletKitRecord("material%u.setRestitution(%g)", m_Id, v); m_Restitution = v; }
    float getRestitution() const override { return m_Restitution; }
    void setFlag(PxMaterialFlag::Enum flag, bool value) override
    {
        BulletKitRecord("material%u.setFlag(%d, %d)", m_Id, (int)flag, (int)value);
        m_Flags = value ? (m_Flags | flag) : (m_Flags & ~(PxU32)flag);
    }
    PxMaterialFlags getFlags() const override { return m_Flags; }
    void setFrictionCombineMode(PxCombineMode::Enum m) override { BulletKitRecord("material%u.setFrictionCombineMode(%d)", m_Id, (int)m); m_FrictionMode = m; }
    PxCombineMode::Enum getFrictionCombineMode() const override { return m_FrictionMode; }
    void setRestitutionCombineMode(PxCombineMode::Enum m) override { BulletKitRecord("material%u.setRestitutionCombineMode(%d)", m_Id, (int)m); m_RestitutionMode = m; }
    PxCombineMode::Enum getRestitutionCombineMode() const override { return m_RestitutionMode; }
    float Friction() const { return (m_Flags & PxMaterialFlag::eDISABLE_FRICTION) ? 0.0f : m_Dynamic; }
    unsigned Id() const { return m_Id; }

private:
    BulletPhysics& m_Physics;
    float m_Static, m_Dynamic, m_Restitution;
    PxMaterialFlags m_Flags = 0;
    PxCombineMode::Enum m_FrictionMode = PxCombineMode::eAVERAGE;
    PxCombineMode::Enum m_RestitutionMode = PxCombineMode::eAVERAGE;
    unsigned m_Id;
};

// How a contact's friction and restitution mix the two bodies' materials (BulletKitMaterials.cpp).
btScalar CombinedFriction(const btCollisionObject* a, const btCollisionObject* b);
btScalar CombinedRestitution(const btCollisionObject* a, const btCollisionObject* b);

// --- actors and shapes ---
class BulletScene;
struct ActorCore;
class BulletJointBase;

unsigned NextShapeGeneration();

class BulletShape : public PxShape
{
public:
    BulletShape(ActorCore& actor, const PxGeometry& geometry, PxMaterial* const* materials, uint16_t count, PxShapeFlags flags, unsigned id);
    ~BulletShape() override;
    void setGeometry(const PxGeometry& geometry) override;
    PxGeometryType::Enum getGeometryType() const override { return m_Type; }
    bool getBoxGeometry(PxBoxGeometry& out) const override
    {
        if (m_Type != PxGeometryType::eBOX) return false;
        out = PxBoxGeometry(m_HalfExtents);
        return true;
    }
    bool getSphereGeometry(PxSphereGeometry& out) const override
    {
        if (m_Type != PxGeometryType::eSPHERE) return false;
        out = PxSphereGeometry(m_Radius);
        return true;
    }
    bool getCapsuleGeometry(PxCapsuleGeometry& out) const override
    {
        if (m_Type != PxGeometryType::eCAPSULE) return false;
        out = PxCapsuleGeometry(m_Radius, m_HalfHeight);
        return true;
    }
    bool getConvexMeshGeometry(PxConvexMeshGeometry& out) const override
    {
        if (m_Type != PxGeometryType::eCONVEXMESH) return false;
        out = PxConvexMeshGeometry(m_Convex, m_MeshScale);
        return true;
    }
    bool getTriangleMeshGeometry(PxTriangleMeshGeometry& out) const override
    {
        if (m_Type != PxGeometryType::eTRIANGLEMESH) return false;
        out = PxTriangleMeshGeometry(m_Triangles, m_MeshScale, m_MeshFlags);
        return true;
    }
    bool getHeightFieldGeometry(PxHeightFieldGeometry& out) const override
    {
        if (m_Type != PxGeometryType::eHEIGHTFIELD) return false;
        out = m_HeightFieldGeometry;
        return true;
    }
    PxGeometryHolder getGeometry() const override
    {
        PxGeometryHolder holder;
        switch (m_Type)
        {
            case PxGeometryType::eSPHERE: holder.storeAny(PxSphereGeometry(m_Radius)); break;
            case PxGeometryType::eCAPSULE: holder.storeAny(PxCapsuleGeometry(m_Radius, m_HalfHeight)); break;
            case PxGeometryType::eCONVEXMESH: holder.storeAny(PxConvexMeshGeometry(m_Convex, m_MeshScale)); break;
            case PxGeometryType::eTRIANGLEMESH: holder.storeAny(PxTriangleMeshGeometry(m_Triangles, m_MeshScale, m_MeshFlags)); break;
            case PxGeometryType::eHEIGHTFIELD: holder.storeAny(m_HeightFieldGeometry); break;
            default: holder.storeAny(PxBoxGeometry(m_HalfExtents)); break;
        }
        return holder;
    }
    void setLocalPose(const PxTransform& pose) override;
    PxTransform getLocalPose() const override { return m_LocalPose; }
    void setFlags(PxShapeFlags flags) override;
    void setFlag(PxShapeFlag::Enum flag, bool value) override { setFlags(value ? (m_Flags | flag) : (m_Flags & ~(PxU32)flag)); }
    PxShapeFlags getFlags() const override { return m_Flags; }
    void setSimulationFilterData(const PxFilterData& d) override;
    PxFilterData getSimulationFilterData() const override { return m_SimFilter; }
    void setQueryFilterData(const PxFilterData& d) override
    {
        BulletKitRecord("shape%u.setQueryFilterData(%u, %u, %u, %u)", m_Id, d.word0, d.word1, d.word2, d.word3);
        m_QueryFilter = d;
    }
    PxFilterData getQueryFilterData() const override { return m_QueryFilter; }
    void setContactOffset(float v) override;
    float getContactOffset() const override { return m_ContactOffset; }
    void setRestOffset(float v) override;
    float getRestOffset() const override { return m_RestOffset; }
    void setMaterials(PxMaterial* const* materials, uint16_t count) override;
    uint16_t getMaterials(PxMaterial** buffer, uint16_t size) const override
    {
        uint16_t n = 0;
        for (; n < m_MaterialCount && n < size; ++n)
            buffer[n] = m_Materials[n];
        return n;
    }
    PxRigidActor* getActor() const override;
    PxBounds3 getWorldBounds() const override;

    btCollisionShape* Collision() const { return m_Shape; }
    BulletMaterial* FirstMaterial() const { return m_MaterialCount ? static_cast<BulletMaterial*>(m_Materials[0]) : nullptr; }
    // A released material leaves the shapes that used it (they fall back to their body's values).
    void DropMaterial(const PxMaterial* material)
    {
        uint16_t kept = 0;
        for (uint16_t i = 0; i < m_MaterialCount; ++i)
            if (m_Materials[i] != material)
                m_Materials[kept++] = m_Materials[i];
        for (uint16_t i = kept; i < m_MaterialCount; ++i)
            m_Materials[i] = nullptr;
        m_MaterialCount = kept;
    }
    unsigned Id() const { return m_Id; }
    ActorCore& Actor() const { return m_Actor; }
    // A pair's filter result is kept while both shapes keep their generations. Every generation is
    // new across all shapes, so a shape made where a released one lay never meets its results.
    unsigned Generation() const { return m_Generation; }
    void BumpGeneration() { m_Generation = NextShapeGeneration(); }
    // The volume, the centre of that volume and the inertia tensor of unit density about that
    // centre, in the shape's frame (a hull's centre need not be the frame's origin).
    float Volume(PxVec3& centre, btMatrix3x3& unitInertia) const;
    // The Bullet shape's frame in the actor: the local pose, then (for a height field, which Bullet
    // centres on its bounds) the way from the field's own origin to Bullet's.
    PxTransform CollisionPose() const { return m_LocalPose * m_ShapeOffset; }
    PxTransform GeometryFromCollision() const { return m_ShapeOffset.getInverse(); }
    // The shapes this one has a record of each kind with in its scene (ShapePairRecords).
    btAlignedObjectArray<const BulletShape*>& PairList(int kind) const { return m_PairLists[kind]; }

private:
    btCollisionShape* MakeCollisionShape() const;

    ActorCore& m_Actor;
    PxGeometryType::Enum m_Type = PxGeometryType::eINVALID;
    PxVec3 m_HalfExtents;
    float m_Radius = 0, m_HalfHeight = 0;
    // A mesh geometry holds a use of its mesh while the shape has it.
    PxConvexMesh* m_Convex = nullptr;
    PxTriangleMesh* m_Triangles = nullptr;
    PxMeshScale m_MeshScale;
    PxU32 m_MeshFlags = 0;
    // A height-field geometry holds a use of its field while the shape has it.
    PxHeightFieldGeometry m_HeightFieldGeometry;
    mutable PxTransform m_ShapeOffset;
    btCollisionShape* m_Shape = nullptr;
    PxTransform m_LocalPose;
    PxShapeFlags m_Flags = 0;
    PxFilterData m_SimFilter, m_QueryFilter;
    float m_ContactOffset = 0.02f, m_RestOffset = 0.0f;
    PxMaterial* m_Materials[4] = {};
    uint16_t m_MaterialCount = 0;
    unsigned m_Id;
    unsigned m_Generation = NextShapeGeneration();
    mutable btAlignedObjectArray<const BulletShape*> m_PairLists[3];
};

// Two shapes in either order.
struct PairKey
{
    const BulletShape* a;
    const BulletShape* b;
    PairKey(const BulletShape* x, const BulletShape* y) : a(x < y ? x : y), b(x < y ? y : x) {}
    unsigned int getHash() const
    {
        const uint64_t h = (reinterpret_cast<uintptr_t>(a) >> 4) * 0x9E3779B97F4A7C15ull ^ (reinterpret_cast<uintptr_t>(b) >> 4);
        return static_cast<unsigned int>(h ^ (h >> 29));
    }
    bool equals(const PairKey& o) const { return a == o.a && b == o.b; }
};

enum PairListKind
{
    kFilterPairList,
    kTouchPairList,
    kTriggerPairList
};

// What a scene keeps per shape pair, each record listed with both of its shapes (and knowing its
// place in both lists), so that one shape's records are found and dropped at the cost of that
// shape's own pairs, never by a walk over every pair of the world.
template<class Value, int Kind>
class ShapePairRecords
{
public:
    int Size() const { return m_Map.size(); }
    const Value& At(int i) const { return m_Map.getAtIndex(i)->value; }
    PairKey KeyAt(int i) const { return m_Map.getKeyAtIndex(i); }
    Value& At(int i) { return m_Map.getAtIndex(i)->value; }
    const Value* Find(const BulletShape* x, const BulletShape* y) const
    {
        const Record* r = m_Map.find(PairKey(x, y));
        return r != nullptr ? &r->value : nullptr;
    }
    Value* Find(const BulletShape* x, const BulletShape* y)
    {
        Record* r = m_Map.find(PairKey(x, y));
        return r != nullptr ? &r->value : nullptr;
    }
    // Inserts the pair's record or overwrites the one it has.
    void Put(const BulletShape* x, const BulletShape* y, const Value& value)
    {
        bool inserted;
        Value& kept = Get(x, y, value, inserted);
        if (!inserted)
            kept = value;
    }
    // The pair's record, made with `value` (and `inserted` set) when it has none.
    Value& Get(const BulletShape* x, const BulletShape* y, const Value& value, bool& inserted)
    {
        const PairKey key(x, y);
        inserted = false;
        if (Record* r = m_Map.find(key))
            return r->value;
        Record r{value, key.a->PairList(Kind).size(), key.b->PairList(Kind).size()};
        key.a->PairList(Kind).push_back(key.b);
        key.b->PairList(Kind).push_back(key.a);
        m_Map.insert(key, r);
        inserted = true;
        return m_Map.find(key)->value;
    }
    void Remove(const BulletShape* x, const BulletShape* y)
    {
        const PairKey key(x, y);
        const Record* r = m_Map.find(key);
        if (r == nullptr)
            return;
        const int slotA = r->slotA, slotB = r->slotB;
        m_Map.remove(key);
        Unlist(key.a, slotA);
        Unlist(key.b, slotB);
    }
    void RemoveShape(const BulletShape* shape)
    {
        btAlignedObjectArray<const BulletShape*>& list = shape->PairList(Kind);
        while (list.size() > 0)
        {
            const BulletShape* partner = list[list.size() - 1];
            if (m_Map.find(PairKey(shape, partner)) == nullptr)
                list.pop_back();
            else
                Remove(shape, partner);
        }
    }
    // Every record goes; the shapes keep their lists' room for the records that come next.
    void Clear()
    {
        for (int i = 0; i < m_Map.size(); ++i)
        {
            const PairKey& key = m_Map.getKeyAtIndex(i);
            key.a->PairList(Kind).resize(0);
            key.b->PairList(Kind).resize(0);
        }
        m_Map.clear();
    }

private:
    struct Record
    {
        Value value;
        int slotA, slotB;
    };
    // The entry at `slot` of the shape's list goes; the last one takes its place and its record learns so.
    void Unlist(const BulletShape* shape, int slot)
    {
        btAlignedObjectArray<const BulletShape*>& list = shape->PairList(Kind);
        const int last = list.size() - 1;
        if (slot < 0 || slot > last)
            return;
        if (slot != last)
        {
            const BulletShape* moved = list[last];
            list[slot] = moved;
            const PairKey key(shape, moved);
            if (Record* r = m_Map.find(key))
                (key.a == shape ? r->slotA : r->slotB) = slot;
        }
        list.pop_back();
    }
    btHashMap<PairKey, Record> m_Map;
};

// What static and dynamic actors share: the Bullet body over its compound, the shapes, the pose of
// the inertia frame and the settings Bullet does not keep.
struct ActorCore
{
    ActorCore(PxRigidActor& self, bool dynamic, const PxTransform& pose, unsigned id);
    ~ActorCore();

    PxTransform GlobalPose() const
    {
        const PxTransform pose = ToPx(body->getWorldTransform());
        return PoseUnchangedByInverse(pose, cmass) ? pose : pose * cmass.getInverse();
    }
    void SetGlobalPose(const PxTransform& pose);
    void UpdateChild(BulletShape& shape);
    // The broad phase's box after the shapes changed, so queries see a resized or moved shape at once.
    void RefreshBounds();
    void ApplyMassProps();
    void WakeTouching();
    bool InScene() const { return scene != nullptr; }
    bool IsKinematic() const { return (bodyFlags & PxRigidBodyFlag::eKINEMATIC) != 0; }
    void CleanPairs();
    void UpdateFrictionFromMaterial();
    // The largest contact offset of the shapes: how far from the body contacts begin.
    void UpdateContactReach();

    PxRigidActor& self;
    bool dynamic;
    unsigned id;
    btCompoundShape* compound = nullptr;
    btRigidBody* body = nullptr;
    BulletScene* scene = nullptr;
    btAlignedObjectArray<BulletShape*> shapes;
    PxTransform cmass;
    PxActorFlags actorFlags = PxActorFlag::eVISUALIZATION;
    PxRigidBodyFlags bodyFlags = 0;
    float mass = 1.0f;
    PxVec3 inertia = PxVec3(1.0f);
    float linearDamping = 0.0f, angularDamping = 0.05f, maxAngularVelocity = 7.0f, sleepThreshold = 0.005f;
    float maxDepenetration = 1e32f;
    float contactReach = 0.0f;
    PxU32 positionIterations = 4, velocityIterations = 1;
    bool hasTarget = false;
    PxTransform target;
    // Set going by the game (a velocity, force or torque) and not at rest since: what rests on it,
    // or on what rests on it, is never held still (BulletKitScene.cpp).
    bool driven = false;
    // The broad-phase proxies this body's proxy is paired with, each with the place of the way back
    // in the other body's list (kept by the scene's pair cache).
    struct Overlap
    {
        btBroadphaseProxy* other;
        int back;
    };
    btAlignedObjectArray<Overlap> overlaps;
    // Its places in its scene's and in the physics object's lists of actors, and (a moving body) in
    // its Bullet world's list of moving bodies.
    int sceneSlot = -1, physicsSlot = -1, worldSlot = -1, dynamicSlot = -1;
    // The joints that hold this actor (each knows its place here), so that the actor's release or
    // its leaving a scene costs its own joints, not every joint of the world.
    btAlignedObjectArray<BulletJointBase*> joints;
};

class BulletScene : public PxScene
{
public:
    explicit BulletScene(const PxSceneDesc& desc, unsigned id);
    ~BulletScene() override;
    void release() override;
    void addActor(PxActor& actor) override;
    void removeActor(PxActor& actor, bool wakeOnLostTouch) override;
    PxU32 getNbActors(PxActorTypeFlags types) const override;
    PxU32 getActors(PxActorTypeFlags types, PxActor** buffer, PxU32 size, PxU32 start) const override;
    void setGravity(const PxVec3& g) override
    {
        BulletKitRecord("scene%u.setGravity(%g, %g, %g)", m_Id, g.x, g.y, g.z);
        m_World->setGravity(ToBt(g));
    }
    PxVec3 getGravity() const override { return ToPx(m_World->getGravity()); }
    // Bullet gives no restitution to contacts that close slower than its threshold.
    void setBounceThresholdVelocity(float v) override
    {
        BulletKitRecord("scene%u.setBounceThresholdVelocity(%g)", m_Id, v);
        m_BounceThreshold = v;
        m_World->getSolverInfo().m_restitutionVelocityThreshold = v;
    }
    float getBounceThresholdVelocity() const override { return m_BounceThreshold; }
    PxSceneFlags getFlags() const override { return m_Flags; }
    void simulate(float dt, PxBaseTask* completion, void*, PxU32, bool) override;
    bool checkResults(bool block) override;
    bool fetchResults(bool block, PxU32* errorState) override;
    void getSimulationStatistics(PxSimulationStatistics& stats) const override;
    bool hasDynamicBodies() const override;
    void getGlobalPoses(PxRigidDynamic* const* actors, PxU32 count, PxTransform* poses) const override;
    void resetFiltering(PxActor& actor) override;
    void setSimulationEventCallback(PxSimulationEventCallback* callback) override { m_Events = callback; }
    PxSimulationEventCallback* getSimulationEventCallback() const override { return m_Events; }
    PxTaskManager* getTaskManager() const override { return const_cast<PxTaskManager*>(&m_TaskManager); }
    PxPairFlags getPairFlags(const PxShape& a, const PxShape& b) const override;
    bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall, PxHitFlags hitFlags,
                 const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const override;
    bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance, PxSweepCallback& hitCall,
               PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const void* cache,
               PxReal inflation) const override;
    bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall, const PxQueryFilterData& filterData,
                 PxQueryFilterCallback* filterCall) const override;

    bool FilterPair(BulletShape& a, BulletShape& b);
    btDiscreteDynamicsWorld* World() const { return m_World; }
    // Before the solver: trigger overlaps are noted and every point of a pair that is detected but
    // not solved (trigger pairs) leaves its manifold.
    void NoteTriggersAndStripUnsolved();
    // In the narrow phase, for a pair of bodies none of whose shape pairs is solved and whose shape
    // pairs that are detected are all of spheres, capsules and boxes (a body in a trigger, a
    // kinematic body against a static one): their trigger overlaps are tested exactly, without
    // Bullet's collision algorithm, manifold and points (BulletKitTriggers.cpp). False for any
    // other pair, which goes through Bullet's own narrow phase.
    bool DetectTriggerPair(btBroadphasePair& pair, ActorCore& x, ActorCore& y, btCollisionDispatcher& dispatcher);
    // The trigger pair of the two shapes overlaps in this step; `held`: from now on it stays without
    // being noted again, until ReleaseTrigger.
    void NoteTrigger(BulletShape& a, BulletShape& b, PxPairFlags pairFlags, bool held = false);
    // A held trigger pair is noted step by step again (it is lost at the end of a step in which it is not).
    void ReleaseTrigger(const BulletShape* a, const BulletShape* b);
    // Around the solver: the points of shapes with rest offsets are measured from the rest distance
    // (sign -1 before, +1 after, when Bullet reads the distances for the next step's reports).
    void ShiftByRestOffsets(float sign);
    // After the solver: joints that project pull their bodies back within their tolerances.
    void ProjectJoints();
    void CloseJointGaps();
    // Around the integration of a step: the poses of the bodies with continuous collision detection
    // are noted before, and after it each such body that moved far for its size is stopped where its
    // shapes, swept along its motion relative to the other's, first meet a shape the pair filter asks
    // continuous detection for (two moving bodies meet where their paths cross, not at the end poses).
    void NoteContinuousStart(ActorCore& actor);
    void ClampContinuousMotion(float timeStep);
    // Whether the pair is solved with continuous detection (what the filter shader asked for it).
    bool ContinuousPair(BulletShape& a, BulletShape& b);
    // A shape going away (or leaving the scene) leaves the touching sets without a report.
    void ForgetShape(const BulletShape* shape);
    unsigned Id() const { return m_Id; }

    // The broad phase dropped the pair of the two bodies: the filter results of their shapes' pairs go with it.
    void ForgetFilterPairs(const ActorCore& x, const ActorCore& y);

private:
    struct PairEntry
    {
        PxPairFlags pairFlags;
        bool collide;
        bool detect;
        unsigned generationA, generationB;
    };
    // A touching pair of the last step: its shapes in report order and the flags it asked for.
    struct TouchEntry
    {
        BulletShape* shape0;
        BulletShape* shape1;
        PxPairFlags pairFlags;
    };
    // An overlapping trigger pair: its shapes, and the flags its filter gave with the shapes'
    // generations then (whether a later step still reads the same filter result); the step in which
    // it was last seen overlapping (or held: overlapping until its pair of bodies says otherwise),
    // and whether its touch is still to be reported as found.
    struct TriggerEntry
    {
        BulletShape* trigger;
        BulletShape* other;
        PxPairFlags pairFlags;
        unsigned generationTrigger, generationOther;
        unsigned seen;
        bool held;
        bool found;
    };
    struct CurrentTouch
    {
        BulletShape* shape0;
        BulletShape* shape1;
        PxPairFlags pairFlags;
        int firstPoint;
        int pointCount;
        bool hasImpulse;
    };
    // Dynamic bodies' broad-phase boxes after a step (Bullet updates them before it moves the bodies).
    void RefreshQueryBounds() const;
    // A length that reaches past every box of the broad phase from the origin (for infinite rays).
    float ReachFrom(const btVector3& origin, float distance, float castExtent) const;
    void ReportEvents();
    void ReportContacts();
    void ReportTriggers();
    const PairEntry* ValidEntry(const BulletShape& a, const BulletShape& b) const;
    PairEntry FilterResult(const BulletShape& first, const BulletShape& second) const;

    class StepTask : public PxLightCpuTask
    {
    public:
        explicit StepTask(BulletScene& scene) : m_Scene(scene) {}
        void run() override;
        const char* getName() const override { return "Bullet Step"; }
    private:
        BulletScene& m_Scene;
    };

    void BeforeStep(float dt);
    void AfterStep();

    unsigned m_Id;
    btDefaultCollisionConfiguration* m_Configuration;
    btCollisionDispatcher* m_Dispatcher;
    BulletBoxBoxCreateFunc* m_BoxBox;
    BulletSphereSphereCreateFunc* m_SphereSphere;
    BulletPrimitivePairCreateFunc* m_PrimitivePairs;
    btAlignedObjectArray<btManifoldPoint*> m_RestShifted;
    btAlignedObjectArray<float> m_RestShifts;
    // Scratch of CloseJointGaps: the scene's locked joints and their passes.
    struct GapJoint
    {
        BulletJointBase* joint;
        int passes;
    };
    btAlignedObjectArray<GapJoint> m_GapJoints;
    btDbvtBroadphase* m_Broadphase;
    btOverlapFilterCallback* m_BroadphaseFilter;
    btHashedOverlappingPairCache* m_PairCache;
    btSequentialImpulseConstraintSolver* m_Solver;
    btDiscreteDynamicsWorld* m_World;
    PxSimulationFilterShader m_Shader;
    PxTaskManager m_TaskManager;
    PxSceneFlags m_Flags;
    float m_BounceThreshold;
    PxSimulationEventCallback* m_Events = nullptr;
    btAlignedObjectArray<ActorCore*> m_Actors;
    // The moving (dynamic or kinematic) actors of m_Actors (each knows its place, dynamicSlot): the step's walks over
    // kinematic targets read these alone, not every static body of the scene.
    btAlignedObjectArray<ActorCore*> m_DynamicActors;
    btAlignedObjectArray<PxCloth*> m_Cloths;  // stepped after the bodies, with the scene's gravity
    // The filter results of the shape pairs the broad phase offered, kept while their bodies' pair lasts.
    ShapePairRecords<PairEntry, kFilterPairList> m_Pairs;
    // The continuous bodies of the step being integrated: each one's transform before it, and the
    // motion beyond which it is swept.
    struct ContinuousStart
    {
        ActorCore* actor;
        btTransform transform;
        float threshold;
        float fraction;  // of the step's motion the body keeps
    };
    btAlignedObjectArray<ContinuousStart> m_ContinuousStarts;
    ShapePairRecords<TouchEntry, kTouchPairList> m_Touching;
    // The trigger pairs that overlap, kept from step to step: a pair seen again only has its step
    // noted; those found or lost in a step are reported at its end.
    ShapePairRecords<TriggerEntry, kTriggerPairList> m_Triggers;
    unsigned m_TriggerStep = 1;
    StepTask m_StepTask;
    float m_StepDt = 0;
    int m_StepDone = 1;
    bool m_Simulating = false;
    // Set by the end of a step, when no query runs; cleared by the first query after it, which
    // brings the dynamic bodies' boxes up to date under the lock before any query reads them.
    // Queries from several threads at once (scripts on the main thread, particle jobs) then only
    // read the broad phase, each walking it with a stack of its own.
    mutable bool m_QueryBoundsStale = false;
    mutable std::mutex m_QueryBoundsLock;
    btAlignedObjectArray<BulletJointBase*> m_BrokenJoints;
};

ActorCore& CoreOf(PxActor& actor);
// The scenes' narrow phase: trigger pairs through BulletScene::DetectTriggerPair, every other pair
// through Bullet's own (BulletKitTriggers.cpp).
void KitNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
// Asks the memory for what the narrow phase reads of a pair: `stage` 0 its algorithm's record,
// stage 1 (the record fetched) the bodies, compounds and children a pair tested directly reads.
// Only addresses are formed from what is not yet fetched; nothing is read but the pair and, at
// stage 1, a record of the kit's own.
void KitPrefetchNearPair(const btBroadphasePair& pair, int stage);
// The same for a body whose broad-phase box is brought up to date: stage 0 the object's pose and
// state, stage 1 (those fetched) the shape's box and the broad-phase proxy of an active body,
// stage 2 (the proxy fetched) the proxy's leaf of a tree broad phase.
void KitPrefetchAabbUpdate(const btCollisionObject& object, int stage);
// The scene's broad-phase pair cache (BulletKitPairs.cpp).
btHashedOverlappingPairCache* NewKitPairCache(BulletScene& scene);

#define KIT_RIGID_ACTOR_METHODS                                                                               \
    PxScene* getScene() const override { return core.scene; }                                                 \
    void setActorFlag(PxActorFlag::Enum flag, bool value) override;                                           \
    PxActorFlags getActorFlags() const override { return core.actorFlags; }                                   \
    PxTransform getGlobalPose() const override { return core.GlobalPose(); }                                  \
    void setGlobalPose(const PxTransform& pose, bool autowake) override;                                      \
    PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, uint16_t materialCount,    \
                         PxShapeFlags flags) override;                                                        \
    using PxRigidActor::createShape;                                                                          \
    void detachShape(PxShape& shape, bool wakeOnLostTouch) override;                                          \
    PxU32 getNbShapes() const override { return (PxU32)core.shapes.size(); }                                  \
    PxU32 getShapes(PxShape** buffer, PxU32 size, PxU32 start) const override                                 \
    {                                                                                                         \
        PxU32 n = 0;                                                                                          \
        for (PxU32 i = start; i < (PxU32)core.shapes.size() && n < size; ++i)                                 \
            buffer[n++] = core.shapes[i];                                                                     \
        return n;                                                                                             \
    }

class BulletRigidStatic : public PxRigidStatic
{
public:
    BulletRigidStatic(const PxTransform& pose, unsigned id) : core(*this, false, pose, id) {}
    void release() override;
    PxActorType::Enum getType() const override { return PxActorType::eRIGID_STATIC; }
    PxU32 getConcreteType() const override { return PxConcreteType::eRIGID_STATIC; }
    KIT_RIGID_ACTOR_METHODS
    ActorCore core;
};

class BulletRigidDynamic : public PxRigidDynamic
{
public:
    BulletRigidDynamic(const PxTransform& pose, unsigned id) : core(*this, true, pose, id) {}
    void release() override;
    PxActorType::Enum getType() const override { return PxActorType::eRIGID_DYNAMIC; }
    PxU32 getConcreteType() const override { return PxConcreteType::eRIGID_DYNAMIC; }
    KIT_RIGID_ACTOR_METHODS

    void setCMassLocalPose(const PxTransform& pose) override;
    PxTransform getCMassLocalPose() const override { return core.cmass; }
    void setMass(float mass) override
    {
        BulletKitRecord("actor%u.setMass(%g)", core.id, mass);
        core.mass = mass;
        core.ApplyMassProps();
    }
    float getMass() const override { return core.mass; }
    void setMassSpaceInertiaTensor(const PxVec3& m) override
    {
        BulletKitRecord("actor%u.setMassSpaceInertiaTensor(%g, %g, %g)", core.id, m.x, m.y, m.z);
        core.inertia = m;
        core.ApplyMassProps();
    }
    PxVec3 getMassSpaceInertiaTensor() const override { return core.inertia; }
    PxVec3 getLinearVelocity() const override { return ToPx(core.body->getLinearVelocity()); }
    void setLinearVelocity(const PxVec3& v, bool autowake) override;
    PxVec3 getAngularVelocity() const override { return ToPx(core.body->getAngularVelocity()); }
    void setAngularVelocity(const PxVec3& w, bool autowake) override;
    void addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake) override;
    void addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake) override;
    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value) override;
    PxRigidBodyFlags getRigidBodyFlags() const override { return core.bodyFlags; }
    // The solver's push out of an overlap (split impulse or Baumgarte) is held to this speed.
    void setMaxDepenetrationVelocity(float v) override
    {
        BulletKitRecord("actor%u.setMaxDepenetrationVelocity(%g)", core.id, v);
        core.maxDepenetration = v > 0.0f ? v : 0.0f;
    }
    float getMaxDepenetrationVelocity() const override { return core.maxDepenetration; }
    void setLinearDamping(float v) override
    {
        BulletKitRecord("actor%u.setLinearDamping(%g)", core.id, v);
        core.linearDamping = v;
        core.body->setDamping(BulletDamping(v), BulletDamping(core.angularDamping));
    }
    float getLinearDamping() const override { return core.linearDamping; }
    void setAngularDamping(float v) override
    {
        BulletKitRecord("actor%u.setAngularDamping(%g)", core.id, v);
        core.angularDamping = v;
        core.body->setDamping(BulletDamping(core.linearDamping), BulletDamping(v));
    }
    float getAngularDamping() const override { return core.angularDamping; }
    // Applied after each solve, before Bullet integrates the step.
    void setMaxAngularVelocity(float v) override
    {
        BulletKitRecord("actor%u.setMaxAngularVelocity(%g)", core.id, v);
        core.maxAngularVelocity = v > 0.0f ? v : 0.0f;
    }
    float getMaxAngularVelocity() const override { return core.maxAngularVelocity; }
    void setSleepThreshold(float v) override
    {
        BulletKitRecord("actor%u.setSleepThreshold(%g)", core.id, v);
        // A kinetic energy per unit mass, which the scene's world compares with each step.
        core.sleepThreshold = v;
    }
    float getSleepThreshold() const override { return core.sleepThreshold; }
    void setSolverIterationCounts(PxU32 p, PxU32 v) override
    {
        BulletKitRecord("actor%u.setSolverIterationCounts(%u, %u)", core.id, p, v);
        core.positionIterations = p;
        core.velocityIterations = v;
    }
    void getSolverIterationCounts(PxU32& p, PxU32& v) const override
    {
        p = core.positionIterations;
        v = core.velocityIterations;
    }
    bool isSleeping() const override { return core.body->getActivationState() == ISLAND_SLEEPING; }
    void wakeUp() override
    {
        BulletKitRecord("actor%u.wakeUp()", core.id);
        if (!core.IsKinematic())
            core.body->activate(true);
    }
    void putToSleep() override
    {
        BulletKitRecord("actor%u.putToSleep()", core.id);
        if (core.IsKinematic())
            return;
        core.body->setLinearVelocity(btVector3(0, 0, 0));
        core.body->setAngularVelocity(btVector3(0, 0, 0));
        core.body->clearForces();
        core.body->setActivationState(ISLAND_SLEEPING);
    }
    void setKinematicTarget(const PxTransform& t) override
    {
        BulletKitRecord("actor%u.setKinematicTarget(%g, %g, %g; %g, %g, %g, %g)", core.id, t.p.x, t.p.y, t.p.z, t.q.x, t.q.y, t.q.z, t.q.w);
        if (!core.IsKinematic() || !core.InScene())
            return;
        core.hasTarget = true;
        core.target = t;
    }
    bool getKinematicTarget(PxTransform& t) const override
    {
        if (!core.hasTarget)
            return false;
        t = core.target;
        return true;
    }
    ActorCore core;
};

// Joints (BulletKitJoints.cpp) as the scene and the actors see them.
void SyncJoints(BulletScene& scene, float dt);
void CollectJointForces(BulletScene& scene, btAlignedObjectArray<BulletJointBase*>& broken);
void DetachJoints(const PxRigidActor& actor, bool released);
}  // namespace bulletkit
