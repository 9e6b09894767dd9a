/*
 * Turns each wheel component into one wheel of a PhysX vehicle shared by all wheels under the same
 * Rigidbody. Create finds the body and either takes over a disabled wheel or rebuilds the vehicle
 * with one more; ConfigureWheel then writes the component's settings into it. Once m_WheelIndex is
 * 0 or more, the setters store a value and also push it to the live vehicle, while the queries
 * read the results left by VehicleRegistry's last update. The vehicle and its result array hang on
 * the Rigidbody, and the last wheel to leave frees them. Without a vehicle, settings are just
 * stored for the next ConfigureWheel.
 */
#include "Physics/WheelCollider.h"

#include "Foundation/Log/Log.h"
#include "Objects/Transform/Transform.h"
#include "Physics/PhysicsModule.h"
#include "Physics/Rigidbody.h"
#include "Physics/VehicleRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(WheelCollider, "WheelCollider", false, true)

namespace
{
const float kTwoPi = 6.28318530717958647692f;
// Suspension travels straight down in the body's space, so adding a multiple of this lowers a
// point.
const PxVec3 kTravel(0.0f, -1.0f, 0.0f);

void LogFor(const char* message, Object& context, int mode) { DebugStringToFile(message, 0, "", __LINE__, mode, context.GetInstanceID()); }

// Filter data has 32-bit words, so the address is spread over two of them; ColliderOfWords in the
// registry joins them again.
void SplitAddress(const void* address, uint32_t& low, uint32_t& high)
{
    const uint64_t value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
    low = (uint32_t)value;
    high = (uint32_t)(value >> 32);
}

// Compares exactly, so even the smallest change counts as a new curve and wakes the body.
bool SameCurve(const WheelFrictionCurve& a, const WheelFrictionCurve& b)
{
    return a.extremumSlip == b.extremumSlip && a.extremumValue == b.extremumValue && a.asymptoteSlip == b.asymptoteSlip &&
           a.asymptoteValue == b.asymptoteValue && a.stiffness == b.stiffness;
}

WheelFrictionCurve Curve(float extremumSlip, float extremumValue, float asymptoteSlip, float asymptoteValue, float stiffness)
{
    WheelFrictionCurve c;
    c.extremumSlip = extremumSlip;
    c.extremumValue = extremumValue;
    c.asymptoteSlip = asymptoteSlip;
    c.asymptoteValue = asymptoteValue;
    c.stiffness = stiffness;
    return c;
}

JointSpring DefaultSuspension()
{
    JointSpring s;
    s.spring = 35000.0f;
    s.damper = 4500.0f;
    s.targetPosition = 0.5f;
    return s;
}

// Builds the quaternion from half the angle and expects an axis of length 1: 90 degrees about y
// gives roughly (0, 0.707, 0, 0.707).
PxQuat AxisRotation(const PxVec3& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return PxQuat(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}
}  // namespace

// Grip for a slip, before load and stiffness. It rises from 0 to the extremum, eases to the
// asymptote and stays there; the sign follows the slip, so the curve is odd.
float EvaluateWheelFriction(const WheelFrictionCurve& curve, float slip)
{
    const float sign = slip >= 0 ? 1.0f : -1.0f;
    const float x = std::fabs(slip);
    float value;
    // An extremum slip of 0 cannot pass this test, which keeps the division below it from dividing
    // by 0.
    if (x < curve.extremumSlip)
    {
        const float t = x / curve.extremumSlip;
        // The cubic starts at 0 and reaches 1 with a flat slope, so the peak is smooth. With the
        // default forward curve, slip 0.2 gives t = 0.5 and 0.5 + 0.25 - 0.125 = 0.625.
        value = (t + t * t - t * t * t) * curve.extremumValue;
    }
    else if (x < curve.asymptoteSlip)
    {
        // Reached only when the asymptote slip lies beyond the extremum slip, so never 0 / 0.
        const float t = (x - curve.extremumSlip) / (curve.asymptoteSlip - curve.extremumSlip);
        // A smoothstep between the two values: on the default forward curve slip 0.6 gives t =
        // 0.5, a blend of 0.5 and a result of 0.75.
        value = curve.extremumValue + (curve.asymptoteValue - curve.extremumValue) * (3 * t * t - 2 * t * t * t);
    }
    else
        value = curve.asymptoteValue;
    return sign * value;
}

// The tyre shader PhysX calls during the vehicle update. shaderData is the wheel's m_Curves, read
// in place, so a changed curve takes effect without being copied into the vehicle.
void ComputeTireForces(const void* shaderData, float, float longSlip, float latSlip, float, float, float wheelRadius, float, float, float,
                       float tireLoad, float, float, float& wheelTorque, float& tireLongForceMag, float& tireLatForceMag, float& tireAlignMoment)
{
    const WheelFrictionCurves& curves = *static_cast<const WheelFrictionCurves*>(shaderData);
    const float f = EvaluateWheelFriction(curves.forward, longSlip);
    const float s = EvaluateWheelFriction(curves.sideways, latSlip);
    // The friction ellipse; a curve whose extremum value is 0 leaves its term out.
    float e = 0;
    if (curves.forward.extremumValue != 0)
        e += (f / curves.forward.extremumValue) * (f / curves.forward.extremumValue);
    if (curves.sideways.extremumValue != 0)
        e += (s / curves.sideways.extremumValue) * (s / curves.sideways.extremumValue);
    // Lateral force opposes the sideways slip, hence the minus sign.
    float longitudinal = f * tireLoad, lateral = -s * tireLoad;
    if (e > 1)
    {
        // Brings combined grip back onto the ellipse while keeping its direction. With both curves
        // at their peak of 1, e is 2 and each force is scaled by about 0.707, so a load of 1000
        // gives about 707 each way.
        const float scale = 1.0f / std::sqrt(e);
        longitudinal *= scale;
        lateral *= scale;
    }
    // Stiffness is applied after the ellipse, so it scales the final force without changing when
    // the limit sets in.
    tireLongForceMag = longitudinal * curves.forward.stiffness;
    tireLatForceMag = lateral * curves.sideways.stiffness;
    // The ground's push on the tyre turns the wheel the opposite way: 700 of force at radius 0.5
    // gives a torque of -350.
    wheelTorque = -(wheelRadius * tireLongForceMag);
    tireAlignMoment = 0;
}

// A wheel index of -1 means the wheel is on no vehicle, and the other methods test for that.
WheelCollider::WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode), m_Center(0, 0, 0), m_Radius(0.5f), m_SuspensionSpring(DefaultSuspension()), m_SuspensionDistance(0.3f),
      m_ForceAppPointDistance(0), m_Mass(20), m_WheelDampingRate(0.25f), m_Body(nullptr), m_WheelIndex(-1)
{
    m_Curves.forward = Curve(0.4f, 1, 0.8f, 0.5f, 1);
    m_Curves.sideways = Curve(0.2f, 1, 0.5f, 0.75f, 1);
}

