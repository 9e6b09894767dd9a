#pragma once
// The settings records the joints share (and the wheel collider's suspension spring), with their
// stored forms and the readers of older forms.

#include "Serialization/TransferBase.h"

#include <cfloat>
#include <type_traits>

class SafeBinaryRead;

struct JointSpring
{
    DECLARE_SERIALIZE(JointSpring)
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f;
};

struct JointMotor
{
    DECLARE_SERIALIZE(JointMotor)
    float targetVelocity = 0.0f;
    float force = 0.0f;
    int freeSpin = 0;
};

struct JointLimits
{
    DECLARE_SERIALIZE(JointLimits)
    float min = 0.0f;
    float max = 0.0f;
    float bounciness = 0.0f;
    float bounceMinVelocity = 0.2f;
    float contactDistance = 0.0f;
};

struct JointDrive
{
    DECLARE_SERIALIZE(JointDrive)
    float positionSpring = 0.0f;
    float positionDamper = 0.0f;
    float maximumForce = FLT_MAX;
};

template<class TransferFunction>
void JointDrive::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(positionSpring, "positionSpring", 0x800);
    transfer.Transfer(positionDamper, "positionDamper", 0x800);
    transfer.Transfer(maximumForce, "maximumForce", 0x800);
    // Version 1 had no force limit worth keeping: whatever it held, the drive is unlimited.
    if (transfer.IsOldVersion(1))
        maximumForce = FLT_MAX;
}

struct SoftJointLimit
{
    DECLARE_SERIALIZE(SoftJointLimit)
    float limit = 0.0f;
    float bounciness = 0.0f;
    float contactDistance = 0.0f;
};

struct SoftJointLimitSpring
{
    DECLARE_SERIALIZE(SoftJointLimitSpring)
    float spring = 0.0f;
    float damper = 0.0f;
};

// The older limit record: read only, its values spread over the two current records.
struct SoftJointLimitQorva4
{
    static const char* GetTypeString() { return "SoftJointLimit_Qorva4"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    float limit = 0.0f;
    float bounciness = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;
};

template<class TransferFunction>
void SoftJointLimit::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(limit, "limit", 0x800);
    transfer.Transfer(bounciness, "bounciness", 0x800);
    transfer.Transfer(contactDistance, "contactDistance", 0x800);
}

template<class TransferFunction>
void SoftJointLimitSpring::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(spring, "spring", 0x800);
    transfer.Transfer(damper, "damper", 0x800);
}

template<class TransferFunction>
void SoftJointLimitQorva4::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(limit, "limit", 0x800);
    transfer.Transfer(bounciness, "bounciness", 0x800);
    transfer.Transfer(spring, "spring", 0x800);
    transfer.Transfer(damper, "damper", 0x800);
}

template<class TransferFunction>
void JointSpring::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(spring, "spring", 0x800);
    transfer.Transfer(damper, "damper", 0x800);
    transfer.Transfer(targetPosition, "targetPosition", 0x800);
}

template<class TransferFunction>
void JointMotor::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetVelocity, "targetVelocity", 0x800);
    transfer.Transfer(force, "force");
    transfer.Transfer(freeSpin, "freeSpin", 0x100);
}

template<class TransferFunction>
void JointLimits::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(min, "min", 0x800);
    transfer.Transfer(max, "max", 0x800);
    transfer.Transfer(bounciness, "bounciness", 0x800);
    // Older data kept a bounce per end; the larger one stands for both. Only the reader that
    // follows the stored fields can find one missing.
    if constexpr (std::is_same<TransferFunction, SafeBinaryRead>::value)
    {
        if (!transfer.DidReadLastProperty())
        {
            float minBounce = 0.0f, maxBounce = 0.0f;
            transfer.Transfer(minBounce, "minBounce", 0x800);
            transfer.Transfer(maxBounce, "maxBounce", 0x800);
            bounciness = minBounce > maxBounce ? minBounce : maxBounce;
        }
    }
    transfer.Transfer(bounceMinVelocity, "bounceMinVelocity", 0x800);
    transfer.Transfer(contactDistance, "contactDistance", 0x800);
}

const float kJointPi = 3.14159265358979f;
inline float JointClamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
// Degrees as the kit takes them: value / 360 × 2π.
inline float JointRadians(float degrees) { return degrees / 360.0f * 2.0f * kJointPi; }

// The largest float below FLT_MAX: the upper clamp of joint settings.
const float kJointSettingMax = 3.40282326e38f;
