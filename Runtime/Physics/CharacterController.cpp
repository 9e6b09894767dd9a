/*
 * Moves characters as upright capsules through the physics kit's controller manager, which they
 * share along with one hit report and one pair filter. Create turns a component's settings into a
 * controller, so the manager has to exist before it. Move sweeps that controller, delivers the
 * hits queued meanwhile as messages, and only then records the velocity and writes the position
 * back to the transform. SimpleMove and the animator handler add gravity and end in Move. Hit
 * handlers may remove the controller, so SendHits reports whether it survived.
 */
#include "Physics/CharacterController.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Input/TimeManager.h"
#include "Objects/Transform/Transform.h"
#include "Physics/PhysicsModule.h"
#include "Physics/PrimitiveColliderSupport.h"
#include "Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(CharacterController, "CharacterController", false, true)

namespace
{
// Floor for the world radius and cylinder height, so that zero scale does not produce an empty
// capsule.
const float kMinControllerSize = 1e-5f;
const float kDegreesToRadians = 3.14159265358979f / 180.0f;
const int kControllerHitDataType = 100003;
// Optional factory for the script object sent with a hit; while it is null the message carries
// only the record.
CreateControllerHitFunction gCreateControllerHit = nullptr;

// The frame's delta time and its inverse; 0 without a time manager (nothing then advances).
float FrameDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}
float FrameInverseDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetInvDeltaTime() : 0.0f;
}

// The collider's address is split over two words: word1 0x1000 and word3 0x7F join to
// 0x7F00001000. Each half is widened before use, as shifting a 32-bit value by 32 is undefined.
Collider* ColliderOfData(const PxFilterData& data)
{
    const uint64_t address = (uint64_t)data.word1 | ((uint64_t)data.word3 << 32);
    return reinterpret_cast<Collider*>(static_cast<uintptr_t>(address));
}

// Whether the layer rules and the ignored pairs let two shapes' filter data meet.
bool LayersAndPairMeet(const PxFilterData& a, const PxFilterData& b)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // The low byte of word0 is the layer. Without a physics manager the layer rules are skipped
    // and the ignored pairs alone decide.
    if (manager != nullptr && manager->GetIgnoreLayerCollision((int)(a.word0 & 0xFF), (int)(b.word0 & 0xFF)))
        return false;
    return !Collider::IgnoresPair(a, b);
}

// Records every shape or controller a move touches while the mover's game object takes the message.
class ControllerHitReport : public PxUserControllerHitReport
{
public:
    void onShapeHit(const PxControllerShapeHit& hit) override
    {
        Collider* touched = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
        Append(hit, touched);
    }
    void onControllerHit(const PxControllersHit& hit) override
    {
        Append(hit, hit.other != nullptr ? static_cast<CharacterController*>(hit.other->getUserData()) : nullptr);
    }
    // Filled while the kit is inside its move and emptied by SendHits afterwards, so message
    // handlers do not run in the middle of a sweep.
    dynamic_array<ControllerHitRecord> pending{kMemPhysics};

private:
    void Append(const PxControllerHit& hit, Collider* touched)
    {
        CharacterController* self = static_cast<CharacterController*>(hit.controller->getUserData());
        // Nothing is queued unless the mover's object handles the message, which spares SendHits
        // the work of building and sending it.
        if (self == nullptr || touched == nullptr || !self->GetGameObject().WillHandleMessage(kControllerColliderHit))
            return;
        ControllerHitRecord record;
        record.collider = touched;
        record.point = Vector3f((float)hit.worldPos.x, (float)hit.worldPos.y, (float)hit.worldPos.z);
        record.normal = FromKit(hit.worldNormal);
        record.moveDirection = FromKit(hit.dir);
        record.moveLength = hit.length;
        pending.push_back(record);
    }
};

