#pragma once
// Starts the managed runtime for a benchmark: a scratch data folder laid out as a game's (mscorlib,
// the engine assembly and one test assembly from build/Managed), the class registry, then the
// runtime and MonoManager with the engine and test assemblies. `afterClasses` (may be null) runs
// between the two, for managers or modules a benchmark needs; `registerClasses` (may be null) adds
// the classes of later subsystems before the registry is initialised. False when anything is missing.

#include "Files/FileSystem/FileSystem.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingBindings.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Mono/ScriptingRuntime.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/TransferRedirects.h"

#include <cstdlib>
#include <filesystem>
#include <string>

inline bool StartBenchmarkMonoHost(const char* folderTag, const char* testAssembly, void (*afterClasses)(),
                                   void (*registerClasses)() = nullptr)
{
    namespace fs = std::filesystem;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    std::string pattern = std::string("/tmp/qorva-bench-") + folderTag + "-XXXXXX";
    const fs::path data = mkdtemp(pattern.data());
    fs::create_directories(data / "Managed");
    fs::create_directories(data / "lib");
    fs::create_symlink("/usr/lib/mono/4.5/mscorlib.dll", data / "Managed" / "mscorlib.dll");
    fs::create_symlink("/usr/lib/libmono-native.so", data / "lib" / "libmono-native.so");
    for (const char* name : {"QorvaEngine.dll", testAssembly})
        fs::create_symlink(build / "Managed" / name, data / "Managed" / name);
    GetFileSystem().SetCurrentDirectory(data.c_str());

    Object::StaticInitialize();
    RegisterAllClasses();
    RegisterMonoClasses();
    if (registerClasses != nullptr)
        registerClasses();
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    InitializeManagerContextClassIDs();
    GameObject::InitializeMessageIdentifiers();
    Object::CallInitializeClass();
    Object::CallPostInitializeClass();
    GameObject::InitializeMessageHandlers();
    if (afterClasses != nullptr)
        afterClasses();

    SetRegisterAllInternalCalls([] {
        InstallCoreBindingTables();
        RegisterAllInternalCalls();
    });
    ScriptingPathList folders{(data / "Managed").c_str()};
    if (!LoadScriptingRuntime(folders, "/etc", (build / "lib" / "mono.dll").c_str(), 0, 0))
        return false;
    MonoManager* manager = static_cast<MonoManager*>(Object::Produce(kClassIDMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    manager->GetAssemblyNames() = {"QorvaEngine.dll", "", testAssembly};
    return manager->ReloadAssembly() == MonoManager::kEverythingLoaded;
}
