// QorvaEngine.Joint2D's, AnchoredJoint2D's and the concrete joints' internal calls: getters read the
// stored fields (or the joint's own live readings), setters call the joint's setter, which clamps and
// recreates or updates the Box2D joint as it must.
#include "Physics2D/Joint2D.h"
#include "Physics2D/Joints2D.h"
#include "Physics2D/Physics2DBindingSupport.h"
#include "Physics2D/Rigidbody2D.h"
#include "Physics2DModuleBindings.gen.h"

static_assert(sizeof(JointMotor2D) == 8 && sizeof(JointAngleLimits2D) == 8 && sizeof(JointTranslationLimits2D) == 8 &&
                  sizeof(JointSuspension2D) == 12,
              "the joint records cross to managed code in place");

namespace
{
using physics2dbindings::Bound;
}  // namespace

// A stored value: the getter reads it, the setter calls the joint's own setter.
#define QORVA_JOINT2D_VALUE(Class, Type, name, Getter, Setter)                                        \
    Type Class##_get_##name(MonoObject* self) { return (Type)Bound<Class>(self).Getter(); } \
    void Class##_set_##name(MonoObject* self, Type value) { Bound<Class>(self).Setter(value); }
#define QORVA_JOINT2D_FLAG(Class, name, Getter, Setter)                                                       \
    uint8_t Class##_get_##name(MonoObject* self) { return Bound<Class>(self).Getter() ? 1 : 0; } \
    void Class##_set_##name(MonoObject* self, uint8_t value) { Bound<Class>(self).Setter(value != 0); }
#define QORVA_JOINT2D_RECORD(Class, Type, name, Getter, Setter)                                                 \
    void Class##_INTERNAL_get_##name(MonoObject* self, Type* value) { *value = Bound<Class>(self).Getter(); } \
    void Class##_INTERNAL_set_##name(MonoObject* self, Type* value) { Bound<Class>(self).Setter(*value); }
#define QORVA_JOINT2D_READING(Class, Type, name, Getter) \
    Type Class##_get_##name(MonoObject* self) { return (Type)Bound<Class>(self).Getter(); }

