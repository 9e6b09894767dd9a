/*
 * Turns the stored settings of the 2D joint components into live Box2D joints and keeps the two in
 * step. CreateJoint fills a Box2D definition from the fields and hands it to FinalizeCreateJoint;
 * from then on setters store the new value first and touch Box2D only when m_Joint is set, so
 * settings can change before a joint exists. What Box2D fixes at creation is changed by rebuilding
 * through ReCreate. Springs are stored as frequency and damping ratio, and PrepareStep turns them
 * into stiffness and damping from the bodies' masses. Angles are stored in degrees and cross into
 * Box2D as radians.
 */
#include "Physics2D/Joints2D.h"

#include "Objects/Transform/Transform.h"
#include "Physics2D/Box2D/JointSprings2D.h"
#include "Physics2D/PhysicsManager2D.h"

#include <algorithm>
#include <bit>
#include <cstdint>

IMPLEMENT_OBJECT_CLASS(DistanceJoint2D, "DistanceJoint2D", false, true)
IMPLEMENT_OBJECT_CLASS(SpringJoint2D, "SpringJoint2D", false, true)
IMPLEMENT_OBJECT_CLASS(HingeJoint2D, "HingeJoint2D", false, true)
IMPLEMENT_OBJECT_CLASS(SliderJoint2D, "SliderJoint2D", false, true)
IMPLEMENT_OBJECT_CLASS(WheelJoint2D, "WheelJoint2D", false, true)
IMPLEMENT_OBJECT_CLASS(FixedJoint2D, "FixedJoint2D", false, true)
IMPLEMENT_OBJECT_CLASS(FrictionJoint2D, "FrictionJoint2D", false, true)
IMPLEMENT_OBJECT_CLASS(TargetJoint2D, "TargetJoint2D", false, true)
IMPLEMENT_OBJECT_CLASS(RelativeJoint2D, "RelativeJoint2D", false, true)

namespace
{
// Bound on the magnitude of the clamped settings, so that forces, speeds, angles and lengths reach
// Box2D as limited numbers.
const float kMaxJointValue = 1000000.0f;
// Floor for rest lengths: a distance of 0 or a negative one becomes 0.005, so a distance or spring
// joint is not given a zero length.
const float kMinDistance = 0.005f;
// The bit pattern of a quiet NaN with a payload of its own, which ordinary arithmetic on settings
// is not expected to produce.
const uint32_t kMissingFieldBits = 0x7FC0BEEFu;

// The symmetric range also serves angles and limits, which may be negative like speeds; callers
// use it for those as well.
float ClampMotorSpeed(float v) { return ClampJointValue(v, -kMaxJointValue, kMaxJointValue); }
float ClampPositive(float v) { return ClampJointValue(v, 0.0f, kMaxJointValue); }
float ClampUnit(float v) { return ClampJointValue(v, 0.0f, 1.0f); }
float ClampDistance(float v) { return ClampJointValue(v, kMinDistance, kMaxJointValue); }
// Tests a single bit, so a mode that combines it with other flags matches too: 16 and 17 both
// pass, 1 does not.
bool IsAnimationAwake(AwakeFromLoadMode mode) { return ((int)mode & 16) != 0; }

// Takes an anchor from an object's local units to the body's, which carries no scale: (1, 2) on an
// object with world scale (2, 3) gives (2, 6). The z scale plays no part.
b2Vec2 ScaledXY(const Vector2f& v, GameObject* go)
{
    // Without an object or a transform there is no scale to apply, so the vector passes through as
    // it is.
    if (go == nullptr || go->QueryComponentTransform() == nullptr)
        return b2Vec2(v.x, v.y);
    const Vector3f s = go->QueryComponentTransform()->GetWorldScaleLossy();
    return b2Vec2(v.x * s.x, v.y * s.y);
}

// Rigid when the frequency is 0: the rest length is both the least and the most distance.
void SetDistanceRange(b2DistanceJoint& joint, float minimum, float maximum)
{
    // Box2D clamps each end against the other: move the end that makes room first.
    if (maximum >= joint.GetMaxLength())
    {
        // Growing: going from 2..2 to 5..5, the maximum must reach 5 first, or a minimum of 5
        // would be cut back to the old maximum of 2.
        joint.SetMaxLength(maximum);
        joint.SetMinLength(minimum);
    }
    else
    {
        // Shrinking: going from 5..5 to 2..2, the minimum must drop first, or a maximum of 2 would
        // be held up at the old minimum of 5.
        joint.SetMinLength(minimum);
        joint.SetMaxLength(maximum);
    }
}

// The reference angle a new revolute or prismatic joint is made with: the one its last joint had
// for the same bodies, else the bodies' present angle apart.
float ReferenceAngleFor(bool hasSaved, float saved, const b2Body* own, const b2Body* other)
{
    // Radians. With no saved angle, bodies at 0.2 and 0.5 give 0.3, so the joint starts at a joint
    // angle of 0 in the pose it was made in. A missing body gives 0.
    return hasSaved ? saved : own != nullptr && other != nullptr ? other->GetAngle() - own->GetAngle() : 0.0f;
}

// Before a revolute or prismatic joint is destroyed: its reference angle is kept for the joint made
// again for the same bodies, and forgotten when the connected body changes.
template<class KitJoint>
void SaveReferenceAngle(const KitJoint* joint, bool connectedBodyChanged, bool& hasSaved, float& saved)
{
    // With the same bodies but no live joint, neither branch runs: an angle saved by an earlier
    // destroy survives a second one.
    if (connectedBodyChanged)
        hasSaved = false;
    else if (joint != nullptr)
    {
        saved = joint->GetReferenceAngle();
        hasSaved = true;
    }
}

// A motor set on a revolute or prismatic joint: kept clamped and switched on, and handed to the
// live joint (its speed times speedScale; the most torque or force through setMaxForce).
template<class KitJoint>
void ApplyMotor(JointMotor2D& kept, bool& useMotor, const JointMotor2D& motor, KitJoint* joint, float speedScale,
                void (KitJoint::*setMaxForce)(float))
{
    // The kept motor may be the very object passed in, as the awake handlers do, so fields are
    // copied one by one and none is read after being overwritten with something else.
    kept.m_MotorSpeed = ClampMotorSpeed(motor.m_MotorSpeed);
    kept.m_MaximumMotorForce = ClampPositive(motor.m_MaximumMotorForce);
    // Setting a motor always switches it on. A caller that only wants to push the values again
    // must save the flag beforehand and restore it after.
    useMotor = true;
    if (joint == nullptr)
        return;
    joint->EnableMotor(true);
    // The kept speed stays in the component's own unit and only the copy for Box2D is scaled: a
    // hinge speed of 180 is handed over as about 3.14 radians per second, while a slider passes a
    // scale of 1.
    joint->SetMotorSpeed(kept.m_MotorSpeed * speedScale);
    (joint->*setMaxForce)(kept.m_MaximumMotorForce);
}
}  // namespace

