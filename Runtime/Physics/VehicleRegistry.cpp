/*
 * Keeps wheeled vehicles in dense arrays and runs their suspension raycasts and simulation through
 * PhysX. A vehicle's place in m_Vehicles is its index, repeated in m_WheelQueryResults, in its
 * body and, plus one, in the filter data of its shapes and wheels. Adding a vehicle, or moving one
 * into a gap, marks the index dirty; UpdateVehicles later rewrites that filter data, grows the
 * batch if the wheels need more rays, casts them and updates the vehicles. SetUp has to supply the
 * scene first, and calling it again starts from an empty registry.
 */
#include "Physics/VehicleRegistry.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Physics/Collider.h"
#include "Physics/PhysicsManager.h"
#include "Physics/PhysicsModule.h"
#include "Physics/Rigidbody.h"
#include "Physics/WheelCollider.h"

#include <new>

namespace
{
VehicleRegistry* gRegistry = nullptr;

// Sets the low two bits' worth of room before masking, so 5 gives 8 while 8 stays 8.
PxU32 RoundUpTo4(PxU32 n) { return (n + 3u) & ~3u; }
PxU32 RoundDownTo4(PxU32 n) { return n & ~3u; }

// Inverse of SplitAddress in WheelCollider.cpp: low 0x34567890 and high 0x7F12 give back
// 0x7F1234567890.
Collider* ColliderOfWords(uint32_t low, uint32_t high)
{
    return reinterpret_cast<Collider*>(static_cast<uintptr_t>((uint64_t)low | ((uint64_t)high << 32)));
}

// Null for a vehicle that has no actor yet, so a new vehicle must be through its setup before
// RemoveVehicle can tell its body about a move.
Rigidbody* BodyOf(PxVehicleNoDrive& vehicle)
{
    PxRigidDynamic* actor = vehicle.getRigidDynamicActor();
    return actor != nullptr ? static_cast<Rigidbody*>(actor->userData) : nullptr;
}

// The batch block: a header, then a raycast result and a hit per raycast.
struct BatchBlockHeader
{
    PxU32 capacity;
};
}  // namespace

VehicleRegistry::VehicleRegistry()
    : m_Vehicles(kMemPhysics), m_WheelQueryResults(kMemPhysics), m_DirtyVehicles(kMemPhysics), m_DirtyBits(kMemPhysics),
      m_RequiredRaycastResults(0), m_Scene(nullptr), m_Block(nullptr), m_Batch(nullptr), m_Capacity(0), m_Friction(nullptr)
{
}

VehicleRegistry::~VehicleRegistry() { TearDown(); }

void VehicleRegistry::SetUp(PxScene& scene)
{
    TearDown();
    // Has to precede AllocateBatch, which creates the batch query from m_Scene.
    m_Scene = &scene;
    m_Vehicles.reserve(kInitialVehicles);
    m_WheelQueryResults.reserve(kInitialVehicles);
    m_DirtyVehicles.reserve(kInitialVehicles);
    m_DirtyBits.resize_initialized(kInitialVehicles / 32, 0u);
    m_RequiredRaycastResults = 0;
    AllocateBatch(kInitialRaycasts);
    // One tyre type on one surface type is enough, because ComputeTireForces ignores the friction
    // argument and takes grip from each wheel's own curves.
    m_Friction = PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
    const PxMaterial* surfaces[1] = {nullptr};
    const PxU32 types[1] = {0};
    m_Friction->setup(1, 1, surfaces, types);
}

void VehicleRegistry::TearDown()
{
    ReleaseBatch();
    if (m_Friction != nullptr)
    {
        m_Friction->release();
        m_Friction = nullptr;
    }
    // Each body and its wheels forget the vehicle before it is freed.
    for (PxVehicleNoDrive* vehicle : m_Vehicles)
    {
        // ForgetVehicleOfBody frees the vehicle and its results without calling RemoveVehicle, so
        // m_Vehicles does not change under this loop.
        if (Rigidbody* body = BodyOf(*vehicle))
            if (body->GetVehicle() == vehicle)
            {
                ForgetVehicleOfBody(*body);
                continue;
            }
        vehicle->free();
    }
    m_Vehicles.clear();
    m_WheelQueryResults.clear();
    m_DirtyVehicles.clear();
    m_DirtyBits.clear();
    m_RequiredRaycastResults = 0;
    m_Scene = nullptr;
}

