#pragma once
// The settings and stored forms of the modules other than the initial, shape and emission modules.
// Colour and size (over lifetime and by speed) act at render time on the render job's copies;
// velocity and force over lifetime act in the simulation step (ColorModules.cpp, SizeModules.cpp,
// VelocityForceModules.cpp); rotation, rotation by speed, limit and inherit velocity act in the step
// (MotionModules.cpp) and the texture sheet at render time (TextureSheetModule.cpp). The rest load
// whole; an enabled one of these takes no part in the simulation and says so once.

#include "Foundation/Random/Rand.h"
#include "Math/Geometry/AABB.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector2.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Objects/Transform/Transform.h"
#include "Particles/MinMaxGradient.h"
#include "Particles/ParticleModule.h"
#include "Particles/ParticleTriggerQuery.h"
#include "Particles/WorldCollisionCache.h"
#include "Rendering/SerializeRenderingTypes.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferPPtr.h"

class ParticleSystem;
class ParticleBuffer;
struct ParticleSystemParameters;
struct ParticleSystemState;
struct Particle;

// The 8-bit per-particle random of a module: the top 8 of the 23 fraction bits of the first value
// of a Rand seeded with randomSeed + offset.
uint32_t GetParticleRandomByte(uint32_t randomSeed, uint32_t offset);
// The per-particle fraction of a module: the first float of a Rand seeded with randomSeed + offset.
float GetParticleRandomFraction(uint32_t randomSeed, uint32_t offset);

// From a (f 0) towards b (f 256), two channels per 32-bit operation.
uint32_t BlendColor32(uint32_t a, uint32_t b, uint32_t f);
// Per channel ((tint + 1) × colour) >> 8: a white tint keeps the colour.
uint32_t MultiplyColor32(uint32_t color, uint32_t tint);
// The lookup's colour at t (clamped to 0..1); white with fewer than two keys.
uint32_t EvaluateGradientLookup(const GradientLookup& lookup, float t);
// The gradient time of a speed in a by-speed range; a range with equal ends (set by a script)
// gives 0 below that speed and 1 at or above it.
float SpeedToRangeTime(float speed, const Vector2f& range);

