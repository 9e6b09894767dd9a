#pragma once
// The rigid-body physics kit the engine's physics module calls: foundation, physics object, scenes,
// rigid actors, shapes with four-word filter data, materials, the CPU dispatcher and its tasks, the
// filter shader with its pair flags, and the rigid-body extension helpers. Only interfaces and value
// types live here; BulletKit.cpp implements them. Flag values are the kit's own and are relied on by
// the engine (pair flags, shape flags, filter flags, force modes).

#include <cmath>
#include <cstddef>
#include <cstdint>

typedef uint32_t PxU32;
typedef float PxReal;

const PxU32 PX_PHYSICS_VERSION = 0x03030100;
const float PX_MAX_F32 = 3.402823466e+38F;

struct PxVec3
{
    float x, y, z;
    PxVec3() : x(0), y(0), z(0) {}
    PxVec3(float a, float b, float c) : x(a), y(b), z(c) {}
    explicit PxVec3(float v) : x(v), y(v), z(v) {}
    PxVec3 operator+(const PxVec3& v) const { return PxVec3(x + v.x, y + v.y, z + v.z); }
    PxVec3 operator-(const PxVec3& v) const { return PxVec3(x - v.x, y - v.y, z - v.z); }
    PxVec3 operator-() const { return PxVec3(-x, -y, -z); }
    PxVec3 operator*(float s) const { return PxVec3(x * s, y * s, z * s); }
    PxVec3& operator+=(const PxVec3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    bool operator==(const PxVec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const PxVec3& v) const { return !(*this == v); }
    float dot(const PxVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    PxVec3 cross(const PxVec3& v) const { return PxVec3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x); }
    float magnitude() const { return std::sqrt(dot(*this)); }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    bool isZero() const { return x == 0 && y == 0 && z == 0; }
};

struct PxQuat
{
    float x, y, z, w;
    PxQuat() : x(0), y(0), z(0), w(1) {}
    PxQuat(float a, float b, float c, float d) : x(a), y(b), z(c), w(d) {}
    PxQuat operator*(const PxQuat& q) const
    {
        return PxQuat(w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x,
                      w * q.z + q.w * z + x * q.y - q.x * y, w * q.w - x * q.x - y * q.y - z * q.z);
    }
    PxQuat getConjugate() const { return PxQuat(-x, -y, -z, w); }
    PxVec3 rotate(const PxVec3& v) const
    {
        const PxVec3 u(x, y, z);
        const PxVec3 t = u.cross(v) * 2.0f;
        return v + t * w + u.cross(t);
    }
    PxVec3 rotateInv(const PxVec3& v) const { return getConjugate().rotate(v); }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
    float magnitude() const { return std::sqrt(x * x + y * y + z * z + w * w); }
    bool operator==(const PxQuat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
};

struct PxTransform
{
    PxQuat q;
    PxVec3 p;
    PxTransform() {}
    explicit PxTransform(const PxVec3& position) : p(position) {}
    PxTransform(const PxVec3& position, const PxQuat& rotation) : q(rotation), p(position) {}
    PxVec3 transform(const PxVec3& v) const { return q.rotate(v) + p; }
    PxTransform operator*(const PxTransform& t) const { return PxTransform(transform(t.p), q * t.q); }
    PxTransform getInverse() const { return PxTransform(q.rotateInv(-p), q.getConjugate()); }
    bool isFinite() const { return p.isFinite() && q.isFinite(); }
};

struct PxTolerancesScale
{
    float length = 1.0f;
    float mass = 1000.0f;
    float speed = 10.0f;
};

struct PxFilterData
{
    PxU32 word0 = 0, word1 = 0, word2 = 0, word3 = 0;
    PxFilterData() {}
    PxFilterData(PxU32 w0, PxU32 w1, PxU32 w2, PxU32 w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    bool operator==(const PxFilterData& o) const { return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3; }
};

// --- flags ---
namespace PxShapeFlag { enum Enum { eSIMULATION_SHAPE = 1, eSCENE_QUERY_SHAPE = 2, eTRIGGER_SHAPE = 4, eVISUALIZATION = 8 }; }
namespace PxActorFlag { enum Enum { eVISUALIZATION = 1, eDISABLE_GRAVITY = 2, eSEND_SLEEP_NOTIFIES = 4, eDISABLE_SIMULATION = 8 }; }
namespace PxRigidBodyFlag { enum Enum { eKINEMATIC = 1, eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = 2, eENABLE_CCD = 4 }; }
namespace PxForceMode { enum Enum { eFORCE = 0, eIMPULSE = 1, eVELOCITY_CHANGE = 2, eACCELERATION = 3 }; }
namespace PxFilterFlag { enum Enum { eDEFAULT = 0, eKILL = 1, eSUPPRESS = 2, eCALLBACK = 4, eNOTIFY = 12 }; }
namespace PxPairFlag
{
enum Enum
{
    eSOLVE_CONTACT = 1,
    eMODIFY_CONTACTS = 2,
    eNOTIFY_TOUCH_FOUND = 4,
    eNOTIFY_TOUCH_PERSISTS = 8,
    eNOTIFY_TOUCH_LOST = 16,
    eNOTIFY_CONTACT_POINTS = 512,
    eDETECT_DISCRETE_CONTACT = 1024,
    eDETECT_CCD_CONTACT = 2048
};
}
// Filter object attributes: the actor type in the low bits, kinematic and trigger marks above.
namespace PxFilterObjectFlag { enum Enum { eRIGID_STATIC = 0, eRIGID_DYNAMIC = 1, eKINEMATIC = 16, eTRIGGER = 32 }; }
namespace PxActorType { enum Enum { eRIGID_STATIC = 0, eRIGID_DYNAMIC = 1, eCLOTH = 2 }; }
namespace PxActorTypeFlag { enum Enum { eRIGID_STATIC = 1, eRIGID_DYNAMIC = 2, eCLOTH = 4 }; }
namespace PxConcreteType { enum Enum { eRIGID_DYNAMIC = 5, eRIGID_STATIC = 6, eSHAPE = 7, eMATERIAL = 8, eCLOTH = 9, eCLOTH_FABRIC = 10 }; }
namespace PxJointConcreteType { enum Enum { eSPHERICAL = 256, eREVOLUTE = 257, ePRISMATIC = 258, eFIXED = 259, eDISTANCE = 260, eD6 = 261 }; }
namespace PxSceneFlag { enum Enum { eENABLE_ACTIVETRANSFORMS = 1, eENABLE_CCD = 2, eDISABLE_CCD_RESWEEP = 4, eADAPTIVE_FORCE = 8 }; }
namespace PxMaterialFlag { enum Enum { eDISABLE_FRICTION = 1, eDISABLE_STRONG_FRICTION = 2 }; }
namespace PxCombineMode { enum Enum { eAVERAGE = 0, eMIN = 1, eMULTIPLY = 2, eMAX = 3 }; }
namespace PxErrorCode
{
enum Enum
{
    eNO_ERROR = 0,
    eDEBUG_INFO = 1,
    eDEBUG_WARNING = 2,
    eINVALID_PARAMETER = 4,
    eINVALID_OPERATION = 8,
    eOUT_OF_MEMORY = 16,
    eINTERNAL_ERROR = 32,
    eABORT = 64,
    ePERF_WARNING = 128,
    eMASK_ALL = -1
};
}

typedef PxU32 PxShapeFlags;
typedef PxU32 PxActorFlags;
typedef PxU32 PxRigidBodyFlags;
typedef PxU32 PxFilterFlags;
typedef PxU32 PxPairFlags;
typedef PxU32 PxFilterObjectAttributes;
typedef PxU32 PxActorTypeFlags;
typedef PxU32 PxSceneFlags;
typedef PxU32 PxMaterialFlags;

inline bool PxFilterObjectIsTrigger(PxFilterObjectAttributes a) { return (a & PxFilterObjectFlag::eTRIGGER) != 0; }
inline bool PxFilterObjectIsKinematic(PxFilterObjectAttributes a) { return (a & PxFilterObjectFlag::eKINEMATIC) != 0; }

// --- geometry ---
namespace PxGeometryType { enum Enum { eSPHERE = 0, ePLANE, eCAPSULE, eBOX, eCONVEXMESH, eTRIANGLEMESH, eHEIGHTFIELD, eINVALID = -1 }; }

struct PxGeometry
{
    PxGeometryType::Enum getType() const { return mType; }
protected:
    explicit PxGeometry(PxGeometryType::Enum type) : mType(type) {}
    PxGeometryType::Enum mType;
};

struct PxBoxGeometry : PxGeometry
{
    PxVec3 halfExtents;
    PxBoxGeometry() : PxGeometry(PxGeometryType::eBOX) {}
    explicit PxBoxGeometry(const PxVec3& h) : PxGeometry(PxGeometryType::eBOX), halfExtents(h) {}
    bool isValid() const { return halfExtents.isFinite() && halfExtents.x > 0 && halfExtents.y > 0 && halfExtents.z > 0; }
};

struct PxSphereGeometry : PxGeometry
{
    float radius = 0;
    PxSphereGeometry() : PxGeometry(PxGeometryType::eSPHERE) {}
    explicit PxSphereGeometry(float r) : PxGeometry(PxGeometryType::eSPHERE), radius(r) {}
    bool isValid() const { return std::isfinite(radius) && radius > 0; }
};

// Lies along the local X axis: a cylinder of length 2 * halfHeight capped by two half spheres.
struct PxCapsuleGeometry : PxGeometry
{
    float radius = 0;
    float halfHeight = 0;
    PxCapsuleGeometry() : PxGeometry(PxGeometryType::eCAPSULE) {}
    PxCapsuleGeometry(float r, float h) : PxGeometry(PxGeometryType::eCAPSULE), radius(r), halfHeight(h) {}
    bool isValid() const { return std::isfinite(radius) && std::isfinite(halfHeight) && radius > 0 && halfHeight >= 0; }
};

struct PxBounds3
{
    PxVec3 minimum, maximum;
    PxVec3 getCenter() const { return (minimum + maximum) * 0.5f; }
    PxVec3 getExtents() const { return (maximum - minimum) * 0.5f; }
};

// --- meshes ---
class PxConvexMesh;
class PxTriangleMesh;

// A scale of a kit mesh along the axes of a rotation (here always the identity).
struct PxMeshScale
{
    PxMeshScale() : scale(1.0f) {}
    explicit PxMeshScale(const PxVec3& s, const PxQuat& r = PxQuat()) : scale(s), rotation(r) {}
    PxVec3 scale;
    PxQuat rotation;
};

struct PxConvexMeshGeometry : PxGeometry
{
    PxConvexMeshGeometry() : PxGeometry(PxGeometryType::eCONVEXMESH) {}
    explicit PxConvexMeshGeometry(PxConvexMesh* mesh, const PxMeshScale& s = PxMeshScale())
        : PxGeometry(PxGeometryType::eCONVEXMESH), scale(s), convexMesh(mesh) {}
    bool isValid() const { return convexMesh != nullptr && scale.scale.isFinite() && scale.scale.x != 0 && scale.scale.y != 0 && scale.scale.z != 0; }
    PxMeshScale scale;
    PxConvexMesh* convexMesh = nullptr;
};

struct PxTriangleMeshGeometry : PxGeometry
{
    PxTriangleMeshGeometry() : PxGeometry(PxGeometryType::eTRIANGLEMESH) {}
    explicit PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& s = PxMeshScale(), PxU32 flags = 0)
        : PxGeometry(PxGeometryType::eTRIANGLEMESH), scale(s), meshFlags(flags), triangleMesh(mesh) {}
    bool isValid() const { return triangleMesh != nullptr && scale.scale.isFinite() && scale.scale.x != 0 && scale.scale.y != 0 && scale.scale.z != 0; }
    PxMeshScale scale;
    PxU32 meshFlags = 0;
    PxTriangleMesh* triangleMesh = nullptr;
};

// --- height fields ---
// A grid of rows x columns samples: sample (row, column) stands at local (row x rowScale, height x
// heightScale, column x columnScale); each cell is split along the diagonal from (row, column) to
// (row + 1, column + 1).
class PxHeightField;
namespace PxHeightFieldFormat { enum Enum { eS16_TM = 1 }; }
namespace PxHeightFieldFlag { enum Enum { eNO_BOUNDARY_EDGES = 1 }; }
typedef PxU32 PxHeightFieldFlags;

// One sample as it is stored: a signed 16-bit height, then two material bytes (the high bit of
// the first is the tessellation flag).
struct PxHeightFieldSample
{
    int16_t height = 0;
    uint8_t materialIndex0 = 0;
    uint8_t materialIndex1 = 0;
};

struct PxHeightFieldGeometry : PxGeometry
{
    PxHeightFieldGeometry() : PxGeometry(PxGeometryType::eHEIGHTFIELD) {}
    PxHeightFieldGeometry(PxHeightField* field, PxHeightFieldFlags flags, float height, float row, float column)
        : PxGeometry(PxGeometryType::eHEIGHTFIELD), heightField(field), heightScale(height), rowScale(row), columnScale(column),
          heightFieldFlags(flags) {}
    bool isValid() const
    {
        return heightField != nullptr && std::isfinite(heightScale) && std::isfinite(rowScale) && std::isfinite(columnScale) &&
               heightScale > 0 && rowScale != 0 && columnScale != 0;
    }
    PxHeightField* heightField = nullptr;
    float heightScale = 1.0f, rowScale = 1.0f, columnScale = 1.0f;
    PxHeightFieldFlags heightFieldFlags = 0;
};

// Any one geometry, by value: what a shape holds.
class PxGeometryHolder
{
public:
    PxGeometryHolder() : mBox() {}
    explicit PxGeometryHolder(const PxGeometry& geometry) : mBox() { storeAny(geometry); }
    void storeAny(const PxGeometry& geometry)
    {
        switch (geometry.getType())
        {
            case PxGeometryType::eSPHERE: mSphere = static_cast<const PxSphereGeometry&>(geometry); break;
            case PxGeometryType::eCAPSULE: mCapsule = static_cast<const PxCapsuleGeometry&>(geometry); break;
            case PxGeometryType::eCONVEXMESH: mConvex = static_cast<const PxConvexMeshGeometry&>(geometry); break;
            case PxGeometryType::eTRIANGLEMESH: mTriangles = static_cast<const PxTriangleMeshGeometry&>(geometry); break;
            case PxGeometryType::eHEIGHTFIELD: mHeightField = static_cast<const PxHeightFieldGeometry&>(geometry); break;
            default: mBox = static_cast<const PxBoxGeometry&>(geometry); break;
        }
    }
    const PxGeometry& any() const { return mBox; }
    PxGeometryType::Enum getType() const { return any().getType(); }
    const PxBoxGeometry& box() const { return mBox; }
    const PxSphereGeometry& sphere() const { return mSphere; }
    const PxCapsuleGeometry& capsule() const { return mCapsule; }
    const PxConvexMeshGeometry& convexMesh() const { return mConvex; }
    const PxTriangleMeshGeometry& triangleMesh() const { return mTriangles; }
    const PxHeightFieldGeometry& heightField() const { return mHeightField; }
private:
    union
    {
        PxBoxGeometry mBox;
        PxSphereGeometry mSphere;
        PxCapsuleGeometry mCapsule;
        PxConvexMeshGeometry mConvex;
        PxTriangleMeshGeometry mTriangles;
        PxHeightFieldGeometry mHeightField;
    };
};

// --- scene queries ---
namespace PxQueryFlag { enum Enum { eSTATIC = 1, eDYNAMIC = 2, ePREFILTER = 4, ePOSTFILTER = 8, eANY_HIT = 16, eNO_BLOCK = 32 }; }
namespace PxHitFlag
{
enum Enum { ePOSITION = 1, eNORMAL = 2, eDISTANCE = 4, eUV = 8, eMESH_BOTH_SIDES = 128, eMTD = 512, eDEFAULT = 7 };
}
namespace PxQueryHitType { enum Enum { eNONE = 0, eTOUCH = 1, eBLOCK = 2 }; }
typedef PxU32 PxQueryFlags;
typedef PxU32 PxHitFlags;

class PxRigidActor;
class PxShape;

struct PxQueryHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    // The hit triangle of a mesh; 0xFFFFFFFF for every other geometry.
    PxU32 faceIndex = 0xFFFFFFFFu;
};

struct PxLocationHit : PxQueryHit
{
    PxHitFlags flags = 0;
    PxVec3 position;
    PxVec3 normal;
    // Along the ray or sweep; 0 for a start inside (or overlapping) the shape, the negative depth
    // of the overlap when the sweep asked for eMTD.
    float distance = PX_MAX_F32;
};

struct PxRaycastHit : PxLocationHit
{
    float u = 0, v = 0;
};

struct PxSweepHit : PxLocationHit
{
};

struct PxOverlapHit : PxQueryHit
{
};

// Where a query's hits go: the closest blocking hit, and touching hits into a caller's buffer.
// processTouches runs when the buffer is full and once at the end with the touches gathered since;
// answering false stops the query.
template<class HitType>
struct PxHitCallback
{
    HitType block;
    bool hasBlock = false;
    HitType* touches;
    PxU32 maxNbTouches;
    PxU32 nbTouches = 0;
    PxHitCallback(HitType* touchBuffer, PxU32 touchCount) : touches(touchBuffer), maxNbTouches(touchCount) {}
    virtual ~PxHitCallback() {}
    virtual bool processTouches(const HitType* buffer, PxU32 count) = 0;
    virtual void finalizeQuery() {}
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }
};