// Carries the marker as a float, so it can sit in a float field in place of a value.
float JointFieldMissingMarker() { return std::bit_cast<float>(kMissingFieldBits); }
// Compares bits because a NaN is unequal to everything, itself included; a plain == would never
// match, and a general NaN test would also accept other NaNs.
bool IsJointFieldMissing(float v) { return std::bit_cast<uint32_t>(v) == kMissingFieldBits; }

// --- DistanceJoint2D ---

DistanceJoint2D::DistanceJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_Distance(1.0f), m_MaxDistanceOnly(false), m_AutoConfigureDistance(true)
{
}

// Restores the settings in the fields alone. The connected anchor flag is set after the base reset
// so that this value is the one that stays.
void DistanceJoint2D::Reset()
{
    Super::Reset();
    m_Distance = 1.0f;
    m_MaxDistanceOnly = false;
    m_AutoConfigureDistance = true;
    m_AutoConfigureConnectedAnchor = false;
}

// Clamps the field without touching a live joint; the setters are the route that does both.
void DistanceJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Distance = ClampDistance(m_Distance);
}

// With the animation bit set, the stored distance may have been changed behind the setter's back,
// so it is sent through SetDistance to be clamped and written to the live joint.
void DistanceJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (IsAnimationAwake(mode))
        SetDistance(m_Distance);
}

void DistanceJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2DistanceJointDef def;
    CalculateAnchors(def.localAnchorA, def.localAnchorB);
    // Needs the anchors computed just above. The measured distance replaces the stored one, and
    // anchors that coincide give 0.005 rather than 0. Once the joint has been configured while
    // playing, the stored distance is kept.
    if (m_AutoConfigureDistance && !m_ConfiguredWhilePlaying)
        m_Distance = ClampDistance(CalculateAnchorDistance(def.localAnchorA, def.localAnchorB));
    def.length = m_Distance;
    // A rope only holds the most distance; a rod holds it exactly.
    def.minLength = m_MaxDistanceOnly ? 0.0f : m_Distance;
    def.maxLength = m_Distance;
    // No spring: with zero stiffness the least and most lengths alone hold the bodies.
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    FinalizeCreateJoint(def);
}

void DistanceJoint2D::SetDistance(float distance)
{
    m_Distance = ClampDistance(distance);
    WriteDistance();
}

// Brings a live joint in line with m_Distance, which must already be clamped. With no joint it
// does nothing, as CreateJoint reads the field later.
void DistanceJoint2D::WriteDistance()
{
    if (m_Joint == nullptr)
        return;
    b2DistanceJoint& joint = *static_cast<b2DistanceJoint*>(m_Joint);
    // A rope keeps the least length of 0 it was created with, so only the far end moves.
    if (m_MaxDistanceOnly)
        joint.SetMaxLength(m_Distance);
    else
    {
        // The rest length and both ends of the range go together; for a rod all three are the same
        // number.
        joint.SetLength(m_Distance);
        SetDistanceRange(joint, m_Distance, m_Distance);
    }
}

// The least length is chosen in CreateJoint and WriteDistance leaves it alone for a rope, so
// switching between rod and rope rebuilds a live joint. Setting the same value again returns early
// and avoids that rebuild.
void DistanceJoint2D::SetMaxDistanceOnly(bool value)
{
    if (value == m_MaxDistanceOnly)
        return;
    m_MaxDistanceOnly = value;
    if (m_Joint != nullptr)
        ReCreate(false);
}

// --- SpringJoint2D ---

SpringJoint2D::SpringJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_Distance(1.0f), m_DampingRatio(0.0f), m_Frequency(1.0f), m_AutoConfigureDistance(true)
{
}

// The default frequency of 1 makes this a soft spring; a frequency of 0 would make it a rigid rod.
void SpringJoint2D::Reset()
{
    Super::Reset();
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
    m_AutoConfigureDistance = true;
    m_AutoConfigureConnectedAnchor = false;
}

void SpringJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Distance = ClampDistance(m_Distance);
    m_Frequency = ClampPositive(m_Frequency);
    m_DampingRatio = ClampUnit(m_DampingRatio);
}

// Clamps the three values together and writes once, where calling the three setters would write
// the live joint three times.
void SpringJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (IsAnimationAwake(mode))
    {
        m_Distance = ClampDistance(m_Distance);
        m_Frequency = ClampPositive(m_Frequency);
        m_DampingRatio = ClampUnit(m_DampingRatio);
        WriteSpring();
    }
}

void SpringJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2DistanceJointDef def;
    CalculateAnchors(def.localAnchorA, def.localAnchorB);
    // Same rule as for the distance joint: the measured length is taken over only while the joint
    // has not been configured during play.
    if (m_AutoConfigureDistance && !m_ConfiguredWhilePlaying)
        m_Distance = ClampDistance(CalculateAnchorDistance(def.localAnchorA, def.localAnchorB));
    def.length = m_Distance;
    // A spring must be free to stretch and shrink, so its range is 0 to b2_maxFloat. At frequency
    // 0 both ends equal the distance, and the joint is as stiff as a rod.
    def.minLength = m_Frequency > 0.0f ? 0.0f : m_Distance;
    def.maxLength = m_Frequency > 0.0f ? b2_maxFloat : m_Distance;
    // The stiffness follows in PrepareStep, from the bodies' masses.
    FinalizeCreateJoint(def);
}

// Box2D takes stiffness and damping, not frequency and ratio, and the conversion depends on the
// mass felt along the line between the anchors. That changes as bodies turn or change mass, so the
// values are worked out anew on each call.
void SpringJoint2D::PrepareStep()
{
    if (m_Joint == nullptr)
        return;
    b2DistanceJoint& joint = *static_cast<b2DistanceJoint*>(m_Joint);
    // At frequency 0 these zeros are written on purpose: they clear an earlier spring and leave
    // the fixed length range to hold the bodies.
    float stiffness = 0.0f, damping = 0.0f;
    if (m_Frequency > 0.0f)
    {
        const float mass = DistanceConstraintMass(*joint.GetBodyA(), *joint.GetBodyB(), joint.GetLocalAnchorA(), joint.GetLocalAnchorB());
        SpringToStiffness(mass, m_Frequency, m_DampingRatio, stiffness, damping);
    }
    joint.SetStiffness(stiffness);
    joint.SetDamping(damping);
}

// Shared by the setters because the settings depend on one another: crossing between frequency 0
// and a positive one changes the length range as well as the stiffness.
void SpringJoint2D::WriteSpring()
{
    if (m_Joint == nullptr)
        return;
    b2DistanceJoint& joint = *static_cast<b2DistanceJoint*>(m_Joint);
    joint.SetLength(m_Distance);
    if (m_Frequency > 0.0f)
        SetDistanceRange(joint, 0.0f, b2_maxFloat);
    else
        SetDistanceRange(joint, m_Distance, m_Distance);
    // Refreshes stiffness and damping at once, so the joint does not pair its new range with the
    // old spring.
    PrepareStep();
}

void SpringJoint2D::SetDistance(float distance)
{
    m_Distance = ClampDistance(distance);
    WriteSpring();
}

void SpringJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampUnit(ratio);
    WriteSpring();
}

void SpringJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampPositive(frequency);
    WriteSpring();
}

// --- HingeJoint2D ---

HingeJoint2D::HingeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_UseMotor(false), m_UseLimits(false), m_HasSavedReferenceAngle(false), m_SavedReferenceAngle(0.0f),
      m_LimitState(kJointLimitInactive)
{
}

void HingeJoint2D::Reset()
{
    Super::Reset();
    m_Motor = JointMotor2D();
    m_AngleLimits = JointAngleLimits2D();
    m_UseMotor = m_UseLimits = false;
}

// The limits are clamped one by one but not put in order; lower may stay above upper here, and the
// code that hands them to Box2D sorts them.
void HingeJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Motor.m_MotorSpeed = ClampMotorSpeed(m_Motor.m_MotorSpeed);
    m_Motor.m_MaximumMotorForce = ClampPositive(m_Motor.m_MaximumMotorForce);
    m_AngleLimits.m_LowerAngle = ClampMotorSpeed(m_AngleLimits.m_LowerAngle);
    m_AngleLimits.m_UpperAngle = ClampMotorSpeed(m_AngleLimits.m_UpperAngle);
}

void HingeJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!IsAnimationAwake(mode))
        return;
    // SetMotor and SetLimits both switch their feature on, so the flags are saved first and put
    // back last. Without this, an animated hinge with its motor off would wake with it running.
    const bool useMotor = m_UseMotor, useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_AngleLimits);
    SetUseMotor(useMotor);
    SetUseLimits(useLimits);
}

void HingeJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2RevoluteJointDef def;
    CalculateAnchors(def.localAnchorA, def.localAnchorB);
    // Using the saved angle keeps limits measured from the same zero after a rebuild. Taking the
    // present angle instead would make the current pose the new zero and shift the limits.
    def.referenceAngle = ReferenceAngleFor(m_HasSavedReferenceAngle, m_SavedReferenceAngle, GetOwnBody(), GetOtherBody());
    def.enableLimit = m_UseLimits;
    // Box2D needs the lower limit first. Stored limits of 30 and -45 degrees are passed as -45 and
    // 30, about -0.785 and 0.524 radians, while the fields keep the order they were given in.
    def.lowerAngle = std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kJointDegreesToRadians;
    def.upperAngle = std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kJointDegreesToRadians;
    def.enableMotor = m_UseMotor;
    def.motorSpeed = m_Motor.m_MotorSpeed * kJointDegreesToRadians;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    FinalizeCreateJoint(def);
}

// The angle is read from the live joint, so it has to be saved before the base class destroys it.
void HingeJoint2D::DestroyJoint(bool connectedBodyChanged)
{
    SaveReferenceAngle(Revolute(), connectedBodyChanged, m_HasSavedReferenceAngle, m_SavedReferenceAngle);
    Super::DestroyJoint(connectedBodyChanged);
}

// Records where the hinge stands against its limits, with b2_angularSlop as tolerance. The state
// is a snapshot: it changes only when this runs with a live joint, and otherwise keeps its last
// value.
void HingeJoint2D::PrepareStep()
{
    if (m_Joint == nullptr)
        return;
    b2RevoluteJoint& joint = *Revolute();
    m_LimitState = JointLimitState(joint.IsLimitEnabled(), joint.GetJointAngle(), joint.GetLowerLimit(), joint.GetUpperLimit(), b2_angularSlop);
}

void HingeJoint2D::SetUseMotor(bool value)
{
    m_UseMotor = value;
    if (m_Joint != nullptr)
        Revolute()->EnableMotor(value);
}

