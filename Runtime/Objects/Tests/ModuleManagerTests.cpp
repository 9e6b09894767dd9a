// Module callback lists, the engine's modules, binding registration and the interface registry.

#include "Objects/Modules/InternalCallRegistration.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Modules/ModuleManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Objects/Tests/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

namespace
{
// Registration functions take no arguments, so they reach the manager through this pointer. It
// must be set before the manager's first invoke, because that is when they run.
ModuleManager* gUnderTest = nullptr;

void SetupA() { Trace().push_back("setup:A"); }
void SetupB() { Trace().push_back("setup:B"); }
void ClassesA(ClassRegistrationContext&) { Trace().push_back("classes:A"); }
void ClassesB(ClassRegistrationContext&) { Trace().push_back("classes:B"); }
// Fills a place in a list without leaving a trace line, so list counts and trace lengths can be
// checked separately.
void Empty() {}
void EmptyClasses(ClassRegistrationContext&) {}
void CleanupA() { Trace().push_back("cleanup:A"); }
// Records whether the manager already counts as loaded at the moment the init callback runs.
void Init(ModuleManager& m) { Trace().push_back(std::string("init:") + (m.IsLoaded() ? "loaded" : "loading")); }

// Two modules, each making its four registrations (the shared empty function where it has nothing).
void RegisterModuleA()
{
    Trace().push_back("register:A");
    gUnderTest->AddRegisterClassesCallback(ClassesA);
    gUnderTest->AddRegisterICallsCallback(Empty);
    gUnderTest->AddSetupCallback(SetupA);
    gUnderTest->AddCleanupAllModulesCallback(CleanupA);
    // Only module A registers an init callback, so exactly one "init:" line is expected.
    gUnderTest->AddInitCallback(Init);
}
void RegisterModuleB()
{
    Trace().push_back("register:B");
    gUnderTest->AddRegisterClassesCallback(ClassesB);
    gUnderTest->AddRegisterICallsCallback(Empty);
    gUnderTest->AddSetupCallback(SetupB);
    gUnderTest->AddCleanupAllModulesCallback(Empty);
}
const ModuleRegistrationFunction kModules[] = {RegisterModuleA, RegisterModuleB};

// The first invoke of a manager that is not loaded does the whole load: each registration function
// in list order, then the init callbacks, and only then the callbacks that were asked for. Later
// invokes go straight to their list.
TEST(ModuleManager, AnInvokeLoadsTheModulesFirstAndListsRunInOrder)
{
    ModuleManager manager(kModules, 2);
    gUnderTest = &manager;
    EXPECT_FALSE(manager.IsLoaded());
    ClearTrace();
    manager.InvokeSetup();
    // "init:loading" shows that IsLoaded() is still false while init callbacks run; it turns true
    // only after them.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"register:A", "register:B", "init:loading", "setup:A", "setup:B"}));
    EXPECT_TRUE(manager.IsLoaded());

    ClearTrace();
    ClassRegistrationContext context;
    manager.InvokeRegisterClasses(context);
    manager.InvokeRegisterICalls();
    manager.InvokeCleanupAllModules();
    manager.InvokeSetup();
    // "cleanup:A" stands alone because module B registered the empty function there, and the
    // internal-call list leaves no line at all since both of its entries are empty.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"classes:A", "classes:B", "cleanup:A", "setup:A", "setup:B"}))
        << "later invokes register nothing twice";
    // Empty entries count as well: two modules give two entries in each list, whether or not their
    // callbacks do anything.
    EXPECT_EQ(manager.GetSetupCallbackCount(), 2u);
    EXPECT_EQ(manager.GetRegisterClassesCallbackCount(), 2u);
    EXPECT_EQ(manager.GetRegisterICallsCallbackCount(), 2u);
    EXPECT_EQ(manager.GetCleanupCallbackCount(), 2u);
    // The manager is a local object, so the global pointer is cleared before it goes out of scope.
    gUnderTest = nullptr;
}

TEST(ModuleManager, TheSixtyFifthCallbackIsRefusedWithAnError)
{
    // With no module list, the loop below is the only source of entries. Calls 1 to 64 fill the
    // list; call 65 leaves the count at 64 and logs the error once.
    ModuleManager manager(nullptr, 0);
    LogCapture log;
    for (int i = 0; i < 65; ++i)
        manager.AddRegisterClassesCallback(EmptyClasses);
    EXPECT_EQ(manager.GetRegisterClassesCallbackCount(), 64u);
    EXPECT_EQ(log.Count("Callback registration failed. Increase kMaxCallback."), 1);
}

TEST(ModuleManager, TheProcessManagerIsLoadedByClassRegistration)
{
    EXPECT_TRUE(ModuleManager::Get().IsLoaded()) << "RegisterAllClasses ran at start-up";
    EXPECT_EQ(&ModuleManager::Get(), &ModuleManager::Get());
}

TEST(ModuleManager, TheSingletonLivesInAStartupSlotWithOnlyAStopFunction)
{
    // The singleton's entry is found by its stop function: Destroy<ModuleManager> is a separate
    // instantiation for this type, so its address identifies the entry.
    const StartupTable& table = GetStartupTable();
    const StaticObjectHolder* holder = nullptr;
    for (uint32_t i = 0; i < table.GetCount(); ++i)
    {
        const StartupTableEntry& e = table.GetEntry(i);
        if (e.stop == &StaticObjectHolder::Destroy<ModuleManager>)
        {
            // With no start function the table does not create the manager; the entry only
            // provides for its destruction at shutdown.
            EXPECT_EQ(e.start, nullptr);
            EXPECT_FALSE(e.started) << "an entry without start is never marked started";
            EXPECT_EQ(e.order, 0);
            holder = static_cast<const StaticObjectHolder*>(e.userData);
        }
    }
    // A fatal assertion, because the lines below dereference the holder.
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->label, kMemManager);
    EXPECT_EQ(holder->alignment, 16);
    // The holder must refer to the very object that Get() returns; otherwise the stop function
    // would act on something else.
    EXPECT_EQ(holder->object, &ModuleManager::Get());
}
}

