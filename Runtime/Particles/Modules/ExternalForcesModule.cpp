// External forces: the scene's wind zones pushing particles. Before a step the main thread takes
// a snapshot of every zone (position, forward axis, mode, radius, pulsing strength); the step adds
// each zone's velocity change, along its axis for a directional zone, towards its centre with a
// falloff for a spherical zone that reaches the system's bounds.
#include "Particles/Modules/OtherModules.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Particles/ParticleBuffer.h"
#include "Particles/ParticleSystemState.h"
#include "Particles/ParticleWind.h"

#include <cmath>

namespace
{
// While this is null, BeginUpdate takes no snapshot and Update has no zones to apply.
ParticleWindZoneSource gWindZoneSource = nullptr;

bool BoxTouchesSphere(const MinMaxAABB& box, const Vector3f& centre, float radius)
{
    // Sums the squared distance from the centre to the nearest point of the box. An axis on which
    // the centre lies within the box adds nothing, so a centre inside gives 0 and touches. For a
    // box from 0 to 1 on each axis, a centre at (3, 0.5, 0.5) gives 4, which a radius of 2 just
    // reaches.
    float d = 0.0f;
    for (int a = 0; a < 3; ++a)
    {
        const float below = box.m_Min[a] - centre[a], above = centre[a] - box.m_Max[a];
        if (below > 0.0f)
            d += below * below;
        else if (above > 0.0f)
            d += above * above;
    }
    return d <= radius * radius;
}

// State handed through the source's untyped user pointer. The counting pass needs only count; the
// capturing pass also uses the array, its capacity and the time.
struct Capture
{
    WindZoneSnapshot* out;
    int32_t capacity;
    int32_t count;
    float time;
};

void CountZone(void* user, const ParticleWindZone&) { ++static_cast<Capture*>(user)->count; }

void CaptureZone(void* user, const ParticleWindZone& zone)
{
    Capture& c = *static_cast<Capture*>(user);
    // Protects the array if the second pass reports more zones than the first one counted.
    if (c.count >= c.capacity)
        return;
    WindZoneSnapshot& s = c.out[c.count++];
    s.position = zone.localToWorld.GetPosition();
    s.forward = Vector3f(zone.localToWorld.Get(0, 2), zone.localToWorld.Get(1, 2), zone.localToWorld.Get(2, 2));
    s.mode = zone.mode;
    s.radius = zone.radius;
    // The pulse is resolved here, at one time for all zones, so the step reads a plain number and
    // no longer needs the zone itself.
    s.strength = ComputeWindZoneStrength(zone.windMain, zone.pulseMagnitude, zone.pulseFrequency, c.time);
}
}  // namespace

void SetParticleWindZoneSource(ParticleWindZoneSource source) { gWindZoneSource = source; }
ParticleWindZoneSource GetParticleWindZoneSource() { return gWindZoneSource; }

float ComputeWindZoneStrength(float windMain, float pulseMagnitude, float pulseFrequency, float time)
{
    // Three cosines of different frequency make the pulse irregular. At time 0 all of them are 1,
    // so windMain 2 with magnitude 0.5 gives 2 × (1 + 0.5 × 0.999) = 2.999. A magnitude of 0
    // leaves windMain steady.
    const float b = time * 3.1415927f * pulseFrequency;
    return windMain * (1.0f + pulseMagnitude * 0.333f * (std::cos(0.375f * b) + std::cos(b) + std::cos(0.05f * b)));
}

void ExternalForcesModule::BeginUpdate(ParticleSystemState& state, float windTime)
{
    // The previous snapshot goes first; its pointer is about to be replaced and would otherwise
    // leak. This also leaves the count at 0 for the early returns below.
    FreeWindZoneSnapshot(state);
    state.windTime = windTime;
    if (gWindZoneSource == nullptr)
        return;
    Capture counting = {nullptr, 0, 0, windTime};
    gWindZoneSource(&CountZone, &counting);
    if (counting.count == 0)
        return;
    state.windZones =
        static_cast<WindZoneSnapshot*>(QORVA_MALLOC_ALIGNED(kMemTempAlloc, sizeof(WindZoneSnapshot) * size_t(counting.count), 16));
    Capture capture = {state.windZones, counting.count, 0, windTime};
    gWindZoneSource(&CaptureZone, &capture);
    // Uses the number actually written, so a second pass that delivers fewer zones leaves no
    // unfilled entry to be read.
    state.windZoneCount = capture.count;
}

void FreeWindZoneSnapshot(ParticleSystemState& state)
{
    if (state.windZones != nullptr)
        QORVA_FREE(kMemTempAlloc, state.windZones);
    // Clearing the pointer and the count makes a repeated call do nothing and stops Update from
    // reading freed zones.
    state.windZones = nullptr;
    state.windZoneCount = 0;
}

void ExternalForcesModule::Update(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& particles, size_t first,
                                  size_t end, float dt) const
{
    if (state.windZoneCount == 0 || first >= end)
        return;
    const bool local = main.moveWithTransform;
    float* v[3] = {particles.Channel(kParticleVelocityX), particles.Channel(kParticleVelocityY), particles.Channel(kParticleVelocityZ)};
    const float* p[3] = {particles.Channel(kParticlePositionX), particles.Channel(kParticlePositionY), particles.Channel(kParticlePositionZ)};
    for (int32_t z = 0; z < state.windZoneCount; ++z)
    {
        const WindZoneSnapshot& zone = state.windZones[z];
        // Particles that move with the transform are stored in local space, so the zone is brought
        // into that space once instead of converting every particle.
        const Vector3f centre = local ? state.worldToLocal.MultiplyPoint3(zone.position) : zone.position;
        const Vector3f axis = local ? state.worldToLocal.MultiplyVector3(zone.forward) : zone.forward;
        // The strength becomes a velocity change for this step, so a longer step pushes
        // proportionally more.
        const float s = zone.strength * multiplier * dt;
        if (zone.mode == 0)
        {
            const Vector3f add = axis * s;
            for (size_t i = first; i < end; ++i)
                for (int a = 0; a < 3; ++a)
                    v[a][i] += add[a];
        }
        // A spherical zone of radius 0 or less reaches no particle (and has no centre to divide by).
        else if (zone.mode == 1 && zone.radius > 0.0f && BoxTouchesSphere(state.bounds, centre, zone.radius))
        {
            const float inverseRadius = 1.0f / zone.radius;
            for (size_t i = first; i < end; ++i)
            {
                const Vector3f o(centre.x - p[0][i], centre.y - p[1][i], centre.z - p[2][i]);
                const float l = Magnitude(o);
                // A particle at the centre has no direction to be pulled in, so it gets no push
                // rather than a division by zero.
                const Vector3f u = l > 0.00001f ? o / l : Vector3f(0, 0, 0);
                float k = l * inverseRadius;
                k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
                // The pull fades with the square of the distance: in a radius of 10, a particle 5
                // away has k = 0.5 and gets 0.75 of the strength. At the radius and beyond k is 1
                // and the push is 0.
                const Vector3f add = u * (s * (1.0f - k * k));
                for (int a = 0; a < 3; ++a)
                    v[a][i] += add[a];
            }
        }
    }
}
