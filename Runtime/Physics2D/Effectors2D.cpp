/*
 * Turns the contact records kept by the base class into forces, drag, surface motion and one-way
 * collision. The area, buoyancy, point and surface effectors do this in UpdateEffector, walking
 * GetContacts() and pushing the dynamic bodies found there; the platform effector decides in
 * OnBeginContact instead. The area and point effectors first sort the records by other body, so a
 * body touching with several colliders forms one run and is pushed once. Float settings are
 * clamped both in the setters and in CheckConsistency, so the update code relies on their ranges.
 */
#include "Physics2D/Effectors2D.h"

#include "Objects/Transform/Transform.h"
#include "Physics2D/Box2D/Box2DBridge.h"
#include "Physics2D/Collider2D.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/PhysicsManager2D.h"
#include "Physics2D/Rigidbody2D.h"
#include "Serialization/SafeBinaryRead.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(AreaEffector2D, "AreaEffector2D", false, true)
IMPLEMENT_OBJECT_CLASS(BuoyancyEffector2D, "BuoyancyEffector2D", false, true)
IMPLEMENT_OBJECT_CLASS(PointEffector2D, "PointEffector2D", false, true)
IMPLEMENT_OBJECT_CLASS(SurfaceEffector2D, "SurfaceEffector2D", false, true)
IMPLEMENT_OBJECT_CLASS(PlatformEffector2D, "PlatformEffector2D", false, true)

namespace
{
const float kEffectorMax = 1000000.0f;
// Angles stop just short of a full turn in either direction: 360 is stored as 359.9999, not
// wrapped to 0.
const float kEffectorMaxAngle = 359.9999f;
const float kEffectorDegToRad = 0.017453292f;
// Shared tolerance for lengths, depths, areas and arcs that count as zero.
const float kEffectorEpsilon = 1.1920929e-7f;

// The first test is written as a negated >= so that NaN, which fails every comparison, falls to lo
// instead of passing through. A NaN magnitude therefore becomes -1000000 and a NaN drag becomes 0.
float ClampEffectorValue(float v, float lo, float hi) { return !(v >= lo) ? lo : v > hi ? hi : v; }
float ClampEffectorSigned(float v) { return ClampEffectorValue(v, -kEffectorMax, kEffectorMax); }
float ClampEffectorPositive(float v) { return ClampEffectorValue(v, 0.0f, kEffectorMax); }
float ClampEffectorAngle(float v) { return ClampEffectorValue(v, -kEffectorMaxAngle, kEffectorMaxAngle); }

// The linear and angular drag of the area and point effectors: v / (1 + drag dt).
void ApplyBodyDrag(b2Body& body, float drag, float angularDrag, float dt)
{
    // Dividing by 1 + drag dt slows the body without ever reversing it, however large the drag or
    // the step. With drag 5 and dt 0.02 the factor is 1 / 1.1, about 0.909. A drag of zero skips
    // the write, leaving the velocity untouched.
    if (drag > 0.0f)
        body.SetLinearVelocity((1.0f / (1.0f + drag * dt)) * body.GetLinearVelocity());
    if (angularDrag > 0.0f && !body.IsFixedRotation())
        body.SetAngularVelocity(body.GetAngularVelocity() * (1.0f / (1.0f + angularDrag * dt)));
}

// The centre of a fixture child's world box under its body's current transform.
b2Vec2 FixtureBoxCentre(const b2Fixture& fixture, int child)
{
    // The box is computed from the shape at this moment, so it follows the body's present pose and
    // is not the broad phase's enlarged box.
    b2AABB box;
    fixture.GetShape()->ComputeAABB(&box, fixture.GetBody()->GetTransform(), child);
    return box.GetCenter();
}

// The rotational inertia about the centre of mass.
float CentreInertia(const b2Body& body)
{
    // Box2D reports inertia about the body's origin. The parallel axis term, mass times the
    // squared distance from origin to centre of mass, is taken off again: inertia 5, mass 2 and a
    // centre 1 away give 3.
    const b2Vec2 c = body.GetLocalCenter();
    return body.GetInertia() - body.GetMass() * b2Dot(c, c);
}

// The contact's world normal, pointing from the effector's side towards the other body.
b2Vec2 EffectorNormal(const EffectorContact& record, b2WorldManifold& manifold)
{
    // Needs a record with a contact, so callers test for null first. The manifold is filled for
    // the caller as well, which may go on to use its points.
    b2Contact& contact = *record.contact;
    manifold.Initialize(contact.GetManifold(), contact.GetFixtureA()->GetBody()->GetTransform(), contact.GetFixtureA()->GetShape()->m_radius,
                        contact.GetFixtureB()->GetBody()->GetTransform(), contact.GetFixtureB()->GetShape()->m_radius);
    // Box2D's normal runs from fixture A to fixture B, so it is flipped when the effector owns
    // fixture B. For a body resting on top of an effector the result points up in either case.
    return record.effectorIsFixtureA ? manifold.normal : -manifold.normal;
}
}  // namespace