void HingeJoint2D::SetUseLimits(bool value)
{
    m_UseLimits = value;
    if (m_Joint != nullptr)
        Revolute()->EnableLimit(value);
}

// Speed is kept in degrees per second and reaches Box2D in radians per second; the motor force
// field is used as a torque here.
void HingeJoint2D::SetMotor(const JointMotor2D& motor)
{
    ApplyMotor(m_Motor, m_UseMotor, motor, Revolute(), kJointDegreesToRadians, &b2RevoluteJoint::SetMaxMotorTorque);
}

// Switches the limits on as a side effect, which AwakeFromLoad has to undo when they were off. The
// fields keep the caller's order and only the values for Box2D are sorted.
void HingeJoint2D::SetLimits(const JointAngleLimits2D& limits)
{
    m_AngleLimits.m_LowerAngle = ClampMotorSpeed(limits.m_LowerAngle);
    m_AngleLimits.m_UpperAngle = ClampMotorSpeed(limits.m_UpperAngle);
    m_UseLimits = true;
    if (m_Joint == nullptr)
        return;
    Revolute()->EnableLimit(true);
    Revolute()->SetLimits(std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kJointDegreesToRadians,
                          std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kJointDegreesToRadians);
}

// The readings below come from the live joint, in degrees, and are 0 while there is none.
float HingeJoint2D::GetReferenceAngle() const { return m_Joint != nullptr ? Revolute()->GetReferenceAngle() * kJointRadiansToDegrees : 0.0f; }
float HingeJoint2D::GetJointAngle() const { return m_Joint != nullptr ? Revolute()->GetJointAngle() * kJointRadiansToDegrees : 0.0f; }
float HingeJoint2D::GetJointSpeed() const { return m_Joint != nullptr ? Revolute()->GetJointSpeed() * kJointRadiansToDegrees : 0.0f; }
float HingeJoint2D::GetMotorTorque(float timeStep) const
{
    // Box2D wants the inverse time step: 0.02 seconds becomes 50. Steps under 0.0001 give 0, which
    // also keeps a zero step from being divided by.
    return m_Joint != nullptr && timeStep >= 0.0001f ? Revolute()->GetMotorTorque(1.0f / timeStep) : 0.0f;
}

// --- SliderJoint2D ---

SliderJoint2D::SliderJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_Angle(0.0f), m_UseMotor(false), m_UseLimits(false), m_AutoConfigureAngle(true),
      m_HasSavedReferenceAngle(false), m_SavedReferenceAngle(0.0f), m_LimitState(kJointLimitInactive)
{
}

void SliderJoint2D::Reset()
{
    Super::Reset();
    m_Angle = 0.0f;
    m_Motor = JointMotor2D();
    m_TranslationLimits = JointTranslationLimits2D();
    m_UseMotor = m_UseLimits = false;
    m_AutoConfigureAngle = true;
    m_AutoConfigureConnectedAnchor = false;
}

// Shared by CheckConsistency and SetLimits. Each value is clamped before the two limits are
// compared.
void SliderJoint2D::ClampSettings()
{
    m_Motor.m_MotorSpeed = ClampMotorSpeed(m_Motor.m_MotorSpeed);
    m_Motor.m_MaximumMotorForce = ClampPositive(m_Motor.m_MaximumMotorForce);
    m_TranslationLimits.m_LowerTranslation = ClampMotorSpeed(m_TranslationLimits.m_LowerTranslation);
    m_TranslationLimits.m_UpperTranslation = ClampMotorSpeed(m_TranslationLimits.m_UpperTranslation);
    // Reversed limits are not swapped as for the hinge: the upper one is raised to the lower, so 5
    // and 2 become 5 and 5 and the slider is held at one spot.
    if (m_TranslationLimits.m_LowerTranslation > m_TranslationLimits.m_UpperTranslation)
        m_TranslationLimits.m_UpperTranslation = m_TranslationLimits.m_LowerTranslation;
}

void SliderJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampSettings();
    m_Angle = ClampMotorSpeed(m_Angle);
    // Anchors that hold NaN or infinity fall back to the origin, since such numbers would spread
    // into the angle worked out in CreateJoint.
    if (!IsFiniteVector2(m_Anchor))
        m_Anchor = Vector2f(0.0f, 0.0f);
    if (!IsFiniteVector2(m_ConnectedAnchor))
        m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

void SliderJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!IsAnimationAwake(mode))
        return;
    // As for the hinge, the two setters below switch motor and limits on, so the stored flags are
    // put back afterwards.
    const bool useMotor = m_UseMotor, useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_TranslationLimits);
    SetUseMotor(useMotor);
    SetUseLimits(useLimits);
}

void SliderJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2PrismaticJointDef def;
    def.enableLimit = m_UseLimits;
    def.lowerTranslation = std::min(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    def.upperTranslation = std::max(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    def.enableMotor = m_UseMotor;
    def.maxMotorForce = m_Motor.m_MaximumMotorForce;
    // A slider's motor speed is linear, so it goes over without the degree conversion used for
    // hinges and wheels.
    def.motorSpeed = m_Motor.m_MotorSpeed;
    b2Body* own = GetOwnBody();
    b2Body* other = GetOtherBody();
    def.referenceAngle = ReferenceAngleFor(m_HasSavedReferenceAngle, m_SavedReferenceAngle, own, other);
    CalculateAnchors(def.localAnchorA, def.localAnchorB);
    // Must follow CalculateAnchors, whose results it reads. The slide angle is the world direction
    // from this body's anchor to the other's: from (0, 0) to (1, 1) gives 45 degrees. Anchors at
    // the same point give 0.
    if (m_AutoConfigureAngle && !m_ConfiguredWhilePlaying && own != nullptr && other != nullptr)
    {
        const b2Vec2 a = b2Mul(own->GetTransform(), def.localAnchorA);
        const b2Vec2 b = b2Mul(other->GetTransform(), def.localAnchorB);
        m_Angle = ClampMotorSpeed(std::atan2(b.y - a.y, b.x - a.x) * kJointRadiansToDegrees);
    }
    const float angle = m_Angle * kJointDegreesToRadians;
    // Cosine and sine of one angle form a unit vector, the form a prismatic axis has to have.
    def.localAxisA = b2Vec2(std::cos(angle), std::sin(angle));
    FinalizeCreateJoint(def);
}

// Saves the reference angle while the joint can still be read, so that a rebuild, such as the one
// SetAngle causes, keeps the bodies' locked relative angle.
void SliderJoint2D::DestroyJoint(bool connectedBodyChanged)
{
    SaveReferenceAngle(Prismatic(), connectedBodyChanged, m_HasSavedReferenceAngle, m_SavedReferenceAngle);
    Super::DestroyJoint(connectedBodyChanged);
}

// Same snapshot as the hinge takes, but of a translation, so the tolerance is b2_linearSlop.
void SliderJoint2D::PrepareStep()
{
    if (m_Joint == nullptr)
        return;
    b2PrismaticJoint& joint = *Prismatic();
    m_LimitState =
        JointLimitState(joint.IsLimitEnabled(), joint.GetJointTranslation(), joint.GetLowerLimit(), joint.GetUpperLimit(), b2_linearSlop);
}

// Box2D has no setter for a prismatic joint's axis, so a new angle means building a live joint
// again.
void SliderJoint2D::SetAngle(float degrees)
{
    m_Angle = ClampMotorSpeed(degrees);
    if (m_Joint != nullptr)
        ReCreate(true);
}

void SliderJoint2D::SetUseMotor(bool value)
{
    m_UseMotor = value;
    if (m_Joint != nullptr)
        Prismatic()->EnableMotor(value);
}

void SliderJoint2D::SetUseLimits(bool value)
{
    m_UseLimits = value;
    if (m_Joint != nullptr)
        Prismatic()->EnableLimit(value);
}

void SliderJoint2D::SetMotor(const JointMotor2D& motor)
{
    ApplyMotor(m_Motor, m_UseMotor, motor, Prismatic(), 1.0f, &b2PrismaticJoint::SetMaxMotorForce);
}

// Stores first and then lets ClampSettings fix the range and order, so the values sent below are
// already lower first: limits of 3 and 1 arrive as 3 and 3. The limits are switched on as well.
void SliderJoint2D::SetLimits(const JointTranslationLimits2D& limits)
{
    m_TranslationLimits = limits;
    ClampSettings();
    m_UseLimits = true;
    if (m_Joint == nullptr)
        return;
    Prismatic()->EnableLimit(true);
    Prismatic()->SetLimits(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
}

float SliderJoint2D::GetReferenceAngle() const { return m_Joint != nullptr ? Prismatic()->GetReferenceAngle() * kJointRadiansToDegrees : 0.0f; }
float SliderJoint2D::GetJointTranslation() const { return m_Joint != nullptr ? Prismatic()->GetJointTranslation() : 0.0f; }
float SliderJoint2D::GetJointSpeed() const { return m_Joint != nullptr ? Prismatic()->GetJointSpeed() * kJointRadiansToDegrees : 0.0f; }
float SliderJoint2D::GetMotorForce(float timeStep) const
{
    return m_Joint != nullptr && timeStep >= 0.0001f ? Prismatic()->GetMotorForce(1.0f / timeStep) : 0.0f;
}

// --- WheelJoint2D ---

WheelJoint2D::WheelJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) { SetDefaults(); }

// Shared by the constructor and Reset, so a new component and a reset one start with the same
// settings.
void WheelJoint2D::SetDefaults()
{
    m_Suspension = JointSuspension2D();
    m_Motor = JointMotor2D();
    m_UseMotor = false;
}

void WheelJoint2D::Reset()
{
    Super::Reset();
    SetDefaults();
}

void WheelJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Motor.m_MotorSpeed = ClampMotorSpeed(m_Motor.m_MotorSpeed);
    m_Motor.m_MaximumMotorForce = ClampPositive(m_Motor.m_MaximumMotorForce);
    m_Suspension.m_DampingRatio = ClampUnit(m_Suspension.m_DampingRatio);
    m_Suspension.m_Frequency = ClampPositive(m_Suspension.m_Frequency);
    m_Suspension.m_Angle = ClampMotorSpeed(m_Suspension.m_Angle);
}

void WheelJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!IsAnimationAwake(mode))
        return;
    // SetMotor switches the motor on, so the stored flag is restored after it. Suspension values
    // need no push of their own: PrepareStep reads frequency and damping from the fields.
    const bool useMotor = m_UseMotor;
    SetMotor(m_Motor);
    SetUseMotor(useMotor);
}

void WheelJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    Rigidbody2D* connected = GetConnectedRigidbody();
    // A wheel needs a connected rigidbody; without one no joint is made, and it is not tied to a
    // fixed point of the world instead.
    if (connected == nullptr)
        return;
    b2WheelJointDef def;
    // Each anchor is scaled by its own object's scale, as the two bodies may be scaled
    // differently.
    def.localAnchorA = ScaledXY(m_Anchor, GetGameObjectPtr());
    def.localAnchorB = ScaledXY(m_ConnectedAnchor, connected->GetGameObjectPtr());
    // Degrees to radians: 90 / 360 * 2 * pi is pi / 2, which gives an axis of about (0, 1), a
    // suspension that moves along the body's local y.
    const float angle = m_Suspension.m_Angle / 360.0f * 2.0f * b2_pi;
    def.localAxisA = b2Vec2(std::cos(angle), std::sin(angle));
    def.enableMotor = m_UseMotor;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    def.motorSpeed = m_Motor.m_MotorSpeed * kJointDegreesToRadians;
    FinalizeCreateJoint(def);
}