template<class HitType>
struct PxHitBuffer : PxHitCallback<HitType>
{
    explicit PxHitBuffer(HitType* touchBuffer = nullptr, PxU32 touchCount = 0) : PxHitCallback<HitType>(touchBuffer, touchCount) {}
    bool processTouches(const HitType*, PxU32) override { return false; }
    PxU32 getNbTouches() const { return this->nbTouches; }
};

typedef PxHitCallback<PxRaycastHit> PxRaycastCallback;
typedef PxHitCallback<PxSweepHit> PxSweepCallback;
typedef PxHitCallback<PxOverlapHit> PxOverlapCallback;
typedef PxHitBuffer<PxRaycastHit> PxRaycastBuffer;
typedef PxHitBuffer<PxSweepHit> PxSweepBuffer;
typedef PxHitBuffer<PxOverlapHit> PxOverlapBuffer;

struct PxQueryFilterData
{
    PxFilterData data;
    PxQueryFlags flags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC;
    PxQueryFilterData() {}
    explicit PxQueryFilterData(PxQueryFlags f) : flags(f) {}
    PxQueryFilterData(const PxFilterData& d, PxQueryFlags f) : data(d), flags(f) {}
};

// The caller's filter: the pre-filter sees each candidate shape before the exact test (eNONE skips
// it), the post-filter each hit after it.
class PxQueryFilterCallback
{
public:
    virtual ~PxQueryFilterCallback() {}
    virtual PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor,
                                           PxHitFlags& queryFlags) = 0;
    virtual PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) = 0;
};

