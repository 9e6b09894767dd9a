/*
 * Keeps a collider's Box2D fixtures in step with its settings and its transform. A change arrives
 * through a setter, a component message or an awake; unless fixtures can be edited in place, the
 * old ones are destroyed and the virtual CreateShapes is asked for new ones, which CreateFixtures
 * can put on the body that FindBodyAndShapeMatrix picks. The shape matrix and body scale stored at
 * that moment are what TransformChanged later compares against. Order matters in every rebuild:
 * wake the touching bodies, destroy, then create. The file ends with the polygon test for shapes
 * bound for Box2D.
 */
#include "Physics2D/Collider2D.h"

#include "Foundation/Log/Log.h"
#include "Math/Geometry/Polygon2D.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Transform/Transform.h"
#include "Physics2D/Box2D/SensorPairs2D.h"
#include "Physics2D/Effector2D.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/PhysicsManager2D.h"
#include "Physics2D/PhysicsMaterial2D.h"
#include "Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(Collider2D, "Collider2D", true, false)

namespace
{
// A collider's body: one of a Rigidbody2D (dynamic or kinematic), or the static ground body.
Rigidbody2D* BodyRigidbody(b2Body* body) { return body != nullptr && body->GetType() != b2_staticBody ? GetBodyRigidbody(body) : nullptr; }

// The rigid body the collider would attach to, on its own game object or an active ancestor's.
Rigidbody2D* SearchRigidbody(GameObject& go, bool requireActive, bool requireBody, Rigidbody2D* ignore)
{
    // The walk starts at the object itself, so its own body wins over a parent's. A candidate that
    // fails a test does not end the search; the next ancestor is tried. With `ignore` set, shapes
    // can therefore be built as if that one body were absent.
    for (Transform* t = go.QueryComponentTransform(); t != nullptr; t = t->GetParent())
    {
        GameObject& candidate = t->GetGameObject();
        Rigidbody2D* body = static_cast<Rigidbody2D*>(candidate.QueryComponentExactTypeImplementation(kClassIDRigidbody2D));
        if (body == nullptr || body == ignore)
            continue;
        if (requireActive && !candidate.IsActive())
            continue;
        if (requireBody && body->GetBody() == nullptr)
            continue;
        return body;
    }
    return nullptr;
}
}  // namespace

// The zero m_BodyScale stands for "nothing built yet". Until CreateFixtures stores a real scale,
// TransformChanged measures a difference: against the ground body's (1, 1, 1) the squared length
// is 3, far above its limit.
Collider2D::Collider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Offset(0.0f, 0.0f), m_Density(1.0f), m_IsTrigger(false), m_UsedByEffector(false),
      m_ErrorState(kColliderErrorNone), m_Fixtures(kMemPhysics2D), m_FixtureRecords(kMemPhysics2D), m_ShapeMatrix(Matrix4x4f::kIdentity),
      m_BodyScale(0.0f, 0.0f, 0.0f)
{
}

Collider2D::~Collider2D() {}

void Collider2D::InitializeClass()
{
    // The parameter kind named in a registration has to agree with the MessageData member its
    // handler reads: OnTransformChanged reads intValue, while the polygon and component handlers
    // read pointer.
    GameObject::RegisterMessageHandler(kClassIDCollider2D, kTransformChanged, &Collider2D::OnTransformChanged, kMessageParameterInt);
    GameObject::RegisterMessageHandler(kClassIDCollider2D, kLayerChanged, &Collider2D::OnLayerChanged, kMessageParameterNone);
    GameObject::RegisterMessageHandler(kClassIDCollider2D, kSetPolygon2D, &Collider2D::OnSetPolygonMessage, kMessageParameterPolygon2D);
    GameObject::RegisterMessageHandler(kClassIDCollider2D, kDidAddComponent, &Collider2D::OnDidAddComponent, kClassIDComponent);
    GameObject::RegisterMessageHandler(kClassIDCollider2D, kDidRemoveComponent, &Collider2D::OnDidRemoveComponent, kClassIDComponent);
}

