/*
 * Moves upright capsules through a scene by sweeps and keeps a kinematic actor at the place each
 * one reaches. A move runs the up, side and down passes of Collide, runs them again from a
 * recovered place when the capsule began inside something, and again without stepping when the
 * landing proves unwalkable. The passes collect touched shapes in the controller, and the report
 * callback hears of them once the new position is set. The filter pointers live for one move only,
 * so the sweep, probe and recovery helpers must be called from within it. The manager owns the
 * controllers and each controller owns its actor; both come from the foundation's allocator and
 * end through release, not delete.
 */
#include "Platform/PhysicsKit/CharacterKit.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// Placement new on memory from the foundation's callback, so the object must end in
// CharacterDelete and the foundation must already exist.
template<class T, class... Args>
T* CharacterNew(Args&&... args)
{
    void* memory = PxGetFoundation()->getAllocatorCallback().allocate(sizeof(T), "Controller", __FILE__, __LINE__);
    return new (memory) T(static_cast<Args&&>(args)...);
}

// Runs the destructor by hand before giving the memory back. Called with `this` at the end of the
// release methods, after which no member may be touched.
template<class T>
void CharacterDelete(T* object)
{
    object->~T();
    PxGetFoundation()->getAllocatorCallback().deallocate(object);
}

// The inflated capsule stops this far short of what it meets, so the next sweep starts clear of it.
const float kGap = 1e-3f;
// Bounds the slides of one side pass; displacement still left after the fourth hit is dropped.
const int kSideIterations = 4;
// Distinct shapes remembered per move; further ones still block but are not reported.
const int kMaxTouched = 32;
// Several rounds, because a push out of one shape can lead into another, as in a corner.
const int kRecoveryIterations = 4;
// Overlaps taken per round; shapes that did not fit can turn up in the next round, which queries
// again.
const int kRecoveryTouches = 8;
// Added to each push so that rounding does not leave the capsule still touching.
const float kRecoveryMargin = 1e-5f;
// The probe that finds the face under a touched edge starts this high above the contact.
const float kProbeHeight = 0.05f;

// Turns the kit capsule's X axis onto the up direction (a unit vector): the shortest arc,
// (0, -up.z, up.y, 1 + up.x) normalised, with 1 + up.x found as (up.y² + up.z²) / (1 - up.x) where up
// leans towards -X (free of the cancellation); exactly along -X the half turn about Z.
PxQuat RotationXTo(const PxVec3& up)
{
    const double side = double(up.y) * up.y + double(up.z) * up.z;
    if (side == 0)
        return up.x < 0 ? PxQuat(0, 0, 1, 0) : PxQuat(0, 0, 0, 1);
    // For up = (0, 1, 0): side = 1, w = 1, m = √2, giving (0, 0, 0.707, 0.707), a quarter turn
    // about Z that takes X to Y.
    const double w = up.x >= 0 ? 1.0 + up.x : side / (1.0 - up.x);
    const double m = std::sqrt(side + w * w);
    return PxQuat(0.0f, float(-up.z / m), float(up.y / m), float(w / m));
}

// A vector without length gives PxVec3() instead of a division by zero; Collide checks for that
// with isZero before it slides.
PxVec3 Normalized(const PxVec3& v)
{
    const float m = v.magnitude();
    return m > 0 ? v * (1.0f / m) : PxVec3();
}

class KitControllerManager;

// The first touch of one shape during a move. `dir` is the direction of the sweep that met it;
// `length` is what the whole pass asked for, not the distance covered.
struct TouchedShape
{
    PxShape* shape;
    PxRigidActor* actor;
    PxVec3 position, normal, dir;
    float length;
};

