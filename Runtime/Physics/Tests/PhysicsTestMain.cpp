/*
 * Starts the engine once for the whole test program and tears it down after the last test, and
 * implements the helpers that the fixtures share. main prepares the thread id and the memory
 * manager, then hands a PhysicsEnvironment to googletest, whose SetUp registers the classes,
 * starts the kit and puts the time and physics managers into their slots. The tests then make
 * objects through PhysicsTest and step them through the player loop's hook. Clock, log capture and
 * start-up record live in file-level variables, so tests share them and must run one at a time.
 */
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Meshes/Mesh.h"
#include "Objects/Modules/ModuleManager.h"
#include "Physics/PhysicsClasses.h"
#include "Physics/Tests/PhysicsTestSupport.h"
#include "Renderers/Renderer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <cstdarg>

namespace
{
// A function-local static is built on first use. TestMessageHandlers objects in other files add to
// the list during static initialisation, whose order between files is not defined, so a plain
// global might not be constructed yet.
std::vector<void (*)()>& TestHandlerRegistrations()
{
    static std::vector<void (*)()> registrations;
    return registrations;
}

std::vector<std::string> gStartupKitOperations;
// Null while no LogLines is alive.
std::vector<std::string>* gLogLines = nullptr;
// The time the time manager reads, in seconds. It moves only when SetTestClock is called, so a
// test decides exactly how long each frame is.
double gClock = 100.0;

double ReadClock() { return gClock; }
// Returns at once: waiting would not move the scripted clock.
void NoSleep(double) {}
bool NotInteractive() { return false; }

void CaptureLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gLogLines != nullptr)
        gLogLines->push_back(message.c_str());
}

// Writes into the file-level list, so the lines outlast the recorder, which is a local of SetUp.
class StartupRecorder : public PxKitRecorder
{
public:
    void record(const char* line) override { gStartupKitOperations.push_back(line); }
};

class PhysicsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The kit's jobs run on real workers; the main thread pumps jobs while it waits.
        CreateJobSystem("Physics Tests", "Worker Thread", 2);
        // Static because the time manager is given its address, which has to stay valid until
        // TearDown takes it back.
        static const TimeManagerPlatform platform = {ReadClock, NoSleep, NotInteractive};
        SetTimeManagerPlatform(&platform);
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterMeshClasses();
        RegisterGameManagersClasses();
        RegisterInputClasses();
        RegisterRendererClasses();  // the skinned renderers that cloths simulate
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        RegisterMeshTransferRedirects();
        RegisterGameManagersTransferRedirects();
        InitializeManagerContextClassIDs();
        RegisterBuiltinSafeBinaryReadConverters();
        GameObject::InitializeMessageIdentifiers();
        StartupRecorder recorder;
        // Recording covers CallInitializeClass only, where the kit starts. The recorder must be
        // detached before SetUp returns and destroys it.
        PxSetKitRecorder(&recorder);
        Object::CallInitializeClass();
        PxSetKitRecorder(nullptr);
        for (void (*registration)() : TestHandlerRegistrations())
            registration();
        // The module's IPhysics (meshes reach the kit through it), as the player sets it up.
        GetModuleCallbacks(kModulePhysics).setup();
        GameObject::InitializeMessageHandlers();
        // The time manager gets its slot before the physics manager is made and woken.
        TimeManager* time = NewObject<TimeManager>();
        time->Reset();
        SetManagerInContext(kTimeManager, time);
        PhysicsManager* physics = NewObject<PhysicsManager>();
        SetManagerInContext(kPhysicsManager, physics);
        physics->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override
    {
        // Physics goes before time, the reverse of SetUp.
        for (int slot : {kPhysicsManager, kTimeManager})
        {
            Object* manager = GetManagerFromContext(slot);
            // The slot is emptied before the object is destroyed, so a lookup made meanwhile does
            // not find a dying manager.
            SetManagerInContext(slot, nullptr);
            DestroySingleObject(manager);
        }
        GetModuleCallbacks(kModulePhysics).cleanup();
        Object::CleanupAllClasses();
        SetTimeManagerPlatform(nullptr);
        // Last, since the kit's jobs run on these workers.
        DestroyJobSystem();
    }
};
}  // namespace

const std::vector<std::string>& StartupKitOperations() { return gStartupKitOperations; }

void SetTestClock(double seconds) { gClock = seconds; }

// Counts lines, not occurrences: the comparison adds 0 or 1, so a line holding the text twice
// counts once.
int KitLines::Count(const std::string& part) const
{
    int n = 0;
    for (const std::string& line : lines)
        n += line.find(part) != std::string::npos;
    return n;
}

// Every capture uses the same static list and clears it first. Captures must not overlap: an inner
// one would empty the outer one's lines and end its listening when it goes.
LogLines::LogLines()
{
    static std::vector<std::string> lines;
    lines.clear();
    gLogLines = &lines;
    SetLogMessageListener(CaptureLog);
}

LogLines::~LogLines()
{
    SetLogMessageListener(nullptr);
    gLogLines = nullptr;
}

// Dereferences the shared pointer, so it may be called only while the capture is alive.
std::vector<std::string>& LogLines::Lines() { return *gLogLines; }

int LogLines::Count(const std::string& part) const
{
    int n = 0;
    for (const std::string& line : *gLogLines)
        n += line.find(part) != std::string::npos;
    return n;
}

void PhysicsTest::TearDown()
{
    // Newest first, so an object that a test parented to an earlier one is destroyed before its
    // parent.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        DestroyObjectHighLevel(*it);
    objects.clear();
}

GameObject& PhysicsTest::Make(const char* name, const char* component1, const char* component2, const Vector3f& position)
{
    GameObject& go = CreateGameObject(name, "Transform", nullptr);
    // The position is set before the components are added, so a body or shape starts out at that
    // place.
    go.QueryComponentTransform()->SetPosition(position);
    // Without component1 the object gets just its Transform, and component2 is ignored.
    if (component1 != nullptr)
        AddComponentsByName(go, component1, component2, nullptr);
    objects.push_back(&go);
    return go;
}

// Runs during static initialisation, before the engine is up, so it only stores the function.
// SetUp calls it later.
TestMessageHandlers::TestMessageHandlers(void (*registration)()) { TestHandlerRegistrations().push_back(registration); }

// Runs physics without touching the clock. A failed assertion here leaves Step but not the calling
// test, which goes on.
void PhysicsTest::Step()
{
    ASSERT_NE(gPlayerLoopCallbacks.physicsSimulate, nullptr);
    gPlayerLoopCallbacks.physicsSimulate();
}

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    // The module's record is linked in with its classes.
    if (GetModuleCallbacks(kModulePhysics).registerClasses == nullptr)
        return 1;
    // The module's record comes with its classes' file: a kept reference links it in.
    static void (*volatile linkModule)() = &RegisterPhysicsClasses;
    (void)linkModule;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new PhysicsEnvironment);
    return RUN_ALL_TESTS();
}