void Collider2D::OnDidAddComponent(void* receiver, int, MessageData& data)
{
    // Components of other classes are announced here too, so the class is tested before the cast.
    // A later effector replaces an earlier one in the cache.
    Object* added = static_cast<Object*>(data.pointer);
    if (added != nullptr && added->IsDerivedFrom(kClassIDEffector2D))
        static_cast<Collider2D*>(receiver)->m_Effector = static_cast<Effector2D*>(added);
}

void Collider2D::OnDidRemoveComponent(void* receiver, int, MessageData& data)
{
    Object* removed = static_cast<Object*>(data.pointer);
    // Whichever effector is cached, removing one clears it.
    if (removed != nullptr && removed->IsDerivedFrom(kClassIDEffector2D))
        static_cast<Collider2D*>(receiver)->m_Effector = nullptr;
}

void Collider2D::OnTransformChanged(void* receiver, int, MessageData& data) { static_cast<Collider2D*>(receiver)->TransformChanged(data.intValue); }
void Collider2D::OnLayerChanged(void* receiver, int, MessageData&) { static_cast<Collider2D*>(receiver)->Refilter(); }
void Collider2D::OnSetPolygonMessage(void* receiver, int, MessageData& data)
{
    // The base OnSetPolygon2D does nothing, so the message has an effect only on colliders that
    // override it.
    if (data.pointer != nullptr)
        static_cast<Collider2D*>(receiver)->OnSetPolygon2D(*static_cast<const Polygon2D*>(data.pointer));
}

// Only the stored settings go back to their defaults; fixtures already built keep the old values
// until something rebuilds them. m_Effector is left alone because it mirrors a component, not a
// setting.
void Collider2D::Reset()
{
    Super::Reset();
    m_Density = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_Offset = Vector2f(0.0f, 0.0f);
    m_IsTrigger = false;
    m_UsedByEffector = false;
}

void Collider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // The negated comparison also catches NaN, which fails every comparison. So -3 and NaN both
    // become 0, and 2000000 becomes 1000000.
    m_Density = !(m_Density >= 0.0f) ? 0.0f : std::min(m_Density, 1000000.0f);
    if (!std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y))
        m_Offset = Vector2f(0.0f, 0.0f);
}

bool Collider2D::IsActiveAndEnabled() const { return IsActive() && GetEnabled(); }

void Collider2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!IsActive())
        return;
    // This query overrides whatever the add and remove messages left in the cache. An inactive
    // object returned above and keeps its old value.
    m_Effector = static_cast<Effector2D*>(GetGameObject().QueryComponentImplementation(kClassIDEffector2D));
    const int bits = (int)mode;
    // Bit 4: instantiated or created from code (AddComponent, Instantiate).
    const bool instantiated = (bits & 4) != 0;
    if (bits == 0 || instantiated || (bits & 16))
    {
        // This has to precede DestroyShapes: the body is found through the fixtures, and destroyed
        // fixtures take their contacts with them.
        WakeTouchingBodies();
        DestroyShapes(GetEnabled());
        if (GetEnabled())
            CreateShapes(nullptr);
        // GetBody now reads the new fixtures, so this is the body the collider has just joined,
        // which may differ from the one before. It is null on the ground body or when no shape was
        // built.
        if (Rigidbody2D* body = BodyRigidbody(GetBody()))
            body->SetSleepState(false);
    }
}

void Collider2D::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // Fixtures go first, because their destruction still works on the contact pairs. Only then are
    // the collider's remaining contacts and ignored pairs dropped, so that none outlives it.
    DestroyShapes(false);
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
    {
        manager->RemoveColliderContacts(this);
        manager->RemoveIgnoredCollisions(this);
    }
}

void Collider2D::AddToManager()
{
    // AwakeFromLoad may have built the fixtures already. Building twice would overwrite the
    // pointers in m_Fixtures and leave the first set on the body with nobody to destroy it.
    if (m_Fixtures.empty())
        CreateShapes(nullptr);
}

void Collider2D::RemoveFromManager() { DestroyShapes(false); }

// The body that carries the fixtures is the first answer. Without one, `search` also accepts a
// rigid body that is inactive or has no Box2D body yet, so the result can be a body the collider
// is not simulated with.
Rigidbody2D* Collider2D::GetAttachedRigidbody(bool search) const
{
    if (Rigidbody2D* body = BodyRigidbody(GetBody()))
        return body;
    if (search && GetGameObjectPtr() != nullptr)
        return SearchRigidbody(GetGameObject(), false, false, nullptr);
    return nullptr;
}

