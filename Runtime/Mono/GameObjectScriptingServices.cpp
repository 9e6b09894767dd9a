// Connects the game-object utilities (adding components, destruction, queries) to the runtime
// host: script assets, script classes and script components as they see them.
#include "GameManagers/Loading/ResourceManager.h"
#include "GameManagers/ScriptingServices.h"
#include "Mono/Coroutine.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoScript.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Foundation/Threads/StackScrub.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace
{
MonoScript* AsScript(Object* object)
{
    return object && object->IsDerivedFrom(kClassIDMonoScript) ? static_cast<MonoScript*>(object) : nullptr;
}

MonoBehaviour& AsBehaviour(Qorva::Component& component) { return static_cast<MonoBehaviour&>(component); }

Object* FindScriptForClass(MonoClass* klass) { return FindMonoScriptForClass(klass); }
MonoClass* GetScriptClass(Object* script) { return AsScript(script) ? AsScript(script)->GetClass() : nullptr; }

// A script made at run time of that class name, else the built-in script of that name (the
// engine's own behaviours, such as "UserAuthorizationDialog", loaded from the built-in resources).
MonoClass* FindScriptClassByName(const char* name)
{
    MonoScript* script = FindMonoScriptByClassName(name);
    if (script == nullptr)
    {
        BuiltinResourceManager& resources = GetBuiltinResourceManager();
        if (resources.IsAccessAllowed() && resources.GetResourceInstanceID(kClassIDMonoScript, name) != 0)
            script = AsScript(resources.GetResource(kClassIDMonoScript, name));
    }
    return script ? script->GetClass() : nullptr;
}

// Their codes: 0 usable, -1 not compiled, -4 abstract, -6 generic, other values not a behaviour.
int GetScriptTypeStatus(Object* object)
{
    MonoScript* script = AsScript(object);
    if (script == nullptr)
        return -1;
    switch (script->GetScriptType())
    {
        case kScriptTypeMonoBehaviourDerived: return 0;
        case kScriptTypeClassMissing:
        case kScriptTypeNotInitialized: return -1;
        case kScriptTypeClassIsAbstract: return -4;
        case kScriptTypeClassIsGeneric: return -6;
        default: return -2;
    }
}

bool IsEditorScript(Object* script) { return AsScript(script) && AsScript(script)->IsEditorScript(); }
QorvaStr GetScriptName(Object* script) { return AsScript(script) ? AsScript(script)->GetScriptClassName() : QorvaStr(); }
QorvaStr GetClassName(MonoClass* klass) { return klass ? QorvaStr(scripting_class_get_name(klass)) : QorvaStr(); }
QorvaStr GetClassNamespace(MonoClass* klass) { return klass ? QorvaStr(scripting_class_get_namespace(klass)) : QorvaStr(); }
bool IsSubclassOf(MonoClass* klass, MonoClass* base) { return klass == base || scripting_class_is_subclass_of(klass, base); }

MonoClass* GetClassForClassID(int classID)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager && classID >= 0 && classID < manager->GetClassTableSize() ? manager->ClassIDToScriptingClass(classID) : nullptr;
}

MonoClass* GetBehaviourScriptClass(Qorva::Component& behaviour)
{
    MonoScript* script = AsBehaviour(behaviour).GetScript().Dereference();
    return script ? script->GetClass() : nullptr;
}

MonoClass* GetBehaviourManagedClass(Qorva::Component& behaviour)
{
    MonoBehaviour& script = AsBehaviour(behaviour);
    return script.GetInstance() ? script.GetClass() : nullptr;
}

void SetBehaviourScript(Qorva::Component& behaviour, Object* script, MonoClass* klass)
{
    if (MonoScript* asset = AsScript(script))
        AsBehaviour(behaviour).SetScript(PPtr<MonoScript>(asset));
    else
        AsBehaviour(behaviour).SetClass(klass);
}

bool IsBehaviourBeingDestroyed(Qorva::Component& behaviour) { return AsBehaviour(behaviour).IsDestroying(); }

// A behaviour the unused-asset collection deletes leaves its manager first, or, when it is in none
// (a script object, a prefab's behaviour), gets its disable message as an unloaded one does.
void DisableBehaviour(Qorva::Component& component)
{
    MonoBehaviour& behaviour = AsBehaviour(component);
    if (behaviour.IsAddedToManager())
        behaviour.RemoveFromManager();
    else
        behaviour.CallOnDisableForUnload();
}

void GetCoroutineObjects(Qorva::Component& behaviour, dynamic_array<MonoObject*>& out)
{
    List<Coroutine>& coroutines = AsBehaviour(behaviour).GetActiveCoroutines();
    for (ListNode<Coroutine>* node = coroutines.First(); node != coroutines.End(); node = node->GetNext())
        if (node->GetData()->m_CoroutineEnumerator != nullptr)
            out.push_back(node->GetData()->m_CoroutineEnumerator);
}

int GetBehaviourScriptInstanceID(Qorva::Component& behaviour) { return AsBehaviour(behaviour).GetScript().GetInstanceID(); }