// Decides whether two controllers obstruct each other; true keeps the pair. If either lacks its
// component or shape, the rules cannot be read and the pair is kept.
class ControllerPairFilter : public PxControllerFilterCallback
{
public:
    bool filter(const PxController& a, const PxController& b) override
    {
        CharacterController* first = static_cast<CharacterController*>(a.getUserData());
        CharacterController* second = static_cast<CharacterController*>(b.getUserData());
        if (first == nullptr || second == nullptr || first->GetShape() == nullptr || second->GetShape() == nullptr)
            return true;
        return LayersAndPairMeet(first->GetShape()->getQueryFilterData(), second->GetShape()->getQueryFilterData());
    }
};

// The move's pre-filter: never the own shape, the layer rules and ignored pairs, and nothing on the
// controller's own game object or below it.
class ControllerMoveFilter : public PxQueryFilterCallback
{
public:
    explicit ControllerMoveFilter(CharacterController& self) : m_Self(self) {}
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor*, PxHitFlags&) override
    {
        if (shape != nullptr && shape == m_Self.GetShape())
            return PxQueryHitType::eNONE;
        // With no shape on one side there is no filter data to compare, so the hit stands.
        if (shape == nullptr || m_Self.GetShape() == nullptr)
            return PxQueryHitType::eBLOCK;
        const PxFilterData theirs = shape->getQueryFilterData();
        if (!LayersAndPairMeet(m_Self.GetShape()->getQueryFilterData(), theirs))
            return PxQueryHitType::eNONE;
        Collider* other = ColliderOfData(theirs);
        Transform* own = m_Self.GetGameObject().QueryComponentTransform();
        // Climbs from the touched collider's own transform to the root. A collider on a grandchild
        // of the controller is recognised at the third comparison, one on the same object at the
        // first.
        if (other != nullptr && other->GetGameObjectPtr() != nullptr)
            for (Transform* t = other->GetGameObject().QueryComponentTransform(); t != nullptr; t = t->GetParent())
                if (t == own)
                    return PxQueryHitType::eNONE;
        return PxQueryHitType::eBLOCK;
    }
    // The interface demands this method, but Move requests only the pre-filter, so it takes no
    // part in the sweep.
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eBLOCK; }

private:
    CharacterController& m_Self;
};

PxControllerManager* gControllerManager = nullptr;
ControllerHitReport* gHitReport = nullptr;
ControllerPairFilter gPairFilter;

void LogFor(const char* message, Object& context, int mode) { DebugStringToFile(message, 0, "", __LINE__, mode, context.GetInstanceID()); }
}  // namespace

void CreateControllerManager()
{
    // Safe to call again while a manager exists, and does nothing until there is a main scene.
    if (gControllerManager != nullptr || GetMainScene() == nullptr)
        return;
    gControllerManager = PxCreateControllerManager(*GetMainScene());
    if (gHitReport == nullptr)
        gHitReport = QORVA_NEW(ControllerHitReport, kMemPhysics)();
}

// Works in a fixed order: components forget their controllers, the manager is released, then the
// hit report is deleted, since controllers hold a pointer to it. ForgetController only clears
// pointers, so the controller count stays the same during the loop.
void ReleaseControllerManager()
{
    if (gControllerManager != nullptr)
    {
        // Their components keep no pointer to the controllers released with the manager.
        for (PxU32 i = 0; i < gControllerManager->getNbControllers(); ++i)
            if (CharacterController* owner = static_cast<CharacterController*>(gControllerManager->getController(i)->getUserData()))
                owner->ForgetController();
        gControllerManager->release();
        gControllerManager = nullptr;
    }
    if (gHitReport != nullptr)
    {
        QORVA_DELETE(gHitReport, kMemPhysics);
        gHitReport = nullptr;
    }
}

// Components get no new controller from this; theirs stay null until their own Create runs again.
void RecreateControllerManager()
{
    ReleaseControllerManager();
    CreateControllerManager();
}

PxControllerManager* GetControllerManager() { return gControllerManager; }

CharacterController::CharacterController(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode), m_Height(2.0f), m_Radius(0.3f), m_SlopeLimit(45.0f), m_StepOffset(0.3f), m_SkinWidth(0.08f),
      m_MinMoveDistance(0.001f), m_Center(0, 0, 0), m_Controller(nullptr), m_ControllerShape(nullptr), m_DetectCollisions(true),
      m_EnableOverlapRecovery(true), m_IgnoreTransformChanged(false), m_VerticalSpeed(0), m_Velocity(0, 0, 0), m_LastSimpleSpeed(0, 0, 0),
      m_CollisionFlags(0), m_LastMoveTime(0)
{
}