void Collider2D::FindBodyAndShapeMatrix(Rigidbody2D* ignore, b2Body*& body, Matrix4x4f& matrix)
{
    Transform& transform = *GetGameObject().QueryComponentTransform();
    Matrix4x4f local;
    transform.GetLocalToWorldMatrix(local);
    // The found body must already have its b2Body, since that pointer is handed out below.
    Rigidbody2D* rigidbody = SearchRigidbody(GetGameObject(), true, true, ignore);
    if (rigidbody == nullptr)
    {
        body = GetPhysics2DGroundBody();
        matrix = local;
        return;
    }
    body = rigidbody->GetBody();
    Transform& bodyTransform = *rigidbody->GetGameObject().QueryComponentTransform();
    Vector3f position;
    Quaternionf rotation;
    bodyTransform.GetPositionAndRotation(position, rotation);
    // The body's frame holds its position and its turn about z only. Scale and any tilt about x or
    // y therefore stay in the shape matrix and are baked into the shapes. Example: with an
    // unrotated body at (10, 0) and a collider at (12, 1), the matrix moves points by (2, 1). A
    // turn of 90 degrees gives the quaternion (0, 0, 0.7071, 0.7071).
    const float angle = QuaternionToZAngle(rotation);
    Matrix4x4f frame;
    frame.SetTR(position, Quaternionf(0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle)));
    Matrix4x4f inverse;
    Matrix4x4f::Invert_Full(frame, inverse);
    MultiplyMatrices4x4(inverse, local, matrix);
}

// Friction, restitution, density and the sensor flag are placeholders that CreateFixtures
// overwrites. The filter bits are the same for all colliders, so by themselves they tell no two
// apart.
b2FixtureDef Collider2D::MakeFixtureDef()
{
    b2FixtureDef def;
    def.friction = 0.2f;
    def.restitution = 0.0f;
    def.density = 0.0f;
    def.isSensor = false;
    def.filter.categoryBits = 0x0001;
    def.filter.maskBits = 0xFFFF;
    def.filter.groupIndex = 0;
    return def;
}

// Dropping z flattens a tilted shape onto the plane: under a turn of 60 degrees about y, the point
// (2, 0) lands on (1, 0).
b2Vec2 Collider2D::MapPoint(const Matrix4x4f& m, float x, float y)
{
    const Vector3f p = m.MultiplyPoint3(Vector3f(x, y, 0.0f));
    return b2Vec2(p.x, p.y);
}

// This is the body's local scale, not its world scale; the ground body counts as unscaled.
Vector3f Collider2D::CurrentBodyScale(b2Body* body) const
{
    Rigidbody2D* rigidbody = BodyRigidbody(body);
    if (rigidbody == nullptr)
        return Vector3f(1.0f, 1.0f, 1.0f);
    return rigidbody->GetGameObject().QueryComponentTransform()->GetLocalScale();
}

// Expects that no fixtures exist, because the arrays are overwritten without destroying anything.
// A disabled or inactive collider, or a null body, leaves all state as it was. An empty `shapes`
// list makes no fixture but still stores the matrix and scale.
void Collider2D::CreateFixtures(const Matrix4x4f& matrix, b2FixtureDef& def, b2Body* body, const dynamic_array<b2Shape*>* shapes)
{
    if (!IsActiveAndEnabled() || body == nullptr)
        return;
    GetFrictionAndBounciness(def.friction, def.restitution);
    Rigidbody2D* rigidbody = BodyRigidbody(body);
    const float density = rigidbody != nullptr && rigidbody->GetUseAutoMass() ? m_Density : 1.0f;
    def.isSensor = m_IsTrigger;
    // With zero density Box2D gives the fixture no mass of its own. The density meant for the
    // collider travels in the fixture record instead.
    def.density = 0.0f;
    def.restitutionThreshold = gPhysics2DSolver.velocityThreshold;
    const size_t count = shapes != nullptr ? shapes->size() : 1;
    // Both arrays get their final size before the loop because each fixture keeps the address of
    // its record. Growing m_FixtureRecords later could move the records and leave those addresses
    // dangling.
    m_FixtureRecords.resize_initialized(count, FixtureRecord2D());
    m_Fixtures.resize_initialized(count, nullptr);
    for (size_t i = 0; i < count; ++i)
    {
        FixtureRecord2D& record = m_FixtureRecords[i];
        record = FixtureRecord2D();
        record.collider = this;
        record.density = density;
        b2FixtureDef copy = def;
        if (shapes != nullptr)
            copy.shape = (*shapes)[i];
        copy.userData.pointer = reinterpret_cast<uintptr_t>(&record);
        // Box2D clones the shape here, so the caller keeps ownership of its shapes and may free
        // them afterwards.
        m_Fixtures[i] = body->CreateFixture(&copy);
    }
    ResetMassData(*body);
    // These two values are the reference for TransformChanged and must describe exactly what the
    // fixtures were built from.
    m_ShapeMatrix = matrix;
    m_BodyScale = CurrentBodyScale(body);
}

