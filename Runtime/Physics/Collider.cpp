/*
 * Gives a collider component its PhysX shape and keeps the two in step. A null m_Shape means the
 * collider has no presence in the simulation. CreateShape attaches the shape to the actor of the
 * nearest active Rigidbody at or above the object or, when there is none, to a static actor of its
 * own. The actor's userData, a body or null, later tells the two cases apart, and Cleanup relies
 * on it to undo either. The shape's filter words carry layer, report flags, mode bits and the
 * collider's address, from which IgnoresPair finds the sorted ignore lists.
 */
#include "Physics/Collider.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/GameObjectUtility.h"
#include "Math/Geometry/Intersection.h"
#include "Math/Rotations.h"
#include "Objects/Transform/Transform.h"
#include "Objects/Transform/TransformHierarchy.h"
#include "Physics/PhysicsModule.h"
#include "Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(Collider, "Collider", true, false)

namespace
{
// Bits of a GameObject's supported-message mask, as read by ContactReportFlagsFor.
const uint32_t kSupportsCollisionStay = 0x1;
const uint32_t kSupportsCollisionEnterExit = 0x2;
// Bits of word2 in the simulation filter data. A shape on a dynamic actor in mode 2 gets 2 + 4 + 8
// = 14, and 30 once collision detection is switched off.
const uint32_t kFilterStatic = 1, kFilterDynamic = 2, kFilterContinuous = 4, kFilterContinuousDynamic = 8, kFilterNoCollisions = 16;
const char* const kActorFailed = "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";

// Filter words are 32 bits wide, so a pointer needs two of them. Address 0x00007F1234567890 splits
// into low 0x34567890 and high 0x00007F12, which go to word1 and word3; word2 between them holds
// the mode bits.
void SplitAddress(const Collider* collider, uint32_t& low, uint32_t& high)
{
    const uint64_t address = reinterpret_cast<uintptr_t>(collider);
    low = static_cast<uint32_t>(address);
    high = static_cast<uint32_t>(address >> 32);
}

// The inverse of SplitAddress. word3 is widened before the shift, because shifting a 32-bit value
// by 32 is undefined. The pointer is raw, so the collider must still exist when this is used.
Collider* ColliderOf(const PxFilterData& data)
{
    const uint64_t address = (uint64_t)data.word1 | ((uint64_t)data.word3 << 32);
    return reinterpret_cast<Collider*>(static_cast<uintptr_t>(address));
}

bool IsFiniteMatrix(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.m_Data[i]))
            return false;
    return true;
}
}  // namespace

// Stay is tested first because its flags include those of enter and exit, so a mask with both bits
// gets the full set. A result of 0 asks for no touch or contact point reports.
uint32_t ContactReportFlagsFor(uint32_t supported)
{
    if (supported & kSupportsCollisionStay)
        return PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST |
               PxPairFlag::eNOTIFY_CONTACT_POINTS;
    if (supported & kSupportsCollisionEnterExit)
        return PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST | PxPairFlag::eNOTIFY_CONTACT_POINTS;
    return 0;
}

// The physics manager may not exist yet when a collider is constructed; the offset then comes from
// the constant.
Collider::Collider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Qorva::Component(label, mode), m_IsTrigger(false), m_Enabled(true), m_Shape(nullptr), m_IgnoredColliders(kMemPhysics),
      m_ContactOffset(GetPhysicsManagerPtr() != nullptr ? GetPhysicsManagerPtr()->GetDefaultContactOffset() : PhysicsManager::kDefaultContactOffset)
{
}

// Releases no shape. That is Cleanup's work, reached through Deactivate or MainThreadCleanup.
Collider::~Collider() {}

// The handlers are static functions that get the collider as a void pointer and cast it back. Only
// the transform message is registered with an int parameter, the change mask.
void Collider::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDCollider, kLayerChanged, &Collider::OnLayerChanged, 0);
    GameObject::RegisterMessageHandler(kClassIDCollider, kForceRecreateCollider, &Collider::OnForceRecreate, 0);
    GameObject::RegisterMessageHandler(kClassIDCollider, kTransformChanged, &Collider::OnTransformChanged, kMessageParameterInt);
}