#define PARTICLE_MODULE_TYPE(Name) \
    static const char* GetTypeString() { return #Name; }

struct SizeModule : ParticleModule
{
    MinMaxCurve curve, y, z;
    bool separateAxes = false;
    SizeModule();
    // Multiplies the render job's sizes (y and z only with 3D size) by max(factor, 0).
    void ApplySizes(const ParticleBuffer& particles, float* sizeX, float* sizeY, float* sizeZ) const;
    // One record's sizes (x, and y and z with `axes` 3); the last factor used.
    float EvaluateParticle(const Particle& record, int axes, float* sizes) const;
    PARTICLE_MODULE_TYPE(SizeModule)
    template<class T>
    void Transfer(T& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(curve, "curve");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
    }
};

struct RotationModule : ParticleModule
{
    MinMaxCurve x, y, curve;
    bool separateAxes = false;
    RotationModule();
    // rotationalSpeed += the curves' value × the particle's spin direction, particles first..end-1.
    void Update(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& particles,
                float randomizeRotationDirection, size_t first, size_t end) const;
    // Closed form: rotation += the curves' integral over the particle's age, for every particle.
    void IntegrateProcedural(const ParticleSystemState& state, ParticleBuffer& particles, float randomizeRotationDirection) const;
    PARTICLE_MODULE_TYPE(RotationModule)
    template<class T>
    void Transfer(T& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
    }
};

struct ColorModule : ParticleModule
{
    MinMaxGradient gradient;
    ColorModule();
    void ApplyColors(const ParticleBuffer& particles, uint32_t* colors) const;
    uint32_t EvaluateParticle(const Particle& record, uint32_t color) const;
    PARTICLE_MODULE_TYPE(ColorModule)
    template<class T>
    void Transfer(T& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(gradient, "gradient");
    }
};

struct UVModule : ParticleModule
{
    MinMaxCurve frameOverTime, startFrame;
    int32_t tilesX = 1, tilesY = 1, animationType = 0, rowIndex = 0;
    float cycles = 1.0f;
    bool randomRow = true;
    int32_t uvChannelMask = -1;
    UVModule();
    void CheckConsistency();
    // The sheet position (0..1) of every particle of the buffer, at render time.
    void ComputeSheetPositions(const ParticleBuffer& particles, float* frames) const;
    // One particle's sheet position at normalized age t.
    float SheetPosition(float t, uint32_t randomSeed) const;
    PARTICLE_MODULE_TYPE(UVModule)
    template<class T>
    void Transfer(T& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(frameOverTime, "frameOverTime");
        transfer.Transfer(startFrame, "startFrame");
        transfer.Transfer(tilesX, "tilesX");
        transfer.Transfer(tilesY, "tilesY");
        transfer.Transfer(animationType, "animationType");
        transfer.Transfer(rowIndex, "rowIndex");
        transfer.Transfer(cycles, "cycles");
        transfer.Transfer(uvChannelMask, "uvChannelMask");
        transfer.Transfer(randomRow, "randomRow");
        transfer.Align();
    }
};

struct VelocityModule : ParticleModule
{
    MinMaxCurve x, y, z;
    bool inWorldSpace = false;
    VelocityModule();
    // animatedVelocity += the curves' value for particles first..end-1.
    void Update(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& particles, size_t first,
                size_t end) const;
    void UpdateProcedural(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& particles) const;
    void GetProceduralBounds(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float longestLifetime) const;
    PARTICLE_MODULE_TYPE(VelocityModule)
    template<class T>
    void Transfer(T& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
    }
};

enum { kInheritVelocityInitial = 0, kInheritVelocityCurrent = 1 };

struct InheritVelocityModule : ParticleModule
{
    int32_t m_Mode = kInheritVelocityInitial;
    MinMaxCurve m_Curve;
    InheritVelocityModule();
    void CheckConsistency();
    // animatedVelocity += the emitter's velocity (current, or at birth) × the curve, first..end-1.
    void Update(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& particles, size_t first,
                size_t end) const;
    PARTICLE_MODULE_TYPE(InheritVelocityModule)
    template<class T>
    void Transfer(T& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Curve, "m_Curve");
    }
};

struct ForceModule : ParticleModule
{
    MinMaxCurve x, y, z;
    bool inWorldSpace = false;
    bool randomizePerFrame = false;
    Rand random;
    ForceModule();
    // velocity += the curves' value × dt for particles first..end-1.
    void Update(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& particles, size_t first, size_t end,
                float dt);
    void UpdateProcedural(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& particles) const;
    void GetProceduralBounds(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float longestLifetime) const;
    PARTICLE_MODULE_TYPE(ForceModule)
    template<class T>
    void Transfer(T& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Transfer(randomizePerFrame, "randomizePerFrame");
        transfer.Align();
    }
};

struct ExternalForcesModule : ParticleModule
{
    float multiplier = 1.0f;
    ExternalForcesModule() : ParticleModule(false) {}
    // Main thread, before the step: the snapshot of the scene's wind zones at the wind time (the
    // time since the level was loaded).
    void BeginUpdate(ParticleSystemState& state, float windTime);
    // velocity += every zone's push over dt, particles first..end-1.
    void Update(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& particles, size_t first, size_t end,
                float dt) const;
    PARTICLE_MODULE_TYPE(ExternalForcesModule)
    template<class T>
    void Transfer(T& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(multiplier, "multiplier");
    }
};

struct ClampVelocityModule : ParticleModule
{
    MinMaxCurve x, y, z, magnitude;
    bool inWorldSpace = false;
    bool separateAxis = false;
    float dampen = 1.0f;
    ClampVelocityModule();
    void CheckConsistency();
    // Pulls speeds (or components) above the limit towards it, first..end-1.
    void Update(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& particles, size_t first, size_t end,
                float deltaTime) const;
    PARTICLE_MODULE_TYPE(ClampVelocityModule)
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        TransferEnabled(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(magnitude, "magnitude");
        transfer.Transfer(separateAxis, "separateAxis");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
        transfer.Transfer(dampen, "dampen");
    }
};

