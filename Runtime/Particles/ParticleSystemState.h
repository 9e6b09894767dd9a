#pragma once
// The run-time record of one particle system: playback flags and times, matrices, the emission
// state, the recorded procedural batches and the per-frame sub-emitter buffers.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Geometry/AABB.h"
#include "Math/Geometry/Plane.h"
#include "Math/Matrix4x4.h"
#include "Particles/Modules/EmissionModule.h"
#include "Particles/ParticleCurves.h"
#include "Particles/ParticleWind.h"

#include <cstdint>

class ParticleSystem;

// One window of emission kept instead of particles in the closed-form mode.
struct ParticleEmissionBatch
{
    float time;
    float age;
    float carry;
    float increment;
    int32_t count;
    int64_t rateCount;
};

// What a sub-emitter's step needs of its child, taken on the main thread before the step.
struct SubEmitterSnapshot
{
    // The child's emission data (type, rate, bursts), copied when bound; its random generator is
    // unused (the child's own one draws).
    EmissionModule emission;
    float childLifetime = 0.0f;
    float childStartDelay = 0.0f;
    float childDuration = 0.0f;
    ParticleSystem* child = nullptr;

    // Prepares the child to emit only on requests and copies its emission data.
    void Bind(ParticleSystem& system);
};

// A collision plane of the frame (world space, then the simulation's space in the job) and the
// instance id of the transform it came from.
struct CollisionPlane
{
    Plane plane;
    int32_t transformInstanceId;
};

// A request, recorded during the step, for a child system to emit.
struct SubEmitterRequest
{
    EmissionState emissionState;
    Vector3f position;
    Vector3f velocity;
    int32_t kind;
    int32_t subEmitterIndex;
    int32_t count;
    int32_t rateCount;
    float span;
    float time;
    float age;
};

struct ParticleSystemState
{
    float pendingTime = 0.0f;
    float startDelay = 0.0f;
    bool playing = false;
    bool needRestart = true;
    bool stopEmitting = false;
    int64_t raycastBudget = 0;
    uint64_t raycastCursor = 0;
    bool isSubEmitter = false;
    bool supportsProcedural = true;
    bool proceduralInvalid = false;
    bool sendTransformChanged = false;
    bool culled = false;
    bool needsFirstUpdate = true;
    double culledAt = 0.0;
    double stoppedAt = 0.0;
    int32_t loopCount = 0;
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    Vector3f previousPosition{0, 0, 0};
    Vector3f emitterVelocity{0, 0, 0};
    Vector3f shapeScale{1, 1, 1};
    Vector3f systemScale{1, 1, 1};
    MinMaxAABB bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    float maxParticleSize = 0.0f;
    float cycleTime = 0.0f;
    SubEmitterSnapshot* subEmitters[3] = {nullptr, nullptr, nullptr};
    int32_t subEmitterCounts[3] = {0, 0, 0};
    SubEmitterRequest* requests = nullptr;
    int32_t requestCount = 0;
    int32_t requestCapacity = 0;
    dynamic_array<ParticleEmissionBatch> emissionBatches;
    EmissionState emissionState;
    // The external forces module's snapshot of the wind zones for one frame.
    WindZoneSnapshot* windZones = nullptr;
    int32_t windZoneCount = 0;
    float windTime = 0.0f;
    // The collision module's planes of one frame (job-temporary memory).
    CollisionPlane* collisionPlanes = nullptr;
    int32_t collisionPlaneCount = 0;

    ParticleSystemState() : emissionBatches(kMemDynamicArray) {}
    ~ParticleSystemState();
    ParticleSystemState(const ParticleSystemState&) = delete;
    ParticleSystemState& operator=(const ParticleSystemState&) = delete;

    // cycleTime += dt (pending request ages too), wrapped once when looping, else held at the end.
    void AdvanceTime(float lengthInSec, bool looping, float dt);
    void ReleaseSubEmitterBuffers();
};
