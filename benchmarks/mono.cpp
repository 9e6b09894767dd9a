// Script Update calls through the behaviour manager (MonoBehaviour::Update, start check, activity
// check, invocation object, mono_runtime_invoke) against the anchor: a bare loop of
// mono_runtime_invoke on the same methods of the same instances. 1, 100 and 10,000 script
// components. Needs build/Managed (QorvaEngine.dll, MonoTestScripts.dll) and build/lib/mono.dll.

#include "Files/FileSystem/FileSystem.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingBindings.h"
#include "Mono/ScriptingRuntime.h"
#include "Objects/Misc/DelayedCallManager.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/TransferRedirects.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace
{
bool gStarted = false;
bool gAvailable = false;

bool StartHost()
{
    if (gStarted)
        return gAvailable;
    gStarted = true;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    char pattern[] = "/tmp/qorva-bench-mono-XXXXXX";
    fs::path data = mkdtemp(pattern);
    fs::create_directories(data / "Managed");
    fs::create_directories(data / "lib");
    fs::create_symlink("/usr/lib/mono/4.5/mscorlib.dll", data / "Managed" / "mscorlib.dll");
    fs::create_symlink("/usr/lib/libmono-native.so", data / "lib" / "libmono-native.so");
    for (const char* name : {"QorvaEngine.dll", "MonoTestScripts.dll"})
        fs::create_symlink(build / "Managed" / name, data / "Managed" / name);
    GetFileSystem().SetCurrentDirectory(data.c_str());

    Object::StaticInitialize();
    RegisterAllClasses();
    RegisterMonoClasses();
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    InitializeManagerContextClassIDs();
    GameObject::InitializeMessageIdentifiers();
    Object::CallInitializeClass();
    Object::CallPostInitializeClass();
    GameObject::InitializeMessageHandlers();
    SetManagerInContext(kDelayedCallManager, Object::Produce(kClassIDDelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));

    SetRegisterAllInternalCalls(RegisterMonoBehaviourBindings);
    ScriptingPathList folders{(data / "Managed").c_str()};
    if (!LoadScriptingRuntime(folders, "/etc", (build / "lib" / "mono.dll").c_str(), 0, 0))
        return false;
    MonoManager* manager = static_cast<MonoManager*>(Object::Produce(kClassIDMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    manager->GetAssemblyNames() = {"QorvaEngine.dll", "", "MonoTestScripts.dll"};
    gAvailable = manager->ReloadAssembly() == MonoManager::kEverythingLoaded;
    return gAvailable;
}

struct Scene
{
    std::vector<GameObject*> objects;
    std::vector<MonoBehaviour*> behaviours;

    explicit Scene(int count)
    {
        MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("BenchUpdater", "", "MonoTestScripts.dll");
        for (int i = 0; i < count; ++i)
        {
            GameObject* go = NewObject<GameObject>();
            go->AddComponentInternal(NewObject<Transform>());
            go->Activate();
            MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
            go->AddComponentInternal(behaviour);
            behaviour->SetClass(klass);
            behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
            behaviour->CallStartIfNeeded();
            objects.push_back(go);
            behaviours.push_back(behaviour);
        }
    }
    ~Scene()
    {
        for (GameObject* go : objects)
        {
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
    }
};

void BM_ScriptUpdateThroughBehaviourManager(benchmark::State& state)
{
    if (!StartHost())
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state)
        GetBehaviourManager().Update();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BareRuntimeInvokeAnchor(benchmark::State& state)
{
    if (!StartHost())
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    Scene scene(static_cast<int>(state.range(0)));
    std::vector<std::pair<MonoMethod*, MonoObject*> > calls;
    for (MonoBehaviour* behaviour : scene.behaviours)
        calls.emplace_back(behaviour->GetMethod(kUpdate).method, behaviour->GetInstance());
    for (auto _ : state)
        for (const auto& call : calls)
        {
            MonoObject* exception = nullptr;
            benchmark::DoNotOptimize(mono_runtime_invoke(call.first, call.second, nullptr, &exception));
        }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ScriptUpdateThroughBehaviourManager)->Arg(1)->Arg(100)->Arg(10000);
BENCHMARK(BM_BareRuntimeInvokeAnchor)->Arg(1)->Arg(100)->Arg(10000);
} // namespace

BENCHMARK_MAIN();