struct SizeBySpeedModule : ParticleModule
{
    MinMaxCurve curve, y, z;
    Vector2f range{0.0f, 1.0f};
    bool separateAxes = false;
    SizeBySpeedModule();
    void CheckConsistency();
    void ApplySizes(const ParticleBuffer& particles, float* sizeX, float* sizeY, float* sizeZ) const;
    float EvaluateParticle(const Particle& record, int axes, float* sizes) const;
    PARTICLE_MODULE_TYPE(SizeBySpeedModule)
    template<class T>
    void Transfer(T& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(curve, "curve");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(range, "range");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
    }
};

struct RotationBySpeedModule : ParticleModule
{
    MinMaxCurve x, y, curve;
    bool separateAxes = false;
    Vector2f range{0.0f, 1.0f};
    RotationBySpeedModule();
    void CheckConsistency();
    void Update(const ParticleSystemParameters& main, const ParticleSystemState& state, ParticleBuffer& particles,
                float randomizeRotationDirection, size_t first, size_t end) const;
    PARTICLE_MODULE_TYPE(RotationBySpeedModule)
    template<class T>
    void Transfer(T& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
        transfer.Transfer(range, "range");
    }
};

struct ColorBySpeedModule : ParticleModule
{
    MinMaxGradient gradient;
    Vector2f range{0.0f, 1.0f};
    ColorBySpeedModule();
    void CheckConsistency();
    void ApplyColors(const ParticleBuffer& particles, uint32_t* colors) const;
    uint32_t EvaluateParticle(const Particle& record, uint32_t color) const;
    PARTICLE_MODULE_TYPE(ColorBySpeedModule)
    template<class T>
    void Transfer(T& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(range, "range");
    }
};

enum { kCollisionPlanes = 0, kCollisionWorld = 1 };
enum { kCollision3D = 0, kCollision2D = 1 };
enum { kCollisionQualityHigh = 0, kCollisionQualityMedium = 1, kCollisionQualityLow = 2 };

struct CollisionModule : ParticleModule
{
    int32_t type = kCollisionPlanes;
    int32_t collisionMode = 0;
    MinMaxCurve m_Dampen, m_Bounce, m_EnergyLossOnCollision;
    float minKillSpeed = 0.0f;
    float maxKillSpeed = 10000.0f;
    float radiusScale = 1.0f;
    bool collidesWithDynamic = true;
    bool interiorCollisions = true;
    int32_t maxCollisionShapes = 256;
    LayerBitField collidesWith;
    int32_t quality = 0;
    float voxelSize = 0.5f;
    bool collisionMessages = false;
    PPtr<Transform> planes[6];
    Rand random;
    // The world planes found by earlier queries (medium and low quality); kept while the module lives.
    WorldCollisionCache cache;
    CollisionModule();
    void CheckConsistency();
    void ResetSeed(uint32_t seed) { random.SetSeed(seed); }
    // Main thread, before the job: the planes of the resolving slots in world space (type planes).
    void PreparePlanes(ParticleSystemState& state) const;
    // In the job, before the sub-steps: the planes moved into a local simulation's space.
    void PrepareStep(const ParticleSystemParameters& parameters, ParticleSystemState& state) const;
    // Main thread, after the job.
    static void ReleasePlanes(ParticleSystemState& state);
    static int GetMaxPlaneCount() { return 6; }
    PARTICLE_MODULE_TYPE(CollisionModule)
    template<class T>
    void Transfer(T& transfer)
    {
        static const char* const kPlaneNames[6] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
        transfer.SetVersion(3);
        TransferEnabled(transfer);
        transfer.Transfer(type, "type");
        transfer.Transfer(collisionMode, "collisionMode");
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(planes[i], kPlaneNames[i]);
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // Version 1 kept the three values as plain floats.
            float values[3] = {m_Dampen.scalar, m_Bounce.scalar, m_EnergyLossOnCollision.scalar};
            transfer.Transfer(values[0], "dampen");
            transfer.Transfer(values[1], "bounce");
            transfer.Transfer(values[2], "energyLossOnCollision");
            m_Dampen.scalar = values[0];
            m_Bounce.scalar = values[1];
            m_EnergyLossOnCollision.scalar = values[2];
            m_Dampen.Rebuild();
            m_Bounce.Rebuild();
            m_EnergyLossOnCollision.Rebuild();
        }
        else
        {
            transfer.Transfer(m_Dampen, "m_Dampen");
            transfer.Transfer(m_Bounce, "m_Bounce");
            transfer.Transfer(m_EnergyLossOnCollision, "m_EnergyLossOnCollision");
        }
        transfer.Transfer(minKillSpeed, "minKillSpeed");
        transfer.Transfer(maxKillSpeed, "maxKillSpeed");
        transfer.Transfer(radiusScale, "radiusScale");
        transfer.Transfer(collidesWith, "collidesWith");
        transfer.Transfer(maxCollisionShapes, "maxCollisionShapes");
        transfer.Transfer(quality, "quality");
        transfer.Transfer(voxelSize, "voxelSize");
        transfer.Transfer(collisionMessages, "collisionMessages");
        transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
        transfer.Transfer(interiorCollisions, "interiorCollisions");
        transfer.Align();
        if (transfer.IsVersionSmallerOrEqual(2) && type == kCollisionWorld && collisionMode == 0)
            radiusScale = 0.01f;
    }
};

