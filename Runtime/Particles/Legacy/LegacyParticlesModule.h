#pragma once
// The legacy particles module: its six classes, the frame hook that updates every emitter, and the
// scripting bindings of the emitter, animator and renderer.

// Registers ParticleAnimator (12), EllipsoidParticleEmitter (15), ParticleRenderer (26),
// WorldParticleCollider (76), MeshParticleEmitter (87) and ParticleEmitter (88) with their class
// callbacks (the generators' re-seeding after single-mode scene loads).
void RegisterLegacyParticleClasses();
// The frame hook: every emitter's update.
void UpdateLegacyParticles();
// Enters the module's internal calls (QorvaEngine.ParticleEmitter, ParticleAnimator, ParticleRenderer).
void RegisterLegacyParticleBindings();
