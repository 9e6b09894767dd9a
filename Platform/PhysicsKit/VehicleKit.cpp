/*
 * Simulates wheeled vehicles as suspension, tyre and brake forces on one rigid body, with a ray
 * per enabled wheel finding the ground. PxVehicleSuspensionRaycasts queues the rays in a
 * PxBatchQuery and runs them, leaving each vehicle a pointer to its part of the caller's results.
 * PxVehicleUpdates then reads that part, so it must come second, while the results are still
 * alive. It changes the actor's velocities and leaves its pose alone. The objects and their arrays
 * live in blocks from the foundation's allocator and are given back through free or release, not
 * delete.
 */
#include "Platform/PhysicsKit/VehicleKit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// The foundation must exist here and still exist when the block is given back, since both go
// through its allocator callback.
void* VehicleAllocate(size_t bytes, const char* what)
{
    return PxGetFoundation()->getAllocatorCallback().allocate(bytes, what, __FILE__, __LINE__);
}

// Null is stopped here, so the callback is not asked to handle it.
void VehicleFree(void* block)
{
    if (block != nullptr)
        PxGetFoundation()->getAllocatorCallback().deallocate(block);
}

// A count of zero still takes a block for one element, though none is constructed. The arrays are
// later given back with VehicleFree alone, which runs no element destructors, so T must not own
// anything.
template<class T>
T* VehicleArray(PxU32 count, const char* what)
{
    T* items = static_cast<T*>(VehicleAllocate(sizeof(T) * (count > 0 ? count : 1), what));
    // The empty parentheses value-initialize, so plain floats such as the friction table start at
    // zero instead of holding old heap contents.
    for (PxU32 i = 0; i < count; ++i)
        new (&items[i]) T();
    return items;
}

// Vectors too short to normalize become zero instead of dividing by zero, so a direction from here
// is either of unit length or zero.
PxVec3 UnitOrZero(const PxVec3& v)
{
    const float length = v.magnitude();
    return length > 1e-12f ? v * (1.0f / length) : PxVec3(0, 0, 0);
}

// Runs the batch's pre-filter shader for each candidate shape of a ray.
class BatchPreFilter : public PxQueryFilterCallback
{
public:
    BatchPreFilter(PxBatchQueryPreFilterShader shader, const PxFilterData& ray) : m_Shader(shader), m_Ray(ray) {}
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor*, PxHitFlags& flags) override
    {
        // Without a shader every candidate blocks the ray.
        if (m_Shader == nullptr || shape == nullptr)
            return PxQueryHitType::eBLOCK;
        // The ray's filter data goes first and the shape's second; the shader gets no constant
        // block, and may change the hit flags.
        return m_Shader(m_Ray, shape->getQueryFilterData(), nullptr, 0, flags);
    }
    // PxBatchQuery::execute asks for pre-filtering only, so this just completes the interface.
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eBLOCK; }

private:
    PxBatchQueryPreFilterShader m_Shader;
    PxFilterData m_Ray;
};

// Solves the n x n system m x = b in place (Gaussian elimination with partial pivoting); false when
// it is singular.
bool Solve(float (*m)[3], float* b, int n)
{
    // Each column is cleared above and below its pivot, so no back substitution is needed. For
    // rows (2, 1) and (1, 3) with b = (3, 5), the first column leaves (0, 2.5) and 3.5, the second
    // leaves (2, 0) and 1.6, and the divisions give 0.8 and 1.4. Both m and b are overwritten,
    // even on failure.
    for (int col = 0; col < n; ++col)
    {
        int pivot = col;
        for (int row = col + 1; row < n; ++row)
            if (std::fabs(m[row][col]) > std::fabs(m[pivot][col]))
                pivot = row;
        // The limit is absolute, not relative to the size of the entries, so the scale of the
        // input affects what counts as singular.
        if (std::fabs(m[pivot][col]) < 1e-9f)
            return false;
        for (int k = 0; k < n; ++k)
            std::swap(m[col][k], m[pivot][k]);
        std::swap(b[col], b[pivot]);
        for (int row = 0; row < n; ++row)
        {
            if (row == col)
                continue;
            const float f = m[row][col] / m[col][col];
            // Columns left of the pivot are already zero in the pivot row and can be skipped.
            for (int k = col; k < n; ++k)
                m[row][k] -= f * m[col][k];
            b[row] -= f * b[col];
        }
    }
    for (int i = 0; i < n; ++i)
        b[i] /= m[i][i];
    return true;
}