// --- AreaEffector2D ---

AreaEffector2D::AreaEffector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Effector2D(label, mode), m_ForceAngle(0.0f), m_ForceMagnitude(10.0f), m_ForceVariation(0.0f), m_Drag(0.0f), m_AngularDrag(0.0f),
      m_ForceTarget(0), m_UseGlobalAngle(false)
{
}

// Lets data saved under the name m_ForceDirection load into m_ForceAngle.
void AreaEffector2D::InitializeClass() { RegisterAllowNameConversion("AreaEffector2D", "m_ForceDirection", "m_ForceAngle"); }

// Repeats the constructor's defaults, so a changed default has to be changed in both places.
void AreaEffector2D::Reset()
{
    Super::Reset();
    m_ForceAngle = 0.0f;
    m_ForceMagnitude = 10.0f;
    m_ForceVariation = m_Drag = m_AngularDrag = 0.0f;
    m_ForceTarget = 0;
    m_UseGlobalAngle = false;
}

// Applies the same limits as the setters to values that reached the fields by another way.
void AreaEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_ForceAngle = ClampEffectorAngle(m_ForceAngle);
    m_ForceMagnitude = ClampEffectorSigned(m_ForceMagnitude);
    m_ForceVariation = ClampEffectorSigned(m_ForceVariation);
    m_Drag = ClampEffectorPositive(m_Drag);
    m_AngularDrag = ClampEffectorPositive(m_AngularDrag);
    // Only 0 and 1 select a target; a larger byte falls back to 0, the centre of mass.
    if (m_ForceTarget > 1)
        m_ForceTarget = 0;
}

void AreaEffector2D::SetForceAngle(float degrees) { m_ForceAngle = ClampEffectorAngle(degrees); }
void AreaEffector2D::SetForceMagnitude(float magnitude) { m_ForceMagnitude = ClampEffectorSigned(magnitude); }
void AreaEffector2D::SetForceVariation(float variation) { m_ForceVariation = ClampEffectorSigned(variation); }
void AreaEffector2D::SetDrag(float drag) { m_Drag = ClampEffectorPositive(drag); }
void AreaEffector2D::SetAngularDrag(float drag) { m_AngularDrag = ClampEffectorPositive(drag); }

void AreaEffector2D::UpdateEffector(float dt)
{
    // Drawn once per update, so all bodies in this update feel the same strength. The draw happens
    // even with no contacts, which keeps the generator advancing by one per update.
    const float strength = m_ForceMagnitude + m_Random.GetFloat() * m_ForceVariation;
    // The force angle is relative to the object's rotation unless the global flag is set: with
    // m_ForceAngle 90 on an object turned by 90 degrees, the force points along 180 degrees.
    const float base = m_UseGlobalAngle || GetGameObjectPtr() == nullptr ? 0.0f : EffectorWorldAngle(GetGameObject());
    const float angle = m_ForceAngle * kEffectorDegToRad + base;
    const b2Vec2 force(std::cos(angle) * strength, std::sin(angle) * strength);
    // Must come before FindBodyRunEnd, which relies on records with the same other body lying next
    // to each other.
    SortContactsByBody();
    dynamic_array<EffectorContact>& contacts = GetContacts();
    for (size_t i = 0; i < contacts.size(); ++i)
    {
        const size_t end = FindBodyRunEnd(i);
        b2Body* body = contacts[i].otherBody;
        if (body != nullptr && body->GetType() == b2_dynamicBody)
        {
            b2Vec2 point = body->GetWorldCenter();
            // With target 0 the force acts at the centre of mass and causes no spin. Otherwise it
            // acts at the centre of the box around the body's colliders in this run, which can
            // also turn the body.
            if (m_ForceTarget != 0)
            {
                b2AABB joined;
                joined.lowerBound.SetZero();
                joined.upperBound.SetZero();
                for (size_t k = i; k <= end; ++k)
                {
                    b2AABB box;
                    contacts[k].otherFixture->GetShape()->ComputeAABB(&box, body->GetTransform(), contacts[k].otherChildIndex);
                    // The first box replaces the zero box instead of joining it; otherwise the
                    // world origin would be drawn into the result and shift its centre.
                    if (k == i)
                        joined = box;
                    else
                        joined.Combine(box);
                }
                point = joined.GetCenter();
            }
            // One push per run: a body touching with three colliders gets the same force as a body
            // touching with one.
            body->ApplyForce(force, point, true);
            ApplyBodyDrag(*body, m_Drag, m_AngularDrag, dt);
        }
        // Skips the rest of the run; the loop's own increment then moves to the next body.
        i = end;
    }
}

