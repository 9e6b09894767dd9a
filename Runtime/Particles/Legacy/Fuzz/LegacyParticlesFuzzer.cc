// libFuzzer target over the stored legacy particle components: the first byte picks the component
// (ellipsoid emitter, mesh emitter, animator, world collider, particle renderer) of one game object
// that has all but the mesh emitter's kind, the rest is read into it by one of its readers
// (FuzzReadObject), then the renderer's checks and tile table run, two frames of emission,
// animation and collision pass, the quads are built and the component is written back.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Particles/Legacy/MeshParticleEmitter.h"
#include "Particles/Legacy/ParticleAnimator.h"
#include "Particles/Legacy/ParticleRenderer.h"
#include "Particles/Legacy/WorldParticleCollider.h"
#include "Serialization/Fuzz/FuzzObjectStartUp.h"
#include "Serialization/Fuzz/FuzzObjectTransfer.h"
#include "Serialization/TransferRedirects.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
bool StartUp()
{
    StartObjectFuzzing({.messages = true});
    ParticleEmitter::SetFrameDeltaTimeSource([] { return 0.03f; });
    return true;
}

template<class T>
T* Add(GameObject& go)
{
    T* component = NewObject<T>();
    go.AddComponentInternal(component);
    return component;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static const bool started = StartUp();
    (void)started;
    if (size == 0)
        return 0;
    const int pick = bytes[0] % 5;
    GameObject* go = NewObject<GameObject>();
    go->AddComponentInternal(NewObject<Transform>());
    ParticleEmitter* emitter = pick == 1 ? static_cast<ParticleEmitter*>(Add<MeshParticleEmitter>(*go)) : Add<EllipsoidParticleEmitter>(*go);
    ParticleAnimator* animator = Add<ParticleAnimator>(*go);
    WorldParticleCollider* collider = Add<WorldParticleCollider>(*go);
    ParticleRenderer* renderer = Add<ParticleRenderer>(*go);
    go->Activate();
    Object* targets[5] = {emitter, emitter, animator, collider, renderer};
    FuzzReadObject(*targets[pick], bytes + 1, size - 1);
    renderer->CheckConsistency();
    renderer->BuildUVTiles();
    for (int frame = 0; frame < 2; ++frame)
        emitter->UpdateParticleSystem(0.03f);
    LegacyParticleRenderNodeData data{};
    data.emitterMatrix.SetIdentity();
    data.viewMatrix.SetIdentity();
    data.cameraRotation = Quaternionf(0, 0, 0, 1);
    data.sizeFactorPerspective = -0.1f;
    data.mode = renderer->GetRenderMode();
    data.totalFrames = renderer->GetUVTileCount();
    data.useWorldSpace = emitter->GetUseWorldSpace();
    data.particleCount = emitter->GetParticleCount();
    data.tileCount = renderer->GetUVTileCount();
    data.tiles = renderer->GetUVTiles();
    std::vector<LegacyParticleVertex> vertices(size_t(data.particleCount) * 4);
    BuildParticleQuads(vertices.data(), data, emitter->GetParticles().data(), data.tiles);
    FuzzWriteObject(*targets[pick]);
    DestroyObjectHighLevel(go, true);
    return 0;
}
