/*
 * Keeps a Box2D world and the scene's transforms in step: a fixed step moves the bodies and writes
 * their poses out, and a per-frame pass smooths the shown poses between steps. One global record
 * ties the world to its contact table, filter, sensor pairs and manager, and must be created
 * before anything can step. The player loop enters through two hooks. Simulate fills the
 * interpolation records and their list, which Interpolate then reads. Both turn off transform
 * messages while they write, and contacts are reported last, when the poses are settled.
 */
#include "Physics2D/PhysicsManager2D.h"

#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Input/TimeManager.h"
#include "Math/Rotations.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/MessageHandler.h"
#include "Objects/Transform/Transform.h"
#include "Physics2D/Box2D/Box2DBridge.h"
#include "Physics2D/Box2D/SensorPairs2D.h"
#include "Physics2D/Collider2D.h"
#include "Physics2D/Effector2D.h"
#include "Physics2D/Joint2D.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/Rigidbody2D.h"

#include <cmath>
#include <cstring>

namespace
{
// Null means there is no world. The free accessors then answer null, and the manager's step and
// contact methods return early.
PhysicsWorld2D* gWorld = nullptr;

// The record takes the manager when it is made; a module set up after the settings class gives it
// on first use.
PhysicsManager2D* RecordManager()
{
    if (gWorld == nullptr)
        return nullptr;
    if (gWorld->manager == nullptr)
        gWorld->manager = static_cast<PhysicsManager2D*>(GetIPhysics2D());
    return gWorld->manager;
}

// A plain function, so that its address can sit in the player loop's callback table. Without a
// world or a manager the call does nothing.
void Physics2DSimulateHook()
{
    if (IPhysics2D* manager = RecordManager())
        manager->Simulate();
}

void Physics2DInterpolateHook()
{
    if (IPhysics2D* manager = RecordManager())
        manager->Interpolate();
}

// Shared by the first creation and the re-creation. Box2D stores the addresses of the listener and
// filter, which are members of the record, so the record must stay in place and outlive the world.
void CreateWorld(PhysicsWorld2D& record, const b2Vec2& gravity)
{
    record.world = QORVA_NEW(b2World, kMemPhysics2D)(gravity);
    record.world->SetContactListener(&record.contactPairs);
    record.world->SetContactFilter(&record.contactFilter);
    // A default b2BodyDef describes a static body at the origin. It is the one body an otherwise
    // empty world holds.
    b2BodyDef def;
    record.groundBody = record.world->CreateBody(&def);
}

// A value whose exponent bits are all set: infinite or not a number.
bool IsFinite(float v) { return std::isfinite(v); }

}  // namespace

float QuaternionToZAngle(const Quaternionf& q)
{
    const float z = q.w < 0.0f ? -q.z : q.z;
    const float w = q.w < 0.0f ? -q.w : q.w;
    return 2.0f * std::atan2(z, w);
}

// Finds the present twist and turns the rotation about the world z axis by the difference. With a
// twist of 30 degrees and a target of 90, the extra turn is 60 degrees, so half is 30 degrees.
// Multiplying from the left adds to the z twist and leaves the tilt alone.
Quaternionf ReplaceRotationTwistZ(const Quaternionf& rotation, float angle)
{
    Quaternionf q = rotation;
    if (q.w < 0.0f)
        q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
    const float twist = 2.0f * std::atan2(q.z, q.w);
    const float half = 0.5f * (angle - twist);
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)) * q;
}

PhysicsManager2D* GetPhysicsManager2D() { return RecordManager(); }
b2World* GetPhysics2DWorld() { return gWorld != nullptr ? gWorld->world : nullptr; }
b2Body* GetPhysics2DGroundBody() { return gWorld != nullptr ? gWorld->groundBody : nullptr; }
ContactPairTable2D* GetContactPairTable2D() { return gWorld != nullptr ? &gWorld->contactPairs : nullptr; }
SensorPairs2D* GetSensorPairs2D() { return gWorld != nullptr ? gWorld->sensorPairs : nullptr; }

// A second call does nothing while a world exists. The hooks are set last, so the player loop
// cannot reach a record that is only partly built.
void CreatePhysicsWorld2D()
{
    if (gWorld != nullptr)
        return;
    gWorld = QORVA_NEW(PhysicsWorld2D, kMemPhysics)();
    // This may still be null here, in which case RecordManager asks again on each use until it
    // gets a manager.
    gWorld->manager = static_cast<PhysicsManager2D*>(GetIPhysics2D());
    gWorld->sensorPairs = QORVA_NEW(SensorPairs2D, kMemPhysics)();
    CreateWorld(*gWorld, b2Vec2(0.0f, -9.81f));
    gPlayerLoopCallbacks.physics2DSimulate = Physics2DSimulateHook;
    gPlayerLoopCallbacks.physics2DInterpolation = Physics2DInterpolateHook;
}

