#pragma once
// The kit's cloth: a position-based cloth of our own. A fabric is cooked from a welded triangle mesh
// into constraint phases (vertical and horizontal stretch along the mesh edges, bending across each
// inner edge) and tethers from each free particle to its geodesically nearest fixed one. A cloth holds
// its particles in its own frame (the global pose); each step of its scene runs the solver at the
// solver frequency: inertia of the frame's motion, gravity and the external acceleration, damping,
// the phases, the tethers, collision with spheres and tapered capsules (virtual particles at triangle
// centroids too) with Coulomb friction, then separation and motion constraints (last, so that a particle
// never ends a step outside its motion sphere). Flat arrays, no per-particle allocation.

#include "Platform/PhysicsKit/PhysicsKit.h"

struct PxClothParticle
{
    PxVec3 pos;
    float invWeight;  // 0: the particle does not move by itself
};

// A sphere a particle must stay inside of (motion) or outside of (separation).
struct PxClothParticleMotionConstraint
{
    PxVec3 pos;
    float radius;
};
typedef PxClothParticleMotionConstraint PxClothParticleSeparationConstraint;

struct PxClothCollisionSphere
{
    PxVec3 pos;
    float radius;
};

namespace PxClothFabricPhaseType { enum Enum { eINVALID = 0, eVERTICAL = 1, eHORIZONTAL = 2, eBENDING = 3, eSHEARING = 4, eCOUNT = 5 }; }
namespace PxClothFlag { enum Enum { eGPU = 1, eSWEPT_CONTACT = 2, eSCENE_COLLISION = 4 }; }
namespace PxDataAccessFlag { enum Enum { eREADABLE = 1, eWRITABLE = 2, eDEVICE = 4 }; }

// How stiff a phase is: the share of its error removed per 1/10 s (frequency independent).
struct PxClothStretchConfig
{
    float stiffness = 1.0f;
    float stiffnessMultiplier = 1.0f;
    float compressionLimit = 1.0f;
    float stretchLimit = 1.0f;
};

struct PxClothTetherConfig
{
    float stiffness = 1.0f;
    float stretchLimit = 1.0f;
};

struct PxClothMeshDesc
{
    PxBoundedData points;     // PxVec3 at the start of each element
    PxBoundedData invMasses;  // float
    PxBoundedData triangles;  // three indices each
    PxBoundedData quads;      // not supported: must be empty
    PxU32 flags = 0;          // PxMeshFlag::e16_BIT_INDICES
    bool isValid() const;
};

class PxClothFabric
{
public:
    virtual void release() = 0;
    virtual PxU32 getNbParticles() const = 0;
    virtual PxU32 getNbPhases() const = 0;
    virtual PxClothFabricPhaseType::Enum getPhaseType(PxU32 phase) const = 0;
    // Constraints of all phases together, and the tethers.
    virtual PxU32 getNbSets() const = 0;
    virtual PxU32 getNbTethers() const = 0;
protected:
    virtual ~PxClothFabric() {}
};

// Cooks a fabric; null (after an error report) for an invalid description or an index past the points.
PxClothFabric* PxClothFabricCreate(PxPhysics& physics, const PxClothMeshDesc& desc, const PxVec3& gravity, bool useGeodesicTether = true);

// The particles while locked: current and previous positions in the cloth frame.
class PxClothParticleData
{
public:
    PxClothParticle* particles = nullptr;
    PxClothParticle* previousParticles = nullptr;
    virtual void unlock() = 0;
protected:
    virtual ~PxClothParticleData() {}
};

class PxCloth : public PxActor
{
public:
    virtual PxClothFabric* getFabric() const = 0;
    virtual PxU32 getNbParticles() const = 0;
    // Null while another lock is held.
    virtual PxClothParticleData* lockParticleData(PxU32 flags = PxDataAccessFlag::eREADABLE) = 0;
    // Current and previous (null: the same) positions and weights of every particle.
    virtual void setParticles(const PxClothParticle* currentParticles, const PxClothParticle* previousParticles) = 0;