// The position held here is the authority and the actor's pose follows it. Radius and height
// describe the bare capsule; the contact offset is added only for queries, so the actor's own
// shape stays uninflated.
class KitCapsuleController final : public PxCapsuleController
{
public:
    KitCapsuleController(KitControllerManager& manager, const PxCapsuleControllerDesc& desc, PxRigidDynamic& actor, PxShape& shape);
    void release() override;
    PxControllerShapeType::Enum getType() const override { return PxControllerShapeType::eCAPSULE; }
    PxControllerCollisionFlags move(const PxVec3& disp, float minDist, float elapsedTime, const PxControllerFilters& filters,
                                    const PxObstacleContext* obstacles) override;
    // A teleport: nothing is swept or filtered. If the new place lies inside a shape, the next
    // move pushes the capsule out, provided overlap recovery is on.
    bool setPosition(const PxExtendedVec3& position) override
    {
        m_Position = position;
        PlaceActor();
        return true;
    }
    const PxExtendedVec3& getPosition() const override { return m_Position; }
    PxRigidDynamic* getActor() const override { return &m_Actor; }
    void setStepOffset(float offset) override { m_StepOffset = offset; }
    float getStepOffset() const override { return m_StepOffset; }
    // Zero, negative and NaN offsets are ignored and the old one stays.
    void setContactOffset(float offset) override
    {
        if (offset > 0)
            m_ContactOffset = offset;
    }
    float getContactOffset() const override { return m_ContactOffset; }
    // Clamped at 0, so a surface whose normal points downwards can never pass as walkable by its
    // own normal.
    void setSlopeLimit(float cosine) override { m_SlopeLimit = std::max(cosine, 0.0f); }
    float getSlopeLimit() const override { return m_SlopeLimit; }
    PxVec3 getUpDirection() const override { return m_Up; }
    void invalidateCache() override { m_TouchedCount = 0; }
    PxControllerManager* getControllerManager() const override;
    float getElapsedTime() const override { return m_ElapsedTime; }
    // Written as !(radius > 0) so that NaN is refused too. The member is set before the shape
    // because Geometry reads it.
    bool setRadius(float radius) override
    {
        if (!(radius > 0))
            return false;
        m_Radius = radius;
        m_Shape.setGeometry(Geometry(0));
        return true;
    }
    float getRadius() const override { return m_Radius; }
    // The centre stays put, so the capsule grows at both ends: from height 1 to 2 the foot drops
    // by 0.5 and may enter the ground until the next move recovers it.
    bool setHeight(float height) override
    {
        if (!(height > 0))
            return false;
        m_Height = height;
        m_Shape.setGeometry(Geometry(0));
        return true;
    }
    float getHeight() const override { return m_Height; }
    PxCapsuleClimbingMode::Enum getClimbingMode() const override { return m_ClimbingMode; }

    PxShape& Shape() { return m_Shape; }

private:
    // The move's query filter: never the own shape nor a trigger, controllers only as the controller
    // filter allows, then the caller's pre-filter.
    class MoveFilter final : public PxQueryFilterCallback
    {
    public:
        MoveFilter(KitCapsuleController& self, const PxControllerFilters& filters) : m_Self(self), m_Filters(filters) {}
        PxQueryHitType::Enum preFilter(const PxFilterData& data, const PxShape* shape, const PxRigidActor* actor, PxHitFlags& flags) override;
        // QueryData requests only the pre-filter, so the decision is made there.
        PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eBLOCK; }
    private:
        KitCapsuleController& m_Self;
        const PxControllerFilters& m_Filters;
    };

    // Inflating the radius alone grows the capsule equally in all directions, since the segment
    // between the cap centres stays. Radius 0.3 and height 1.2 stand 1.8 tall; inflated by 0.1
    // they stand 2.0.
    PxCapsuleGeometry Geometry(float inflation) const { return PxCapsuleGeometry(m_Radius + inflation, m_Height * 0.5f); }
    PxVec3 Centre() const { return PxVec3((float)m_Position.x, (float)m_Position.y, (float)m_Position.z); }
    // Sets the pose outright instead of giving the kinematic actor a target to travel to.
    void PlaceActor() { m_Actor.setGlobalPose(PxTransform(Centre(), m_Rotation), false); }
    PxQueryFilterData QueryData() const;
    bool Sweep(const PxVec3& centre, const PxVec3& dir, float distance, PxSweepHit& hit);
    void Touch(const PxSweepHit& hit, const PxVec3& dir, float length);
    void Recover(PxVec3& centre);
    PxVec3 Collide(const PxVec3& start, const PxVec3& disp, float minDist, float step, PxControllerCollisionFlags& flags, bool& unwalkable);
    bool Walkable(const PxSweepHit& hit, const PxVec3& centre, float footStart, float step);
    void Report();

    KitControllerManager& m_Manager;
    PxRigidDynamic& m_Actor;
    PxShape& m_Shape;
    // The capsule's centre, not its foot. Stored in double, but Centre narrows it to float for
    // each query.
    PxExtendedVec3 m_Position;
    // Unit length and, like the rotation made from it, fixed at construction.
    PxVec3 m_Up;
    PxQuat m_Rotation;
    float m_SlopeLimit, m_ContactOffset, m_StepOffset, m_Radius, m_Height;
    float m_ElapsedTime = 0;
    PxCapsuleClimbingMode::Enum m_ClimbingMode;
    PxUserControllerHitReport* m_Report;
    // Points to a local of move, as m_Filters points to the caller's argument; both are cleared
    // before move returns.
    MoveFilter* m_Filter = nullptr;
    const PxControllerFilters* m_Filters = nullptr;
    TouchedShape m_Touched[kMaxTouched];
    int m_TouchedCount = 0;
    // The sweeps of the current pass, and whether its first one started inside a shape.
    int m_SweepCount = 0;
    bool m_StartedInside = false;
};

