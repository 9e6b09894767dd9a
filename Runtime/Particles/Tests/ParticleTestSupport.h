#pragma once
// The particle tests' process: the class registry with the particle classes, the message
// handlers, and a fake clock for the frame update.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

::testing::Environment* CreateParticleTestEnvironment();

#include "Foundation/Containers/DynamicArray.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TypeTree.h"

// The streamed bytes of a value written under the root name "Base".
template<class T>
dynamic_array<uint8_t> WriteValueBytes(T& value)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    writer.Transfer(value, "Base");
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return bytes;
}

template<class T>
size_t ReadValueBytes(T& value, const dynamic_array<uint8_t>& bytes)
{
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    reader.Transfer(value, "Base");
    return reader.GetCachedReader().EndRead();
}

// Writes `stored` with its own type tree and reads it into `target` through the type-tree reader,
// as a file of an older layout is read.
template<class Stored, class Target>
void ReadThroughTypeTree(Stored& stored, Target& target)
{
    TypeTree tree;
    GenerateTypeTreeOf(stored, tree, 0);
    const dynamic_array<uint8_t> bytes = WriteValueBytes(stored);
    MemoryStreamReader provider(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
    reader.TransferRoot(target);
    reader.GetCachedReader().EndRead();
}

#include "Particles/ParticleSystemManager.h"

class GameObject;
class ParticleSystem;

// A fake clock for the frame update, installed while it lives.
struct ScopedParticleClock
{
    ParticleClock clock{0.02f, 0.0, 0.02f};
    ScopedParticleClock() { SetParticleClockOverride(&clock); }
    ~ScopedParticleClock() { SetParticleClockOverride(nullptr); }
    // One frame: both hooks with the delta, the time advanced.
    void Frame(float dt)
    {
        clock.deltaTime = dt;
        clock.currentTime += dt;
        ParticleSystemManager::UpdateAll();
        ParticleSystemManager::EndUpdate();
    }
};

// A game object with a transform and a particle system, destroyed with the fixture.
ParticleSystem& CreateParticleSystemObject(const char* name);
void DestroyParticleSystemObjects();

// The particle messages ("OnParticleCollision", "OnParticleTrigger") the tests' systems received:
// the receiving game object, the message's index and the game object it carried (or null).
struct ParticleMessageRecord
{
    GameObject* receiver;
    int messageIndex;
    GameObject* data;
};
std::vector<ParticleMessageRecord>& ParticleTestMessages();
// What a script does on each particle message, after it was recorded (nothing when empty).
std::function<void(ParticleSystem&, int)>& ParticleTestMessageScript();

// Runs Debian's python3 on a script of Tests/Data with the arguments; returns its standard output.
std::string RunParticleModel(const std::string& script, const std::string& arguments);

// A stand-in under the Collider class id (the physics module is not part of the particle tests),
// registered with the tests' classes so that class queries find it as a collider.
class StandInCollider : public Qorva::Component
{
    DECLARE_OBJECT_CLASS_ID(StandInCollider, kClassIDCollider, Qorva::Component)
public:
    StandInCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Qorva::Component(label, mode) {}
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};