// Replaces only the layer byte and keeps the report flags above it: word0 0x1C05 moved to layer 9
// becomes 0x1C09.
void Collider::OnLayerChanged(void* receiver, int, MessageData&)
{
    Collider& self = *static_cast<Collider*>(receiver);
    if (self.m_Shape == nullptr)
        return;
    uint32_t low, high;
    SplitAddress(&self, low, high);
    PxFilterData sim = self.m_Shape->getSimulationFilterData();
    sim.word0 = (sim.word0 & ~0xFFu) | ((uint32_t)self.GetGameObject().GetLayer() & 0xFF);
    sim.word1 = low;
    sim.word3 = high;
    // The query data gets the same word0 and address. Its word2 is left alone and so keeps the 0
    // that FinalizeShape wrote.
    PxFilterData query = self.m_Shape->getQueryFilterData();
    query.word0 = sim.word0;
    query.word1 = low;
    query.word3 = high;
    self.m_Shape->setSimulationFilterData(sim);
    self.m_Shape->setQueryFilterData(query);
}

// The test is active and enabled, not whether a shape exists, so unlike ReCreate this also reaches
// a collider that has none yet.
void Collider::OnForceRecreate(void* receiver, int, MessageData&)
{
    Collider& self = *static_cast<Collider*>(receiver);
    if (self.IsActive() && self.m_Enabled)
        self.Create(nullptr);
}

void Collider::OnTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<Collider*>(receiver)->TransformChanged(data.intValue);
}

// The walk starts at the collider's own object, and the nearest match wins. With body A on the
// parent and B on the grandparent the answer is A, or B when A is passed as ignore. An inactive
// object is passed over, but its parents are still searched.
Rigidbody* Collider::FindAttachedRigidbody(Rigidbody* ignore)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return nullptr;
    for (Transform* t = go->QueryComponentTransform(); t != nullptr; t = t->GetParent())
    {
        GameObject* owner = t->GetGameObjectPtr();
        if (owner == nullptr || !owner->IsActive())
            continue;
        Rigidbody* body = static_cast<Rigidbody*>(owner->QueryComponentExactTypeImplementation(kClassIDRigidbody));
        if (body != nullptr && body != ignore)
            return body;
    }
    return nullptr;
}

// Reports the body the shape is attached to now, which can differ from FindAttachedRigidbody just
// after a reparenting. Null means either no shape or a static actor.
Rigidbody* Collider::GetRigidbody()
{
    if (m_Shape == nullptr)
        return nullptr;
    return static_cast<Rigidbody*>(m_Shape->getActor()->userData);
}

// Starts from the shape's current flags so that unrelated ones survive. PhysX does not allow a
// shape to be simulation and trigger at once, so each branch clears one of the two flags. Scene
// queries stay on in both.
PxShapeFlags Collider::ShapeFlagsFor(bool trigger) const
{
    PxShapeFlags flags = m_Shape != nullptr ? m_Shape->getFlags() : PxShapeFlags(PxShapeFlag::eVISUALIZATION);
    if (trigger)
        return (flags & ~(PxU32)PxShapeFlag::eSIMULATION_SHAPE) | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE;
    flags = (flags & ~(PxU32)PxShapeFlag::eTRIGGER_SHAPE) | PxShapeFlag::eSCENE_QUERY_SHAPE;
    // Triangle meshes and height fields do not collide on a body the simulation moves.
    bool simulates = true;
    // The answer depends on the actor's kinematic flag at this moment, so the flags have to be
    // computed again when that flag changes. A mesh on a non-kinematic body loses simulation but
    // can still be hit by queries.
    if (m_Shape != nullptr)
    {
        const PxGeometryType::Enum type = m_Shape->getGeometryType();
        PxRigidActor* actor = m_Shape->getActor();
        if ((type == PxGeometryType::eTRIANGLEMESH || type == PxGeometryType::eHEIGHTFIELD) &&
            actor->getType() == PxActorType::eRIGID_DYNAMIC &&
            !(static_cast<PxRigidDynamic*>(actor)->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC))
            simulates = false;
    }
    return simulates ? (flags | PxShapeFlag::eSIMULATION_SHAPE) : (flags & ~(PxU32)PxShapeFlag::eSIMULATION_SHAPE);
}