// Keeps raw pointers in an array that grows by doubling. The order of controllers is not stable:
// removing one moves the last into its slot.
class KitControllerManager final : public PxControllerManager
{
public:
    explicit KitControllerManager(PxScene& scene) : m_Scene(scene) {}
    // The controllers go first, because each one's release calls back into Remove.
    void release() override
    {
        purgeControllers();
        if (m_Controllers != nullptr)
            PxGetFoundation()->getAllocatorCallback().deallocate(m_Controllers);
        CharacterDelete(this);
    }
    PxScene& getScene() const override { return m_Scene; }
    PxU32 getNbControllers() const override { return m_Count; }
    PxController* getController(PxU32 index) override { return index < m_Count ? m_Controllers[index] : nullptr; }
    PxController* createController(const PxCapsuleControllerDesc& desc) override;
    // Ends because each release removes its controller from the array and lowers m_Count. Taking
    // the last one leaves the others in place.
    void purgeControllers() override
    {
        while (m_Count > 0)
            m_Controllers[m_Count - 1]->release();
    }
    void setOverlapRecoveryModule(bool enabled) override { m_OverlapRecovery = enabled; }
    bool getOverlapRecoveryModule() const override { return m_OverlapRecovery; }

    // Only forgets the controller; destroying it is left to its release. With three controllers,
    // removing index 0 puts the former index 2 there.
    void Remove(KitCapsuleController* controller)
    {
        for (PxU32 i = 0; i < m_Count; ++i)
            if (m_Controllers[i] == controller)
            {
                m_Controllers[i] = m_Controllers[--m_Count];
                return;
            }
    }
    // Null when the actor belongs to no controller of this manager; the filter and the report use
    // this to tell controllers from ordinary shapes.
    KitCapsuleController* FindByActor(const PxRigidActor* actor) const
    {
        for (PxU32 i = 0; i < m_Count; ++i)
            if (m_Controllers[i]->getActor() == actor)
                return m_Controllers[i];
        return nullptr;
    }

private:
    PxScene& m_Scene;
    KitCapsuleController** m_Controllers = nullptr;
    PxU32 m_Count = 0, m_Capacity = 0;
    bool m_OverlapRecovery = true;
};

// Expects a description that createController has already validated. The rotation is computed from
// the description as there, so actor and controller agree from the start.
KitCapsuleController::KitCapsuleController(KitControllerManager& manager, const PxCapsuleControllerDesc& desc, PxRigidDynamic& actor,
                                           PxShape& shape)
    : m_Manager(manager), m_Actor(actor), m_Shape(shape), m_Position(desc.position), m_Up(Normalized(desc.upDirection)),
      m_Rotation(RotationXTo(Normalized(desc.upDirection))), m_SlopeLimit(desc.slopeLimit), m_ContactOffset(desc.contactOffset),
      m_StepOffset(desc.stepOffset), m_Radius(desc.radius), m_Height(desc.height), m_ClimbingMode(desc.climbingMode),
      m_Report(desc.reportCallback)
{
    // Assigned in the body because it is a member of the base class.
    userData = desc.userData;
}

// Leaves the manager's array first, so no later lookup finds a dying controller, and frees its own
// memory last, since m_Actor is read through it.
void KitCapsuleController::release()
{
    m_Manager.Remove(this);
    m_Actor.release();
    CharacterDelete(this);
}