// Does not take the wheel off its vehicle; Deactivate and MainThreadCleanup are the paths that do.
WheelCollider::~WheelCollider() {}

void WheelCollider::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDWheelCollider, kLayerChanged, &WheelCollider::OnLayerChanged, 0);
}

void WheelCollider::OnLayerChanged(void* receiver, int, MessageData&)
{
    WheelCollider& self = *static_cast<WheelCollider*>(receiver);
    PxVehicleNoDrive* vehicle = self.m_Body != nullptr && self.m_WheelIndex >= 0 ? self.m_Body->GetVehicle() : nullptr;
    if (vehicle == nullptr)
        return;
    PxFilterData data = vehicle->mWheelsSimData->getSceneQueryFilterData(self.m_WheelIndex);
    // Replaces just the layer word; the address and vehicle mark in the other words must survive
    // for the raycast filter.
    data.word0 = (uint32_t)self.GetGameObject().GetLayer();
    vehicle->mWheelsSimData->setSceneQueryFilterData(self.m_WheelIndex, data);
}

// Writes the fields directly and leaves a live vehicle as it is, whereas SmartReset sends the same
// defaults through the setters so that the vehicle follows.
void WheelCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f(0, 0, 0);
    m_Radius = 0.5f;
    m_SuspensionSpring = DefaultSuspension();
    m_SuspensionDistance = 0.3f;
    m_ForceAppPointDistance = 0;
    m_Mass = 20;
    m_WheelDampingRate = 0.25f;
    m_Curves.forward = Curve(0.4f, 1, 0.8f, 0.5f, 1);
    m_Curves.sideways = Curve(0.2f, 1, 0.5f, 0.75f, 1);
}

void WheelCollider::SmartReset()
{
    SetCenter(Vector3f(0, 0, 0));
    SetRadius(0.5f);
    SetSuspensionSpring(DefaultSuspension());
    SetSuspensionDistance(0.3f);
    SetForceAppPointDistance(0);
    SetMass(20);
    SetWheelDampingRate(0.25f);
    SetForwardFriction(Curve(0.4f, 1, 0.8f, 0.5f, 1));
    SetSidewaysFriction(Curve(0.2f, 1, 0.5f, 0.75f, 1));
}

void WheelCollider::CheckConsistency()
{
    Super::CheckConsistency();
    // The target position splits the suspension distance into compression and droop, so a value
    // outside 0 to 1 would make one of them negative.
    m_SuspensionSpring.targetPosition = std::clamp(m_SuspensionSpring.targetPosition, 0.0f, 1.0f);
}

// Loaded values are already in the fields, so the setters serve here to push them into the
// vehicle. SetCenter and the friction setters return early on equal values, but the centre still
// arrives through UpdateWheelGeometry in the suspension setters, and the curves are read in place.
void WheelCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_WheelIndex >= 0)
    {
        SetCenter(m_Center);
        SetRadius(m_Radius);
        SetSuspensionSpring(m_SuspensionSpring);
        SetSuspensionDistance(m_SuspensionDistance);
        SetForceAppPointDistance(m_ForceAppPointDistance);
        SetMass(m_Mass);
        SetWheelDampingRate(m_WheelDampingRate);
        SetForwardFriction(m_Curves.forward);
        SetSidewaysFriction(m_Curves.sideways);
    }
    Super::AwakeFromLoad(mode);
}