void Collider2D::DestroyShapes(bool reportExit)
{
    if (!m_Fixtures.empty())
    {
        // The pairs are marked while the fixtures still exist. kContactPairRecreated is used when
        // the caller wants the exit reported, kContactPairNone otherwise.
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            manager->InvalidateColliderContacts(this, reportExit ? kContactPairRecreated : kContactPairNone);
        // Taken before the loop, which frees m_Fixtures[0] in its first pass.
        b2Body* body = m_Fixtures[0]->GetBody();
        SensorPairs2D* sensors = GetSensorPairs2D();
        for (b2Fixture* fixture : m_Fixtures)
        {
            // The sensor pairs are told before Box2D frees the fixture, since they are handed its
            // pointer.
            if (sensors != nullptr)
                sensors->DestroyFixture(fixture, *GetContactPairTable2D());
            body->DestroyFixture(fixture);
        }
        if (body->GetType() != b2_staticBody)
            ResetMassData(*body);
        // The records may go only after all fixtures are gone: the fixtures' user data points into
        // them, and Box2D can call its contact listener during DestroyFixture.
        m_Fixtures.clear_dealloc();
        m_FixtureRecords.clear_dealloc();
    }
    // Reset even when there were no fixtures, so an error from an earlier build that produced
    // nothing does not linger.
    m_ErrorState = kColliderErrorNone;
    m_ShapeMatrix.SetIdentity();
}

void Collider2D::RecreateShapes(bool reportExit, Rigidbody2D* ignore)
{
    WakeTouchingBodies();
    const bool active = IsActiveAndEnabled();
    // An exit is reported only if the collider is about to come back; an inactive one is destroyed
    // without it and not rebuilt.
    DestroyShapes(reportExit && active);
    if (active)
        CreateShapes(ignore);
}

void Collider2D::WakeTouchingBodies()
{
    b2Body* body = GetBody();
    if (body == nullptr)
        return;
    // The list belongs to the whole body, so contacts of sibling colliders are walked as well. For
    // a collider on the ground body this reaches everything that touches any ground collider.
    for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        if (IsContactPersistentDisabled(edge->contact))
            continue;
        edge->contact->GetFixtureA()->GetBody()->SetAwake(true);
        edge->contact->GetFixtureB()->GetBody()->SetAwake(true);
    }
}

void Collider2D::Refilter()
{
    if (m_Fixtures.empty())
        return;
    // Box2D only flags the contacts here and asks the filter again in a later step. The fixtures
    // stay, so no rebuild is needed after a layer change.
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
    m_Fixtures[0]->GetBody()->SetAwake(true);
}

void Collider2D::GetFrictionAndBounciness(float& friction, float& bounciness) const
{
    // The order is own material, then the default of the settings, then the constants 0.4 and 0.
    PhysicsMaterial2D* material = m_Material;
    if (material == nullptr)
        if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
            material = settings->GetDefaultMaterial();
    friction = material != nullptr ? material->GetFriction() : 0.4f;
    bounciness = material != nullptr ? material->GetBounciness() : 0.0f;
}

