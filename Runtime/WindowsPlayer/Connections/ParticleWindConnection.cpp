// The player's wind for the particle systems: the external forces module sees the engine's wind
// zones (the wind list of the terrain and wind subsystem) through the particles' wind source.
#include "Foundation/Startup/StartupTable.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Particles/ParticleWind.h"
#include "Terrain/WindZone.h"

namespace
{
void VisitWindZones(ParticleWindZoneVisitor visit, void* user)
{
    GetWindManager().ForEach([visit, user](const WindZone& zone) {
        GameObject* go = zone.GetGameObjectPtr();
        Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
        ParticleWindZone z;
        z.localToWorld = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        z.mode = zone.GetMode();
        z.radius = zone.GetRadius();
        z.windMain = zone.GetWindMain();
        z.pulseMagnitude = zone.GetWindPulseMagnitude();
        z.pulseFrequency = zone.GetWindPulseFrequency();
        visit(user, z);
    });
}

void Start(void*) { SetParticleWindZoneSource(&VisitWindZones); }

void Stop(void*)
{
    if (GetParticleWindZoneSource() == &VisitWindZones)
        SetParticleWindZoneSource(nullptr);
}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