void WheelCollider::MainThreadCleanup()
{
    Cleanup();
    Super::MainThreadCleanup();
}

void WheelCollider::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    Cleanup();
}

// Uses the y scale alone and drops its sign, so radius 0.5 under a y scale of -2 gives 1. The
// floor keeps the radius and the inertia derived from it above 0.
float WheelCollider::GetScaledRadius() const
{
    const float sy = GetGameObject().QueryComponentTransform()->GetWorldScaleLossy().y;
    return std::max(std::fabs(sy * m_Radius), 1e-5f);
}

float WheelCollider::GetScaledSuspensionDistance() const
{
    const float sy = GetGameObject().QueryComponentTransform()->GetWorldScaleLossy().y;
    return std::max(std::fabs(sy * m_SuspensionDistance), 1e-5f);
}

// Walks from the wheel's own object up through its parents and returns the nearest body. Passing a
// body as ignore makes the search continue above it.
Rigidbody* WheelCollider::FindWheelRigidbody(Rigidbody* ignore)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return nullptr;
    for (Transform* t = go->QueryComponentTransform(); t != nullptr; t = t->GetParent())
    {
        Rigidbody* body = static_cast<Rigidbody*>(t->GetGameObject().QueryComponentImplementation(kClassIDRigidbody));
        if (body != nullptr && body != ignore)
            return body;
    }
    return nullptr;
}

void WheelCollider::Create(Rigidbody* ignore)
{
    // A wheel already on a vehicle leaves it first, otherwise its old slot would stay enabled with
    // this component as its user data.
    if (m_WheelIndex >= 0)
        Cleanup();
    if (FindWheelRigidbody(ignore) != nullptr)
        AddToVehicle(ignore);
    else
        LogFor("WheelCollider requires an attached Rigidbody to function.", *this, 2);
}

void WheelCollider::Cleanup() { RemoveFromVehicle(); }

void WheelCollider::CreateIfNeeded()
{
    if (m_WheelIndex < 0 && IsActive() && m_Enabled)
        Create(nullptr);
}

void WheelCollider::TransformChanged(int mask)
{
    if (mask & kChangeParent)
    {
        // A new parent matters just when it leads to a different body; below the same body the
        // wheel keeps its slot.
        if (FindWheelRigidbody(nullptr) != m_Body && IsActive() && m_Enabled)
            Create(nullptr);
        return;
    }
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    UpdateWheelGeometry();
    // Moving one wheel shifts how the body's mass is spread, so the share of every enabled wheel
    // is worked out again.
    UpdateVehicleSprungMasses(*m_Body, m_Body->GetMass());
    if (mask & kChangeScale)
    {
        PxVehicleWheelData wheel = vehicle->mWheelsSimData->getWheelData(m_WheelIndex);
        const float r = GetScaledRadius();
        wheel.mRadius = r;
        // Moment of inertia of a solid cylinder, half of mass times radius squared: 20 and 0.5
        // give 2.5.
        wheel.mMOI = wheel.mMass * 0.5f * r * r;
        vehicle->mWheelsSimData->setWheelData(m_WheelIndex, wheel);
        UpdateSuspensionTravel();
    }
    WakeBody();
}

// Non-null means m_Body, its actor and m_WheelIndex are all usable, and callers rely on this
// without testing them again.
PxVehicleNoDrive* WheelCollider::LiveVehicle() const
{
    if (m_WheelIndex < 0 || m_Body == nullptr || m_Body->GetActor() == nullptr)
        return nullptr;
    return m_Body->GetVehicle();
}

void WheelCollider::WakeBody() const
{
    // PhysX accepts wakeUp just for an actor that is in a scene.
    if (m_Body != nullptr && m_Body->GetActor() != nullptr && m_Body->IsInScene())
        m_Body->GetActor()->wakeUp();
}