// The world inverse inertia applied to a torque.
PxVec3 ApplyInverseInertia(const PxRigidDynamic& actor, const PxQuat& massFrame, const PxVec3& torque)
{
    // The tensor is diagonal only in the mass frame, so the torque is turned into that frame,
    // divided per axis and turned back. An inertia of zero means the body does not turn about that
    // axis.
    const PxVec3 inertia = actor.getMassSpaceInertiaTensor();
    PxVec3 local = massFrame.rotateInv(torque);
    local.x = inertia.x > 0 ? local.x / inertia.x : 0;
    local.y = inertia.y > 0 ? local.y / inertia.y : 0;
    local.z = inertia.z > 0 ? local.z / inertia.z : 0;
    return massFrame.rotate(local);
}
}  // namespace

// --- PxVehicleWheelsSimData ---
PxVehicleWheelsSimData* PxVehicleWheelsSimData::allocate(PxU32 nbWheels)
{
    PxVehicleWheelsSimData* data = new (VehicleAllocate(sizeof(PxVehicleWheelsSimData), "PxVehicleWheelsSimData")) PxVehicleWheelsSimData();
    data->m_Wheels = VehicleArray<Wheel>(nbWheels, "PxVehicleWheelsSimData");
    data->m_Count = nbWheels;
    return data;
}

void PxVehicleWheelsSimData::free()
{
    // The array goes first, while the member that points to it is still alive; the object's own
    // block goes last, after its destructor. The pointer is dead once this returns.
    VehicleFree(m_Wheels);
    this->~PxVehicleWheelsSimData();
    VehicleFree(this);
}

// Wheel ids are not checked in these accessors: they must be below the count given to allocate.
// The references returned point into the wheel array and end with free.
void PxVehicleWheelsSimData::setSuspensionData(PxU32 id, const PxVehicleSuspensionData& data) { m_Wheels[id].suspension = data; }
const PxVehicleSuspensionData& PxVehicleWheelsSimData::getSuspensionData(PxU32 id) const { return m_Wheels[id].suspension; }
void PxVehicleWheelsSimData::setWheelData(PxU32 id, const PxVehicleWheelData& data) { m_Wheels[id].wheel = data; }
const PxVehicleWheelData& PxVehicleWheelsSimData::getWheelData(PxU32 id) const { return m_Wheels[id].wheel; }
void PxVehicleWheelsSimData::setTireData(PxU32 id, const PxVehicleTireData& data) { m_Wheels[id].tire = data; }
const PxVehicleTireData& PxVehicleWheelsSimData::getTireData(PxU32 id) const { return m_Wheels[id].tire; }
void PxVehicleWheelsSimData::setSuspTravelDirection(PxU32 id, const PxVec3& dir) { m_Wheels[id].travelDirection = dir; }
const PxVec3& PxVehicleWheelsSimData::getSuspTravelDirection(PxU32 id) const { return m_Wheels[id].travelDirection; }
void PxVehicleWheelsSimData::setSuspForceAppPointOffset(PxU32 id, const PxVec3& offset) { m_Wheels[id].suspensionForcePoint = offset; }
const PxVec3& PxVehicleWheelsSimData::getSuspForceAppPointOffset(PxU32 id) const { return m_Wheels[id].suspensionForcePoint; }
void PxVehicleWheelsSimData::setTireForceAppPointOffset(PxU32 id, const PxVec3& offset) { m_Wheels[id].tireForcePoint = offset; }
const PxVec3& PxVehicleWheelsSimData::getTireForceAppPointOffset(PxU32 id) const { return m_Wheels[id].tireForcePoint; }
void PxVehicleWheelsSimData::setWheelCentreOffset(PxU32 id, const PxVec3& offset) { m_Wheels[id].centreOffset = offset; }
const PxVec3& PxVehicleWheelsSimData::getWheelCentreOffset(PxU32 id) const { return m_Wheels[id].centreOffset; }
void PxVehicleWheelsSimData::setWheelShapeMapping(PxU32 id, int32_t shapeId) { m_Wheels[id].shapeMapping = shapeId; }
int32_t PxVehicleWheelsSimData::getWheelShapeMapping(PxU32 id) const { return m_Wheels[id].shapeMapping; }
void PxVehicleWheelsSimData::setSceneQueryFilterData(PxU32 id, const PxFilterData& data) { m_Wheels[id].queryFilterData = data; }
const PxFilterData& PxVehicleWheelsSimData::getSceneQueryFilterData(PxU32 id) const { return m_Wheels[id].queryFilterData; }
// A disabled wheel gets no ray, force, spin update or result, and the rays of the wheels after it
// move up one place.
void PxVehicleWheelsSimData::disableWheel(PxU32 id) { m_Wheels[id].disabled = true; }
void PxVehicleWheelsSimData::enableWheel(PxU32 id) { m_Wheels[id].disabled = false; }
bool PxVehicleWheelsSimData::getIsWheelDisabled(PxU32 id) const { return m_Wheels[id].disabled; }