void DestroyPhysicsWorld2D()
{
    if (gWorld == nullptr)
        return;
    // The hooks go first, so that no step can start on a world that is being taken down.
    gPlayerLoopCallbacks.physics2DSimulate = nullptr;
    gPlayerLoopCallbacks.physics2DInterpolation = nullptr;
    // The world is deleted before the record, since it points at the listener and filter inside
    // it, and destroying a body can call the listener.
    gWorld->world->DestroyBody(gWorld->groundBody);
    QORVA_DELETE(gWorld->world, kMemPhysics2D);
    gWorld->manager = nullptr;
    QORVA_DELETE(gWorld->sensorPairs, kMemPhysics);
    QORVA_DELETE(gWorld, kMemPhysics);
    gWorld = nullptr;
}

// Swaps an unused world for a fresh one while the record, manager and hooks stay. World and ground
// body pointers fetched earlier are dead after a swap, so callers should fetch them again through
// the accessors.
void RecreatePhysicsWorld2DIfEmpty()
{
    if (gWorld == nullptr)
        return;
    b2World& world = *gWorld->world;
    // The ground body counts as one, so a count of 2 or more means that something else lives here.
    // Fixtures or joints on the ground body also keep the world.
    if (world.GetBodyCount() > 1 || world.GetJointCount() != 0 || gWorld->groundBody->GetFixtureList() != nullptr ||
        gWorld->groundBody->GetJointList() != nullptr)
        return;
    world.DestroyBody(gWorld->groundBody);
    QORVA_DELETE(gWorld->world, kMemPhysics2D);
    gWorld->sensorPairs->Clear();
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
    CreateWorld(*gWorld, b2Vec2(gravity.x, gravity.y));
}

// The collider class list is taken once, here, so the collider classes must be registered before
// the manager is made. The interpolation list starts dirty, and the first step builds it.
PhysicsManager2D::PhysicsManager2D()
    : m_ColliderClassIDs(kMemPhysics), m_TransformSyncEnabled(true), m_InterpolationListDirty(true)
{
    PrepareContactPairMap(m_IgnoredPairs);
    Object::FindAllDerivedClasses(kClassIDCollider2D, m_ColliderClassIDs, true);
}

// The list nodes belong to the bodies, joints and effectors, so the lists are emptied and their
// elements are not deleted.
PhysicsManager2D::~PhysicsManager2D()
{
    for (List<Rigidbody2D>& list : m_DepthLists)
        list.Clear();
    m_InterpolationList.Clear();
    m_BreakableJoints.Clear();
    m_Effectors.Clear();
}

void PhysicsManager2D::AddEffector(Effector2D& effector)
{
    // Leaving the list first makes a repeated call harmless: the effector appears once, now at the
    // end.
    effector.GetManagerNode().RemoveFromList();
    m_Effectors.push_back(effector.GetManagerNode());
}

void PhysicsManager2D::RemoveEffector(Effector2D& effector) { effector.GetManagerNode().RemoveFromList(); }

void PhysicsManager2D::AddBreakableJoint(Joint2D& joint)
{
    // As with effectors, registering again moves the joint to the end and does not list it twice.
    joint.GetBreakableNode().RemoveFromList();
    m_BreakableJoints.push_back(joint.GetBreakableNode());
}

void PhysicsManager2D::RemoveBreakableJoint(Joint2D& joint) { joint.GetBreakableNode().RemoveFromList(); }

void PhysicsManager2D::AddRigidbody(Rigidbody2D& body)
{
    Transform* transform = body.GetGameObject().QueryComponentTransform();
    const int depth = transform != nullptr ? GetTransformDepth(*transform) : 0;
    // The last list takes every greater depth: depth 5 goes to list 5, while 63 and 70 both go to
    // list 63. Bodies in that last list follow the order of registration, whatever their depth.
    m_DepthLists[depth < kDepthListCount - 1 ? depth : kDepthListCount - 1].push_back(body.GetDepthNode());
    m_InterpolationListDirty = true;
}

void PhysicsManager2D::RemoveRigidbody(Rigidbody2D& body)
{
    body.GetDepthNode().RemoveFromList();
    // The record's node is taken out at once, without waiting for the rebuild, because Interpolate
    // may run before the next step and would still visit the body.
    body.GetInterpolationRecord().node.RemoveFromList();
    m_InterpolationListDirty = true;
}