// Queries of single geometries at given poses, without a scene.
class PxGeometryQuery
{
public:
    // Sweeps geometry 0 (sphere, capsule or box) from pose 0 along the unit direction over at most
    // maxDist against geometry 1 at pose 1. An overlap at the start is a hit at distance 0 with the
    // normal against the direction (with eMTD: the negative depth and the direction that separates).
    static bool sweep(const PxVec3& unitDir, PxReal maxDist, const PxGeometry& geom0, const PxTransform& pose0,
                      const PxGeometry& geom1, const PxTransform& pose1, PxSweepHit& sweepHit,
                      PxHitFlags hitFlags = PxHitFlag::eDEFAULT, PxReal inflation = 0.0f);
    static bool overlap(const PxGeometry& geom0, const PxTransform& pose0, const PxGeometry& geom1, const PxTransform& pose1);
    // At most one hit: the ray's entry into the solid (distance 0 when it starts inside).
    static PxU32 raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geom, const PxTransform& pose,
                         PxReal maxDist, PxHitFlags hitFlags, PxU32 maxHits, PxRaycastHit* rayHits);
    static PxBounds3 getWorldBounds(const PxGeometry& geom, const PxTransform& pose, float inflation = 1.01f);
};

// --- callbacks ---
class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() {}
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() {}
    virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) = 0;
};

