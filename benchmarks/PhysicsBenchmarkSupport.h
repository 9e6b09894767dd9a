#pragma once
// What the physics benchmarks share: the engine started with the physics module (kit up, a time
// manager and a physics manager in their slots), a reporter that prints the run's ratios after the
// table from each benchmark's mean real time, and the programs' main.
#include "BenchmarkRatio.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "Input/TimeManager.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Physics/PhysicsClasses.h"
#include "Physics/PhysicsManager.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <utility>

inline void StartPhysicsBenchmarkEngine(const char* jobSystemName)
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
    GameObject::InitializeMessageHandlers();
    TimeManager* time = NewObject<TimeManager>();
    time->Reset();
    SetManagerInContext(kTimeManager, time);
    SetManagerInContext(kPhysicsManager, NewObject<PhysicsManager>());
}

// Collects each benchmark's (mean) real time by name; the ratios print from them at the end.
using PhysicsRatioReporter = BenchmarkTimesReporter;

// A physics benchmark program's main: the main thread and the engine's memory, the benchmark flags
// (an unknown one ends the program with 1), `start` (the engine and the world; false ends the
// program with 1), the registered benchmarks with their times handed to `ratios`, then `finish`.
inline int RunPhysicsBenchmarks(int argc, char** argv, const std::function<bool()>& start,
                                std::function<void(PhysicsRatioReporter::Times&)> ratios, const std::function<void()>& finish = {})
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!start())
        return 1;
    PhysicsRatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (finish)
        finish();
    return 0;
}