// Switches the transform-changed message per class and not per object, so it affects every
// collider in the scene. Each switch-off needs a matching switch-on before the method that made it
// ends.
void PhysicsManager2D::SetColliderTransformMessages(bool enabled, bool alsoRigidbody)
{
    MessageHandler& handler = GameObject::GetMessageHandler();
    const int message = kTransformChanged.messageID;
    for (int classID : m_ColliderClassIDs)
        handler.SetMessageCallbackEnabled(message, classID, enabled);
    if (alsoRigidbody)
        handler.SetMessageCallbackEnabled(message, kClassIDRigidbody2D, enabled);
}

void PhysicsManager2D::Simulate()
{
    if (gWorld == nullptr)
        return;
    const float dt = GetTimeManager().GetFixedDeltaTime();
    // The poses from the last step must be saved before the world moves, as they are the start
    // points for the next blend.
    for (ListNode<Rigidbody2DInterpolation>* node = m_InterpolationList.First(); node != m_InterpolationList.End(); node = node->GetNext())
    {
        Rigidbody2DInterpolation& record = *node->GetData();
        if (!record.body->GetSimulated())
            continue;
        if (record.body->GetInterpolation() != Rigidbody2D::kInterpolateNone)
            record.KeepPreviousPose();
        else
            record.ResetPoses(false);
    }
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // Without settings the step still runs, with 8 velocity and 3 position passes.
    const int velocityIterations = settings != nullptr ? settings->GetVelocityIterations() : 8;
    const int positionIterations = settings != nullptr ? settings->GetPositionIterations() : 3;
    b2World& world = *gWorld->world;
    gWorld->sensorPairs->Update(world, gWorld->contactPairs, gWorld->contactFilter);
    // The joints bring their springs and limit states up to date for this step's poses.
    for (b2Joint* joint = world.GetJointList(); joint != nullptr; joint = joint->GetNext())
        if (Joint2D* owner = reinterpret_cast<Joint2D*>(joint->GetUserData().pointer))
            owner->PrepareStep();
    world.Step(dt, velocityIterations, positionIterations);

    // Writing poses back must not look like the game moving the colliders. Rigid body messages
    // stay on here, and the record's writing flag marks those changes as the manager's own.
    SetColliderTransformMessages(false, false);
    m_TransformSyncEnabled = false;
    if (m_InterpolationListDirty)
        m_InterpolationList.Clear();
    // Lists run from the shallowest depth down, so a parent is written before its children. Moving
    // a parent carries its children along, and each child's own write then puts it at its
    // simulated pose.
    for (List<Rigidbody2D>& list : m_DepthLists)
    {
        for (ListNode<Rigidbody2D>* node = list.First(); node != list.End(); node = node->GetNext())
        {
            Rigidbody2D& body = *node->GetData();
            if (!body.GetSimulated())
                continue;
            Rigidbody2DInterpolation& record = body.GetInterpolationRecord();
            // Done before the sleep test, so that a requested move also ends for a body that is
            // asleep or has no Box2D body.
            record.EndMovePosition();
            record.EndMoveRotation();
            // The rebuild also comes before the sleep test, so a sleeping body is listed and can
            // be blended once it wakes. The new list takes on the parents-first order of this
            // walk.
            if (m_InterpolationListDirty && body.GetInterpolation() != Rigidbody2D::kInterpolateNone)
                m_InterpolationList.push_back(record.node);
            b2Body* b = body.GetBody();
            if (b == nullptr || body.IsSleeping())
                continue;
            // One infinite or NaN coordinate would spread to the transform and its children. The
            // pose is reset first, and the lines below read the body's position again.
            if (!IsFinite(b->GetPosition().x) || !IsFinite(b->GetPosition().y) || !IsFinite(b->GetAngle()))
                body.ResetBodyPose();
            Transform* transform = body.GetGameObject().QueryComponentTransform();
            if (transform == nullptr)
                continue;
            Vector3f position;
            Quaternionf rotation;
            transform->GetPositionAndRotation(position, rotation);
            // The simulation knows only x, y and the angle about z. Depth and tilt are taken from
            // the transform and kept.
            const Vector3f newPosition(b->GetPosition().x, b->GetPosition().y, position.z);
            const Quaternionf newRotation = ReplaceRotationTwistZ(rotation, b->GetAngle());
            record.writing = true;
            transform->SetPositionAndRotation(newPosition, newRotation);
            // The current pose is the end point for later blending, and the written pose records
            // what the transform was last given.
            record.writtenPosition = record.currentPosition = newPosition;
            record.writtenRotation = record.currentRotation = newRotation;
            record.writing = false;
        }
    }
    // Cleared only after all lists are walked, because the flag is tested for each body on the
    // way.
    m_InterpolationListDirty = false;
    SetColliderTransformMessages(true, false);
    m_TransformSyncEnabled = true;

    // Effector work: their forces are taken by the next world step.
    for (ListNode<Effector2D>* node = m_Effectors.First(); node != m_Effectors.End(); node = node->GetNext())
        if (!node->GetData()->GetContacts().empty())
            node->GetData()->UpdateEffector(dt);

    // Break test: the next joint is taken before a joint breaks (and is destroyed).
    for (ListNode<Joint2D>* node = m_BreakableJoints.First(); node != m_BreakableJoints.End();)
    {
        ListNode<Joint2D>* next = node->GetNext();
        Joint2D::TestBreak(*node->GetData(), dt);
        node = next;
    }

    // Callbacks may ask for objects to be destroyed while the report is still using them, so
    // immediate destruction is held off. The earlier setting is put back, since a caller may
    // already have turned it on.
    const bool wasDisabled = GetDisableImmediateDestruction();
    SetDisableImmediateDestruction(true);
    gWorld->contactPairs.ReportContacts(settings != nullptr && settings->GetChangeStopsCallbacks());
    SetDisableImmediateDestruction(wasDisabled);
}