// ---- The engine's modules and the binding registration ------------------------------------------

namespace
{
// Each engine module records its own name at every moment it has a callback.
template<int kModule>
struct ModuleRecorder
{
    // The callbacks are plain function pointers and carry no data, so the module number is built
    // into the type. Each instantiation is a different function that knows its own module's name.
    static void Classes(ClassRegistrationContext&) { Trace().push_back(std::string("classes:") + GetEngineModuleName((EngineModule)kModule)); }
    static void ICalls() { Trace().push_back(std::string("icalls:") + GetEngineModuleName((EngineModule)kModule)); }
    static void Setup() { Trace().push_back(std::string("setup:") + GetEngineModuleName((EngineModule)kModule)); }
    static void Cleanup() { Trace().push_back(std::string("cleanup:") + GetEngineModuleName((EngineModule)kModule)); }
};

// Installs recording callbacks for every module (keeping the class-registration column of the
// modules that register no classes empty) and restores the records afterwards.
class EngineModulesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The records are process-wide, so they are copied before Install overwrites them.
        // Reversing these two steps would save the recorders and lose the real callbacks.
        for (int i = 0; i < kEngineModuleCount; ++i)
            m_Saved[i] = GetModuleCallbacks((EngineModule)i);
        Install(std::make_integer_sequence<int, kEngineModuleCount>());
        ClearTrace();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown after a fatal assertion in the test body too, so a failing test
        // does not leave its recorders behind for the next one.
        for (int i = 0; i < kEngineModuleCount; ++i)
            SetModuleCallbacks((EngineModule)i, m_Saved[i]);
    }
    static bool RegistersNoClasses(int m)
    {
        // These six modules get a null class callback in Install. That leaves 24 - 6 = 18 modules
        // that trace a "classes:" line.
        return m == kModuleClusterRenderer || m == kModuleQNET || m == kModuleQorvaWebRequest || m == kModuleVR ||
               m == kModuleIMGUI || m == kModuleJSONSerialize;
    }
    // ModuleRecorder needs its module number at compile time, which a run-time loop could not
    // supply. The integer sequence expands to 0 up to kEngineModuleCount - 1, and the comma fold
    // makes one SetModuleCallbacks call for each number, in order.
    template<int... kModules>
    static void Install(std::integer_sequence<int, kModules...>)
    {
        (SetModuleCallbacks((EngineModule)kModules,
                            ModuleCallbacks{RegistersNoClasses(kModules) ? NULL : &ModuleRecorder<kModules>::Classes,
                                            &ModuleRecorder<kModules>::ICalls, &ModuleRecorder<kModules>::Setup,
                                            &ModuleRecorder<kModules>::Cleanup}),
         ...);
    }
    ModuleCallbacks m_Saved[kEngineModuleCount];
};

