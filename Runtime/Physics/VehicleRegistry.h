#pragma once
// The physics world's registry of wheeled vehicles (one per module, made with the main scene): the
// kit vehicles by index with their wheel results, one batch query for every wheel's suspension ray
// (a multiple of 4 rays reserved per vehicle), the filter data that keeps a wheel's ray off its own
// vehicle, and the vehicle update of each fixed step before the scene steps.

#include "Foundation/Containers/DynamicArray.h"
#include "Platform/PhysicsKit/VehicleKit.h"

class VehicleRegistry
{
public:
    enum { kInitialVehicles = 256, kInitialRaycasts = 128, kSpareRaycasts = 32 };

    VehicleRegistry();
    ~VehicleRegistry();

    void SetUp(PxScene& scene);
    void TearDown();
    bool IsSetUp() const { return m_Scene != nullptr; }

    int AddVehicle(PxVehicleNoDrive* vehicle, PxWheelQueryResult* results, PxU32 wheelCount);
    void RemoveVehicle(int index);
    void MarkVehicleFilterDirty(int index);
    void UpdateVehicles(float dt);
    static PxQueryHitType::Enum VehicleRaycastPreFilter(PxFilterData wheel, PxFilterData shape, const void* constantBlock,
                                                        PxU32 constantBlockSize, PxHitFlags& hitFlags);

    PxU32 GetRequiredRaycastResults() const { return m_RequiredRaycastResults; }
    PxU32 GetRaycastCapacity() const { return m_Capacity; }
    size_t GetVehicleCount() const { return m_Vehicles.size(); }
    PxVehicleNoDrive* GetVehicle(int index) const { return m_Vehicles[index]; }
    size_t GetDirtyCount() const { return m_DirtyVehicles.size(); }

private:
    void AllocateBatch(PxU32 capacity);
    void ReleaseBatch();
    bool IsDirty(int index) const;

    dynamic_array<PxVehicleNoDrive*> m_Vehicles;
    dynamic_array<PxVehicleWheelQueryResult> m_WheelQueryResults;
    dynamic_array<int> m_DirtyVehicles;
    dynamic_array<uint32_t> m_DirtyBits;
    PxU32 m_RequiredRaycastResults;
    PxScene* m_Scene;
    void* m_Block;
    PxBatchQuery* m_Batch;
    PxU32 m_Capacity;
    PxVehicleDrivableSurfaceToTireFrictionPairs* m_Friction;
};

// The module's registry, set up by CreateScene and torn down by ReleaseScene.
VehicleRegistry& GetVehicleRegistry();
void SetUpVehicleRegistry();
void TearDownVehicleRegistry();