// Changes only what is shown: the transforms move, but the Box2D bodies and the stored step poses
// do not, so the next step starts from the simulated state.
void PhysicsManager2D::Interpolate()
{
    if (m_InterpolationList.empty())
        return;
    SetColliderTransformMessages(false, true);
    m_TransformSyncEnabled = false;
    TimeManager& time = GetTimeManager();
    // The time since the step, taken in double: both times grow with the game, and in single precision
    // their difference would lose a step's fraction after hours of play.
    const float sinceStep = (float)(time.GetCurTime() - time.GetFixedTime());
    const float fixedDt = time.GetFixedDeltaTime();
    for (ListNode<Rigidbody2DInterpolation>* node = m_InterpolationList.First(); node != m_InterpolationList.End(); node = node->GetNext())
    {
        Rigidbody2DInterpolation& record = *node->GetData();
        Rigidbody2D& body = *record.body;
        const int mode = body.GetInterpolation();
        // A record without a stored pose has nothing to blend from, so it waits for one.
        if (!body.GetSimulated() || !record.hasPose || (mode != Rigidbody2D::kInterpolate && mode != Rigidbody2D::kExtrapolate) ||
            body.IsSleeping())
            continue;
        Transform* transform = body.GetGameObject().QueryComponentTransform();
        if (transform == nullptr)
            continue;
        const float z = transform->GetPosition().z;
        Vector3f position;
        Quaternionf rotation;
        if (mode == Rigidbody2D::kInterpolate)
        {
            // The share of the step that has passed, held to 0..1. With a step of 0.02 and 0.005
            // passed, s is 0.25, giving a quarter of the current pose and three quarters of the
            // previous one. A step length of zero shows the current pose.
            float s = fixedDt > 0.0f ? sinceStep / fixedDt : 1.0f;
            s = s < 0.0f ? 0.0f : s > 1.0f ? 1.0f : s;
            position = Vector3f(s * record.currentPosition.x + (1.0f - s) * record.previousPosition.x,
                                s * record.currentPosition.y + (1.0f - s) * record.previousPosition.y, z);
            rotation = Slerp(record.previousRotation, record.currentRotation, s);
        }
        else
        {
            // Extrapolation runs ahead from the last pose and is not clamped. A velocity of 10
            // along x and 0.005 seconds give 0.05 units past the current position.
            const float e = sinceStep;
            const Vector2f v = body.GetVelocity();
            position = Vector3f(record.currentPosition.x + v.x * e, record.currentPosition.y + v.y * e, z);
            const float omega = body.GetAngularVelocity() * 0.017453292f;
            rotation = record.currentRotation;
            if (std::fabs(body.GetAngularVelocity()) > 1e-6f)
            {
                const float length = std::fabs(omega);
                Quaternionf step;
                if (length > 1e-5f)
                {
                    const float half = 0.5f * length * e;
                    step = Normalize(Quaternionf(0.0f, 0.0f, (omega / length) * std::sin(half), std::cos(half)));
                }
                rotation = step * record.currentRotation;
            }
        }
        record.writing = true;
        transform->SetPositionAndRotation(position, rotation);
        record.writtenPosition = position;
        record.writtenRotation = rotation;
        record.writing = false;
    }
    SetColliderTransformMessages(true, true);
    m_TransformSyncEnabled = true;
}

