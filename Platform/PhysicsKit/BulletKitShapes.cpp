// The kit shape: its geometry as a Bullet collision shape, its pose, offsets, filter and materials.

#include "Platform/PhysicsKit/BulletKitInternal.h"

#include <atomic>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

namespace bulletkit
{
// --- BulletShape ---
unsigned NextShapeGeneration()
{
    // The value is incremented before it is returned, so the first caller gets 1, and 0 does not
    // come up unless the counter wraps round.
    static std::atomic<unsigned> counter{0};
    return ++counter;
}

BulletShape::BulletShape(ActorCore& actor, const PxGeometry& geometry, PxMaterial* const* materials, uint16_t count,
                         PxShapeFlags flags, unsigned id)
    : m_Actor(actor), m_Flags(flags), m_Id(id)
{
    // At most four materials are kept, and further ones are dropped without a report: a count of 6
    // stores the first four.
    for (uint16_t i = 0; i < count && i < 4; ++i)
        m_Materials[m_MaterialCount++] = materials[i];
    // A geometry that setGeometry rejects leaves the new shape without a collision shape, which is
    // the case the null tests on m_Shape cover.
    setGeometry(geometry);
}

BulletShape::~BulletShape()
{
    if (m_Actor.scene != nullptr)
        m_Actor.scene->ForgetShape(this);
    if (m_Shape != nullptr)
    {
        // A Bullet compound does not own its children, it only points at them, so the child must
        // leave the compound before it is deleted.
        m_Actor.compound->removeChildShape(m_Shape);
        delete m_Shape;
    }
    // The uses of the meshes go last, because a triangle mesh's collision shape points into the
    // mesh's own tree until it is deleted.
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
    // Grows the base class's box on every side. A sphere of radius 0.5 at the origin with a
    // contact offset of 0.02 reports -0.52 to 0.52 on each axis instead of -0.5 to 0.5.
    void getAabb(const btTransform& t, btVector3& lo, btVector3& hi) const override
    {
        Shape::getAabb(t, lo, hi);
        const float reach = Reach();
        lo -= btVector3(reach, reach, reach);
        hi += btVector3(reach, reach, reach);
    }
    float Reach() const
    {
        // The offset is read from the owner at each call, so a changed contact offset needs no new
        // collision shape. Until MakeCollisionShape has set the user pointer there is no owner,
        // and the reach is 0.
        const BulletShape* owner = static_cast<const BulletShape*>(this->getUserPointer());
        return owner != nullptr ? owner->getContactOffset() : 0.0f;
    }
};

// Builds from the members that setGeometry has just stored, and the caller owns the result.
// Although const, it has side effects: the two mesh types change the body's collision flags, and a
// height field also sets m_ShapeOffset.
btCollisionShape* BulletShape::MakeCollisionShape() const
{
    btCollisionShape* shape = nullptr;
    switch (m_Type)
    {
        case PxGeometryType::eBOX: shape = new Reaching<btBoxShape>(ToBt(m_HalfExtents)); break;
        case PxGeometryType::eSPHERE: shape = new Reaching<btSphereShape>(m_Radius); break;
        // Bullet takes the distance between the centres of the two end spheres, not the total
        // length. A radius of 0.5 and a half height of 1 give a height of 2 here and a capsule 3
        // long, lying along X.
        case PxGeometryType::eCAPSULE: shape = new Reaching<btCapsuleShapeX>(m_Radius, 2.0f * m_HalfHeight); break;
        case PxGeometryType::eCONVEXMESH:
        {
            btConvexHullShape* hull = new Reaching<btConvexHullShape>(&m_Convex->getVertices()->x, (int)m_Convex->getNbVertices(), sizeof(PxVec3));
            hull->setLocalScaling(ToBt(m_MeshScale.scale));
            // Bullet would otherwise add its default collision margin around the hull, and
            // contacts would begin outside the real surface.
            hull->setMargin(0.0f);
            shape = hull;
            break;
        }
        case PxGeometryType::eTRIANGLEMESH:
            // The tree stays the mesh's and is shared between shapes, each adding only its own
            // scale. The mesh must therefore outlive this collision shape.
            shape = new btScaledBvhTriangleMeshShape(static_cast<BulletTriangleMesh*>(m_Triangles)->Tree(), ToBt(m_MeshScale.scale));
            // Its contact points pass the inner-edge correction as they are made.
            m_Actor.body->setCollisionFlags(m_Actor.body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
            break;
        case PxGeometryType::eHEIGHTFIELD:
        {
            PxVec3 offset;
            shape = static_cast<BulletHeightField*>(m_HeightFieldGeometry.heightField)->MakeShape(m_HeightFieldGeometry, offset);
            // Bullet centres a height field on the middle of its box, so the offset is kept to
            // place it. It is known only once the shape is made, which is why setGeometry must
            // work out the child's pose after this call.
            m_ShapeOffset = PxTransform(offset);
            // Its contact points pass the inner-edge correction as they are made, as a mesh's do.
            m_Actor.body->setCollisionFlags(m_Actor.body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
            break;
        }
        default: return nullptr;
    }
    shape->setUserPointer(const_cast<BulletShape*>(this));
    return shape;
}

// Each case checks its input before it changes a member, so a rejected geometry leaves the shape
// as it was, with its old collision shape still in the compound. Accepted input is stored first,
// then the collision shape is rebuilt from it.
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
            // The new use is taken before the old one is released at the end. Setting the same
            // mesh again thus never leaves it without a use in between.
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
            // This test stands before Acquire, so a refused mesh leaves no use behind. A dynamic
            // actor passes as long as it is kinematic.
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
    // The destructor and the next setGeometry release whatever these pointers hold. After a change
    // from a convex mesh to a box, a pointer left here would have its use released a second time.
    if (m_Type != PxGeometryType::eCONVEXMESH && m_Type != PxGeometryType::eTRIANGLEMESH)
        m_Convex = nullptr, m_Triangles = nullptr;
    if (m_Type != PxGeometryType::eHEIGHTFIELD)
        m_HeightFieldGeometry = PxHeightFieldGeometry();
    // An offset left from an earlier height field would shift the new geometry, so it is cleared
    // before MakeCollisionShape, which sets it again only for a height field.
    m_ShapeOffset = PxTransform();
    if (m_Shape != nullptr)
    {
        m_Actor.compound->removeChildShape(m_Shape);
        delete m_Shape;
    }
    m_Shape = MakeCollisionShape();
    // The compound's origin is the centre of mass, so the child's pose is taken relative to it.
    // Without rotations, a centre of mass at height 1 and a shape at height 1.5 put the child at
    // height 0.5.
    m_Actor.compound->addChildShape(ToBt(m_Actor.cmass.getInverse() * CollisionPose()), m_Shape);
    m_Actor.CleanPairs();
    m_Actor.RefreshBounds();
    // Only now is the old collision shape deleted and nothing here still reads the old mesh's
    // data.
    BulletReleaseMeshUse(oldConvex, oldTriangles);
    BulletReleaseHeightFieldUse(oldField);
}

void BulletShape::setLocalPose(const PxTransform& pose)
{
    BulletKitRecord("shape%u.setLocalPose(%g, %g, %g; %g, %g, %g, %g)", m_Id, pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w);
    if (!pose.isFinite())
        return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "shape local pose is not finite", __LINE__);
    // The pose is stored first because UpdateChild is handed this shape and has to find the new
    // value in it.
    m_LocalPose = pose;
    m_Actor.UpdateChild(*this);
    m_Actor.RefreshBounds();
}

void BulletShape::setContactOffset(float v)
{
    BulletKitRecord("shape%u.setContactOffset(%g)", m_Id, v);
    // Written as a negated comparison so that NaN fails it too, since every comparison with NaN is
    // false. The second test catches positive infinity.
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
    // Unlike the contact offset, a negative value is accepted. It is only stored, with no box or
    // child to update.
    if (!std::isfinite(v))
        return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "rest offset must be finite", __LINE__);
    m_RestOffset = v;
}

