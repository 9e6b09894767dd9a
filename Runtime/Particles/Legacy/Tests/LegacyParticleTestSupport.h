#pragma once
// Helpers of the legacy particle tests: game objects with the components, a fixed frame time, the
// generators back in their seeded state, the independent model's records and the collision
// messages the tests' receivers saw.

#include "Foundation/Tests/LogSinkCapture.h"
#include "Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Particles/Legacy/MeshParticleEmitter.h"
#include "Particles/Legacy/ParticleAnimator.h"
#include "Particles/Legacy/ParticleRenderer.h"
#include "Particles/Legacy/WorldParticleCollider.h"

#include "Foundation/Log/Log.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

#include <map>
#include <string>
#include <vector>

// The frame time every emitter reads.
float& TestFrameDeltaTime();
// All four generators back to their seeds, the frame time and the playing world set.
void ResetLegacyParticleState(float deltaTime = 0.03f, bool worldPlaying = true);
bool& TestWorldPlaying();

// A game object with a transform and the named components (destroyed by DestroyLegacyTestObjects).
GameObject& MakeLegacyObject(const char* name, std::initializer_list<const char*> components);
void DestroyLegacyTestObjects();
// The object was destroyed by the code under test.
void ForgetLegacyTestObject(GameObject* go);
template<class T>
T& ComponentOf(GameObject& go)
{
    return *static_cast<T*>(go.QueryComponentImplementation(T::GetClassIDStatic()));
}

// The model's output, one record per line split into words.
struct ModelRecords
{
    std::vector<std::vector<std::string>> lines;
    // The lines whose first word is `tag`.
    std::vector<std::vector<std::string>> With(const std::string& tag) const;
};
ModelRecords RunLegacyModel(const std::string& arguments);
// Several cases ("<case> key=value ..." each) in one run of the model, one answer each.
std::vector<ModelRecords> RunLegacyModelBatch(const std::vector<std::string>& cases);

// One particle as the model prints it (p frame index px py pz vx vy vz size rot angVel energy start rgba).
void ExpectParticleMatches(const LegacyParticle& p, const std::vector<std::string>& record, float tolerance = 1e-5f);

// The "OnParticleCollision" messages the colliders' game objects received: (receiver, argument).
struct CollisionMessage
{
    GameObject* receiver;
    GameObject* other;
};
std::vector<CollisionMessage>& CollisionMessages();

// The log lines written while the capture lives (messages only).
using LogCapture = LogSinkCapture;