// The runtime's reachability over engine wrappers: each candidate's wrapper is handed to the walk
// and the engine's own handle on it let go for one full collection; the wrappers something else
// still reaches give their objects' instance ids, and every candidate's handle is taken again
// afterwards. A script object the collection found unreachable is remembered: when marking
// reaches it later (its game object kept for engine reasons), what its managed object reaches
// still has to be looked at, by another collection.
struct LivenessWalk
{
    void* walk;
    void (*reached)(int, void*);
    void* userData;
    std::vector<int> indices;                       // each candidate's index in the walk, or -1
    std::unordered_set<MonoObject*> unreachedScripts;  // wrappers of script objects found unreachable
    bool needsCollect;
    // Kept between the collections of one walk: the run of wrappers handed over (pinned while it
    // is) and the run taken back with the new handles.
    std::vector<MonoObject*> wrappers;
    std::vector<ScriptingGCHandle> handles;
    int first = -1;  // the walk's index of the first wrapper of the run
};

void ReportReachedWrappers(void** objects, int count, void* userData)
{
    LivenessWalk& walk = *static_cast<LivenessWalk*>(userData);
    for (int i = 0; i < count; ++i)
        if (const int id = Scripting::GetInstanceIDFor(static_cast<MonoObject*>(objects[i])))
            walk.reached(id, walk.userData);
}

// The collector needs no pause of the managed world around the walk.
void LivenessWorldChanged() {}

void* LivenessBegin(int maxObjects, void (*reached)(int, void*), void* userData)
{
    MonoClass* objectClass = GetClassForClassID(0);
    if (objectClass == nullptr || reached == nullptr)
        return nullptr;
    LivenessWalk* walk = new LivenessWalk{nullptr, reached, userData, {}, {}, false, {}, {}, -1};
    walk->walk = scripting_liveness_calculation_begin(objectClass, maxObjects, ReportReachedWrappers, walk, LivenessWorldChanged,
                                                      LivenessWorldChanged);
    if (walk->walk == nullptr)
    {
        delete walk;
        return nullptr;
    }
    return walk;
}

// Out of line, as is taking them back: the collector scans this thread's stack conservatively,
// and no candidate's address may be left in the frame that is live while it runs. The wrappers go
// over in one run, while the engine's pinned handles still hold them; the engine's handles are let
// go after. A candidate the runtime could not take keeps its handle and counts as reached.
__attribute__((noinline)) void HandOverCandidates(LivenessWalk& walk, Object* const* candidates, int count)
{
    walk.indices.assign((size_t)count, -1);
    walk.wrappers.clear();
    for (int i = 0; i < count; ++i)
        if (MonoObject* wrapper = candidates[i]->GetCachedScriptingObject())
        {
            walk.indices[(size_t)i] = (int)walk.wrappers.size();
            walk.wrappers.push_back(wrapper);
        }
    walk.first = walk.wrappers.empty() ? -1
                                       : scripting_liveness_calculation_add_candidates(walk.wrappers.data(), (int)walk.wrappers.size(), walk.walk);
    std::fill(walk.wrappers.begin(), walk.wrappers.end(), nullptr);
    for (int i = 0; i < count; ++i)
    {
        int& index = walk.indices[(size_t)i];
        if (index < 0)
            continue;
        if (walk.first < 0)
        {
            index = -1;
            walk.reached(candidates[i]->GetInstanceID(), walk.userData);
            continue;
        }
        index += walk.first;
        candidates[i]->ReleaseScriptingHandleForCollection();
    }
}

// The instance ids the last collection reported, sorted when first asked about (only script
// objects are).
struct ReachedRecorder
{
    void (*reached)(int, void*);
    void* userData;
    std::vector<int> ids;
    bool sorted;

    bool Reached(int instanceID)
    {
        if (!sorted)
        {
            std::sort(ids.begin(), ids.end());
            sorted = true;
        }
        return std::binary_search(ids.begin(), ids.end(), instanceID);
    }
};

__attribute__((noinline)) void TakeCandidatesBack(LivenessWalk& walk, Object* const* candidates, int count, ReachedRecorder& reached)
{
    if (walk.first < 0)
        return;
    // The run back in one call, each wrapper with a new pinned handle made as it was read.
    const size_t run = walk.wrappers.size();
    walk.handles.assign(run, 0);
    scripting_liveness_calculation_take_candidates(walk.first, (int)run, walk.wrappers.data(), walk.handles.data(), walk.walk);
    for (int i = 0; i < count; ++i)
    {
        const int index = walk.indices[(size_t)i];
        if (index < 0)
            continue;
        const size_t k = (size_t)(index - walk.first);
        MonoObject* wrapper = walk.wrappers[k];
        candidates[i]->RetakeScriptingHandleAfterCollection(wrapper, walk.handles[k]);
        if (wrapper != nullptr && candidates[i]->GetClassID() == kClassIDMonoBehaviour && !reached.Reached(candidates[i]->GetInstanceID()))
            walk.unreachedScripts.insert(wrapper);
    }
    std::fill(walk.wrappers.begin(), walk.wrappers.end(), nullptr);
}

