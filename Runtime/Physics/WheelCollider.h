#pragma once
// WheelCollider (class id 146): one wheel of the kit vehicle that every wheel under a Rigidbody
// makes of it. It has no shape of its own: the vehicle casts a suspension ray per wheel, springs the
// body up and drives it through the tyres with the wheel's two friction curves (ComputeTireForces).
// Scripts set a motor torque, a brake torque and a steer angle per wheel.

#include "Physics/Collider.h"
#include "Physics/JointRecords.h"
#include "Platform/PhysicsKit/VehicleKit.h"

class Rigidbody;

// A slip curve: rising to the extremum, easing to the asymptote, flat beyond.
struct WheelFrictionCurve
{
    DECLARE_SERIALIZE(WheelFrictionCurve)
    float extremumSlip = 1.0f;
    float extremumValue = 20000.0f;
    float asymptoteSlip = 2.0f;
    float asymptoteValue = 10000.0f;
    float stiffness = 1.0f;
};

template<class TransferFunction>
void WheelFrictionCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(extremumSlip, "m_ExtremumSlip", 0x800);
    transfer.Transfer(extremumValue, "m_ExtremumValue", 0x800);
    transfer.Transfer(asymptoteSlip, "m_AsymptoteSlip", 0x800);
    transfer.Transfer(asymptoteValue, "m_AsymptoteValue", 0x800);
    transfer.Transfer(stiffness, "m_Stiffness", 0x800);
}

// The forward curve and, right after it, the sideways one: the wheel's tyre shader data.
struct WheelFrictionCurves
{
    WheelFrictionCurve forward;
    WheelFrictionCurve sideways;
};

// What GetGroundHit reports (72 bytes, as scripts see it).
struct WheelHit
{
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force;
    float forwardSlip;
    float sidewaysSlip;
    Collider* collider;
};
static_assert(sizeof(WheelHit) == 72 && offsetof(WheelHit, collider) == 64, "the managed ground-hit layout");

// The ground hit as scripts hold it: the fifteen values, then the collider's wrapper at byte 64.
struct MonoObject;
struct ManagedWheelHit
{
    float values[15];
    int32_t padding;
    MonoObject* collider;
};
static_assert(sizeof(ManagedWheelHit) == 72 && offsetof(ManagedWheelHit, collider) == 64, "the managed WheelHit layout");

// The curve's value at a slip; odd in the slip. Never divides by zero: a zero extremum slip takes
// the next branch, equal extremum and asymptote slips give the asymptote value.
float EvaluateWheelFriction(const WheelFrictionCurve& curve, float slip);
// The vehicle's tyre-force function over a wheel's two curves (its shader data).
void ComputeTireForces(const void* shaderData, float tireFriction, float longSlip, float latSlip, float camber, float wheelOmega,
                       float wheelRadius, float recipWheelRadius, float restTireLoad, float normalisedTireLoad, float tireLoad, float gravity,
                       float recipGravity, float& wheelTorque, float& tireLongForceMag, float& tireLatForceMag, float& tireAlignMoment);

class WheelCollider : public Collider
{
    DECLARE_OBJECT_CLASS(WheelCollider, Collider)
public:
    enum { kMaxWheels = 20 };

    WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WheelCollider() override;

    static void InitializeClass();

    void Reset() override;
    void SmartReset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Deactivate(DeactivateOperation operation) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    bool SupportsMaterial() const override { return false; }
    Rigidbody* GetRigidbody() override { return m_Body; }
    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override {}
    void Cleanup() override;
    void CreateIfNeeded() override;
    void TransformChanged(int mask) override;

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    void SetSuspensionSpring(const JointSpring& spring);
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    void SetSuspensionDistance(float distance);
    float GetForceAppPointDistance() const { return m_ForceAppPointDistance; }
    void SetForceAppPointDistance(float distance);
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetWheelDampingRate() const { return m_WheelDampingRate; }
    void SetWheelDampingRate(float rate);
    const WheelFrictionCurve& GetForwardFriction() const { return m_Curves.forward; }
    void SetForwardFriction(const WheelFrictionCurve& curve);
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_Curves.sideways; }
    void SetSidewaysFriction(const WheelFrictionCurve& curve);

    void SetMotorTorque(float torque);
    float GetMotorTorque() const;
    void SetBrakeTorque(float torque);
    float GetBrakeTorque() const;
    void SetSteerAngle(float degrees);
    float GetSteerAngle() const;
    bool IsGrounded() const;
    float GetRpm() const;
    float GetSprungMass() const;
    bool GetGroundHit(WheelHit& hit) const;
    void GetLocalPose(Vector3f& position, Quaternionf& rotation) const;
    void GetWorldPose(Vector3f& position, Quaternionf& rotation) const;
    void ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold, int stepsAboveThreshold);

    int GetWheelIndex() const { return m_WheelIndex; }
    // The scaled wheel radius and suspension travel.
    float GetScaledRadius() const;
    float GetScaledSuspensionDistance() const;
    // Where the wheel centre sits in the body's vehicle (centre offset and force points).
    void UpdateWheelGeometry();
    // Every enabled wheel's sprung mass from the balance of the body's mass over their centres.
    static void UpdateVehicleSprungMasses(Rigidbody& body, float totalMass);
    // The body's vehicle went away with the registry: this wheel is in none until it is made again.
    void ForgetVehicle();

private:
    static void OnLayerChanged(void* receiver, int messageIndex, MessageData& data);
    Rigidbody* FindWheelRigidbody(Rigidbody* ignore);
    void AddToVehicle(Rigidbody* ignore);
    void GrowVehicle();
    void ConfigureWheel(PxU32 index);
    void RemoveFromVehicle();
    void UpdateForceAppPoints();
    void UpdateSuspensionTravel();
    // The body's vehicle when this wheel is in it and the body has a kit actor.
    PxVehicleNoDrive* LiveVehicle() const;
    void WakeBody() const;

    Vector3f m_Center;
    float m_Radius;
    JointSpring m_SuspensionSpring;
    float m_SuspensionDistance;
    float m_ForceAppPointDistance;
    float m_Mass;
    float m_WheelDampingRate;
    WheelFrictionCurves m_Curves;

    Rigidbody* m_Body;
    int m_WheelIndex;
};

// The registry went away with the body's vehicle: the body and every wheel in it forget it.
void ForgetVehicleOfBody(Rigidbody& body);

template<class TransferFunction>
void WheelCollider::Transfer(TransferFunction& transfer)
{
    // After the component's fields none of the collider's but "m_Enabled", which comes last.
    Qorva::Component::Transfer(transfer);
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring", 0x800);
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance", 0x800);
    transfer.Transfer(m_ForceAppPointDistance, "m_ForceAppPointDistance", 0x800);
    transfer.Transfer(m_Mass, "m_Mass", 0x800);
    transfer.Transfer(m_WheelDampingRate, "m_WheelDampingRate", 0x800);
    transfer.Transfer(m_Curves.forward, "m_ForwardFriction");
    transfer.Transfer(m_Curves.sideways, "m_SidewaysFriction");
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Align();
}