CharacterController::~CharacterController() {}

void CharacterController::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDCharacterController, kAnimatorMoveBuiltin, &CharacterController::OnAnimatorMove, 0);
}

void CharacterController::Reset()
{
    Super::Reset();
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_SkinWidth = 0.08f;
    m_MinMoveDistance = 0.001f;
    m_Center = Vector3f::zero;
}

void CharacterController::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (CalculateLocalAABB(GetGameObject(), bounds))
    {
        // Both sizes are measured from the object's origin to the upper corner of the bounds. A
        // centre of (0, 0.5, 0) with extent (0.4, 1, 0.3) gives radius 0.4 and height 3.
        const Vector3f c = bounds.GetCenter(), e = bounds.GetExtent();
        SetRadius(std::max(c.x + e.x, c.z + e.z));
        SetHeight(2.0f * (c.y + e.y));
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
    }
}

void CharacterController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Create drops an existing controller first, so loading over a live component rebuilds it with
    // the loaded values.
    if (IsActive())
        Create(nullptr);
    Super::AwakeFromLoad(mode);
}

void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        LogFor("A Character Controller cannot be a trigger.", *this, kLogModeError);
    // The flag stays false whatever is asked; only a request for true is reported.
    m_IsTrigger = false;
}

// The kit's height is that of the cylinder between the caps. Height 2 and radius 0.3 at scale 1
// give 1.4; at scale (2, 1, 1) the radius becomes 0.6 and the cylinder 0.8.
void CharacterController::ComputeControllerSize(float& radius, float& height)
{
    const Vector3f s = GetGameObject().QueryComponentTransform()->GetWorldScaleLossy();
    const float h = std::max(std::fabs(s.y * m_Height), kMinControllerSize);
    const float r = m_Radius * std::max(std::fabs(s.x), std::fabs(s.z));
    radius = std::max(r, kMinControllerSize);
    height = std::max(h - 2.0f * r, kMinControllerSize);
}