PxControllerManager* KitCapsuleController::getControllerManager() const { return &m_Manager; }

PxQueryHitType::Enum KitCapsuleController::MoveFilter::preFilter(const PxFilterData& data, const PxShape* shape, const PxRigidActor* actor,
                                                                 PxHitFlags& flags)
{
    // Triggers neither stop nor push a controller: the simulation reports its overlaps with them.
    if (shape == &m_Self.m_Shape || (shape != nullptr && (shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE)))
        return PxQueryHitType::eNONE;
    // Without a controller filter callback, other controllers block like any shape.
    if (KitCapsuleController* other = m_Self.m_Manager.FindByActor(actor))
        if (m_Filters.mCCTFilterCallback != nullptr && !m_Filters.mCCTFilterCallback->filter(m_Self, *other))
            return PxQueryHitType::eNONE;
    // The caller's callback can only exclude a shape: an answer of touch still ends as a block. It
    // is skipped when the caller's flags leave out ePREFILTER.
    if (m_Filters.mFilterCallback != nullptr && (m_Filters.mFilterFlags & PxQueryFlag::ePREFILTER))
        if (m_Filters.mFilterCallback->preFilter(data, shape, actor, flags) == PxQueryHitType::eNONE)
            return PxQueryHitType::eNONE;
    return PxQueryHitType::eBLOCK;
}

// Takes only the static and dynamic choice from the caller and always adds the pre-filter, without
// which MoveFilter would not run and the capsule would hit its own shape. Needs m_Filters, which
// is set only during a move.
PxQueryFilterData KitCapsuleController::QueryData() const
{
    const PxQueryFlags flags = (m_Filters->mFilterFlags & (PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC)) | PxQueryFlag::ePREFILTER;
    return PxQueryFilterData(m_Filters->mFilterData != nullptr ? *m_Filters->mFilterData : PxFilterData(), flags);
}

// Sweeps the gap further than asked, so that a surface just past the end is noticed as well. For a
// distance of 0.5 and a wall at 0.5005, the sweep covers 0.501 and the caller stops at 0.4995. On
// a miss `hit` is left as it was.
bool KitCapsuleController::Sweep(const PxVec3& centre, const PxVec3& dir, float distance, PxSweepHit& hit)
{
    PxSweepBuffer buffer;
    m_Actor.getScene()->sweep(Geometry(m_ContactOffset), PxTransform(centre, m_Rotation), dir, distance + kGap, buffer, PxHitFlag::eDEFAULT,
                              QueryData(), m_Filter);
    // Every shape the capsule starts inside is a candidate of any sweep from there, and meets it at 0.
    if (m_SweepCount++ == 0 && buffer.hasBlock && buffer.block.distance <= 0.0f)
        m_StartedInside = true;
    if (!buffer.hasBlock)
        return false;
    hit = buffer.block;
    return true;
}

// The first touch of a shape wins: one met by the side pass and then landed on is reported with
// the side pass's direction and normal.
void KitCapsuleController::Touch(const PxSweepHit& hit, const PxVec3& dir, float length)
{
    for (int i = 0; i < m_TouchedCount; ++i)
        if (m_Touched[i].shape == hit.shape)
            return;
    if (m_TouchedCount < kMaxTouched)
        m_Touched[m_TouchedCount++] = TouchedShape{hit.shape, hit.actor, hit.position, hit.normal, dir, length};
}