// Places the wheel and its force points relative to the body's centre of mass, as PhysX expects.
// It does not ask for an actor as LiveVehicle does, because ConfigureWheel needs it while
// GrowVehicle is still building the vehicle.
void WheelCollider::UpdateWheelGeometry()
{
    PxVehicleNoDrive* vehicle = m_Body != nullptr && m_WheelIndex >= 0 ? m_Body->GetVehicle() : nullptr;
    if (vehicle == nullptr)
        return;
    Transform& own = *GetGameObject().QueryComponentTransform();
    Transform& bodyTransform = *m_Body->GetGameObject().QueryComponentTransform();
    const Vector3f p = own.TransformPoint(m_Center);
    const Quaternionf bodyRotation = bodyTransform.GetRotation();
    const Vector3f c = bodyTransform.GetPosition() + RotateVectorByQuat(bodyRotation, m_Body->GetCenterOfMass());
    // Undoes position and rotation but not scale, so the offset stays in world units in the body's
    // axes.
    const Vector3f o = RotateVectorByQuat(Inverse(bodyRotation), p - c);
    const float d = GetScaledSuspensionDistance(), r = GetScaledRadius();
    const float sy = std::fabs(own.GetWorldScaleLossy().y);
    // m_Center marks the fully compressed wheel, and the rest position lies below it. With
    // distance 0.3 and target 0.5 the wheel centre sits 0.15 lower, which matches mMaxCompression.
    const PxVec3 centre = ToKit(o) + kTravel * ((1.0f - m_SuspensionSpring.targetPosition) * d);
    // At distance 0 the forces act at the bottom of the tyre; raising it moves the point up.
    // Radius 0.5 with distance 0.1 puts the point 0.4 below the wheel centre.
    const PxVec3 forcePoint = centre + kTravel * (r - sy * m_ForceAppPointDistance);
    PxVehicleWheelsSimData& sim = *vehicle->mWheelsSimData;
    sim.setWheelCentreOffset(m_WheelIndex, centre);
    sim.setSuspForceAppPointOffset(m_WheelIndex, forcePoint);
    sim.setTireForceAppPointOffset(m_WheelIndex, forcePoint);
}

// Same force point as in UpdateWheelGeometry, but built on the stored wheel centre, for changes
// that leave the centre where it is.
void WheelCollider::UpdateForceAppPoints()
{
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    PxVehicleWheelsSimData& sim = *vehicle->mWheelsSimData;
    const float sy = std::fabs(GetGameObject().QueryComponentTransform()->GetWorldScaleLossy().y);
    const PxVec3 forcePoint = sim.getWheelCentreOffset(m_WheelIndex) + kTravel * (GetScaledRadius() - sy * m_ForceAppPointDistance);
    sim.setSuspForceAppPointOffset(m_WheelIndex, forcePoint);
    sim.setTireForceAppPointOffset(m_WheelIndex, forcePoint);
}

void WheelCollider::UpdateSuspensionTravel()
{
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    PxVehicleSuspensionData suspension = vehicle->mWheelsSimData->getSuspensionData(m_WheelIndex);
    const float d = GetScaledSuspensionDistance();
    // Compression and droop add up to the whole distance: with 0.3 and target 0.25 they are 0.225
    // and 0.075.
    suspension.mMaxCompression = (1.0f - m_SuspensionSpring.targetPosition) * d;
    suspension.mMaxDroop = m_SuspensionSpring.targetPosition * d;
    vehicle->mWheelsSimData->setSuspensionData(m_WheelIndex, suspension);
}

void WheelCollider::AddToVehicle(Rigidbody* ignore)
{
    Rigidbody* body = FindWheelRigidbody(ignore);
    if (body == nullptr)
        return;
    body->Create(true);
    // Set before the vehicle is touched, since ConfigureWheel and GrowVehicle work through m_Body.
    m_Body = body;
    if (body->GetActor() == nullptr)
    {
        LogFor("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?", *this, 1);
        return;
    }
    // Prefers a slot that RemoveFromVehicle disabled, which avoids rebuilding the vehicle and
    // leaves the other wheels' indices alone.
    if (PxVehicleNoDrive* vehicle = body->GetVehicle())
        for (PxU32 i = 0; i < vehicle->mWheelsSimData->getNbWheels(); ++i)
            if (vehicle->mWheelsSimData->getIsWheelDisabled(i))
            {
                ConfigureWheel(i);
                GetVehicleRegistry().MarkVehicleFilterDirty(body->GetVehicleIndex());
                return;
            }
    GrowVehicle();
}

