/*
 * Starts and stops the physics kit and keeps its handles in one heap-allocated state, gKit, which
 * the accessors and scene functions read. InitializePhysics builds upward from foundation to SDK,
 * cooking, main scene and raycast interface, then fills the frame slots; CleanupPhysics empties
 * the slots before it takes the rest down, foundation last. A step goes through
 * SimulateSceneAndWait: the kit hands its tasks to the dispatcher, and a completion task raises
 * the flag the calling thread waits on. The main scene can be replaced while the SDK and the two
 * kit materials live on.
 */
#include "Physics/PhysicsModule.h"
#include "Physics/CharacterController.h"
#include "Physics/Cloth.h"
#include "Physics/VehicleRegistry.h"
#include "Physics/PhysicsRaycast.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Physics/PhysicMaterial.h"
#include "Physics/PhysicsManager.h"
#include "Serialization/SafeBinaryRead.h"

namespace
{
// The kit's allocations: "Physics", 16-byte aligned.
uint64_t gKitAllocations = 0;

class PhysicsAllocator : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char* file, int line) override
    {
        // Counts requests, not live blocks: deallocate leaves the number alone. Relaxed order is
        // enough, since no other data is published through the counter.
        __atomic_add_fetch(&gKitAllocations, 1, __ATOMIC_RELAXED);
        return malloc_internal(size, 16, kMemPhysics, kAllocateOptionsNone, file, line);
    }
    void deallocate(void* ptr) override { free_alloc_internal(ptr, kMemPhysics); }
};

// Kit reports: debug information as plain log entries, debug and performance warnings dropped,
// everything else as errors with the kit's file and line.
class PhysicsErrorCallback : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) override
    {
        // The foundation's error level of -131 is ~(2 | 128), every bit but those of the two
        // warnings, so it filters them before they get here. The second branch still drops one
        // raised before that level is set.
        if (code == PxErrorCode::eDEBUG_INFO)
            DebugStringToFile(message, 0, "", 0, kLogModeLog);
        else if (code == PxErrorCode::eDEBUG_WARNING || code == PxErrorCode::ePERF_WARNING)
            return;
        else
            DebugStringToFile(message, 0, file, line, kLogModeError);
    }
};

// Kit tasks run as jobs of the job queue, after its current group; without a job queue they run
// at once on the calling thread.
class PhysicsCpuDispatcher : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override
    {
        if (!JobSystemExists())
        {
            RunTask(&task);
            return;
        }
        // Nothing waits on this local fence, so it is let go without a sync; waiting here would
        // block the submitting thread until the task had run.
        JobFence fence;
        ScheduleJobIntoFence(fence, &RunTask, &task);
        ClearFenceWithoutSync(fence);
    }
    PxU32 getWorkerCount() const override { return JobSystemExists() ? GetJobQueueThreadCount() : 0; }

private:
    // release has to follow run: it lets go of the task's continuation, and without it the tasks
    // that depend on this one would not start.
    static void RunTask(void* data)
    {
        PxBaseTask* task = static_cast<PxBaseTask*>(data);
        task->run();
        task->release();
    }
};

// Marks the end of a scene's step; the main thread waits for the flag. It is raised once the
// dispatcher is done with the task (its release is the last that reads it), so the next step may
// arm the task again at once.
class SimulationCompletionTask : public PxLightCpuTask
{
public:
    void run() override {}
    void release() override
    {
        PxLightCpuTask::release();
        // Pairs with the acquire load in IsDone, so a thread that reads 1 also sees what was
        // written before this store.
        __atomic_store_n(&m_Done, 1, __ATOMIC_RELEASE);
    }
    const char* getName() const override { return "Completion Task"; }
    // Call before simulate. The flag goes down before setContinuation gives the task its first
    // reference, and the null means that no task follows this one.
    void Arm(PxScene& scene)
    {
        m_Scene = &scene;
        __atomic_store_n(&m_Done, 0, __ATOMIC_RELEASE);
        setContinuation(*scene.getTaskManager(), nullptr);
    }
    bool IsDone() const { return __atomic_load_n(&m_Done, __ATOMIC_ACQUIRE) != 0; }

private:
    // Starts at 1, so a task that was never armed counts as done.
    uint8_t m_Done = 1;
    PxScene* m_Scene = nullptr;
};

// The kit holds on to the allocator, error callback and dispatcher by address, so this block must
// neither move nor go away before the foundation is released.
struct PhysicsKitState
{
    PhysicsAllocator allocator;
    PhysicsErrorCallback errors;
    PhysicsCpuDispatcher dispatcher;
    SimulationCompletionTask mainCompletion;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxCooking* cooking = nullptr;
    PxScene* scene = nullptr;
    PxMaterial* defaultMaterial = nullptr;
    PxMaterial* bouncyMaterial = nullptr;
    PxTolerancesScale scale;
};

// Not null does not mean usable: after a failed start the state stays, with physics null, and
// further InitializePhysics calls return at once until CleanupPhysics has run.
PhysicsKitState* gKit = nullptr;