// Shifts `centre` in place and stops at the first round that pushes nothing, or after the last
// round even if some overlap remains.
void KitCapsuleController::Recover(PxVec3& centre)
{
    // Pushed out until the inflated capsule is the gap clear of everything: a capsule that merely
    // touches would meet that surface at distance 0 in every later sweep.
    const PxCapsuleGeometry inflated = Geometry(m_ContactOffset + kGap);
    PxQueryFilterData data = QueryData();
    // MoveFilter answers block, which would end the query at a single shape; with eNO_BLOCK the
    // hits come back as touches, several at once.
    data.flags |= PxQueryFlag::eNO_BLOCK;
    for (int iteration = 0; iteration < kRecoveryIterations; ++iteration)
    {
        PxOverlapHit touches[kRecoveryTouches];
        PxOverlapBuffer buffer(touches, kRecoveryTouches);
        m_Actor.getScene()->overlap(inflated, PxTransform(centre, m_Rotation), buffer, data, m_Filter);
        bool pushed = false;
        for (PxU32 i = 0; i < buffer.getNbTouches(); ++i)
        {
            const PxTransform pose = touches[i].actor->getGlobalPose() * touches[i].shape->getLocalPose();
            PxSweepHit depth;
            // A sweep of length 0 with eMTD returns the penetration as a negative distance and the
            // way out as the normal. It uses the centre as already shifted by earlier pushes of
            // this round, so one overlap is not corrected twice.
            if (PxGeometryQuery::sweep(m_Up, 0.0f, inflated, PxTransform(centre, m_Rotation), touches[i].shape->getGeometry().any(), pose, depth,
                                       PxHitFlag::eDEFAULT | PxHitFlag::eMTD) &&
                depth.distance < 0)
            {
                // A distance of -0.02 moves the centre by 0.02001 along the normal.
                centre += depth.normal * (kRecoveryMargin - depth.distance);
                pushed = true;
            }
        }
        if (!pushed)
            return;
    }
}

// Judges the landing of a step; `centre` is the capsule after the down pass, `footStart` the
// height of the inflated foot before the move. With a step of 0.5, a contact 0.6 above that foot
// fails whatever its slope.
bool KitCapsuleController::Walkable(const PxSweepHit& hit, const PxVec3& centre, float footStart, float step)
{
    // A touch higher above the foot's start than the step offset is a step too high to climb.
    if (hit.position.dot(m_Up) - footStart > step + kGap)
        return false;
    if (hit.normal.dot(m_Up) >= m_SlopeLimit)
        return true;
    // A sweep that meets an edge reports the direction from the edge: the face just beyond it (away
    // from the capsule's axis) decides.
    PxVec3 outward = hit.position - centre;
    // Level and only the gap long, just enough to leave the edge. For a contact straight below the
    // centre it vanishes and the probe goes down through the contact itself.
    outward = Normalized(outward - m_Up * outward.dot(m_Up)) * kGap;
    PxRaycastBuffer probe;
    // Runs from 0.05 above the contact to 0.05 below it. Finding no face there counts as not
    // walkable.
    m_Actor.getScene()->raycast(hit.position + outward + m_Up * kProbeHeight, -m_Up, 2 * kProbeHeight, probe, PxHitFlag::eDEFAULT, QueryData(),
                                m_Filter);
    return probe.hasBlock && probe.block.normal.dot(m_Up) >= m_SlopeLimit;
}

