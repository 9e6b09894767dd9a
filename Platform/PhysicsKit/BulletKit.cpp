#include "Platform/PhysicsKit/BulletKit.h"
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

namespace
{
PxKitRecorder* gRecorder = nullptr;

class BulletFoundation;
BulletFoundation* gFoundation = nullptr;
class BulletPhysics;
BulletPhysics* gPhysics = nullptr;
void ForgetActor(PxActor* actor);

// --- conversions ---
inline btVector3 ToBt(const PxVec3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion ToBt(const PxQuat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline btTransform ToBt(const PxTransform& t) { return btTransform(ToBt(t.q), ToBt(t.p)); }
inline PxVec3 ToPx(const btVector3& v) { return PxVec3(v.x(), v.y(), v.z()); }
inline PxQuat ToPx(const btQuaternion& q) { return PxQuat(q.x(), q.y(), q.z(), q.w()); }
inline PxTransform ToPx(const btTransform& t) { return PxTransform(ToPx(t.getOrigin()), ToPx(t.getRotation())); }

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
    uint32_t bits[7];
    memcpy(bits, &pose, sizeof(bits));
    bool exact = true;
    for (int i = 0; i < 7; ++i)
        exact &= bits[i] != 0x80000000u;
    for (int i = 0; i < 4; ++i)
        exact &= (bits[i] & 0x7f800000u) != 0x7f800000u;
    return exact;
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
    void Report(PxErrorCode::Enum code, const char* message, int line)
    {
        if ((static_cast<int>(code) & static_cast<int>(m_Level)) != 0)
            m_Errors.reportError(code, message, "BulletKit.cpp", line);
    }
    unsigned NextId() { return ++m_NextId; }

private:
    PxAllocatorCallback& m_Allocator;
    PxErrorCallback& m_Errors;
    PxErrorCode::Enum m_Level = PxErrorCode::eMASK_ALL;
    unsigned m_NextId = 0;
};

// Bullet's allocations (its objects and arrays) go to the foundation's allocator, 16-byte aligned.
void* BulletAlignedAlloc(size_t size, int alignment)
{
    (void)alignment;  // Bullet asks for 16 at most; the allocator gives 16
    return gFoundation->getAllocatorCallback().allocate(size, "Bullet", __FILE__, __LINE__);
}
void BulletAlignedFree(void* block)
{
    if (block != nullptr)
        gFoundation->getAllocatorCallback().deallocate(block);
}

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

void BulletFoundation::release()
{
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    gFoundation = nullptr;
    PxAllocatorCallback& allocator = m_Allocator;
    this->~BulletFoundation();
    allocator.deallocate(this);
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

float Combine(PxCombineMode::Enum mode, float a, float b)
{
    switch (mode)
    {
        case PxCombineMode::eMIN: return a < b ? a : b;
        case PxCombineMode::eMULTIPLY: return a * b;
        case PxCombineMode::eMAX: return a > b ? a : b;
        default: return 0.5f * (a + b);
    }
}

// --- actors and shapes ---
class BulletScene;
struct ActorCore;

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
    unsigned Generation() const { return m_Generation; }
    void BumpGeneration() { ++m_Generation; }
    // The volume and the inertia of unit density about the shape's centre, in the shape's frame.
    float Volume(PxVec3& unitInertia) const;
    // The Bullet shape's frame in the actor: the local pose, then (for a height field, which Bullet
    // centres on its bounds) the way from the field's own origin to Bullet's.
    PxTransform CollisionPose() const { return m_LocalPose * m_ShapeOffset; }
    PxTransform GeometryFromCollision() const { return m_ShapeOffset.getInverse(); }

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
    unsigned m_Generation = 0;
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
};

class BulletJointBase;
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
    // Around the solver: the points of shapes with rest offsets are measured from the rest distance
    // (sign -1 before, +1 after, when Bullet reads the distances for the next step's reports).
    void ShiftByRestOffsets(float sign);
    // After the solver: joints that project pull their bodies back within their tolerances.
    void ProjectJoints();
    // A shape going away (or leaving the scene) leaves the touching sets without a report.
    void ForgetShape(const BulletShape* shape);
    unsigned Id() const { return m_Id; }

private:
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
    struct TriggerEntry
    {
        BulletShape* trigger;
        BulletShape* other;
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
    template<class Map, class Involves> static void ErasePairs(Map& pairs, Involves involves);
    // Dynamic bodies' broad-phase boxes after a step (Bullet updates them before it moves the bodies).
    void RefreshQueryBounds() const;
    // A length that reaches past every box of the broad phase from the origin (for infinite rays).
    float ReachFrom(const btVector3& origin, float distance, float castExtent) const;
    void ReportEvents();
    void ReportContacts();
    void ReportTriggers();
    const PairEntry* ValidEntry(const BulletShape& a, const BulletShape& b) const;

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
    btAlignedObjectArray<btManifoldPoint*> m_RestShifted;
    btAlignedObjectArray<float> m_RestShifts;
    btDbvtBroadphase* m_Broadphase;
    btSequentialImpulseConstraintSolver* m_Solver;
    btDiscreteDynamicsWorld* m_World;
    PxSimulationFilterShader m_Shader;
    PxTaskManager m_TaskManager;
    PxSceneFlags m_Flags;
    float m_BounceThreshold;
    PxSimulationEventCallback* m_Events = nullptr;
    btAlignedObjectArray<ActorCore*> m_Actors;
    btAlignedObjectArray<PxCloth*> m_Cloths;  // stepped after the bodies, with the scene's gravity
    btHashMap<PairKey, PairEntry> m_Pairs;
    btHashMap<PairKey, TouchEntry> m_Touching;
    btHashMap<PairKey, TriggerEntry> m_TriggersNow;
    btHashMap<PairKey, TriggerEntry> m_Triggers;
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
        core.body->setDamping(v, core.angularDamping);
    }
    float getLinearDamping() const override { return core.linearDamping; }
    void setAngularDamping(float v) override
    {
        BulletKitRecord("actor%u.setAngularDamping(%g)", core.id, v);
        core.angularDamping = v;
        core.body->setDamping(core.linearDamping, v);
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
        core.sleepThreshold = v;
        // The threshold is a kinetic energy per unit mass; Bullet compares speeds.
        const float speed = std::sqrt(2.0f * (v > 0 ? v : 0));
        core.body->setSleepingThresholds(speed, speed);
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

ActorCore& CoreOf(PxActor& actor)
{
    if (actor.getConcreteType() == PxConcreteType::eRIGID_DYNAMIC)
        return static_cast<BulletRigidDynamic&>(actor).core;
    return static_cast<BulletRigidStatic&>(actor).core;
}

// --- joints ---
// A kit joint keeps its description (actors, frames, thresholds, flags, limits, drive); the scene
// that holds both actors builds its Bullet constraint before a step and rebuilds it when an actor
// changes. Frames given in the actors' frames are mapped into the bodies' inertia frames. Breaking
// is judged after the step from the force and torque the solver applied at the joint's frame.
class BulletJointBase;
btAlignedObjectArray<BulletJointBase*> gJoints;

class BulletConstraint : public PxConstraint
{
public:
    explicit BulletConstraint(BulletJointBase& joint) : m_Joint(joint) {}
    void getForce(PxVec3& linear, PxVec3& angular) const override;
    void setMinResponseThreshold(float threshold) override { m_Threshold = threshold; }
    float getMinResponseThreshold() const override { return m_Threshold; }
    PxConstraintFlags getFlags() const override;
private:
    BulletJointBase& m_Joint;
    float m_Threshold = 0.0f;
};

class BulletJointBase
{
public:
    BulletJointBase(PxJoint& self, PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1, unsigned id)
        : self(self), constraintObject(*this), id(id)
    {
        actors[0] = a0;
        actors[1] = a1;
        frames[0] = f0;
        frames[1] = f1;
        constraintObject.externalReference = &self;
        gJoints.push_back(this);
    }
    virtual ~BulletJointBase()
    {
        RemoveConstraint();
        delete worldBody;
        gJoints.remove(this);
    }
    // The Bullet constraint for the two bodies and their frames in the bodies' inertia frames.
    virtual btTypedConstraint* Build(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) = 0;
    // Frames changed in place (no actor change).
    virtual void UpdateFrames(const btTransform& frameA, const btTransform& frameB) = 0;
    // Settings that depend on the step's length (drive impulses).
    virtual void BeforeStep(float) {}
    // A force the joint applies itself rather than through solver rows (on actor 0, at its frame).
    virtual PxVec3 OwnForce() const { return PxVec3(); }
    // After the solve: a joint with projection on moves a body back when its error is too large.
    virtual void Project() {}

    // An actor's body, or the joint's own fixed body standing for the world (not Bullet's shared
    // one, whose constraint list would outlive the kit's allocator).
    const btRigidBody& BodyOf(int index) const { return const_cast<BulletJointBase*>(this)->BodyOf(index); }
    btRigidBody& BodyOf(int index)
    {
        if (actors[index] != nullptr)
            return *CoreOf(*actors[index]).body;
        if (worldBody == nullptr)
        {
            btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, nullptr);
            worldBody = new btRigidBody(info);
        }
        return *worldBody;
    }
    // The frame in the body's inertia frame (the world's for no actor).
    btTransform BodyFrame(int index) const
    {
        if (actors[index] == nullptr)
            return ToBt(frames[index]);
        return ToBt(CoreOf(*actors[index]).cmass.getInverse() * frames[index]);
    }
    PxTransform WorldFrame(int index) const
    {
        return actors[index] != nullptr ? actors[index]->getGlobalPose() * frames[index] : frames[index];
    }
    // The rotation of frame 1 relative to frame 0, its twist about X, in (-pi, pi].
    float TwistAngle() const
    {
        const PxQuat relative = WorldFrame(0).q.getConjugate() * WorldFrame(1).q;
        float angle = 2.0f * std::atan2(relative.x, relative.w);
        if (angle > 3.14159265f)
            angle -= 6.28318531f;
        else if (angle <= -3.14159265f)
            angle += 6.28318531f;
        return angle;
    }
    // The scene both actors are in, null when they are not in one scene (or the joint is broken).
    BulletScene* WantedScene() const
    {
        if (flags & PxConstraintFlag::eBROKEN)
            return nullptr;
        BulletScene* scene = nullptr;
        for (PxRigidActor* actor : actors)
        {
            if (actor == nullptr)
                continue;
            BulletScene* own = CoreOf(*actor).scene;
            if (own == nullptr || (scene != nullptr && own != scene))
                return nullptr;
            scene = own;
        }
        return scene;
    }
    void RemoveConstraint();
    void Sync(BulletScene& scene, float dt);
    void Break() { flags |= PxConstraintFlag::eBROKEN; RemoveConstraint(); }
    bool Involves(const PxRigidActor* actor) const { return actors[0] == actor || actors[1] == actor; }
    void MarkRebuild() { rebuild = true; }

    PxJoint& self;
    BulletConstraint constraintObject;
    unsigned id;
    PxRigidActor* actors[2];
    PxTransform frames[2];
    float breakForce = 3.40282347e38f, breakTorque = 3.40282347e38f;
    PxConstraintFlags flags = 0;
    btTypedConstraint* constraint = nullptr;
    btRigidBody* worldBody = nullptr;
    btDiscreteDynamicsWorld* world = nullptr;
    btJointFeedback feedback;
    btTransform builtFrames[2];
    bool rebuild = true;
    PxVec3 lastForce, lastTorque;
};

void BulletConstraint::getForce(PxVec3& linear, PxVec3& angular) const
{
    linear = m_Joint.lastForce;
    angular = m_Joint.lastTorque;
}

PxConstraintFlags BulletConstraint::getFlags() const { return m_Joint.flags; }

void BulletJointBase::RemoveConstraint()
{
    if (constraint == nullptr)
        return;
    if (world != nullptr)
        world->removeConstraint(constraint);
    delete constraint;
    constraint = nullptr;
    world = nullptr;
}

void BulletJointBase::Sync(BulletScene& scene, float dt)
{
    BulletScene* wanted = WantedScene();
    if (wanted != &scene)
    {
        // Another scene (or none) holds the bodies; a constraint left in this world goes.
        if (constraint != nullptr && world == scene.World())
            RemoveConstraint();
        return;
    }
    const btTransform frameA = BodyFrame(0), frameB = BodyFrame(1);
    if (constraint == nullptr || rebuild)
    {
        RemoveConstraint();
        constraint = Build(BodyOf(0), BodyOf(1), frameA, frameB);
        constraint->setJointFeedback(&feedback);
        constraint->enableFeedback(true);
        world = scene.World();
        world->addConstraint(constraint, !(flags & PxConstraintFlag::eCOLLISION_ENABLED));
        builtFrames[0] = frameA;
        builtFrames[1] = frameB;
        rebuild = false;
    }
    else if (!(builtFrames[0] == frameA) || !(builtFrames[1] == frameB))
    {
        UpdateFrames(frameA, frameB);
        builtFrames[0] = frameA;
        builtFrames[1] = frameB;
    }
    BeforeStep(dt);
}

// The joint's common interface over the description; Interface is the kit joint kind.
template<class Interface>
class BulletJoint : public Interface, public BulletJointBase
{
public:
    BulletJoint(PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1, unsigned id)
        : BulletJointBase(*this, a0, f0, a1, f1, id)
    {
    }
    void release() override
    {
        BulletKitRecord("joint%u.release()", id);
        KitDelete(this);
    }
    void setActors(PxRigidActor* a0, PxRigidActor* a1) override
    {
        BulletKitRecord("joint%u.setActors(%s, %s)", id, a0 != nullptr ? "actor" : "world", a1 != nullptr ? "actor" : "world");
        if (a0 == a1 && a0 != nullptr)
            return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "a joint needs two different actors", __LINE__);
        actors[0] = a0;
        actors[1] = a1;
        rebuild = true;
        WakeActors();
    }
    void getActors(PxRigidActor*& a0, PxRigidActor*& a1) const override
    {
        a0 = actors[0];
        a1 = actors[1];
    }
    void setLocalPose(PxU32 index, const PxTransform& pose) override
    {
        BulletKitRecord("joint%u.setLocalPose(%u, %g, %g, %g; %g, %g, %g, %g)", id, index, pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y,
               pose.q.z, pose.q.w);
        if (index > 1 || !pose.isFinite())
            return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "invalid joint frame", __LINE__);
        frames[index] = pose;
    }
    PxTransform getLocalPose(PxU32 index) const override { return frames[index > 1 ? 1 : index]; }
    void setBreakForce(float force, float torque) override
    {
        BulletKitRecord("joint%u.setBreakForce(%g, %g)", id, force, torque);
        breakForce = force;
        breakTorque = torque;
    }
    void getBreakForce(float& force, float& torque) const override
    {
        force = breakForce;
        torque = breakTorque;
    }
    void setConstraintFlag(PxConstraintFlag::Enum flag, bool value) override
    {
        BulletKitRecord("joint%u.setConstraintFlag(%d, %d)", id, (int)flag, (int)value);
        const PxConstraintFlags before = flags;
        flags = value ? (flags | flag) : (flags & ~(PxU32)flag);
        // Bullet decides at insertion whether the two bodies collide.
        if ((before ^ flags) & PxConstraintFlag::eCOLLISION_ENABLED)
            rebuild = true;
    }
    PxConstraintFlags getConstraintFlags() const override { return flags; }
    PxConstraint* getConstraint() const override { return const_cast<BulletConstraint*>(&constraintObject); }

protected:
    void WakeActors()
    {
        for (PxRigidActor* actor : actors)
            if (actor != nullptr && CoreOf(*actor).dynamic)
                CoreOf(*actor).body->activate(true);
    }
};

