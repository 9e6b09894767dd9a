#pragma once
// What the physics benchmarks share: the engine started with the physics module (kit up, a time
// manager and a physics manager in their slots); their mains print the run's ratios after the table
// through RunTimedBenchmarks. `registerHandlers` (optional) registers a benchmark's own message
// handlers before the handler table is built.
#include "BenchmarkRatio.h"
#include "Foundation/Jobs/JobQueue.h"
#include "GameManagers/GameManagerClasses.h"
#include "Input/TimeManager.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Physics/PhysicsClasses.h"
#include "Physics/PhysicsManager.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

inline void StartPhysicsBenchmarkEngine(const char* jobSystemName, void (*registerHandlers)() = nullptr)
{
    CreateJobSystem(jobSystemName, "Worker Thread", 2);
    Object::StaticInitialize();
    (void)&RegisterPhysicsClasses;  // the module's record comes with its classes
    RegisterAllClasses();
    RegisterMeshClasses();
    RegisterGameManagersClasses();
    RegisterInputClasses();
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    RegisterMeshTransferRedirects();
    RegisterGameManagersTransferRedirects();
    InitializeManagerContextClassIDs();
    RegisterBuiltinSafeBinaryReadConverters();
    GameObject::InitializeMessageIdentifiers();
    Object::CallInitializeClass();
    if (registerHandlers != nullptr)
        registerHandlers();
    GameObject::InitializeMessageHandlers();
    TimeManager* time = NewObject<TimeManager>();
    time->Reset();
    SetManagerInContext(kTimeManager, time);
    SetManagerInContext(kPhysicsManager, NewObject<PhysicsManager>());
}