void PxVehicleWheelsSimData::setSubStepCount(float thresholdLongitudinalSpeed, PxU32 lowForwardSpeedSubStepCount, PxU32 highForwardSpeedSubStepCount)
{
    m_SubStepThreshold = thresholdLongitudinalSpeed;
    // At least one substep, because PxVehicleUpdates divides the timestep by this count.
    m_LowSubSteps = std::max<PxU32>(lowForwardSpeedSubStepCount, 1);
    m_HighSubSteps = std::max<PxU32>(highForwardSpeedSubStepCount, 1);
}

// Takes over the whole wheel, including its filter data and disabled flag. Neither index is
// checked.
void PxVehicleWheelsSimData::copy(const PxVehicleWheelsSimData& src, PxU32 srcWheel, PxU32 trgWheel) { m_Wheels[trgWheel] = src.m_Wheels[srcWheel]; }

// --- PxVehicleWheelsDynData ---
void PxVehicleWheelsDynData::setWheelRotationSpeed(PxU32 id, float speed) { m_Wheels[id].rotationSpeed = speed; }
float PxVehicleWheelsDynData::getWheelRotationSpeed(PxU32 id) const { return m_Wheels[id].rotationSpeed; }
void PxVehicleWheelsDynData::setWheelRotationAngle(PxU32 id, float angle) { m_Wheels[id].rotationAngle = angle; }
float PxVehicleWheelsDynData::getWheelRotationAngle(PxU32 id) const { return m_Wheels[id].rotationAngle; }
// Only the pointer is kept, and it is handed to the tyre shader on each substep with contact, so
// the data must outlive its use by the vehicle.
void PxVehicleWheelsDynData::setTireForceShaderData(PxU32 id, const void* data) { m_Wheels[id].shaderData = data; }
const void* PxVehicleWheelsDynData::getTireForceShaderData(PxU32 id) const { return m_Wheels[id].shaderData; }
void PxVehicleWheelsDynData::setUserData(PxU32 id, void* data) { m_Wheels[id].userData = data; }
void* PxVehicleWheelsDynData::getUserData(PxU32 id) const { return m_Wheels[id].userData; }

// --- PxVehicleNoDrive ---
PxVehicleNoDrive* PxVehicleNoDrive::allocate(PxU32 nbWheels)
{
    // Controls, dynamic data and simulation data are all sized with the same count. The update
    // loop runs over the simulation data's wheels and indexes the other two without checks, so the
    // three must stay equal.
    PxVehicleNoDrive* vehicle = new (VehicleAllocate(sizeof(PxVehicleNoDrive), "PxVehicleNoDrive")) PxVehicleNoDrive();
    vehicle->m_Count = nbWheels;
    vehicle->m_Controls = VehicleArray<Control>(nbWheels, "PxVehicleNoDrive");
    vehicle->mWheelsDynData.m_Wheels = VehicleArray<PxVehicleWheelsDynData::Wheel>(nbWheels, "PxVehicleNoDrive");
    vehicle->mWheelsDynData.m_Count = nbWheels;
    vehicle->mWheelsSimData = PxVehicleWheelsSimData::allocate(nbWheels);
    return vehicle;
}

void PxVehicleNoDrive::free()
{
    VehicleFree(m_Controls);
    VehicleFree(mWheelsDynData.m_Wheels);
    // The simulation data is an object of its own, with its own array, so it goes through its own
    // free. The actor is not released here.
    if (mWheelsSimData != nullptr)
        mWheelsSimData->free();
    this->~PxVehicleNoDrive();
    VehicleFree(this);
}

void PxVehicleNoDrive::setup(PxPhysics*, PxRigidDynamic* vehActor, const PxVehicleWheelsSimData& wheelsData)
{
    // The actor is only pointed to, so it must outlive the vehicle's use of it.
    m_Actor = vehActor;
    // Copies the wheels both sides have; if the source has fewer, the rest keep the values they
    // had. The source remains the caller's and can be freed after this.
    const PxU32 count = std::min(m_Count, wheelsData.getNbWheels());
    for (PxU32 i = 0; i < count; ++i)
        mWheelsSimData->copy(wheelsData, i, i);
    mWheelsSimData->setSubStepCount(wheelsData.getSubStepThreshold(), wheelsData.getLowForwardSpeedSubStepCount(),
                                    wheelsData.getHighForwardSpeedSubStepCount());
    mWheelsSimData->setMinLongSlipDenominator(wheelsData.getMinLongSlipDenominator());
    mWheelsSimData->setTireLoadFilterData(wheelsData.getTireLoadFilterData());
}

