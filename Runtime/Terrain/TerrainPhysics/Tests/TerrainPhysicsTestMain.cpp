// The main of terrainphysics_tests: the engine's classes as the player starts them (the physics kit
// up, the physics, terrain and terrain physics modules set up), a time manager and the physics
// manager in their slots, and a log capture.
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "Input/TimeManager.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Modules/ModuleManager.h"
#include "Physics/PhysicsClasses.h"
#include "Physics/PhysicsManager.h"
#include "Renderers/Renderer.h"
#include "Rendering/Camera.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Terrain/SpeedTreeWind.h"
#include "Terrain/Terrain.h"
#include "Terrain/TerrainData.h"
#include "Terrain/TerrainPhysics/Tests/TerrainPhysicsTestSupport.h"
#include "Terrain/Tree.h"
#include "Terrain/WindZone.h"
#include "Textures/TextureClasses.h"

#include <gtest/gtest.h>

namespace
{
// Null while no LogLines object is alive. CaptureLog tests it before every write, so a message
// arriving then is dropped.
std::vector<std::string>* gLogLines = nullptr;
// Simulated seconds. Nothing here advances the value, so each ReadClock call returns 100.0 and
// time-dependent results don't vary with machine speed.
double gClock = 100.0;
double ReadClock() { return gClock; }
void NoSleep(double) {}
bool NotInteractive() { return false; }

void CaptureLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gLogLines != nullptr)
        gLogLines->push_back(message.c_str());
}

// In setup order: SetUp walks the array forwards and TearDown backwards, so a module placed after
// one it relies on is also cleaned up before it.
const EngineModule kModules[] = {kModulePhysics, kModuleTerrain, kModuleTerrainPhysics};

// Googletest calls SetUp once before the first test and TearDown once after the last, so all tests
// share one set of classes, modules and managers, and state left in a manager carries over to the
// next test.
class TerrainPhysicsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        CreateJobSystem("Terrain Physics Tests", "Worker Thread", 2);
        // Static because its address is handed over on the next line and the record has to outlive
        // this function. TearDown passes null to end its use.
        static const TimeManagerPlatform platform = {ReadClock, NoSleep, NotInteractive};
        SetTimeManagerPlatform(&platform);
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterGameManagersClasses();
        RegisterTextureClasses();
        RegisterMeshClasses();
        RegisterTinctorClasses();
        RegisterMaterialClasses();
        RegisterRendererClasses();
        RegisterRenderingClasses();
        RegisterInputClasses();
        // The physics, terrain and terrain physics classes come with their modules' records.
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        RegisterMeshTransferRedirects();
        RegisterGameManagersTransferRedirects();
        InitializeManagerContextClassIDs();
        RegisterBuiltinSafeBinaryReadConverters();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        for (EngineModule module : kModules)
            GetModuleCallbacks(module).setup();
        GameObject::InitializeMessageHandlers();
        TimeManager* time = NewObject<TimeManager>();
        time->Reset();
        SetManagerInContext(kTimeManager, time);
        PhysicsManager* physics = NewObject<PhysicsManager>();
        // The manager goes into its slot before AwakeFromLoad runs, so code reached from there can
        // already look it up.
        SetManagerInContext(kPhysicsManager, physics);
        physics->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override
    {
        // Reverse of the order in which SetUp created them. Each slot is emptied before its object
        // is destroyed, so a lookup can't return a dead manager.
        for (int slot : {kPhysicsManager, kTimeManager})
        {
            Object* manager = GetManagerFromContext(slot);
            SetManagerInContext(slot, nullptr);
            DestroySingleObject(manager);
        }
        for (auto it = std::rbegin(kModules); it != std::rend(kModules); ++it)
            GetModuleCallbacks(*it).cleanup();
        Object::CleanupAllClasses();
        SetTimeManagerPlatform(nullptr);
        DestroyJobSystem();
    }
};
}  // namespace

namespace terrainphysicstest
{
LogLines::LogLines()
{
    // One vector serves all instances, so captures can't be nested: a second LogLines clears the
    // first one's lines, and whichever is destroyed first stops the capture for both.
    static std::vector<std::string> lines;
    lines.clear();
    gLogLines = &lines;
    SetLogMessageListener(CaptureLog);
}

LogLines::~LogLines()
{
    // The listener goes first, then the pointer it writes through.
    SetLogMessageListener(nullptr);
    gLogLines = nullptr;
}

// Counts lines, not occurrences: for "ab", the lines "abab", "ab" and "x" give 2. An empty part
// matches every line.
int LogLines::Count(const std::string& part) const
{
    int n = 0;
    for (const std::string& line : *gLogLines)
        n += line.find(part) != std::string::npos;
    return n;
}
}  // namespace terrainphysicstest

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    // The modules' records come with their classes' files: kept references link them in.
    static void (*volatile linkPhysics)() = &RegisterPhysicsClasses;
    // Volatile makes the two reads below real accesses, so the optimiser can't drop the pointers
    // and with them the symbol references the linker follows.
    static void (*volatile linkTerrainPhysics)() = &RegisterTerrainColliderClass;
    (void)linkPhysics;
    (void)linkTerrainPhysics;
    // Stops with a failing exit code before any test starts if these callbacks were not
    // registered; SetUp would otherwise call the terrain module's setup through a null pointer.
    if (GetModuleCallbacks(kModuleTerrainPhysics).registerClasses == nullptr || GetModuleCallbacks(kModuleTerrain).setup == nullptr)
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TerrainPhysicsEnvironment);
    return RUN_ALL_TESTS();
}
