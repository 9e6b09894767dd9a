/*
 * Loads bytes into a new particle system or renderer, puts the object through its calculations and
 * writes it out again, and also makes the inputs for doing so. The first byte picks both the class
 * and the reader, and the Make functions emit the same selectors that the probe switches on, so
 * the two sides must change together. Probes and seeds share one helper for writing streams. Each
 * object is created and destroyed within a single call. The class registration has to be done
 * before any of this, and neither the probe nor the Make functions start it.
 */
#include "GameManagers/Tests/ObjectModelStartUp.h"
#include "Particles/Tests/ParticleSystemFuzzing.h"

#include "Foundation/Jobs/JobQueue.h"
#include "GameManagers/GameManagerClasses.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Particles/ParticleSystem.h"
#include "Particles/Rendering/ParticleSystemRenderer.h"
#include "Meshes/Mesh.h"
#include "Renderers/Renderer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Textures/TextureClasses.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"
#include "Serialization/Tests/ObjectStreamReads.h"

#include <cstring>

void InitializeParticleSystemFuzzing()
{
    // The work sits in the initializer of a local static, so it runs on the first call only, and
    // later calls, even from other threads, find it done.
    static bool initialized = [] {
        (void)&RegisterParticleSystemClasses;  // the module's record comes with its classes
        StartObjectModel({.classes = {RegisterMeshClasses, RegisterTinctorClasses, RegisterTextureClasses, RegisterMaterialClasses,
                                      RegisterRendererClasses}});
        return true;
    }();
    (void)initialized;
}