class BulletFixedJoint : public BulletJoint<PxFixedJoint>
{
public:
    using BulletJoint::BulletJoint;
    PxU32 getConcreteType() const override { return PxJointConcreteType::eFIXED; }
    btTypedConstraint* Build(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override
    {
        return new btFixedConstraint(a, b, frameA, frameB);
    }
    void UpdateFrames(const btTransform& frameA, const btTransform& frameB) override
    {
        static_cast<btFixedConstraint*>(constraint)->setFrames(frameA, frameB);
    }
};

// Bullet's hinge turns about the frames' Z axis; the kit's about X: a quarter turn about Y maps one
// to the other.
const btTransform kHingeAxisToX(btQuaternion(0.0f, 0.70710678f, 0.0f, 0.70710678f));

class BulletRevoluteJoint : public BulletJoint<PxRevoluteJoint>
{
public:
    using BulletJoint::BulletJoint;
    PxU32 getConcreteType() const override { return PxJointConcreteType::eREVOLUTE; }
    btTypedConstraint* Build(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override
    {
        btHingeConstraint* hinge = new btHingeConstraint(a, b, frameA * kHingeAxisToX, frameB * kHingeAxisToX, false);
        ApplyLimit(*hinge);
        return hinge;
    }
    void UpdateFrames(const btTransform& frameA, const btTransform& frameB) override
    {
        static_cast<btHingeConstraint*>(constraint)->setFrames(frameA * kHingeAxisToX, frameB * kHingeAxisToX);
    }
    void BeforeStep(float dt) override
    {
        btHingeConstraint& hinge = *static_cast<btHingeConstraint*>(constraint);
        ApplyLimit(hinge);
        bool drive = (m_Flags & PxRevoluteJointFlag::eDRIVE_ENABLED) != 0;
        // A free-spinning drive only pushes: it lets the joint run faster than the target.
        if (drive && (m_Flags & PxRevoluteJointFlag::eDRIVE_FREESPIN))
        {
            const float v = getVelocity();
            if ((m_DriveVelocity >= 0 && v >= m_DriveVelocity) || (m_DriveVelocity < 0 && v <= m_DriveVelocity))
                drive = false;
        }
        // Bullet's motor velocity is that of body A relative to body B about the axis.
        hinge.enableAngularMotor(drive, -m_DriveVelocity, std::min(m_ForceLimit, 1e30f) * dt);
    }
    float getAngle() const override { return TwistAngle(); }
    float getVelocity() const override
    {
        const PxVec3 axis = WorldFrame(0).q.rotate(PxVec3(1, 0, 0));
        return (AngularVelocity(1) - AngularVelocity(0)).dot(axis);
    }
    void setLimit(const PxJointAngularLimitPair& limit) override
    {
        BulletKitRecord("joint%u.setLimit(%g, %g, contact %g, restitution %g)", id, limit.lower, limit.upper, limit.contactDistance,
               limit.restitution);
        m_Limit = limit;
    }
    PxJointAngularLimitPair getLimit() const override { return m_Limit; }
    void setDriveVelocity(float v) override
    {
        BulletKitRecord("joint%u.setDriveVelocity(%g)", id, v);
        m_DriveVelocity = v;
    }
    float getDriveVelocity() const override { return m_DriveVelocity; }
    void setDriveForceLimit(float limit) override
    {
        BulletKitRecord("joint%u.setDriveForceLimit(%g)", id, limit);
        m_ForceLimit = limit;
    }
    float getDriveForceLimit() const override { return m_ForceLimit; }
    void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value) override
    {
        BulletKitRecord("joint%u.setRevoluteJointFlag(%d, %d)", id, (int)flag, (int)value);
        m_Flags = value ? (m_Flags | flag) : (m_Flags & ~(PxU32)flag);
    }
    PxRevoluteJointFlags getRevoluteJointFlags() const override { return m_Flags; }

private:
    PxVec3 AngularVelocity(int index) const
    {
        return actors[index] != nullptr ? ToPx(CoreOf(*actors[index]).body->getAngularVelocity()) : PxVec3();
    }
    void ApplyLimit(btHingeConstraint& hinge) const
    {
        // Bullet's hinge angle is that of body A relative to body B: the kit's limits mirrored.
        if (m_Flags & PxRevoluteJointFlag::eLIMIT_ENABLED)
            hinge.setLimit(-m_Limit.upper, -m_Limit.lower, 0.9f, 0.3f, m_Limit.restitution > 0 ? 1.0f + m_Limit.restitution : 1.0f);
        else
            hinge.setLimit(1.0f, -1.0f);
    }
    PxJointAngularLimitPair m_Limit{-1.5707963f, 1.5707963f};
    float m_DriveVelocity = 0.0f;
    float m_ForceLimit = 3.40282347e38f;
    PxRevoluteJointFlags m_Flags = 0;
};


// The six motions over Bullet's generic spring constraint (Euler order XYZ: its first angle is the
// twist about X). A lower limit above the upper one frees an axis in Bullet.
class BulletD6Joint : public BulletJoint<PxD6Joint>
{
public:
    using BulletJoint::BulletJoint;
    PxU32 getConcreteType() const override { return PxJointConcreteType::eD6; }
    btTypedConstraint* Build(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override
    {
        btGeneric6DofSpring2Constraint* d6 = new btGeneric6DofSpring2Constraint(a, b, frameA, frameB, RO_XYZ);
        Apply(*d6);
        return d6;
    }
    void UpdateFrames(const btTransform& frameA, const btTransform& frameB) override
    {
        static_cast<btGeneric6DofSpring2Constraint*>(constraint)->setFrames(frameA, frameB);
    }
    void BeforeStep(float) override { Apply(*static_cast<btGeneric6DofSpring2Constraint*>(constraint)); }
    void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion) override
    {
        BulletKitRecord("joint%u.setMotion(%d, %d)", id, (int)axis, (int)motion);
        if ((unsigned)axis < 6)
            m_Motion[axis] = motion;
    }
    PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const override { return (unsigned)axis < 6 ? m_Motion[axis] : PxD6Motion::eLOCKED; }
    void setTwistLimit(const PxJointAngularLimitPair& limit) override
    {
        BulletKitRecord("joint%u.setTwistLimit(%g, %g, contact %g, restitution %g)", id, limit.lower, limit.upper, limit.contactDistance,
               limit.restitution);
        m_Twist = limit;
    }
    PxJointAngularLimitPair getTwistLimit() const override { return m_Twist; }
    void setSwingLimit(const PxJointLimitCone& limit) override
    {
        BulletKitRecord("joint%u.setSwingLimit(%g, %g, contact %g, restitution %g)", id, limit.yAngle, limit.zAngle, limit.contactDistance,
               limit.restitution);
        m_Swing = limit;
    }
    PxJointLimitCone getSwingLimit() const override { return m_Swing; }
    void setLinearLimit(const PxJointLinearLimit& limit) override
    {
        BulletKitRecord("joint%u.setLinearLimit(%g, contact %g, restitution %g)", id, limit.value, limit.contactDistance, limit.restitution);
        m_Linear = limit;
    }
    PxJointLinearLimit getLinearLimit() const override { return m_Linear; }
    void setDriveVelocity(const PxVec3& linear, const PxVec3& angular) override
    {
        BulletKitRecord("joint%u.setDriveVelocity(%g, %g, %g; %g, %g, %g)", id, linear.x, linear.y, linear.z, angular.x, angular.y, angular.z);
        m_DriveLinear = linear;
        m_DriveAngular = angular;
    }
    void getDriveVelocity(PxVec3& linear, PxVec3& angular) const override
    {
        linear = m_DriveLinear;
        angular = m_DriveAngular;
    }
    void setProjectionLinearTolerance(float t) override { BulletKitRecord("joint%u.setProjectionLinearTolerance(%g)", id, t); m_ProjectionLinear = t; }
    float getProjectionLinearTolerance() const override { return m_ProjectionLinear; }
    void setProjectionAngularTolerance(float t) override { BulletKitRecord("joint%u.setProjectionAngularTolerance(%g)", id, t); m_ProjectionAngular = t; }
    float getProjectionAngularTolerance() const override { return m_ProjectionAngular; }
    void setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive) override
    {
        BulletKitRecord("joint%u.setDrive(%d, %g, %g, %g, %u)", id, (int)index, drive.stiffness, drive.damping, drive.forceLimit, drive.flags);
        if ((unsigned)index < 6)
            m_Drives[index] = drive;
    }
    PxD6JointDrive getDrive(PxD6Drive::Enum index) const override { return (unsigned)index < 6 ? m_Drives[index] : PxD6JointDrive(); }
    void setDrivePosition(const PxTransform& pose) override
    {
        BulletKitRecord("joint%u.setDrivePosition(%g, %g, %g; %g, %g, %g, %g)", id, pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z,
               pose.q.w);
        m_DrivePosition = pose;
    }
    PxTransform getDrivePosition() const override { return m_DrivePosition; }
    float getTwist() const override { return TwistAngle(); }
    void Project() override;

private:
    void Apply(btGeneric6DofSpring2Constraint& d6) const
    {
        for (int axis = 0; axis < 6; ++axis)
        {
            float lower = 0.0f, upper = 0.0f;
            if (m_Motion[axis] == PxD6Motion::eFREE)
                lower = 1.0f, upper = -1.0f;
            else if (m_Motion[axis] == PxD6Motion::eLIMITED && axis < 3)
                lower = -m_Linear.value, upper = m_Linear.value;  // a box of the limit's extent, not a sphere
            else if (m_Motion[axis] == PxD6Motion::eLIMITED && axis == PxD6Axis::eTWIST)
                lower = -m_Twist.upper, upper = -m_Twist.lower;  // Bullet measures body A against body B
            else if (m_Motion[axis] == PxD6Motion::eLIMITED && (axis == PxD6Axis::eSWING1 || axis == PxD6Axis::eSWING2))
            {
                // Bullet's middle Euler angle (about Y) stays within a quarter turn.
                const float angle = axis == PxD6Axis::eSWING1 ? std::fmin(m_Swing.yAngle, 1.5607963f) : m_Swing.zAngle;
                lower = -angle, upper = angle;
            }
            d6.setLimit(axis, lower, upper);
        }
        // Drives: a spring towards the drive position and a damper towards the drive velocity on each
        // axis (the slerp drive springs all three rotations; the swing drive the two swings). Bullet
        // measures body A against body B: targets are mirrored.
        const PxD6JointDrive* drives[6] = {&m_Drives[PxD6Drive::eX], &m_Drives[PxD6Drive::eY], &m_Drives[PxD6Drive::eZ],
                                           &m_Drives[PxD6Drive::eTWIST], &m_Drives[PxD6Drive::eSWING], &m_Drives[PxD6Drive::eSWING]};
        const PxD6JointDrive& slerp = m_Drives[PxD6Drive::eSLERP];
        const bool useSlerp = slerp.stiffness > 0.0f || slerp.damping > 0.0f;
        const float linearTarget[3] = {m_DrivePosition.p.x, m_DrivePosition.p.y, m_DrivePosition.p.z};
        const PxQuat q = m_DrivePosition.q;
        // Small-angle parts of the drive rotation about X, Y and Z.
        const float angularTarget[3] = {2.0f * std::atan2(q.x, q.w), 2.0f * std::asin(std::fmax(-1.0f, std::fmin(1.0f, q.y))),
                                        2.0f * std::asin(std::fmax(-1.0f, std::fmin(1.0f, q.z)))};
        const float velocity[6] = {m_DriveLinear.x, m_DriveLinear.y, m_DriveLinear.z, m_DriveAngular.x, m_DriveAngular.y, m_DriveAngular.z};
        for (int axis = 0; axis < 6; ++axis)
        {
            const PxD6JointDrive& drive = axis >= 3 && useSlerp ? slerp : *drives[axis];
            const bool spring = drive.stiffness > 0.0f;
            d6.enableSpring(axis, spring);
            if (spring)
            {
                d6.setStiffness(axis, drive.stiffness, false);
                d6.setDamping(axis, drive.damping, false);
                d6.setEquilibriumPoint(axis, axis < 3 ? -linearTarget[axis] : -angularTarget[axis - 3]);
            }
            const bool motor = drive.damping > 0.0f && velocity[axis] != 0.0f;
            d6.enableMotor(axis, motor);
            if (motor)
            {
                d6.setTargetVelocity(axis, -velocity[axis]);
                d6.setMaxMotorForce(axis, std::fmin(drive.forceLimit, 1e30f));
            }
        }
    }
    PxD6Motion::Enum m_Motion[6] = {PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED,
                                    PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED};
    PxJointAngularLimitPair m_Twist{-1.5707963f, 1.5707963f};
    PxJointLimitCone m_Swing;
    PxJointLinearLimit m_Linear;
    PxVec3 m_DriveLinear, m_DriveAngular;
    float m_ProjectionLinear = 1e10f, m_ProjectionAngular = 3.14159265f;
    PxD6JointDrive m_Drives[6];
    PxTransform m_DrivePosition;
};


// Projection: when the frames' origins are apart along the locked axes by more than the linear
// tolerance, or (all rotations locked) turned apart by more than the angular one, the projected
// body is moved (about its frame's origin, for the turn) so that the error is gone. Actor 0 is
// projected onto actor 1 unless only actor 1 can move or only the flag for the other way is set.
void BulletD6Joint::Project()
{
    if (!(flags & (PxConstraintFlag::ePROJECT_TO_ACTOR0 | PxConstraintFlag::ePROJECT_TO_ACTOR1)) || constraint == nullptr)
        return;
    const auto movable = [&](int i) {
        return actors[i] != nullptr && CoreOf(*actors[i]).dynamic && !CoreOf(*actors[i]).IsKinematic();
    };
    int moved = movable(0) && (flags & PxConstraintFlag::ePROJECT_TO_ACTOR1) ? 0 : 1;
    if (!movable(moved))
        moved = 1 - moved;
    if (!movable(moved))
        return;
    const int other = 1 - moved;
    const PxTransform mine = WorldFrame(moved), target = WorldFrame(other);
    PxTransform pose = actors[moved]->getGlobalPose();
    bool changed = false;
    // The linear error in frame 0's axes, kept on the locked axes only.
    const PxTransform frame0 = moved == 0 ? mine : target;
    const PxVec3 error = frame0.q.rotateInv(target.p - mine.p);
    PxVec3 locked;
    for (int axis = 0; axis < 3; ++axis)
        if (m_Motion[axis] == PxD6Motion::eLOCKED)
            (&locked.x)[axis] = (&error.x)[axis];
    if (locked.magnitude() > m_ProjectionLinear)
    {
        pose.p += frame0.q.rotate(locked);
        changed = true;
    }
    if (m_Motion[PxD6Axis::eTWIST] == PxD6Motion::eLOCKED && m_Motion[PxD6Axis::eSWING1] == PxD6Motion::eLOCKED &&
        m_Motion[PxD6Axis::eSWING2] == PxD6Motion::eLOCKED)
    {
        const PxQuat turn = target.q * mine.q.getConjugate();
        const float angle = 2.0f * std::acos(std::fmin(1.0f, std::fabs(turn.w)));
        if (angle > m_ProjectionAngular)
        {
            // Turned about the frame's origin (where it is after the linear projection).
            const PxVec3 origin = pose.transform(frames[moved].p);
            const PxQuat q = turn * pose.q;
            const float length = q.magnitude();
            pose.q = PxQuat(q.x / length, q.y / length, q.z / length, q.w / length);
            pose.p = origin - pose.q.rotate(frames[moved].p);
            changed = true;
        }
    }
    if (changed)
        CoreOf(*actors[moved]).SetGlobalPose(pose);
}

// One row along the line between the two frames' origins, active while the distance is outside the
// band: a hard limit. With the spring enabled there is no row; the joint pushes the bodies itself
// before each step with the spring's force, once the distance is out by more than the tolerance.
class BulletDistanceJoint;