void Collider2D::SetMaterial(int instanceID)
{
    if (instanceID == m_Material.GetInstanceID())
        return;
    m_Material = PPtr<PhysicsMaterial2D>::FromInstanceID(instanceID);
    float friction, bounciness;
    GetFrictionAndBounciness(friction, bounciness);
    // Surface values are written into the live fixtures, so existing contacts survive a change of
    // material.
    for (b2Fixture* fixture : m_Fixtures)
    {
        fixture->SetFriction(friction);
        fixture->SetRestitution(bounciness);
    }
}

void Collider2D::SetDensity(float density)
{
    b2Body* body = GetBody();
    Rigidbody2D* rigidbody = BodyRigidbody(body);
    // A null body gives a null rigidbody, so past this test *body is valid. NaN is refused here
    // with the old density kept, while infinity passes and is clamped to 1000000.
    if (rigidbody == nullptr || !rigidbody->GetUseAutoMass() || std::isnan(density))
    {
        DebugStringToFile("Density cannot be set on the collider unless it is attached to a rigid-body that is using auto-mass.", 0, "",
                          __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    m_Density = std::min(std::max(density, 0.0f), 1000000.0f);
    // The records hold their own copy of the density, so they are updated before the mass is
    // computed again.
    for (FixtureRecord2D& record : m_FixtureRecords)
        record.density = m_Density;
    ResetMassData(*body);
    body->SetAwake(true);
}

void Collider2D::SetIsTrigger(bool trigger)
{
    if (trigger == m_IsTrigger)
        return;
    m_IsTrigger = trigger;
    // The flag is stored first because CreateFixtures reads it for the new fixtures.
    WakeTouchingBodies();
    const bool active = IsActiveAndEnabled();
    DestroyShapes(active);
    if (active)
        CreateShapes(nullptr);
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
        return;
    const float dx = offset.x - m_Offset.x, dy = offset.y - m_Offset.y;
    // The limit is on the squared distance, so moves up to 0.00001 are ignored: a step of 0.000005
    // gives 2.5e-11 and returns without a rebuild.
    if (dx * dx + dy * dy <= 1e-10f)
        return;
    m_Offset = offset;
    WakeTouchingBodies();
    const bool active = IsActiveAndEnabled();
    DestroyShapes(active);
    if (active)
        CreateShapes(nullptr);
}

AABB Collider2D::GetBounds()
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    if (m_Fixtures.empty())
        return AABB(position, Vector3f(0.0f, 0.0f, 0.0f));
    // The box follows the Box2D body's pose; the Transform supplies only z, and the depth is zero.
    const b2Transform& xf = m_Fixtures[0]->GetBody()->GetTransform();
    b2AABB total;
    total.lowerBound.SetZero();
    total.upperBound.SetZero();
    // The first box replaces the zeroed total. Combining with it would pull in the origin: a shape
    // from (5, 5) to (6, 6) would report (0, 0) to (6, 6).
    bool first = true;
    for (b2Fixture* fixture : m_Fixtures)
        for (int child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
        {
            b2AABB box;
            fixture->GetShape()->ComputeAABB(&box, xf, child);
            if (first)
                total = box;
            else
                total.Combine(box);
            first = false;
        }
    const b2Vec2 c = total.GetCenter(), e = total.GetExtents();
    return AABB(Vector3f(c.x, c.y, position.z), Vector3f(e.x, e.y, 0.0f));
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    for (b2Fixture* fixture : m_Fixtures)
        if (fixture->TestPoint(b2Vec2(point.x, point.y)))
            return true;
    return false;
}

bool Collider2D::IsTouching(Collider2D* other) const
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return other != nullptr && other != this && manager != nullptr && manager->IsTouching(const_cast<Collider2D*>(this), other);
}

bool Collider2D::IsTouchingLayers(uint32_t layerMask) const
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr && manager->IsTouchingLayers(const_cast<Collider2D*>(this), layerMask);
}