namespace
{
using objectstreamreads::ReadStreamed;
using objectstreamreads::ReadWithTree;

// Appends the system's streamed form (the big-endian form through the class's own transfer: the
// player's redirect of that writer is empty).
template<bool kSwap, class T>
void Stream(T& system, dynamic_array<uint8_t>& out)
{
    // The object goes into a buffer of its own and is appended afterwards, so its stream starts at
    // position 0 whatever out already holds, be it a selector or a selector with a type tree.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    writer.Transfer(system, "Base");
    // Finishing has to precede the copy, because bytes is complete only once the cached writer is
    // done.
    writer.GetCachedWriter().FinishWriting();
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The renderer's forms (selector 3 to 5): whatever was read is made consistent, resolves its
// meshes and writes again.
bool ProbeParticleRendererBytes(const uint8_t* data, size_t size)
{
    ParticleSystemRenderer* renderer = NewObject<ParticleSystemRenderer>();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Relies on the caller having turned away size 0. With size 1 both pointers are equal and the
    // reader gets an empty buffer.
    bytes.assign(data + 1, data + size);
    bool ok = false;
    switch (data[0])
    {
        case 3: ok = ReadStreamed<StreamedBinaryRead<false> >(bytes, *renderer); break;
        case 4: ok = ReadStreamed<StreamedBinaryRead<true> >(bytes, *renderer); break;
        // The caller passes only selectors 3 to 5, so default means 5 here.
        default: ok = ReadWithTree(data + 1, size - 1, *renderer); break;
    }
    // These calls also run when the read failed, so a partly filled renderer has to get through
    // them too.
    renderer->CheckConsistency();
    renderer->UpdateCachedMeshes();
    renderer->GetMeshCount();
    dynamic_array<uint8_t> written(kMemTempAlloc);
    Stream<false>(*renderer, written);
    DestroySingleObject(renderer);
    return ok;
}

// Fills the three arrays from one object, giving them consecutive selectors: a first selector of 3
// yields 3, 4 and 5. Old contents are cleared, so arrays can be reused.
template<class T>
void MakeSeeds(T& object, uint8_t firstSelector, dynamic_array<uint8_t>& streamedLE, dynamic_array<uint8_t>& streamedBE,
               dynamic_array<uint8_t>& typeTree)
{
    streamedLE.clear();
    streamedLE.push_back(firstSelector);
    Stream<false>(object, streamedLE);
    streamedBE.clear();
    streamedBE.push_back(uint8_t(firstSelector + 1));
    Stream<true>(object, streamedBE);
    TypeTree tree;
    GenerateTypeTree(object, tree, 0);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    tree.WriteStored(stored, 9, false);
    typeTree.clear();
    typeTree.push_back(uint8_t(firstSelector + 2));
    // The size is stored as four bytes in the host's order; on a little-endian machine 300 becomes
    // 2C 01 00 00. With the selector in front, the object's data then starts at offset 1 + 4 + 300
    // = 305.
    const uint32_t treeSize = uint32_t(stored.size());
    const uint8_t* sizeBytes = reinterpret_cast<const uint8_t*>(&treeSize);
    typeTree.insert(typeTree.end(), sizeBytes, sizeBytes + 4);
    typeTree.insert(typeTree.end(), stored.begin(), stored.end());
    Stream<false>(object, typeTree);
}
}  // namespace

void MakeParticleRendererSeeds(dynamic_array<uint8_t>& streamedLE, dynamic_array<uint8_t>& streamedBE, dynamic_array<uint8_t>& typeTree)
{
    ParticleSystemRenderer* renderer = NewObject<ParticleSystemRenderer>();
    // Reset goes first so that it cannot undo the settings made below.
    renderer->Reset();
    ParticleRendererSettings& settings = renderer->GetSettings();
    settings.renderMode = kParticleRenderModeStretch;
    settings.sortMode = kParticleSortModeDistance;
    settings.minParticleSize = 0.05f;
    settings.lengthScale = 3.0f;
    settings.pivot = Vector3f(0.1f, 0.2f, 0.3f);
    MakeSeeds(*renderer, 3, streamedLE, streamedBE, typeTree);
    DestroySingleObject(renderer);
}

bool ProbeParticleSystemBytes(const uint8_t* data, size_t size)
{
    // An empty input has no selector, so this must come before data[0] is read.
    if (size == 0)
        return false;
    if (data[0] >= 3 && data[0] <= 5)
        return ProbeParticleRendererBytes(data, size);
    ParticleSystem* system = NewObject<ParticleSystem>();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    bool ok = false;
    switch (data[0])
    {
        case 0: ok = ReadStreamed<StreamedBinaryRead<false> >(bytes, *system); break;
        case 1: ok = ReadStreamed<StreamedBinaryRead<true> >(bytes, *system); break;
        case 2: ok = ReadWithTree(data + 1, size - 1, *system); break;
        // Selectors above 5 read nothing and return false, yet the newly made system still goes
        // through all the steps below.
        default: break;
    }
    // What was read gives estimates, curve values and a stored form.
    system->EstimateMaxParticles();
    system->ComputeSupportsProcedural();
    for (float t : {0.0f, 0.5f, 1.0f})
    {
        system->GetInitialModule().startLifetime.Evaluate(t, 0.5f);
        system->GetEmissionModule().rate.Evaluate(t, 0.5f);
        system->GetInitialModule().startColor.Evaluate(t, 128);
    }
    system->GetParameters().startDelay.FindIntegratedRange();
    dynamic_array<uint8_t> written(kMemTempAlloc);
    // The written bytes are dropped; the point is that writing whatever was read completes.
    Stream<false>(*system, written);
    DestroySingleObject(system);
    return ok;
}

void MakeParticleSystemSeeds(dynamic_array<uint8_t>& streamedLE, dynamic_array<uint8_t>& streamedBE, dynamic_array<uint8_t>& typeTree)
{
    ParticleSystem* system = NewObject<ParticleSystem>();
    system->GetParameters().randomSeed = 1234;
    system->GetEmissionModule().burstCount = 2;
    // Index 1 is the last of the two bursts counted above.
    system->GetEmissionModule().cnt[1] = 12;
    system->GetInitialModule().startLifetime.minMaxState = kMinMaxRandomConstants;
    // Rebuild follows the change of minMaxState so that it works from the new state.
    system->GetInitialModule().startLifetime.Rebuild();
    system->GetShapeModule().type = kShapeBox;
    system->GetColorModule().enabled = true;
    system->GetColorModule().gradient.minMaxState = kMinMaxRandomGradients;
    MakeSeeds(*system, 0, streamedLE, streamedBE, typeTree);
    DestroySingleObject(system);
}