// Builds a new controller from the stored settings at the transform's current position; the
// rigidbody argument is not used. Changing a setting that cannot be altered in place therefore
// means calling this again.
void CharacterController::Create(Rigidbody*)
{
    Transform& transform = *GetGameObject().QueryComponentTransform();
    const Vector3f centre = transform.TransformPoint(m_Center);
    PxCapsuleControllerDesc desc;
    desc.position = PxExtendedVec3(centre.x, centre.y, centre.z);
    desc.upDirection = PxVec3(0, 1, 0);
    // The kit takes the limit as a cosine: 45 degrees becomes about 0.707. The cosine of an angle
    // past 90 degrees is negative and is raised to 0.
    desc.slopeLimit = std::max(std::cos(m_SlopeLimit * kDegreesToRadians), 0.0f);
    desc.invisibleWallHeight = 0;
    desc.maxJumpHeight = 0;
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.density = 10.0f;
    desc.scaleCoeff = 0.8f;
    desc.volumeGrowth = 1.5f;
    // The pointer is handed over at creation, so the report has to outlive the controller.
    desc.reportCallback = gHitReport;
    desc.behaviorCallback = nullptr;
    desc.nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    desc.registerDeletionListener = true;
    desc.material = GetKitDefaultMaterial();
    desc.userData = this;
    ComputeControllerSize(desc.radius, desc.height);
    desc.climbingMode = PxCapsuleClimbingMode::eCONSTRAINED;

    // The old controller goes before the description is checked, so refused settings leave the
    // component without one.
    Cleanup();
    if (desc.isValid())
    {
        if (gControllerManager == nullptr)
            return;
        m_Controller = static_cast<PxCapsuleController*>(gControllerManager->createController(desc));
        if (m_Controller == nullptr)
            return;
        PxShape* shape = nullptr;
        m_Controller->getActor()->getShapes(&shape, 1);
        m_Shape = shape;
        m_ControllerShape = shape;
        if (shape == nullptr)
            return;
        // Lets onShapeHit get from a touched shape back to its component.
        shape->userData = this;
        // The simulation and query data differ only in word2. The filters above read the query
        // copy, for the mover and the shapes it meets alike.
        const PxFilterData sim = SimulationFilterData(0, m_DetectCollisions, GetGameObject().GetSupportedMessages());
        PxFilterData query = sim;
        query.word2 = 0;
        shape->setSimulationFilterData(sim);
        shape->setQueryFilterData(query);
        return;
    }

    // Why the description was refused.
    bool reported = false;
    if (m_SlopeLimit > 90.0f)
    {
        LogFor("Slope Limit must be smaller than 90 degrees.", *this, kLogModeError);
        reported = true;
    }
    if (m_SlopeLimit < 0.0f)
    {
        LogFor("Slope Limit should be positive or zero, clamping to zero.", *this, kLogModeWarning);
        reported = true;
    }
    if (m_SkinWidth <= 0.0f)
    {
        LogFor("Skin Width must be positive.", *this, kLogModeError);
        reported = true;
    }
    if (m_StepOffset <= 0.0f)
    {
        LogFor("Step Offset must be positive.", *this, kLogModeError);
        reported = true;
    }
    // The step may not exceed the capsule's full world height, both caps included: radius 0.3 and
    // cylinder 1.4 allow up to 2.
    if (m_StepOffset > 2.0f * desc.radius + desc.height)
    {
        LogFor(Format("Step Offset must be less or equal to %g + %g * 2", desc.height, desc.radius).c_str(), *this, kLogModeError);
        reported = true;
    }
    // A refusal that matches none of the checks still leaves a message in the log.
    if (!reported)
        LogFor("Uncaught error", *this, kLogModeError);
}

// Clears the pointers without releasing anything, for when the kit's object is already gone or
// about to go with its manager.
void CharacterController::ForgetController()
{
    m_Controller = nullptr;
    m_ControllerShape = nullptr;
    m_Shape = nullptr;
}

void CharacterController::Cleanup()
{
    if (m_Controller == nullptr)
        return;
    // Done while the shape pointer is still set, before ForgetController clears it.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->GetEvents().DropTriggerPairsOfCollider(*this);
    // Once the kit is down its objects must not be called, so only the pointers are cleared.
    if (IsPhysicsKitUp())
        m_Controller->release();
    ForgetController();
}

// Resizes the live controller in place, without the rebuild that Create does; with no controller
// the stored values wait for the next Create.
void CharacterController::ApplySize()
{
    if (m_Controller == nullptr)
        return;
    float radius, height;
    ComputeControllerSize(radius, height);
    m_Controller->setRadius(radius);
    m_Controller->setHeight(height);
}

void CharacterController::ScaleChanged() { ApplySize(); }

void CharacterController::TransformChanged(int mask)
{
    // Move sets the ignore flag while it writes its own result to the transform. Without it that
    // write would come back here, reposition the controller and wipe the vertical speed.
    if (m_Controller == nullptr || m_IgnoreTransformChanged)
        return;
    if (mask & 0x8)
        ApplySize();
    if (mask & 0x1)
    {
        const Vector3f centre = GetGameObject().QueryComponentTransform()->TransformPoint(m_Center);
        // A position set from outside is a jump, not a sweep: nothing is hit on the way and any
        // fall starts again from zero.
        m_Controller->setPosition(PxExtendedVec3(centre.x, centre.y, centre.z));
        m_VerticalSpeed = 0;
    }
}

AABB CharacterController::GetBounds()
{
    if (m_Controller == nullptr)
        return Collider::GetBounds();
    const float r = m_Controller->getRadius(), h = m_Controller->getHeight();
    // The capsule stays upright whatever the object's rotation, so no turning is needed. Radius
    // 0.3 and cylinder 1.4 give a vertical extent of 1.
    return AABB(GetGameObject().QueryComponentTransform()->TransformPoint(m_Center), Vector3f(r, r + h * 0.5f, r));
}