// Returns the end position without storing it. It adds to `flags` and the touch list and only ever
// sets `unwalkable`, so a caller that runs it again must clear all three first.
PxVec3 KitCapsuleController::Collide(const PxVec3& start, const PxVec3& disp, float minDist, float step, PxControllerCollisionFlags& flags,
                                     bool& unwalkable)
{
    const float vertical = disp.dot(m_Up);
    const PxVec3 side = disp - m_Up * vertical;
    const float sideLength = side.magnitude();
    // Only a sideways move is lifted, so standing still or jumping straight up gains no extra
    // height.
    const float lift = sideLength > minDist ? step : 0.0f;
    PxVec3 c = start;
    PxSweepHit hit;

    // Up: the asked rise and the step offset.
    const float rise = std::max(vertical, 0.0f);
    float stepLift = 0;
    if (rise + lift > 0)
    {
        float moved = rise + lift;
        if (Sweep(c, m_Up, moved, hit))
        {
            // The hit can be nearer than the gap; clamping at 0 keeps the capsule from moving
            // backwards.
            moved = std::max(hit.distance - kGap, 0.0f);
            // Recorded even when only the step's lift met the ceiling, while the UP flag needs a
            // rise the caller asked for.
            Touch(hit, m_Up, rise + lift);
            if (rise > 0)
                flags |= PxControllerCollisionFlag::eCOLLISION_UP;
        }
        c += m_Up * moved;
        // Only the height beyond the asked rise has to be undone later. With a rise of 0.2, a step
        // of 0.5 and room for 0.4, stepLift is 0.2; with room for 0.1 it is 0.
        stepLift = std::max(moved - rise, 0.0f);
    }

    // Side: collide and slide along what is met, kept level.
    if (sideLength > minDist)
    {
        PxVec3 remaining = side;
        for (int i = 0; i < kSideIterations; ++i)
        {
            const float length = remaining.magnitude();
            // The test for 0 covers a negative minDist, which would otherwise let the division
            // below run on a zero length.
            if (length <= minDist || length == 0)
                break;
            const PxVec3 dir = remaining * (1.0f / length);
            if (!Sweep(c, dir, length, hit))
            {
                c += remaining;
                break;
            }
            const float moved = std::max(hit.distance - kGap, 0.0f);
            c += dir * moved;
            Touch(hit, dir, sideLength);
            flags |= PxControllerCollisionFlag::eCOLLISION_SIDES;
            // The normal is flattened, so a slope acts as an upright wall here. Height is gained
            // through the step's lift and the landing, not by sliding up the face.
            const PxVec3 n = Normalized(hit.normal - m_Up * hit.normal.dot(m_Up));
            // A purely vertical normal gives no level direction to slide along, so the pass ends.
            if (n.isZero())
                break;
            remaining = dir * (length - moved);
            // Takes out the part that runs into the surface: (1, 0, 1) against the normal (-1, 0,
            // 0) leaves (0, 0, 1).
            remaining = remaining - n * remaining.dot(n);
            // Removes the vertical drift that rounding may have added.
            remaining = remaining - m_Up * remaining.dot(m_Up);
        }
    }

    // Down: back by the step's lift and the asked fall; landing tells whether the ground is walkable.
    const float fall = stepLift + std::max(-vertical, 0.0f);
    // With neither a lift nor an asked fall there is no down sweep, so the DOWN flag stays clear
    // even on the ground. A lift of 0.5 and an asked fall of 0.1 sweep 0.6.
    if (fall > 0)
    {
        if (Sweep(c, -m_Up, fall, hit))
        {
            c += m_Up * -std::max(hit.distance - kGap, 0.0f);
            Touch(hit, -m_Up, fall);
            flags |= PxControllerCollisionFlag::eCOLLISION_DOWN;
            const float footStart = start.dot(m_Up) - m_Height * 0.5f - m_Radius - m_ContactOffset;
            // Checked only when the step raised the capsule, so simply falling onto a steep slope
            // does not mark the move, and a run with step 0 cannot mark it again.
            if (stepLift > 0 && !Walkable(hit, c, footStart, step))
                unwalkable = true;
        }
        else
            c += m_Up * -fall;
    }
    return c;
}

// A displacement that is not finite, or an actor outside a scene, returns 0 with the position
// unchanged and no report.
PxControllerCollisionFlags KitCapsuleController::move(const PxVec3& disp, float minDist, float elapsedTime, const PxControllerFilters& filters,
                                                      const PxObstacleContext*)
{
    m_ElapsedTime = elapsedTime;
    m_TouchedCount = 0;
    if (!disp.isFinite() || m_Actor.getScene() == nullptr)
        return 0;
    MoveFilter filter(*this, filters);
    m_Filter = &filter;
    m_Filters = &filters;
    PxVec3 start = Centre();
    PxControllerCollisionFlags flags = 0;
    bool unwalkable = false;
    m_SweepCount = 0;
    m_StartedInside = false;
    PxVec3 end = Collide(start, disp, minDist, m_StepOffset, flags, unwalkable);
    // Overlap recovery only for a move that started inside something (its first sweep met a shape at
    // distance 0) or made no sweep that could tell; the move then runs again from the recovered place.
    // A controller left where its last move put it (the gap clear of what it met) skips the overlap
    // query and its depth computations.
    if (m_Manager.getOverlapRecoveryModule() && (m_StartedInside || m_SweepCount == 0))
    {
        // Touches and flags of the first run belong to a path that is discarded; kept, they would
        // be reported as part of the final move.
        m_TouchedCount = 0;
        flags = 0;
        unwalkable = false;
        // Changes `start` itself, so the climb check below measures from the recovered place and
        // does not take the push for a climb.
        Recover(start);
        end = Collide(start, disp, minDist, m_StepOffset, flags, unwalkable);
    }
    // A step that landed on ground too steep or too high, and climbed by it: moved again without stepping.
    if (unwalkable && (end - start).dot(m_Up) > disp.dot(m_Up) + kGap)
    {
        // For example, a displacement with a vertical part of -0.01 that ends 0.3 higher on a
        // steep face is redone with step 0, so the face blocks it like a wall.
        m_TouchedCount = 0;
        flags = 0;
        end = Collide(start, disp, minDist, 0.0f, flags, unwalkable);
    }
    m_Position = PxExtendedVec3(end.x, end.y, end.z);
    PlaceActor();
    m_Filter = nullptr;
    m_Filters = nullptr;
    // Comes last, so the callbacks see the controller at its new position.
    Report();
    return flags;
}