void Collider2D::TransformChanged(int flags)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (!IsAddedToManager() || (manager != nullptr && !manager->GetTransformSyncEnabled()))
        return;
    if (flags & 0x40)
    {
        // Fixtures cannot move between bodies, so a different rigid body forces a rebuild whatever
        // the matrix says.
        Rigidbody2D* current = BodyRigidbody(GetBody());
        Rigidbody2D* found = SearchRigidbody(GetGameObject(), true, false, nullptr);
        if (current != found)
        {
            RecreateShapes(true, nullptr);
            return;
        }
    }
    if ((flags & (0x01 | 0x02 | 0x08)) == 0)
        return;
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    // The matrix is relative to the body, so a child that moves along with its rigid body shows no
    // change, while on the ground body any movement counts. Comparison is with the values of the
    // last build, not the last message, so small drifts add up: six moves of 0.000002 pass the
    // limit of 0.00001.
    FindBodyAndShapeMatrix(nullptr, body, matrix);
    const Vector3f scale = CurrentBodyScale(body);
    const Vector3f d = scale - m_BodyScale;
    bool changed = d.x * d.x + d.y * d.y + d.z * d.z > 1e-10f;
    for (int i = 0; i < 16 && !changed; ++i)
        changed = std::fabs(matrix[i] - m_ShapeMatrix[i]) > 1e-5f;
    if (changed)
        RecreateShapes(true, nullptr);
}

// Only answers yes or no; the input is not changed. Since the hull is what gets judged, a square
// with an extra point in its middle passes.
bool IsValidPolygon(const b2Vec2* input, int count)
{
    if (count < 3 || count > b2_maxPolygonVertices)
        return false;
    for (int i = 0; i < count; ++i)
        if (!IsShapePoint(input[i]))
            return false;
    b2Vec2 points[b2_maxPolygonVertices];
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        bool unique = true;
        // Points closer than 0.0025 to one already kept are dropped, so input order matters: of x
        // = 0, 0.002 and 0.004, the second goes and the third stays, being compared with the first
        // only.
        for (int j = 0; j < kept && unique; ++j)
            unique = b2DistanceSquared(input[i], points[j]) >= 6.25e-6f;
        if (unique)
            points[kept++] = input[i];
    }
    if (kept < 3)
        return false;
    // The rightmost point, the lowest on a tie, is certain to be a hull corner, so the walk below
    // can start there and end on its return.
    int start = 0;
    for (int i = 1; i < kept; ++i)
        if (points[i].x > points[start].x || (points[i].x == points[start].x && points[i].y < points[start].y))
            start = i;
    int hull[b2_maxPolygonVertices];
    int hullCount = 0;
    int current = start;
    for (;;)
    {
        // Reached only when the walk has not closed after the maximum number of corners, as
        // rounding could cause; it also keeps hull[] within bounds. A full hull of eight leaves by
        // the break below.
        if (hullCount == b2_maxPolygonVertices)
            return false;
        hull[hullCount++] = current;
        int candidate = current == 0 ? 1 : 0;
        for (int j = 0; j < kept; ++j)
        {
            if (j == current)
                continue;
            const b2Vec2 r = points[candidate] - points[current];
            const b2Vec2 v = points[j] - points[current];
            const float c = b2Cross(r, v);
            // A negative cross product means point j lies to the right of the current edge, so it
            // becomes the new candidate; on a straight line the farther point wins. From (2, 0) in
            // a square of side 2, candidate (0, 0) gives way to (2, 2) because the product is -4.
            // The hull thus runs counterclockwise.
            if (c < 0.0f || (c == 0.0f && b2Dot(v, v) > b2Dot(r, r)))
                candidate = j;
        }
        current = candidate;
        if (current == start)
            break;
    }
    if (hullCount < 3)
        return false;
    float area = 0.0f;
    for (int i = 0; i < hullCount; ++i)
        area += 0.5f * b2Cross(points[hull[i]], points[hull[(i + 1) % hullCount]]);
    if (!std::isfinite(area) || !(area > 1.1920929e-7f))
        return false;
    // Box2D sums the same area about the hull's first vertex and stops the program when that sum is
    // not above its epsilon: a sliver far from the origin can pass the sum above and fail that one.
    float libraryArea = 0.0f;
    const b2Vec2 origin = points[hull[0]];
    for (int i = 1; i + 1 < hullCount; ++i)
        libraryArea += 0.5f * b2Cross(points[hull[i]] - origin, points[hull[i + 1]] - origin);
    return libraryArea > 1.1920929e-7f;
}