// Packs the four words: the layer in the low byte of word0 with the report flags from bit 8 up,
// the address in word1 and word3, and the mode bits in word2.
PxFilterData Collider::SimulationFilterData(int collisionDetection, bool detectCollisions, uint32_t supported) const
{
    PxFilterData data;
    data.word0 = ((uint32_t)GetGameObject().GetLayer() & 0xFF) | (ContactReportFlagsFor(supported) << 8);
    SplitAddress(this, data.word1, data.word3);
    // The actor's type is read through m_Shape, so the shape must be assigned before this is
    // called; otherwise a body's collider would be marked static. Kinematic bodies count as
    // dynamic here.
    uint32_t word2 = m_Shape != nullptr && m_Shape->getActor()->getType() == PxActorType::eRIGID_DYNAMIC ? kFilterDynamic : kFilterStatic;
    if (collisionDetection == 1)
        word2 |= kFilterContinuous;
    else if (collisionDetection == 2)
        word2 |= kFilterContinuous | kFilterContinuousDynamic;
    if (!detectCollisions)
        word2 |= kFilterNoCollisions;
    data.word2 = word2;
    return data;
}

// Adds the shape to an actor the caller has prepared. On failure m_Shape stays null, which both
// branches of CreateShape test afterwards. The actor's userData must already be set, because it is
// read below as the Rigidbody.
void Collider::FinalizeShape(PxRigidActor& actor, const PxGeometry& geometry, int collisionDetection, bool detectCollisions)
{
    PxMaterial* material = GetMaterialKitObject();
    if (material == nullptr)
        material = GetKitDefaultMaterial();
    m_Shape = actor.createShape(geometry, *material,
                                PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION);
    if (m_Shape == nullptr)
        return;
    m_Shape->userData = this;
    // Flags are set a second time because ShapeFlagsFor needs the finished shape to see its
    // geometry and actor.
    m_Shape->setFlags(ShapeFlagsFor(m_IsTrigger));
    // Messages wanted by the body's object are added to those of the collider's own, so a script
    // on the body gets reports for a collider on a child object.
    uint32_t supported = GetGameObject().GetSupportedMessages();
    if (Rigidbody* body = static_cast<Rigidbody*>(actor.userData))
        supported |= body->GetGameObject().GetSupportedMessages();
    const PxFilterData sim = SimulationFilterData(collisionDetection, detectCollisions, supported);
    PxFilterData query = sim;
    query.word2 = 0;
    m_Shape->setSimulationFilterData(sim);
    m_Shape->setQueryFilterData(query);
    m_Shape->setContactOffset(m_ContactOffset);
    // PhysX requires the contact offset to be greater than the rest offset. With rest at 0, that
    // means any positive contact offset.
    m_Shape->setRestOffset(0.0f);
}

