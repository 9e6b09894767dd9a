#pragma once
// What the physics benchmarks share: the engine started with the physics module (kit up, a time
// manager and a physics manager in their slots), and a reporter that prints the run's ratios after
// the table from each benchmark's mean real time.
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

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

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

// Collects each benchmark's (mean) real time by name; `ratios` prints from them at the end.
class PhysicsRatioReporter : public benchmark::ConsoleReporter
{
public:
    typedef std::map<std::string, double> Times;
    explicit PhysicsRatioReporter(std::function<void(Times&)> ratios) : m_Ratios(std::move(ratios)) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (!run.aggregate_name.empty() && run.aggregate_name != "mean")
                continue;
            const std::string name = run.benchmark_name();
            m_Times[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        m_Ratios(m_Times);
    }

private:
    std::function<void(Times&)> m_Ratios;
    Times m_Times;
};