class DistanceRow : public btTypedConstraint
{
public:
    DistanceRow(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB, const BulletDistanceJoint& joint)
        : btTypedConstraint(MAX_CONSTRAINT_TYPE, a, b), m_FrameA(frameA), m_FrameB(frameB), m_Joint(joint)
    {
    }
    void SetFrames(const btTransform& frameA, const btTransform& frameB)
    {
        m_FrameA = frameA;
        m_FrameB = frameB;
    }
    // The two anchors in the world, and their distance.
    void Anchors(btVector3& pa, btVector3& pb) const
    {
        pa = m_rbA.getCenterOfMassTransform() * m_FrameA.getOrigin();
        pb = m_rbB.getCenterOfMassTransform() * m_FrameB.getOrigin();
    }
    void getInfo1(btConstraintInfo1* info) override;
    void getInfo2(btConstraintInfo2* info) override;
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    bool Limit(float& distance, float& target) const;
    btTransform m_FrameA, m_FrameB;
    const BulletDistanceJoint& m_Joint;
};

class BulletDistanceJoint : public BulletJoint<PxDistanceJoint>
{
public:
    using BulletJoint::BulletJoint;
    PxU32 getConcreteType() const override { return PxJointConcreteType::eDISTANCE; }
    btTypedConstraint* Build(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override
    {
        return new DistanceRow(a, b, frameA, frameB, *this);
    }
    void UpdateFrames(const btTransform& frameA, const btTransform& frameB) override
    {
        static_cast<DistanceRow*>(constraint)->SetFrames(frameA, frameB);
    }
    void BeforeStep(float dt) override;
    PxVec3 OwnForce() const override { return m_SpringForce; }
    float getDistance() const override { return (WorldFrame(1).p - WorldFrame(0).p).magnitude(); }
    void setMinDistance(float d) override { BulletKitRecord("joint%u.setMinDistance(%g)", id, d); m_Min = d; }
    float getMinDistance() const override { return m_Min; }
    void setMaxDistance(float d) override { BulletKitRecord("joint%u.setMaxDistance(%g)", id, d); m_Max = d; }
    float getMaxDistance() const override { return m_Max; }
    void setTolerance(float t) override { BulletKitRecord("joint%u.setTolerance(%g)", id, t); m_Tolerance = t; }
    float getTolerance() const override { return m_Tolerance; }
    void setStiffness(float k) override { BulletKitRecord("joint%u.setStiffness(%g)", id, k); m_Stiffness = k; }
    float getStiffness() const override { return m_Stiffness; }
    void setDamping(float c) override { BulletKitRecord("joint%u.setDamping(%g)", id, c); m_Damping = c; }
    float getDamping() const override { return m_Damping; }
    void setDistanceJointFlags(PxDistanceJointFlags flags) override { BulletKitRecord("joint%u.setDistanceJointFlags(%u)", id, flags); m_Flags = flags; }
    PxDistanceJointFlags getDistanceJointFlags() const override { return m_Flags; }
    bool Spring() const { return (m_Flags & PxDistanceJointFlag::eSPRING_ENABLED) != 0; }
    // How far the distance is outside the band (0 inside), and the end it passed.
    bool Outside(float distance, float slack, float& end) const
    {
        if ((m_Flags & PxDistanceJointFlag::eMAX_DISTANCE_ENABLED) && distance > m_Max + slack)
        {
            end = m_Max;
            return true;
        }
        if ((m_Flags & PxDistanceJointFlag::eMIN_DISTANCE_ENABLED) && distance < m_Min - slack)
        {
            end = m_Min;
            return true;
        }
        return false;
    }

private:
    float m_Min = 0, m_Max = 0, m_Tolerance = 0.025f, m_Stiffness = 0, m_Damping = 0;
    PxDistanceJointFlags m_Flags = PxDistanceJointFlag::eMAX_DISTANCE_ENABLED;
    PxVec3 m_SpringForce;
};

bool DistanceRow::Limit(float& distance, float& end) const
{
    btVector3 pa, pb;
    Anchors(pa, pb);
    distance = (pb - pa).length();
    return !m_Joint.Spring() && m_Joint.Outside(distance, 0.0f, end);
}

void DistanceRow::getInfo1(btConstraintInfo1* info)
{
    float distance, end;
    info->m_numConstraintRows = Limit(distance, end) ? 1 : 0;
    info->nub = 6 - info->m_numConstraintRows;
}

void DistanceRow::getInfo2(btConstraintInfo2* info)
{
    float distance, end;
    if (!Limit(distance, end))
        return;
    btVector3 pa, pb;
    Anchors(pa, pb);
    const btVector3 n = distance > 1e-6f ? (pb - pa) / distance : btVector3(1, 0, 0);
    const btVector3 ra = pa - m_rbA.getCenterOfMassPosition(), rb = pb - m_rbB.getCenterOfMassPosition();
    // Rate of separation: n . (vB + wB x rB - vA - wA x rA).
    const btVector3 linearA = -n, angularA = -ra.cross(n), angularB = rb.cross(n);
    for (int k = 0; k < 3; ++k)
    {
        info->m_J1linearAxis[k] = linearA[k];
        info->m_J1angularAxis[k] = angularA[k];
        if (info->m_J2linearAxis != nullptr)
            info->m_J2linearAxis[k] = n[k];
        info->m_J2angularAxis[k] = angularB[k];
    }
    info->m_constraintError[0] = info->fps * info->erp * (end - distance);
    if (distance > end)
    {
        info->m_lowerLimit[0] = -SIMD_INFINITY;
        info->m_upperLimit[0] = 0;
    }
    else
    {
        info->m_lowerLimit[0] = 0;
        info->m_upperLimit[0] = SIMD_INFINITY;
    }
}

void BulletDistanceJoint::BeforeStep(float dt)
{
    m_SpringForce = PxVec3();
    if (!Spring())
        return;
    const PxTransform a = WorldFrame(0), b = WorldFrame(1);
    const PxVec3 d = b.p - a.p;
    const float distance = d.magnitude();
    float end;
    if (!Outside(distance, m_Tolerance, end) || distance < 1e-6f)
        return;
    const PxVec3 n = d * (1.0f / distance);
    btRigidBody& bodyA = BodyOf(0);
    btRigidBody& bodyB = BodyOf(1);
    const btVector3 ra = ToBt(a.p) - bodyA.getCenterOfMassPosition(), rb = ToBt(b.p) - bodyB.getCenterOfMassPosition();
    const btVector3 va = bodyA.getVelocityInLocalPoint(ra), vb = bodyB.getVelocityInLocalPoint(rb);
    const float rate = ToPx(vb - va).dot(n);
    // The spring pulls A towards B while the distance is past the far end, pushes it away before the near one.
    const float magnitude = m_Stiffness * (distance - end) + m_Damping * rate;
    m_SpringForce = n * magnitude;
    const btVector3 impulse = ToBt(m_SpringForce) * dt;
    if (actors[0] != nullptr)
    {
        bodyA.activate(true);
        bodyA.applyImpulse(impulse, ra);
    }
    if (actors[1] != nullptr)
    {
        bodyB.activate(true);
        bodyB.applyImpulse(-impulse, rb);
    }
}

// The joints whose bodies this scene steps get their constraints before the step.
void SyncJoints(BulletScene& scene, float dt)
{
    for (int i = 0; i < gJoints.size(); ++i)
        gJoints[i]->Sync(scene, dt);
}

// After the step: each joint's force and torque at its frame, and the joints they broke.
void CollectJointForces(BulletScene& scene, btAlignedObjectArray<BulletJointBase*>& broken)
{
    for (int i = 0; i < gJoints.size(); ++i)
    {
        BulletJointBase& joint = *gJoints[i];
        if (joint.constraint == nullptr || joint.world != scene.World())
            continue;
        // The force on body A, its torque taken about the joint's anchor instead of A's centre.
        const btJointFeedback& f = joint.feedback;
        const btVector3 anchor = ToBt(joint.WorldFrame(0).p);
        const btVector3 centre = joint.BodyOf(0).getCenterOfMassPosition();
        const btVector3 torque = f.m_appliedTorqueBodyA - (anchor - centre).cross(f.m_appliedForceBodyA);
        joint.lastForce = ToPx(f.m_appliedForceBodyA);
        joint.lastTorque = ToPx(torque);
        if (joint.actors[0] == nullptr)
        {
            joint.lastForce = -ToPx(f.m_appliedForceBodyB);
            const btVector3 centreB = joint.BodyOf(1).getCenterOfMassPosition();
            joint.lastTorque = -ToPx(f.m_appliedTorqueBodyB - (ToBt(joint.WorldFrame(1).p) - centreB).cross(f.m_appliedForceBodyB));
        }
        joint.lastForce += joint.OwnForce();
        if (joint.lastForce.magnitude() > joint.breakForce || joint.lastTorque.magnitude() > joint.breakTorque)
        {
            joint.Break();
            broken.push_back(&joint);
        }
    }
}

// An actor leaving a scene takes its joints' constraints out of that world; a released actor
// leaves its joints broken.
void DetachJoints(const PxRigidActor& actor, bool released)
{
    for (int i = 0; i < gJoints.size(); ++i)
    {
        BulletJointBase& joint = *gJoints[i];
        if (!joint.Involves(&actor))
            continue;
        joint.RemoveConstraint();
        joint.rebuild = true;
        if (!released)
            continue;
        for (PxRigidActor*& slot : joint.actors)
            if (slot == &actor)
                slot = nullptr;
        joint.flags |= PxConstraintFlag::eBROKEN;
    }
}

// --- BulletShape ---
BulletShape::BulletShape(ActorCore& actor, const PxGeometry& geometry, PxMaterial* const* materials, uint16_t count,
                         PxShapeFlags flags, unsigned id)
    : m_Actor(actor), m_Flags(flags), m_Id(id)
{
    for (uint16_t i = 0; i < count && i < 4; ++i)
        m_Materials[m_MaterialCount++] = materials[i];
    setGeometry(geometry);
}

BulletShape::~BulletShape()
{
    if (m_Actor.scene != nullptr)
        m_Actor.scene->ForgetShape(this);
    if (m_Shape != nullptr)
    {
        m_Actor.compound->removeChildShape(m_Shape);
        delete m_Shape;
    }
    BulletReleaseMeshUse(m_Convex, m_Triangles);
    BulletReleaseHeightFieldUse(m_HeightFieldGeometry.heightField);
}

// A shape whose box reaches out by its contact offset, so that the broad phase and a compound's
// child pairs meet shapes that are within it (the search for points then reaches as far).
template<class Shape>
class Reaching : public Shape
{
public:
    using Shape::Shape;
    void getAabb(const btTransform& t, btVector3& lo, btVector3& hi) const override
    {
        Shape::getAabb(t, lo, hi);
        const float reach = Reach();
        lo -= btVector3(reach, reach, reach);
        hi += btVector3(reach, reach, reach);
    }
    float Reach() const
    {
        const BulletShape* owner = static_cast<const BulletShape*>(this->getUserPointer());
        return owner != nullptr ? owner->getContactOffset() : 0.0f;
    }
};

btCollisionShape* BulletShape::MakeCollisionShape() const
{
    btCollisionShape* shape = nullptr;
    switch (m_Type)
    {
        case PxGeometryType::eBOX: shape = new Reaching<btBoxShape>(ToBt(m_HalfExtents)); break;
        case PxGeometryType::eSPHERE: shape = new Reaching<btSphereShape>(m_Radius); break;
        case PxGeometryType::eCAPSULE: shape = new Reaching<btCapsuleShapeX>(m_Radius, 2.0f * m_HalfHeight); break;
        case PxGeometryType::eCONVEXMESH:
        {
            btConvexHullShape* hull = new Reaching<btConvexHullShape>(&m_Convex->getVertices()->x, (int)m_Convex->getNbVertices(), sizeof(PxVec3));
            hull->setLocalScaling(ToBt(m_MeshScale.scale));
            hull->setMargin(0.0f);
            shape = hull;
            break;
        }
        case PxGeometryType::eTRIANGLEMESH:
            shape = new btScaledBvhTriangleMeshShape(static_cast<BulletTriangleMesh*>(m_Triangles)->Tree(), ToBt(m_MeshScale.scale));
            break;
        case PxGeometryType::eHEIGHTFIELD:
        {
            PxVec3 offset;
            shape = static_cast<BulletHeightField*>(m_HeightFieldGeometry.heightField)->MakeShape(m_HeightFieldGeometry, offset);
            m_ShapeOffset = PxTransform(offset);
            break;
        }
        default: return nullptr;
    }
    shape->setUserPointer(const_cast<BulletShape*>(this));
    return shape;
}

void BulletShape::setGeometry(const PxGeometry& geometry)
{
    // The mesh the shape held goes once the new collision shape stands.
    PxConvexMesh* const oldConvex = m_Convex;
    PxTriangleMesh* const oldTriangles = m_Triangles;
    PxHeightField* const oldField = m_HeightFieldGeometry.heightField;
    switch (geometry.getType())
    {
        case PxGeometryType::eBOX:
        {
            const PxBoxGeometry& box = static_cast<const PxBoxGeometry&>(geometry);
            BulletKitRecord("shape%u.setGeometry(box %g, %g, %g)", m_Id, box.halfExtents.x, box.halfExtents.y, box.halfExtents.z);
            if (!box.isValid())
                return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "invalid box geometry", __LINE__);
            m_HalfExtents = box.halfExtents;
            break;
        }
        case PxGeometryType::eSPHERE:
        {
            const PxSphereGeometry& sphere = static_cast<const PxSphereGeometry&>(geometry);
            BulletKitRecord("shape%u.setGeometry(sphere %g)", m_Id, sphere.radius);
            if (!sphere.isValid())
                return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "invalid sphere geometry", __LINE__);
            m_Radius = sphere.radius;
            break;
        }
        case PxGeometryType::eCAPSULE:
        {
            const PxCapsuleGeometry& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
            BulletKitRecord("shape%u.setGeometry(capsule %g, %g)", m_Id, capsule.radius, capsule.halfHeight);
            if (!capsule.isValid())
                return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "invalid capsule geometry", __LINE__);
            m_Radius = capsule.radius;
            m_HalfHeight = capsule.halfHeight;
            break;
        }
        case PxGeometryType::eCONVEXMESH:
        {
            const PxConvexMeshGeometry& convex = static_cast<const PxConvexMeshGeometry&>(geometry);
            BulletKitRecord("shape%u.setGeometry(convex mesh%u, scale %g, %g, %g)", m_Id,
                   convex.convexMesh != nullptr ? static_cast<BulletConvexMesh*>(convex.convexMesh)->Id() : 0u, convex.scale.scale.x,
                   convex.scale.scale.y, convex.scale.scale.z);
            if (!convex.isValid())
                return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "invalid convex mesh geometry", __LINE__);
            static_cast<BulletConvexMesh*>(convex.convexMesh)->Acquire();
            m_Convex = convex.convexMesh;
            m_Triangles = nullptr;
            m_MeshScale = convex.scale;
            break;
        }
        case PxGeometryType::eTRIANGLEMESH:
        {
            const PxTriangleMeshGeometry& mesh = static_cast<const PxTriangleMeshGeometry&>(geometry);
            BulletKitRecord("shape%u.setGeometry(triangle mesh%u, scale %g, %g, %g)", m_Id,
                   mesh.triangleMesh != nullptr ? static_cast<BulletTriangleMesh*>(mesh.triangleMesh)->Id() : 0u, mesh.scale.scale.x,
                   mesh.scale.scale.y, mesh.scale.scale.z);
            if (!mesh.isValid())
                return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "invalid triangle mesh geometry", __LINE__);
            if (m_Actor.dynamic && !m_Actor.IsKinematic())
                return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "a triangle mesh shape needs a static or kinematic actor", __LINE__);
            static_cast<BulletTriangleMesh*>(mesh.triangleMesh)->Acquire();
            m_Triangles = mesh.triangleMesh;
            m_Convex = nullptr;
            m_MeshScale = mesh.scale;
            m_MeshFlags = mesh.meshFlags;
            break;
        }
        case PxGeometryType::eHEIGHTFIELD:
        {
            const PxHeightFieldGeometry& field = static_cast<const PxHeightFieldGeometry&>(geometry);
            BulletKitRecord("shape%u.setGeometry(height field%u, scale %g, %g, %g)", m_Id,
                   field.heightField != nullptr ? static_cast<BulletHeightField*>(field.heightField)->Id() : 0u, field.heightScale,
                   field.rowScale, field.columnScale);
            if (!field.isValid())
                return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "invalid height field geometry", __LINE__);
            static_cast<BulletHeightField*>(field.heightField)->Acquire();
            m_HeightFieldGeometry = field;
            m_Convex = nullptr;
            m_Triangles = nullptr;
            break;
        }
        default:
            return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "geometry type not supported", __LINE__);
    }
    m_Type = geometry.getType();
    if (m_Type != PxGeometryType::eCONVEXMESH && m_Type != PxGeometryType::eTRIANGLEMESH)
        m_Convex = nullptr, m_Triangles = nullptr;
    if (m_Type != PxGeometryType::eHEIGHTFIELD)
        m_HeightFieldGeometry = PxHeightFieldGeometry();
    m_ShapeOffset = PxTransform();
    if (m_Shape != nullptr)
    {
        m_Actor.compound->removeChildShape(m_Shape);
        delete m_Shape;
    }
    m_Shape = MakeCollisionShape();
    m_Actor.compound->addChildShape(ToBt(m_Actor.cmass.getInverse() * CollisionPose()), m_Shape);
    m_Actor.CleanPairs();
    m_Actor.RefreshBounds();
    BulletReleaseMeshUse(oldConvex, oldTriangles);
    BulletReleaseHeightFieldUse(oldField);
}