// A name's position here equals its module's enum value, which the tests below rely on when they
// index with kModuleAudio or kModulePhysics. A module added to the engine's list needs its name at
// the same position.
const char* const kExpectedModuleOrder[] = {
    "ClusterRenderer", "ClusterInput", "UI", "QNET", "NScreen", "QorvaWebRequest", "Animation", "ParticleSystem",
    "ParticlesLegacy", "Terrain", "AI", "TerrainPhysics", "Physics", "Physics2D", "QorvaConnect", "QorvaAds",
    "CloudWebServices", "QorvaAnalytics", "Audio", "TextRendering", "Umbra", "VR", "IMGUI", "JSONSerialize"};

TEST_F(EngineModulesFixture, EveryListHoldsTheTwentyFourModulesInOrder)
{
    // A default-constructed manager takes the engine's own module list. Its lists are filled by
    // the InvokeSetup call below, so the counts are read only after it.
    ModuleManager manager;
    manager.InvokeSetup();
    std::vector<std::string> expected;
    for (const char* name : kExpectedModuleOrder)
        expected.push_back(std::string("setup:") + name);
    EXPECT_EQ(Trace(), expected);
    EXPECT_EQ(manager.GetSetupCallbackCount(), 24u);
    EXPECT_EQ(manager.GetRegisterClassesCallbackCount(), 24u);
    EXPECT_EQ(manager.GetRegisterICallsCallbackCount(), 24u);
    EXPECT_EQ(manager.GetCleanupCallbackCount(), 24u);
    EXPECT_EQ(manager.GetInitCallbackCount(), 0u) << "nothing registers in the init list";

    // A null callback does not shorten a list: an empty entry takes its place, so entry i still
    // belongs to module i.
    for (uint32_t i = 0; i < 24; ++i)
        EXPECT_EQ(manager.IsRegisterClassesEntryEmpty(i), RegistersNoClasses((int)i)) << kExpectedModuleOrder[i];

    ClearTrace();
    ClassRegistrationContext context;
    manager.InvokeRegisterClasses(context);
    manager.InvokeRegisterClasses(context);
    // Two invokes of 18 recording callbacks give 36 lines. If the second invoke registered the
    // modules again, there would be more lines and the count below would exceed 24.
    EXPECT_EQ(Trace().size(), 36u) << "18 modules register classes, twice; nothing registers twice";
    EXPECT_EQ(manager.GetRegisterClassesCallbackCount(), 24u);
}

TEST_F(EngineModulesFixture, ModulesWithoutCallbacksRegisterTheSharedEmptyFunction)
{
    // The record is changed before the manager's first invoke, because the registrations take
    // place during that call.
    SetModuleCallbacks(kModuleAudio, ModuleCallbacks{NULL, NULL, NULL, NULL});
    ModuleManager manager;
    manager.InvokeCleanupAllModules();
    EXPECT_TRUE(manager.IsCleanupEntryEmpty(kModuleAudio));
    EXPECT_TRUE(manager.IsSetupEntryEmpty(kModuleAudio));
    EXPECT_TRUE(manager.IsRegisterICallsEntryEmpty(kModuleAudio));
    EXPECT_FALSE(manager.IsCleanupEntryEmpty(kModuleUmbra));
    EXPECT_EQ(Trace().size(), 23u);
    // Audio's entry is still in the list but silent, so 24 - 1 = 23 lines remain and the module
    // after it, TextRendering, moves up into Audio's position in the trace.
    EXPECT_EQ(Trace()[kModuleAudio], "cleanup:TextRendering");
}