void BulletShape::setFlags(PxShapeFlags flags)
{
    BulletKitRecord("shape%u.setFlags(%u)", m_Id, flags);
    // Setting the flags the shape already has leaves its generation and its pairs untouched.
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
    // Only the words are stored. Unlike setFlags, this neither bumps the generation nor cleans the
    // actor's pairs.
    m_SimFilter = d;
}

void BulletShape::setMaterials(PxMaterial* const* materials, uint16_t count)
{
    BulletKitRecord("shape%u.setMaterials(material%u)", m_Id, count ? static_cast<BulletMaterial*>(materials[0])->Id() : 0u);
    // The list is replaced, not extended, so a count of 0 leaves the shape with no materials. The
    // limit of four is the constructor's.
    m_MaterialCount = 0;
    for (uint16_t i = 0; i < count && i < 4; ++i)
        m_Materials[m_MaterialCount++] = materials[i];
    m_Actor.UpdateFrictionFromMaterial();
}

PxRigidActor* BulletShape::getActor() const { return &m_Actor.self; }

PxBounds3 BulletShape::getWorldBounds() const
{
    btVector3 lo, hi;
    // The pose is the actor's global pose followed by the shape's own within the actor. A geometry
    // must have been accepted before, as the collision shape is used directly.
    m_Shape->getAabb(ToBt(m_Actor.GlobalPose() * CollisionPose()), lo, hi);
    // The geometry's own box, without the reach of the contact offset.
    if (m_Type == PxGeometryType::eBOX || m_Type == PxGeometryType::eSPHERE || m_Type == PxGeometryType::eCAPSULE ||
        m_Type == PxGeometryType::eCONVEXMESH)
    {
        // Undoes what Reaching added, so the types tested above must match those that
        // MakeCollisionShape wraps in it. With an offset of 0.02, a sphere's -0.52 to 0.52 becomes
        // -0.5 to 0.5 again. Triangle meshes and height fields were never grown and stay as they
        // are.
        lo += btVector3(m_ContactOffset, m_ContactOffset, m_ContactOffset);
        hi -= btVector3(m_ContactOffset, m_ContactOffset, m_ContactOffset);
    }
    PxBounds3 bounds;
    bounds.minimum = ToPx(lo);
    bounds.maximum = ToPx(hi);
    return bounds;
}