void BulletShape::setLocalPose(const PxTransform& pose)
{
    BulletKitRecord("shape%u.setLocalPose(%g, %g, %g; %g, %g, %g, %g)", m_Id, pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w);
    if (!pose.isFinite())
        return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "shape local pose is not finite", __LINE__);
    m_LocalPose = pose;
    m_Actor.UpdateChild(*this);
    m_Actor.RefreshBounds();
}

void BulletShape::setContactOffset(float v)
{
    BulletKitRecord("shape%u.setContactOffset(%g)", m_Id, v);
    if (!(v >= 0.0f) || !std::isfinite(v))
        return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "contact offset must be a finite value of 0 or more", __LINE__);
    m_ContactOffset = v;
    m_Actor.UpdateContactReach();
    // The compound keeps its children's boxes.
    if (m_Shape != nullptr)
        m_Actor.UpdateChild(*this);
}

void BulletShape::setRestOffset(float v)
{
    BulletKitRecord("shape%u.setRestOffset(%g)", m_Id, v);
    if (!std::isfinite(v))
        return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "rest offset must be finite", __LINE__);
    m_RestOffset = v;
}

void BulletShape::setFlags(PxShapeFlags flags)
{
    BulletKitRecord("shape%u.setFlags(%u)", m_Id, flags);
    if (flags != m_Flags)
    {
        m_Flags = flags;
        BumpGeneration();
        m_Actor.CleanPairs();
    }
}

void BulletShape::setSimulationFilterData(const PxFilterData& d)
{
    BulletKitRecord("shape%u.setSimulationFilterData(%u, %u, %u, %u)", m_Id, d.word0, d.word1, d.word2, d.word3);
    m_SimFilter = d;
}

void BulletShape::setMaterials(PxMaterial* const* materials, uint16_t count)
{
    BulletKitRecord("shape%u.setMaterials(material%u)", m_Id, count ? static_cast<BulletMaterial*>(materials[0])->Id() : 0u);
    m_MaterialCount = 0;
    for (uint16_t i = 0; i < count && i < 4; ++i)
        m_Materials[m_MaterialCount++] = materials[i];
    m_Actor.UpdateFrictionFromMaterial();
}

PxRigidActor* BulletShape::getActor() const { return &m_Actor.self; }

PxBounds3 BulletShape::getWorldBounds() const
{
    btVector3 lo, hi;
    m_Shape->getAabb(ToBt(m_Actor.GlobalPose() * CollisionPose()), lo, hi);
    // The geometry's own box, without the reach of the contact offset.
    if (m_Type == PxGeometryType::eBOX || m_Type == PxGeometryType::eSPHERE || m_Type == PxGeometryType::eCAPSULE ||
        m_Type == PxGeometryType::eCONVEXMESH)
    {
        lo += btVector3(m_ContactOffset, m_ContactOffset, m_ContactOffset);
        hi -= btVector3(m_ContactOffset, m_ContactOffset, m_ContactOffset);
    }
    PxBounds3 bounds;
    bounds.minimum = ToPx(lo);
    bounds.maximum = ToPx(hi);
    return bounds;
}

float BulletShape::Volume(PxVec3& unit) const
{
    const float kPi = 3.14159265358979f;
    switch (m_Type)
    {
        case PxGeometryType::eBOX:
        {
            const PxVec3 h = m_HalfExtents;
            const float v = 8.0f * h.x * h.y * h.z;
            unit = PxVec3(h.y * h.y + h.z * h.z, h.x * h.x + h.z * h.z, h.x * h.x + h.y * h.y) * (v / 3.0f);
            return v;
        }
        case PxGeometryType::eSPHERE:
        {
            const float r = m_Radius;
            const float v = 4.0f / 3.0f * kPi * r * r * r;
            unit = PxVec3(0.4f * v * r * r);
            return v;
        }
        case PxGeometryType::eCAPSULE:
        {
            const float r = m_Radius, h = 2.0f * m_HalfHeight;
            const float cylinder = kPi * r * r * h, spheres = 4.0f / 3.0f * kPi * r * r * r;
            const float axial = cylinder * r * r * 0.5f + spheres * 0.4f * r * r;
            const float side = cylinder * (h * h / 12.0f + r * r / 4.0f) + spheres * (0.4f * r * r + h * h / 4.0f + 3.0f * h * r / 8.0f);
            unit = PxVec3(axial, side, side);
            return cylinder + spheres;
        }
        case PxGeometryType::eCONVEXMESH:
        {
            // The hull's volume; its inertia as that of its scaled bounding box.
            PxVec3 centroid;
            const PxVec3 k = m_MeshScale.scale;
            const float v = static_cast<BulletConvexMesh*>(m_Convex)->Volume(centroid) * std::fabs(k.x * k.y * k.z);
            const PxBounds3 b = m_Convex->getLocalBounds();
            const PxVec3 e = b.getExtents();
            const PxVec3 h(std::fabs(e.x * k.x), std::fabs(e.y * k.y), std::fabs(e.z * k.z));
            unit = PxVec3(h.y * h.y + h.z * h.z, h.x * h.x + h.z * h.z, h.x * h.x + h.y * h.y) * (v / 3.0f);
            return v;
        }
        default: unit = PxVec3(); return 0.0f;
    }
}

// --- ActorCore ---
ActorCore::ActorCore(PxRigidActor& owner, bool isDynamic, const PxTransform& pose, unsigned identifier)
    : self(owner), dynamic(isDynamic), id(identifier)
{
    compound = new btCompoundShape(true, 0);
    btRigidBody::btRigidBodyConstructionInfo info(isDynamic ? mass : 0.0f, nullptr, compound,
                                                  isDynamic ? ToBt(inertia) : btVector3(0, 0, 0));
    info.m_linearDamping = isDynamic ? linearDamping : 0.0f;
    info.m_angularDamping = isDynamic ? angularDamping : 0.0f;
    info.m_friction = 0.5f;
    body = new btRigidBody(info);
    body->setUserPointer(this);
    body->setWorldTransform(ToBt(pose));
    body->setInterpolationWorldTransform(ToBt(pose));
    if (isDynamic)
    {
        const float speed = std::sqrt(2.0f * sleepThreshold);
        body->setSleepingThresholds(speed, speed);
    }
}

ActorCore::~ActorCore()
{
    for (int i = 0; i < shapes.size(); ++i)
        KitDelete(shapes[i]);
    shapes.clear();
    delete body;
    delete compound;
}

void ActorCore::SetGlobalPose(const PxTransform& pose)
{
    const btTransform world = ToBt(pose * cmass);
    body->setWorldTransform(world);
    body->setInterpolationWorldTransform(world);
    if (scene != nullptr)
        scene->World()->updateSingleAabb(body);
}

void ActorCore::RefreshBounds()
{
    if (scene != nullptr)
        scene->World()->updateSingleAabb(body);
}

void ActorCore::UpdateChild(BulletShape& shape)
{
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
        if (compound->getChildShape(i) == shape.Collision())
            compound->updateChildTransform(i, ToBt(cmass.getInverse() * shape.CollisionPose()), true);
}

void ActorCore::ApplyMassProps()
{
    if (!dynamic)
        return;
    const int flags = body->getCollisionFlags();
    // Contacts never push a kinematic body: to the solver it has no inverse mass.
    if (IsKinematic())
        body->setMassProps(0.0f, btVector3(0, 0, 0));
    else
        body->setMassProps(mass, ToBt(inertia));
    // setMassProps marks a body of mass 0 static; the kit's bodies keep their kind.
    body->setCollisionFlags(flags);
    body->updateInertiaTensor();
}

void ActorCore::CleanPairs()
{
    if (scene != nullptr && body->getBroadphaseHandle() != nullptr)
        scene->World()->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(body->getBroadphaseHandle(),
                                                                                        scene->World()->getDispatcher());
}

void ActorCore::WakeTouching()
{
    if (scene == nullptr)
        return;
    btDispatcher* dispatcher = scene->World()->getDispatcher();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i)
    {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        if (manifold->getNumContacts() == 0)
            continue;
        const btCollisionObject* other = manifold->getBody0() == body ? manifold->getBody1()
                                         : manifold->getBody1() == body ? manifold->getBody0() : nullptr;
        if (other != nullptr && !other->isStaticOrKinematicObject())
            const_cast<btCollisionObject*>(other)->activate(true);
    }
}

void ActorCore::UpdateContactReach()
{
    contactReach = 0.0f;
    for (int i = 0; i < shapes.size(); ++i)
        contactReach = std::fmax(contactReach, shapes[i]->getContactOffset());
}

void ActorCore::UpdateFrictionFromMaterial()
{
    if (shapes.size() == 0)
        return;
    if (BulletMaterial* material = shapes[0]->FirstMaterial())
    {
        body->setFriction(material->Friction());
        body->setRestitution(material->getRestitution());
    }
}

#define KIT_RIGID_ACTOR_DEFINITIONS(Class)                                                                          \
    void Class::setActorFlag(PxActorFlag::Enum flag, bool value)                                                    \
    {                                                                                                               \
        BulletKitRecord("actor%u.setActorFlag(%d, %d)", core.id, (int)flag, (int)value);                                     \
        core.actorFlags = value ? (core.actorFlags | flag) : (core.actorFlags & ~(PxU32)flag);                      \
        if (flag == PxActorFlag::eDISABLE_GRAVITY && core.dynamic)                                                  \
        {                                                                                                           \
            int bodyFlags = core.body->getFlags();                                                                  \
            core.body->setFlags(value ? (bodyFlags | BT_DISABLE_WORLD_GRAVITY) : (bodyFlags & ~BT_DISABLE_WORLD_GRAVITY)); \
            core.body->setGravity(value || core.scene == nullptr ? btVector3(0, 0, 0) : core.scene->World()->getGravity()); \
        }                                                                                                           \
    }                                                                                                               \
    void Class::setGlobalPose(const PxTransform& pose, bool autowake)                                               \
    {                                                                                                               \
        BulletKitRecord("actor%u.setGlobalPose(%g, %g, %g; %g, %g, %g, %g, %d)", core.id, pose.p.x, pose.p.y, pose.p.z,      \
               pose.q.x, pose.q.y, pose.q.z, pose.q.w, (int)autowake);                                              \
        if (!pose.isFinite())                                                                                       \
            return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "actor pose is not finite", __LINE__);      \
        core.SetGlobalPose(pose);                                                                                   \
        if (core.dynamic && autowake && core.InScene() && !core.IsKinematic())                                      \
            core.body->activate(true);                                                                              \
        else if (!core.dynamic)                                                                                     \
            core.WakeTouching();                                                                                    \
    }                                                                                                               \
    PxShape* Class::createShape(const PxGeometry& geometry, PxMaterial* const* materials, uint16_t count, PxShapeFlags flags) \
    {                                                                                                               \
        const unsigned shapeId = gFoundation->NextId();                                                             \
        BulletKitRecord("actor%u.createShape(shape%u, material%u, %u)", core.id, shapeId,                                    \
               count ? static_cast<BulletMaterial*>(materials[0])->Id() : 0u, flags);                               \
        BulletShape* shape = KitNew<BulletShape>(core, geometry, materials, count, flags, shapeId);                 \
        if (shape->Collision() == nullptr)                                                                          \
        {                                                                                                           \
            KitDelete(shape);                                                                                       \
            return nullptr;                                                                                         \
        }                                                                                                           \
        core.shapes.push_back(shape);                                                                               \
        core.UpdateFrictionFromMaterial();                                                                          \
        core.UpdateContactReach();                                                                                  \
        return shape;                                                                                               \
    }                                                                                                               \
    void Class::detachShape(PxShape& shape, bool wakeOnLostTouch)                                                   \
    {                                                                                                               \
        BulletShape& s = static_cast<BulletShape&>(shape);                                                          \
        BulletKitRecord("actor%u.detachShape(shape%u)", core.id, s.Id());                                                    \
        if (wakeOnLostTouch)                                                                                        \
            core.WakeTouching();                                                                                    \
        core.shapes.remove(&s);                                                                                     \
        KitDelete(&s);                                                                                              \
        core.CleanPairs();                                                                                          \
        core.UpdateFrictionFromMaterial();                                                                          \
        core.UpdateContactReach();                                                                                  \
    }

KIT_RIGID_ACTOR_DEFINITIONS(BulletRigidStatic)
KIT_RIGID_ACTOR_DEFINITIONS(BulletRigidDynamic)

void BulletRigidStatic::release()
{
    BulletKitRecord("actor%u.release()", core.id);
    if (core.scene != nullptr)
        core.scene->removeActor(*this, true);
    DetachJoints(*this, true);
    ForgetActor(this);
    KitDelete(this);
}

void BulletRigidDynamic::release()
{
    BulletKitRecord("actor%u.release()", core.id);
    if (core.scene != nullptr)
        core.scene->removeActor(*this, true);
    DetachJoints(*this, true);
    ForgetActor(this);
    KitDelete(this);
}

void BulletRigidDynamic::setCMassLocalPose(const PxTransform& pose)
{
    BulletKitRecord("actor%u.setCMassLocalPose(%g, %g, %g; %g, %g, %g, %g)", core.id, pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y,
           pose.q.z, pose.q.w);
    if (!pose.isFinite())
        return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "mass frame is not finite", __LINE__);
    const PxTransform global = core.GlobalPose();
    core.cmass = pose;
    for (int i = 0; i < core.shapes.size(); ++i)
        core.UpdateChild(*core.shapes[i]);
    core.SetGlobalPose(global);
    core.ApplyMassProps();
}

void BulletRigidDynamic::setLinearVelocity(const PxVec3& v, bool autowake)
{
    BulletKitRecord("actor%u.setLinearVelocity(%g, %g, %g, %d)", core.id, v.x, v.y, v.z, (int)autowake);
    if (!v.isFinite())
        return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "velocity is not finite", __LINE__);
    core.body->setLinearVelocity(ToBt(v));
    if (autowake && core.InScene() && !core.IsKinematic() && !v.isZero())
        core.body->activate(true);
}

void BulletRigidDynamic::setAngularVelocity(const PxVec3& w, bool autowake)
{
    BulletKitRecord("actor%u.setAngularVelocity(%g, %g, %g, %d)", core.id, w.x, w.y, w.z, (int)autowake);
    if (!w.isFinite())
        return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "angular velocity is not finite", __LINE__);
    core.body->setAngularVelocity(ToBt(w));
    if (autowake && core.InScene() && !core.IsKinematic() && !w.isZero())
        core.body->activate(true);
}

