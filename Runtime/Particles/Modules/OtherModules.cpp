/*
 * Gives the particle modules their default curves and brings their settings back into valid
 * ranges. The constructors pass false to the module base and choose neutral or simple starting
 * curves. The CheckConsistency methods then correct values in place without reporting anything,
 * and some do so in a fixed order because one limit depends on another. None of the constructors
 * runs these checks, so call them after settings change. The sub-emitter lookup at the end stands
 * apart from this.
 */
#include "Particles/Modules/OtherModules.h"

#include "Particles/ParticleSystem.h"

#include <cmath>

namespace
{
inline void ClampCurveScalar(MinMaxCurve& curve, float lo, float hi)
{
    // Limits only the scalar, not the curve keys. Rebuild has to follow, so that data derived from
    // the scalar matches its new value.
    curve.scalar = curve.scalar < lo ? lo : (curve.scalar > hi ? hi : curve.scalar);
    curve.Rebuild();
}

void SetDefaultSizeCurves(MinMaxCurve& c)
{
    c.minMaxState = kMinMaxCurve;
    c.scalar = 1.0f;
    c.Rebuild();
}
}  // namespace

SizeModule::SizeModule() : ParticleModule(false)
{
    SetDefaultSizeCurves(curve);
    SetDefaultSizeCurves(y);
    SetDefaultSizeCurves(z);
}

SizeBySpeedModule::SizeBySpeedModule() : ParticleModule(false)
{
    SetDefaultSizeCurves(curve);
    SetDefaultSizeCurves(y);
    SetDefaultSizeCurves(z);
}

void SizeBySpeedModule::CheckConsistency()
{
    // Keeps the range at least 0.001 wide by lowering the start: (5, 5) becomes (4.999, 5). A zero
    // width would leave nothing to map speeds onto.
    range.x = range.x < range.y - 0.001f ? range.x : range.y - 0.001f;
}

RotationModule::RotationModule() : ParticleModule(false)
{
    x.SetConstant(0.0f);
    y.SetConstant(0.0f);
    // 45 degrees, in radians, about z only.
    curve.SetConstant(0.7853982f);
}

RotationBySpeedModule::RotationBySpeedModule() : ParticleModule(false)
{
    x.SetConstant(0.0f);
    y.SetConstant(0.0f);
    curve.SetConstant(0.7853982f);
}

void RotationBySpeedModule::CheckConsistency()
{
    // Widens from the other end than the size and colour modules do: (5, 5) becomes (5, 5.001).
    range.y = range.y > range.x + 0.001f ? range.y : range.x + 0.001f;
}

ColorModule::ColorModule() : ParticleModule(false) { gradient.minMaxState = kMinMaxGradient; }

ColorBySpeedModule::ColorBySpeedModule() : ParticleModule(false) { gradient.minMaxState = kMinMaxGradient; }

void ColorBySpeedModule::CheckConsistency()
{
    range.x = range.x < range.y - 0.001f ? range.x : range.y - 0.001f;
}

UVModule::UVModule() : ParticleModule(false)
{
    frameOverTime.minMaxState = kMinMaxCurve;
    // Just below 1, so that the last frame is reached but not passed: over 4 tiles, 0.9999 × 4 =
    // 3.9996, which truncates to frame 3.
    frameOverTime.scalar = 0.9999f;
    SetLinearCurve(frameOverTime.maxCurve, frameOverTime.optimizedMax);
    SetLinearCurve(frameOverTime.minCurve, frameOverTime.optimizedMin);
    frameOverTime.Rebuild();
    startFrame.SetConstant(0.0f);
}

void UVModule::CheckConsistency()
{
    animationType = animationType < 0 ? 0 : (animationType > 1 ? 1 : animationType);
    tilesX = tilesX > 1 ? tilesX : 1;
    tilesY = tilesY > 1 ? tilesY : 1;
    // Whole cycles, at least one: 2.7 becomes 2, while 0.5 and non-finite values become 1.
    const float whole = std::isfinite(cycles) ? std::trunc(cycles) : 1.0f;
    cycles = whole > 1.0f ? whole : 1.0f;
    // Depends on tilesY, so it must come after tilesY has been corrected.
    rowIndex = rowIndex < 0 ? 0 : (rowIndex > tilesY - 1 ? tilesY - 1 : rowIndex);
    ClampCurveScalar(frameOverTime, 0.0f, 0.9999f);
    ClampCurveScalar(startFrame, 0.0f, 0.9999f);
}

VelocityModule::VelocityModule() : ParticleModule(false)
{
    x.SetConstant(0.0f);
    y.SetConstant(0.0f);
    z.SetConstant(0.0f);
}

InheritVelocityModule::InheritVelocityModule() : ParticleModule(false) { m_Curve.SetConstant(0.0f); }

void InheritVelocityModule::CheckConsistency() { ClampCurveScalar(m_Curve, -100000.0f, 100000.0f); }

ForceModule::ForceModule() : ParticleModule(false), random(0)
{
    x.SetConstant(0.0f);
    y.SetConstant(0.0f);
    z.SetConstant(0.0f);
}

ClampVelocityModule::ClampVelocityModule() : ParticleModule(false)
{
    x.SetConstant(1.0f);
    y.SetConstant(1.0f);
    z.SetConstant(1.0f);
    magnitude.SetConstant(1.0f);
}

void ClampVelocityModule::CheckConsistency()
{
    dampen = dampen < 0.0f ? 0.0f : (dampen > 1.0f ? 1.0f : dampen);
    // Infinity leaves the top open; only negative limits are raised to 0.
    ClampCurveScalar(x, 0.0f, INFINITY);
    ClampCurveScalar(y, 0.0f, INFINITY);
    ClampCurveScalar(z, 0.0f, INFINITY);
    ClampCurveScalar(magnitude, 0.0f, INFINITY);
}

CollisionModule::CollisionModule() : ParticleModule(false), random(0)
{
    m_Dampen.SetConstant(0.0f);
    m_Bounce.SetConstant(1.0f);
    m_EnergyLossOnCollision.SetConstant(0.0f);
    collidesWith.m_Bits = 0xFFFFFFFFu;
}

void CollisionModule::CheckConsistency()
{
    ClampCurveScalar(m_Dampen, 0.0f, 1.0f);
    ClampCurveScalar(m_Bounce, 0.0f, 2.0f);
    ClampCurveScalar(m_EnergyLossOnCollision, 0.0f, 1.0f);
    maxKillSpeed = maxKillSpeed > 0.0f ? maxKillSpeed : 0.0f;
    // Compared with the maximum just corrected above, so the order matters: a minimum of 8 with a
    // maximum of 5 becomes 5.
    minKillSpeed = minKillSpeed < maxKillSpeed ? minKillSpeed : maxKillSpeed;
    radiusScale = radiusScale > 0.01f ? radiusScale : 0.01f;
    maxCollisionShapes = maxCollisionShapes > 0 ? maxCollisionShapes : 0;
}

void TriggerModule::CheckConsistency() { radiusScale = radiusScale > 0.01f ? radiusScale : 0.01f; }

// Each kind owns two neighbouring slots, so kind 1 reads slots 2 and 3. Empty slots are skipped
// and the found systems are packed to the front; entries of out from the returned count onwards
// are not written. kind is not range-checked.
int SubModule::GetSubEmitters(int kind, ParticleSystem* out[2]) const
{
    int n = 0;
    for (int i = 0; i < 2; ++i)
    {
        ParticleSystem* system = subEmitters[kind * 2 + i];
        if (system != nullptr)
            out[n++] = system;
    }
    return n;
}
