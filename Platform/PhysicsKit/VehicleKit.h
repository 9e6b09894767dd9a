#pragma once
// The kit's vehicle layer: vehicles without a drive train (PxVehicleNoDrive) on a dynamic actor,
// per-wheel suspension, wheel and tyre data, the batched suspension rays, the vehicle update with a
// tyre-force function the caller gives, and the sprung-mass solve. Written against PhysicsKit.h only.
//
// The wheel model: each wheel casts one ray down its suspension line (from the wheel centre at full
// compression, along the travel direction, compression + droop + radius long). Its compression is
// measured from full droop; the spring pushes along the contact normal with strength × compression
// + damper × compression speed (never pulling). The tyre-force function turns the longitudinal and lateral slip and the
// tyre load (that spring force) into forces along the contact's directions and a wheel torque; the
// wheel spins under drive, brake, tyre and damping torques. Forces change the actor's velocities
// directly in sub-steps, so stiff dampers stay stable at the fixed step.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <cstddef>

// --- per-wheel settings ---
struct PxVehicleSuspensionData
{
    float mSpringStrength = 0;
    float mSpringDamperRate = 0;
    float mMaxCompression = 0.3f;
    float mMaxDroop = 0.1f;
    float mSprungMass = 0;
    float mCamberAtRest = 0;
    float mCamberAtMaxCompression = 0;
    float mCamberAtMaxDroop = 0;
};

struct PxVehicleWheelData
{
    float mRadius = 0;
    float mWidth = 0;
    float mMass = 20;
    float mMOI = 0;
    float mDampingRate = 0.25f;
    float mMaxBrakeTorque = 1500;
    float mMaxHandBrakeTorque = 0;
    float mMaxSteer = 0;
    float mToeAngle = 0;
};

struct PxVehicleTireData
{
    float mLatStiffX = 2;
    float mLatStiffY = 0.3125f * 57.2957795f;
    float mLongitudinalStiffnessPerUnitGravity = 1000;
    float mCamberStiffnessPerUnitGravity = 0.1f * 57.2957795f;
    PxU32 mType = 0;
};

struct PxVehicleTireLoadFilterData
{
    float mMinNormalisedLoad = 0;
    float mMinFilteredNormalisedLoad = 0.2308f;
    float mMaxNormalisedLoad = 3;
    float mMaxFilteredNormalisedLoad = 3;
};

// The tyre-force function: from the shader data, the slips, the wheel's radius and the tyre load,
// the wheel torque and the longitudinal, lateral and aligning results. The other arguments are the
// kit's usual ones (friction, camber, wheel speed, loads, gravity) for functions that use them.
typedef void (*PxVehicleComputeTireForce)(const void* shaderData, float tireFriction, float longSlip, float latSlip, float camber,
                                          float wheelOmega, float wheelRadius, float recipWheelRadius, float restTireLoad,
                                          float normalisedTireLoad, float tireLoad, float gravity, float recipGravity,
                                          float& wheelTorque, float& tireLongForceMag, float& tireLatForceMag, float& tireAlignMoment);

// --- the simulation data of a set of wheels ---
class PxVehicleWheelsSimData
{
public:
    static PxVehicleWheelsSimData* allocate(PxU32 nbWheels);
    void free();
    PxU32 getNbWheels() const { return m_Count; }