void BulletRigidDynamic::addForce(const PxVec3& f, PxForceMode::Enum mode, bool autowake)
{
    BulletKitRecord("actor%u.addForce(%g, %g, %g, %d)", core.id, f.x, f.y, f.z, (int)mode);
    if (!f.isFinite())
        return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "force is not finite", __LINE__);
    if (core.IsKinematic() || !core.InScene())
        return;
    switch (mode)
    {
        case PxForceMode::eIMPULSE: core.body->applyCentralImpulse(ToBt(f)); break;
        case PxForceMode::eVELOCITY_CHANGE: core.body->setLinearVelocity(core.body->getLinearVelocity() + ToBt(f)); break;
        case PxForceMode::eACCELERATION: core.body->applyCentralForce(ToBt(f) * core.mass); break;
        default: core.body->applyCentralForce(ToBt(f)); break;
    }
    if (autowake)
        core.body->activate(true);
}

void BulletRigidDynamic::addTorque(const PxVec3& t, PxForceMode::Enum mode, bool autowake)
{
    BulletKitRecord("actor%u.addTorque(%g, %g, %g, %d)", core.id, t.x, t.y, t.z, (int)mode);
    if (!t.isFinite())
        return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "torque is not finite", __LINE__);
    if (core.IsKinematic() || !core.InScene())
        return;
    switch (mode)
    {
        case PxForceMode::eIMPULSE: core.body->applyTorqueImpulse(ToBt(t)); break;
        case PxForceMode::eVELOCITY_CHANGE: core.body->setAngularVelocity(core.body->getAngularVelocity() + ToBt(t)); break;
        case PxForceMode::eACCELERATION:
        {
            // The torque that gives the acceleration: the inertia of the inertia frame, in world axes.
            const PxQuat frame = core.GlobalPose().q * core.cmass.q;
            const PxVec3 local = frame.rotateInv(t);
            const PxVec3 scaled(local.x * core.inertia.x, local.y * core.inertia.y, local.z * core.inertia.z);
            core.body->applyTorque(ToBt(frame.rotate(scaled)));
            break;
        }
        default: core.body->applyTorque(ToBt(t)); break;
    }
    if (autowake)
        core.body->activate(true);
}

void BulletRigidDynamic::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    BulletKitRecord("actor%u.setRigidBodyFlag(%d, %d)", core.id, (int)flag, (int)value);
    core.bodyFlags = value ? (core.bodyFlags | flag) : (core.bodyFlags & ~(PxU32)flag);
    if (flag == PxRigidBodyFlag::eKINEMATIC)
    {
        const int flags = core.body->getCollisionFlags();
        if (value)
        {
            core.body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
            core.body->setLinearVelocity(btVector3(0, 0, 0));
            core.body->setAngularVelocity(btVector3(0, 0, 0));
            core.body->forceActivationState(DISABLE_DEACTIVATION);
        }
        else
        {
            core.body->setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            core.body->forceActivationState(ACTIVE_TAG);
            core.hasTarget = false;
        }
        core.ApplyMassProps();
        core.CleanPairs();
        for (int i = 0; i < core.shapes.size(); ++i)
            core.shapes[i]->BumpGeneration();
    }
    else if (flag == PxRigidBodyFlag::eENABLE_CCD)
    {
        core.body->setCcdMotionThreshold(value ? 1e-7f : 0.0f);
        btVector3 center;
        btScalar radius = 0;
        core.compound->getBoundingSphere(center, radius);
        core.body->setCcdSweptSphereRadius(value ? 0.2f * radius : 0.0f);
    }
}

// --- filtering ---
bool gShapePairsHooked = false;

bool ShapePairCallback(const btCollisionShape* s0, const btCollisionShape* s1)
{
    BulletShape* a = static_cast<BulletShape*>(s0->getUserPointer());
    BulletShape* b = static_cast<BulletShape*>(s1->getUserPointer());
    if (a == nullptr || b == nullptr || a->Actor().scene == nullptr)
        return true;
    return a->Actor().scene->FilterPair(*a, *b);
}

PxFilterObjectAttributes AttributesOf(const BulletShape& shape)
{
    const ActorCore& actor = shape.Actor();
    PxFilterObjectAttributes a = actor.dynamic ? PxFilterObjectFlag::eRIGID_DYNAMIC : PxFilterObjectFlag::eRIGID_STATIC;
    if (actor.IsKinematic())
        a |= PxFilterObjectFlag::eKINEMATIC;
    if (shape.getFlags() & PxShapeFlag::eTRIGGER_SHAPE)
        a |= PxFilterObjectFlag::eTRIGGER;
    return a;
}

// Contacts mix the two actors' first materials; the higher combine mode of the two wins.
BulletMaterial* MaterialOf(const btCollisionObject* object)
{
    const ActorCore* actor = static_cast<const ActorCore*>(object->getUserPointer());
    return actor != nullptr && actor->shapes.size() > 0 ? actor->shapes[0]->FirstMaterial() : nullptr;
}

btScalar CombinedFriction(const btCollisionObject* a, const btCollisionObject* b)
{
    BulletMaterial* ma = MaterialOf(a);
    BulletMaterial* mb = MaterialOf(b);
    if (ma == nullptr || mb == nullptr)
        return a->getFriction() * b->getFriction();
    const PxCombineMode::Enum mode = ma->getFrictionCombineMode() > mb->getFrictionCombineMode() ? ma->getFrictionCombineMode()
                                                                                               : mb->getFrictionCombineMode();
    return Combine(mode, ma->Friction(), mb->Friction());
}

btScalar CombinedRestitution(const btCollisionObject* a, const btCollisionObject* b)
{
    BulletMaterial* ma = MaterialOf(a);
    BulletMaterial* mb = MaterialOf(b);
    if (ma == nullptr || mb == nullptr)
        return a->getRestitution() * b->getRestitution();
    const PxCombineMode::Enum mode = ma->getRestitutionCombineMode() > mb->getRestitutionCombineMode()
                                         ? ma->getRestitutionCombineMode() : mb->getRestitutionCombineMode();
    return Combine(mode, ma->getRestitution(), mb->getRestitution());
}

// --- BulletScene ---
const ActorCore* ActorOfObject(const btCollisionObject* object)
{
    return object != nullptr ? static_cast<const ActorCore*>(object->getUserPointer()) : nullptr;
}

float ReachOf(const btCollisionObject* object)
{
    const ActorCore* actor = ActorOfObject(object);
    return actor != nullptr ? actor->contactReach : 0.0f;
}

// A box child grows by its shape's contact offset for the box-box search.
float BoxReach(const btCollisionShape& box)
{
    const BulletShape* shape = static_cast<const BulletShape*>(box.getUserPointer());
    return shape != nullptr ? shape->getContactOffset() : 0.0f;
}

// Manifolds keep points out to the two bodies' contact offsets.
class KitDispatcher : public btCollisionDispatcher
{
public:
    explicit KitDispatcher(btCollisionConfiguration* configuration) : btCollisionDispatcher(configuration) {}
    btPersistentManifold* getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) override
    {
        btPersistentManifold* manifold = btCollisionDispatcher::getNewManifold(b0, b1);
        const float reach = ReachOf(b0) + ReachOf(b1);
        if (reach > manifold->getContactBreakingThreshold())
            manifold->setContactBreakingThreshold(reach);
        return manifold;
    }
};

// The solver per island: as many passes as the island's bodies ask for (the most of them), its
// contacts' push out of overlaps held to the bodies' depenetration speeds.
class KitSolver : public btSequentialImpulseConstraintSolver
{
public:
    btScalar solveGroup(btCollisionObject** bodies, int count, btPersistentManifold** manifolds, int manifoldCount,
                        btTypedConstraint** constraints, int constraintCount, const btContactSolverInfo& info, btIDebugDraw* draw,
                        btDispatcher* dispatcher) override
    {
        PxU32 positions = 0, velocities = 0;
        for (int i = 0; i < count; ++i)
            if (const ActorCore* actor = ActorOfObject(bodies[i]))
                if (actor->dynamic && !actor->IsKinematic())
                {
                    positions = std::max(positions, actor->positionIterations);
                    velocities = std::max(velocities, actor->velocityIterations);
                }
        m_PositionPasses = (int)positions;
        if (positions == 0)
            return btSequentialImpulseConstraintSolver::solveGroup(bodies, count, manifolds, manifoldCount, constraints, constraintCount,
                                                                   info, draw, dispatcher);
        // The velocity passes are the position passes and the velocity ones after them; the split
        // impulse (Bullet's position pass) runs the position count.
        btContactSolverInfo island = info;
        island.m_numIterations = (int)(positions + velocities);
        return btSequentialImpulseConstraintSolver::solveGroup(bodies, count, manifolds, manifoldCount, constraints, constraintCount, island,
                                                               draw, dispatcher);
    }

protected:
    void solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject** bodies, int count, btPersistentManifold** manifolds,
                                                       int manifoldCount, btTypedConstraint** constraints, int constraintCount,
                                                       const btContactSolverInfo& info, btIDebugDraw* draw) override
    {
        btContactSolverInfo positions = info;
        if (m_PositionPasses > 0)
            positions.m_numIterations = m_PositionPasses;
        btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySplitImpulseIterations(bodies, count, manifolds, manifoldCount,
                                                                                           constraints, constraintCount, positions, draw);
    }
    void convertContacts(btPersistentManifold** manifolds, int count, const btContactSolverInfo& info) override
    {
        btSequentialImpulseConstraintSolver::convertContacts(manifolds, count, info);
        for (int i = 0; i < m_tmpSolverContactConstraintPool.size(); ++i)
            LimitDepenetration(m_tmpSolverContactConstraintPool[i], info);
    }

private:
    float DepenetrationOf(int solverBody) const
    {
        const ActorCore* actor = ActorOfObject(m_tmpSolverBodyPool[solverBody].m_originalBody);
        return actor != nullptr && actor->dynamic ? actor->maxDepenetration : 1e32f;
    }
    // The positional part of the row's target, as Bullet set it up, above the bound is taken away.
    void LimitDepenetration(btSolverConstraint& row, const btContactSolverInfo& info) const
    {
        const float bound = std::fmin(DepenetrationOf(row.m_solverBodyIdA), DepenetrationOf(row.m_solverBodyIdB));
        const btManifoldPoint* point = static_cast<const btManifoldPoint*>(row.m_originalContactPoint);
        if (bound >= 1e30f || point == nullptr)
            return;
        const float penetration = point->getDistance() + info.m_linearSlop;
        if (penetration >= 0.0f)
            return;
        const bool split = info.m_splitImpulse && penetration <= info.m_splitImpulsePenetrationThreshold;
        const float speed = -penetration * (split ? info.m_erp2 : info.m_erp) / info.m_timeStep;
        if (speed <= bound)
            return;
        const float excess = (speed - bound) * row.m_jacDiagABInv;
        if (split)
            row.m_rhsPenetration -= excess;
        else
            row.m_rhs -= excess;
    }
    int m_PositionPasses = 0;
};

// The world runs its scene's pre-solve pass between collision detection and the solver, measures
// points from the shapes' rest distances while the solver runs, projects joints after it and caps
// each body's spin before the step is integrated.
class KitWorld : public btDiscreteDynamicsWorld
{
public:
    KitWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s, btCollisionConfiguration* c, BulletScene& scene)
        : btDiscreteDynamicsWorld(d, b, s, c), m_Scene(scene)
    {
    }
protected:
    void solveConstraints(btContactSolverInfo& info) override
    {
        m_Scene.NoteTriggersAndStripUnsolved();
        m_Scene.ShiftByRestOffsets(-1.0f);
        btDiscreteDynamicsWorld::solveConstraints(info);
        m_Scene.ShiftByRestOffsets(1.0f);
    }
    void integrateTransforms(btScalar timeStep) override
    {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
        {
            btRigidBody& body = *m_nonStaticRigidBodies[i];
            const ActorCore* actor = ActorOfObject(&body);
            if (actor == nullptr || !body.isActive() || actor->IsKinematic())
                continue;
            const btVector3 spin = body.getAngularVelocity();
            const float limit = actor->maxAngularVelocity;
            if (spin.length2() > limit * limit)
                body.setAngularVelocity(spin * (limit / spin.length()));
        }
        btDiscreteDynamicsWorld::integrateTransforms(timeStep);
        m_Scene.ProjectJoints();
    }
private:
    BulletScene& m_Scene;
};

BulletScene::BulletScene(const PxSceneDesc& desc, unsigned id)
    : m_Id(id), m_Shader(desc.filterShader), m_TaskManager(desc.cpuDispatcher), m_Flags(desc.flags),
      m_BounceThreshold(desc.bounceThresholdVelocity), m_StepTask(*this)
{
    m_Configuration = new btDefaultCollisionConfiguration(BulletKitCollisionConstruction());
    m_Dispatcher = new KitDispatcher(m_Configuration);

    m_BoxBox = new BulletBoxBoxCreateFunc(BoxReach);
    m_Dispatcher->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, m_BoxBox);
    m_Broadphase = new btDbvtBroadphase();
    m_Solver = new KitSolver();
    m_World = new KitWorld(m_Dispatcher, m_Broadphase, m_Solver, m_Configuration, *this);
    m_World->setGravity(ToBt(desc.gravity));
    // Islands are solved one by one, each with its bodies' iteration counts.
    m_World->getSolverInfo().m_minimumSolverBatchSize = 1;
    m_World->getSolverInfo().m_restitutionVelocityThreshold = desc.bounceThresholdVelocity;
    if (!gShapePairsHooked)
    {
        gCompoundChildShapePairCallback = ShapePairCallback;
        gCompoundCompoundChildShapePairCallback = ShapePairCallback;
        gCalculateCombinedFrictionCallback = CombinedFriction;
        gCalculateCombinedRestitutionCallback = CombinedRestitution;
        gShapePairsHooked = true;
    }
}

BulletScene::~BulletScene()
{
    while (m_Cloths.size() > 0)
        removeActor(*m_Cloths[m_Cloths.size() - 1], false);
    while (m_Actors.size() > 0)
        removeActor(m_Actors[m_Actors.size() - 1]->self, false);
    delete m_World;
    delete m_Solver;
    delete m_Broadphase;
    delete m_Dispatcher;
    delete m_BoxBox;
    delete m_Configuration;
}

void BulletScene::release()
{
    BulletKitRecord("scene%u.release()", m_Id);
    fetchResults(true, nullptr);
    KitDelete(this);
}

void BulletScene::addActor(PxActor& actor)
{
    if (actor.getType() == PxActorType::eCLOTH)
    {
        PxCloth& cloth = static_cast<PxCloth&>(actor);
        BulletKitRecord("scene%u.addActor(cloth)", m_Id);
        if (cloth.getScene() != nullptr)
            return gFoundation->Report(PxErrorCode::eINVALID_OPERATION, "actor is already in a scene", __LINE__);
        KitSetClothScene(cloth, this);
        m_Cloths.push_back(&cloth);
        return;
    }
    ActorCore& core = CoreOf(actor);
    BulletKitRecord("scene%u.addActor(actor%u)", m_Id, core.id);
    if (core.scene != nullptr)
        return gFoundation->Report(PxErrorCode::eINVALID_OPERATION, "actor is already in a scene", __LINE__);
    core.scene = this;
    m_World->addRigidBody(core.body);
    if (core.actorFlags & PxActorFlag::eDISABLE_GRAVITY)
        core.body->setGravity(btVector3(0, 0, 0));
    if (core.IsKinematic())
        core.body->forceActivationState(DISABLE_DEACTIVATION);
    m_Actors.push_back(&core);
}

void BulletScene::removeActor(PxActor& actor, bool wakeOnLostTouch)
{
    if (actor.getType() == PxActorType::eCLOTH)
    {
        PxCloth& cloth = static_cast<PxCloth&>(actor);
        if (cloth.getScene() != this)
            return;
        KitSetClothScene(cloth, nullptr);
        m_Cloths.remove(&cloth);
        return;
    }
    ActorCore& core = CoreOf(actor);
    BulletKitRecord("scene%u.removeActor(actor%u, %d)", m_Id, core.id, (int)wakeOnLostTouch);
    if (core.scene != this)
        return;
    if (wakeOnLostTouch)
        core.WakeTouching();
    DetachJoints(core.self, false);
    m_World->removeRigidBody(core.body);
    for (int i = 0; i < core.shapes.size(); ++i)
        ForgetShape(core.shapes[i]);
    core.scene = nullptr;
    core.hasTarget = false;
    m_Actors.remove(&core);
}