// Expresses the collider's pose in the body's space. For an unrotated body at (10,0,0) and a
// collider at (12,1,0), the result is (2,1,0), whatever the body's scale, since the inverse leaves
// scale out. On false, pose has not been written and the caller must not use it.
bool Collider::ComputeShapePoseOnBody(Rigidbody& body, PxTransform& pose)
{
    Transform* own = GetGameObject().QueryComponentTransform();
    Transform* bodyTransform = body.GetGameObject().QueryComponentTransform();
    Matrix4x4f shape, relative;
    GetShapeTransform(*own, shape);
    MultiplyMatrices4x4(bodyTransform->GetWorldToLocalMatrixNoScale(), shape, relative);
    if (!IsFiniteMatrix(relative))
    {
        const QorvaStr text = GetSceneHierarchyPathMessage(this) +
                              "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. ";
        DebugStringToFile(text.c_str(), 0, "", __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    Quaternionf rotation;
    MatrixToQuaternion(relative, rotation);
    // PhysX expects unit quaternions, and extraction from a matrix can leave a small length error,
    // so the rotation is normalized.
    pose = PxTransform(ToKit(relative.GetPosition()), ToKit(Normalize(rotation)));
    return true;
}

void Collider::CreateShape(const PxGeometry& geometry, Rigidbody* ignore)
{
    if (!IsPhysicsKitUp())
        return;
    Rigidbody* body = FindAttachedRigidbody(ignore);
    if (body != nullptr)
    {
        // The body's actor has to exist before a shape can be put on it, whichever of the two
        // components is set up first.
        body->Create(true);
        PxRigidDynamic* actor = body->GetActor();
        if (actor == nullptr)
        {
            DebugStringToFile(kActorFailed, 0, "", __LINE__, kLogModeError, GetInstanceID());
            return;
        }
        const int mode = body->GetCollisionDetectionMode();
        // Modes 1 and 2 both need continuous detection on the actor; the filter words below carry
        // the same mode for each shape.
        actor->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, mode == 1 || mode == 2);
        FinalizeShape(*actor, geometry, mode, body->GetDetectCollisions());
        if (m_Shape == nullptr)
            return;
        PxTransform pose;
        if (ComputeShapePoseOnBody(*body, pose))
            m_Shape->setLocalPose(pose);
        // Comes after the local pose is set, because the mass distribution depends on where the
        // shapes sit.
        body->UpdateMassDistribution();
        return;
    }
    PxRigidStatic* actor = GetPhysicsSDK()->createRigidStatic(PxTransform());
    if (actor == nullptr)
    {
        DebugStringToFile(kActorFailed, 0, "", __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    // Null marks the actor as static and owned by this one shape. FinalizeShape, GetRigidbody and
    // Cleanup all read it that way.
    actor->userData = nullptr;
    FinalizeShape(*actor, geometry, 0, true);
    if (m_Shape == nullptr)
    {
        // The actor is not in a scene yet and holds no shape, so nothing else would release it.
        actor->release();
        return;
    }
    // The pose is set before the actor joins the scene, so it enters at its proper place instead
    // of being moved there.
    SetStaticPose();
    GetMainScene()->addActor(*actor);
    // FinalizeShape has already written the report flags; what this adds is the promotion of
    // trigger pairs when the mask contains 0x200.
    SupportedMessagesDidChange((int)GetGameObject().GetSupportedMessages());
}

void Collider::Cleanup()
{
    if (m_Shape == nullptr)
        return;
    // Its trigger pairs go without exit messages.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->GetEvents().DropTriggerPairsOfCollider(*this);
    // A shut-down kit has released every actor and shape with itself.
    if (!IsPhysicsKitUp())
    {
        m_Shape = nullptr;
        return;
    }
    // The member is cleared before the shape is released, so it does not point at freed memory at
    // any moment.
    PxShape* shape = m_Shape;
    m_Shape = nullptr;
    PxRigidActor* actor = shape->getActor();
    // A body's actor is shared with other colliders, so only this shape is taken off. A static
    // actor has no other shape, and releasing it releases the shape as well.
    if (actor->userData != nullptr)
        actor->detachShape(*shape, true);
    else
        actor->release();
}

// Rebuilds only what exists, so a disabled or inactive collider is not brought to life by it.
// CreateIfNeeded covers the opposite case.
void Collider::ReCreate()
{
    if (m_Shape == nullptr)
        return;
    Cleanup();
    Create(nullptr);
}

void Collider::CreateIfNeeded()
{
    if (m_Shape == nullptr && IsActive() && m_Enabled)
        Create(nullptr);
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    // One sequence serves both directions: disabling removes the shape and CreateIfNeeded then
    // declines, while enabling finds nothing to remove and creates. m_Enabled must be stored
    // first, because CreateIfNeeded reads it.
    Cleanup();
    CreateIfNeeded();
}

void Collider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (IsActive() && m_Enabled)
    {
        // A shape that already exists has to be given the loaded values here; a new one picks them
        // up in FinalizeShape. The SupportsMaterial test avoids the error SetMaterial logs for
        // other types.
        if (m_Shape != nullptr)
        {
            if (SupportsMaterial())
                SetMaterial(m_Material);
            SetIsTrigger(m_IsTrigger);
        }
        CreateIfNeeded();
        UpdateBodyMass();
    }
    else
        Cleanup();
}

void Collider::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    Cleanup();
    // Ignore lists are mutual and hold raw pointers, so this collider is taken out of each
    // partner's list before its own is cleared. Ignored pairs therefore do not survive a
    // deactivation.
    for (Collider* other : m_IgnoredColliders)
    {
        dynamic_array<Collider*>& list = other->m_IgnoredColliders;
        dynamic_array<Collider*>::iterator it = std::lower_bound(list.begin(), list.end(), this);
        if (it != list.end() && *it == this)
            list.erase(it);
    }
    m_IgnoredColliders.clear();
}

// The value is stored even without a shape, and FinalizeShape applies it later.
void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    m_Shape->setFlags(ShapeFlagsFor(trigger));
    if (m_Shape->getActor()->userData != nullptr)
        UpdateBodyMass();
}