// --- BuoyancyEffector2D ---

BuoyancyEffector2D::BuoyancyEffector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Effector2D(label, mode), m_SurfaceLevel(0.0f), m_Density(2.0f), m_LinearDrag(5.0f), m_AngularDrag(5.0f), m_FlowAngle(0.0f),
      m_FlowMagnitude(0.0f), m_FlowVariation(0.0f)
{
}

void BuoyancyEffector2D::Reset()
{
    Super::Reset();
    m_SurfaceLevel = 0.0f;
    m_Density = 2.0f;
    m_LinearDrag = m_AngularDrag = 5.0f;
    m_FlowAngle = m_FlowMagnitude = m_FlowVariation = 0.0f;
}

void BuoyancyEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_SurfaceLevel = ClampEffectorSigned(m_SurfaceLevel);
    m_Density = ClampEffectorPositive(m_Density);
    m_LinearDrag = ClampEffectorPositive(m_LinearDrag);
    m_AngularDrag = ClampEffectorPositive(m_AngularDrag);
    m_FlowAngle = ClampEffectorAngle(m_FlowAngle);
    m_FlowMagnitude = ClampEffectorSigned(m_FlowMagnitude);
    m_FlowVariation = ClampEffectorSigned(m_FlowVariation);
}

void BuoyancyEffector2D::SetSurfaceLevel(float level) { m_SurfaceLevel = ClampEffectorSigned(level); }
void BuoyancyEffector2D::SetDensity(float density)
{
    // The new density changes the lift on bodies that may have come to rest and fallen asleep, so
    // they are woken to find their new level.
    m_Density = ClampEffectorPositive(density);
    WakeContactBodies();
}
void BuoyancyEffector2D::SetLinearDrag(float drag) { m_LinearDrag = ClampEffectorPositive(drag); }
void BuoyancyEffector2D::SetAngularDrag(float drag) { m_AngularDrag = ClampEffectorPositive(drag); }
void BuoyancyEffector2D::SetFlowAngle(float degrees) { m_FlowAngle = ClampEffectorAngle(degrees); }
void BuoyancyEffector2D::SetFlowMagnitude(float magnitude) { m_FlowMagnitude = ClampEffectorSigned(magnitude); }
void BuoyancyEffector2D::SetFlowVariation(float variation) { m_FlowVariation = ClampEffectorSigned(variation); }

// The surface level is a local height: it is scaled by the object's world y scale and offset by
// its world y position, while rotation is ignored, so the surface stays horizontal. Level 2 with
// scale 3 at height 1 gives 7. Without a game object or transform the level is used as it stands.
float BuoyancyEffector2D::GetSurfaceHeight() const
{
    if (GetGameObjectPtr() == nullptr || GetGameObject().QueryComponentTransform() == nullptr)
        return m_SurfaceLevel;
    Transform& transform = *GetGameObject().QueryComponentTransform();
    return m_SurfaceLevel * transform.GetWorldScaleLossy().y + transform.GetPosition().y;
}