    virtual void setGlobalPose(const PxTransform& pose) = 0;
    virtual PxTransform getGlobalPose() const = 0;
    // Where the frame goes during the next step (reached at its end).
    virtual void setTargetPose(const PxTransform& pose) = 0;
    // The frame's motion of the last step is not felt again as inertia.
    virtual void clearInterpolation() = 0;

    virtual void setMotionConstraints(const PxClothParticleMotionConstraint* constraints) = 0;
    virtual bool getMotionConstraints(PxClothParticleMotionConstraint* constraintsBuffer) const = 0;
    virtual PxU32 getNbMotionConstraints() const = 0;
    virtual void setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints) = 0;
    virtual PxU32 getNbSeparationConstraints() const = 0;

    virtual void setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count) = 0;
    virtual PxU32 getNbCollisionSpheres() const = 0;
    // A tapered capsule between two of the spheres (indices into the sphere list).
    virtual void addCollisionCapsule(PxU32 first, PxU32 second) = 0;
    virtual PxU32 getNbCollisionCapsules() const = 0;
    // The spheres, and the capsules' sphere-index pairs, into buffers of their counts (either may be null).
    virtual void getCollisionData(PxClothCollisionSphere* spheres, PxU32* capsules) const = 0;
    // Each virtual particle: three particle indices and a weight index; the weights are barycentric.
    virtual void setVirtualParticles(PxU32 numParticles, const PxU32* triangleVertexAndWeightIndices, PxU32 numWeights,
                                     const PxVec3* weights) = 0;
    virtual PxU32 getNbVirtualParticles() const = 0;

    virtual void setExternalAcceleration(const PxVec3& acceleration) = 0;
    virtual PxVec3 getExternalAcceleration() const = 0;
    virtual void setDampingCoefficient(const PxVec3& damping) = 0;
    virtual PxVec3 getDampingCoefficient() const = 0;
    virtual void setFrictionCoefficient(float friction) = 0;
    virtual float getFrictionCoefficient() const = 0;
    virtual void setCollisionMassScale(float scale) = 0;
    virtual float getCollisionMassScale() const = 0;
    // How much of the frame's motion the particles feel (0: they move with it, 1: they stay in the world).
    virtual void setInertiaScale(float scale) = 0;
    virtual float getInertiaScale() const = 0;
    virtual void setSolverFrequency(float frequency) = 0;
    virtual float getSolverFrequency() const = 0;
    virtual void setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config) = 0;
    virtual PxClothStretchConfig getStretchConfig(PxClothFabricPhaseType::Enum type) const = 0;
    virtual void setTetherConfig(const PxClothTetherConfig& config) = 0;
    virtual PxClothTetherConfig getTetherConfig() const = 0;
    virtual void setClothFlag(PxClothFlag::Enum flag, bool value) = 0;
    virtual PxClothFlags getClothFlags() const = 0;

    virtual void setSleepLinearVelocity(float threshold) = 0;
    virtual float getSleepLinearVelocity() const = 0;
    virtual bool isSleeping() const = 0;
    virtual void putToSleep() = 0;
    virtual void wakeUp() = 0;

    // The particles' box in world space, its extent scaled by `inflation` about its centre.
    virtual PxBounds3 getWorldBounds(float inflation = 1.01f) const = 0;
protected:
    ~PxCloth() override {}
};

// --- for the kit's scenes and physics object (BulletKit.cpp) ---
PxCloth* KitCreateCloth(const PxTransform& globalPose, PxClothFabric& fabric, const PxClothParticle* particles, PxClothFlags flags);
// The scene a cloth is in (set and cleared by the scene's add and remove).
void KitSetClothScene(PxCloth& cloth, PxScene* scene);
// One step of dt with the scene's gravity.
void KitStepCloth(PxCloth& cloth, float dt, const PxVec3& gravity);
// Every cloth and fabric still alive goes with the physics object.
void KitReleaseAllCloth();