// The untyped pointer must be a ContactPairRecord2D, since the cast cannot check it.
MonoObject* PhysicsManager2D::CreateCollision2DObject(void* contactReport)
{
    if (contactReport == nullptr || gWorld == nullptr)
        return nullptr;
    return gWorld->contactPairs.CreateCollision2D(*static_cast<ContactPairRecord2D*>(contactReport));
}

void PhysicsManager2D::IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore)
{
    if (a == nullptr || b == nullptr || a == b)
        return;
    const ContactPair2D key = MakeContactPair2D(a, b);
    if (ignore)
    {
        // The presence of the key is what counts as ignored. The count of 1 is not looked at by
        // the lookups here.
        m_IgnoredPairs[key].contactCount = 1;
    }
    else
    {
        // Ending an ignore that was never set returns early and spares both colliders the
        // refilter.
        if (m_IgnoredPairs.find(key) == m_IgnoredPairs.end())
            return;
        m_IgnoredPairs.erase(key);
    }
    // Contacts that already exist were filtered under the old rule, so both colliders must be
    // tested again for the change to reach them.
    a->Refilter();
    b->Refilter();
}

bool PhysicsManager2D::GetIgnoreCollision(Collider2D* a, Collider2D* b) const
{
    if (a == nullptr || b == nullptr || a == b || m_IgnoredPairs.empty())
        return false;
    return m_IgnoredPairs.find(MakeContactPair2D(a, b)) != m_IgnoredPairs.end();
}

void PhysicsManager2D::RemoveIgnoredCollisions(Collider2D* collider)
{
    if (m_IgnoredPairs.empty())
        return;
    // Keys are gathered first and erased afterwards, because erasing from the map during the walk
    // could break the iterator.
    dynamic_array<ContactPair2D> doomed(kMemTempAlloc);
    for (const auto& entry : m_IgnoredPairs)
        if (entry.first.first == collider || entry.first.second == collider)
            doomed.push_back(entry.first);
    for (const ContactPair2D& key : doomed)
        m_IgnoredPairs.erase(key);
}

void PhysicsManager2D::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    if (settings == nullptr || gWorld == nullptr)
        return;
    settings->IgnoreLayerCollision(layer1, layer2, ignore);
    for (b2Body* body = gWorld->world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        Rigidbody2D* rigidbody = GetBodyRigidbody(body);
        if (body->GetType() == b2_staticBody || rigidbody == nullptr)
            continue;
        const int layer = rigidbody->GetGameObject().GetLayer();
        if (layer != layer1 && layer != layer2)
            continue;
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            fixture->Refilter();
    }
}

bool PhysicsManager2D::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings != nullptr && settings->GetIgnoreLayerCollision(layer1, layer2);
}

void PhysicsManager2D::SetLayerCollisionMask(int layer, uint32_t mask)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        settings->SetLayerCollisionMask(layer, mask);
}

uint32_t PhysicsManager2D::GetLayerCollisionMask(int layer) const
{
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // With no settings, all 32 bits are set, which agrees with GetIgnoreLayerCollision answering
    // false for every pair.
    return settings != nullptr ? settings->GetLayerCollisionMask(layer) : 0xFFFFFFFFu;
}

bool PhysicsManager2D::IsTouching(Collider2D* a, Collider2D* b) const
{
    if (a == nullptr || b == nullptr || a == b || gWorld == nullptr)
        return false;
    return gWorld->contactPairs.IsTouching(a, b);
}

bool PhysicsManager2D::IsTouchingLayers(Collider2D* collider, uint32_t layerMask) const
{
    return collider != nullptr && gWorld != nullptr && gWorld->contactPairs.IsTouchingLayers(collider, layerMask);
}

void PhysicsManager2D::InvalidateColliderContacts(Collider2D* collider, ContactPairState state)
{
    if (gWorld != nullptr)
        gWorld->contactPairs.InvalidateCollider(collider, state);
}

void PhysicsManager2D::RemoveColliderContacts(Collider2D* collider)
{
    if (gWorld != nullptr)
        gWorld->contactPairs.RemoveCollider(collider);
}

void PhysicsManager2D::RemoveRigidbodyContacts(Rigidbody2D* body)
{
    if (gWorld != nullptr)
        gWorld->contactPairs.RemoveRigidbody(body);
}