    void setSuspensionData(PxU32 id, const PxVehicleSuspensionData& data);
    const PxVehicleSuspensionData& getSuspensionData(PxU32 id) const;
    void setWheelData(PxU32 id, const PxVehicleWheelData& data);
    const PxVehicleWheelData& getWheelData(PxU32 id) const;
    void setTireData(PxU32 id, const PxVehicleTireData& data);
    const PxVehicleTireData& getTireData(PxU32 id) const;
    void setSuspTravelDirection(PxU32 id, const PxVec3& dir);
    const PxVec3& getSuspTravelDirection(PxU32 id) const;
    void setSuspForceAppPointOffset(PxU32 id, const PxVec3& offset);
    const PxVec3& getSuspForceAppPointOffset(PxU32 id) const;
    void setTireForceAppPointOffset(PxU32 id, const PxVec3& offset);
    const PxVec3& getTireForceAppPointOffset(PxU32 id) const;
    // The wheel centre at rest, in the actor's centre-of-mass frame.
    void setWheelCentreOffset(PxU32 id, const PxVec3& offset);
    const PxVec3& getWheelCentreOffset(PxU32 id) const;
    void setWheelShapeMapping(PxU32 id, int32_t shapeId);
    int32_t getWheelShapeMapping(PxU32 id) const;
    void setSceneQueryFilterData(PxU32 id, const PxFilterData& data);
    const PxFilterData& getSceneQueryFilterData(PxU32 id) const;
    void setSubStepCount(float thresholdLongitudinalSpeed, PxU32 lowForwardSpeedSubStepCount, PxU32 highForwardSpeedSubStepCount);
    float getSubStepThreshold() const { return m_SubStepThreshold; }
    PxU32 getLowForwardSpeedSubStepCount() const { return m_LowSubSteps; }
    PxU32 getHighForwardSpeedSubStepCount() const { return m_HighSubSteps; }
    void setMinLongSlipDenominator(float value) { m_MinLongSlipDenominator = value; }
    float getMinLongSlipDenominator() const { return m_MinLongSlipDenominator; }
    void setTireLoadFilterData(const PxVehicleTireLoadFilterData& data) { m_TireLoadFilter = data; }
    const PxVehicleTireLoadFilterData& getTireLoadFilterData() const { return m_TireLoadFilter; }
    // Copies wheel `srcWheel` of `src` (every setting above) to wheel `trgWheel`.
    void copy(const PxVehicleWheelsSimData& src, PxU32 srcWheel, PxU32 trgWheel);
    void disableWheel(PxU32 id);
    void enableWheel(PxU32 id);
    bool getIsWheelDisabled(PxU32 id) const;

    struct Wheel
    {
        PxVehicleSuspensionData suspension;
        PxVehicleWheelData wheel;
        PxVehicleTireData tire;
        PxVec3 travelDirection{0, -1, 0};
        PxVec3 suspensionForcePoint{0, 0, 0};
        PxVec3 tireForcePoint{0, 0, 0};
        PxVec3 centreOffset{0, 0, 0};
        PxFilterData queryFilterData;
        int32_t shapeMapping = -1;
        bool disabled = true;
    };

private:
    PxVehicleWheelsSimData() {}
    Wheel* m_Wheels = nullptr;
    PxU32 m_Count = 0;
    float m_SubStepThreshold = 5;
    PxU32 m_LowSubSteps = 3;
    PxU32 m_HighSubSteps = 1;
    float m_MinLongSlipDenominator = 4;
    PxVehicleTireLoadFilterData m_TireLoadFilter;
};

// --- the changing state of a set of wheels ---
class PxVehicleWheelsDynData
{
public:
    void setWheelRotationSpeed(PxU32 id, float speed);
    float getWheelRotationSpeed(PxU32 id) const;
    void setWheelRotationAngle(PxU32 id, float angle);
    float getWheelRotationAngle(PxU32 id) const;
    void setTireForceShaderData(PxU32 id, const void* data);
    const void* getTireForceShaderData(PxU32 id) const;
    void setTireForceShaderFunction(PxVehicleComputeTireForce function) { m_TireForce = function; }
    PxVehicleComputeTireForce getTireForceShaderFunction() const { return m_TireForce; }
    void setUserData(PxU32 id, void* data);
    void* getUserData(PxU32 id) const;
    PxU32 getNbWheels() const { return m_Count; }

    struct Wheel
    {
        float rotationSpeed = 0;
        float rotationAngle = 0;
        float compression = -1;  // below 0: not known yet (no damping on the first contact)
        const void* shaderData = nullptr;
        void* userData = nullptr;
    };
    Wheel* m_Wheels = nullptr;
    PxU32 m_Count = 0;
    PxVehicleComputeTireForce m_TireForce = nullptr;
};