TEST_F(EngineModulesFixture, AModuleLeftOutOfTheBuildShortensEveryList)
{
    // Works on a copy, so removing a module leaves the engine's own list as it is for other tests.
    std::vector<ModuleRegistrationFunction> modules(GetEngineModuleList(), GetEngineModuleList() + GetEngineModuleCount());
    modules.erase(modules.begin() + kModulePhysics);
    ModuleManager manager(modules.data(), modules.size());
    manager.InvokeSetup();
    // Unlike a module with null callbacks, which keeps its place as an empty entry, a module
    // missing from the list adds no entry at all: 24 - 1 = 23.
    EXPECT_EQ(manager.GetSetupCallbackCount(), 23u);
    EXPECT_EQ(manager.GetCleanupCallbackCount(), 23u);
    ASSERT_EQ(Trace().size(), 23u);
    EXPECT_EQ(Trace()[kModulePhysics - 1], "setup:TerrainPhysics");
    EXPECT_EQ(Trace()[kModulePhysics], "setup:Physics2D");
    EXPECT_EQ(GetIPhysics(), nullptr) << "an absent module leaves its interface null";
}

// ---- RegisterAllInternalCalls through a recording mono_add_internal_call ----

std::vector<std::string> gRecordedCalls;
// Keeps only the name and ignores the function pointer, so the entries of kFunctions serve as
// placeholders that are not called through here.
void RecordingAddInternalCall(const char* name, const void*) { gRecordedCalls.push_back(name); }

// The null entry marks the end of the names, as RegisterBindingGroup is given no count. Group B
// has one name but shares the two-entry function table, so it is the end of the names that stops
// the registration.
const char* const kGroupA[] = {"QorvaEngine.LayerMask::NameToLayer", "QorvaEngine.LayerMask::LayerToName", NULL};
const char* const kGroupB[] = {"QorvaEngine.SceneManagement.SceneManager::GetActiveScene", NULL};
const void* const kFunctions[] = {(const void*)&ClearTrace, (const void*)&ClearTrace, NULL};

// The list generated from the binding declarations' registration list: 62 routines, the seventeenth
// empty, the director's two and the wind zone's filled by their modules (their counts from the modules'
// declarations). Every group's names are checked against a golden list in the hosted binding tests.
TEST(InternalCalls, TheCoreListHasSixtyTwoRoutines)
{
    // Indices start at 0: the seventeenth routine is index 16 and the last of the 62 is index 61.
    EXPECT_EQ(GetCoreBindingGroupCount(), 62);
    EXPECT_STREQ(GetCoreBindingGroup(1).classes, "LayerMask");
    EXPECT_EQ(GetCoreBindingGroup(1).bindingCount, 2);
    EXPECT_STREQ(GetCoreBindingGroup(15).classes, "Gizmos");
    EXPECT_STREQ(GetCoreBindingGroup(16).classes, "") << "the seventeenth routine registers nothing";
    EXPECT_EQ(GetCoreBindingGroup(16).bindingCount, 0);
    EXPECT_STREQ(GetCoreBindingGroup(17).classes, "Vector3, Quaternion, Matrix4x4, Bounds, Mathf, AnimationCurve");
    EXPECT_EQ(GetCoreBindingGroup(38).bindingCount, 59);
    EXPECT_STREQ(GetCoreBindingGroup(45).classes, "Experimental.Director.DirectorPlayer");
    EXPECT_EQ(GetCoreBindingGroup(45).bindingCount, 6);
    EXPECT_STREQ(GetCoreBindingGroup(59).classes, "WindZone");
    EXPECT_EQ(GetCoreBindingGroup(59).bindingCount, 12);
    EXPECT_STREQ(GetCoreBindingGroup(61).classes, "SceneManagement.SceneManager");
}