// Contact and trigger reports; the scene calls it inside fetchResults.
class PxActor;
class PxShape;
class PxRigidActor;
class PxConstraint;

// One contact point of a touching pair: world position on the second shape's surface, normal from
// the second shape towards the first, separation (negative when penetrating) and the impulse the
// solver applied there. Of a moving and a static shape, the static one is the second.
struct PxContactPairPoint
{
    PxVec3 position;
    float separation;
    PxVec3 normal;
    PxVec3 impulse;
};

namespace PxContactPairFlag { enum Enum { eREMOVED_SHAPE_0 = 1, eREMOVED_SHAPE_1 = 2, eHAS_IMPULSES = 8 }; }
namespace PxContactPairHeaderFlag { enum Enum { eDELETED_ACTOR_0 = 4, eDELETED_ACTOR_1 = 8 }; }
namespace PxTriggerPairFlag { enum Enum { eDELETED_SHAPE_TRIGGER = 1, eDELETED_SHAPE_OTHER = 2 }; }

// A touching shape pair of this step: what changed (touch found, persists, lost) and its points.
struct PxContactPair
{
    PxShape* shapes[2];
    PxPairFlags events;
    PxU32 flags;
    PxU32 contactCount;
    const PxContactPairPoint* contacts;
    // Copies up to `capacity` points; answers how many.
    PxU32 extractContacts(PxContactPairPoint* out, PxU32 capacity) const
    {
        const PxU32 n = contactCount < capacity ? contactCount : capacity;
        for (PxU32 i = 0; i < n; ++i)
            out[i] = contacts[i];
        return n;
    }
};

struct PxContactPairHeader
{
    PxRigidActor* actors[2];
    PxU32 flags;
};

// A trigger shape that began or stopped overlapping another shape (status 4 found, 16 lost).
struct PxTriggerPair
{
    PxShape* triggerShape;
    PxRigidActor* triggerActor;
    PxShape* otherShape;
    PxRigidActor* otherActor;
    PxPairFlag::Enum status;
    PxU32 flags;
};

struct PxConstraintInfo
{
    PxConstraint* constraint;
    void* externalReference;
    PxU32 type;
};

class PxSimulationEventCallback
{
public:
    virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
    virtual void onWake(PxActor** actors, PxU32 count) = 0;
    virtual void onSleep(PxActor** actors, PxU32 count) = 0;
    virtual void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;
    virtual ~PxSimulationEventCallback() {}
};

typedef PxFilterFlags (*PxSimulationFilterShader)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                                   PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                                   PxPairFlags& pairFlags, const void* constantBlock, PxU32 constantBlockSize);

// --- tasks ---
class PxTaskManager;
class PxCpuDispatcher;

class PxBaseTask
{
public:
    virtual ~PxBaseTask() {}
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    // Called by the dispatcher once run has returned.
    virtual void release() = 0;
    PxTaskManager* getTaskManager() const { return mTm; }
protected:
    PxTaskManager* mTm = nullptr;
};

class PxTaskManager
{
public:
    explicit PxTaskManager(PxCpuDispatcher* dispatcher) : mDispatcher(dispatcher) {}
    PxCpuDispatcher* getCpuDispatcher() const { return mDispatcher; }
private:
    PxCpuDispatcher* mDispatcher;
};

class PxCpuDispatcher
{
public:
    virtual ~PxCpuDispatcher() {}
    // Runs the task later on some thread, then calls its release.
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual PxU32 getWorkerCount() const = 0;
};

// A task with a reference count: it is handed to the dispatcher when the count drops to 0; when it
// has run, its continuation loses one reference.
class PxLightCpuTask : public PxBaseTask
{
public:
    void setContinuation(PxTaskManager& tm, PxBaseTask* continuation)
    {
        mTm = &tm;
        mCont = continuation;
        __atomic_store_n(&mRefCount, 1, __ATOMIC_RELEASE);
    }
    PxBaseTask* getContinuation() const { return mCont; }
    void addReference() { __atomic_add_fetch(&mRefCount, 1, __ATOMIC_ACQ_REL); }
    void removeReference()
    {
        if (__atomic_sub_fetch(&mRefCount, 1, __ATOMIC_ACQ_REL) == 0 && mTm != nullptr)
            mTm->getCpuDispatcher()->submitTask(*this);
    }
    int32_t getReference() const { return __atomic_load_n(&mRefCount, __ATOMIC_ACQUIRE); }
    void release() override
    {
        if (PxLightCpuTask* next = dynamic_cast<PxLightCpuTask*>(mCont))
            next->removeReference();
    }
protected:
    PxBaseTask* mCont = nullptr;
    int32_t mRefCount = 0;
};

// --- kit objects ---
class PxScene;
class PxShape;
class PxRigidActor;
class PxMaterial;

class PxMaterial
{
public:
    virtual void release() = 0;
    virtual void setStaticFriction(float value) = 0;
    virtual float getStaticFriction() const = 0;
    virtual void setDynamicFriction(float value) = 0;
    virtual float getDynamicFriction() const = 0;
    virtual void setRestitution(float value) = 0;
    virtual float getRestitution() const = 0;
    virtual void setFlag(PxMaterialFlag::Enum flag, bool value) = 0;
    virtual PxMaterialFlags getFlags() const = 0;
    virtual void setFrictionCombineMode(PxCombineMode::Enum mode) = 0;
    virtual PxCombineMode::Enum getFrictionCombineMode() const = 0;
    virtual void setRestitutionCombineMode(PxCombineMode::Enum mode) = 0;
    virtual PxCombineMode::Enum getRestitutionCombineMode() const = 0;
    void* userData = nullptr;
protected:
    virtual ~PxMaterial() {}
};