PxU32 BulletScene::getNbActors(PxActorTypeFlags types) const
{
    PxU32 n = (types & PxActorTypeFlag::eCLOTH) ? PxU32(m_Cloths.size()) : 0u;
    for (int i = 0; i < m_Actors.size(); ++i)
        if (types & (m_Actors[i]->dynamic ? PxActorTypeFlag::eRIGID_DYNAMIC : PxActorTypeFlag::eRIGID_STATIC))
            ++n;
    return n;
}

PxU32 BulletScene::getActors(PxActorTypeFlags types, PxActor** buffer, PxU32 size, PxU32 start) const
{
    PxU32 seen = 0, n = 0;
    for (int i = 0; i < m_Actors.size() && n < size; ++i)
    {
        if (!(types & (m_Actors[i]->dynamic ? PxActorTypeFlag::eRIGID_DYNAMIC : PxActorTypeFlag::eRIGID_STATIC)))
            continue;
        if (seen++ >= start)
            buffer[n++] = &m_Actors[i]->self;
    }
    if (types & PxActorTypeFlag::eCLOTH)
        for (int i = 0; i < m_Cloths.size() && n < size; ++i)
            if (seen++ >= start)
                buffer[n++] = m_Cloths[i];
    return n;
}

void BulletScene::BeforeStep(float dt)
{
    SyncJoints(*this, dt);
    // Kinematic bodies move to their targets at the start of the step, with the velocity that
    // gets them there, so that what they push feels it.
    for (int i = 0; i < m_Actors.size(); ++i)
    {
        ActorCore& core = *m_Actors[i];
        if (!core.hasTarget)
            continue;
        const btTransform from = core.body->getWorldTransform();
        const btTransform to = ToBt(core.target * core.cmass);
        btVector3 linear, angular;
        btTransformUtil::calculateVelocity(from, to, dt, linear, angular);
        core.body->setWorldTransform(to);
        core.body->setInterpolationWorldTransform(to);
        core.body->setLinearVelocity(linear);
        core.body->setAngularVelocity(angular);
    }
}

void BulletScene::AfterStep()
{
    for (int i = 0; i < m_Actors.size(); ++i)
    {
        ActorCore& core = *m_Actors[i];
        if (!core.IsKinematic())
            continue;
        core.body->setLinearVelocity(btVector3(0, 0, 0));
        core.body->setAngularVelocity(btVector3(0, 0, 0));
        core.hasTarget = false;
    }
}

void BulletScene::StepTask::run()
{
    // One step of exactly dt: no sub-stepping, no interpolation of Bullet's own.
    m_Scene.m_World->stepSimulation(m_Scene.m_StepDt, 0);
    const PxVec3 gravity = m_Scene.getGravity();
    for (int i = 0; i < m_Scene.m_Cloths.size(); ++i)
        KitStepCloth(*m_Scene.m_Cloths[i], m_Scene.m_StepDt, gravity);
    __atomic_store_n(&m_Scene.m_StepDone, 1, __ATOMIC_RELEASE);
}

void BulletScene::simulate(float dt, PxBaseTask* completion, void*, PxU32, bool)
{
    BulletKitRecord("scene%u.simulate(%g)", m_Id, dt);
    if (m_Simulating)
        return gFoundation->Report(PxErrorCode::eINVALID_OPERATION, "simulate called while a step runs", __LINE__);
    if (!(dt > 0) || !std::isfinite(dt))
        return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "simulate needs a positive time step", __LINE__);
    BeforeStep(dt);
    m_Simulating = true;
    m_StepDt = dt;
    __atomic_store_n(&m_StepDone, 0, __ATOMIC_RELEASE);
    PxLightCpuTask* next = dynamic_cast<PxLightCpuTask*>(completion);
    if (next != nullptr)
        next->addReference();
    m_StepTask.setContinuation(m_TaskManager, next);
    m_StepTask.removeReference();
}

bool BulletScene::checkResults(bool block)
{
    while (__atomic_load_n(&m_StepDone, __ATOMIC_ACQUIRE) == 0)
    {
        if (!block)
            return false;
        sched_yield();
    }
    return true;
}

bool BulletScene::fetchResults(bool block, PxU32* errorState)
{
    if (errorState != nullptr)
        *errorState = 0;
    if (!m_Simulating)
        return true;
    if (!checkResults(block))
        return false;
    BulletKitRecord("scene%u.fetchResults()", m_Id);
    AfterStep();
    m_Simulating = false;
    __atomic_store_n(&m_QueryBoundsStale, true, __ATOMIC_RELEASE);
    m_BrokenJoints.clear();
    CollectJointForces(*this, m_BrokenJoints);
    ReportEvents();
    return true;
}

void BulletScene::getSimulationStatistics(PxSimulationStatistics& stats) const
{
    stats = PxSimulationStatistics();
    for (int i = 0; i < m_Actors.size(); ++i)
    {
        const ActorCore& core = *m_Actors[i];
        if (!core.dynamic)
            ++stats.nbStaticBodies;
        else if (core.IsKinematic())
            ++stats.nbKinematicBodies;
        else
        {
            ++stats.nbDynamicBodies;
            if (core.body->isActive())
                ++stats.nbActiveDynamicBodies;
        }
    }
}

bool BulletScene::hasDynamicBodies() const
{
    for (int i = 0; i < m_Actors.size(); ++i)
        if (m_Actors[i]->dynamic && !m_Actors[i]->IsKinematic())
            return true;
    return false;
}

void BulletScene::resetFiltering(PxActor& actor)
{
    ActorCore& core = CoreOf(actor);
    BulletKitRecord("scene%u.resetFiltering(actor%u)", m_Id, core.id);
    for (int i = 0; i < core.shapes.size(); ++i)
        core.shapes[i]->BumpGeneration();
    core.CleanPairs();
}

bool BulletScene::FilterPair(BulletShape& a, BulletShape& b)
{
    const PxU32 kSimOrTrigger = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE;
    if (!(a.getFlags() & kSimOrTrigger) || !(b.getFlags() & kSimOrTrigger))
        return false;
    const PairKey key(&a, &b);
    const BulletShape& first = *key.a;
    const BulletShape& second = *key.b;
    if (const PairEntry* entry = m_Pairs.find(key))
        if (entry->generationA == first.Generation() && entry->generationB == second.Generation())
            return entry->detect;
    PxPairFlags pairFlags = 0;
    const PxFilterFlags filter = m_Shader(AttributesOf(first), first.getSimulationFilterData(), AttributesOf(second),
                                          second.getSimulationFilterData(), pairFlags, nullptr, 0);
    const bool suppressed = (filter & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) != 0;
    PairEntry entry;
    entry.pairFlags = suppressed ? 0 : pairFlags;
    // Trigger pairs are detected, never solved; only simulation shapes push each other.
    entry.collide = !suppressed && (pairFlags & PxPairFlag::eSOLVE_CONTACT) && (first.getFlags() & PxShapeFlag::eSIMULATION_SHAPE) &&
                    (second.getFlags() & PxShapeFlag::eSIMULATION_SHAPE);
    // Trigger pairs that want reports are detected (and stripped before the solver).
    const bool trigger = ((first.getFlags() | second.getFlags()) & PxShapeFlag::eTRIGGER_SHAPE) != 0;
    entry.detect = entry.collide || (!suppressed && trigger && (pairFlags & (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST)));
    entry.generationA = first.Generation();
    entry.generationB = second.Generation();
    m_Pairs.insert(key, entry);
    return entry.detect;
}

PxPairFlags BulletScene::getPairFlags(const PxShape& a, const PxShape& b) const
{
    const PairKey key(static_cast<const BulletShape*>(&a), static_cast<const BulletShape*>(&b));
    const PairEntry* entry = m_Pairs.find(key);
    if (entry == nullptr || entry->generationA != key.a->Generation() || entry->generationB != key.b->Generation())
        return 0;
    return entry->pairFlags;
}

// --- simulation events ---
namespace
{
// The kit shape of a manifold point's side: the compound child it was found on.
BulletShape* ShapeOfPoint(const btCollisionObject* object, int childIndex)
{
    const btCompoundShape* compound = static_cast<const btCompoundShape*>(object->getCollisionShape());
    if (compound == nullptr || !compound->isCompound() || childIndex < 0 || childIndex >= compound->getNumChildShapes())
        return nullptr;
    return static_cast<BulletShape*>(compound->getChildShape(childIndex)->getUserPointer());
}

const int kMaxPointsPerManifold = 4;
}  // namespace

const BulletScene::PairEntry* BulletScene::ValidEntry(const BulletShape& a, const BulletShape& b) const
{
    const PairKey key(&a, &b);
    const PairEntry* entry = m_Pairs.find(key);
    if (entry == nullptr || entry->generationA != key.a->Generation() || entry->generationB != key.b->Generation())
        return nullptr;
    return entry;
}

