// The physics kit over Bullet: the foundation, materials, shapes, actors, the scene and its events and
// queries, the kit's entry points and the extensions.

#include "Platform/PhysicsKit/BulletKitPhysics.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

namespace bulletkit
{
PxKitRecorder* gRecorder = nullptr;

BulletFoundation* gFoundation = nullptr;
class BulletPhysics;
BulletPhysics* gPhysics = nullptr;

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

void BulletFoundation::release()
{
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    gFoundation = nullptr;
    PxAllocatorCallback& allocator = m_Allocator;
    this->~BulletFoundation();
    allocator.deallocate(this);
}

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

ActorCore& CoreOf(PxActor& actor)
{
    if (actor.getConcreteType() == PxConcreteType::eRIGID_DYNAMIC)
        return static_cast<BulletRigidDynamic&>(actor).core;
    return static_cast<BulletRigidStatic&>(actor).core;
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
}  // namespace bulletkit

using namespace bulletkit;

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
