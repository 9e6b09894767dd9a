#pragma once
// The start-up that every test program hosting the real managed runtime shares: a scratch data
// folder laid out as a game's, the engine's class registry, and the runtime with a MonoManager.

#include "Files/FileSystem/FileSystem.h"
#include "GameManagers/GameManagerClasses.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingBindings.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingRuntime.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// Makes "/tmp/<prefix>-XXXXXX" with Managed/ (mscorlib, and the engine and test assemblies copied
// from managedDir) and lib/ (the class library's native half, which the runtime looks for beside
// the assembly folder); it becomes the current directory. Returns its path.
inline std::string CreateHostedDataFolder(const char* prefix, const char* managedDir, const char* testAssembly)
{
    namespace fs = std::filesystem;
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    const std::string folder = mkdtemp(pattern.data());
    fs::create_directories(folder + "/Managed");
    fs::create_symlink("/usr/lib/mono/4.5/mscorlib.dll", folder + "/Managed/mscorlib.dll");
    fs::create_directories(folder + "/lib");
    fs::create_symlink("/usr/lib/libmono-native.so", folder + "/lib/libmono-native.so");
    for (const char* assembly : {"QorvaEngine.dll", testAssembly})
        fs::copy_file(std::string(managedDir) + "/" + assembly, folder + "/Managed/" + assembly);
    GetFileSystem().SetCurrentDirectory(folder.c_str());
    return folder;
}

// The class registry, redirects and message tables of the engine classes the hosted tests use.
// registerMore adds the classes of later subsystems that a test links (textures, for one).
inline void RegisterHostedEngineClasses(void (*registerMore)() = nullptr)
{
    Object::StaticInitialize();
    RegisterAllClasses();
    RegisterGameManagersClasses();
    RegisterMonoClasses();
    if (registerMore != nullptr)
        registerMore();
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    InitializeManagerContextClassIDs();
    RegisterBuiltinSafeBinaryReadConverters();
    GameObject::InitializeMessageIdentifiers();
    Object::CallInitializeClass();
    Object::CallPostInitializeClass();
    GameObject::InitializeMessageHandlers();
}

// What the player registers: every core binding table, then the modules' bindings.
inline void RegisterHostedBindings()
{
    InstallCoreBindingTables();
    RegisterAllInternalCalls();
}

// Starts the runtime on the folder's Managed/ with the player's bindings and produces the
// MonoManager; null when the runtime does not start. The caller names and loads the assemblies.
inline MonoManager* StartHostedRuntime(const std::string& folder, const char* runtimeLibrary)
{
    SetRegisterAllInternalCalls(RegisterHostedBindings);
    ScriptingPathList folders{(folder + "/Managed").c_str()};
    if (!LoadScriptingRuntime(folders, "/etc", runtimeLibrary, 0, 0))
        return nullptr;
    return static_cast<MonoManager*>(Object::Produce(kClassIDMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
}

// Collects the managed heap and waits for its finalizers. A test process never shuts the runtime
// down, so the native records that managed wrappers own (freed by their finalizers) would still be
// allocated at exit, where the leak check cannot see the managed heap that points at them. The
// environments call this when the tests are over.
inline void RunPendingManagedFinalizers()
{
    MonoClass* collector = scripting_class_from_name(scripting_get_corlib(), "System", "GC");
    if (collector == nullptr)
        return;
    // Twice: records that a finalized wrapper was the last to hold become garbage in the first pass.
    for (int pass = 0; pass < 2; ++pass)
    {
        ScriptingInvocation collect(scripting_class_get_method_from_name(collector, "Collect", 0));
        collect.Invoke();
        ScriptingInvocation wait(scripting_class_get_method_from_name(collector, "WaitForPendingFinalizers", 0));
        wait.Invoke();
    }
}