void PxVehicleNoDrive::setToRestState()
{
    for (PxU32 i = 0; i < m_Count; ++i)
    {
        m_Controls[i] = Control();
        PxVehicleWheelsDynData::Wheel& wheel = mWheelsDynData.m_Wheels[i];
        // The fields are reset one by one so that the shader data and user data pointers survive.
        wheel.rotationSpeed = 0;
        wheel.rotationAngle = 0;
        // -1 marks a wheel without earlier contact, so the damper sees no false speed when it next
        // touches the ground.
        wheel.compression = -1;
    }
    // Until the next suspension raycasts, every wheel counts as in the air.
    m_RaycastResults = nullptr;
}

// Controls are kept until set again and apply in every substep. Only the size of the brake torque
// counts, not its sign.
void PxVehicleNoDrive::setDriveTorque(PxU32 id, float torque) { m_Controls[id].drive = torque; }
void PxVehicleNoDrive::setBrakeTorque(PxU32 id, float torque) { m_Controls[id].brake = torque; }
void PxVehicleNoDrive::setSteerAngle(PxU32 id, float angle) { m_Controls[id].steer = angle; }
float PxVehicleNoDrive::getDriveTorque(PxU32 id) const { return m_Controls[id].drive; }
float PxVehicleNoDrive::getBrakeTorque(PxU32 id) const { return m_Controls[id].brake; }
float PxVehicleNoDrive::getSteerAngle(PxU32 id) const { return m_Controls[id].steer; }

// --- PxBatchQuery ---
PxBatchQuery* CreateVehicleBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc)
{
    // Without a buffer for the results there is nowhere to write hits, so callers must be ready
    // for null.
    if (desc.queryMemory.userRaycastResultBuffer == nullptr)
        return nullptr;
    PxBatchQuery* batch = new (VehicleAllocate(sizeof(PxBatchQuery), "PxBatchQuery")) PxBatchQuery(scene, desc);
    // There is room for as many rays as the result buffer has entries, since ray i writes result
    // i.
    batch->m_Rays = static_cast<PxBatchQuery::Ray*>(
        VehicleAllocate(sizeof(PxBatchQuery::Ray) * std::max<PxU32>(desc.queryMemory.raycastResultBufferSize, 1), "PxBatchQuery"));
    return batch;
}

void PxBatchQuery::raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, const PxFilterData& filterData, void* userData)
{
    // Rays beyond the capacity are dropped without notice; PxVehicleSuspensionRaycasts checks the
    // room beforehand. Nothing is cast until execute.
    if (m_Pending >= getCapacity())
        return;
    m_Rays[m_Pending++] = Ray{origin, unitDir, distance, filterData, userData};
}

void PxBatchQuery::execute()
{
    PxRaycastQueryResult* results = m_Desc.queryMemory.userRaycastResultBuffer;
    for (PxU32 i = 0; i < m_Pending; ++i)
    {
        const Ray& ray = m_Rays[i];
        BatchPreFilter filter(m_Desc.preFilterShader, ray.filter);
        PxRaycastBuffer hit;
        // Without ePREFILTER the scene would not ask the filter callback.
        const PxQueryFilterData queryFilter(ray.filter, PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER);
        PxRaycastQueryResult& result = results[i];
        // Clears what an earlier batch left in this entry, so a miss cannot show an old hit.
        result = PxRaycastQueryResult();
        result.userData = ray.userData;
        if (m_Scene.raycast(ray.origin, ray.dir, ray.distance, hit, PxHitFlag::eDEFAULT, queryFilter, &filter) && hit.hasBlock)
        {
            result.block = hit.block;
            result.hasBlock = true;
        }
    }
    // Makes the batch ready for new rays, which again fill the results from index 0.
    m_Pending = 0;
}

void PxBatchQuery::release()
{
    // The result buffer came from the caller and stays with the caller.
    VehicleFree(m_Rays);
    this->~PxBatchQuery();
    VehicleFree(this);
}