struct PxRaycastQueryResult;

// --- a vehicle without drive train: torques and steering set per wheel ---
class PxVehicleNoDrive
{
public:
    static PxVehicleNoDrive* allocate(PxU32 nbWheels);
    void free();
    // Takes the actor and a copy of the wheels' data.
    void setup(PxPhysics* physics, PxRigidDynamic* vehActor, const PxVehicleWheelsSimData& wheelsData);
    // Every wheel at rest: no spin, no rotation, no torques, no steer.
    void setToRestState();

    void setDriveTorque(PxU32 id, float torque);
    void setBrakeTorque(PxU32 id, float torque);
    void setSteerAngle(PxU32 id, float angle);
    float getDriveTorque(PxU32 id) const;
    float getBrakeTorque(PxU32 id) const;
    float getSteerAngle(PxU32 id) const;
    PxU32 getNbDriveTorque() const { return m_Count; }

    PxRigidDynamic* getRigidDynamicActor() const { return m_Actor; }

    PxVehicleWheelsSimData* mWheelsSimData = nullptr;
    PxVehicleWheelsDynData mWheelsDynData;

    struct Control
    {
        float drive = 0, brake = 0, steer = 0;
    };

private:
    friend void PxVehicleSuspensionRaycasts(class PxBatchQuery*, PxU32, PxVehicleNoDrive**, PxU32, PxRaycastQueryResult*);
    friend void PxVehicleUpdates(float, const PxVec3&, const class PxVehicleDrivableSurfaceToTireFrictionPairs&, PxU32, PxVehicleNoDrive**,
                                 struct PxVehicleWheelQueryResult*);
    PxVehicleNoDrive() {}
    PxRigidDynamic* m_Actor = nullptr;
    Control* m_Controls = nullptr;
    PxU32 m_Count = 0;
    // Where this vehicle's rays went in the last PxVehicleSuspensionRaycasts (null before).
    PxRaycastQueryResult* m_RaycastResults = nullptr;
};

// One wheel's state after an update.
struct PxWheelQueryResult
{
    PxVec3 suspLineStart{0, 0, 0};
    PxVec3 suspLineDir{0, 0, 0};
    float suspLineLength = 0;
    bool isInAir = true;
    PxActor* tireContactActor = nullptr;
    PxShape* tireContactShape = nullptr;
    const PxMaterial* tireSurfaceMaterial = nullptr;
    PxU32 tireSurfaceType = 0xFFFFFFFFu;
    PxVec3 tireContactPoint{0, 0, 0};
    PxVec3 tireContactNormal{0, 0, 0};
    float tireFriction = 0;
    // Compression from the rest position (positive: the wheel is higher than at rest).
    float suspJounce = 0;
    float suspSpringForce = 0;
    PxVec3 tireLongitudinalDir{0, 0, 0};
    PxVec3 tireLateralDir{0, 0, 0};
    float longitudinalSlip = 0;
    float lateralSlip = 0;
    float steerAngle = 0;
    PxTransform localPose;
};

struct PxVehicleWheelQueryResult
{
    PxWheelQueryResult* wheelQueryResults = nullptr;
    PxU32 nbWheelQueryResults = 0;
};

// --- batched rays ---
struct PxRaycastQueryResult
{
    PxRaycastHit block;
    bool hasBlock = false;
    void* userData = nullptr;
};

// Decides for a ray's filter data and a shape's query filter data whether the shape can be hit.
typedef PxQueryHitType::Enum (*PxBatchQueryPreFilterShader)(PxFilterData queryFilterData, PxFilterData objectFilterData,
                                                            const void* constantBlock, PxU32 constantBlockSize, PxHitFlags& hitFlags);

struct PxBatchQueryMemory
{
    PxBatchQueryMemory(PxU32 raycastResults, PxU32, PxU32) : raycastResultBufferSize(raycastResults) {}
    PxRaycastQueryResult* userRaycastResultBuffer = nullptr;
    PxRaycastHit* userRaycastTouchBuffer = nullptr;
    PxU32 raycastTouchBufferSize = 0;
    PxU32 raycastResultBufferSize;
};

