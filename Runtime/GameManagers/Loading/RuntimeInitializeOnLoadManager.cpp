/*
 * Runs the recorded start-up methods of engine and game scripts around the awakening of a scene.
 * InitializeClass hooks two static callbacks into the global scene-awake lists; each finds the
 * manager, filters by load mode and passes two order arrays to RunMethods. RunMethods turns the
 * stored indices into names and reaches the scripting runtime only through the function table in
 * gScripting, so until that table is installed the callbacks still fire but run nothing.
 */
#include "GameManagers/Loading/RuntimeInitializeOnLoadManager.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GameManagers/Loading/LoadSceneOperation.h"

IMPLEMENT_OBJECT_CLASS(RuntimeInitializeOnLoadManager, "RuntimeInitializeOnLoadManager", false, false)

namespace
{
RuntimeInitializeScriptingFunctions gScripting = {nullptr, nullptr, nullptr};

RuntimeInitializeOnLoadManager* GetManager()
{
    return static_cast<RuntimeInitializeOnLoadManager*>(GetManagerFromContext(kRuntimeInitializeOnLoadManager));
}

bool RunsForMode(int mode)
{
    return mode == RuntimeSceneManager::kLoadFirstScene || mode == RuntimeSceneManager::kLoadSceneAdditiveNoUnload;
}

// Takes a 64-bit index so that signed and unsigned 32-bit indices both arrive unchanged: an
// int32_t -1 stays negative and a uint32_t 4294967295 stays large, and both give null instead of
// wrapping into range.
template<class Vector>
const typename Vector::value_type* At(const Vector& vector, int64_t index)
{
    return index >= 0 && static_cast<uint64_t>(index) < vector.size() ? &vector[static_cast<size_t>(index)] : nullptr;
}
}  // namespace

// Null puts the empty table back, which turns RunMethods into a no-op.
void SetRuntimeInitializeScriptingFunctions(const RuntimeInitializeScriptingFunctions* functions)
{
    gScripting = functions != nullptr ? *functions : RuntimeInitializeScriptingFunctions{nullptr, nullptr, nullptr};
}

bool AreRuntimeInitializeScriptingFunctionsInstalled() { return gScripting.invokeStatic != nullptr; }

void RuntimeInitializeOnLoadManager::InitializeClass()
{
    GlobalCallbacks::Get().beforeSceneAwakeCallbacks.Register(RunBeforeSceneAwake);
    GlobalCallbacks::Get().afterSceneAwakeCallbacks.Register(RunAfterSceneAwake);
}

// Must name the same two functions as InitializeClass, since they identify the entries to remove.
void RuntimeInitializeOnLoadManager::CleanupClass()
{
    GlobalCallbacks::Get().beforeSceneAwakeCallbacks.Unregister(RunBeforeSceneAwake);
    GlobalCallbacks::Get().afterSceneAwakeCallbacks.Unregister(RunAfterSceneAwake);
}

// The position in the order array alone decides when a method runs; m_OrderNumber is not
// consulted. With order {2, 0}, method record 2 runs first, then record 0, and each leads through
// its class index to the class, assembly and namespace names.
void RuntimeInitializeOnLoadManager::RunMethods(const ManagerVector<uint32_t>& order) const
{
    if (gScripting.findClass == nullptr || gScripting.findMethod == nullptr || gScripting.invokeStatic == nullptr)
        return;
    for (uint32_t index : order)
    {
        // Indices come from the game's data: records they do not name are skipped.
        const ClassMethodInfo* method = At(m_ClassMethodInfos, index);
        const ClassInfo* klass = method != nullptr ? At(m_ClassInfos, method->m_ClassIndex) : nullptr;
        const QorvaStr* assembly = klass != nullptr ? At(m_AssemblyNames, klass->m_AssemblyNameIndex) : nullptr;
        const QorvaStr* ns = klass != nullptr ? At(m_NamespaceNames, klass->m_NamespaceIndex) : nullptr;
        // A missing method or class record leaves both pointers null, so this one test covers all
        // four lookups.
        if (assembly == nullptr || ns == nullptr)
            continue;
        void* scriptingClass = gScripting.findClass(assembly->c_str(), ns->c_str(), klass->m_ClassName.c_str());
        if (scriptingClass == nullptr)
            continue;
        void* scriptingMethod = gScripting.findMethod(scriptingClass, method->m_MethodName.c_str());
        if (scriptingMethod == nullptr)
            continue;
        gScripting.invokeStatic(scriptingMethod);
    }
}

void RuntimeInitializeOnLoadManager::RunBeforeSceneAwake(int, AwakeFromLoadQueue&, int mode)
{
    RuntimeInitializeOnLoadManager* manager = GetManager();
    if (manager == nullptr || !RunsForMode(mode))
        return;
    // Copies: a method may touch the manager.
    const ManagerVector<uint32_t> engine = manager->m_BeforeQorvaMethodExecutionOrders;
    const ManagerVector<uint32_t> game = manager->m_BeforeMethodExecutionOrders;
    // Engine methods go first, so game methods can rely on what those have set up.
    manager->RunMethods(engine);
    manager->RunMethods(game);
}

void RuntimeInitializeOnLoadManager::RunAfterSceneAwake(int, AwakeFromLoadQueue&, int mode)
{
    RuntimeInitializeOnLoadManager* manager = GetManager();
    if (manager == nullptr || !RunsForMode(mode))
        return;
    const ManagerVector<uint32_t> engine = manager->m_AfterQorvaMethodExecutionOrders;
    const ManagerVector<uint32_t> game = manager->m_AfterMethodExecutionOrders;
    manager->RunMethods(engine);
    manager->RunMethods(game);
}