// Computes the flags again without changing the trigger setting, for example after the body's
// kinematic flag has changed.
void Collider::ApplyShapeFlags()
{
    if (m_Shape != nullptr)
        m_Shape->setFlags(ShapeFlagsFor(m_IsTrigger));
}

// Rebuilds only when a parent change leads to a different body. Moving the object to another
// parent under the same body keeps the shape.
void Collider::TransformChanged(int mask)
{
    if (m_Shape != nullptr && (mask & kChangeParent) && FindAttachedRigidbody(nullptr) != GetRigidbody())
        ReCreate();
}

void Collider::RefreshPrimitivePose(int mask)
{
    if (m_Shape == nullptr)
        return;
    if (mask & kChangeScale)
        ScaleChanged();
    PxRigidActor& actor = *m_Shape->getActor();
    if (Rigidbody* body = static_cast<Rigidbody*>(actor.userData))
    {
        PxTransform pose;
        if (ComputeShapePoseOnBody(*body, pose))
            SetShapeLocalPose(actor, pose);
        // A collider on the body's own object moves along with the body, so a plain move does not
        // shift the mass. The update runs for colliders on other objects, or when the mask has one
        // of these bits.
        if (&body->GetGameObject() != &GetGameObject() || (mask & 0x80000008u))
            body->UpdateMassDistribution();
    }
    else
        SetStaticPose();
}

void Collider::MainThreadCleanup()
{
    Cleanup();
    Super::MainThreadCleanup();
}

// Serves static actors only. On a body the flags combine two objects' masks, and this argument
// alone would overwrite that union.
void Collider::SupportedMessagesDidChange(int messages)
{
    if (m_Shape == nullptr || m_Shape->getActor()->userData != nullptr)
        return;
    // A script that handles OnTriggerStay: the collider's silent pairs get stay messages from now on.
    if (messages & 0x200)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->GetEvents().PromoteTriggerPairsOfCollider(*this);
    PxFilterData sim = m_Shape->getSimulationFilterData();
    // The mirror of OnLayerChanged: the layer byte stays and everything above it is replaced.
    sim.word0 = (sim.word0 & 0xFF) | (ContactReportFlagsFor((uint32_t)messages) << 8);
    m_Shape->setSimulationFilterData(sim);
}

PxMaterial* Collider::GetMaterialKitObject() const
{
    // A material not awoken yet (or whose kit material is gone) leaves the kit's default.
    PhysicMaterial* material = m_Material;
    return material != nullptr ? material->GetKitMaterial() : nullptr;
}