enum { kTriggerIgnore = 0, kTriggerKill = 1, kTriggerCallback = 2 };
// The trigger events, the rows of the buffer's trigger index lists.
enum { kTriggerEventInside = 0, kTriggerEventOutside = 1, kTriggerEventEnter = 2, kTriggerEventExit = 3 };

class Collider;

struct TriggerModule : ParticleModule
{
    PPtr<Qorva::Component> collisionShapes[6];
    int32_t inside = kTriggerKill, outside = kTriggerIgnore, enter = kTriggerIgnore, exit = kTriggerIgnore;
    float radiusScale = 1.0f;
    TriggerModule() : ParticleModule(false) {}
    void CheckConsistency();
    // The 3D colliders of the shapes' game objects (loaded objects only), at most six; `ids` gets
    // the six shapes' instance ids.
    int GatherColliders(Collider* colliders[6], int32_t ids[6]) const;
    static int GetMaxColliderCount() { return 6; }
    PARTICLE_MODULE_TYPE(TriggerModule)
    template<class T>
    void Transfer(T& transfer)
    {
        static const char* const kShapeNames[6] = {"collisionShape0", "collisionShape1", "collisionShape2",
                                                   "collisionShape3", "collisionShape4", "collisionShape5"};
        TransferEnabled(transfer);
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(collisionShapes[i], kShapeNames[i]);
        transfer.Transfer(inside, "inside");
        transfer.Transfer(outside, "outside");
        transfer.Transfer(enter, "enter");
        transfer.Transfer(exit, "exit");
        transfer.Transfer(radiusScale, "radiusScale");
    }
};

struct SubModule : ParticleModule
{
    // birth 0, birth 1, collision 0, collision 1, death 0, death 1.
    PPtr<ParticleSystem> subEmitters[6];
    SubModule() : ParticleModule(false) {}
    PARTICLE_MODULE_TYPE(SubModule)
    template<class T>
    void Transfer(T& transfer);
    // The systems of one kind (0 birth, 1 collision, 2 death) that resolve, in order.
    int GetSubEmitters(int kind, ParticleSystem* out[2]) const;
};

// Frees a system's wind-zone snapshot.
void FreeWindZoneSnapshot(ParticleSystemState& state);

#undef PARTICLE_MODULE_TYPE