// A PhysX vehicle has a fixed number of wheels, so adding one means allocating a vehicle of n + 1,
// copying the old wheels across at the same indices and freeing the old one. The new wheel takes
// index n.
void WheelCollider::GrowVehicle()
{
    Rigidbody& body = *m_Body;
    PxVehicleNoDrive* old = body.GetVehicle();
    const PxU32 n = old != nullptr ? old->mWheelsSimData->getNbWheels() : 0;
    if (n >= kMaxWheels)
    {
        LogFor("Could not create wheel collider.  Maximum number of wheels per actor is 20.", *this, 1);
        m_Body = nullptr;
        return;
    }
    // Read before SetVehicle below overwrites them on the body.
    const int oldSlot = body.GetVehicleIndex();
    PxWheelQueryResult* oldResults = body.GetWheelQueryResults();
    PxVehicleNoDrive* vehicle = PxVehicleNoDrive::allocate(n + 1);
    PxWheelQueryResult* results = static_cast<PxWheelQueryResult*>(QORVA_MALLOC_ALIGNED(kMemPhysics, sizeof(PxWheelQueryResult) * (n + 1), 16));
    for (PxU32 i = 0; i <= n; ++i)
        new (&results[i]) PxWheelQueryResult(i < n && oldResults != nullptr ? oldResults[i] : PxWheelQueryResult());
    // The registry's old entry keeps this pointer until RemoveVehicle at the end, so no vehicle
    // update may run in between.
    if (oldResults != nullptr)
        QORVA_FREE(kMemPhysics, oldResults);
    const int slot = GetVehicleRegistry().AddVehicle(vehicle, results, n + 1);
    // ConfigureWheel fetches the vehicle and its index from the body, so both have to be in place
    // before it is called.
    body.SetVehicle(vehicle, results, slot);
    m_WheelIndex = (int)n;

    PxVehicleWheelsSimData& sim = *vehicle->mWheelsSimData;
    // Sets a lower bound for the divisor in the slip calculation, which keeps longitudinal slip
    // from exploding near standstill.
    sim.setMinLongSlipDenominator(4.0f);
    if (old != nullptr)
    {
        sim.setTireLoadFilterData(old->mWheelsSimData->getTireLoadFilterData());
        for (PxU32 i = 0; i < n; ++i)
        {
            sim.copy(*old->mWheelsSimData, i, i);
            PxFilterData data = sim.getSceneQueryFilterData(i);
            // The copied filter data still names the old slot. Slot 5 gives 0x00060000.
            data.word2 = ((uint32_t)(slot + 1) << 16) | (data.word2 & 0xFFFFu);
            sim.setSceneQueryFilterData(i, data);
        }
    }
    ConfigureWheel(n);
    vehicle->setup(GetPhysicsSDK(), body.GetActor(), sim);
    // Clears the wheels' motion, so the old rotation speeds and angles have to be restored after
    // it.
    vehicle->setToRestState();
    PxVehicleWheelsDynData& dyn = vehicle->mWheelsDynData;
    if (old != nullptr)
        for (PxU32 i = 0; i < n; ++i)
        {
            dyn.setWheelRotationSpeed(i, old->mWheelsDynData.getWheelRotationSpeed(i));
            dyn.setWheelRotationAngle(i, old->mWheelsDynData.getWheelRotationAngle(i));
            // Each old wheel keeps pointing at its own component's curves, and its user data below
            // at the component itself.
            dyn.setTireForceShaderData(i, old->mWheelsDynData.getTireForceShaderData(i));
            dyn.setUserData(i, old->mWheelsDynData.getUserData(i));
        }
    dyn.setTireForceShaderData(n, &m_Curves);
    dyn.setTireForceShaderFunction(&ComputeTireForces);
    if (old != nullptr)
    {
        // The new vehicle is the last entry, so the swap moves it into the old slot: with the old
        // one at 3 and the new one at 5, it ends at 3. This has to follow setup, because the
        // registry reaches the body through the vehicle's actor to store the new index.
        GetVehicleRegistry().RemoveVehicle(oldSlot);
        old->free();
    }
}

// Writes this component's settings into the given wheel of the body's vehicle, for both a reused
// slot and a new one. m_Body and the body's vehicle and index must be set.
void WheelCollider::ConfigureWheel(PxU32 index)
{
    Rigidbody& body = *m_Body;
    PxVehicleNoDrive& vehicle = *body.GetVehicle();
    PxVehicleWheelsSimData& sim = *vehicle.mWheelsSimData;
    sim.enableWheel(index);
    // Applies to the whole vehicle, so adding a wheel also replaces a setting made with
    // ConfigureVehicleSubsteps: 5 substeps below speed 5 and 1 above it.
    sim.setSubStepCount(5.0f, 5, 1);
    m_WheelIndex = (int)index;
    const float d = GetScaledSuspensionDistance(), r = GetScaledRadius();

    PxVehicleSuspensionData suspension;
    suspension.mSpringStrength = m_SuspensionSpring.spring;
    suspension.mSpringDamperRate = m_SuspensionSpring.damper;
    suspension.mMaxCompression = (1.0f - m_SuspensionSpring.targetPosition) * d;
    suspension.mMaxDroop = m_SuspensionSpring.targetPosition * d;
    // Stands in until UpdateVehicleSprungMasses below works out the real share.
    suspension.mSprungMass = body.GetMass();
    sim.setSuspensionData(index, suspension);

    PxVehicleWheelData wheel;
    wheel.mRadius = r;
    wheel.mWidth = 0.1f;
    // Repeats the minimum of SetMass, since Reset and loading fill the field without going through
    // the setter.
    wheel.mMass = std::max(m_Mass, 1e-5f);
    wheel.mMOI = wheel.mMass * 0.5f * r * r;
    wheel.mDampingRate = std::max(m_WheelDampingRate, 0.001f);
    wheel.mMaxBrakeTorque = 1500;
    wheel.mMaxHandBrakeTorque = 0;
    wheel.mMaxSteer = 0;
    wheel.mToeAngle = 0;
    sim.setWheelData(index, wheel);
    sim.setTireData(index, PxVehicleTireData());
    sim.setSuspTravelDirection(index, kTravel);
    UpdateWheelGeometry();

    // Has to come before UpdateVehicleSprungMasses, which finds the components through the user
    // data.
    vehicle.mWheelsDynData.setUserData(index, this);
    // With -1 no shape of the actor is tied to this wheel, so the vehicle update does not pose one
    // for it.
    sim.setWheelShapeMapping(index, -1);
    uint32_t low, high;
    SplitAddress(this, low, high);
    PxFilterData data;
    data.word0 = (uint32_t)GetGameObject().GetLayer();
    data.word1 = low;
    // Index plus one, the same mark that UpdateVehicles writes, so the wheel's ray already skips
    // its own vehicle's marked shapes.
    data.word2 = (uint32_t)(body.GetVehicleIndex() + 1) << 16;
    data.word3 = high;
    sim.setSceneQueryFilterData(index, data);
    UpdateVehicleSprungMasses(body, body.GetMass());
    vehicle.mWheelsDynData.setTireForceShaderData(index, &m_Curves);
}