// Returns the area of the fixture below the horizontal line y = surface and writes its world
// centroid. Circles and polygons are handled; other shapes return 0. The centroid is left
// unwritten when 0 is returned for a dry shape, so callers must look at the area first.
float BuoyancyEffector2D::SubmergedArea(const b2Fixture& fixture, float surface, b2Vec2& centroid)
{
    const b2Transform& xf = fixture.GetBody()->GetTransform();
    const b2Shape* shape = fixture.GetShape();
    if (shape->GetType() == b2Shape::e_circle)
    {
        const b2CircleShape& circle = *static_cast<const b2CircleShape*>(shape);
        const float r = circle.m_radius;
        const b2Vec2 p = b2Mul(xf, circle.m_p);
        // Height of the surface above the circle's centre: -r means just touching from above, r
        // means just covered.
        const float l = surface - p.y;
        // Fully dry. The FLT_MIN term also catches a zero radius at l = 0, before l / r would
        // divide zero by zero.
        if (l < FLT_MIN - r)
            return 0.0f;
        if (l > r)
        {
            centroid = p;
            return 3.1415927f * r * r;
        }
        // Circular segment formula. For r = 1 and l = 0, half the disc is under: the area is
        // 1.5708 and the centroid lies 0.4244 below the centre.
        const float r2 = r * r, l2 = l * l;
        const float area = r2 * (std::asin(l / r) + 1.5707964f) + l * std::sqrt(r2 - l2);
        const float d = -0.6666667f * std::pow(r2 - l2, 1.5f) / area;
        centroid = b2Vec2(p.x, p.y + d);
        return area;
    }
    if (shape->GetType() != b2Shape::e_polygon)
        return 0.0f;
    const b2PolygonShape& polygon = *static_cast<const b2PolygonShape*>(shape);
    const int n = polygon.m_count;
    const b2Vec2* v = polygon.m_vertices;
    // World up expressed in the body's local frame. The vertices can then be measured where they
    // are, without transforming each one.
    const b2Vec2 normal(xf.q.s, xf.q.c);
    const float offset = surface - xf.p.y;
    float depth[b2_maxPolygonVertices];
    bool under[b2_maxPolygonVertices];
    for (int i = 0; i < n; ++i)
    {
        // Height of the vertex above the surface; negative means submerged. A vertex within the
        // tolerance of the surface counts as dry, so an edge counted as crossing has two different
        // depths and the divisions below are never by zero.
        depth[i] = b2Dot(normal, v[i]) - offset;
        under[i] = depth[i] < -kEffectorEpsilon;
    }
    // Each index names the first vertex of an edge that crosses the surface: into goes from dry to
    // wet, out from wet to dry. A convex polygon has at most one of each.
    int into = -1, out = -1, crossings = 0;
    for (int i = 1; i < n; ++i)
    {
        if (under[i] && !under[i - 1])
        {
            into = i - 1;
            ++crossings;
        }
        else if (!under[i] && under[i - 1])
        {
            out = i - 1;
            ++crossings;
        }
    }
    // No change along the vertices means that they are all wet or all dry, so testing the last one
    // settles it. A fully wet polygon takes its area and centre from the fixture record instead of
    // clipping.
    if (crossings == 0)
    {
        if (!under[n - 1])
            return 0.0f;
        const FixtureRecord2D* record = GetFixtureRecord(&fixture);
        if (record == nullptr)
            return 0.0f;
        centroid = b2Mul(xf, record->massData.center);
        return record->area;
    }
    // The loop above does not look at the closing edge from vertex n - 1 to vertex 0. One crossing
    // found means the other lies there, so the index still unset becomes n - 1.
    if (crossings == 1)
    {
        if (into == -1)
            into = n - 1;
        else
            out = n - 1;
    }
    const int into2 = (into + 1) % n, out2 = (out + 1) % n;
    // Fraction along the edge at which the depth reaches zero. Depths 0.5 and -0.5 give 0.5, the
    // middle of the edge.
    const float inLambda = -depth[into] / (depth[into2] - depth[into]);
    const float outLambda = -depth[out] / (depth[out2] - depth[out]);
    const b2Vec2 entry = (1.0f - inLambda) * v[into] + inLambda * v[into2];
    const b2Vec2 exit = (1.0f - outLambda) * v[out] + outLambda * v[out2];
    float area = 0.0f;
    b2Vec2 sum(0.0f, 0.0f);
    b2Vec2 q2 = v[into2];
    int i = into2;
    // Fans triangles out from the entry point over the wet vertices and ends at the exit point,
    // weighting each triangle's centroid by its area. A unit square with its centre on the surface
    // gives two triangles of 0.25, so 0.5 in total.
    while (i != out2)
    {
        i = (i + 1) % n;
        const b2Vec2 q3 = i == out2 ? exit : v[i];
        const float a = 0.5f * b2Cross(q2 - entry, q3 - entry);
        area += a;
        sum += (a * 0.33333334f) * (entry + q2 + q3);
        q2 = q3;
    }
    // Guards the division by the area below.
    if (area == 0.0f)
        return 0.0f;
    centroid = b2Mul(xf, (1.0f / area) * sum);
    return area;
}