class PxShape
{
public:
    virtual void setGeometry(const PxGeometry& geometry) = 0;
    virtual PxGeometryType::Enum getGeometryType() const = 0;
    virtual bool getBoxGeometry(PxBoxGeometry& out) const = 0;
    virtual bool getSphereGeometry(PxSphereGeometry& out) const = 0;
    virtual bool getCapsuleGeometry(PxCapsuleGeometry& out) const = 0;
    virtual bool getConvexMeshGeometry(PxConvexMeshGeometry& out) const = 0;
    virtual bool getTriangleMeshGeometry(PxTriangleMeshGeometry& out) const = 0;
    virtual bool getHeightFieldGeometry(PxHeightFieldGeometry& out) const = 0;
    virtual PxGeometryHolder getGeometry() const = 0;
    virtual void setLocalPose(const PxTransform& pose) = 0;
    virtual PxTransform getLocalPose() const = 0;
    virtual void setFlags(PxShapeFlags flags) = 0;
    virtual void setFlag(PxShapeFlag::Enum flag, bool value) = 0;
    virtual PxShapeFlags getFlags() const = 0;
    virtual void setSimulationFilterData(const PxFilterData& data) = 0;
    virtual PxFilterData getSimulationFilterData() const = 0;
    virtual void setQueryFilterData(const PxFilterData& data) = 0;
    virtual PxFilterData getQueryFilterData() const = 0;
    virtual void setContactOffset(float value) = 0;
    virtual float getContactOffset() const = 0;
    virtual void setRestOffset(float value) = 0;
    virtual float getRestOffset() const = 0;
    virtual void setMaterials(PxMaterial* const* materials, uint16_t count) = 0;
    virtual uint16_t getMaterials(PxMaterial** buffer, uint16_t size) const = 0;
    virtual PxRigidActor* getActor() const = 0;
    // The world bounds of the geometry at the actor's pose times the local pose.
    virtual PxBounds3 getWorldBounds() const = 0;
    void* userData = nullptr;
protected:
    virtual ~PxShape() {}
};

class PxActor
{
public:
    virtual void release() = 0;
    virtual PxActorType::Enum getType() const = 0;
    virtual PxU32 getConcreteType() const = 0;
    virtual PxScene* getScene() const = 0;
    virtual void setActorFlag(PxActorFlag::Enum flag, bool value) = 0;
    virtual PxActorFlags getActorFlags() const = 0;
    void* userData = nullptr;
protected:
    virtual ~PxActor() {}
};

class PxRigidActor : public PxActor
{
public:
    virtual PxTransform getGlobalPose() const = 0;
    virtual void setGlobalPose(const PxTransform& pose, bool autowake = true) = 0;
    virtual PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, uint16_t materialCount,
                                 PxShapeFlags flags) = 0;
    PxShape* createShape(const PxGeometry& geometry, PxMaterial& material, PxShapeFlags flags)
    {
        PxMaterial* m = &material;
        return createShape(geometry, &m, 1, flags);
    }
    // Removes and releases the shape; touching bodies are woken.
    virtual void detachShape(PxShape& shape, bool wakeOnLostTouch = true) = 0;
    virtual PxU32 getNbShapes() const = 0;
    virtual PxU32 getShapes(PxShape** buffer, PxU32 size, PxU32 start = 0) const = 0;
};

class PxRigidStatic : public PxRigidActor
{
};

class PxRigidBody : public PxRigidActor
{
public:
    virtual void setCMassLocalPose(const PxTransform& pose) = 0;
    virtual PxTransform getCMassLocalPose() const = 0;
    virtual void setMass(float mass) = 0;
    virtual float getMass() const = 0;
    virtual void setMassSpaceInertiaTensor(const PxVec3& m) = 0;
    virtual PxVec3 getMassSpaceInertiaTensor() const = 0;
    virtual PxVec3 getLinearVelocity() const = 0;
    virtual void setLinearVelocity(const PxVec3& v, bool autowake = true) = 0;
    virtual PxVec3 getAngularVelocity() const = 0;
    virtual void setAngularVelocity(const PxVec3& w, bool autowake = true) = 0;
    virtual void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true) = 0;
    virtual void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true) = 0;
    virtual void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value) = 0;
    virtual PxRigidBodyFlags getRigidBodyFlags() const = 0;
    virtual void setMaxDepenetrationVelocity(float value) = 0;
    virtual float getMaxDepenetrationVelocity() const = 0;
};

class PxRigidDynamic : public PxRigidBody
{
public:
    virtual void setLinearDamping(float value) = 0;
    virtual float getLinearDamping() const = 0;
    virtual void setAngularDamping(float value) = 0;
    virtual float getAngularDamping() const = 0;
    virtual void setMaxAngularVelocity(float value) = 0;
    virtual float getMaxAngularVelocity() const = 0;
    virtual void setSleepThreshold(float value) = 0;
    virtual float getSleepThreshold() const = 0;
    virtual void setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations = 1) = 0;
    virtual void getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const = 0;
    virtual bool isSleeping() const = 0;
    virtual void wakeUp() = 0;
    virtual void putToSleep() = 0;
    virtual void setKinematicTarget(const PxTransform& target) = 0;
    virtual bool getKinematicTarget(PxTransform& target) const = 0;
};

struct PxSceneDesc
{
    explicit PxSceneDesc(const PxTolerancesScale& scale) : tolerancesScale(scale) {}
    PxVec3 gravity;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    PxSimulationFilterShader filterShader = nullptr;
    PxSceneFlags flags = PxSceneFlag::eENABLE_ACTIVETRANSFORMS;
    PxU32 nbContactDataBlocks = 0;
    float bounceThresholdVelocity = 2.0f;
    PxTolerancesScale tolerancesScale;
    bool isValid() const { return cpuDispatcher != nullptr && filterShader != nullptr && gravity.isFinite(); }
};

struct PxSimulationStatistics
{
    PxU32 nbActiveDynamicBodies = 0;
    PxU32 nbDynamicBodies = 0;
    PxU32 nbKinematicBodies = 0;
    PxU32 nbStaticBodies = 0;
    // The pairs the scene keeps: its broad phase's pairs of bodies, and per shape pair the filter
    // results it holds, the touching pairs and the overlapping trigger pairs of the last step.
    PxU32 nbBroadPhasePairs = 0;
    PxU32 nbFilterPairRecords = 0;
    PxU32 nbTouchPairRecords = 0;
    PxU32 nbTriggerPairRecords = 0;
};