TEST_F(EngineModulesFixture, CoreGroupsRegisterInTableOrderBeforeTheModules)
{
    // A fresh process's manager: the core groups, then Load, then the modules' callbacks.
    const CoreBindingGroup savedA = GetCoreBindingGroup(1), savedB = GetCoreBindingGroup(61);
    // Slot 61 is filled before slot 1, yet LayerMask's names must come out first: the order comes
    // from the position in the table, not from the time of filling.
    SetCoreBindingGroup(61, kGroupB, kFunctions);  // filled out of order
    SetCoreBindingGroup(1, kGroupA, kFunctions);
    AddInternalCallFunction savedAdd = GetAddInternalCallFunction();
    SetAddInternalCallFunction(RecordingAddInternalCall);
    gRecordedCalls.clear();

    // The module list is walked through the registration list of the process's loaded manager:
    // run the same steps on a fresh one to see the module callbacks after the core groups.
    for (int i = 0; i < GetCoreBindingGroupCount(); ++i)
        RegisterBindingGroup(GetCoreBindingGroup(i).names, GetCoreBindingGroup(i).functions);
    ModuleManager manager;
    manager.InvokeRegisterICalls();
    // Module callbacks write to Trace() and core bindings to gRecordedCalls; the trace is appended
    // so that one list can be checked by index.
    for (const std::string& t : Trace())
        gRecordedCalls.push_back(t);

    // Group A gives two names, group B one, and the other core groups add none here. The 24
    // modules follow at indices 3 to 26.
    ASSERT_EQ(gRecordedCalls.size(), 3u + 24u);
    EXPECT_EQ(gRecordedCalls[0], "QorvaEngine.LayerMask::NameToLayer");
    EXPECT_EQ(gRecordedCalls[1], "QorvaEngine.LayerMask::LayerToName");
    EXPECT_EQ(gRecordedCalls[2], "QorvaEngine.SceneManagement.SceneManager::GetActiveScene");
    EXPECT_EQ(gRecordedCalls[3], "icalls:ClusterRenderer");
    EXPECT_EQ(gRecordedCalls[26], "icalls:JSONSerialize");

    // The real entry point on the process's manager registers the same core bindings first.
    gRecordedCalls.clear();
    ClearTrace();
    RegisterAllInternalCalls();
    // Only a lower bound: the process's manager was loaded at start-up, before this fixture
    // installed its recorders, so what its module callbacks add is not fixed here.
    ASSERT_GE(gRecordedCalls.size(), 3u);
    EXPECT_EQ(gRecordedCalls[0], "QorvaEngine.LayerMask::NameToLayer");
    EXPECT_EQ(gRecordedCalls[2], "QorvaEngine.SceneManagement.SceneManager::GetActiveScene");

    // The add function and the two table slots are shared by the whole process, so the saved
    // values go back for the tests that follow.
    SetAddInternalCallFunction(savedAdd);
    SetCoreBindingGroup(1, savedA.names, savedA.functions);
    SetCoreBindingGroup(61, savedB.names, savedB.functions);
}

// ---- Interface registry ----

struct TestAudio : IAudio
{
    // Counts destructions, so the test can tell whether replacing the pointer deleted the object
    // it pointed to.
    ~TestAudio() override { ++destroyed; }
    static int destroyed;
};
int TestAudio::destroyed = 0;

TEST(ModuleInterfaces, SlotsStartEmptyAndKeepOnlyTheLastPointerWithoutDestroying)
{
    EXPECT_EQ(GetIApplication(), nullptr);
    EXPECT_EQ(GetIAudio(), nullptr);
    TestAudio first, second;
    SetIAudio(&first);
    SetIAudio(&second);
    EXPECT_EQ(GetIAudio(), &second);
    // Checked while both objects are still in scope; their own destructors raise the counter when
    // the test ends.
    EXPECT_EQ(TestAudio::destroyed, 0);
    // The registry does not own what it points to. The slot is cleared here because it would
    // otherwise keep the address of a local object after the test returns.
    SetIAudio(nullptr);
    EXPECT_EQ(GetIAudio(), nullptr);
}

