// The joints' internal calls: Joint's shared settings (the axis, anchors, auto-configuration and
// collision through the joint's virtual operations, so each kind keeps its behaviour), and each
// kind's records copied whole: the hinge's motor, limits and spring, the spring joint's distances,
// the character joint's limits, the configurable joint's motions, limits, drives and targets.
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Physics/CharacterJoint.h"
#include "Physics/ConfigurableJoint.h"
#include "Physics/HingeJoint.h"
#include "Physics/Joint.h"
#include "Physics/Rigidbody.h"
#include "Physics/WheelCollider.h"  // the records the module's table passes
#include "PhysicsModuleBindings.gen.h"

namespace
{
// Turns the wrapper a script call arrives with into the native joint it stands for, and is the
// first step of nearly every function below. T is the class whose method is called: Joint for the
// shared settings, HingeJoint and the like for one kind's own. It returns a reference, so callers
// never test for null themselves.
template<class T>
T& JointComponent(MonoObject* self)
{
    // Two failures end in the same null here: the caller passed no wrapper, or the wrapper has no
    // native object behind it. The test on self comes first so that a null wrapper is never handed
    // to the lookup.
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    // The raise has to leave this function, because the return below dereferences native without
    // another test. Since this happens before a getter assigns or a setter is entered, a failed
    // call writes nothing through its value pointer and changes no joint.
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    // The cast does no runtime type check. The wrapper must belong to a T or a class derived from
    // it, so a new binding has to name the class that its script-side type really wraps.
    return *static_cast<T*>(native);
}

// Null in gives null out, so a reference that leads to no object reaches the script as a plain
// null and raises nothing.
MonoObject* JointWrapper(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

// Resolves an object passed as an argument, where null is a legal value, unlike the self that
// JointComponent resolves. It therefore raises nothing and answers with an instance ID instead of
// a pointer.
int JointInstanceID(MonoObject* wrapper)
{
    Object* native = wrapper != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(wrapper) : nullptr;
    // A null wrapper and a wrapper without a native object both come out as 0, the ID that stands
    // for no object, so the caller can't tell the two apart.
    return native != nullptr ? native->GetInstanceID() : 0;
}
}  // namespace

extern "C" {
// The joint stores its connected body as a PPtr, so the reference is resolved on each read. When
// it leads to no object, JointWrapper turns the null into a null result; only a bad self raises.
MonoObject* Joint_get_connectedBody(MonoObject* self) { return JointWrapper(JointComponent<Joint>(self).GetConnectedBody().Dereference()); }
// Assigning null is how a script takes the connected body away: JointInstanceID gives 0 and
// SetConnectedBody receives that. A missing value never raises here, while a missing joint does.
void Joint_set_connectedBody(MonoObject* self, MonoObject* value) { JointComponent<Joint>(self).SetConnectedBody(JointInstanceID(value)); }
// Vectors and records travel through a pointer to the caller's storage, in both directions, and
// those functions carry INTERNAL in their names; numbers and switches go by value. The pointer
// must be valid, as it is dereferenced directly. What is copied out is the joint's stored m_Axis,
// not a value read back from the kit joint.
void Joint_INTERNAL_get_axis(MonoObject* self, Vector3f* value) { *value = JointComponent<Joint>(self).GetAxis(); }
// SetAxis is virtual, so although the cast is to Joint, the override of the actual kind runs.
// Calling it as Joint::SetAxis would bypass that. The same holds for the anchor, connected anchor,
// auto-configuration and collision setters below.
void Joint_INTERNAL_set_axis(MonoObject* self, Vector3f* value) { JointComponent<Joint>(self).SetAxis(*value); }
void Joint_INTERNAL_get_anchor(MonoObject* self, Vector3f* value) { *value = JointComponent<Joint>(self).GetAnchor(); }
void Joint_INTERNAL_set_anchor(MonoObject* self, Vector3f* value) { JointComponent<Joint>(self).SetAnchor(*value); }
// Gives the stored m_ConnectedAnchor whether or not auto-configuration is on; a script that needs
// to know which case it is in has to read autoConfigureConnectedAnchor as well.
void Joint_INTERNAL_get_connectedAnchor(MonoObject* self, Vector3f* value) { *value = JointComponent<Joint>(self).GetConnectedAnchor(); }
void Joint_INTERNAL_set_connectedAnchor(MonoObject* self, Vector3f* value) { JointComponent<Joint>(self).SetConnectedAnchor(*value); }
// Switches cross the boundary as one byte rather than as a C++ bool. Getters give exactly 1 or 0,
// and setters take every nonzero byte as true, so a 2 written here reads back as 1 once the joint
// has stored it.
uint8_t Joint_get_autoConfigureConnectedAnchor(MonoObject* self) { return JointComponent<Joint>(self).GetAutoConfigureConnectedAnchor() ? 1 : 0; }
void Joint_set_autoConfigureConnectedAnchor(MonoObject* self, uint8_t value) { JointComponent<Joint>(self).SetAutoConfigureConnectedAnchor(value != 0); }
// This is the threshold at which the joint breaks, not a measured force. The force of a joint that
// did break is kept apart, in m_BreakForceMagnitude, and has no call here.
float Joint_get_breakForce(MonoObject* self) { return JointComponent<Joint>(self).GetBreakForce(); }
void Joint_set_breakForce(MonoObject* self, float value) { JointComponent<Joint>(self).SetBreakForce(value); }
float Joint_get_breakTorque(MonoObject* self) { return JointComponent<Joint>(self).GetBreakTorque(); }
void Joint_set_breakTorque(MonoObject* self, float value) { JointComponent<Joint>(self).SetBreakTorque(value); }
uint8_t Joint_get_enableCollision(MonoObject* self) { return JointComponent<Joint>(self).GetEnableCollision() ? 1 : 0; }
// Goes through a virtual setter, whereas SetEnablePreprocessing two lines down is an ordinary
// method of Joint. A joint kind can thus react to the collision switch but can't override the
// other.
void Joint_set_enableCollision(MonoObject* self, uint8_t value) { JointComponent<Joint>(self).SetEnableCollision(value != 0); }
uint8_t Joint_get_enablePreprocessing(MonoObject* self) { return JointComponent<Joint>(self).GetEnablePreprocessing() ? 1 : 0; }
void Joint_set_enablePreprocessing(MonoObject* self, uint8_t value) { JointComponent<Joint>(self).SetEnablePreprocessing(value != 0); }
// The motor is copied as a whole: two floats and then freeSpin, which is a four-byte int and not a
// one-byte switch like those passed alone. The caller's record must have the same fields in the
// same order and widths.
void HingeJoint_INTERNAL_get_motor(MonoObject* self, JointMotor* value) { *value = JointComponent<HingeJoint>(self).GetMotor(); }
// There is no call for a single field. To change only the force, a script reads the record, edits
// it and writes it back; a fresh record would also replace targetVelocity and freeSpin.
void HingeJoint_INTERNAL_set_motor(MonoObject* self, JointMotor* value) { JointComponent<HingeJoint>(self).SetMotor(*value); }
void HingeJoint_INTERNAL_get_limits(MonoObject* self, JointLimits* value) { *value = JointComponent<HingeJoint>(self).GetLimits(); }
// The member defaults of JointLimits play no part in this copy. A record whose bounceMinVelocity
// is 0 hands SetLimits a 0, not the 0.2 a JointLimits made in native code starts with.
void HingeJoint_INTERNAL_set_limits(MonoObject* self, JointLimits* value) { JointComponent<HingeJoint>(self).SetLimits(*value); }
// Here spring is a JointSpring record with spring, damper and target position;
// SpringJoint_get_spring below returns a single float. C linkage allows no overloads, so the class
// prefix is what keeps such names apart.
void HingeJoint_INTERNAL_get_spring(MonoObject* self, JointSpring* value) { *value = JointComponent<HingeJoint>(self).GetSpring(); }
void HingeJoint_INTERNAL_set_spring(MonoObject* self, JointSpring* value) { JointComponent<HingeJoint>(self).SetSpring(*value); }
uint8_t HingeJoint_get_useMotor(MonoObject* self) { return JointComponent<HingeJoint>(self).GetUseMotor() ? 1 : 0; }
// The switch is separate from the motor record, so setting a motor does not pass on any wish to
// use it, and the other way round. Limits and spring are split in the same way.
void HingeJoint_set_useMotor(MonoObject* self, uint8_t value) { JointComponent<HingeJoint>(self).SetUseMotor(value != 0); }
uint8_t HingeJoint_get_useLimits(MonoObject* self) { return JointComponent<HingeJoint>(self).GetUseLimits() ? 1 : 0; }
void HingeJoint_set_useLimits(MonoObject* self, uint8_t value) { JointComponent<HingeJoint>(self).SetUseLimits(value != 0); }
uint8_t HingeJoint_get_useSpring(MonoObject* self) { return JointComponent<HingeJoint>(self).GetUseSpring() ? 1 : 0; }
void HingeJoint_set_useSpring(MonoObject* self, uint8_t value) { JointComponent<HingeJoint>(self).SetUseSpring(value != 0); }
// Velocity and angle have getters only: a script can observe them through these calls, and steers
// the hinge through the motor, limits and spring.
float HingeJoint_get_velocity(MonoObject* self) { return JointComponent<HingeJoint>(self).GetVelocity(); }
float HingeJoint_get_angle(MonoObject* self) { return JointComponent<HingeJoint>(self).GetAngle(); }
// The spring joint's five settings are plain floats, each read from its own stored field, so these
// getters work the same whether or not a kit joint exists.
float SpringJoint_get_spring(MonoObject* self) { return JointComponent<SpringJoint>(self).GetSpring(); }
void SpringJoint_set_spring(MonoObject* self, float value) { JointComponent<SpringJoint>(self).SetSpring(value); }
float SpringJoint_get_damper(MonoObject* self) { return JointComponent<SpringJoint>(self).GetDamper(); }
void SpringJoint_set_damper(MonoObject* self, float value) { JointComponent<SpringJoint>(self).SetDamper(value); }
float SpringJoint_get_minDistance(MonoObject* self) { return JointComponent<SpringJoint>(self).GetMinDistance(); }
// The two ends of the distance band arrive in separate calls, and nothing at this level compares
// them. While a script moves both, the joint sees one new end together with one old end.
void SpringJoint_set_minDistance(MonoObject* self, float value) { JointComponent<SpringJoint>(self).SetMinDistance(value); }
float SpringJoint_get_maxDistance(MonoObject* self) { return JointComponent<SpringJoint>(self).GetMaxDistance(); }
void SpringJoint_set_maxDistance(MonoObject* self, float value) { JointComponent<SpringJoint>(self).SetMaxDistance(value); }
float SpringJoint_get_tolerance(MonoObject* self) { return JointComponent<SpringJoint>(self).GetTolerance(); }
void SpringJoint_set_tolerance(MonoObject* self, float value) { JointComponent<SpringJoint>(self).SetTolerance(value); }
// Only the swing axis belongs to this class. The main axis and the anchors of a character joint go
// through the Joint functions above, with JointComponent<Joint> on the same wrapper.
void CharacterJoint_INTERNAL_get_swingAxis(MonoObject* self, Vector3f* value) { *value = JointComponent<CharacterJoint>(self).GetSwingAxis(); }
void CharacterJoint_INTERNAL_set_swingAxis(MonoObject* self, Vector3f* value) { JointComponent<CharacterJoint>(self).SetSwingAxis(*value); }
// A limit's spring is a record of its own, two floats, because SoftJointLimit holds only limit,
// bounciness and contact distance. Setting a twist or swing limit therefore carries no spring or
// damper.
void CharacterJoint_INTERNAL_get_twistLimitSpring(MonoObject* self, SoftJointLimitSpring* value) { *value = JointComponent<CharacterJoint>(self).GetTwistLimitSpring(); }
void CharacterJoint_INTERNAL_set_twistLimitSpring(MonoObject* self, SoftJointLimitSpring* value) { JointComponent<CharacterJoint>(self).SetTwistLimitSpring(*value); }
void CharacterJoint_INTERNAL_get_swingLimitSpring(MonoObject* self, SoftJointLimitSpring* value) { *value = JointComponent<CharacterJoint>(self).GetSwingLimitSpring(); }
void CharacterJoint_INTERNAL_set_swingLimitSpring(MonoObject* self, SoftJointLimitSpring* value) { JointComponent<CharacterJoint>(self).SetSwingLimitSpring(*value); }
// The twist has a low and a high limit, each a full SoftJointLimit, next to one twist spring
// record. Each end is set alone, so a script that shifts the range makes two calls.
void CharacterJoint_INTERNAL_get_lowTwistLimit(MonoObject* self, SoftJointLimit* value) { *value = JointComponent<CharacterJoint>(self).GetLowTwistLimit(); }
void CharacterJoint_INTERNAL_set_lowTwistLimit(MonoObject* self, SoftJointLimit* value) { JointComponent<CharacterJoint>(self).SetLowTwistLimit(*value); }
void CharacterJoint_INTERNAL_get_highTwistLimit(MonoObject* self, SoftJointLimit* value) { *value = JointComponent<CharacterJoint>(self).GetHighTwistLimit(); }
void CharacterJoint_INTERNAL_set_highTwistLimit(MonoObject* self, SoftJointLimit* value) { JointComponent<CharacterJoint>(self).SetHighTwistLimit(*value); }
void CharacterJoint_INTERNAL_get_swing1Limit(MonoObject* self, SoftJointLimit* value) { *value = JointComponent<CharacterJoint>(self).GetSwing1Limit(); }
void CharacterJoint_INTERNAL_set_swing1Limit(MonoObject* self, SoftJointLimit* value) { JointComponent<CharacterJoint>(self).SetSwing1Limit(*value); }
void CharacterJoint_INTERNAL_get_swing2Limit(MonoObject* self, SoftJointLimit* value) { *value = JointComponent<CharacterJoint>(self).GetSwing2Limit(); }
void CharacterJoint_INTERNAL_set_swing2Limit(MonoObject* self, SoftJointLimit* value) { JointComponent<CharacterJoint>(self).SetSwing2Limit(*value); }
uint8_t CharacterJoint_get_enableProjection(MonoObject* self) { return JointComponent<CharacterJoint>(self).GetEnableProjection() ? 1 : 0; }
void CharacterJoint_set_enableProjection(MonoObject* self, uint8_t value) { JointComponent<CharacterJoint>(self).SetEnableProjection(value != 0); }
float CharacterJoint_get_projectionDistance(MonoObject* self) { return JointComponent<CharacterJoint>(self).GetProjectionDistance(); }
void CharacterJoint_set_projectionDistance(MonoObject* self, float value) { JointComponent<CharacterJoint>(self).SetProjectionDistance(value); }
float CharacterJoint_get_projectionAngle(MonoObject* self) { return JointComponent<CharacterJoint>(self).GetProjectionAngle(); }
void CharacterJoint_set_projectionAngle(MonoObject* self, float value) { JointComponent<CharacterJoint>(self).SetProjectionAngle(value); }
void ConfigurableJoint_INTERNAL_get_secondaryAxis(MonoObject* self, Vector3f* value) { *value = JointComponent<ConfigurableJoint>(self).GetSecondaryAxis(); }
void ConfigurableJoint_INTERNAL_set_secondaryAxis(MonoObject* self, Vector3f* value) { JointComponent<ConfigurableJoint>(self).SetSecondaryAxis(*value); }
// The six motions share one accessor pair and differ only by index: 0, 1 and 2 are linear x, y and
// z, and 3, 4 and 5 are angular X, Y and Z. The index here and in the matching setter must agree.
// The motion itself passes as a plain integer in both directions.
int32_t ConfigurableJoint_get_xMotion(MonoObject* self) { return JointComponent<ConfigurableJoint>(self).GetMotion(0); }
void ConfigurableJoint_set_xMotion(MonoObject* self, int32_t value) { JointComponent<ConfigurableJoint>(self).SetMotion(0, value); }
int32_t ConfigurableJoint_get_yMotion(MonoObject* self) { return JointComponent<ConfigurableJoint>(self).GetMotion(1); }
void ConfigurableJoint_set_yMotion(MonoObject* self, int32_t value) { JointComponent<ConfigurableJoint>(self).SetMotion(1, value); }
int32_t ConfigurableJoint_get_zMotion(MonoObject* self) { return JointComponent<ConfigurableJoint>(self).GetMotion(2); }
void ConfigurableJoint_set_zMotion(MonoObject* self, int32_t value) { JointComponent<ConfigurableJoint>(self).SetMotion(2, value); }
int32_t ConfigurableJoint_get_angularXMotion(MonoObject* self) { return JointComponent<ConfigurableJoint>(self).GetMotion(3); }
void ConfigurableJoint_set_angularXMotion(MonoObject* self, int32_t value) { JointComponent<ConfigurableJoint>(self).SetMotion(3, value); }
int32_t ConfigurableJoint_get_angularYMotion(MonoObject* self) { return JointComponent<ConfigurableJoint>(self).GetMotion(4); }
void ConfigurableJoint_set_angularYMotion(MonoObject* self, int32_t value) { JointComponent<ConfigurableJoint>(self).SetMotion(4, value); }
int32_t ConfigurableJoint_get_angularZMotion(MonoObject* self) { return JointComponent<ConfigurableJoint>(self).GetMotion(5); }
void ConfigurableJoint_set_angularZMotion(MonoObject* self, int32_t value) { JointComponent<ConfigurableJoint>(self).SetMotion(5, value); }
void ConfigurableJoint_INTERNAL_get_linearLimitSpring(MonoObject* self, SoftJointLimitSpring* value) { *value = JointComponent<ConfigurableJoint>(self).GetLinearLimitSpring(); }
void ConfigurableJoint_INTERNAL_set_linearLimitSpring(MonoObject* self, SoftJointLimitSpring* value) { JointComponent<ConfigurableJoint>(self).SetLinearLimitSpring(*value); }
void ConfigurableJoint_INTERNAL_get_angularXLimitSpring(MonoObject* self, SoftJointLimitSpring* value) { *value = JointComponent<ConfigurableJoint>(self).GetAngularXLimitSpring(); }
void ConfigurableJoint_INTERNAL_set_angularXLimitSpring(MonoObject* self, SoftJointLimitSpring* value) { JointComponent<ConfigurableJoint>(self).SetAngularXLimitSpring(*value); }
// Angular Y and Z share this one spring record, although each has its own limit further down;
// angular X has its own spring and a low and a high limit.
void ConfigurableJoint_INTERNAL_get_angularYZLimitSpring(MonoObject* self, SoftJointLimitSpring* value) { *value = JointComponent<ConfigurableJoint>(self).GetAngularYZLimitSpring(); }
void ConfigurableJoint_INTERNAL_set_angularYZLimitSpring(MonoObject* self, SoftJointLimitSpring* value) { JointComponent<ConfigurableJoint>(self).SetAngularYZLimitSpring(*value); }
void ConfigurableJoint_INTERNAL_get_linearLimit(MonoObject* self, SoftJointLimit* value) { *value = JointComponent<ConfigurableJoint>(self).GetLinearLimit(); }
void ConfigurableJoint_INTERNAL_set_linearLimit(MonoObject* self, SoftJointLimit* value) { JointComponent<ConfigurableJoint>(self).SetLinearLimit(*value); }
void ConfigurableJoint_INTERNAL_get_lowAngularXLimit(MonoObject* self, SoftJointLimit* value) { *value = JointComponent<ConfigurableJoint>(self).GetLowAngularXLimit(); }
void ConfigurableJoint_INTERNAL_set_lowAngularXLimit(MonoObject* self, SoftJointLimit* value) { JointComponent<ConfigurableJoint>(self).SetLowAngularXLimit(*value); }
void ConfigurableJoint_INTERNAL_get_highAngularXLimit(MonoObject* self, SoftJointLimit* value) { *value = JointComponent<ConfigurableJoint>(self).GetHighAngularXLimit(); }
void ConfigurableJoint_INTERNAL_set_highAngularXLimit(MonoObject* self, SoftJointLimit* value) { JointComponent<ConfigurableJoint>(self).SetHighAngularXLimit(*value); }
void ConfigurableJoint_INTERNAL_get_angularYLimit(MonoObject* self, SoftJointLimit* value) { *value = JointComponent<ConfigurableJoint>(self).GetAngularYLimit(); }
void ConfigurableJoint_INTERNAL_set_angularYLimit(MonoObject* self, SoftJointLimit* value) { JointComponent<ConfigurableJoint>(self).SetAngularYLimit(*value); }
void ConfigurableJoint_INTERNAL_get_angularZLimit(MonoObject* self, SoftJointLimit* value) { *value = JointComponent<ConfigurableJoint>(self).GetAngularZLimit(); }
void ConfigurableJoint_INTERNAL_set_angularZLimit(MonoObject* self, SoftJointLimit* value) { JointComponent<ConfigurableJoint>(self).SetAngularZLimit(*value); }
void ConfigurableJoint_INTERNAL_get_targetPosition(MonoObject* self, Vector3f* value) { *value = JointComponent<ConfigurableJoint>(self).GetTargetPosition(); }
void ConfigurableJoint_INTERNAL_set_targetPosition(MonoObject* self, Vector3f* value) { JointComponent<ConfigurableJoint>(self).SetTargetPosition(*value); }
void ConfigurableJoint_INTERNAL_get_targetVelocity(MonoObject* self, Vector3f* value) { *value = JointComponent<ConfigurableJoint>(self).GetTargetVelocity(); }
void ConfigurableJoint_INTERNAL_set_targetVelocity(MonoObject* self, Vector3f* value) { JointComponent<ConfigurableJoint>(self).SetTargetVelocity(*value); }
// Drives are also picked by index, but in a different order from motions: 0, 1 and 2 are x, y and
// z, 3 is angular YZ, 4 is angular X and 5 is slerp. Index 3 thus means angular X for GetMotion
// and angular YZ for GetDrive, so the numbers can't be carried over from one to the other.
void ConfigurableJoint_INTERNAL_get_xDrive(MonoObject* self, JointDrive* value) { *value = JointComponent<ConfigurableJoint>(self).GetDrive(0); }
// The record is passed on as it stands, so a maximumForce of 0 reaches SetDrive as 0. The FLT_MAX
// default of JointDrive applies only to records made in native code.
void ConfigurableJoint_INTERNAL_set_xDrive(MonoObject* self, JointDrive* value) { JointComponent<ConfigurableJoint>(self).SetDrive(0, *value); }
void ConfigurableJoint_INTERNAL_get_yDrive(MonoObject* self, JointDrive* value) { *value = JointComponent<ConfigurableJoint>(self).GetDrive(1); }
void ConfigurableJoint_INTERNAL_set_yDrive(MonoObject* self, JointDrive* value) { JointComponent<ConfigurableJoint>(self).SetDrive(1, *value); }
void ConfigurableJoint_INTERNAL_get_zDrive(MonoObject* self, JointDrive* value) { *value = JointComponent<ConfigurableJoint>(self).GetDrive(2); }
void ConfigurableJoint_INTERNAL_set_zDrive(MonoObject* self, JointDrive* value) { JointComponent<ConfigurableJoint>(self).SetDrive(2, *value); }
void ConfigurableJoint_INTERNAL_get_targetRotation(MonoObject* self, Quaternionf* value) { *value = JointComponent<ConfigurableJoint>(self).GetTargetRotation(); }
void ConfigurableJoint_INTERNAL_set_targetRotation(MonoObject* self, Quaternionf* value) { JointComponent<ConfigurableJoint>(self).SetTargetRotation(*value); }
void ConfigurableJoint_INTERNAL_get_targetAngularVelocity(MonoObject* self, Vector3f* value) { *value = JointComponent<ConfigurableJoint>(self).GetTargetAngularVelocity(); }
void ConfigurableJoint_INTERNAL_set_targetAngularVelocity(MonoObject* self, Vector3f* value) { JointComponent<ConfigurableJoint>(self).SetTargetAngularVelocity(*value); }
// The mode is an integer, not a switch, so it is neither reduced to 0 or 1 nor compared with 0 on
// its way through.
int32_t ConfigurableJoint_get_rotationDriveMode(MonoObject* self) { return JointComponent<ConfigurableJoint>(self).GetRotationDriveMode(); }
void ConfigurableJoint_set_rotationDriveMode(MonoObject* self, int32_t value) { JointComponent<ConfigurableJoint>(self).SetRotationDriveMode(value); }
// Angular X is drive 4 and angular YZ, next, is drive 3: the order of these functions is not the
// order of the indices. Getter and setter must keep the same number, or a script would read back
// another drive than it wrote.
void ConfigurableJoint_INTERNAL_get_angularXDrive(MonoObject* self, JointDrive* value) { *value = JointComponent<ConfigurableJoint>(self).GetDrive(4); }
void ConfigurableJoint_INTERNAL_set_angularXDrive(MonoObject* self, JointDrive* value) { JointComponent<ConfigurableJoint>(self).SetDrive(4, *value); }
void ConfigurableJoint_INTERNAL_get_angularYZDrive(MonoObject* self, JointDrive* value) { *value = JointComponent<ConfigurableJoint>(self).GetDrive(3); }
void ConfigurableJoint_INTERNAL_set_angularYZDrive(MonoObject* self, JointDrive* value) { JointComponent<ConfigurableJoint>(self).SetDrive(3, *value); }
void ConfigurableJoint_INTERNAL_get_slerpDrive(MonoObject* self, JointDrive* value) { *value = JointComponent<ConfigurableJoint>(self).GetDrive(5); }
void ConfigurableJoint_INTERNAL_set_slerpDrive(MonoObject* self, JointDrive* value) { JointComponent<ConfigurableJoint>(self).SetDrive(5, *value); }
// Projection is an integer mode here, while CharacterJoint has an on/off enableProjection; copying
// one binding to the other would lose values above 1 or change the type that crosses the boundary.
int32_t ConfigurableJoint_get_projectionMode(MonoObject* self) { return JointComponent<ConfigurableJoint>(self).GetProjectionMode(); }
void ConfigurableJoint_set_projectionMode(MonoObject* self, int32_t value) { JointComponent<ConfigurableJoint>(self).SetProjectionMode(value); }
float ConfigurableJoint_get_projectionDistance(MonoObject* self) { return JointComponent<ConfigurableJoint>(self).GetProjectionDistance(); }
void ConfigurableJoint_set_projectionDistance(MonoObject* self, float value) { JointComponent<ConfigurableJoint>(self).SetProjectionDistance(value); }
float ConfigurableJoint_get_projectionAngle(MonoObject* self) { return JointComponent<ConfigurableJoint>(self).GetProjectionAngle(); }
void ConfigurableJoint_set_projectionAngle(MonoObject* self, float value) { JointComponent<ConfigurableJoint>(self).SetProjectionAngle(value); }
uint8_t ConfigurableJoint_get_configuredInWorldSpace(MonoObject* self) { return JointComponent<ConfigurableJoint>(self).GetConfiguredInWorldSpace() ? 1 : 0; }
void ConfigurableJoint_set_configuredInWorldSpace(MonoObject* self, uint8_t value) { JointComponent<ConfigurableJoint>(self).SetConfiguredInWorldSpace(value != 0); }
// Swapping concerns which kit slot each body's frame takes, which Joint tracks in m_OwnFrameSlot.
// It does not change what connectedBody returns, as that getter reads the stored reference.
uint8_t ConfigurableJoint_get_swapBodies(MonoObject* self) { return JointComponent<ConfigurableJoint>(self).GetSwapBodies() ? 1 : 0; }
void ConfigurableJoint_set_swapBodies(MonoObject* self, uint8_t value) { JointComponent<ConfigurableJoint>(self).SetSwapBodies(value != 0); }
}  // extern "C"