// --- PxVehicleDrivableSurfaceToTireFrictionPairs ---
PxVehicleDrivableSurfaceToTireFrictionPairs* PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(PxU32 nbTireTypes, PxU32 nbSurfaceTypes)
{
    PxVehicleDrivableSurfaceToTireFrictionPairs* pairs =
        new (VehicleAllocate(sizeof(PxVehicleDrivableSurfaceToTireFrictionPairs), "PxVehicleDrivableSurfaceToTireFrictionPairs"))
            PxVehicleDrivableSurfaceToTireFrictionPairs();
    pairs->m_TireTypes = nbTireTypes;
    pairs->m_SurfaceTypes = nbSurfaceTypes;
    // One row per surface type, with one entry per tyre type. The entries are zero until setup or
    // setTypePairFriction fills them.
    pairs->m_Friction = VehicleArray<float>(nbTireTypes * nbSurfaceTypes, "PxVehicleDrivableSurfaceToTireFrictionPairs");
    return pairs;
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::setup(PxU32 nbTireTypes, PxU32 nbSurfaceTypes, const PxMaterial**, const PxU32*)
{
    // Fills only the part that fits the allocated table, while the row length stays m_TireTypes.
    // With three tyre types, surface 1 and tyre 2 are at index 1 * 3 + 2 = 5.
    const PxU32 tires = std::min(nbTireTypes, m_TireTypes), surfaces = std::min(nbSurfaceTypes, m_SurfaceTypes);
    for (PxU32 s = 0; s < surfaces; ++s)
        for (PxU32 t = 0; t < tires; ++t)
            m_Friction[s * m_TireTypes + t] = 1.0f;
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::release()
{
    VehicleFree(m_Friction);
    this->~PxVehicleDrivableSurfaceToTireFrictionPairs();
    VehicleFree(this);
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::setTypePairFriction(PxU32 surfaceType, PxU32 tireType, float value)
{
    // A pair outside the table is ignored here, and getTypePairFriction answers 1 for it.
    if (surfaceType < m_SurfaceTypes && tireType < m_TireTypes)
        m_Friction[surfaceType * m_TireTypes + tireType] = value;
}

float PxVehicleDrivableSurfaceToTireFrictionPairs::getTypePairFriction(PxU32 surfaceType, PxU32 tireType) const
{
    return surfaceType < m_SurfaceTypes && tireType < m_TireTypes ? m_Friction[surfaceType * m_TireTypes + tireType] : 1.0f;
}

// --- rays and updates ---
void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, PxU32 nbVehicles, PxVehicleNoDrive** vehicles, PxU32 nbSceneQueryResults,
                                 PxRaycastQueryResult* sceneQueryResults)
{
    if (batchQuery == nullptr)
        return;
    PxU32 next = 0;
    for (PxU32 v = 0; v < nbVehicles; ++v)
    {
        PxVehicleNoDrive& vehicle = *vehicles[v];
        // Cleared first, so that a vehicle skipped below has its wheels in the air instead of
        // reading old hits.
        vehicle.m_RaycastResults = nullptr;
        PxRigidDynamic* actor = vehicle.getRigidDynamicActor();
        if (actor == nullptr)
            continue;
        const PxTransform pose = actor->getGlobalPose();
        const PxVec3 centre = actor->getCMassLocalPose().p;
        const PxVehicleWheelsSimData& sim = *vehicle.mWheelsSimData;
        PxU32 enabled = 0;
        for (PxU32 i = 0; i < sim.getNbWheels(); ++i)
            enabled += sim.getIsWheelDisabled(i) ? 0 : 1;
        // A vehicle gets all its rays or none. With room for six, a first vehicle with four wheels
        // takes results 0 to 3, a second one would need eight and is skipped, and a later one with
        // two wheels still fits.
        if (next + enabled > nbSceneQueryResults || next + enabled > batchQuery->getCapacity())
            continue;
        // This matches what execute writes only if sceneQueryResults is the batch's own result
        // buffer and the batch had no rays waiting on entry.
        vehicle.m_RaycastResults = sceneQueryResults + next;
        for (PxU32 i = 0; i < sim.getNbWheels(); ++i)
        {
            if (sim.getIsWheelDisabled(i))
                continue;
            const PxVec3 travel = sim.getSuspTravelDirection(i);
            const PxVehicleSuspensionData& suspension = sim.getSuspensionData(i);
            // Wheel offsets are relative to the centre of mass, hence the added centre. The ray
            // starts where the wheel centre sits at full compression.
            const PxVec3 start = pose.transform(centre + sim.getWheelCentreOffset(i) - travel * suspension.mMaxCompression);
            // Reaches the bottom of the tyre at full droop: compression 0.1, droop 0.2 and radius
            // 0.35 give 0.65.
            const float length = suspension.mMaxCompression + suspension.mMaxDroop + sim.getWheelData(i).mRadius;
            batchQuery->raycast(start, UnitOrZero(pose.q.rotate(travel)), length, sim.getSceneQueryFilterData(i), &vehicle);
            ++next;
        }
    }
    batchQuery->execute();
}

void PxVehicleUpdates(float timestep, const PxVec3& gravity, const PxVehicleDrivableSurfaceToTireFrictionPairs& frictionPairs, PxU32 nbVehicles,
                      PxVehicleNoDrive** vehicles, PxVehicleWheelQueryResult* vehicleWheelQueryResults)
{
    const float g = gravity.magnitude();
    for (PxU32 v = 0; v < nbVehicles; ++v)
    {
        PxVehicleNoDrive& vehicle = *vehicles[v];
        PxRigidDynamic* actor = vehicle.getRigidDynamicActor();
        const PxVehicleWheelsSimData& sim = *vehicle.mWheelsSimData;
        PxVehicleWheelsDynData& dyn = vehicle.mWheelsDynData;
        PxWheelQueryResult* results = vehicleWheelQueryResults != nullptr ? vehicleWheelQueryResults[v].wheelQueryResults : nullptr;
        const PxU32 resultCount = vehicleWheelQueryResults != nullptr ? vehicleWheelQueryResults[v].nbWheelQueryResults : 0;
        // A vehicle skipped here leaves its entries in the query results as they were. A timestep
        // of zero would also make h zero, and the damper speed divides by h.
        if (actor == nullptr || timestep <= 0)
            continue;
        const PxTransform pose = actor->getGlobalPose();
        const PxTransform massLocal = actor->getCMassLocalPose();
        const PxVec3 centreLocal = massLocal.p;
        // Turns from the mass frame, where the inertia is diagonal, to the world.
        const PxQuat massFrame = pose.q * massLocal.q;
        const float mass = actor->getMass();
        const float inverseMass = mass > 0 ? 1.0f / mass : 0.0f;
        const PxVec3 forward = pose.q.rotate(PxVec3(0, 0, 1));
        const float forwardSpeed = actor->getLinearVelocity().dot(forward);
        // The speed along the body's local z axis picks the count once for the whole timestep.
        // Pose and ray hits are also fixed across the substeps; only velocities and wheel state
        // move on.
        const PxU32 subSteps = std::fabs(forwardSpeed) < sim.getSubStepThreshold() ? sim.getLowForwardSpeedSubStepCount() : sim.getHighForwardSpeedSubStepCount();
        const float h = timestep / (float)subSteps;

        // The hit of each enabled wheel's ray, in wheel order.
        PxU32 ray = 0;
        for (PxU32 step = 0; step < subSteps; ++step)
        {
            // Read again in each substep, because the previous one wrote new values to the actor.
            PxVec3 linear = actor->getLinearVelocity(), angular = actor->getAngularVelocity();
            const PxVec3 comWorld = pose.transform(centreLocal);
            PxVec3 force(0, 0, 0), torque(0, 0, 0);
            ray = 0;
            for (PxU32 i = 0; i < sim.getNbWheels(); ++i)
            {
                if (sim.getIsWheelDisabled(i))
                    continue;
                // Results exist for enabled wheels only, so they have their own index: with wheel
                // 1 of four disabled, wheel 2 reads result 1. Enabling or disabling a wheel
                // between the raycasts and this call would shift the hits to other wheels.
                const PxRaycastQueryResult* hit = vehicle.m_RaycastResults != nullptr ? &vehicle.m_RaycastResults[ray] : nullptr;
                ++ray;
                const PxVehicleSuspensionData& suspension = sim.getSuspensionData(i);
                const PxVehicleWheelData& wheel = sim.getWheelData(i);
                PxVehicleWheelsDynData::Wheel& state = dyn.m_Wheels[i];
                const PxVehicleNoDrive::Control& control = vehicle.m_Controls[i];
                const PxVec3 travelLocal = sim.getSuspTravelDirection(i);
                const PxVec3 travel = UnitOrZero(pose.q.rotate(travelLocal));
                const PxVec3 start = pose.transform(centreLocal + sim.getWheelCentreOffset(i) - travelLocal * suspension.mMaxCompression);
                const float range = suspension.mMaxCompression + suspension.mMaxDroop;
                const float length = range + wheel.mRadius;

                // The distance along the suspension line to the plane of the hit.
                bool inAir = hit == nullptr || !hit->hasBlock;
                float compression = 0;
                PxVec3 normal(0, 1, 0), contact(0, 0, 0);
                if (!inAir)
                {
                    normal = hit->block.normal;
                    const float along = travel.dot(normal);
                    // Measured from the present pose to the plane of the hit, so a body that moved
                    // since the raycast still gets a fitting distance. A line nearly parallel to
                    // the plane would divide by almost zero and takes the ray's own distance.
                    const float distance = along < -1e-4f ? (hit->block.position - start).dot(normal) / along : hit->block.distance;
                    // Compression counts from full droop: with a range of 0.3, a radius of 0.35
                    // and a distance of 0.5 it is 0.3 - 0.15 = 0.15. A negative value means the
                    // tyre does not reach the ground.
                    compression = range - (distance - wheel.mRadius);
                    if (compression < 0 || distance > length)
                        inAir = true;
                    // A suspension pushed past its stop stays at the full range, so the spring
                    // force grows no further.
                    compression = std::clamp(compression, 0.0f, range);
                    contact = start + travel * (range - compression + wheel.mRadius);
                }

                // Spring and damper along the travel line (pushing only).
                const float previous = state.compression;
                // The hit does not change between substeps, so the difference is nonzero only in
                // the first. Dividing by h there gives the damper the same total impulse as a
                // single step, as long as the force is not cut at zero.
                const float speed = previous >= 0 && !inAir ? (compression - previous) / h : 0.0f;
                state.compression = inAir ? -1.0f : compression;
                // A fast rebound can make the damper term outweigh the spring; the lower limit
                // stops the suspension from pulling the body down.
                const float springForce = inAir ? 0.0f : std::max(0.0f, suspension.mSpringStrength * compression + suspension.mSpringDamperRate * speed);

                // The contact's directions: forward steered about the body's up, on the ground plane.
                const float steer = control.steer;
                const PxVec3 up = -travel;
                const float half = steer * 0.5f;
                // A unit quaternion takes half the angle, with the sine on the axis and the cosine
                // last.
                const PxQuat steering(up.x * std::sin(half), up.y * std::sin(half), up.z * std::sin(half), std::cos(half));
                const PxVec3 heading = steering.rotate(forward);
                // Removing the part along the normal lays the heading on the ground. On flat
                // ground with forward +z, the lateral direction is then +x.
                PxVec3 longitudinal = UnitOrZero(heading - normal * heading.dot(normal));
                PxVec3 lateral = UnitOrZero(normal.cross(longitudinal));

                float longSlip = 0, latSlip = 0, wheelTorque = 0, longForce = 0, latForce = 0, align = 0;
                if (!inAir)
                {
                    // Velocity of the body at the contact: its linear velocity plus the part due
                    // to turning about the centre of mass.
                    const PxVec3 pointVelocity = linear + angular.cross(contact - comWorld);
                    const float vLong = pointVelocity.dot(longitudinal), vLat = pointVelocity.dot(lateral);
                    // The lower limit keeps the slip finite when the vehicle stands still.
                    const float denominator = std::max(std::fabs(vLong), sim.getMinLongSlipDenominator());
                    // Positive when the tread runs faster than the ground: 11 rad/s at radius 0.5
                    // gives 5.5, and against a speed of 5 the slip is 0.1. A locked wheel rolling
                    // forward gives -1 above the minimum denominator.
                    longSlip = (state.rotationSpeed * wheel.mRadius - vLong) / denominator;
                    // A slip angle in radians. The limit of 1 keeps a slow sideways creep from
                    // reading as a right angle.
                    latSlip = std::atan2(vLat, std::max(std::fabs(vLong), 1.0f));
                    const PxVehicleComputeTireForce tire = dyn.getTireForceShaderFunction();
                    const float friction = frictionPairs.getTypePairFriction(0, sim.getTireData(i).mType);
                    // The shader returns its forces through the last four arguments; with none set
                    // they stay zero and the tyre has no grip.
                    if (tire != nullptr)
                        tire(state.shaderData, friction, longSlip, latSlip, 0.0f, state.rotationSpeed, wheel.mRadius,
                             wheel.mRadius > 0 ? 1.0f / wheel.mRadius : 0.0f, suspension.mSprungMass * g, 1.0f, springForce, g,
                             g > 0 ? 1.0f / g : 0.0f, wheelTorque, longForce, latForce, align);
                    const PxVec3 suspensionPoint = pose.transform(centreLocal + sim.getSuspForceAppPointOffset(i));
                    const PxVec3 tirePoint = pose.transform(centreLocal + sim.getTireForceAppPointOffset(i));
                    // The tyre's load acts along the contact normal, so a pitched body does not slide.
                    const PxVec3 push = normal * springForce;
                    const PxVec3 grip = longitudinal * longForce + lateral * latForce;
                    force += push + grip;
                    // Suspension and tyre forces each act at their own configured point, not at
                    // the contact, so these offsets decide how much the body rolls and pitches.
                    torque += (suspensionPoint - comWorld).cross(push) + (tirePoint - comWorld).cross(grip);
                }

                // The wheel's spin: drive, tyre and damping torques; the brake holds it at rest.
                const float moment = wheel.mMOI > 0 ? wheel.mMOI : 1.0f;
                float omega = state.rotationSpeed + h * (control.drive + wheelTorque - wheel.mDampingRate * state.rotationSpeed) / moment;
                // A maximum of zero or less means the brake has no limit.
                const float brake = std::min(std::fabs(control.brake), wheel.mMaxBrakeTorque > 0 ? wheel.mMaxBrakeTorque : std::fabs(control.brake));
                const float braked = h * brake / moment;
                // The brake takes away speed but cannot reverse the wheel. With h = 0.01, a torque
                // of 300 and a moment of 1 it can remove 3: a spin of 5 becomes 2, and a spin of 2
                // becomes 0.
                omega = std::fabs(omega) <= braked ? 0.0f : omega - (omega > 0 ? braked : -braked);
                state.rotationSpeed = omega;
                // fmod keeps the sign, so the angle stays between minus and plus one full turn.
                state.rotationAngle = std::fmod(state.rotationAngle + omega * h, 6.28318531f);

                // Only the last substep reports. Results are indexed by wheel, not by ray, so the
                // entry of a disabled wheel is left untouched.
                if (step + 1 == subSteps && results != nullptr && i < resultCount)
                {
                    PxWheelQueryResult& out = results[i];
                    out.suspLineStart = start;
                    out.suspLineDir = travel;
                    out.suspLineLength = length;
                    out.isInAir = inAir;
                    out.tireContactActor = inAir ? nullptr : hit->block.actor;
                    out.tireContactShape = inAir ? nullptr : hit->block.shape;
                    out.tireSurfaceMaterial = nullptr;
                    out.tireSurfaceType = inAir ? 0xFFFFFFFFu : 0u;
                    out.tireContactPoint = inAir ? PxVec3(0, 0, 0) : contact;
                    out.tireContactNormal = inAir ? PxVec3(0, 0, 0) : normal;
                    out.tireFriction = inAir ? 0.0f : 1.0f;
                    // Jounce counts from the rest position: a compression of 0.15 with a droop of
                    // 0.2 gives -0.05, and a wheel in the air hangs at -0.2.
                    out.suspJounce = (inAir ? 0.0f : compression) - suspension.mMaxDroop;
                    out.suspSpringForce = springForce;
                    out.tireLongitudinalDir = longitudinal;
                    out.tireLateralDir = lateral;
                    out.longitudinalSlip = longSlip;
                    out.lateralSlip = latSlip;
                    out.steerAngle = steer;
                    // Relative to the actor and position only; steering and spin are reported
                    // through other fields or getters.
                    out.localPose = PxTransform(centreLocal + sim.getWheelCentreOffset(i) - travelLocal * out.suspJounce);
                }
            }
            // Applied after the wheel loop, so all wheels of a substep see the same velocities and
            // their order does not matter. Gravity is not added here; it only scales the tyre's
            // loads.
            linear += force * (inverseMass * h);
            angular += ApplyInverseInertia(*actor, massFrame, torque * h);
            actor->setLinearVelocity(linear, true);
            actor->setAngularVelocity(angular, true);
        }
    }
}

bool PxVehicleComputeSprungMasses(PxU32 nbSprungMasses, const PxVec3* sprungMassCoordinates, const PxVec3& centreOfMass, float totalMass,
                                  PxU32 gravityDirection, float* sprungMasses)
{
    // Nothing is written in this case.
    if (nbSprungMasses == 0)
        return false;
    // The two axes across gravity.
    const int a = gravityDirection == 0 ? 1 : 0, b = gravityDirection == 2 ? 1 : 2;
    // The coordinates are read by axis number, which relies on x, y and z lying next to each
    // other.
    const float* com = &centreOfMass.x;
    // Least squares of sum m = M, sum m (x_a - c_a) = 0, sum m (x_b - c_b) = 0: m = A^T (A A^T)^-1 rhs,
    // with the rows that carry no information (every point on a line) dropped.
    auto coordinate = [&](PxU32 i, int axis) { return (&sprungMassCoordinates[i].x)[axis] - com[axis]; };
    // Tries the total with both balance rows first, then with only one of them, and last the total
    // alone, which shares the mass equally. For wheels at 1 and -3 on axis a and level on b, the
    // full system is singular; the second try gives 75 and 25 for a total of 100, which balance
    // about the centre.
    const int rowsTried[4][3] = {{0, 1, 2}, {0, 1, -1}, {0, 2, -1}, {0, -1, -1}};
    for (const auto& rows : rowsTried)
    {
        int used[3], n = 0;
        for (int r : rows)
            if (r >= 0)
                used[n++] = r;
        auto entry = [&](int row, PxU32 i) { return row == 0 ? 1.0f : coordinate(i, row == 1 ? a : b); };
        // Built afresh for each try, because Solve overwrites both.
        float gram[3][3] = {}, rhs[3] = {totalMass, 0, 0};
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                for (PxU32 i = 0; i < nbSprungMasses; ++i)
                    gram[r][c] += entry(used[r], i) * entry(used[c], i);
        // A singular system, or one whose scale says its rows are nearly dependent, is not trusted.
        if (!Solve(gram, rhs, n))
            continue;
        // A centre outside the wheels gives negative masses: two wheels at 1 and 2 from it on one
        // axis get twice the total and minus the total. The function still returns true, so
        // callers that need positive masses must check.
        for (PxU32 i = 0; i < nbSprungMasses; ++i)
        {
            float m = 0;
            for (int r = 0; r < n; ++r)
                m += entry(used[r], i) * rhs[r];
            sprungMasses[i] = m;
        }
        return true;
    }
    return false;
}