void BuoyancyEffector2D::UpdateEffector(float dt)
{
    const float flowStrength = m_FlowMagnitude + m_Random.GetFloat() * m_FlowVariation;
    const float flowAngle = m_FlowAngle * kEffectorDegToRad;
    const b2Vec2 flow(std::cos(flowAngle) * flowStrength, std::sin(flowAngle) * flowStrength);
    const float surface = GetSurfaceHeight();
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
    // The solver's sleep tolerances serve as thresholds here: a force or torque below them is not
    // applied, so it does not wake the body and a floating body can come to rest.
    const float linearTolerance = gPhysics2DSolver.linearSleepTolerance, angularTolerance = gPhysics2DSolver.angularSleepTolerance;
    // Works per record, not per body, since each fixture has its own submerged area; the forces of
    // a body's fixtures add up.
    for (EffectorContact& record : GetContacts())
    {
        b2Body* body = record.otherBody;
        if (body == nullptr || body->GetType() != b2_dynamicBody || record.otherFixture->IsSensor())
            continue;
        const FixtureRecord2D* fixtureRecord = GetFixtureRecord(record.otherFixture);
        Rigidbody2D* rigidbody = GetBodyRigidbody(body);
        // Fixtures without area are skipped, as are those of zero density when the rigidbody
        // derives its mass automatically.
        if (fixtureRecord == nullptr || fixtureRecord->area == 0.0f || rigidbody == nullptr ||
            (rigidbody->GetUseAutoMass() && fixtureRecord->density == 0.0f))
            continue;
        b2Vec2 centroid(0.0f, 0.0f);
        const float area = SubmergedArea(*record.otherFixture, surface, centroid);
        if (area < kEffectorEpsilon)
            continue;
        // Lift is the weight of the displaced fluid, under the body's own gravity scale. Area 0.5,
        // density 2 and gravity -9.81 give 9.81 upwards, which holds a body of mass 1.
        const float scale = rigidbody->GetGravityScale() * m_Density * area;
        const b2Vec2 buoyancy(-gravity.x * scale, -gravity.y * scale);
        // Velocity relative to the effector's body at the same point, so a moving effector drags
        // floating bodies along.
        const b2Vec2 relative = BodyPointVelocity(body, centroid) - BodyPointVelocity(record.effectorBody, centroid);
        // The cap of mass / dt limits this fixture's drag impulse to what would cancel the
        // relative motion in one step; a larger one would throw the body back. Mass 1 and dt 0.02
        // cap the factor at 50.
        const float linearK = std::min(area * m_LinearDrag, body->GetMass() / dt);
        const b2Vec2 force = buoyancy + area * flow - linearK * relative;
        if (force.LengthSquared() > linearTolerance * linearTolerance)
            body->ApplyForce(force, centroid, true);
        // The same cap for spin, with the inertia about the centre of mass in place of the mass.
        const float angularK = std::min(area * m_AngularDrag, CentreInertia(*body) / dt);
        const float torque = -angularK * body->GetAngularVelocity();
        if (torque * torque > angularTolerance * angularTolerance)
            body->ApplyTorque(torque, true);
    }
}

// --- PointEffector2D ---

PointEffector2D::PointEffector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Effector2D(label, mode), m_ForceMagnitude(-10.0f), m_ForceVariation(0.0f), m_DistanceScale(1.0f), m_Drag(0.0f), m_AngularDrag(0.0f),
      m_ForceSource(0), m_ForceTarget(0), m_ForceMode(0)
{
}

void PointEffector2D::Reset()
{
    Super::Reset();
    m_ForceMagnitude = -10.0f;
    m_ForceVariation = 0.0f;
    m_DistanceScale = 1.0f;
    m_Drag = m_AngularDrag = 0.0f;
    m_ForceSource = m_ForceTarget = m_ForceMode = 0;
}

void PointEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_ForceMagnitude = ClampEffectorSigned(m_ForceMagnitude);
    m_ForceVariation = ClampEffectorSigned(m_ForceVariation);
    // The scale has a small positive lower limit, unlike the other positive values, which may be
    // 0.
    m_DistanceScale = ClampEffectorValue(m_DistanceScale, 0.0001f, kEffectorMax);
    m_Drag = ClampEffectorPositive(m_Drag);
    m_AngularDrag = ClampEffectorPositive(m_AngularDrag);
    if (m_ForceSource > 1)
        m_ForceSource = 0;
    if (m_ForceTarget > 1)
        m_ForceTarget = 0;
    // An out-of-range mode falls back to 2, not to 0 as the source and target do.
    if (m_ForceMode > 2)
        m_ForceMode = 2;
}

void PointEffector2D::SetForceMagnitude(float magnitude) { m_ForceMagnitude = ClampEffectorSigned(magnitude); }
void PointEffector2D::SetForceVariation(float variation) { m_ForceVariation = ClampEffectorSigned(variation); }
void PointEffector2D::SetDistanceScale(float scale) { m_DistanceScale = ClampEffectorValue(scale, 0.0001f, kEffectorMax); }
void PointEffector2D::SetDrag(float drag) { m_Drag = ClampEffectorPositive(drag); }
void PointEffector2D::SetAngularDrag(float drag) { m_AngularDrag = ClampEffectorPositive(drag); }