void KitCapsuleController::Report()
{
    if (m_Report == nullptr)
        return;
    // The list is copied and emptied before any callback runs, so a callback that moves this
    // controller again fills the list anew without disturbing this loop.
    const int count = m_TouchedCount;
    m_TouchedCount = 0;
    TouchedShape touched[kMaxTouched];
    std::copy(m_Touched, m_Touched + count, touched);
    for (int i = 0; i < count; ++i)
    {
        const TouchedShape& t = touched[i];
        PxControllerHit base;
        base.controller = this;
        base.worldPos = PxExtendedVec3(t.position.x, t.position.y, t.position.z);
        base.worldNormal = t.normal;
        base.dir = t.dir;
        base.length = t.length;
        if (KitCapsuleController* other = m_Manager.FindByActor(t.actor))
        {
            PxControllersHit hit;
            static_cast<PxControllerHit&>(hit) = base;
            hit.other = other;
            m_Report->onControllerHit(hit);
        }
        else
        {
            PxControllerShapeHit hit;
            // Assigns only the shared base part; fields of the derived hit that are not set here,
            // such as triangleIndex, keep their defaults.
            static_cast<PxControllerHit&>(hit) = base;
            hit.shape = t.shape;
            hit.actor = t.actor;
            m_Report->onShapeHit(hit);
        }
    }
}

// Returns null for an invalid description, when physics is absent, or when the actor or its shape
// cannot be made. Those exits come before the array and the scene are touched, so a failure leaves
// nothing behind.
PxController* KitControllerManager::createController(const PxCapsuleControllerDesc& desc)
{
    if (!desc.isValid() || PxGetPhysics() == nullptr)
        return nullptr;
    const PxVec3 centre((float)desc.position.x, (float)desc.position.y, (float)desc.position.z);
    PxRigidDynamic* actor = PxGetPhysics()->createRigidDynamic(PxTransform(centre, RotationXTo(Normalized(desc.upDirection))));
    if (actor == nullptr)
        return nullptr;
    // Kinematic, so gravity and contacts do not move the actor; its place comes from PlaceActor.
    actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    PxShape* shape = actor->createShape(PxCapsuleGeometry(desc.radius, desc.height * 0.5f), *desc.material,
                                        PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    if (shape == nullptr)
    {
        actor->release();
        return nullptr;
    }
    // Capacity goes 8, 16, 32 and so on. Only pointers are copied, so the controllers keep their
    // addresses.
    if (m_Count == m_Capacity)
    {
        const PxU32 capacity = m_Capacity == 0 ? 8 : m_Capacity * 2;
        void* memory = PxGetFoundation()->getAllocatorCallback().allocate(capacity * sizeof(KitCapsuleController*), "Controller", __FILE__, __LINE__);
        KitCapsuleController** grown = static_cast<KitCapsuleController**>(memory);
        std::copy(m_Controllers, m_Controllers + m_Count, grown);
        if (m_Controllers != nullptr)
            PxGetFoundation()->getAllocatorCallback().deallocate(m_Controllers);
        m_Controllers = grown;
        m_Capacity = capacity;
    }
    // Sweeps reach the scene through the actor, so move does nothing until the actor has been
    // added.
    m_Scene.addActor(*actor);
    KitCapsuleController* controller = CharacterNew<KitCapsuleController>(*this, desc, *actor, *shape);
    m_Controllers[m_Count++] = controller;
    return controller;
}
}  // namespace

// Null without a foundation, whose allocator supplies the memory. The caller ends the manager with
// release; the scene is held by reference and must outlive it.
PxControllerManager* PxCreateControllerManager(PxScene& scene)
{
    if (PxGetFoundation() == nullptr)
        return nullptr;
    return CharacterNew<KitControllerManager>(scene);
}