class PxScene
{
public:
    virtual void release() = 0;
    virtual void addActor(PxActor& actor) = 0;
    virtual void removeActor(PxActor& actor, bool wakeOnLostTouch = true) = 0;
    virtual PxU32 getNbActors(PxActorTypeFlags types) const = 0;
    virtual PxU32 getActors(PxActorTypeFlags types, PxActor** buffer, PxU32 size, PxU32 start = 0) const = 0;
    virtual void setGravity(const PxVec3& gravity) = 0;
    virtual PxVec3 getGravity() const = 0;
    virtual void setBounceThresholdVelocity(float value) = 0;
    virtual float getBounceThresholdVelocity() const = 0;
    virtual PxSceneFlags getFlags() const = 0;
    // Steps the scene by dt on the dispatcher; the completion task loses a reference when done.
    virtual void simulate(float dt, PxBaseTask* completionTask = nullptr, void* scratch = nullptr, PxU32 scratchSize = 0,
                          bool controlSimulation = true) = 0;
    virtual bool checkResults(bool block = false) = 0;
    virtual bool fetchResults(bool block = false, PxU32* errorState = nullptr) = 0;
    virtual void getSimulationStatistics(PxSimulationStatistics& stats) const = 0;
    // Whether the scene holds a dynamic body that is not kinematic (what nbDynamicBodies counts).
    virtual bool hasDynamicBodies() const
    {
        PxSimulationStatistics stats;
        getSimulationStatistics(stats);
        return stats.nbDynamicBodies != 0;
    }
    // The global pose of each of the scene's dynamic actors, what its getGlobalPose gives: one call
    // for the poses a step hands back.
    virtual void getGlobalPoses(PxRigidDynamic* const* actors, PxU32 count, PxTransform* poses) const
    {
        for (PxU32 i = 0; i < count; ++i)
            poses[i] = actors[i]->getGlobalPose();
    }
    // Forgets the filter results of every pair the actor's shapes are in; they are filtered again.
    virtual void resetFiltering(PxActor& actor) = 0;
    virtual void setSimulationEventCallback(PxSimulationEventCallback* callback) = 0;
    virtual PxSimulationEventCallback* getSimulationEventCallback() const = 0;
    virtual PxTaskManager* getTaskManager() const = 0;
    // The pair flags the filter shader gave the two shapes, 0 when the pair has not been filtered.
    virtual PxPairFlags getPairFlags(const PxShape& a, const PxShape& b) const = 0;
    // Ray, sweep and overlap queries against the scene's shapes at their current poses. Each answers
    // whether it found any hit; the callback holds them.
    virtual bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
                         PxHitFlags hitFlags = PxHitFlag::eDEFAULT, const PxQueryFilterData& filterData = PxQueryFilterData(),
                         PxQueryFilterCallback* filterCall = nullptr) const = 0;
    virtual bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
                       PxSweepCallback& hitCall, PxHitFlags hitFlags = PxHitFlag::eDEFAULT,
                       const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr,
                       const void* cache = nullptr, PxReal inflation = 0.0f) const = 0;
    virtual bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
                         const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr) const = 0;
    void* userData = nullptr;
protected:
    virtual ~PxScene() {}
};

// --- joints ---
namespace PxConstraintFlag
{
enum Enum { eBROKEN = 1, ePROJECT_TO_ACTOR0 = 2, ePROJECT_TO_ACTOR1 = 4, eCOLLISION_ENABLED = 8, eVISUALIZATION = 32,
            eDRIVE_LIMITS_ARE_FORCES = 64, eDISABLE_PREPROCESSING = 512 };
}
typedef PxU32 PxConstraintFlags;
namespace PxRevoluteJointFlag { enum Enum { eLIMIT_ENABLED = 1, eDRIVE_ENABLED = 2, eDRIVE_FREESPIN = 4 }; }
typedef PxU32 PxRevoluteJointFlags;

// The solver row set of a joint: the force and torque it applied in the last step.
class PxConstraint
{
public:
    virtual void getForce(PxVec3& linear, PxVec3& angular) const = 0;
    virtual void setMinResponseThreshold(float threshold) = 0;
    virtual float getMinResponseThreshold() const = 0;
    virtual PxConstraintFlags getFlags() const = 0;
    void* externalReference = nullptr;
protected:
    virtual ~PxConstraint() {}
};

// An angular limit pair in radians: lower below upper, a soft band of contactDistance inside it.
struct PxJointAngularLimitPair
{
    PxJointAngularLimitPair() {}
    PxJointAngularLimitPair(float lowerLimit, float upperLimit, float contact = 0.1f)
        : contactDistance(contact), upper(upperLimit), lower(lowerLimit) {}
    float restitution = 0, bounceThreshold = 0, stiffness = 0, damping = 0, contactDistance = 0.1f;
    float upper = 0, lower = 0;
};

// Two actors (null = the world) held together at two local frames, one in each actor's frame.
class PxJoint
{
public:
    virtual void release() = 0;
    virtual PxU32 getConcreteType() const = 0;
    virtual void setActors(PxRigidActor* actor0, PxRigidActor* actor1) = 0;
    virtual void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const = 0;
    virtual void setLocalPose(PxU32 index, const PxTransform& pose) = 0;
    virtual PxTransform getLocalPose(PxU32 index) const = 0;
    // Above either the joint breaks at the end of a step; the largest float means never.
    virtual void setBreakForce(float force, float torque) = 0;
    virtual void getBreakForce(float& force, float& torque) const = 0;
    virtual void setConstraintFlag(PxConstraintFlag::Enum flag, bool value) = 0;
    virtual PxConstraintFlags getConstraintFlags() const = 0;
    virtual PxConstraint* getConstraint() const = 0;
    void* userData = nullptr;
protected:
    virtual ~PxJoint() {}
};

// Holds the two frames together.
class PxFixedJoint : public PxJoint
{
};

// Frees the rotation about the frames' common X axis; an angle limit and a velocity drive.
class PxRevoluteJoint : public PxJoint
{
public:
    // The angle of frame 1 about frame 0's X axis, in (-pi, pi].
    virtual float getAngle() const = 0;
    virtual float getVelocity() const = 0;
    virtual void setLimit(const PxJointAngularLimitPair& limit) = 0;
    virtual PxJointAngularLimitPair getLimit() const = 0;
    virtual void setDriveVelocity(float velocity) = 0;
    virtual float getDriveVelocity() const = 0;
    virtual void setDriveForceLimit(float limit) = 0;
    virtual float getDriveForceLimit() const = 0;
    virtual void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value) = 0;
    virtual PxRevoluteJointFlags getRevoluteJointFlags() const = 0;
};

namespace PxDistanceJointFlag { enum Enum { eMAX_DISTANCE_ENABLED = 2, eMIN_DISTANCE_ENABLED = 4, eSPRING_ENABLED = 8 }; }
typedef PxU32 PxDistanceJointFlags;

// Keeps the distance between the two frames' origins within a band; with the spring enabled a
// spring (stiffness, damping) pulls it back once it is out by more than the tolerance.
class PxDistanceJoint : public PxJoint
{
public:
    virtual float getDistance() const = 0;
    virtual void setMinDistance(float distance) = 0;
    virtual float getMinDistance() const = 0;
    virtual void setMaxDistance(float distance) = 0;
    virtual float getMaxDistance() const = 0;
    virtual void setTolerance(float tolerance) = 0;
    virtual float getTolerance() const = 0;
    virtual void setStiffness(float stiffness) = 0;
    virtual float getStiffness() const = 0;
    virtual void setDamping(float damping) = 0;
    virtual float getDamping() const = 0;
    virtual void setDistanceJointFlags(PxDistanceJointFlags flags) = 0;
    virtual PxDistanceJointFlags getDistanceJointFlags() const = 0;
};