void RecordReached(int instanceID, void* userData)
{
    ReachedRecorder& recorder = *static_cast<ReachedRecorder*>(userData);
    recorder.ids.push_back(instanceID);
    recorder.reached(instanceID, recorder.userData);
}

void LivenessCollect(void* opaque, Object* const* candidates, int count)
{
    if (opaque == nullptr || count <= 0)
        return;
    LivenessWalk& walk = *static_cast<LivenessWalk*>(opaque);
    walk.unreachedScripts.clear();
    walk.needsCollect = false;
    // The reports pass through a recorder, which remembers what was reached.
    ReachedRecorder recorder{walk.reached, walk.userData, {}, false};
    recorder.ids.reserve((size_t)count);
    walk.reached = RecordReached;
    walk.userData = &recorder;
    HandOverCandidates(walk, candidates, count);
    // The hand-over's dead frame held wrapper addresses: zeroed before the collection's frames
    // are laid over it.
    ScrubDeadStack(64 * 1024);
    scripting_liveness_calculation_from_statics(walk.walk);
    walk.reached = recorder.reached;
    walk.userData = recorder.userData;
    TakeCandidatesBack(walk, candidates, count, recorder);
}

void LivenessFromObject(void* walk, MonoObject* root)
{
    if (walk == nullptr || root == nullptr)
        return;
    LivenessWalk& w = *static_cast<LivenessWalk*>(walk);
    if (w.unreachedScripts.erase(root) != 0)
        w.needsCollect = true;
}

bool LivenessNeedsCollect(void* walk) { return walk != nullptr && static_cast<LivenessWalk*>(walk)->needsCollect; }

void LivenessEnd(void* walk)
{
    if (walk == nullptr)
        return;
    scripting_liveness_calculation_end(static_cast<LivenessWalk*>(walk)->walk);
    delete static_cast<LivenessWalk*>(walk);
}

// The engine assembly's "AttributeHelperEngine" answers from the class's attributes: a managed
// type object in, a type (or an array of types) out. Without the assembly's method, or when it
// throws (the exception is logged), the class has no such attribute.
MonoObject* CallAttributeHelper(const ScriptingMethodMono& method, MonoClass* klass)
{
    MonoObject* type = klass != nullptr && !method.IsNull() ? scripting_class_get_object(klass) : nullptr;
    if (type == nullptr)
        return nullptr;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(type);
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    return exception == nullptr ? result : nullptr;
}

MonoClass* GetParentTypeDisallowingMultipleInclusion(MonoClass* klass)
{
    MonoObject* type = CallAttributeHelper(GetCommonScriptingClasses().getParentTypeDisallowingMultipleInclusion, klass);
    return type != nullptr ? scripting_class_from_system_type(type) : nullptr;
}

void GetRequiredComponents(MonoClass* klass, dynamic_array<MonoClass*>& out)
{
    MonoArray* types = reinterpret_cast<MonoArray*>(CallAttributeHelper(GetCommonScriptingClasses().getRequiredComponents, klass));
    const int64_t count = scripting_array_length_or_zero(types);
    for (int64_t i = 0; i < count; ++i)
    {
        MonoObject* type = static_cast<MonoObject*>(scripting_array_get_pointer(types, static_cast<size_t>(i)));
        out.push_back(type != nullptr ? scripting_class_from_system_type(type) : nullptr);
    }
}
} // namespace

void InstallMonoGameObjectScriptingServices()
{
    static GameObjectScriptingServices services = {};
    services.findScriptForClass = FindScriptForClass;
    services.getScriptClass = GetScriptClass;
    services.findScriptClassByName = FindScriptClassByName;
    services.getScriptTypeStatus = GetScriptTypeStatus;
    services.isEditorScript = IsEditorScript;
    services.getScriptName = GetScriptName;
    services.getClassName = GetClassName;
    services.getClassNamespace = GetClassNamespace;
    services.isSubclassOf = IsSubclassOf;
    services.getClassForClassID = GetClassForClassID;
    services.getParentTypeDisallowingMultipleInclusion = GetParentTypeDisallowingMultipleInclusion;
    services.getRequiredComponents = GetRequiredComponents;
    services.getBehaviourScriptClass = GetBehaviourScriptClass;
    services.getBehaviourManagedClass = GetBehaviourManagedClass;
    services.setBehaviourScript = SetBehaviourScript;
    services.isBehaviourBeingDestroyed = IsBehaviourBeingDestroyed;
    services.disableBehaviour = DisableBehaviour;
    services.getCoroutineObjects = GetCoroutineObjects;
    services.getBehaviourScriptInstanceID = GetBehaviourScriptInstanceID;
    services.livenessBegin = LivenessBegin;
    services.livenessCollect = LivenessCollect;
    services.livenessFromObject = LivenessFromObject;
    services.livenessNeedsCollect = LivenessNeedsCollect;
    services.livenessEnd = LivenessEnd;
    SetGameObjectScriptingServices(&services);
}
