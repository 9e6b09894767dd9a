#pragma once
// The particle tests' process: the class registry with the particle classes, the message
// handlers, and a fake clock for the frame update.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

::testing::Environment* CreateParticleTestEnvironment();

#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/Tests/StreamedValueBytes.h"

#include "Particles/ParticleSystemManager.h"

class GameObject;
class ParticleSystem;
struct Particle;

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

// The system's particles in the order of their random seeds: a stepped run and a closed-form run
// of the same system pair up by index.
std::vector<Particle> ParticlesBySeed(ParticleSystem& system);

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