void BulletScene::NoteTriggersAndStripUnsolved()
{
    m_TriggersNow.clear();
    const int manifolds = m_Dispatcher->getNumManifolds();
    for (int m = 0; m < manifolds; ++m)
    {
        btPersistentManifold* manifold = m_Dispatcher->getManifoldByIndexInternal(m);
        for (int i = manifold->getNumContacts() - 1; i >= 0; --i)
        {
            const btManifoldPoint& point = manifold->getContactPoint(i);
            BulletShape* a = ShapeOfPoint(manifold->getBody0(), point.m_index0);
            BulletShape* b = ShapeOfPoint(manifold->getBody1(), point.m_index1);
            if (a == nullptr || b == nullptr)
                continue;
            const PairEntry* entry = ValidEntry(*a, *b);
            if (entry != nullptr && entry->collide)
                continue;
            if (entry != nullptr && point.getDistance() <= 0)
            {
                const bool aTrigger = (a->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0;
                TriggerEntry overlap = {aTrigger ? a : b, aTrigger ? b : a};
                m_TriggersNow.insert(PairKey(a, b), overlap);
            }
            manifold->removeContactPoint(i);
        }
    }
}

void BulletScene::ShiftByRestOffsets(float sign)
{
    if (sign > 0.0f)
    {
        for (int i = 0; i < m_RestShifted.size(); ++i)
            m_RestShifted[i]->m_distance1 += m_RestShifts[i];
        m_RestShifted.clear();
        m_RestShifts.clear();
        return;
    }
    const int manifolds = m_Dispatcher->getNumManifolds();
    for (int m = 0; m < manifolds; ++m)
    {
        btPersistentManifold* manifold = m_Dispatcher->getManifoldByIndexInternal(m);
        for (int i = 0; i < manifold->getNumContacts(); ++i)
        {
            btManifoldPoint& point = manifold->getContactPoint(i);
            const BulletShape* a = ShapeOfPoint(manifold->getBody0(), point.m_index0);
            const BulletShape* b = ShapeOfPoint(manifold->getBody1(), point.m_index1);
            const float rest = (a != nullptr ? a->getRestOffset() : 0.0f) + (b != nullptr ? b->getRestOffset() : 0.0f);
            if (rest == 0.0f)
                continue;
            point.m_distance1 -= rest;
            m_RestShifted.push_back(&point);
            m_RestShifts.push_back(rest);
        }
    }
}

void BulletScene::ProjectJoints()
{
    for (int i = 0; i < gJoints.size(); ++i)
        if (gJoints[i]->constraint != nullptr && gJoints[i]->world == m_World)
            gJoints[i]->Project();
}

template<class Map, class Involves>
void BulletScene::ErasePairs(Map& pairs, Involves involves)
{
    btAlignedObjectArray<PairKey> gone;
    for (int i = 0; i < pairs.size(); ++i)
        if (involves(*pairs.getAtIndex(i)))
            gone.push_back(pairs.getKeyAtIndex(i));
    for (int i = 0; i < gone.size(); ++i)
        pairs.remove(gone[i]);
}

void BulletScene::ForgetShape(const BulletShape* shape)
{
    ErasePairs(m_Touching, [shape](const TouchEntry& e) { return e.shape0 == shape || e.shape1 == shape; });
    const auto trigger = [shape](const TriggerEntry& e) { return e.trigger == shape || e.other == shape; };
    ErasePairs(m_Triggers, trigger);
    ErasePairs(m_TriggersNow, trigger);
}

void BulletScene::ReportEvents()
{
    ReportTriggers();
    ReportContacts();
    if (m_Events == nullptr || m_BrokenJoints.size() == 0)
        return;
    btAlignedObjectArray<PxConstraintInfo> infos;
    for (int i = 0; i < m_BrokenJoints.size(); ++i)
    {
        BulletJointBase& joint = *m_BrokenJoints[i];
        infos.push_back(PxConstraintInfo{&joint.constraintObject, &joint.self, joint.self.getConcreteType()});
    }
    m_BrokenJoints.clear();
    m_Events->onConstraintBreak(&infos[0], (PxU32)infos.size());
}

void BulletScene::ReportContacts()
{
    // This step's touching shape pairs and their points, gathered from Bullet's manifolds.
    btHashMap<PairKey, CurrentTouch> current;
    btAlignedObjectArray<PxContactPairPoint> points;
    btAlignedObjectArray<PairKey> order;
    const int manifolds = m_Dispatcher->getNumManifolds();
    for (int m = 0; m < manifolds; ++m)
    {
        btPersistentManifold* manifold = m_Dispatcher->getManifoldByIndexInternal(m);
        // Points of one pair sit together: gather each pair's points of this manifold at once.
        for (int i = 0; i < manifold->getNumContacts(); ++i)
        {
            const btManifoldPoint& point = manifold->getContactPoint(i);
            BulletShape* a = ShapeOfPoint(manifold->getBody0(), point.m_index0);
            BulletShape* b = ShapeOfPoint(manifold->getBody1(), point.m_index1);
            if (a == nullptr || b == nullptr)
                continue;
            const PairEntry* entry = ValidEntry(*a, *b);
            const PxPairFlags kNotify = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST;
            if (entry == nullptr || !entry->collide || !(entry->pairFlags & kNotify))
                continue;
            const PairKey key(a, b);
            CurrentTouch* touch = current.find(key);
            if (touch == nullptr)
            {
                // A moving shape comes before a static one, so that points lie on the static surface.
                const bool staticFirst = !a->Actor().dynamic && b->Actor().dynamic;
                CurrentTouch fresh = {staticFirst ? b : a, staticFirst ? a : b, entry->pairFlags, 0, 0, false};
                current.insert(key, fresh);
                order.push_back(key);
                touch = current.find(key);
            }
            // Points of a pair from another manifold (a second child pairing) are not expected;
            // a pair keeps the points of the manifold it was first seen in.
            if (touch->pointCount > 0 && touch->firstPoint + touch->pointCount != points.size())
                continue;
            if (touch->pointCount == 0)
                touch->firstPoint = points.size();
            const bool swapped = touch->shape0 != a;
            PxContactPairPoint out;
            // On the surface of shape 1.
            const btVector3 position = swapped ? point.getPositionWorldOnA() : point.getPositionWorldOnB();
            out.position = ToPx(position);
            out.separation = point.getDistance();
            // Bullet's normal points from B towards A; report it from shape 1 towards shape 0.
            out.normal = ToPx(swapped ? -point.m_normalWorldOnB : point.m_normalWorldOnB);
            btVector3 impulse = point.m_normalWorldOnB * point.m_appliedImpulse + point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 +
                                point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2;
            out.impulse = ToPx(swapped ? -impulse : impulse);
            touch->hasImpulse = touch->hasImpulse || point.m_appliedImpulse != 0;
            points.push_back(out);
            ++touch->pointCount;
        }
    }
    static_cast<void>(kMaxPointsPerManifold);

    btAlignedObjectArray<PxContactPair> found;
    btAlignedObjectArray<PairKey> foundKeys;
    for (int i = 0; i < order.size(); ++i)
    {
        const CurrentTouch& touch = *current.find(order[i]);
        const bool persists = m_Touching.find(order[i]) != nullptr;
        PxContactPair pair;
        pair.shapes[0] = touch.shape0;
        pair.shapes[1] = touch.shape1;
        pair.events = touch.pairFlags & (persists ? PxPairFlag::eNOTIFY_TOUCH_PERSISTS : PxPairFlag::eNOTIFY_TOUCH_FOUND);
        pair.flags = touch.hasImpulse ? PxContactPairFlag::eHAS_IMPULSES : 0;
        pair.contactCount = (touch.pairFlags & PxPairFlag::eNOTIFY_CONTACT_POINTS) ? touch.pointCount : 0;
        pair.contacts = pair.contactCount ? &points[touch.firstPoint] : nullptr;
        if (pair.events != 0)
            found.push_back(pair);
    }
    btAlignedObjectArray<PxContactPair> lost;
    for (int i = 0; i < m_Touching.size(); ++i)
    {
        const TouchEntry& e = *m_Touching.getAtIndex(i);
        if (current.find(PairKey(e.shape0, e.shape1)) != nullptr || !(e.pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST))
            continue;
        PxContactPair pair;
        pair.shapes[0] = e.shape0;
        pair.shapes[1] = e.shape1;
        pair.events = PxPairFlag::eNOTIFY_TOUCH_LOST;
        pair.flags = 0;
        pair.contactCount = 0;
        pair.contacts = nullptr;
        lost.push_back(pair);
    }
    // The set for the next step's diff.
    m_Touching.clear();
    for (int i = 0; i < order.size(); ++i)
    {
        const CurrentTouch& touch = *current.find(order[i]);
        TouchEntry e = {touch.shape0, touch.shape1, touch.pairFlags};
        m_Touching.insert(order[i], e);
    }
    if (m_Events == nullptr)
        return;
    for (int pass = 0; pass < 2; ++pass)
    {
        btAlignedObjectArray<PxContactPair>& list = pass == 0 ? found : lost;
        for (int i = 0; i < list.size(); ++i)
        {
            PxContactPairHeader header;
            header.actors[0] = list[i].shapes[0]->getActor();
            header.actors[1] = list[i].shapes[1]->getActor();
            header.flags = 0;
            m_Events->onContact(header, &list[i], 1);
        }
    }
}

void BulletScene::ReportTriggers()
{
    btAlignedObjectArray<PxTriggerPair> reports;
    for (int i = 0; i < m_TriggersNow.size(); ++i)
    {
        const TriggerEntry& e = *m_TriggersNow.getAtIndex(i);
        if (m_Triggers.find(PairKey(e.trigger, e.other)) != nullptr)
            continue;
        PxTriggerPair pair = {e.trigger, e.trigger->getActor(), e.other, e.other->getActor(), PxPairFlag::eNOTIFY_TOUCH_FOUND, 0};
        reports.push_back(pair);
    }
    for (int i = 0; i < m_Triggers.size(); ++i)
    {
        const TriggerEntry& e = *m_Triggers.getAtIndex(i);
        if (m_TriggersNow.find(PairKey(e.trigger, e.other)) != nullptr)
            continue;
        const PairEntry* entry = ValidEntry(*e.trigger, *e.other);
        if (entry != nullptr && !(entry->pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST))
            continue;
        PxTriggerPair pair = {e.trigger, e.trigger->getActor(), e.other, e.other->getActor(), PxPairFlag::eNOTIFY_TOUCH_LOST, 0};
        reports.push_back(pair);
    }
    m_Triggers.clear();
    for (int i = 0; i < m_TriggersNow.size(); ++i)
    {
        const TriggerEntry& e = *m_TriggersNow.getAtIndex(i);
        m_Triggers.insert(PairKey(e.trigger, e.other), e);
    }
    m_TriggersNow.clear();
    if (m_Events != nullptr && reports.size() > 0)
        m_Events->onTrigger(&reports[0], reports.size());
}

// --- scene queries ---
namespace
{
inline float HitDistance(const PxLocationHit& hit) { return hit.distance; }
inline float HitDistance(const PxQueryHit&) { return 0.0f; }

// One query's bookkeeping: the filters, the closest blocking hit, the touch buffer and its flushes.
template<class HitType>
struct QueryRun
{
    QueryRun(PxHitCallback<HitType>& callback, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, PxHitFlags flags,
             float distance)
        : cb(callback), data(filterData), filter(filterData.flags & PxQueryFlag::ePREFILTER ? filterCall : nullptr),
          post(filterData.flags & PxQueryFlag::ePOSTFILTER ? filterCall : nullptr), hitFlags(flags), maxDistance(distance)
    {
        cb.hasBlock = false;
        cb.nbTouches = 0;
    }

    // Tests every query shape of the object; false once the query is to stop.
    template<class Exact>
    bool Visit(const btCollisionObject* object, Exact& exact)
    {
        if (stopped)
            return false;
        ActorCore* actor = static_cast<ActorCore*>(object->getUserPointer());
        if (actor == nullptr)
            return true;
        if (!(data.flags & (actor->dynamic ? PxQueryFlag::eDYNAMIC : PxQueryFlag::eSTATIC)))
            return true;
        const btCompoundShape* compound = actor->compound;
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
        {
            BulletShape* shape = static_cast<BulletShape*>(compound->getChildShape(i)->getUserPointer());
            if (shape == nullptr || !(shape->getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE))
                continue;
            PxQueryHitType::Enum kind = PxQueryHitType::eBLOCK;
            PxHitFlags flags = hitFlags;
            if (filter != nullptr)
                kind = filter->preFilter(data.data, shape, &actor->self, flags);
            if (kind == PxQueryHitType::eNONE)
                continue;
            HitType hit;
            // The geometry's own frame (a height field's sample (0, 0) at height 0 at its origin).
            const PxTransform world = ToPx(object->getWorldTransform() * compound->getChildTransform(i)) * shape->GeometryFromCollision();
            if (!exact(*shape, world, maxDistance, flags, hit))
                continue;
            hit.actor = &actor->self;
            hit.shape = shape;
            if (post != nullptr)
                kind = post->postFilter(data.data, hit);
            if (kind == PxQueryHitType::eNONE)
                continue;
            if (kind == PxQueryHitType::eBLOCK && (data.flags & PxQueryFlag::eNO_BLOCK) && cb.maxNbTouches > 0)
                kind = PxQueryHitType::eTOUCH;
            if (kind == PxQueryHitType::eBLOCK)
            {
                if (!cb.hasBlock || HitDistance(hit) < HitDistance(cb.block))
                {
                    cb.block = hit;
                    cb.hasBlock = true;
                    if (HitDistance(hit) < maxDistance)
                        maxDistance = HitDistance(hit);
                }
                if (data.flags & PxQueryFlag::eANY_HIT)
                    return !(stopped = true);
                continue;
            }
            // Without a touch buffer touching hits are dropped.
            if (cb.maxNbTouches == 0)
                continue;
            cb.touches[cb.nbTouches++] = hit;
            reported = true;
            if (cb.nbTouches == cb.maxNbTouches)
            {
                DropTouchesBeyondBlock();
                if (cb.nbTouches == cb.maxNbTouches)
                {
                    if (!cb.processTouches(cb.touches, cb.nbTouches))
                        return !(stopped = true);
                    cb.nbTouches = 0;
                }
            }
        }
        return true;
    }

    void DropTouchesBeyondBlock()
    {
        if (!cb.hasBlock)
            return;
        PxU32 kept = 0;
        for (PxU32 i = 0; i < cb.nbTouches; ++i)
            if (HitDistance(cb.touches[i]) <= HitDistance(cb.block))
                cb.touches[kept++] = cb.touches[i];
        cb.nbTouches = kept;
    }

    bool Finish()
    {
        if (!stopped)
        {
            DropTouchesBeyondBlock();
            if (cb.nbTouches > 0)
                cb.processTouches(cb.touches, cb.nbTouches);
        }
        cb.finalizeQuery();
        return cb.hasAnyHits() || reported;
    }

    PxHitCallback<HitType>& cb;
    const PxQueryFilterData& data;
    PxQueryFilterCallback* filter;
    PxQueryFilterCallback* post;
    PxHitFlags hitFlags;
    float maxDistance;
    bool stopped = false;
    bool reported = false;
};

// The broad phase's boxes along a ray (grown by the cast shape's box for sweeps), nearest first
// in no particular order; the ray is cut short at the closest blocking hit.
template<class HitType, class Exact>
struct RayVisitor : btBroadphaseRayCallback
{
    RayVisitor(QueryRun<HitType>& queryRun, Exact& exactTest, const btVector3& dir, float length) : run(queryRun), exact(exactTest)
    {
        m_rayDirectionInverse[0] = dir[0] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[0];
        m_rayDirectionInverse[1] = dir[1] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[1];
        m_rayDirectionInverse[2] = dir[2] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[2];
        m_signs[0] = m_rayDirectionInverse[0] < 0.0;
        m_signs[1] = m_rayDirectionInverse[1] < 0.0;
        m_signs[2] = m_rayDirectionInverse[2] < 0.0;
        m_lambda_max = length;
    }
    bool process(const btBroadphaseProxy* proxy) override
    {
        const bool going = run.Visit(static_cast<const btCollisionObject*>(proxy->m_clientObject), exact);
        // Nothing farther than the closest block can matter; a stopped query sees no more boxes.
        m_lambda_max = going ? (run.maxDistance < m_lambda_max ? run.maxDistance : m_lambda_max) : -1.0f;
        return going;
    }
    QueryRun<HitType>& run;
    Exact& exact;
};

template<class HitType, class Exact>
struct BoxVisitor : btBroadphaseAabbCallback
{
    BoxVisitor(QueryRun<HitType>& queryRun, Exact& exactTest) : run(queryRun), exact(exactTest) {}
    bool process(const btBroadphaseProxy* proxy) override
    {
        return run.Visit(static_cast<const btCollisionObject*>(proxy->m_clientObject), exact);
    }
    QueryRun<HitType>& run;
    Exact& exact;
};
}  // namespace

void BulletScene::RefreshQueryBounds() const
{
    // Queries that find the boxes fresh read them without the lock: the flag is cleared only once
    // every box is written.
    if (!__atomic_load_n(&m_QueryBoundsStale, __ATOMIC_ACQUIRE))
        return;
    std::lock_guard<std::mutex> lock(m_QueryBoundsLock);
    if (!__atomic_load_n(&m_QueryBoundsStale, __ATOMIC_RELAXED))
        return;
    for (int i = 0; i < m_Actors.size(); ++i)
        if (m_Actors[i]->dynamic)
            m_World->updateSingleAabb(m_Actors[i]->body);
    __atomic_store_n(&m_QueryBoundsStale, false, __ATOMIC_RELEASE);
}

namespace
{
// The leaves a ray walk reaches go to the query's callback.
struct RayLeaves : btDbvt::ICollide
{
    explicit RayLeaves(btBroadphaseRayCallback& callback) : ray(callback) {}
    void Process(const btDbvtNode* leaf) override { ray.process(static_cast<const btBroadphaseProxy*>(leaf->data)); }
    btBroadphaseRayCallback& ray;
};

// The broad phase's ray walk (its dynamic tree, then its static one, as btDbvtBroadphase::rayTest
// walks them) with a stack of the caller's: Bullet's own walk shares one stack among all callers.
void WalkRay(const btDbvtBroadphase& broadphase, const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
             const btVector3& aabbMin = btVector3(0, 0, 0), const btVector3& aabbMax = btVector3(0, 0, 0))
{
    // Room for the walk's first 128 entries without an allocation; a deeper walk grows it.
    const btDbvtNode* room[128];
    btAlignedObjectArray<const btDbvtNode*> stack;
    stack.initializeFromBuffer(room, 0, 128);
    RayLeaves leaves(callback);
    for (const btDbvt& set : broadphase.m_sets)
        set.rayTestInternal(set.m_root, from, to, callback.m_rayDirectionInverse, callback.m_signs, callback.m_lambda_max, aabbMin, aabbMax, stack,
                            leaves);
}
}  // namespace

float BulletScene::ReachFrom(const btVector3& origin, float distance, float castExtent) const
{
    btVector3 lo, hi;
    m_Broadphase->getBroadphaseAabb(lo, hi);
    const float reach = (origin - (lo + hi) * 0.5f).length() + ((hi - lo) * 0.5f).length() + castExtent + 1.0f;
    return std::isfinite(reach) && reach < distance ? reach : distance;
}

bool BulletScene::raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall, PxHitFlags hitFlags,
                          const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const
{
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    if (!origin.isFinite() || !unitDir.isFinite() || !(distance >= 0))
        return false;
    RefreshQueryBounds();
    const btVector3 from = ToBt(origin), dir = ToBt(unitDir);
    const float length = ReachFrom(from, distance, 0.0f);
    QueryRun<PxRaycastHit> run(hitCall, filterData, filterCall, hitFlags, length);
    auto exact = [&origin, &unitDir](const BulletShape& shape, const PxTransform& pose, float maxDistance, PxHitFlags, PxRaycastHit& hit) {
        return KitGeometryRaycast(origin, unitDir, shape.getGeometry().any(), pose, maxDistance, hit);
    };
    RayVisitor<PxRaycastHit, decltype(exact)> visitor(run, exact, dir, length);
    WalkRay(*m_Broadphase, from, from + dir * length, visitor);
    return run.Finish();
}

bool BulletScene::sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance, PxSweepCallback& hitCall,
                        PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const void*,
                        PxReal inflation) const
{
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    if (!pose.isFinite() || !unitDir.isFinite() || !(distance >= 0))
        return false;
    RefreshQueryBounds();
    // The cast shape's box about its own origin grows the broad phase's boxes along the ray.
    const PxBounds3 local = PxGeometryQuery::getWorldBounds(geometry, PxTransform(PxVec3(), pose.q), 1.0f);
    const btVector3 from = ToBt(pose.p), dir = ToBt(unitDir);
    const float length = ReachFrom(from, distance, local.getExtents().magnitude());
    QueryRun<PxSweepHit> run(hitCall, filterData, filterCall, hitFlags, length);
    auto exact = [&](const BulletShape& shape, const PxTransform& shapePose, float maxDistance, PxHitFlags flags, PxSweepHit& hit) {
        return PxGeometryQuery::sweep(unitDir, maxDistance, geometry, pose, shape.getGeometry().any(), shapePose, hit, flags, inflation);
    };
    RayVisitor<PxSweepHit, decltype(exact)> visitor(run, exact, dir, length);
    WalkRay(*m_Broadphase, from, from + dir * length, visitor, ToBt(local.minimum), ToBt(local.maximum));
    return run.Finish();
}

bool BulletScene::overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall, const PxQueryFilterData& filterData,
                          PxQueryFilterCallback* filterCall) const
{
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    if (!pose.isFinite())
        return false;
    RefreshQueryBounds();
    const PxBounds3 bounds = PxGeometryQuery::getWorldBounds(geometry, pose, 1.0f);
    QueryRun<PxOverlapHit> run(hitCall, filterData, filterCall, 0, PX_MAX_F32);
    auto exact = [&](const BulletShape& shape, const PxTransform& shapePose, float, PxHitFlags, PxOverlapHit&) {
        return PxGeometryQuery::overlap(geometry, pose, shape.getGeometry().any(), shapePose);
    };
    BoxVisitor<PxOverlapHit, decltype(exact)> visitor(run, exact);
    m_Broadphase->aabbTest(ToBt(bounds.minimum), ToBt(bounds.maximum), visitor);
    return run.Finish();
}