void PointEffector2D::UpdateEffector(float dt)
{
    const float strength = m_ForceMagnitude + m_Random.GetFloat() * m_ForceVariation;
    SortContactsByBody();
    dynamic_array<EffectorContact>& contacts = GetContacts();
    b2Vec2 fixedSource(0.0f, 0.0f);
    // Source 0 uses one point for all bodies, taken from the first record. A moving effector body
    // gives its position; for a static or absent one the collider's own transform is used. If
    // neither is available the world origin remains.
    if (m_ForceSource == 0 && !contacts.empty())
    {
        const EffectorContact& first = contacts[0];
        if (first.effectorBody != nullptr && first.effectorBody->GetType() != b2_staticBody)
            fixedSource = first.effectorBody->GetPosition();
        else if (first.effectorCollider != nullptr && first.effectorCollider->GetGameObjectPtr() != nullptr &&
                 first.effectorCollider->GetGameObject().QueryComponentTransform() != nullptr)
        {
            const Vector3f p = first.effectorCollider->GetGameObject().QueryComponentTransform()->GetPosition();
            fixedSource = b2Vec2(p.x, p.y);
        }
    }
    for (size_t i = 0; i < contacts.size(); ++i)
    {
        const size_t end = FindBodyRunEnd(i);
        b2Body* body = contacts[i].otherBody;
        if (body == nullptr || body->GetType() != b2_dynamicBody)
        {
            i = end;
            continue;
        }
        // Forces and points are summed over the run and averaged below, so the number of touching
        // colliders does not multiply the push.
        b2Vec2 forceSum(0.0f, 0.0f), pointSum(0.0f, 0.0f);
        for (size_t k = i; k <= end; ++k)
        {
            const EffectorContact& record = contacts[k];
            const b2Vec2 source = m_ForceSource == 1 ? FixtureBoxCentre(*record.effectorFixture, record.effectorChildIndex) : fixedSource;
            const b2Vec2 target = m_ForceTarget == 0 ? body->GetWorldCenter() : FixtureBoxCentre(*record.otherFixture, record.otherChildIndex);
            pointSum += target;
            // Points away from the source, so a positive strength repels and a negative one, such
            // as the default -10, attracts.
            const b2Vec2 d = target - source;
            float distance = d.Length();
            b2Vec2 direction = d;
            // Source and target coincide: the nearly zero offset is kept as the direction, which
            // avoids dividing by zero and gives next to no force.
            if (distance < kEffectorEpsilon)
                distance = 0.0f;
            else
                direction = (1.0f / distance) * d;
            // Never below 1, so a body close to the source feels at most the full strength.
            // Distance 4 with scale 0.5 gives 2: strength -10 becomes -5 in the inverse linear
            // mode and -2.5 in the inverse squared mode.
            const float scaled = std::max(distance * m_DistanceScale, 1.0f);
            switch (m_ForceMode)
            {
                case kForceModeConstant: forceSum += strength * direction; break;
                case kForceModeInverseLinear: forceSum += (strength / scaled) * direction; break;
                case kForceModeInverseSquared: forceSum += (strength / (scaled * scaled)) * direction; break;
                default: forceSum += direction; break;
            }
        }
        const float count = float(end - i + 1);
        // With target 0 the averaged point is the centre of mass, so there is no spin; with
        // collider targets the push may act off centre.
        body->ApplyForce((1.0f / count) * forceSum, (1.0f / count) * pointSum, true);
        ApplyBodyDrag(*body, m_Drag, m_AngularDrag, dt);
        i = end;
    }
}

// --- SurfaceEffector2D ---

SurfaceEffector2D::SurfaceEffector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Effector2D(label, mode), m_Speed(1.0f), m_SpeedVariation(0.0f), m_ForceScale(0.1f), m_UseContactForce(false), m_UseFriction(true),
      m_UseBounce(true)
{
}

void SurfaceEffector2D::Reset()
{
    Super::Reset();
    m_Speed = 1.0f;
    m_SpeedVariation = 0.0f;
    m_ForceScale = 0.1f;
    m_UseContactForce = false;
    m_UseFriction = m_UseBounce = true;
}

void SurfaceEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Speed = ClampEffectorSigned(m_Speed);
    m_SpeedVariation = ClampEffectorSigned(m_SpeedVariation);
    m_ForceScale = ClampEffectorValue(m_ForceScale, 0.0f, 1.0f);
}

void SurfaceEffector2D::SetSpeed(float speed) { m_Speed = ClampEffectorSigned(speed); }
void SurfaceEffector2D::SetSpeedVariation(float variation) { m_SpeedVariation = ClampEffectorSigned(variation); }
void SurfaceEffector2D::SetForceScale(float scale) { m_ForceScale = ClampEffectorValue(scale, 0.0f, 1.0f); }