void PhysicsZeroTimeScale() {}
void PhysicsFirstFixedStep()
{
    // The slots are filled whether or not a manager exists, so each callback that needs one looks
    // it up anew and does nothing without it.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->ResetInterpolatedPoses();
}
void PhysicsSimulate()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->Simulate();
}
void PhysicsInterpolation()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->InterpolateTransforms();
}
// Slot 34 steps the cloth scene and uploads the simulated vertices.
void PhysicsVisualSync()
{
    UpdateCloth();
    UploadClothVertices();
}

// Slots 17, 7, 14, 34 and 10, in that order; emptied again at shutdown.
void FillLoopSlots(bool up)
{
    PlayerLoopCallbacks& slots = gPlayerLoopCallbacks;
    slots.physicsInterpolation = up ? PhysicsInterpolation : nullptr;
    slots.physicsZeroTimeScale = up ? PhysicsZeroTimeScale : nullptr;
    slots.physicsSimulate = up ? PhysicsSimulate : nullptr;
    slots.physicsVisualSync = up ? PhysicsVisualSync : nullptr;
    slots.physicsFirstFixedStep = up ? PhysicsFirstFixedStep : nullptr;
}

// Register and Unregister are both given this function, so the entry added at start-up is the one
// removed at shutdown.
void RecreateSceneIfEmptyCallback() { RecreateSceneIfEmpty(); }
}  // namespace

bool IsPhysicsKitUp() { return gKit != nullptr && gKit->physics != nullptr && gKit->scene != nullptr; }
PxPhysics* GetPhysicsSDK() { return gKit ? gKit->physics : nullptr; }
PxCooking* GetPhysicsCooking() { return gKit ? gKit->cooking : nullptr; }
PxScene* GetMainScene() { return gKit ? gKit->scene : nullptr; }

// The module keeps no pointer to the new scene, so releasing it is up to the caller.
PxScene* CreateClothKitScene()
{
    if (gKit == nullptr || gKit->physics == nullptr)
        return nullptr;
    PxSceneDesc desc(gKit->physics->getTolerancesScale());
    desc.cpuDispatcher = &gKit->dispatcher;
    desc.filterShader = PxDefaultSimulationFilterShader;
    desc.nbContactDataBlocks = 1;
    return gKit->physics->createScene(desc);
}
PxMaterial* GetKitDefaultMaterial() { return gKit ? gKit->defaultMaterial : nullptr; }
// The player has no visual-debugger connection: it is never opened.
bool IsVisualDebuggerConnected() { return false; }