// --- BulletPhysics ---
class BulletPhysics : public PxPhysics
{
public:
    BulletPhysics(BulletFoundation& foundation, const PxTolerancesScale& scale) : m_Foundation(foundation), m_Scale(scale) {}
    ~BulletPhysics() override
    {
        // Cloths, joints and actors still alive go with the physics object, after the scenes they were in.
        KitReleaseAllCloth();
        while (gJoints.size() > 0)
            gJoints[gJoints.size() - 1]->self.release();
        gJoints.clear();
        while (m_Actors.size() > 0)
            m_Actors[m_Actors.size() - 1]->release();
        BulletReleaseAllMeshes();
        BulletReleaseAllHeightFields();
        while (m_Materials.size() > 0)
            m_Materials[m_Materials.size() - 1]->release();
    }
    void release() override
    {
        BulletKitRecord("physics.release()");
        KitDelete(this);
        gPhysics = nullptr;
    }
    PxScene* createScene(const PxSceneDesc& desc) override
    {
        const unsigned id = m_Foundation.NextId();
        BulletKitRecord("physics.createScene(scene%u, gravity %g, %g, %g, flags %u, contact blocks %u)", id, desc.gravity.x, desc.gravity.y,
               desc.gravity.z, desc.flags, desc.nbContactDataBlocks);
        if (!desc.isValid())
        {
            m_Foundation.Report(PxErrorCode::eINVALID_PARAMETER, "invalid scene description", __LINE__);
            return nullptr;
        }
        return KitNew<BulletScene>(desc, id);
    }
    PxCloth* createCloth(const PxTransform& globalPose, PxClothFabric& fabric, const PxClothParticle* particles,
                         PxClothFlags flags) override
    {
        BulletKitRecord("physics.createCloth(%u particles)", fabric.getNbParticles());
        return KitCreateCloth(globalPose, fabric, particles, flags);
    }
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose) override
    {
        const unsigned id = m_Foundation.NextId();
        BulletKitRecord("physics.createRigidDynamic(actor%u)", id);
        BulletRigidDynamic* actor = KitNew<BulletRigidDynamic>(pose.isFinite() ? pose : PxTransform(), id);
        m_Actors.push_back(actor);
        return actor;
    }
    PxRigidStatic* createRigidStatic(const PxTransform& pose) override
    {
        const unsigned id = m_Foundation.NextId();
        BulletKitRecord("physics.createRigidStatic(actor%u)", id);
        BulletRigidStatic* actor = KitNew<BulletRigidStatic>(pose.isFinite() ? pose : PxTransform(), id);
        m_Actors.push_back(actor);
        return actor;
    }
    PxMaterial* createMaterial(float s, float d, float r) override
    {
        const unsigned id = m_Foundation.NextId();
        BulletKitRecord("physics.createMaterial(material%u, %g, %g, %g)", id, s, d, r);
        BulletMaterial* material = KitNew<BulletMaterial>(*this, s, d, r, id);
        m_Materials.push_back(material);
        return material;
    }
    PxConvexMesh* createConvexMesh(PxInputStream& stream) override { return BulletReadConvexMesh(stream); }
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream) override { return BulletReadTriangleMesh(stream); }
    PxHeightField* createHeightField(const PxHeightFieldDesc& desc) override { return BulletCreateHeightField(desc); }
    PxU32 getNbMaterials() const override { return (PxU32)m_Materials.size(); }
    PxU32 getMaterials(PxMaterial** buffer, PxU32 size, PxU32 start) const override
    {
        PxU32 n = 0;
        for (PxU32 i = start; i < (PxU32)m_Materials.size() && n < size; ++i)
            buffer[n++] = m_Materials[i];
        return n;
    }
    const PxTolerancesScale& getTolerancesScale() const override { return m_Scale; }
    PxFoundation& getFoundation() override { return m_Foundation; }
    void Forget(BulletMaterial* material)
    {
        m_Materials.remove(material);
        for (int i = 0; i < m_Actors.size(); ++i)
        {
            ActorCore& core = CoreOf(*m_Actors[i]);
            for (int j = 0; j < core.shapes.size(); ++j)
                core.shapes[j]->DropMaterial(material);
            core.UpdateFrictionFromMaterial();
        }
    }
    void Forget(PxActor* actor) { m_Actors.remove(actor); }
    unsigned NextId() { return m_Foundation.NextId(); }

private:
    btAlignedObjectArray<PxActor*> m_Actors;
    BulletFoundation& m_Foundation;
    PxTolerancesScale m_Scale;
    btAlignedObjectArray<BulletMaterial*> m_Materials;
};

void ForgetActor(PxActor* actor)
{
    if (gPhysics != nullptr)
        gPhysics->Forget(actor);
}

void BulletMaterial::release()
{
    BulletKitRecord("material%u.release()", m_Id);
    m_Physics.Forget(this);
    KitDelete(this);
}
}  // namespace

void PxSetKitRecorder(PxKitRecorder* recorder) { gRecorder = recorder; }

void* BulletKitAllocate(size_t size) { return gFoundation->getAllocatorCallback().allocate(size, "Kit", __FILE__, __LINE__); }
void BulletKitFree(void* block) { gFoundation->getAllocatorCallback().deallocate(block); }
void BulletKitReport(PxErrorCode::Enum code, const char* message, int line) { gFoundation->Report(code, message, line); }
unsigned BulletKitNextId() { return gFoundation->NextId(); }
void BulletKitRecord(const char* format, ...)
{
    if (gRecorder == nullptr)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    gRecorder->record(line);
}

btDefaultCollisionConstructionInfo BulletKitCollisionConstruction()
{
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 64;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
    return info;
}

btDiscreteDynamicsWorld* BulletKitGetWorld(PxScene& scene) { return static_cast<BulletScene&>(scene).World(); }

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback)
{
    BulletKitRecord("PxCreateFoundation(0x%08x)", version);
    if (version != PX_PHYSICS_VERSION)
    {
        errorCallback.reportError(PxErrorCode::eINVALID_PARAMETER, "wrong kit version", "BulletKit.cpp", __LINE__);
        return nullptr;
    }
    if (gFoundation != nullptr)
    {
        errorCallback.reportError(PxErrorCode::eINVALID_OPERATION, "a foundation already exists", "BulletKit.cpp", __LINE__);
        return nullptr;
    }
    void* memory = allocator.allocate(sizeof(BulletFoundation), "Foundation", __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    gFoundation = new (memory) BulletFoundation(allocator, errorCallback);
    btAlignedAllocSetCustomAligned(BulletAlignedAlloc, BulletAlignedFree);
    return gFoundation;
}

PxFoundation* PxGetFoundation() { return gFoundation; }
PxPhysics* PxGetPhysics() { return gPhysics; }

PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool)
{
    BulletKitRecord("PxCreatePhysics(0x%08x, length %g, mass %g, speed %g)", version, scale.length, scale.mass, scale.speed);
    if (version != PX_PHYSICS_VERSION || &foundation != gFoundation)
        return nullptr;
    if (gPhysics != nullptr)
        return nullptr;
    gPhysics = KitNew<BulletPhysics>(*gFoundation, scale);
    return gPhysics;
}

bool PxInitExtensions(PxPhysics&)
{
    BulletKitRecord("PxInitExtensions()");
    return true;
}

void PxCloseExtensions() { BulletKitRecord("PxCloseExtensions()"); }

PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes a0, PxFilterData, PxFilterObjectAttributes a1, PxFilterData,
                                              PxPairFlags& pairFlags, const void*, PxU32)
{
    if (PxFilterObjectIsTrigger(a0) || PxFilterObjectIsTrigger(a1))
        pairFlags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
    else
        pairFlags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    return PxFilterFlag::eDEFAULT;
}

// --- extensions ---
namespace
{
// Mass, centre and principal inertia of the body's shapes at the density; false without a shape.
bool ComputeMassProperties(PxRigidBody& body, float density, const PxVec3* fixedCenter, bool includeNonSim, float& mass,
                           PxTransform& frame, PxVec3& inertia)
{
    ActorCore& core = CoreOf(body);
    float totalMass = 0;
    PxVec3 weighted;
    for (int i = 0; i < core.shapes.size(); ++i)
    {
        BulletShape& shape = *core.shapes[i];
        if (!includeNonSim && !(shape.getFlags() & PxShapeFlag::eSIMULATION_SHAPE))
            continue;
        PxVec3 unit;
        const float m = shape.Volume(unit) * density;
        totalMass += m;
        weighted += shape.getLocalPose().p * m;
    }
    if (!(totalMass > 0))
        return false;
    const PxVec3 center = fixedCenter != nullptr ? *fixedCenter : weighted * (1.0f / totalMass);
    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int i = 0; i < core.shapes.size(); ++i)
    {
        BulletShape& shape = *core.shapes[i];
        if (!includeNonSim && !(shape.getFlags() & PxShapeFlag::eSIMULATION_SHAPE))
            continue;
        PxVec3 unit;
        const float volume = shape.Volume(unit);
        const float m = volume * density;
        const btMatrix3x3 r(ToBt(shape.getLocalPose().q));
        btMatrix3x3 local(unit.x * density, 0, 0, 0, unit.y * density, 0, 0, 0, unit.z * density);
        btMatrix3x3 rotated = r * local * r.transpose();
        const btVector3 d = ToBt(shape.getLocalPose().p - center);
        const float dd = d.dot(d);
        btMatrix3x3 shift(dd - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(), dd - d.y() * d.y(), -d.y() * d.z(),
                          -d.z() * d.x(), -d.z() * d.y(), dd - d.z() * d.z());
        for (int row = 0; row < 3; ++row)
            tensor[row] = tensor[row] + rotated[row] + shift[row] * m;
    }
    btMatrix3x3 rotation;
    rotation.setIdentity();
    btMatrix3x3 diagonal = tensor;
    diagonal.diagonalize(rotation, 1e-6f, 32);
    btQuaternion q;
    rotation.getRotation(q);
    mass = totalMass;
    frame = PxTransform(center, ToPx(q.normalized()));
    inertia = PxVec3(diagonal[0][0], diagonal[1][1], diagonal[2][2]);
    return true;
}
}  // namespace

bool PxRigidBodyExt::updateMassAndInertia(PxRigidBody& body, float density, const PxVec3* center, bool includeNonSim)
{
    BulletKitRecord("PxRigidBodyExt::updateMassAndInertia(actor%u, %g)", CoreOf(body).id, density);
    float mass;
    PxTransform frame;
    PxVec3 inertia;
    if (!ComputeMassProperties(body, density, center, includeNonSim, mass, frame, inertia))
    {
        body.setMass(1.0f);
        body.setMassSpaceInertiaTensor(PxVec3(1.0f));
        return false;
    }
    body.setMass(mass);
    body.setCMassLocalPose(frame);
    body.setMassSpaceInertiaTensor(inertia);
    return true;
}

bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidBody& body, float mass, const PxVec3* center, bool includeNonSim)
{
    BulletKitRecord("PxRigidBodyExt::setMassAndUpdateInertia(actor%u, %g)", CoreOf(body).id, mass);
    float unitMass;
    PxTransform frame;
    PxVec3 inertia;
    if (!(mass > 0) || !ComputeMassProperties(body, 1.0f, center, includeNonSim, unitMass, frame, inertia))
    {
        body.setMass(mass);
        body.setMassSpaceInertiaTensor(PxVec3(1.0f));
        return false;
    }
    const float scale = mass / unitMass;
    body.setMass(mass);
    body.setCMassLocalPose(frame);
    body.setMassSpaceInertiaTensor(inertia * scale);
    return true;
}

void PxRigidBodyExt::addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode, bool wakeup)
{
    const PxTransform global = body.getGlobalPose();
    const PxVec3 center = global.transform(body.getCMassLocalPose().p);
    body.addForce(force, mode, wakeup);
    body.addTorque((pos - center).cross(force), mode, wakeup);
}

void PxRigidBodyExt::addLocalForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode,
                                             bool wakeup)
{
    const PxTransform global = body.getGlobalPose();
    addForceAtPos(body, global.q.rotate(force), global.transform(pos), mode, wakeup);
}

PxVec3 PxRigidBodyExt::getVelocityAtPos(const PxRigidBody& body, const PxVec3& pos)
{
    const PxTransform global = body.getGlobalPose();
    const PxVec3 center = global.transform(body.getCMassLocalPose().p);
    return body.getLinearVelocity() + body.getAngularVelocity().cross(pos - center);
}

bool PxRigidBodyExt::linearSweepSingle(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
                                       PxSweepHit& closestHit, PxU32& shapeIndex, const PxQueryFilterData& filterData,
                                       PxQueryFilterCallback* filterCall)
{
    ActorCore& core = CoreOf(body);
    bool found = false;
    const PxTransform pose = body.getGlobalPose();
    for (int i = 0; i < core.shapes.size(); ++i)
    {
        const BulletShape& shape = *core.shapes[i];
        if (!(shape.getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE))
            continue;
        PxSweepBuffer hit;
        if (!scene.sweep(shape.getGeometry().any(), pose * shape.getLocalPose(), unitDir, distance, hit, outputFlags, filterData, filterCall) ||
            !hit.hasBlock)
            continue;
        if (!found || hit.block.distance < closestHit.distance)
        {
            closestHit = hit.block;
            shapeIndex = (PxU32)i;
            found = true;
        }
    }
    return found;
}

PxU32 PxRigidBodyExt::linearSweepMultiple(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
                                          PxSweepHit* touchHitBuffer, PxU32* touchHitShapeIndices, PxU32 touchHitBufferSize, PxSweepHit& block,
                                          int32_t& blockingShapeIndex, bool& overflow, const PxQueryFilterData& filterData,
                                          PxQueryFilterCallback* filterCall)
{
    ActorCore& core = CoreOf(body);
    PxU32 written = 0;
    overflow = false;
    blockingShapeIndex = -1;
    const PxTransform pose = body.getGlobalPose();
    for (int i = 0; i < core.shapes.size(); ++i)
    {
        const BulletShape& shape = *core.shapes[i];
        if (!(shape.getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE))
            continue;
        PxSweepHit* room = touchHitBuffer != nullptr ? touchHitBuffer + written : nullptr;
        PxSweepBuffer hits(room, touchHitBufferSize - written);
        scene.sweep(shape.getGeometry().any(), pose * shape.getLocalPose(), unitDir, distance, hits, outputFlags, filterData, filterCall);
        if (hits.hasBlock && (blockingShapeIndex < 0 || hits.block.distance < block.distance))
        {
            block = hits.block;
            blockingShapeIndex = i;
        }
        for (PxU32 t = 0; t < hits.nbTouches; ++t)
            if (touchHitShapeIndices != nullptr)
                touchHitShapeIndices[written + t] = (PxU32)i;
        written += hits.nbTouches;
        if (written == touchHitBufferSize && hits.nbTouches > 0)
            overflow = true;
    }
    return written;
}

namespace
{
template<class Joint>
Joint* CreateJoint(const char* kind, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1, const PxTransform& frame1)
{
    if (gPhysics == nullptr)
        return nullptr;
    const unsigned id = gPhysics->NextId();
    BulletKitRecord("PxJointCreate(joint%u, %s)", id, kind);
    if ((actor0 == nullptr && actor1 == nullptr) || actor0 == actor1 || !frame0.isFinite() || !frame1.isFinite())
    {
        gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "a joint needs two different actors (one may be the world) and finite frames",
                            __LINE__);
        return nullptr;
    }
    return KitNew<Joint>(actor0, frame0, actor1, frame1, id);
}
}  // namespace

PxFixedJoint* PxFixedJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1, const PxTransform& frame1)
{
    return CreateJoint<BulletFixedJoint>("fixed", actor0, frame0, actor1, frame1);
}

PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1,
                                       const PxTransform& frame1)
{
    return CreateJoint<BulletRevoluteJoint>("revolute", actor0, frame0, actor1, frame1);
}

PxD6Joint* PxD6JointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1, const PxTransform& frame1)
{
    return CreateJoint<BulletD6Joint>("d6", actor0, frame0, actor1, frame1);
}

PxDistanceJoint* PxDistanceJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1,
                                       const PxTransform& frame1)
{
    return CreateJoint<BulletDistanceJoint>("distance", actor0, frame0, actor1, frame1);
}