TEST(ModuleInterfaces, AReaderOnAnotherThreadSeesTheOldOrTheNewPointer)
{
    struct TestVR : IVRDevice
    {
    } first, second;
    std::atomic<bool> done{false};
    std::atomic<int> unexpected{0};
    // The reader polls while the main thread keeps replacing the pointer. Null, &first and &second
    // are the only values ever stored, so anything else would mean a half-written pointer was
    // seen.
    std::thread reader([&] {
        while (!done.load())
        {
            IVRDevice* seen = GetIVRDevice();
            if (seen != nullptr && seen != &first && seen != &second)
                ++unexpected;
        }
    });
    // The values cycle through null, first and second. The last index, 19999, leaves remainder 1,
    // so the slot ends up holding &first and has to be cleared before that object goes out of
    // scope.
    for (int i = 0; i < 20000; ++i)
        SetIVRDevice(i % 3 == 0 ? nullptr : (i % 3 == 1 ? &first : &second));
    done = true;
    // The join must come before the locals go out of scope, because the reader captures them by
    // reference.
    reader.join();
    SetIVRDevice(nullptr);
    EXPECT_EQ(unexpected.load(), 0);
}

// Boxes are given as centre and half-size, and the segment is treated as its bounding box grown by
// the radius on every side, not as an exact ray. Touching counts as a hit: a box centred at x =
// 3.5 with half-size 1 starts at 2.5, which radius 0.5 reaches (2 + 0.5) and radius 0.4 does not
// (2.4). The touching cases use values that binary floats hold exactly, so rounding cannot tip
// them.
TEST(ModuleInterfaces, IntersectAnyGrowsTheSegmentBoxByTheRadius)
{
    struct Case
    {
        Vector3f start, end;
        float radius;
        AABB box;
        bool hit;
    } cases[] = {
        // A zero-length segment with zero radius inside a box.
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1), 0.0f, AABB(Vector3f(1.5f, 1, 1), Vector3f(1, 1, 1)), true},
        // Segment box x in [0, 2] grown by 0.5 touches a box starting at x = 2.5.
        {Vector3f(0, 0, 0), Vector3f(2, 0, 0), 0.5f, AABB(Vector3f(3.5f, 0, 0), Vector3f(1, 1, 1)), true},
        {Vector3f(0, 0, 0), Vector3f(2, 0, 0), 0.4f, AABB(Vector3f(3.5f, 0, 0), Vector3f(1, 1, 1)), false},
        // A reversed segment gives the same box.
        {Vector3f(2, 0, 0), Vector3f(0, 0, 0), 0.5f, AABB(Vector3f(-1.5f, 0, 0), Vector3f(1, 1, 1)), true},
        {Vector3f(0, 0, 0), Vector3f(0, 0, 4), 0.0f, AABB(Vector3f(0, 3, 2), Vector3f(1, 1, 1)), false},
    };
    for (const Case& c : cases)
    {
        BatchedRaycast ray{0, c.start, c.end, c.radius};
        EXPECT_EQ(IRaycast::IntersectAny(ray, &c.box, 1), c.hit) << c.box.m_Center.x << " " << c.radius;
    }
    BatchedRaycast ray{0, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.0f};
    // With a count of zero the answer is false, and a null box pointer is accepted.
    EXPECT_FALSE(IRaycast::IntersectAny(ray, nullptr, 0));
    // The first box spans 8 to 10 on each axis and misses the origin; the second contains it. A
    // count of 2 shows that the search goes on after a miss, and a count of 1 that it stays within
    // the given count.
    AABB boxes[] = {AABB(Vector3f(9, 9, 9), Vector3f(1, 1, 1)), AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))};
    EXPECT_TRUE(IRaycast::IntersectAny(ray, boxes, 2));
    EXPECT_FALSE(IRaycast::IntersectAny(ray, boxes, 1));
}
}  // namespace