// Returns the volume and fills in the inertia for a density of 1, so both scale with the real
// density. The primitives are symmetric about their origin and keep a centre of zero; only a
// convex mesh passes the centre on to be filled in.
float BulletShape::Volume(PxVec3& centre, btMatrix3x3& unitInertia) const
{
    const float kPi = 3.14159265358979f;
    centre = PxVec3(0, 0, 0);
    auto diagonal = [&](const PxVec3& unit) { unitInertia.setValue(unit.x, 0, 0, 0, unit.y, 0, 0, 0, unit.z); };
    switch (m_Type)
    {
        case PxGeometryType::eBOX:
        {
            const PxVec3 h = m_HalfExtents;
            const float v = 8.0f * h.x * h.y * h.z;
            // The usual twelfth of the full sizes squared becomes a third with half extents. Half
            // extents of 1, 2 and 3 give a volume of 48 and an X inertia of (4 + 9) * 16 = 208.
            diagonal(PxVec3(h.y * h.y + h.z * h.z, h.x * h.x + h.z * h.z, h.x * h.x + h.y * h.y) * (v / 3.0f));
            return v;
        }
        case PxGeometryType::eSPHERE:
        {
            const float r = m_Radius;
            const float v = 4.0f / 3.0f * kPi * r * r * r;
            diagonal(PxVec3(0.4f * v * r * r));
            return v;
        }
        case PxGeometryType::eCAPSULE:
        {
            const float r = m_Radius, h = 2.0f * m_HalfHeight;
            const float cylinder = kPi * r * r * h, spheres = 4.0f / 3.0f * kPi * r * r * r;
            const float axial = cylinder * r * r * 0.5f + spheres * 0.4f * r * r;
            // The ends are two half spheres moved out by h / 2. A half sphere's centroid lies 3r /
            // 8 from its flat face, which brings in the term 3hr / 8 beside h * h / 4. With r = 1
            // and h = 2 the bracket is 0.4 + 1 + 0.75 = 2.15; with h = 0 it falls back to the
            // sphere's 0.4.
            const float side = cylinder * (h * h / 12.0f + r * r / 4.0f) + spheres * (0.4f * r * r + h * h / 4.0f + 3.0f * h * r / 8.0f);
            // The axial value goes first because the capsule lies along X, as btCapsuleShapeX
            // does.
            diagonal(PxVec3(axial, side, side));
            return cylinder + spheres;
        }
        case PxGeometryType::eCONVEXMESH:
        {
            // The scaled hull's own volume, centroid and inertia (the collision shape scales the same way).
            double tensor[9];
            const float v = static_cast<BulletConvexMesh*>(m_Convex)->MassProperties(m_MeshScale.scale, centre, tensor);
            unitInertia.setValue((float)tensor[0], (float)tensor[1], (float)tensor[2], (float)tensor[3], (float)tensor[4], (float)tensor[5],
                                 (float)tensor[6], (float)tensor[7], (float)tensor[8]);
            return v;
        }
        // Triangle meshes and height fields are surfaces without a volume of their own, so they
        // report 0.
        default: diagonal(PxVec3()); return 0.0f;
    }
}
}  // namespace bulletkit