void SurfaceEffector2D::SetUseFriction(bool use)
{
    m_UseFriction = use;
    ApplyFrictionAndBounce();
}

void SurfaceEffector2D::SetUseBounce(bool use)
{
    m_UseBounce = use;
    ApplyFrictionAndBounce();
}

// A contact keeps its own mixed friction and restitution, so a changed flag has to be written into
// the contacts already recorded. Switching a flag back on mixes the values afresh from the
// fixtures, because the zero has overwritten the earlier result.
void SurfaceEffector2D::ApplyFrictionAndBounce()
{
    for (EffectorContact& record : GetContacts())
    {
        if (record.contact == nullptr)
            continue;
        const b2Fixture& a = *record.contact->GetFixtureA();
        const b2Fixture& b = *record.contact->GetFixtureB();
        record.contact->SetFriction(m_UseFriction ? b2MixFriction(a.GetFriction(), b.GetFriction()) : 0.0f);
        record.contact->SetRestitution(m_UseBounce ? b2MixRestitution(a.GetRestitution(), b.GetRestitution()) : 0.0f);
    }
}

void SurfaceEffector2D::OnBeginContact(EffectorContact& record)
{
    if (record.contact == nullptr)
        return;
    // Writes just the values that are switched off; the others keep what the contact already
    // holds.
    if (!m_UseFriction)
        record.contact->SetFriction(0.0f);
    if (!m_UseBounce)
        record.contact->SetRestitution(0.0f);
}

void SurfaceEffector2D::UpdateEffector(float)
{
    for (EffectorContact& record : GetContacts())
    {
        if (record.contact == nullptr)
            continue;
        b2WorldManifold manifold;
        const b2Vec2 normal = EffectorNormal(record, manifold);
        // Drawn for each contact, unlike the area and point effectors, which draw once per update.
        const float speed = m_Speed + m_Random.GetFloat() * m_SpeedVariation;
        b2Body* body = record.otherBody;
        if (body == nullptr)
            continue;
        // The normal turned clockwise by a quarter: for a body on top, normal (0, 1) gives (1, 0),
        // so a positive speed carries it to the right.
        const b2Vec2 tangent(normal.y, -normal.x);
        const float along = b2Dot(tangent, body->GetLinearVelocity());
        // Closes the fraction m_ForceScale of the gap to the target speed at each update, whatever
        // the step length. Speed 1, a resting body of mass 2 and scale 0.1 give an impulse of 0.2,
        // which adds 0.1 to the velocity.
        const b2Vec2 impulse = ((speed - along) * m_ForceScale * body->GetMass()) * tangent;
        // Pushing at the first contact point can also spin the body; pushing at the centre of mass
        // does not.
        const b2Vec2 point = m_UseContactForce ? manifold.points[0] : body->GetWorldCenter();
        if (body->GetType() == b2_dynamicBody)
            body->ApplyLinearImpulse(impulse, point, true);
    }
}

// --- PlatformEffector2D ---

PlatformEffector2D::PlatformEffector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Effector2D(label, mode), m_UseOneWay(true), m_UseOneWayGrouping(false), m_UseSideFriction(false), m_UseSideBounce(false),
      m_SurfaceArc(180.0f), m_SideArc(1.0f)
{
}

// Lets data saved under the first name of each pair load into the field named second.
void PlatformEffector2D::InitializeClass()
{
    RegisterAllowNameConversion("PlatformEffector2D", "m_OneWay", "m_UseOneWay");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideFriction", "m_UseSideFriction");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideBounce", "m_UseSideBounce");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideAngleVariance", "m_SideArc");
}

void PlatformEffector2D::Reset()
{
    Super::Reset();
    m_UseOneWay = true;
    m_UseOneWayGrouping = m_UseSideFriction = m_UseSideBounce = false;
    m_SurfaceArc = 180.0f;
    m_SideArc = 1.0f;
}

void PlatformEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_SurfaceArc = ClampEffectorValue(m_SurfaceArc, 0.0f, 360.0f);
    m_SideArc = ClampEffectorValue(m_SideArc, 0.0f, 180.0f);
}