struct PxBatchQueryDesc
{
    PxBatchQueryDesc(PxU32 maxRaycasts, PxU32 maxSweeps, PxU32 maxOverlaps) : queryMemory(maxRaycasts, maxSweeps, maxOverlaps) {}
    PxBatchQueryMemory queryMemory;
    PxBatchQueryPreFilterShader preFilterShader = nullptr;
    void* postFilterShader = nullptr;
};

class PxBatchQuery
{
public:
    // Every query of this batch runs against the scene's shapes at once and writes the result
    // buffer in order; the capacity is the descriptor's result buffer size.
    void raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, const PxFilterData& filterData, void* userData);
    void execute();
    void release();
    PxU32 getCapacity() const { return m_Desc.queryMemory.raycastResultBufferSize; }
    PxU32 getPending() const { return m_Pending; }

private:
    friend PxBatchQuery* CreateVehicleBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc);
    PxBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc) : m_Scene(scene), m_Desc(desc) {}
    struct Ray
    {
        PxVec3 origin, dir;
        float distance;
        PxFilterData filter;
        void* userData;
    };
    PxScene& m_Scene;
    PxBatchQueryDesc m_Desc;
    Ray* m_Rays = nullptr;
    PxU32 m_Pending = 0;
};

// The batch query on a scene (the kit's PxScene::createBatchQuery); null when the descriptor has no
// result buffer.
PxBatchQuery* CreateVehicleBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc);

// --- the friction table ---
class PxVehicleDrivableSurfaceToTireFrictionPairs
{
public:
    static PxVehicleDrivableSurfaceToTireFrictionPairs* allocate(PxU32 nbTireTypes, PxU32 nbSurfaceTypes);
    void setup(PxU32 nbTireTypes, PxU32 nbSurfaceTypes, const PxMaterial** drivableSurfaceMaterials, const PxU32* drivableSurfaceTypes);
    void release();
    void setTypePairFriction(PxU32 surfaceType, PxU32 tireType, float value);
    float getTypePairFriction(PxU32 surfaceType, PxU32 tireType) const;
    PxU32 getNbTireTypes() const { return m_TireTypes; }
    PxU32 getNbSurfaceTypes() const { return m_SurfaceTypes; }

private:
    PxVehicleDrivableSurfaceToTireFrictionPairs() {}
    PxU32 m_TireTypes = 0, m_SurfaceTypes = 0;
    float* m_Friction = nullptr;
};

// One suspension ray per enabled wheel of each vehicle, in vehicle and wheel order, through the batch
// query, into `sceneQueryResults` (at least as many as the enabled wheels).
void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, PxU32 nbVehicles, PxVehicleNoDrive** vehicles, PxU32 nbSceneQueryResults,
                                 PxRaycastQueryResult* sceneQueryResults);
// Advances every vehicle by `timestep` from its last rays: suspension, tyres, wheel spin; writes each
// wheel's query result when the vehicle has a result slot.
void PxVehicleUpdates(float timestep, const PxVec3& gravity, const PxVehicleDrivableSurfaceToTireFrictionPairs& vehicleDrivableSurfaceToTireFrictionPairs,
                      PxU32 nbVehicles, PxVehicleNoDrive** vehicles, PxVehicleWheelQueryResult* vehicleWheelQueryResults);
// Sprung masses of `nbSprungMasses` suspension points that support `totalMass` at `centreOfMass`
// in balance under gravity along axis `gravityDirection` (0 x, 1 y, 2 z): the least-squares
// solution, which for equal springs is the load each carries at rest. False for no points.
bool PxVehicleComputeSprungMasses(PxU32 nbSprungMasses, const PxVec3* sprungMassCoordinates, const PxVec3& centreOfMass, float totalMass,
                                  PxU32 gravityDirection, float* sprungMasses);
