/*
 * Runs a gtest program against a live managed runtime. One test environment builds a data folder,
 * starts the runtime on it and loads the script assembly, so the lookup and creation helpers below
 * work only after its SetUp has finished. The folder path is kept in one global that SetUp fills,
 * the accessor exposes and TearDown uses for removal.
 */
#include "Foundation/Tests/TestProgramMain.h"
#include "ScriptSerialization/Tests/ScriptSerializationTestSupport.h"
#include "Mono/Tests/Hosted/HostedRuntimeSetup.h"

#include "Files/FileSystem/FileSystem.h"
#include "Foundation/Log/Log.h"
#include "GameManagers/GameManagerClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingBindings.h"
#include "Mono/ScriptingRuntime.h"
#include "ScriptSerialization/ScriptSerializationModule.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
std::string gDataFolder;

class ScriptSerializationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gDataFolder = CreateHostedDataFolder("qorva-scriptserialization", QORVA_MANAGED_DIR,
                                             "ScriptSerializationTestScripts.dll");
        RegisterHostedEngineClasses();
        InitializeScriptSerialization();

        MonoManager* manager = StartHostedRuntime(gDataFolder, QORVA_MONO_RUNTIME);
        // A failed ASSERT returns from SetUp at once, so a null manager is never dereferenced
        // below.
        ASSERT_TRUE(manager != nullptr);
        manager->GetAssemblyNames() = {"QorvaEngine.dll", "", "ScriptSerializationTestScripts.dll"};
        ASSERT_EQ(manager->ReloadAssembly(), MonoManager::kEverythingLoaded);
    }
    // The runtime is not shut down: it cannot start again in the same process, and the process ends.
    void TearDown() override
    {
        RunPendingManagedFinalizers();
        fs::remove_all(gDataFolder);
    }
};
} // namespace

const std::string& TestDataFolder() { return gDataFolder; }

MonoClass* TestClass(const char* name)
{
    std::string space, className = name;
    // The split is at the last dot: "A.B.Foo" gives namespace "A.B" and class "Foo", while a name
    // without a dot keeps an empty namespace.
    if (const char* dot = std::strrchr(name, '.'))
    {
        space.assign(name, dot - name);
        className = dot + 1;
    }
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName(className.c_str(), space.c_str(),
                                                                      "ScriptSerializationTestScripts.dll");
    // EXPECT records the failure but does not stop, so null still reaches the caller, which has to
    // check for it as NewTestObject does.
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

MonoObject* NewTestObject(const char* name)
{
    MonoClass* klass = TestClass(name);
    if (!klass)
        return nullptr;
    MonoObject* object = mono_object_new(mono_domain_get(), klass);
    // mono_object_new only allocates zeroed memory; this call runs the parameterless constructor.
    mono_runtime_object_init(object);
    return object;
}

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv,
                          {.staticInitEntries = true, .environment = &MakeTestEnvironment<ScriptSerializationEnvironment>});
}