int CharacterController::Move(const Vector3f& motion)
{
    if (m_Controller == nullptr)
        return 0;
    const PxExtendedVec3 before = m_Controller->getPosition();
    // Drops the geometry the kit kept from earlier moves, so this sweep queries the scene as it is
    // now.
    m_Controller->invalidateCache();
    const PxFilterData data = m_Shape->getQueryFilterData();
    // The filters and the data they point to are locals, valid for this one call to the kit.
    ControllerMoveFilter moveFilter(*this);
    PxControllerFilters filters(&data, &moveFilter, &gPairFilter);
    // Without the pre-filter flag the kit would not call ControllerMoveFilter, and the sweep would
    // meet colliders on the character's own children.
    filters.mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const double now = manager != nullptr ? manager->GetSimulationTime() : 0.0;
    // The first move has no earlier time and passes 0, and so does a second move at the same
    // simulation time. Moves at 1.00 and 1.02 pass 0.02.
    const float elapsed = m_LastMoveTime > 0 ? (float)(now - m_LastMoveTime) : 0.0f;
    m_LastMoveTime = now;
    const uint32_t flags = m_Controller->move(ToKit(motion), m_MinMoveDistance, elapsed, filters);
    // A false result means the component or its controller is gone, so no member may be touched
    // from here on and only the local flags are returned.
    if (!SendHits())
        return (int)flags;
    m_CollisionFlags = flags;
    // Landing ends a fall, but an upward speed is kept.
    if ((flags & kCollidedBelow) && m_VerticalSpeed < 0)
        m_VerticalSpeed = 0;
    // Read after the handlers have run, so the displacement includes a move that one of them made.
    const PxExtendedVec3 after = m_Controller->getPosition();
    const float inverseDelta = FrameInverseDeltaTime();
    // This is the distance actually covered, not the one asked for: 0.1 units in a 0.02 second
    // frame is a speed of 5. Without a time manager it is 0.
    m_Velocity = Vector3f((float)(after.x - before.x), (float)(after.y - before.y), (float)(after.z - before.z)) * inverseDelta;
    m_IgnoreTransformChanged = true;
    // The controller's position is the capsule's centre, as Create set it, so the local centre is
    // passed along to place the transform.
    GetGameObject().QueryComponentTransform()->SetPositionWithLocalOffset(Vector3f((float)after.x, (float)after.y, (float)after.z), m_Center);
    m_IgnoreTransformChanged = false;
    return (int)flags;
}

bool CharacterController::SendHits()
{
    if (gHitReport == nullptr || gHitReport->pending.empty())
        return true;
    // A move started from a hit handler collects its own hits.
    dynamic_array<ControllerHitRecord> records(kMemPhysics);
    // The swap empties the shared queue before the first handler runs, so no record is delivered
    // twice.
    records.swap(gHitReport->pending);
    const int self = GetInstanceID();
    // The records hold plain collider pointers, so immediate destruction is held off for the loop.
    // The early exit is a break, so it too reaches the call that allows it again.
    SetDisableImmediateDestruction(true);
    bool alive = true;
    for (ControllerHitRecord& record : records)
    {
        MessageData data;
        data.type = kControllerHitDataType;
        data.pointer = &record;
        data.scriptObject = gCreateControllerHit != nullptr ? gCreateControllerHit(*this, record) : nullptr;
        GetGameObject().SendMessageAny(kControllerColliderHit, data);
        // Looked up by instance ID because a handler may have ended this component's life, and the
        // ID can be checked without touching it. A component that lost its controller ends the
        // loop as well.
        CharacterController* still = dynamic_cast<CharacterController*>(Object::IDToPointer(self));
        if (still == nullptr || still->m_Controller == nullptr)
        {
            alive = false;
            break;
        }
    }
    SetDisableImmediateDestruction(false);
    return alive;
}

void SetCreateManagedControllerHit(CreateControllerHitFunction create) { gCreateControllerHit = create; }