// Spreads the total mass over the enabled wheels according to where they sit around the centre of
// mass. It refreshes their geometry first, as the shares depend on the offsets.
void WheelCollider::UpdateVehicleSprungMasses(Rigidbody& body, float totalMass)
{
    PxVehicleNoDrive* vehicle = body.GetVehicle();
    if (vehicle == nullptr)
        return;
    PxVehicleWheelsSimData& sim = *vehicle->mWheelsSimData;
    PxVec3 centres[kMaxWheels];
    PxU32 slots[kMaxWheels];
    PxU32 count = 0;
    for (PxU32 i = 0; i < sim.getNbWheels() && count < (PxU32)kMaxWheels; ++i)
    {
        if (sim.getIsWheelDisabled(i))
            continue;
        // While GrowVehicle is running, the old wheels' user data has not been carried over yet,
        // so their copied offsets are used as they are.
        if (WheelCollider* wheel = static_cast<WheelCollider*>(vehicle->mWheelsDynData.getUserData(i)))
            wheel->UpdateWheelGeometry();
        centres[count] = sim.getWheelCentreOffset(i);
        // Packs the enabled wheels together and remembers their real indices: wheels 0, 2 and 3
        // become entries 0, 1 and 2.
        slots[count++] = i;
    }
    if (count == 0)
        return;
    float masses[kMaxWheels];
    // The offsets are already relative to the centre of mass, so that point is the origin here;
    // the 1 selects y as the gravity axis.
    bool negative = !PxVehicleComputeSprungMasses(count, centres, PxVec3(0, 0, 0), totalMass, 1, masses);
    for (PxU32 k = 0; k < count && !negative; ++k)
        negative = masses[k] < 0 || !std::isfinite(masses[k]);
    for (PxU32 k = 0; k < count; ++k)
    {
        PxVehicleSuspensionData suspension = sim.getSuspensionData(slots[k]);
        // Layouts with no usable solution, such as a centre of mass outside the wheels, give one
        // negative or non-finite share. All wheels then get an equal part instead, 375 each for
        // 1500 over 4.
        suspension.mSprungMass = std::max(negative ? totalMass / (float)count : masses[k], 1e-5f);
        sim.setSuspensionData(slots[k], suspension);
    }
}

// Disables the wheel but keeps its slot, so the other components' indices stay valid and
// AddToVehicle can use the slot again. Safe to call twice, as the index is -1 afterwards.
void WheelCollider::RemoveFromVehicle()
{
    if (m_WheelIndex < 0)
        return;
    if (m_Body != nullptr)
        if (PxVehicleNoDrive* vehicle = m_Body->GetVehicle())
        {
            PxVehicleWheelsSimData& sim = *vehicle->mWheelsSimData;
            vehicle->mWheelsDynData.setUserData(m_WheelIndex, nullptr);
            sim.disableWheel(m_WheelIndex);
            // Empty filter data removes this component's address, and the raycast filter rejects
            // such a wheel.
            sim.setSceneQueryFilterData(m_WheelIndex, PxFilterData());
            bool anyEnabled = false;
            for (PxU32 i = 0; i < sim.getNbWheels(); ++i)
                anyEnabled = anyEnabled || !sim.getIsWheelDisabled(i);
            if (!anyEnabled)
            {
                // Needs the index that the body still holds; SetVehicle below resets it to -1.
                GetVehicleRegistry().RemoveVehicle(m_Body->GetVehicleIndex());
                PxWheelQueryResult* results = m_Body->GetWheelQueryResults();
                m_Body->SetVehicle(nullptr, nullptr, -1);
                vehicle->free();
                if (results != nullptr)
                    QORVA_FREE(kMemPhysics, results);
            }
        }
    m_Body = nullptr;
    m_WheelIndex = -1;
}

// Drops the links without touching the vehicle, because ForgetVehicleOfBody frees it right
// afterwards.
void WheelCollider::ForgetVehicle()
{
    m_Body = nullptr;
    m_WheelIndex = -1;
}

// Frees a body's whole vehicle at once and detaches its wheels. It does not tell the registry, so
// the caller has to drop the registry's entry itself, as TearDown does.
void ForgetVehicleOfBody(Rigidbody& body)
{
    PxVehicleNoDrive* vehicle = body.GetVehicle();
    if (vehicle == nullptr)
        return;
    // Disabled wheels have null user data and are passed over.
    for (PxU32 i = 0; i < vehicle->mWheelsDynData.getNbWheels(); ++i)
        if (WheelCollider* wheel = static_cast<WheelCollider*>(vehicle->mWheelsDynData.getUserData(i)))
            wheel->ForgetVehicle();
    PxWheelQueryResult* results = body.GetWheelQueryResults();
    body.SetVehicle(nullptr, nullptr, -1);
    vehicle->free();
    if (results != nullptr)
        QORVA_FREE(kMemPhysics, results);
}