namespace PxD6Axis { enum Enum { eX = 0, eY = 1, eZ = 2, eTWIST = 3, eSWING1 = 4, eSWING2 = 5 }; }
// Any int is a motion: scripts' values reach the joint as they are, and one of none of these locks.
namespace PxD6Motion { enum Enum : int { eLOCKED = 0, eLIMITED = 1, eFREE = 2 }; }
namespace PxD6Drive { enum Enum { eX = 0, eY = 1, eZ = 2, eSWING = 3, eTWIST = 4, eSLERP = 5 }; }
namespace PxD6JointDriveFlag { enum Enum { eACCELERATION = 1 }; }

// A spring towards the drive position and a damper towards the drive velocity, up to a force.
struct PxD6JointDrive
{
    PxD6JointDrive() {}
    PxD6JointDrive(float driveStiffness, float driveDamping, float driveForceLimit, PxU32 driveFlags = 0)
        : stiffness(driveStiffness), damping(driveDamping), forceLimit(driveForceLimit), flags(driveFlags) {}
    float stiffness = 0, damping = 0, forceLimit = 3.40282347e38f;
    PxU32 flags = 0;
};

// How far frame 1's origin may move from frame 0's along the limited linear axes.
struct PxJointLinearLimit
{
    PxJointLinearLimit() {}
    PxJointLinearLimit(float extent, float contact = 0.01f) : contactDistance(contact), value(extent) {}
    float restitution = 0, bounceThreshold = 0, stiffness = 0, damping = 0, contactDistance = 0.01f;
    float value = 3.4e38f;
};

// A cone of swing about frame 0's X axis: at most yAngle about Y and zAngle about Z (radians).
struct PxJointLimitCone
{
    PxJointLimitCone() {}
    PxJointLimitCone(float y, float z, float contact = 0.1f) : contactDistance(contact), yAngle(y), zAngle(z) {}
    float restitution = 0, bounceThreshold = 0, stiffness = 0, damping = 0, contactDistance = 0.1f;
    float yAngle = 1.5707963f, zAngle = 1.5707963f;
};

// Each of the six motions of frame 1 relative to frame 0 locked, limited or free. The twist
// (about X) may be limited and driven; the two swings limited by a cone (held here as a limit on
// each of the two angles); the linear motions locked or free. Projection tolerances are kept.
class PxD6Joint : public PxJoint
{
public:
    virtual void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion) = 0;
    virtual PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const = 0;
    virtual void setTwistLimit(const PxJointAngularLimitPair& limit) = 0;
    virtual PxJointAngularLimitPair getTwistLimit() const = 0;
    virtual void setLinearLimit(const PxJointLinearLimit& limit) = 0;
    virtual PxJointLinearLimit getLinearLimit() const = 0;
    virtual void setSwingLimit(const PxJointLimitCone& limit) = 0;
    virtual PxJointLimitCone getSwingLimit() const = 0;
    virtual void setProjectionLinearTolerance(float tolerance) = 0;
    virtual float getProjectionLinearTolerance() const = 0;
    virtual void setProjectionAngularTolerance(float tolerance) = 0;
    virtual float getProjectionAngularTolerance() const = 0;
    virtual void setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive) = 0;
    virtual PxD6JointDrive getDrive(PxD6Drive::Enum index) const = 0;
    virtual void setDrivePosition(const PxTransform& pose) = 0;
    virtual PxTransform getDrivePosition() const = 0;
    virtual void setDriveVelocity(const PxVec3& linear, const PxVec3& angular) = 0;
    virtual void getDriveVelocity(PxVec3& linear, PxVec3& angular) const = 0;
    // The twist of frame 1 relative to frame 0 about X, in (-pi, pi].
    virtual float getTwist() const = 0;
};

// Cooked kit meshes. A convex mesh is its hull (at most 256 points) with the hull's triangles; a
// triangle mesh keeps 16-bit triangles and, for each, the index of the triangle of the description
// it came from (degenerate ones are dropped).
class PxConvexMesh
{
public:
    virtual void release() = 0;
    virtual PxU32 getNbVertices() const = 0;
    virtual const PxVec3* getVertices() const = 0;
    virtual PxU32 getNbTriangles() const = 0;
    virtual const uint16_t* getTriangles() const = 0;
    virtual PxBounds3 getLocalBounds() const = 0;
protected:
    virtual ~PxConvexMesh() {}
};

namespace PxTriangleMeshFlag { enum Enum { e16_BIT_INDICES = 2 }; }

class PxTriangleMesh
{
public:
    virtual void release() = 0;
    virtual PxU32 getNbVertices() const = 0;
    virtual const PxVec3* getVertices() const = 0;
    virtual PxU32 getNbTriangles() const = 0;
    virtual const void* getTriangles() const = 0;
    virtual PxU32 getTriangleMeshFlags() const = 0;
    virtual const PxU32* getTrianglesRemap() const = 0;
    virtual PxBounds3 getLocalBounds() const = 0;
protected:
    virtual ~PxTriangleMesh() {}
};

class PxOutputStream
{
public:
    virtual ~PxOutputStream() {}
    // Writes count bytes; answers how many were written.
    virtual PxU32 write(const void* src, PxU32 count) = 0;
};

class PxInputStream
{
public:
    virtual ~PxInputStream() {}
    // Reads up to count bytes; answers how many were read (0 at the end).
    virtual PxU32 read(void* dest, PxU32 count) = 0;
};

struct PxBoundedData
{
    PxU32 count = 0;
    PxU32 stride = 0;
    const void* data = nullptr;
};

// A height field's samples: rows x columns of them, row-major (sample (row, column) at index
// row x columns + column), each `stride` bytes (at least the 4 of a PxHeightFieldSample).
struct PxHeightFieldDesc
{
    PxU32 nbRows = 0;
    PxU32 nbColumns = 0;
    PxHeightFieldFormat::Enum format = PxHeightFieldFormat::eS16_TM;
    PxBoundedData samples;
    // How far below the surface the field counts as solid (negative: below).
    float thickness = -1.0f;
    float convexEdgeThreshold = 0.0f;
    PxHeightFieldFlags flags = 0;
    bool isValid() const
    {
        return nbRows >= 2 && nbColumns >= 2 && format == PxHeightFieldFormat::eS16_TM && samples.data != nullptr &&
               samples.stride >= sizeof(PxHeightFieldSample) && std::isfinite(thickness);
    }
};