void VehicleRegistry::AllocateBatch(PxU32 capacity)
{
    // The results start 16 bytes into the block to stay 16-byte aligned, although the header is
    // smaller; the extra 16 bytes pay for that gap. The hits follow directly after the last
    // result.
    const size_t bytes = sizeof(BatchBlockHeader) + capacity * (sizeof(PxRaycastQueryResult) + sizeof(PxRaycastHit)) + 16;
    m_Block = QORVA_MALLOC_ALIGNED(kMemPhysics, bytes, 16);
    BatchBlockHeader* header = new (m_Block) BatchBlockHeader{capacity};
    char* after = reinterpret_cast<char*>(header) + 16;
    PxRaycastQueryResult* results = reinterpret_cast<PxRaycastQueryResult*>(after);
    for (PxU32 i = 0; i < capacity; ++i)
        new (&results[i]) PxRaycastQueryResult();
    PxRaycastHit* hits = reinterpret_cast<PxRaycastHit*>(after + capacity * sizeof(PxRaycastQueryResult));
    for (PxU32 i = 0; i < capacity; ++i)
        new (&hits[i]) PxRaycastHit();
    PxBatchQueryDesc desc(capacity, 0, 0);
    desc.queryMemory.userRaycastResultBuffer = results;
    desc.queryMemory.userRaycastTouchBuffer = hits;
    desc.queryMemory.raycastTouchBufferSize = capacity;
    desc.preFilterShader = &VehicleRegistry::VehicleRaycastPreFilter;
    m_Batch = CreateVehicleBatchQuery(*m_Scene, desc);
    m_Capacity = capacity;
}

void VehicleRegistry::ReleaseBatch()
{
    if (m_Batch != nullptr)
    {
        // The batch query holds pointers into m_Block, so it goes before the memory does.
        m_Batch->release();
        m_Batch = nullptr;
    }
    if (m_Block != nullptr)
    {
        QORVA_FREE(kMemPhysics, m_Block);
        m_Block = nullptr;
    }
    m_Capacity = 0;
}

// A word past the end of m_DirtyBits counts as clean, so the bit array may be shorter than the
// vehicle list.
bool VehicleRegistry::IsDirty(int index) const
{
    const size_t word = (size_t)index / 32;
    return word < m_DirtyBits.size() && (m_DirtyBits[word] & (1u << (index % 32))) != 0;
}

void VehicleRegistry::MarkVehicleFilterDirty(int index)
{
    // The bit keeps an index that is already waiting from being listed twice. Index 37, for
    // example, is bit 5 of word 1.
    if (index < 0 || IsDirty(index))
        return;
    const size_t word = (size_t)index / 32;
    if (word >= m_DirtyBits.size())
        m_DirtyBits.resize_initialized(word + 1, 0u);
    m_DirtyBits[word] |= 1u << (index % 32);
    m_DirtyVehicles.push_back(index);
}

int VehicleRegistry::AddVehicle(PxVehicleNoDrive* vehicle, PxWheelQueryResult* results, PxU32 wheelCount)
{
    // The total is always a multiple of 4, so rounding the sum equals rounding this vehicle's
    // wheels: 4 plus 5 wheels gives 12. RemoveVehicle rounds down and gets exactly the same share
    // back, 12 - 5 = 7, then 4.
    m_RequiredRaycastResults = RoundUpTo4(m_RequiredRaycastResults + wheelCount);
    const int index = (int)m_Vehicles.size();
    m_Vehicles.push_back(vehicle);
    PxVehicleWheelQueryResult slot;
    slot.wheelQueryResults = results;
    slot.nbWheelQueryResults = wheelCount;
    m_WheelQueryResults.push_back(slot);
    MarkVehicleFilterDirty(index);
    return index;
}

// Fills the gap with the last vehicle to keep the arrays dense, which changes that vehicle's
// index. Frees nothing: the vehicle and its result array stay with the caller. An index out of
// range is ignored.
void VehicleRegistry::RemoveVehicle(int index)
{
    if (index < 0 || (size_t)index >= m_Vehicles.size())
        return;
    const PxU32 wheels = m_WheelQueryResults[index].nbWheelQueryResults;
    m_RequiredRaycastResults = RoundDownTo4(m_RequiredRaycastResults >= wheels ? m_RequiredRaycastResults - wheels : 0);
    const int last = (int)m_Vehicles.size() - 1;
    if (index != last)
    {
        m_Vehicles[index] = m_Vehicles[last];
        m_WheelQueryResults[index] = m_WheelQueryResults[last];
        // The moved vehicle's shapes and wheels still carry the mark of its old index until the
        // next update rewrites them.
        MarkVehicleFilterDirty(index);
        if (Rigidbody* body = BodyOf(*m_Vehicles[index]))
            body->SetVehicleIndex(index);
    }
    // The last index leaves the dirty set (its list entry is skipped when the update meets it).
    const size_t word = (size_t)last / 32;
    if (word < m_DirtyBits.size())
        m_DirtyBits[word] &= ~(1u << (last % 32));
    m_Vehicles.pop_back();
    m_WheelQueryResults.pop_back();
}