// The suspension mass depends on the anchors, the axis and how the bodies are turned, so stiffness
// and damping are worked out again on each call rather than stored.
void WheelJoint2D::PrepareStep()
{
    if (m_Joint == nullptr)
        return;
    b2WheelJoint& joint = *Wheel();
    // Negative values set from scripts are kept, but reach Box2D as 0.
    const float frequency = m_Suspension.m_Frequency > 0.0f ? m_Suspension.m_Frequency : 0.0f;
    const float ratio = m_Suspension.m_DampingRatio > 0.0f ? m_Suspension.m_DampingRatio : 0.0f;
    float stiffness = 0.0f, damping = 0.0f;
    if (frequency > 0.0f)
    {
        const float mass = WheelSuspensionMass(*joint.GetBodyA(), *joint.GetBodyB(), joint.GetLocalAnchorA(), joint.GetLocalAnchorB(),
                                               joint.GetLocalAxisA());
        SpringToStiffness(mass, frequency, ratio, stiffness, damping);
    }
    joint.SetStiffness(stiffness);
    joint.SetDamping(damping);
}

// The suspension angle sets the joint's axis, which is only given at creation, so a live joint is
// rebuilt. The values are stored as given.
void WheelJoint2D::SetSuspension(const JointSuspension2D& suspension)
{
    m_Suspension = suspension;
    if (m_Joint != nullptr)
        ReCreate(false);
}

void WheelJoint2D::SetUseMotor(bool value)
{
    m_UseMotor = value;
    if (m_Joint != nullptr)
        Wheel()->EnableMotor(value);
}

// Does not go through ApplyMotor: the values are stored as given, and the ranges are applied in
// CheckConsistency. Like the other motor setters it switches the motor on.
void WheelJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = motor;
    m_UseMotor = true;
    if (m_Joint == nullptr)
        return;
    Wheel()->EnableMotor(true);
    Wheel()->SetMotorSpeed(m_Motor.m_MotorSpeed * kJointDegreesToRadians);
    Wheel()->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
}

float WheelJoint2D::GetJointTranslation() const { return m_Joint != nullptr ? Wheel()->GetJointTranslation() : 0.0f; }
// The speed of the wheel's spin, not of its travel along the suspension axis.
float WheelJoint2D::GetJointSpeed() const { return m_Joint != nullptr ? Wheel()->GetJointAngularSpeed() * kJointRadiansToDegrees : 0.0f; }
float WheelJoint2D::GetMotorTorque(float timeStep) const
{
    // Same guard as for the hinge: the step is inverted for Box2D, and one below 0.0001 gives 0.
    return m_Joint != nullptr && timeStep >= 0.0001f ? Wheel()->GetMotorTorque(1.0f / timeStep) : 0.0f;
}

// --- FixedJoint2D ---

FixedJoint2D::FixedJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_DampingRatio(0.0f), m_Frequency(0.0f), m_HasSavedReferenceAngle(false), m_SavedReferenceAngle(0.0f)
{
}

// Frequency 0 is the default and means a rigid weld.
void FixedJoint2D::Reset()
{
    Super::Reset();
    m_DampingRatio = 0.0f;
    m_Frequency = 0.0f;
}

void FixedJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_DampingRatio = ClampUnit(m_DampingRatio);
    m_Frequency = ClampPositive(m_Frequency);
}

// Both setters end in PrepareStep, so a live weld gets the clamped values straight away.
void FixedJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (IsAnimationAwake(mode))
    {
        SetDampingRatio(m_DampingRatio);
        SetFrequency(m_Frequency);
    }
}

void FixedJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    // Stiffness and damping are left at the definition's zeros, so the weld is rigid until
    // PrepareStep has run with a positive frequency.
    b2WeldJointDef def;
    b2Body* own = GetOwnBody();
    b2Body* other = GetOtherBody();
    // For a weld the reference angle is the relative angle it holds. Reusing the saved one keeps a
    // rebuild from freezing in whatever sag a soft weld had at that moment.
    def.referenceAngle = m_HasSavedReferenceAngle ? m_SavedReferenceAngle
                         : own != nullptr && other != nullptr ? other->GetAngle() - own->GetAngle()
                                                              : 0.0f;
    CalculateAnchors(def.localAnchorA, def.localAnchorB);
    FinalizeCreateJoint(def);
}

// Keeps or forgets the held angle by the same rule as the hinge and slider, and before the base
// class destroys the joint it is read from.
void FixedJoint2D::DestroyJoint(bool connectedBodyChanged)
{
    if (connectedBodyChanged)
        m_HasSavedReferenceAngle = false;
    else if (m_Joint != nullptr)
    {
        m_SavedReferenceAngle = static_cast<b2WeldJoint*>(m_Joint)->GetReferenceAngle();
        m_HasSavedReferenceAngle = true;
    }
    Super::DestroyJoint(connectedBodyChanged);
}

// A weld's spring acts on rotation, so the conversion uses the bodies' angular mass. At frequency
// 0 both values are 0, which Box2D takes as rigid.
void FixedJoint2D::PrepareStep()
{
    if (m_Joint == nullptr)
        return;
    b2WeldJoint& joint = *static_cast<b2WeldJoint*>(m_Joint);
    float stiffness = 0.0f, damping = 0.0f;
    if (m_Frequency > 0.0f)
        SpringToStiffness(WeldAngularMass(*joint.GetBodyA(), *joint.GetBodyB()), m_Frequency, m_DampingRatio, stiffness, damping);
    joint.SetStiffness(stiffness);
    joint.SetDamping(damping);
}

// Stiffness and damping are derived from ratio and frequency together, so both spring setters
// rerun the whole conversion; with no live joint it returns at once.
void FixedJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampUnit(ratio);
    PrepareStep();
}

void FixedJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampPositive(frequency);
    PrepareStep();
}

float FixedJoint2D::GetReferenceAngle() const
{
    return m_Joint != nullptr ? static_cast<b2WeldJoint*>(m_Joint)->GetReferenceAngle() * kJointRadiansToDegrees : 0.0f;
}

// --- FrictionJoint2D ---