// The kit's height field: its samples, which shapes read in place (an edit shows in every shape
// at once), shared by its shapes until the last of them and its owner have let it go.
class PxHeightField
{
public:
    virtual void release() = 0;
    virtual PxU32 getNbRows() const = 0;
    virtual PxU32 getNbColumns() const = 0;
    virtual PxHeightFieldSample getSample(PxU32 row, PxU32 column) const = 0;
    virtual float getThickness() const = 0;
    virtual float getConvexEdgeThreshold() const = 0;
    // Rewrites the samples of a block from (startRow, startCol); the description holds the block
    // (rows x columns, the part beyond the field ignored). False, changing nothing, for a bad block.
    virtual bool modifySamples(int32_t startCol, int32_t startRow, const PxHeightFieldDesc& subfield, bool shrinkBounds = false) = 0;
    // The height (in samples, unscaled) at a point of the grid (row and column coordinates),
    // over the triangle of the cell that holds it; clamped to the grid.
    virtual float getHeight(float row, float column) const = 0;
protected:
    virtual ~PxHeightField() {}
};

namespace PxConvexFlag { enum Enum { e16_BIT_INDICES = 1, eCOMPUTE_CONVEX = 2 }; }
namespace PxMeshFlag { enum Enum { eFLIPNORMALS = 1, e16_BIT_INDICES = 2 }; }

struct PxConvexMeshDesc
{
    PxBoundedData points, polygons, indices;
    PxU32 flags = 0;
    uint16_t vertexLimit = 256;
};

struct PxTriangleMeshDesc
{
    PxBoundedData points, triangles;
    PxU32 flags = 0;
};

struct PxCookingParams
{
    explicit PxCookingParams(const PxTolerancesScale& s) : scale(s) {}
    PxU32 targetPlatform = 0;
    PxTolerancesScale scale;
};

// Turns mesh descriptions into the kit's cooked bytes (read back by PxPhysics::create*Mesh).
class PxCooking
{
public:
    virtual void release() = 0;
    virtual void setParams(const PxCookingParams& params) = 0;
    virtual const PxCookingParams& getParams() = 0;
    virtual bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) = 0;
    virtual bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) = 0;
protected:
    virtual ~PxCooking() {}
};

class PxFoundation
{
public:
    virtual void release() = 0;
    virtual void setErrorLevel(PxErrorCode::Enum mask) = 0;
    virtual PxErrorCode::Enum getErrorLevel() const = 0;
    virtual PxErrorCallback& getErrorCallback() = 0;
    virtual PxAllocatorCallback& getAllocatorCallback() = 0;
protected:
    virtual ~PxFoundation() {}
};

class PxCloth;
class PxClothFabric;
struct PxClothParticle;
typedef PxU32 PxClothFlags;

class PxPhysics
{
public:
    virtual void release() = 0;
    virtual PxScene* createScene(const PxSceneDesc& desc) = 0;
    virtual PxRigidDynamic* createRigidDynamic(const PxTransform& pose) = 0;
    virtual PxRigidStatic* createRigidStatic(const PxTransform& pose) = 0;
    virtual PxMaterial* createMaterial(float staticFriction, float dynamicFriction, float restitution) = 0;
    // A cloth over a cooked fabric (ClothKit.h), one particle per fabric particle; null when they differ.
    virtual PxCloth* createCloth(const PxTransform& globalPose, PxClothFabric& fabric, const PxClothParticle* particles,
                                 PxClothFlags flags) = 0;
    // A mesh from cooked bytes; null (after an error report) when they are not the kit's.
    virtual PxConvexMesh* createConvexMesh(PxInputStream& stream) = 0;
    virtual PxTriangleMesh* createTriangleMesh(PxInputStream& stream) = 0;
    // A height field holding a copy of the samples; null (after an error report) for a bad description.
    virtual PxHeightField* createHeightField(const PxHeightFieldDesc& desc) = 0;
    virtual PxU32 getNbMaterials() const = 0;
    virtual PxU32 getMaterials(PxMaterial** buffer, PxU32 size, PxU32 start = 0) const = 0;
    virtual const PxTolerancesScale& getTolerancesScale() const = 0;
    virtual PxFoundation& getFoundation() = 0;
protected:
    virtual ~PxPhysics() {}
};

// Creation. Only one foundation exists at a time; null on a wrong version or a second foundation.
PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback);
PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
                           bool trackOutstandingAllocations = false);
bool PxInitExtensions(PxPhysics& physics);
PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params);
// The live foundation and physics object (null when none was made).
PxFoundation* PxGetFoundation();
PxPhysics* PxGetPhysics();
void PxCloseExtensions();

// Joints of the kit's extensions. Null when an actor is invalid or both are the world.
PxFixedJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                                 const PxTransform& localFrame1);
PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                                       const PxTransform& localFrame1);
PxDistanceJoint* PxDistanceJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                                       const PxTransform& localFrame1);
// Every motion starts locked.
PxD6Joint* PxD6JointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                           const PxTransform& localFrame1);

// The kit's own filter shader: every pair collides with contact solving and touch reports.
PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                              PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                              PxPairFlags& pairFlags, const void* constantBlock, PxU32 constantBlockSize);

// The rigid-body helpers of the kit's extensions. Densities and masses spread over the shapes that
// simulate (and the others too when asked), by volume.
class PxRigidBodyExt
{
public:
    static bool updateMassAndInertia(PxRigidBody& body, float density, const PxVec3* massLocalPose = nullptr,
                                     bool includeNonSimShapes = false);
    static bool setMassAndUpdateInertia(PxRigidBody& body, float mass, const PxVec3* massLocalPose = nullptr,
                                        bool includeNonSimShapes = false);
    static void addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos,
                              PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
    static void addLocalForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos,
                                        PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
    static PxVec3 getVelocityAtPos(const PxRigidBody& body, const PxVec3& pos);
    // Sweeps each of the body's query shapes from its pose through the scene; the closest blocking
    // hit of any of them. The filter sees the body's own shapes too (it may refuse them).
    static bool linearSweepSingle(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
                                  PxSweepHit& closestHit, PxU32& shapeIndex, const PxQueryFilterData& filterData = PxQueryFilterData(),
                                  PxQueryFilterCallback* filterCall = nullptr);
    // The touching hits of all the body's shapes into the buffer (at most its size; overflow says
    // some were left out), and the closest blocking hit; answers the number of touches written.
    static PxU32 linearSweepMultiple(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
                                     PxSweepHit* touchHitBuffer, PxU32* touchHitShapeIndices, PxU32 touchHitBufferSize,
                                     PxSweepHit& block, int32_t& blockingShapeIndex, bool& overflow,
                                     const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr);
};