void Collider::SetMaterial(PPtr<PhysicMaterial> material)
{
    if (!SupportsMaterial())
        DebugStringToFile(Format("Setting the Material property is not supported for Colliders of type %s.", GetClassNameA()).c_str(), 0,
                          "", __LINE__, kLogModeError, GetInstanceID());
    m_Material = material;
    if (m_Shape == nullptr)
        return;
    // A shape needs an actual material, so clearing the property or assigning one without a kit
    // material falls back to the default.
    PxMaterial* kit = GetMaterialKitObject();
    if (kit == nullptr)
        kit = GetKitDefaultMaterial();
    m_Shape->setMaterials(&kit, 1);
}

void Collider::SetContactOffset(float value)
{
    if (m_Shape == nullptr)
        return;
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(value > 0.0f))
    {
        DebugStringToFile("Contact offset must be greater than zero", 0, "", __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    m_ContactOffset = value;
    m_Shape->setContactOffset(value);
}

// Changes one bit of the simulation data and leaves the query data alone, so scene queries are not
// affected.
void Collider::SetDetectCollisions(bool detect)
{
    if (m_Shape == nullptr)
        return;
    PxFilterData sim = m_Shape->getSimulationFilterData();
    sim.word2 = detect ? (sim.word2 & ~kFilterNoCollisions) : (sim.word2 | kFilterNoCollisions);
    m_Shape->setSimulationFilterData(sim);
}

void Collider::UpdateBodyMass()
{
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

// Scale is left out because a PhysX pose consists of rotation and position only.
void Collider::GetShapeTransform(Transform& transform, Matrix4x4f& matrix)
{
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    matrix.SetTR(position, rotation);
}

// A sleeping body would not react to its shape moving, so it is woken. PhysX allows wakeUp only on
// a non-kinematic actor in a scene, hence the tests.
void Collider::SetShapeLocalPose(PxRigidActor& actor, const PxTransform& pose)
{
    m_Shape->setLocalPose(pose);
    if (actor.getType() == PxActorType::eRIGID_DYNAMIC && actor.getScene() != nullptr &&
        !(static_cast<PxRigidDynamic&>(actor).getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC))
        static_cast<PxRigidDynamic&>(actor).wakeUp();
}

// Moves the whole actor, which is fine only because a static actor carries no shape but this one.
void Collider::SetStaticPose()
{
    if (m_Shape == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetGameObject().QueryComponentTransform()->GetPositionAndRotation(position, rotation);
    m_Shape->getActor()->setGlobalPose(PxTransform(ToKit(position), ToKit(rotation)), true);
}

// The center is in the object's local space and is scaled with it: center (0,1,0) on an unrotated
// object at (5,0,0) with scale 2 puts the actor at (5,2,0). The caller must know the actor is
// static; on a body's actor this would move the body.
void Collider::SetStaticActorPose(const Vector3f& center)
{
    if (m_Shape == nullptr)
        return;
    Transform& transform = *GetGameObject().QueryComponentTransform();
    m_Shape->getActor()->setGlobalPose(PxTransform(ToKit(transform.TransformPoint(center)), ToKit(transform.GetRotation())), true);
}

// Without a shape the result is a box of zero size at the object's position.
AABB Collider::GetBounds()
{
    if (m_Shape == nullptr)
        return AABB(GetGameObject().QueryComponentTransform()->GetPosition(), Vector3f::zero);
    const PxBounds3 bounds = m_Shape->getWorldBounds();
    return AABB(FromKit(bounds.getCenter()), FromKit(bounds.getExtents()));
}

// Measures to the bounding box and not to the shape's surface, so for a sphere the point can lie
// at a corner outside it.
void Collider::ClosestPointOnBounds(const Vector3f& position, Vector3f& point, float& sqrDistance)
{
    if (m_Shape == nullptr)
    {
        point = GetGameObject().QueryComponentTransform()->GetPosition();
        sqrDistance = SqrMagnitude(point - position);
        return;
    }
    CalculateClosestPoint(position, GetBounds(), point, sqrDistance);
}

// Tests this one shape directly, so layers, ignore lists and the trigger flag play no part. out is
// written only when the result is true.
bool Collider::Raycast(const Ray& ray, float maxDistance, RaycastHit& out) const
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return false;
    const Vector3f d = ray.direction;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The negated comparisons also refuse NaN. The direction is scaled to unit length below, so
    // maxDistance is a true distance: direction (0,0,2) with maxDistance 5 reaches 5 units, not
    // 10.
    if (!(length > 0) || !std::isfinite(length) || !(maxDistance >= 0))
        return false;
    // Order matters: the local pose is applied first, then the actor's, which takes the shape into
    // world space.
    const PxTransform pose = m_Shape->getActor()->getGlobalPose() * m_Shape->getLocalPose();
    PxRaycastHit hit;
    const float reach = std::isfinite(maxDistance) ? maxDistance : PX_MAX_F32;
    if (PxGeometryQuery::raycast(ToKit(ray.origin), ToKit(d * (1.0f / length)), m_Shape->getGeometry().any(), pose, reach,
                                 PxHitFlag::eDEFAULT | PxHitFlag::eUV, 1, &hit) == 0)
        return false;
    // The kit answers 0 for a ray that starts inside; that is no entry into the shape.
    if (!(hit.distance > 0))
        return false;
    out.point = FromKit(hit.position);
    out.normal = FromKit(hit.normal);
    // The kit's all-ones face index means no face and becomes -1.
    out.triangleIndex = hit.faceIndex == 0xFFFFFFFFu ? -1 : (int32_t)hit.faceIndex;
    out.distance = hit.distance;
    out.barycentricCoordinate = Vector2f(hit.u, hit.v);
    out.collider = const_cast<Collider*>(this);
    return true;
}

// The binary search depends on the list staying sorted by address, which IgnoreCollision ensures
// by inserting at the lower bound.
bool Collider::IsIgnoring(const Collider* other) const
{
    return std::binary_search(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), const_cast<Collider*>(other));
}

// An all-zero address means the shape carries no collider, and such a pair is not ignored. Asking
// only one side is enough because the lists are mutual.
bool Collider::IgnoresPair(const PxFilterData& a, const PxFilterData& b)
{
    if ((a.word1 == 0 && a.word3 == 0) || (b.word1 == 0 && b.word3 == 0))
        return false;
    return ColliderOf(a)->IsIgnoring(ColliderOf(b));
}

// Does nothing for a collider paired with itself or when the pair is already in the requested
// state.
void Collider::IgnoreCollision(Collider& a, Collider& b, bool ignore)
{
    if (&a == &b || a.IsIgnoring(&b) == ignore)
        return;
    // PhysX keeps its earlier filter decision for a pair that already overlaps, so both actors are
    // marked for filtering again. Colliders without a shape or scene have no such pairs.
    for (Collider* c : {&a, &b})
        if (c->m_Shape != nullptr && c->m_Shape->getActor()->getScene() != nullptr)
            c->m_Shape->getActor()->getScene()->resetFiltering(*c->m_Shape->getActor());
    // Both lists change together, which is what lets the other methods ask only one side.
    // lower_bound answers two questions at once: whether the entry is present, and where it
    // belongs if it is not.
    for (auto [self, other] : {std::pair<Collider*, Collider*>(&a, &b), std::pair<Collider*, Collider*>(&b, &a)})
    {
        dynamic_array<Collider*>& list = self->m_IgnoredColliders;
        dynamic_array<Collider*>::iterator it = std::lower_bound(list.begin(), list.end(), other);
        const bool present = it != list.end() && *it == other;
        if (ignore && !present)
            list.insert(it, other);
        else if (!ignore && present)
            list.erase(it);
    }
}
