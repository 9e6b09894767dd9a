/*
 * Starts the managed runtime once for the test program and supplies the helpers with which tests
 * make script objects, call scripts and step frames. main hands HostedEnvironment to the shared
 * runner; its SetUp lays out the data folder, registers the engine classes, installs the clock and
 * loads the assemblies, in that order. SetClock, RunFixedStep and RunFrame write the clock
 * globals, and the delayed call manager reads them through the table that SetUp installs.
 */
#include "Foundation/Tests/TestProgramMain.h"
#include "Mono/Tests/Hosted/HostedTestSupport.h"
#include "Mono/Tests/Hosted/HostedRuntimeSetup.h"

#include "Files/FileSystem/File.h"
#include "Files/FileSystem/FileSystem.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MappedReadGuard.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "GameManagers/GameManagerClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingBindings.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingRuntime.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Misc/DelayedCallManager.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
std::string gDataFolder;
// Simulated time in seconds, moved only by the helpers below, so delays pass without waiting:
// SetClock(0.0, 0) and then RunFrame(0.5) lets half a second go by at once and leaves gFrameCount
// at 1.
double gFixed = 0, gFrame = 0, gCurrent = 0;
int gFrameCount = 0;

double FixedTime() { return gFixed; }
double FrameTime() { return gFrame; }
double CurrentTime() { return gCurrent; }
int FrameCount() { return gFrameCount; }

class HostedEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gDataFolder = CreateHostedDataFolder("qorva-monohost", QORVA_MANAGED_DIR, "MonoTestScripts.dll");
        RegisterHostedEngineClasses();

        // Static, so that the address handed over stays valid after SetUp returns.
        static const DelayedCallClock clock = {FixedTime, FrameTime, CurrentTime, FrameCount};
        SetDelayedCallClock(&clock);
        Object* delayed = Object::Produce(kClassIDDelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault);
        SetManagerInContext(kDelayedCallManager, delayed);

        // As in the player, whose data archive is mapped before the runtime starts: the runtime's
        // fault handlers sit above the mapped-read guard's and chain to it.
        InstallMappedReadGuard();
        MonoManager* manager = StartHostedRuntime(gDataFolder, QORVA_MONO_RUNTIME);
        ASSERT_TRUE(manager != nullptr);
        manager->GetAssemblyNames() = {"QorvaEngine.dll", "", "MonoTestScripts.dll"};
        ASSERT_EQ(manager->ReloadAssembly(), MonoManager::kEverythingLoaded);
    }
    // The runtime is not shut down: it cannot start again in the same process, and the process ends.
    void TearDown() override { fs::remove_all(gDataFolder); }
};
} // namespace

const std::string& HostedDataFolder() { return gDataFolder; }

MonoClass* TestScriptClass(const char* name)
{
    return GetMonoManager().GetMonoClassWithAssemblyName(name, "", "MonoTestScripts.dll");
}

// The argument also picks the overload: null looks up the method without parameters, a string the
// one with a single parameter. The checks are EXPECT because gtest's ASSERT macros need a function
// that returns void.
MonoObject* CallStatic(const char* className, const char* method, const char* argument)
{
    MonoClass* klass = TestScriptClass(className);
    EXPECT_NE(klass, nullptr) << className;
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, method, argument ? 1 : 0));
    EXPECT_TRUE(invocation.method) << method;
    if (argument)
        invocation.arguments.AddString(argument);
    return invocation.Invoke();
}

std::string TakeTrace()
{
    return scripting_cpp_string_for(reinterpret_cast<MonoString*>(CallStatic("Trace", "Take"))).c_str();
}

void Mark(const char* text) { CallStatic("Trace", "Mark", text); }

// The order decides which events the script gets. Disabling comes before SetClass and
// AwakeFromLoad, so a disabled script on an active object records Awake but no OnEnable.
MonoBehaviour* AddScript(GameObject& go, const char* scriptClass, bool enabled)
{
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    go.AddComponentInternal(behaviour);
    if (!enabled)
        behaviour->SetEnabled(false);
    behaviour->SetClass(TestScriptClass(scriptClass));
    behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
    return behaviour;
}

// The object is activated before its script is added, so the script's Awake runs inside AddScript.
// With active false, Awake waits until the caller activates the object. A null scriptClass gives
// an object with just the Transform.
GameObject* MakeScriptObject(const char* name, const char* scriptClass, bool active, bool enabled)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    go->AddComponentInternal(NewObject<Transform>());
    if (!active)
        go->SetSelfActive(false);
    else
        go->Activate();
    if (scriptClass)
        AddScript(*go, scriptClass, enabled);
    return go;
}

// Counts script components only, because seen++ is evaluated after the class ID matches. With
// Transform, script, script, index 1 returns the component at position 2; an index past the last
// script returns null.
MonoBehaviour* GetScript(GameObject& go, int index)
{
    int seen = 0;
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (go.GetComponentClassIDAtIndex(i) == kClassIDMonoBehaviour && seen++ == index)
            return static_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(i));
    return nullptr;
}

// Deactivates first, so that enabled scripts get OnDisable before OnDestroy. Components then go
// from the last to the first, which leaves the Transform that MakeScriptObject added first until
// the end.
void DestroyGameObjectNow(GameObject* go)
{
    if (go->IsActive())
        go->Deactivate(kWillDestroyGameObjectDeactivate);
    while (go->GetComponentCount() > 0)
    {
        Qorva::Component* component = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
        component->WillDestroyComponent();
        go->RemoveComponentAtIndex(go->GetComponentCount() - 1);
        DestroySingleObject(component);
    }
    DestroySingleObject(go);
}

void SetClock(double t, int frame)
{
    gFixed = gFrame = gCurrent = t;
    gFrameCount = frame;
}

// Leaves gFrame alone: a fixed step moves the fixed and current times but not the frame time.
void RunFixedStep(double t)
{
    gFixed = gCurrent = t;
    GetFixedBehaviourManager().Update();
    GetDelayedCallManager().Update(kRunFixedFrameRate);
}

void RunFrame(double t)
{
    ++gFrameCount;
    gFrame = gCurrent = t;
    GetDelayedCallManager().Update(kRunStartupFrame);
    RunFixedStep(t);
    gCurrent = t;
    GetBehaviourManager().Update();
    // Runs Start for behaviours that were enabled during Update, so that it comes before their
    // first LateUpdate.
    GetDelayedCallManager().Update(kRunDynamicFrameRate);
    GetLateBehaviourManager().Update();
    GetDelayedCallManager().Update(kRunDynamicFrameRate);
    GetDelayedCallManager().Update(kEndOfFrame);
    ProcessPendingCoroutineReleases();
}

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv,
                          {.staticInitEntries = true, .environment = &MakeTestEnvironment<HostedEnvironment>});
}