// The platform's settings are read when a contact begins, so this setter and those below store the
// value first and then refresh the colliders, for contacts that were judged under the old setting.
void PlatformEffector2D::SetUseOneWay(bool use)
{
    m_UseOneWay = use;
    RefreshColliders();
}
void PlatformEffector2D::SetUseOneWayGrouping(bool use)
{
    m_UseOneWayGrouping = use;
    RefreshColliders();
}
void PlatformEffector2D::SetUseSideFriction(bool use)
{
    m_UseSideFriction = use;
    RefreshColliders();
}
void PlatformEffector2D::SetUseSideBounce(bool use)
{
    m_UseSideBounce = use;
    RefreshColliders();
}
void PlatformEffector2D::SetSurfaceArc(float degrees)
{
    m_SurfaceArc = ClampEffectorValue(degrees, 0.0f, 360.0f);
    RefreshColliders();
}
void PlatformEffector2D::SetSideArc(float degrees)
{
    m_SideArc = ClampEffectorValue(degrees, 0.0f, 180.0f);
    RefreshColliders();
}

void PlatformEffector2D::Disable(b2Contact& contact)
{
    // Box2D enables a contact again at its next update, so SetEnabled alone holds for one step.
    // The persistent mark outlasts that and is what OnBeginContact looks for.
    SetContactPersistentDisable(&contact, true);
    contact.SetEnabled(false);
}

void PlatformEffector2D::OnBeginContact(EffectorContact& record)
{
    if (record.contact == nullptr)
        return;
    b2Contact& contact = *record.contact;
    // With one-way off and both side options on, nothing here would alter the contact.
    if (!m_UseOneWay && m_UseSideFriction && m_UseSideBounce)
        return;
    // Grouping lets a body with several colliders pass as a whole: if this effector has already
    // disabled one of the body's contacts, the new one is disabled too. Marks set through another
    // effector's colliders do not count.
    if (m_UseOneWayGrouping && record.otherBody != nullptr)
    {
        for (b2ContactEdge* edge = record.otherBody->GetContactList(); edge != nullptr; edge = edge->next)
        {
            if (!IsContactPersistentDisabled(edge->contact))
                continue;
            Collider2D* a = GetFixtureCollider(edge->contact->GetFixtureA());
            Collider2D* b = GetFixtureCollider(edge->contact->GetFixtureB());
            if ((a != nullptr && a->GetUsedByEffector() && a->GetEffector() == this) ||
                (b != nullptr && b->GetUsedByEffector() && b->GetEffector() == this))
            {
                Disable(contact);
                break;
            }
        }
    }
    if (IsContactPersistentDisabled(&contact))
        return;
    // A zero arc leaves no solid surface. It needs its own test because the comparison below,
    // cos(0) = 1 > y, would still let a normal pointing exactly up collide.
    if (m_UseOneWay && m_SurfaceArc < kEffectorEpsilon)
    {
        Disable(contact);
        return;
    }
    b2WorldManifold manifold;
    const b2Vec2 n = EffectorNormal(record, manifold);
    const float theta = record.effectorCollider != nullptr && record.effectorCollider->GetGameObjectPtr() != nullptr
                            ? EffectorWorldAngle(record.effectorCollider->GetGameObject())
                            : 0.0f;
    const float c = std::cos(theta), s = std::sin(theta);
    // Turns the normal back by the object's rotation, so the arcs turn with the platform. On a
    // platform turned by 90 degrees, the world normal (-1, 0) becomes (0, 1), the platform's own
    // up.
    const float x = n.x * c + n.y * s;
    const float y = n.y * c - n.x * s;
    // The normal must lie within half the arc of local up. An arc of 90 needs y of at least 0.707,
    // so a normal with y = 0.5 disables the contact; an arc of 360 accepts all directions.
    if (m_UseOneWay && std::cos(m_SurfaceArc * 0.5f * kEffectorDegToRad) > y)
    {
        Disable(contact);
        return;
    }
    if (m_UseSideFriction && m_UseSideBounce)
        return;
    // The side arc is centred on the local left and right directions. The default of 1 degree
    // gives a limit of about 0.99996, so just nearly vertical sides count.
    const float side = std::cos(m_SideArc * 0.5f * kEffectorDegToRad);
    if (x < -side || x > side)
    {
        if (!m_UseSideFriction)
            contact.SetFriction(0.0f);
        if (!m_UseSideBounce)
            contact.SetRestitution(0.0f);
    }
    else
    {
        // A Box2D contact can begin touching again while its boxes still overlap, and may still
        // hold zeros from an earlier side hit. The mixed values are therefore put back when the
        // normal is not a side one.
        contact.SetFriction(b2MixFriction(contact.GetFixtureA()->GetFriction(), contact.GetFixtureB()->GetFriction()));
        contact.SetRestitution(b2MixRestitution(contact.GetFixtureA()->GetRestitution(), contact.GetFixtureB()->GetRestitution()));
    }
}