FrictionJoint2D::FrictionJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode), m_MaxForce(1.0f), m_MaxTorque(1.0f)
{
}

void FrictionJoint2D::Reset()
{
    Super::Reset();
    m_MaxForce = m_MaxTorque = 1.0f;
}

void FrictionJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_MaxForce = ClampPositive(m_MaxForce);
    m_MaxTorque = ClampPositive(m_MaxTorque);
}

void FrictionJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (IsAnimationAwake(mode))
    {
        SetMaxForce(m_MaxForce);
        SetMaxTorque(m_MaxTorque);
    }
}

// The two limits cap how hard the joint may brake sliding and turning. Both are plain values that
// Box2D can change later, so the setters need no rebuild.
void FrictionJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2FrictionJointDef def;
    CalculateAnchors(def.localAnchorA, def.localAnchorB);
    def.maxForce = m_MaxForce;
    def.maxTorque = m_MaxTorque;
    FinalizeCreateJoint(def);
}

// Clamped before use because Box2D asserts that the force is finite and not negative; the torque
// setter follows the same rule.
void FrictionJoint2D::SetMaxForce(float force)
{
    m_MaxForce = ClampPositive(force);
    if (m_Joint != nullptr)
        static_cast<b2FrictionJoint*>(m_Joint)->SetMaxForce(m_MaxForce);
}

void FrictionJoint2D::SetMaxTorque(float torque)
{
    m_MaxTorque = ClampPositive(torque);
    if (m_Joint != nullptr)
        static_cast<b2FrictionJoint*>(m_Joint)->SetMaxTorque(m_MaxTorque);
}

// --- TargetJoint2D ---

TargetJoint2D::TargetJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Joint2D(label, mode), m_Anchor(0.0f, 0.0f), m_Target(0.0f, 0.0f), m_MaxForce(10000.0f), m_DampingRatio(1.0f), m_Frequency(5.0f),
      m_AutoConfigureTarget(true)
{
}

void TargetJoint2D::Reset()
{
    Super::Reset();
    m_Anchor = m_Target = Vector2f(0.0f, 0.0f);
    m_MaxForce = 10000.0f;
    m_DampingRatio = 1.0f;
    m_Frequency = 5.0f;
    m_AutoConfigureTarget = true;
}

// Puts the target at the object's own position, so a newly added joint does not start by pulling
// the body towards the world origin. Without a transform the target is left as it was.
void TargetJoint2D::SmartReset()
{
    Super::SmartReset();
    if (GetGameObjectPtr() != nullptr && GetGameObject().QueryComponentTransform() != nullptr)
    {
        const Vector3f p = GetGameObject().QueryComponentTransform()->GetPosition();
        m_Target = Vector2f(p.x, p.y);
    }
}

void TargetJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (!IsFiniteVector2(m_Target))
        m_Target = Vector2f(0.0f, 0.0f);
    if (!IsFiniteVector2(m_Anchor))
        m_Anchor = Vector2f(0.0f, 0.0f);
    m_MaxForce = ClampPositive(m_MaxForce);
    m_Frequency = ClampPositive(m_Frequency);
    m_DampingRatio = ClampUnit(m_DampingRatio);
    // This joint pulls one body towards a point, so there is no second body to keep; the connected
    // body is cleared and collision forced on, both here and in CreateJoint.
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = true;
}

// Goes through the setters, so the target, force and spring also reach a live joint without
// rebuilding it.
void TargetJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (IsAnimationAwake(mode))
    {
        SetTarget(m_Target);
        SetMaxForce(m_MaxForce);
        SetDampingRatio(m_DampingRatio);
        SetFrequency(m_Frequency);
    }
}

void TargetJoint2D::CreateJoint()
{
    // Makes its own checks in place of CanCreateJoint: an active object with its own rigidbody is
    // enough.
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || GetOwnRigidbody() == nullptr)
        return;
    // While not yet configured during play, the target follows the object's position at the time
    // the joint is made, replacing the stored one.
    if (m_AutoConfigureTarget && !m_ConfiguredWhilePlaying && GetGameObject().QueryComponentTransform() != nullptr)
    {
        const Vector3f p = GetGameObject().QueryComponentTransform()->GetPosition();
        m_Target = Vector2f(p.x, p.y);
    }
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = true;
    b2Body* own = GetOwnBody();
    if (own == nullptr)
        return;
    // The packaged mouse joint anchors where its target lies when it is made: make it at the anchor's
    // world point, then move the target.
    b2MouseJointDef def;
    // A body at (3, 0), not turned, with anchor (1, 0) and scale 1 gives (4, 0). Using m_Target
    // here would fix the grip at the target instead of at the anchor, and nothing would pull.
    def.target = b2Mul(own->GetTransform(), ScaledXY(m_Anchor, GetGameObjectPtr()));
    def.maxForce = m_MaxForce;
    FinalizeCreateJoint(def);
    // The joint may still be null after FinalizeCreateJoint, so it is checked before the real
    // target is set.
    if (m_Joint != nullptr)
        Mouse()->SetTarget(b2Vec2(m_Target.x, m_Target.y));
}

void TargetJoint2D::PrepareStep()
{
    if (m_Joint == nullptr)
        return;
    float stiffness = 0.0f, damping = 0.0f;
    // The driven body is body B of a mouse joint. Its whole mass is used, with no second body to
    // take into account.
    SpringToStiffness(Mouse()->GetBodyB()->GetMass(), m_Frequency, m_DampingRatio, stiffness, damping);
    Mouse()->SetStiffness(stiffness);
    Mouse()->SetDamping(damping);
}

// The grip point is worked out from the anchor when the joint is made, so a live joint has to be
// built again.
void TargetJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    if (m_Joint != nullptr)
        ReCreate(false);
}

void TargetJoint2D::SetTarget(const Vector2f& target)
{
    m_Target = target;
    if (m_Joint != nullptr)
        Mouse()->SetTarget(b2Vec2(target.x, target.y));
}