extern "C" {
// --- Joint2D ---
MonoObject* Joint2D_get_connectedBody(MonoObject* self) { return physics2dbindings::WrapperOf(Bound<Joint2D>(self).GetConnectedRigidbody()); }
void Joint2D_set_connectedBody(MonoObject* self, MonoObject* value)
{
    Joint2D& joint = Bound<Joint2D>(self);
    joint.SetConnectedBody(PPtr<Rigidbody2D>::FromInstanceID(Scripting::GetInstanceIDFor(value)));
}
QORVA_JOINT2D_FLAG(Joint2D, enableCollision, GetEnableCollision, SetEnableCollision)
QORVA_JOINT2D_VALUE(Joint2D, float, breakForce, GetBreakForce, SetBreakForce)
QORVA_JOINT2D_VALUE(Joint2D, float, breakTorque, GetBreakTorque, SetBreakTorque)
void Joint2D_CUSTOM_INTERNAL_GetReactionForce(MonoObject* joint, float timeStep, Vector2f* value) { *value = Bound<Joint2D>(joint).GetReactionForce(timeStep); }
float Joint2D_INTERNAL_CALL_GetReactionTorque(MonoObject* self, float timeStep) { return Bound<Joint2D>(self).GetReactionTorque(timeStep); }

// --- AnchoredJoint2D ---
QORVA_JOINT2D_RECORD(AnchoredJoint2D, Vector2f, anchor, GetAnchor, SetAnchor)
QORVA_JOINT2D_RECORD(AnchoredJoint2D, Vector2f, connectedAnchor, GetConnectedAnchor, SetConnectedAnchor)
QORVA_JOINT2D_FLAG(AnchoredJoint2D, autoConfigureConnectedAnchor, GetAutoConfigureConnectedAnchor, SetAutoConfigureConnectedAnchor)

// --- SpringJoint2D, DistanceJoint2D ---
QORVA_JOINT2D_FLAG(SpringJoint2D, autoConfigureDistance, GetAutoConfigureDistance, SetAutoConfigureDistance)
QORVA_JOINT2D_VALUE(SpringJoint2D, float, distance, GetDistance, SetDistance)
QORVA_JOINT2D_VALUE(SpringJoint2D, float, dampingRatio, GetDampingRatio, SetDampingRatio)
QORVA_JOINT2D_VALUE(SpringJoint2D, float, frequency, GetFrequency, SetFrequency)
QORVA_JOINT2D_FLAG(DistanceJoint2D, autoConfigureDistance, GetAutoConfigureDistance, SetAutoConfigureDistance)
QORVA_JOINT2D_VALUE(DistanceJoint2D, float, distance, GetDistance, SetDistance)
QORVA_JOINT2D_FLAG(DistanceJoint2D, maxDistanceOnly, GetMaxDistanceOnly, SetMaxDistanceOnly)

// --- HingeJoint2D ---
QORVA_JOINT2D_FLAG(HingeJoint2D, useMotor, GetUseMotor, SetUseMotor)
QORVA_JOINT2D_FLAG(HingeJoint2D, useLimits, GetUseLimits, SetUseLimits)
QORVA_JOINT2D_RECORD(HingeJoint2D, JointMotor2D, motor, GetMotor, SetMotor)
QORVA_JOINT2D_RECORD(HingeJoint2D, JointAngleLimits2D, limits, GetLimits, SetLimits)
QORVA_JOINT2D_READING(HingeJoint2D, int32_t, limitState, GetLimitState)
QORVA_JOINT2D_READING(HingeJoint2D, float, referenceAngle, GetReferenceAngle)
QORVA_JOINT2D_READING(HingeJoint2D, float, jointAngle, GetJointAngle)
QORVA_JOINT2D_READING(HingeJoint2D, float, jointSpeed, GetJointSpeed)
float HingeJoint2D_INTERNAL_CALL_GetMotorTorque(MonoObject* self, float timeStep) { return Bound<HingeJoint2D>(self).GetMotorTorque(timeStep); }

// --- SliderJoint2D ---
QORVA_JOINT2D_FLAG(SliderJoint2D, autoConfigureAngle, GetAutoConfigureAngle, SetAutoConfigureAngle)
QORVA_JOINT2D_VALUE(SliderJoint2D, float, angle, GetAngle, SetAngle)
QORVA_JOINT2D_FLAG(SliderJoint2D, useMotor, GetUseMotor, SetUseMotor)
QORVA_JOINT2D_FLAG(SliderJoint2D, useLimits, GetUseLimits, SetUseLimits)
QORVA_JOINT2D_RECORD(SliderJoint2D, JointMotor2D, motor, GetMotor, SetMotor)
QORVA_JOINT2D_RECORD(SliderJoint2D, JointTranslationLimits2D, limits, GetLimits, SetLimits)
QORVA_JOINT2D_READING(SliderJoint2D, int32_t, limitState, GetLimitState)
QORVA_JOINT2D_READING(SliderJoint2D, float, referenceAngle, GetReferenceAngle)
QORVA_JOINT2D_READING(SliderJoint2D, float, jointTranslation, GetJointTranslation)
QORVA_JOINT2D_READING(SliderJoint2D, float, jointSpeed, GetJointSpeed)
float SliderJoint2D_INTERNAL_CALL_GetMotorForce(MonoObject* self, float timeStep) { return Bound<SliderJoint2D>(self).GetMotorForce(timeStep); }

// --- WheelJoint2D ---
QORVA_JOINT2D_RECORD(WheelJoint2D, JointSuspension2D, suspension, GetSuspension, SetSuspension)
QORVA_JOINT2D_FLAG(WheelJoint2D, useMotor, GetUseMotor, SetUseMotor)
QORVA_JOINT2D_RECORD(WheelJoint2D, JointMotor2D, motor, GetMotor, SetMotor)
QORVA_JOINT2D_READING(WheelJoint2D, float, jointTranslation, GetJointTranslation)
QORVA_JOINT2D_READING(WheelJoint2D, float, jointSpeed, GetJointSpeed)
float WheelJoint2D_INTERNAL_CALL_GetMotorTorque(MonoObject* self, float timeStep) { return Bound<WheelJoint2D>(self).GetMotorTorque(timeStep); }

// --- FixedJoint2D, FrictionJoint2D ---
QORVA_JOINT2D_VALUE(FixedJoint2D, float, dampingRatio, GetDampingRatio, SetDampingRatio)
QORVA_JOINT2D_VALUE(FixedJoint2D, float, frequency, GetFrequency, SetFrequency)
QORVA_JOINT2D_READING(FixedJoint2D, float, referenceAngle, GetReferenceAngle)
QORVA_JOINT2D_VALUE(FrictionJoint2D, float, maxForce, GetMaxForce, SetMaxForce)
QORVA_JOINT2D_VALUE(FrictionJoint2D, float, maxTorque, GetMaxTorque, SetMaxTorque)

// --- TargetJoint2D ---
QORVA_JOINT2D_RECORD(TargetJoint2D, Vector2f, anchor, GetAnchor, SetAnchor)
QORVA_JOINT2D_RECORD(TargetJoint2D, Vector2f, target, GetTarget, SetTarget)
QORVA_JOINT2D_FLAG(TargetJoint2D, autoConfigureTarget, GetAutoConfigureTarget, SetAutoConfigureTarget)
QORVA_JOINT2D_VALUE(TargetJoint2D, float, maxForce, GetMaxForce, SetMaxForce)
QORVA_JOINT2D_VALUE(TargetJoint2D, float, dampingRatio, GetDampingRatio, SetDampingRatio)
QORVA_JOINT2D_VALUE(TargetJoint2D, float, frequency, GetFrequency, SetFrequency)

// --- RelativeJoint2D (the offsets are live while a Box2D joint exists) ---
QORVA_JOINT2D_VALUE(RelativeJoint2D, float, maxForce, GetMaxForce, SetMaxForce)
QORVA_JOINT2D_VALUE(RelativeJoint2D, float, maxTorque, GetMaxTorque, SetMaxTorque)
QORVA_JOINT2D_VALUE(RelativeJoint2D, float, correctionScale, GetCorrectionScale, SetCorrectionScale)
QORVA_JOINT2D_FLAG(RelativeJoint2D, autoConfigureOffset, GetAutoConfigureOffset, SetAutoConfigureOffset)
QORVA_JOINT2D_RECORD(RelativeJoint2D, Vector2f, linearOffset, GetLinearOffset, SetLinearOffset)
QORVA_JOINT2D_VALUE(RelativeJoint2D, float, angularOffset, GetAngularOffset, SetAngularOffset)
void RelativeJoint2D_INTERNAL_get_target(MonoObject* self, Vector2f* value) { *value = Bound<RelativeJoint2D>(self).GetTarget(); }
}  // extern "C"

#undef QORVA_JOINT2D_VALUE
#undef QORVA_JOINT2D_FLAG
#undef QORVA_JOINT2D_RECORD
#undef QORVA_JOINT2D_READING