void InitializePhysics()
{
    if (gKit != nullptr)
        return;
    // Comes before the kit is created, so the conversion is registered even when the kit then
    // fails to start.
    RegisterAllowNameConversion("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    gKit = QORVA_NEW(PhysicsKitState, kMemPhysics)();
    gKit->foundation = PxCreateFoundation(PX_PHYSICS_VERSION, gKit->allocator, gKit->errors);
    if (gKit->foundation == nullptr)
    {
        DebugStringToFile("Couldn't load physics", 0, "", __LINE__, 32785);
        return;
    }
    // Every kind of report but debug and performance warnings.
    gKit->foundation->setErrorLevel(static_cast<PxErrorCode::Enum>(-131));
    gKit->scale = PxTolerancesScale();
    gKit->physics = PxCreatePhysics(PX_PHYSICS_VERSION, *gKit->foundation, gKit->scale, false);
    if (gKit->physics == nullptr)
    {
        DebugStringToFile("Couldn't load physics", 0, "", __LINE__, 32785);
        return;
    }
    // A failure here is only logged, and start-up goes on.
    if (!PxInitExtensions(*gKit->physics))
        DebugStringToFile("PxInitExtensions failed!", 0, "", __LINE__, 32785);
    gKit->cooking = PxCreateCooking(PX_PHYSICS_VERSION, *gKit->foundation, PxCookingParams(gKit->scale));
    CreateScene(false);
    // Has to precede the slots: the simulation step takes the query lock, which is made here.
    CreatePhysicsRaycast();
    FillLoopSlots(true);
    GlobalCallbacks::Get().scenesUnloadedCallbacks.Register(RecreateSceneIfEmptyCallback);
}

void CleanupPhysics()
{
    if (gKit == nullptr)
        return;
    GlobalCallbacks::Get().scenesUnloadedCallbacks.Unregister(RecreateSceneIfEmptyCallback);
    // Emptied first, so the frame loop can no longer call into a kit that is being taken apart.
    FillLoopSlots(false);
    DestroyPhysicsRaycast();
    if (gKit->physics != nullptr)
    {
        // Loaded materials give their kit materials back first; a later awake makes fresh ones.
        dynamic_array<Object*> materials(kMemTempAlloc);
        Object::FindObjectsOfType(kClassIDPhysicMaterial, materials, false);
        for (Object* object : materials)
            static_cast<PhysicMaterial*>(object)->ReleaseKitMaterial();
        ReleaseScene();
        if (gKit->defaultMaterial != nullptr)
            gKit->defaultMaterial->release();
        if (gKit->bouncyMaterial != nullptr)
            gKit->bouncyMaterial->release();
        // The extensions close while the SDK they were opened on still exists.
        PxCloseExtensions();
        if (gKit->cooking != nullptr)
            gKit->cooking->release();
        gKit->physics->release();
    }
    if (gKit->foundation != nullptr)
        gKit->foundation->release();
    // Goes last because the allocator and error callback live inside this block and the foundation
    // uses them until its release.
    QORVA_DELETE(gKit, kMemPhysics);
    gKit = nullptr;
}

// Overwrites the scene pointer, so an earlier scene must have gone through ReleaseScene. If the
// kit refuses the scene, the pointer stays null and ReleaseScene has nothing to undo.
void CreateScene(bool enableAdaptiveForce)
{
    if (gKit == nullptr || gKit->physics == nullptr)
        return;
    PxSceneDesc desc(gKit->physics->getTolerancesScale());
    desc.gravity = PxVec3(0.0f, -9.81f, 0.0f);
    desc.cpuDispatcher = &gKit->dispatcher;
    desc.filterShader = &PhysicsManager::FilterShader;
    desc.flags |= PxSceneFlag::eENABLE_CCD;
    if (enableAdaptiveForce)
        desc.flags |= PxSceneFlag::eADAPTIVE_FORCE;
    desc.nbContactDataBlocks = 1;
    gKit->scene = gKit->physics->createScene(desc);
    if (gKit->scene == nullptr)
        return;
    gKit->scene->setGravity(PxVec3(0.0f, -9.81f, 0.0f));
    // Both kit materials outlive the scene. A later call resets the values on the same objects, so
    // pointers handed out by GetKitDefaultMaterial stay valid.
    if (gKit->defaultMaterial == nullptr)
        gKit->defaultMaterial = gKit->physics->createMaterial(1.0f, 1.0f, 0.01f);
    else
    {
        gKit->defaultMaterial->setStaticFriction(1.0f);
        gKit->defaultMaterial->setDynamicFriction(1.0f);
        gKit->defaultMaterial->setRestitution(0.01f);
    }
    if (gKit->bouncyMaterial == nullptr)
        gKit->bouncyMaterial = gKit->physics->createMaterial(0.0f, 0.0f, 1.0f);
    else
    {
        gKit->bouncyMaterial->setStaticFriction(0.0f);
        gKit->bouncyMaterial->setDynamicFriction(0.0f);
        gKit->bouncyMaterial->setRestitution(1.0f);
    }
    gKit->bouncyMaterial->setFlag(PxMaterialFlag::eDISABLE_FRICTION, true);
    CreateControllerManager();
    SetUpVehicleRegistry();
}

void ReleaseScene()
{
    if (gKit == nullptr || gKit->scene == nullptr)
        return;
    // Controllers, vehicles and cloth are taken down while the main scene still exists.
    ReleaseControllerManager();
    TearDownVehicleRegistry();
    ReleaseClothScene();
    gKit->scene->release();
    gKit->scene = nullptr;
}

void RecreateSceneIfEmpty()
{
    if (!IsPhysicsKitUp())
        return;
    // Waits for results still pending, so the actor count and the release below do not meet a
    // running step.
    gKit->scene->fetchResults(true);
    PhysicsManager* current = GetPhysicsManagerPtr();
    if (current != nullptr)
        current->GetEvents().Clear();
    // Static and dynamic actors both count; one of either keeps the scene, though the pending
    // events are already cleared by then.
    if (gKit->scene->getNbActors(PxActorTypeFlag::eRIGID_DYNAMIC | PxActorTypeFlag::eRIGID_STATIC) != 0)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    ReleaseScene();
    // The new scene takes adaptive force from the manager, or goes without it when there is none.
    // The manager awakes only once the scene exists.
    CreateScene(manager != nullptr && manager->GetEnableAdaptiveForce());
    if (manager != nullptr)
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
}

// Needs a live gKit. The main completion task is shared by all calls, so one step must end before
// the next begins.
void SimulateSceneAndWait(PxScene& scene, float dt)
{
    SimulationCompletionTask& task = gKit->mainCompletion;
    task.Arm(scene);
    scene.simulate(dt, &task, nullptr, 0, true);
    // Drops the reference Arm took. The scene holds its own from simulate on, so the task runs
    // when the step ends; dropped before simulate, it would run at once.
    task.removeReference();
    // The waiting thread helps by running queued jobs, which may be the kit's own tasks, and
    // yields when it finds none.
    while (!task.IsDone())
        if (!JobSystemExists() || !GetJobQueue().ExecuteOneJob())
            sched_yield();
    scene.fetchResults(true);
}

uint64_t GetPhysicsKitAllocationCount() { return __atomic_load_n(&gKitAllocations, __ATOMIC_RELAXED); }