// Takes a speed in units per second and ignores its y, which comes from gravity instead. Returns
// whether the move touched ground.
bool CharacterController::SimpleMove(const Vector3f& speed)
{
    const float dt = FrameDeltaTime();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const float g = manager != nullptr ? manager->GetGravity().y : -9.81f;
    // Builds up from call to call. On the ground Move resets it, so at 0.02 seconds and -9.81 each
    // call starts with about -0.196, a push of some 0.004 units downwards that keeps finding the
    // floor.
    m_VerticalSpeed += dt * g;
    Vector3f motion;
    // The flags are those of the previous completed move. In the air the last horizontal speed
    // from the ground is kept, so the speed argument has no effect until landing.
    if (m_CollisionFlags & kCollidedBelow)
    {
        m_LastSimpleSpeed = Vector3f(speed.x, m_VerticalSpeed, speed.z);
        motion = m_LastSimpleSpeed;
    }
    else
        motion = Vector3f(m_LastSimpleSpeed.x, m_VerticalSpeed, m_LastSimpleSpeed.z);
    return (Move(motion * dt) & kCollidedBelow) != 0;
}

void CharacterController::OnAnimatorMove(void* receiver, int, MessageData& data)
{
    CharacterController& self = *static_cast<CharacterController*>(receiver);
    // A disabled component leaves didApply as it was and moves nothing.
    if (!self.GetEnabled())
        return;
    RootMotionData& motion = *static_cast<RootMotionData*>(data.pointer);
    const float dt = FrameDeltaTime();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const float g = manager != nullptr ? manager->GetGravity().y : -9.81f;
    self.m_VerticalSpeed += dt * g;
    const float w = std::clamp(motion.gravityWeight, 0.0f, 1.0f);
    const Vector3f d = motion.deltaPosition;
    // Blends the fall with the animation's own vertical step. With weight 0.25, a 0.02 second
    // frame, speed -5 and a step of 0.04, the result is -0.025 + 0.03 = 0.005.
    self.Move(Vector3f(d.x, dt * self.m_VerticalSpeed * w + (1.0f - w) * d.y, d.z));
    self.GetGameObject().QueryComponentTransform()->SetRotation(motion.targetRotation);
    motion.didApply = true;
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    ApplySize();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    ApplySize();
}

void CharacterController::SetSlopeLimit(float degrees)
{
    m_SlopeLimit = degrees;
    // The limit reaches the kit only through Create's description, so a live controller is
    // rebuilt.
    if (m_Controller != nullptr)
        Create(nullptr);
}

void CharacterController::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (m_Controller != nullptr)
        Create(nullptr);
}

void CharacterController::SetStepOffset(float offset)
{
    if (offset < 0.0f)
    {
        LogFor("Step offset can't be negative", *this, kLogModeError);
        offset = 0.0f;
    }
    // Compared with the unscaled height: at height 2 a request for 2.5 is logged and stored as 2.
    if (offset > m_Height)
    {
        LogFor("Step offset can't be greater than the height of the character controller", *this, kLogModeError);
        offset = m_Height;
    }
    m_StepOffset = offset;
    if (m_Controller != nullptr)
        m_Controller->setStepOffset(offset);
}

void CharacterController::SetSkinWidth(float width)
{
    if (width < 0.0f)
    {
        LogFor("Skin width can't be negative", *this, kLogModeError);
        width = 0.0f;
    }
    m_SkinWidth = width;
    if (m_Controller != nullptr)
        m_Controller->setContactOffset(width);
}

void CharacterController::SetDetectCollisions(bool detect)
{
    // Remembered even without a controller, since Create feeds it into the filter data of the next
    // one.
    m_DetectCollisions = detect;
    if (m_Controller != nullptr && m_Shape != nullptr)
        Collider::SetDetectCollisions(detect);
}

void CharacterController::SetEnableOverlapRecovery(bool enable)
{
    m_EnableOverlapRecovery = enable;
    // The switch belongs to the shared manager, so it applies to every controller there and the
    // last caller decides.
    if (gControllerManager != nullptr)
        gControllerManager->setOverlapRecoveryModule(enable);
}