void TargetJoint2D::SetMaxForce(float force)
{
    m_MaxForce = ClampPositive(force);
    if (m_Joint != nullptr)
        Mouse()->SetMaxForce(m_MaxForce);
}

void TargetJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampUnit(ratio);
    PrepareStep();
}

void TargetJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampPositive(frequency);
    PrepareStep();
}

// --- RelativeJoint2D ---

RelativeJoint2D::RelativeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Joint2D(label, mode), m_MaxForce(10000.0f), m_MaxTorque(10000.0f), m_CorrectionScale(0.3f), m_LinearOffset(0.0f, 0.0f),
      m_AngularOffset(0.0f), m_AutoConfigureOffset(true)
{
}

void RelativeJoint2D::Reset()
{
    Super::Reset();
    m_MaxForce = m_MaxTorque = 10000.0f;
    m_CorrectionScale = 0.3f;
    m_LinearOffset = Vector2f(0.0f, 0.0f);
    m_AngularOffset = 0.0f;
    m_AutoConfigureOffset = true;
}

// Offsets are only checked for being finite, with no limit on their size, whereas forces and the
// correction scale are clamped to their ranges.
void RelativeJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_MaxForce = ClampPositive(m_MaxForce);
    m_MaxTorque = ClampPositive(m_MaxTorque);
    m_CorrectionScale = ClampUnit(m_CorrectionScale);
    if (!IsFiniteVector2(m_LinearOffset))
        m_LinearOffset = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_AngularOffset))
        m_AngularOffset = 0.0f;
}

void RelativeJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (IsAnimationAwake(mode))
    {
        SetMaxForce(m_MaxForce);
        SetMaxTorque(m_MaxTorque);
        SetCorrectionScale(m_CorrectionScale);
        SetLinearOffset(m_LinearOffset);
        SetAngularOffset(m_AngularOffset);
    }
}

void RelativeJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2MotorJointDef def;
    def.maxForce = m_MaxForce;
    def.maxTorque = m_MaxTorque;
    def.correctionFactor = m_CorrectionScale;
    b2Body* own = GetOwnBody();
    b2Body* other = GetOtherBody();
    // Captures the bodies' present pose as the one to hold, so the joint does not move them when
    // it starts. Both bodies are needed for this; otherwise the stored offsets are used.
    if (m_AutoConfigureOffset && !m_ConfiguredWhilePlaying && own != nullptr && other != nullptr)
    {
        // The offset is the other body's position seen from this body's turned frame. With this
        // body at (1, 0) turned 90 degrees and the other at (1, 2), the difference (0, 2) becomes
        // (2, 0).
        const b2Vec2 offset = b2MulT(own->GetTransform().q, other->GetPosition() - own->GetPosition());
        m_LinearOffset = Vector2f(offset.x, offset.y);
        m_AngularOffset = (other->GetAngle() - own->GetAngle()) * kJointRadiansToDegrees;
    }
    def.linearOffset = b2Vec2(m_LinearOffset.x, m_LinearOffset.y);
    def.angularOffset = m_AngularOffset * kJointDegreesToRadians;
    FinalizeCreateJoint(def);
}

void RelativeJoint2D::SetMaxForce(float force)
{
    m_MaxForce = ClampPositive(force);
    if (m_Joint != nullptr)
        Motor()->SetMaxForce(m_MaxForce);
}

void RelativeJoint2D::SetMaxTorque(float torque)
{
    m_MaxTorque = ClampPositive(torque);
    if (m_Joint != nullptr)
        Motor()->SetMaxTorque(m_MaxTorque);
}

// The share of the position error corrected per step, from 0 to 1; Box2D asserts that range, so
// the value is clamped before it is passed on.
void RelativeJoint2D::SetCorrectionScale(float scale)
{
    m_CorrectionScale = ClampUnit(scale);
    if (m_Joint != nullptr)
        Motor()->SetCorrectionFactor(m_CorrectionScale);
}

void RelativeJoint2D::SetLinearOffset(const Vector2f& offset)
{
    m_LinearOffset = offset;
    if (m_Joint != nullptr)
        Motor()->SetLinearOffset(b2Vec2(offset.x, offset.y));
}

// Kept in degrees as given, and converted only for the live joint.
void RelativeJoint2D::SetAngularOffset(float degrees)
{
    m_AngularOffset = degrees;
    if (m_Joint != nullptr)
        Motor()->SetAngularOffset(degrees * kJointDegreesToRadians);
}

// A live joint is the source of the answer; the stored offset stands in only while there is none.
Vector2f RelativeJoint2D::GetLinearOffset() const
{
    if (m_Joint == nullptr)
        return m_LinearOffset;
    const b2Vec2 offset = Motor()->GetLinearOffset();
    return Vector2f(offset.x, offset.y);
}

// With a live joint the value has been through radians and back, so it can differ from the stored
// degrees by rounding.
float RelativeJoint2D::GetAngularOffset() const
{
    return m_Joint != nullptr ? Motor()->GetAngularOffset() * kJointRadiansToDegrees : m_AngularOffset;
}

// Works out where the joint wants this body to be, in world space, by undoing the offsets from the
// other body. With no joint there is no target and the result is (0, 0).
Vector2f RelativeJoint2D::GetTarget() const
{
    if (m_Joint == nullptr)
        return Vector2f(0.0f, 0.0f);
    const b2Body* other = Motor()->GetBodyB();
    // The linear offset is given in this body's frame, so it is turned by the angle this body
    // should have, the other's angle less the angular offset, and not by the angle it has now.
    const b2Rot rotation(other->GetAngle() - Motor()->GetAngularOffset());
    // With the other body at (5, 0), both angles 0 and a linear offset of (2, 0), the target is
    // (3, 0).
    const b2Vec2 target = other->GetPosition() - b2Mul(rotation, Motor()->GetLinearOffset());
    return Vector2f(target.x, target.y);
}
