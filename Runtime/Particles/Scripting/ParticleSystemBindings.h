#pragma once
// The particle module's binding table (QorvaEngine.ParticleSystem), registered at start-up.

void RegisterParticleSystemBindings();
// The managed names of the table, ending in a null entry.
const char* const* GetParticleSystemBindingNames();
