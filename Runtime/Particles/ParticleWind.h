#pragma once
// The wind the external forces module blows with: the scene's wind zones, handed over by a source
// the player installs at start-up (the wind zones live on a floor above the particle system), and
// the per-system snapshot of them taken before a step.

#include "Math/Matrix4x4.h"
#include "Math/Vector3.h"

#include <cstdint>

// One zone's settings as the source hands them over.
struct ParticleWindZone
{
    Matrix4x4f localToWorld;
    int32_t mode;  // 0 directional, 1 spherical
    float radius;
    float windMain;
    float pulseMagnitude;
    float pulseFrequency;
};

// One zone as a system's step sees it: world position, forward axis (the third column of the
// zone's matrix, its scale kept), mode, radius and the strength at the snapshot's time.
struct WindZoneSnapshot
{
    Vector3f position;
    Vector3f forward;
    int32_t mode;
    float radius;
    float strength;
};

typedef void (*ParticleWindZoneVisitor)(void* user, const ParticleWindZone& zone);
// Calls `visit` for every enabled zone, in the wind list's order.
typedef void (*ParticleWindZoneSource)(ParticleWindZoneVisitor visit, void* user);

// Null (no zones) until the player, or a test, installs one.
void SetParticleWindZoneSource(ParticleWindZoneSource source);
ParticleWindZoneSource GetParticleWindZoneSource();

// windMain × (1 + pulseMagnitude × 0.333 × (cos(0.375 b) + cos(b) + cos(0.05 b))), b = time × π × frequency.
float ComputeWindZoneStrength(float windMain, float pulseMagnitude, float pulseFrequency, float time);