// --- setters ---
void WheelCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    if (LiveVehicle() != nullptr)
        TransformChanged(3);
}

void WheelCollider::SetRadius(float radius)
{
    m_Radius = radius;
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    // The force point hangs one radius below the wheel centre, so it moves with the radius.
    UpdateForceAppPoints();
    PxVehicleWheelData wheel = vehicle->mWheelsSimData->getWheelData(m_WheelIndex);
    const float r = GetScaledRadius();
    wheel.mRadius = r;
    wheel.mMOI = wheel.mMass * 0.5f * r * r;
    vehicle->mWheelsSimData->setWheelData(m_WheelIndex, wheel);
    WakeBody();
}

void WheelCollider::SetSuspensionSpring(const JointSpring& spring)
{
    m_SuspensionSpring = spring;
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    // The target position sets where the wheel rests, so the wheel centre and force points move
    // too.
    UpdateWheelGeometry();
    PxVehicleSuspensionData suspension = vehicle->mWheelsSimData->getSuspensionData(m_WheelIndex);
    suspension.mSpringStrength = spring.spring;
    suspension.mSpringDamperRate = spring.damper;
    vehicle->mWheelsSimData->setSuspensionData(m_WheelIndex, suspension);
    // Must follow setSuspensionData: the copy written there was read earlier and would put the old
    // travel back.
    UpdateSuspensionTravel();
    WakeBody();
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    m_SuspensionDistance = distance;
    if (LiveVehicle() == nullptr)
        return;
    UpdateWheelGeometry();
    UpdateSuspensionTravel();
    WakeBody();
}

void WheelCollider::SetForceAppPointDistance(float distance)
{
    m_ForceAppPointDistance = distance;
    if (LiveVehicle() == nullptr)
        return;
    UpdateForceAppPoints();
    WakeBody();
}

// Clamps before storing, so the getters and the vehicle see the same positive mass.
void WheelCollider::SetMass(float mass)
{
    m_Mass = std::max(mass, 1e-5f);
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    PxVehicleWheelData wheel = vehicle->mWheelsSimData->getWheelData(m_WheelIndex);
    wheel.mMass = m_Mass;
    // wheel.mRadius is already the scaled radius, so the scale must not be applied again.
    wheel.mMOI = m_Mass * 0.5f * wheel.mRadius * wheel.mRadius;
    vehicle->mWheelsSimData->setWheelData(m_WheelIndex, wheel);
    WakeBody();
}

void WheelCollider::SetWheelDampingRate(float rate)
{
    m_WheelDampingRate = std::max(rate, 0.001f);
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    PxVehicleWheelData wheel = vehicle->mWheelsSimData->getWheelData(m_WheelIndex);
    wheel.mDampingRate = m_WheelDampingRate;
    vehicle->mWheelsSimData->setWheelData(m_WheelIndex, wheel);
    WakeBody();
}

void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    if (SameCurve(curve, m_Curves.forward))
        return;
    m_Curves.forward = curve;
    // The tyre shader reads m_Curves directly, so waking the body is all the vehicle needs.
    WakeBody();
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    if (SameCurve(curve, m_Curves.sideways))
        return;
    m_Curves.sideways = curve;
    WakeBody();
}

// --- controls and queries ---
void WheelCollider::SetMotorTorque(float torque)
{
    // The torque lives in the vehicle and not in the component: without a live vehicle the call
    // has no effect, and GetMotorTorque returns 0.
    if (PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        vehicle->setDriveTorque(m_WheelIndex, torque);
        WakeBody();
    }
}

float WheelCollider::GetMotorTorque() const
{
    PxVehicleNoDrive* vehicle = LiveVehicle();
    return vehicle != nullptr ? vehicle->getDriveTorque(m_WheelIndex) : 0.0f;
}

void WheelCollider::SetBrakeTorque(float torque)
{
    if (PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        vehicle->setBrakeTorque(m_WheelIndex, torque);
        WakeBody();
    }
}

float WheelCollider::GetBrakeTorque() const
{
    PxVehicleNoDrive* vehicle = LiveVehicle();
    return vehicle != nullptr ? vehicle->getBrakeTorque(m_WheelIndex) : 0.0f;
}

void WheelCollider::SetSteerAngle(float degrees)
{
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    float angle = std::clamp(degrees, -360.0f, 360.0f);
    // Tests the input rather than the clamped angle, since clamping turns infinity into 360, which
    // would pass as finite. NaN, infinity and tiny angles all steer straight ahead.
    if (!std::isfinite(degrees) || std::fabs(angle) < 1e-5f)
        angle = 0;
    // PhysX takes radians, so 90 degrees becomes about 1.571.
    vehicle->setSteerAngle(m_WheelIndex, angle * kTwoPi / 360.0f);
    WakeBody();
}