// Decides per shape whether a wheel's ray may hit it. Word 0 holds the layer in its low 8 bits,
// words 1 and 3 the collider's address, and the upper half of word 2 the vehicle mark, where 0
// means no vehicle.
PxQueryHitType::Enum VehicleRegistry::VehicleRaycastPreFilter(PxFilterData wheel, PxFilterData shape, const void*, PxU32, PxHitFlags&)
{
    const uint32_t wheelVehicle = wheel.word2 >> 16, shapeVehicle = shape.word2 >> 16;
    if (wheelVehicle != 0 && wheelVehicle == shapeVehicle)
        return PxQueryHitType::eNONE;
    // RemoveFromVehicle leaves a disabled wheel with empty filter data; rejecting it here also
    // ensures wheelCollider is not null when IsIgnoring is called below.
    if (wheel.word1 == 0 && wheel.word3 == 0)
        return PxQueryHitType::eNONE;
    Collider* wheelCollider = ColliderOfWords(wheel.word1, wheel.word3);
    Collider* shapeCollider = ColliderOfWords(shape.word1, shape.word3);
    if (shapeCollider != nullptr && shapeCollider->GetIsTrigger())
        return PxQueryHitType::eNONE;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && manager->GetIgnoreLayerCollision((int)(wheel.word0 & 0xFF), (int)(shape.word0 & 0xFF)))
        return PxQueryHitType::eNONE;
    if (shapeCollider != nullptr && wheelCollider->IsIgnoring(shapeCollider))
        return PxQueryHitType::eNONE;
    if ((wheel.word2 & 0x10) != 0 || (shape.word2 & 0x10) != 0)
        return PxQueryHitType::eNONE;
    return PxQueryHitType::eBLOCK;
}

void VehicleRegistry::UpdateVehicles(float dt)
{
    if (m_Scene == nullptr)
        return;
    // 1. The filter data of the vehicles marked dirty: word 2's upper half is the index + 1.
    for (int index : m_DirtyVehicles)
    {
        // Entries go stale when RemoveVehicle shrinks the list or clears the last index's bit
        // after it was queued.
        if ((size_t)index >= m_Vehicles.size() || !IsDirty(index))
            continue;
        PxVehicleNoDrive& vehicle = *m_Vehicles[index];
        // Index 0 becomes mark 1, or 0x00010000, which keeps 0 free for shapes outside a vehicle.
        const uint32_t mark = (uint32_t)(index + 1) << 16;
        if (PxRigidDynamic* actor = vehicle.getRigidDynamicActor())
        {
            PxShape* shapes[8];
            // Reads the shapes in groups of 8, so 11 shapes take two passes of 8 and 3. The lower
            // half of word 2 is kept as it was.
            for (PxU32 start = 0; start < actor->getNbShapes(); start += 8)
            {
                const PxU32 count = actor->getShapes(shapes, 8, start);
                for (PxU32 s = 0; s < count; ++s)
                {
                    PxFilterData data = shapes[s]->getQueryFilterData();
                    data.word2 = mark | (data.word2 & 0xFFFFu);
                    shapes[s]->setQueryFilterData(data);
                }
            }
        }
        PxVehicleWheelsSimData& sim = *vehicle.mWheelsSimData;
        for (PxU32 i = 0; i < sim.getNbWheels(); ++i)
        {
            PxFilterData data = sim.getSceneQueryFilterData(i);
            data.word2 = mark | (data.word2 & 0xFFFFu);
            sim.setSceneQueryFilterData(i, data);
        }
    }
    m_DirtyVehicles.clear();
    for (uint32_t& bits : m_DirtyBits)
        bits = 0;

    // 2. Room for every wheel's ray, with spare rays when it grows.
    if (m_Capacity < m_RequiredRaycastResults)
    {
        // Growing discards the whole block, so a need of 132 rays against a capacity of 128
        // allocates 164. The capacity does not shrink again while vehicles leave.
        ReleaseBatch();
        AllocateBatch(m_RequiredRaycastResults + kSpareRaycasts);
    }

    // 3. The rays, then the update.
    if (m_Vehicles.empty() || m_Batch == nullptr)
        return;
    const BatchBlockHeader* header = static_cast<const BatchBlockHeader*>(m_Block);
    PxRaycastQueryResult* results = reinterpret_cast<PxRaycastQueryResult*>(static_cast<char*>(m_Block) + 16);
    // The raycasts come first because the update works from their hits; it then fills the result
    // arrays that the wheels read through their bodies.
    PxVehicleSuspensionRaycasts(m_Batch, (PxU32)m_Vehicles.size(), m_Vehicles.data(), header->capacity, results);
    PxVehicleUpdates(dt, m_Scene->getGravity(), *m_Friction, (PxU32)m_Vehicles.size(), m_Vehicles.data(), m_WheelQueryResults.data());
}

VehicleRegistry& GetVehicleRegistry()
{
    // Created on first use but without a scene, so UpdateVehicles does nothing until SetUp has
    // run.
    if (gRegistry == nullptr)
        gRegistry = QORVA_NEW(VehicleRegistry, kMemPhysics)();
    return *gRegistry;
}

void SetUpVehicleRegistry()
{
    if (PxScene* scene = GetMainScene())
        GetVehicleRegistry().SetUp(*scene);
}

void TearDownVehicleRegistry()
{
    if (gRegistry == nullptr)
        return;
    QORVA_DELETE(gRegistry, kMemPhysics);
    gRegistry = nullptr;
}
