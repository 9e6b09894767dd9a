// The legacy particles module's registration: its classes in ascending class id, the frame hook
// in player-loop slot 33 (and in the single-mode scene load once the previous scenes are gone),
// and the generators put back into their seeded state after every single-mode scene load.
#include "Particles/Legacy/LegacyParticlesModule.h"

#include "Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Particles/Legacy/MeshParticleEmitter.h"
#include "Particles/Legacy/ParticleAnimator.h"
#include "Particles/Legacy/ParticleRenderer.h"
#include "Particles/Legacy/WorldParticleCollider.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Modules/ModuleManager.h"
#include "Renderers/MeshFilter.h"
#include "Serialization/TransferRedirects.h"

namespace
{
template<class T>
void RegisterOne()
{
    T::RegisterClassA();
    RegisterTransferRedirects<T>();
}

// Each generator's re-seeding joins the scene-loaded list at class initialisation and leaves it at clean-up.
void InitializeEmitter() { GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Register(&ParticleEmitter::ReseedRand); }
void CleanupEmitter() { GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Unregister(&ParticleEmitter::ReseedRand); }
void InitializeEllipsoid() { GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Register(&EllipsoidParticleEmitter::ReseedRand); }
void CleanupEllipsoid() { GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Unregister(&EllipsoidParticleEmitter::ReseedRand); }
// The mesh emitter's class also takes the mesh filter's writes of its mesh.
void SetEmitterMesh(Qorva::Component& emitter, PPtr<Mesh> mesh) { static_cast<MeshParticleEmitter&>(emitter).SetMesh(mesh); }
void InitializeMesh()
{
    GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Register(&MeshParticleEmitter::ReseedRand);
    gSetMeshParticleEmitterMesh = SetEmitterMesh;
}
void CleanupMesh()
{
    GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Unregister(&MeshParticleEmitter::ReseedRand);
    gSetMeshParticleEmitterMesh = nullptr;
}
void InitializeAnimator() { GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Register(&ParticleAnimator::ReseedRand); }
void CleanupAnimator() { GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Unregister(&ParticleAnimator::ReseedRand); }

void RegisterClasses(ClassRegistrationContext&) { RegisterLegacyParticleClasses(); }

void Setup()
{
    gPlayerLoopCallbacks.legacyParticles = UpdateLegacyParticles;
    GlobalCallbacks::Get().scenesUnloadedCallbacks.Register(UpdateLegacyParticles);
}

struct LegacyParticlesModuleRecord
{
    LegacyParticlesModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerClasses = RegisterClasses;
        callbacks.registerICalls = RegisterLegacyParticleBindings;
        callbacks.setup = Setup;
        callbacks.cleanup = ModuleManager::EmptyCallback;
        SetModuleCallbacks(kModuleParticlesLegacy, callbacks);
    }
} gLegacyParticlesModuleRecord;
}  // namespace

void UpdateLegacyParticles() { ParticleEmitter::UpdateAllParticleSystems(); }

void RegisterLegacyParticleClasses()
{
    RegisterInitializeClassCallback(kClassIDParticleAnimator, RegisterOne<ParticleAnimator>, InitializeAnimator, nullptr, CleanupAnimator);
    RegisterInitializeClassCallback(kClassIDEllipsoidParticleEmitter, RegisterOne<EllipsoidParticleEmitter>, InitializeEllipsoid, nullptr,
                                    CleanupEllipsoid);
    // The renderer's class initialisation connects its render nodes.
    RegisterInitializeClassCallback(kClassIDParticleRenderer, RegisterOne<ParticleRenderer>, ParticleRenderer::InitializeClass, nullptr,
                                    ParticleRenderer::CleanupClass);
    RegisterInitializeClassCallback(kClassIDWorldParticleCollider, RegisterOne<WorldParticleCollider>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDMeshParticleEmitter, RegisterOne<MeshParticleEmitter>, InitializeMesh, nullptr, CleanupMesh);
    RegisterInitializeClassCallback(kClassIDParticleEmitter, RegisterOne<ParticleEmitter>, InitializeEmitter, nullptr, CleanupEmitter);
}