float WheelCollider::GetSteerAngle() const
{
    PxVehicleNoDrive* vehicle = LiveVehicle();
    return vehicle != nullptr ? vehicle->getSteerAngle(m_WheelIndex) * 360.0f / kTwoPi : 0.0f;
}

// Reports the state of the last vehicle update, not of this moment.
bool WheelCollider::IsGrounded() const
{
    if (LiveVehicle() == nullptr || m_Body->GetWheelQueryResults() == nullptr)
        return false;
    return !m_Body->GetWheelQueryResults()[m_WheelIndex].isInAir;
}

float WheelCollider::GetRpm() const
{
    PxVehicleNoDrive* vehicle = LiveVehicle();
    // From radians per second to turns per minute: 10 rad/s is about 95.5.
    return vehicle != nullptr ? vehicle->mWheelsDynData.getWheelRotationSpeed(m_WheelIndex) / kTwoPi * 60.0f : 0.0f;
}

float WheelCollider::GetSprungMass() const
{
    PxVehicleNoDrive* vehicle = LiveVehicle();
    return vehicle != nullptr ? vehicle->mWheelsSimData->getSuspensionData(m_WheelIndex).mSprungMass : 0.0f;
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const
{
    if (LiveVehicle() == nullptr || m_Body->GetWheelQueryResults() == nullptr)
        return false;
    const PxWheelQueryResult& result = m_Body->GetWheelQueryResults()[m_WheelIndex];
    // No contact shape means the ray found no ground, and hit is left unchanged.
    if (result.tireContactShape == nullptr)
        return false;
    hit.point = FromKit(result.tireContactPoint);
    hit.normal = FromKit(result.tireContactNormal);
    hit.forwardDir = FromKit(result.tireLongitudinalDir);
    hit.sidewaysDir = FromKit(result.tireLateralDir);
    hit.force = result.suspSpringForce;
    hit.forwardSlip = result.longitudinalSlip;
    hit.sidewaysSlip = result.lateralSlip;
    hit.collider = static_cast<Collider*>(result.tireContactShape->userData);
    return true;
}

// Pose relative to the body, without its scale. Without a vehicle or results, both outputs keep
// the values they came with.
void WheelCollider::GetLocalPose(Vector3f& position, Quaternionf& rotation) const
{
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr || m_Body->GetWheelQueryResults() == nullptr)
        return;
    const PxWheelQueryResult& result = m_Body->GetWheelQueryResults()[m_WheelIndex];
    const PxVehicleWheelsSimData& sim = *vehicle->mWheelsSimData;
    const PxVec3 travel = sim.getSuspTravelDirection(m_WheelIndex);
    // Jounce is compression, which moves the wheel against the travel direction: 0.1 raises it by
    // 0.1. Adding the centre of mass turns the offset into one from the body's origin.
    position = FromKit(sim.getWheelCentreOffset(m_WheelIndex) - travel * result.suspJounce) + m_Body->GetCenterOfMass();
    const PxQuat steer = AxisRotation(-travel, result.steerAngle);
    const PxQuat spin = AxisRotation(PxVec3(1, 0, 0), vehicle->mWheelsDynData.getWheelRotationAngle(m_WheelIndex));
    // Spin is applied first about the wheel's own axle, then steering about the up axis; swapped,
    // the axle would not turn with the steering.
    rotation = FromKit(steer * spin);
}

void WheelCollider::GetWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    // With no body the outputs stay as they came; a wheel whose body failed to get an actor still
    // has m_Body and takes the fallback below.
    if (m_Body == nullptr)
        return;
    // Out of a vehicle (no pose of the kit's): where the wheel's own transform puts its centre.
    if (LiveVehicle() == nullptr || m_Body->GetWheelQueryResults() == nullptr)
    {
        Transform& own = *GetGameObject().QueryComponentTransform();
        position = own.TransformPoint(m_Center);
        rotation = own.GetRotation();
        return;
    }
    Vector3f local;
    Quaternionf localRotation;
    GetLocalPose(local, localRotation);
    Transform& bodyTransform = *m_Body->GetGameObject().QueryComponentTransform();
    const Quaternionf bodyRotation = bodyTransform.GetRotation();
    // The local position is already in world units, so the body's scale is left out.
    position = bodyTransform.GetPosition() + RotateVectorByQuat(bodyRotation, local);
    rotation = bodyRotation * localRotation;
}

// Sets the substeps for the whole vehicle, not just this wheel. Without a live vehicle it returns
// before the arguments are checked, so bad values are then not logged.
void WheelCollider::ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold, int stepsAboveThreshold)
{
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    if (speedThreshold > 0 && stepsBelowThreshold > 0 && stepsAboveThreshold > 0)
        vehicle->mWheelsSimData->setSubStepCount(speedThreshold, (PxU32)stepsBelowThreshold, (PxU32)stepsAboveThreshold);
    else
        LogFor("Invalid configuration of vehicle substeps.", *const_cast<WheelCollider*>(this), 1);
}
