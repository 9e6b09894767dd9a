/*
 * Binds a script class to a component and drives its managed instance through awake, enable,
 * start, per-frame calls, messages and destruction. RebuildInstance is the centre of binding: it
 * takes a reference on a shared script cache, whose slot table says which methods exist, and
 * creates or adopts the managed object. AddToManager enters the lists that the slots call for and
 * RemoveFromManager leaves them, while the per-frame passes read the same table. Script code may
 * destroy its own behaviour, so the instance is often tested again after a call into it, before
 * more work is done.
 */
#include "Mono/MonoBehaviour.h"
#include "Objects/Modules/ModuleInterfaces.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/Coroutine.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MethodInvocation.h"
#include "Mono/MonoBehaviourEnabledBinding.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/GameObjects/MessageHandler.h"
#include "Objects/Misc/DelayedCallManager.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/SerializedFile.h"

IMPLEMENT_OBJECT_CLASS(MonoBehaviour, "MonoBehaviour", false, true)

namespace
{
MonoBehaviour::RenderObjectListFunction gRenderObjectList = nullptr;
MonoBehaviour::AddImageFilterFunction gAddImageFilter = nullptr;
MonoBehaviour::RemoveImageFilterFunction gRemoveImageFilter = nullptr;
const int kCameraClassID = 20;

bool MethodHasEngineAttribute(ScriptingMethodMono method, const char* attribute)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr && scripting_method_has_attribute(method, manager->GetBuiltinMonoClass(attribute, "QorvaEngine", true));
}

// Delay of the scheduled Start: due at the very next delayed-call pass of mode 4, 1 or 2.
const float kStartDelay = -10.0f;
const int kStartModes = kRunFixedFrameRate | kRunDynamicFrameRate | kRunStartupFrame;

// The script cache admitted only parameterless methods into the slots called this way, so the
// argument check is already done. The runtime is called directly (no invocation object: this runs
// for every behaviour every frame); a managed exception is logged against the behaviour.
inline void InvokeSlot(MonoBehaviour& behaviour, ScriptingMethodMono method)
{
    if (!method)
        return;
    MonoObject* exception = nullptr;
    // A static method is invoked without an object.
    mono_runtime_invoke(method.method, method.isInstance ? behaviour.GetInstance() : nullptr, nullptr, &exception);
    if (exception != nullptr) [[unlikely]]
        Scripting::LogManagedException(exception, behaviour.GetInstanceID(), nullptr);
}
} // namespace

MonoBehaviour::MonoBehaviour(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_DidAwake(false), m_DidStart(false), m_UseGUILayout(true), m_IsDestroying(false), m_PerFrameShortWay(false),
      m_GUITargetDisplays(1), m_ScriptCache(nullptr), m_Methods(nullptr), m_UpdateNode(this), m_FixedUpdateNode(this),
      m_LateUpdateNode(this), m_GUINode(this), m_RenderObjectNode(this), m_GUIState(nullptr), m_AudioFilter(nullptr)
{
}

// MainThreadCleanup may have done the first three steps already; the filter and cache pointers are
// null then, so they are not released twice. The list nodes are members of this object and have to
// leave their lists before its memory goes.
MonoBehaviour::~MonoBehaviour()
{
    DestroyAudioCustomFilter();
    UnlinkNodes();
    ReleaseScriptCache();
    if (m_GUIState != nullptr)
    {
        if (IIMGUI* gui = GetIIMGUI())
            gui->DestroyIDList(static_cast<IDList*>(m_GUIState));
        m_GUIState = nullptr;
    }
}

bool MonoBehaviour::DoGUI(int layoutType, int skinMode, int displayIndex)
{
    IIMGUI* gui = GetIIMGUI();
    ScriptingMethodMono method = GetMethod(kGUI);
    if (gui == nullptr || !method || GetInstance() == nullptr)
        return false;
    // The ID list is made on the first GUI call and kept for later ones; the destructor frees it.
    if (m_GUIState == nullptr)
        m_GUIState = gui->CreateIDList();
    return gui->CallOnGUI(displayIndex, *static_cast<IDList*>(m_GUIState), layoutType, skinMode, method, *this);
}

AudioKit::DSP* MonoBehaviour::GetAudioCustomFilterDSP() const
{
    IAudio* audio = GetIAudio();
    return audio && m_AudioCustomFilter ? audio->GetCustomFilterDSP(m_AudioCustomFilter) : nullptr;
}

AudioKit::DSP* MonoBehaviour::GetOrCreateAudioCustomFilterDSP()
{
    IAudio* audio = GetIAudio();
    if (!audio)
        return nullptr;
    // The filter is created only for a script with the audio slot on an active game object. Once
    // it exists, this test no longer matters and the filter is used whatever the object's state.
    if (!m_AudioCustomFilter && GetMethod(kAudioFilterRead) && GetGameObjectPtr() && GetGameObjectPtr()->IsActive())
        m_AudioCustomFilter = audio->CreateAudioCustomFilter(this);
    return m_AudioCustomFilter ? audio->GetOrCreateCustomFilterDSP(m_AudioCustomFilter) : nullptr;
}

void MonoBehaviour::DestroyAudioCustomFilter()
{
    if (!m_AudioCustomFilter)
        return;
    if (IAudio* audio = GetIAudio())
        audio->DestroyAudioCustomFilter(m_AudioCustomFilter);
    m_AudioCustomFilter = nullptr;
}

namespace
{
// The script of an id without loading it, safe on a loading thread: also one that the loading
// thread has produced but not yet handed to the main thread; null when the id names no script.
MonoScript* FindScriptWithoutLoading(int scriptID)
{
    if (scriptID == 0)
        return nullptr;
    PersistentManager* manager = GetPersistentManagerPtr();
    Object* script = manager != nullptr ? manager->FindObjectWithoutLoading(scriptID) : Object::IDToPointerThreadSafe(scriptID);
    return script != nullptr && script->IsDerivedFrom(kClassIDMonoScript) ? static_cast<MonoScript*>(script) : nullptr;
}

// The script a behaviour names; an empty name when the reference does not resolve to a script.
QorvaStr ScriptNameOfBehaviour(Object& object)
{
    if (!object.IsDerivedFrom(kClassIDMonoBehaviour))
        return QorvaStr();
    MonoScript* script = FindScriptWithoutLoading(static_cast<MonoBehaviour&>(object).GetScript().GetInstanceID());
    return script != nullptr ? script->GetScriptFullClassName() : QorvaStr();
}

void BindProducedBehaviour(Object& object, int scriptInstanceID, Object* script)
{
    // `script` may be null when the reference did not resolve; the behaviour still keeps the id,
    // so the reference itself is not lost.
    MonoScript* asset = static_cast<MonoScript*>(script);
    static_cast<MonoBehaviour&>(object).SetScriptForLoading(asset ? asset->GetClass() : nullptr, scriptInstanceID, asset);
}
}  // namespace

void MonoBehaviour::InitializeClass()
{
    // CleanupClass takes back these two hooks, the enabled binding and the pass functions; a
    // further hook that must not outlive the class needs its counterpart there.
    SerializedFile::SetScriptNameForSizeMismatchFunction(ScriptNameOfBehaviour);
    PersistentManager::SetScriptForLoadingFunction(BindProducedBehaviour);
    GameObject::RegisterAllMessagesHandler(kClassIDMonoBehaviour, HandleMessage, WillHandleMessage);
    RegisterAllowNameConversion("GUISkin", "customStyles", "m_CustomStyles");
    RegisterAllowNameConversion("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    RegisterMonoBehaviourEnabledBinding();
    SetBehaviourPassFunctions(&RunPerFrameSlotPass<kUpdate>, &RunPerFrameSlotPass<kFixedUpdate>, &RunPerFrameSlotPass<kLateUpdate>);
}

void MonoBehaviour::CleanupClass()
{
    SerializedFile::SetScriptNameForSizeMismatchFunction(NULL);
    PersistentManager::SetScriptForLoadingFunction(NULL);
    ReleaseMonoBehaviourEnabledBinding();
    SetBehaviourPassFunctions(NULL, NULL, NULL);
}

// --- binding the script ---

bool MonoBehaviour::IsInstanceAlive() const
{
    MonoObject* instance = GetInstance();
    // A wrapper can outlive its native object; its cached pointer is then null and the instance
    // counts as dead.
    return instance != nullptr && Scripting::GetCachedPtrFromScriptingWrapper(instance) != nullptr;
}

bool MonoBehaviour::IsDormantStateMachineAsset() const
{
    // Such an asset stays bound but is left alone by the methods that ask here: enabling,
    // messages, image filters and per-frame calls return without running its script.
    return m_ScriptCache != nullptr && m_ScriptCache->m_IsStateMachineBehaviour &&
           !m_ScriptCache->m_HasSharedBetweenAnimatorsAttribute && IsPersistent();
}

bool MonoBehaviour::IsScriptableObjectScript() const
{
    int type = GetMonoBehaviourScriptType(*this);
    return type == 1 || type == 2;
}

int GetMonoBehaviourScriptType(const MonoBehaviour& behaviour)
{
    // Without a cache the result is -1, which IsScriptableObjectScript reads as no.
    return behaviour.GetScriptCache() ? behaviour.GetScriptCache()->m_ScriptType : -1;
}

void MonoBehaviour::ReleaseScriptCache()
{
    // m_Methods points into the cache's own table, so it is dropped before the reference that
    // keeps that table alive.
    m_Methods = nullptr;
    if (m_ScriptCache != nullptr)
    {
        m_ScriptCache->Release();
        m_ScriptCache = nullptr;
    }
    UpdatePerFrameShortWay();
}

// Takes one reference that ReleaseScriptCache gives back, so a cache still held must be released
// first, as RebuildInstance does. The script's own cache is preferred; otherwise one is looked up
// or created for the class, which may be null.
void MonoBehaviour::AcquireScriptCache(MonoClass* klass, MonoScript* script)
{
    if (script != nullptr)
    {
        MonoScriptCache* scriptCache = script->GetScriptCache();
        m_ScriptCache = scriptCache ? scriptCache : GetOrCreateScriptCache(script->GetClass(), false, this);
    }
    else
        m_ScriptCache = GetOrCreateScriptCache(klass, false, this);
    m_ScriptCache->Retain();
    UpdatePerFrameShortWay();
}

void MonoBehaviour::SetScript(PPtr<MonoScript> script, MonoObject* existing)
{
    // The same script with a cache in place stays bound, and `existing` goes unused. After
    // ReleaseInstanceForReload the cache is null, so even the same id is bound again.
    if (script.GetInstanceID() == m_Script.GetInstanceID() && m_ScriptCache != nullptr)
    {
        CheckMissingScript();
        return;
    }
    m_Script = script;
    BindScript(script.Dereference(), existing);
}

void MonoBehaviour::SetScriptReadFromFile(PPtr<MonoScript> script)
{
    if (script.GetInstanceID() == m_Script.GetInstanceID() && m_ScriptCache != nullptr)
    {
        CheckMissingScript();
        return;
    }
    m_Script = script;
    // The script is found without loading it, which makes this usable on a loading thread; a
    // script that is not found gives a null class.
    BindScript(FindScriptWithoutLoading(script.GetInstanceID()), nullptr);
}

void MonoBehaviour::BindScript(MonoScript* asset, MonoObject* existing)
{
    MonoClass* klass = asset ? asset->GetClass() : nullptr;
    // The behaviour leaves the managers while its old instance and slots are still in place, so
    // the disable calls reach the old script. Adding it again picks the lists anew from the new
    // script's slots and execution order.
    const bool added = IsAddedToManager();
    if (added)
        RemoveFromManager();
    RebuildInstance(klass, existing, asset);
    if (added)
        AddToManager();
}

void MonoBehaviour::SetScriptForLoading(MonoClass* klass, int scriptInstanceID, MonoScript* script)
{
    m_Script = PPtr<MonoScript>::FromInstanceID(scriptInstanceID);
    RebuildInstance(klass, nullptr, script);
}

void MonoBehaviour::SetClassAndRebuild(MonoClass* klass, MonoObject* existing)
{
    const bool added = IsAddedToManager();
    if (added)
        RemoveFromManager();
    RebuildInstance(klass, existing, m_Script.Dereference());
    if (added)
        AddToManager();
}

void MonoBehaviour::SetClass(MonoClass* klass, MonoObject* existing)
{
    if (klass == nullptr)
    {
        CheckMissingScript();
        return;
    }
    // A class with a script asset is bound through that asset, so m_Script names it; for a class
    // without one m_Script stays unchanged.
    if (MonoScript* script = FindScriptForCreatableClass(klass))
        SetScript(PPtr<MonoScript>(script), existing);
    else
        SetClassAndRebuild(klass, existing);
}

void MonoBehaviour::CopyScriptFrom(MonoBehaviour& source)
{
    MonoScript* script = source.m_Script.Dereference();
    if (script == nullptr)
        SetClass(source.GetClass());
    else
        SetScript(source.m_Script);
}

// Replaces the binding: the old managed object is detached, the cache exchanged, and a new object
// made or `existing` attached. With an unusable script type it ends early, with the cache held but
// neither an instance nor a slot table, and the calls into the script then stop at their instance
// tests.
void MonoBehaviour::RebuildInstance(MonoClass* klass, MonoObject* existing, MonoScript* script)
{
    if (GetInstance() != nullptr)
        SetCachedScriptingObject(nullptr);
    ReleaseScriptCache();
    AcquireScriptCache(klass, script);

    const int type = m_ScriptCache->m_ScriptType;
    if (!IsValidScriptType(type))
    {
        if (IsWorldPlaying())
        {
            QorvaStr name = GetScriptFullClassName();
            DebugStringToFile(GetScriptLoadErrorMessage(type, name.empty() ? "Unknown" : name.c_str()).c_str(), 0, "", __LINE__, 512,
                              GetInstanceID());
        }
        return;
    }
    // Set only for a usable type. The pointer stays valid for as long as the cache reference is
    // held, and the short-way flag depends on it.
    m_Methods = m_ScriptCache->m_Methods.data();
    UpdatePerFrameShortWay();
    if (existing != nullptr)
    {
        Scripting::AttachWrapperToObject(existing, this);
        return;
    }
    MonoObject* exception = nullptr;
    MonoObject* instance = scripting_object_new_attached_constructed(m_ScriptCache->m_Class, this, &exception);
    if (exception != nullptr)
        Scripting::LogManagedException(exception, GetInstanceID(), nullptr);
    if (instance == nullptr && IsWorldPlaying())
        DebugStringToFile(Format("The script behaviour '%s' could not be instantiated!", GetScriptFullClassName().c_str()).c_str(), 0, "",
                          __LINE__, 512, GetInstanceID());
}

void MonoBehaviour::CheckMissingScript()
{
    if (GetClass() != nullptr || !IsWorldPlaying())
        return;
    GameObject* go = GetGameObjectPtr();
    const char* name = go && go->GetName() && go->GetName()[0] ? go->GetName() : "<null>";
    DebugStringToFile(Format("The referenced script on this Behaviour (Game Object '%s') is missing!", name).c_str(), 0, "", __LINE__,
                      512, GetInstanceID());
}

QorvaStr MonoBehaviour::GetScriptClassName() const
{
    // The lock covers the id look-up alone. When the id yields no MonoScript, the bound class
    // supplies the name; without either the name is empty.
    LockObjectCreation();
    Object* object = Object::IDToPointer(m_Script.GetInstanceID());
    UnlockObjectCreation();
    if (object != nullptr && object->IsDerivedFrom(kClassIDMonoScript))
        return static_cast<MonoScript*>(object)->GetScriptClassName();
    if (GetClass() != nullptr)
        return scripting_class_get_name(GetClass());
    return QorvaStr();
}

QorvaStr MonoBehaviour::GetScriptFullClassName() const
{
    LockObjectCreation();
    Object* object = Object::IDToPointer(m_Script.GetInstanceID());
    UnlockObjectCreation();
    if (object != nullptr && object->IsDerivedFrom(kClassIDMonoScript))
        return static_cast<MonoScript*>(object)->GetScriptFullClassName();
    if (MonoClass* klass = GetClass())
    {
        QorvaStr nameSpace = scripting_class_get_namespace(klass);
        // Class Door in namespace Game gives "Game.Door"; in the global namespace it gives "Door".
        return nameSpace.empty() ? QorvaStr(scripting_class_get_name(klass)) : nameSpace + "." + scripting_class_get_name(klass);
    }
    return QorvaStr();
}

void MonoBehaviour::ReleaseInstanceForReload()
{
    // The reference in m_Script stays, which lets SetScript bind the same script to its reloaded
    // class.
    SetCachedScriptingObject(nullptr);
    ReleaseScriptCache();
}

int MonoBehaviour::GetExecutionOrder() const
{
    MonoScript* script = m_Script.Dereference();
    return script ? script->GetExecutionOrder() : 0;
}

const char* MonoBehaviour::GetName() const
{
    // With a game object present m_Name plays no part, so SetName on a component renames the whole
    // object.
    if (GameObject* go = GetGameObjectPtr())
        return go->GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GameObject* go = GetGameObjectPtr())
        go->SetName(name);
    else
        m_Name = name;
}

void MonoBehaviour::SmartReset()
{
    if (GetInstance() != nullptr && !IsWorldPlaying())
        CallMethodInactive("Reset");
}

void ResetAndAwakeFromCode(Object& object, bool awake)
{
    // Reset comes before SmartReset, which for a behaviour calls the script's own Reset method, so
    // the script has the last word on the values before awaking.
    object.Reset();
    object.SmartReset();
    if (awake)
        object.AwakeFromLoad(static_cast<AwakeFromLoadMode>(4));
}

// --- calls into the script ---

ScriptingMethodMono MonoBehaviour::FindMethod(const char* name) const
{
    if (GetInstance() == nullptr)
        return ScriptingMethodMono();
    return scripting_class_find_method_with_flags(GetClass(), name, -1, kMethodInstanceOnly);
}

void MonoBehaviour::CallMethodIfActive(int slot)
{
    ScriptingMethodMono method = GetMethod(slot);
    if (!method)
        return;
    // Only the game object's state is tested, not whether the behaviour is enabled.
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    InvokeSlot(*this, method);
}

bool MonoBehaviour::CallMethodInactive(const char* name)
{
    // Takes a method without parameters by name, whatever the active state. True says that the
    // method exists, not that it ran without an exception.
    ScriptingMethodMono method = scripting_class_find_method_with_flags(GetClass(), name, -1, kMethodWithoutParameters);
    if (!method)
        return false;
    ScriptingInvocation invocation(method);
    invocation.object = GetInstance();
    invocation.classContext = GetClass();
    invocation.objectInstanceIDContextForException = GetInstanceID();
    invocation.CheckAndInvoke();
    return true;
}

void MonoBehaviour::CallAwake()
{
    // Set before any script code runs, so that an Awake which leads back into AddToManager or
    // AwakeFromLoad does not awake twice.
    m_DidAwake = true;
    if (ScriptingMethodMono internalAwake = GetMethod(kInternalAwake))
        InvokeSlot(*this, internalAwake);
    ScriptingMethodMono awake = GetMethod(kAwake);
    if (!awake)
        return;
    ScriptingInvocation invocation(awake);
    invocation.object = GetInstance();
    invocation.classContext = GetClass();
    invocation.objectInstanceIDContextForException = GetInstanceID();
    MonoObject* exception = nullptr;
    invocation.CheckAndInvoke(&exception);
    // A behaviour whose Awake throws is switched off; AddToManager sees this in its GetEnabled
    // test and skips the enable call.
    if (exception != nullptr && IsInstanceAlive())
        SetEnabled(false);
}

int MonoBehaviour::CallStartIfNeeded(Object* behaviour, void*)
{
    static_cast<MonoBehaviour*>(behaviour)->CallStartIfNeeded();
    return 1;
}

void MonoBehaviour::CallStartIfNeeded()
{
    if (m_DidStart)
        return;
    // The delayed call, the per-frame calls and the render calls all arrive here, and whichever is
    // first wins. Setting the flag before the script runs keeps Start from running again if it
    // leads back here.
    m_DidStart = true;
    UpdatePerFrameShortWay();
    if (ScriptingMethodMono main = GetMethod(kCoroutineMain))
        CallMethodAndStartCoroutine(main, nullptr);
    // The first method may have destroyed the behaviour, and then the second must not run.
    if (!IsInstanceAlive())
        return;
    if (ScriptingMethodMono start = GetMethod(kCoroutineStart))
        CallMethodAndStartCoroutine(start, nullptr);
}

void MonoBehaviour::SetRenderObjectListFunction(RenderObjectListFunction function)
{
    gRenderObjectList = function;
}

void MonoBehaviour::SetImageFilterFunctions(AddImageFilterFunction add, RemoveImageFilterFunction remove)
{
    gAddImageFilter = add;
    gRemoveImageFilter = remove;
}

void MonoBehaviour::RenderImageFilter(Object* source, Object* destination)
{
    if (IsDormantStateMachineAsset() || GetInstance() == nullptr)
        return;
    // Start has to run before the first image is filtered, and it may destroy the behaviour, hence
    // the test after it.
    CallStartIfNeeded();
    const ScriptingMethodMono method = GetMethod(kRenderImageFilter);
    if (!method || !IsInstanceAlive())
        return;
    ScriptingInvocation invocation(method);
    invocation.object = GetInstance();
    invocation.classContext = GetClass();
    invocation.objectInstanceIDContextForException = GetInstanceID();
    invocation.arguments.AddObject(Scripting::ScriptingWrapperFor(source));
    invocation.arguments.AddObject(Scripting::ScriptingWrapperFor(destination));
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}

void MonoBehaviour::CallOnRenderObject()
{
    if (GetInstance() == nullptr)
        return;
    CallStartIfNeeded();
    if (IsInstanceAlive())
        CallMethodIfActive(kRenderObject);
}

bool MonoBehaviour::CallOnDisableForUnload()
{
    if (GetInstance() == nullptr || m_Script.Dereference() == nullptr)
        return true;
    // Ordinary components are left out because RemoveFromManager makes their disable calls;
    // scriptable objects and state machine behaviours that are not dormant get them here.
    const bool stateMachine = m_ScriptCache && m_ScriptCache->m_IsStateMachineBehaviour && !IsDormantStateMachineAsset();
    if (IsScriptableObjectScript() || stateMachine)
    {
        if (ScriptingMethodMono disable = GetMethod(kRemoveFromManager))
            InvokeSlot(*this, disable);
        if (IsInstanceAlive())
            if (ScriptingMethodMono internal = GetMethod(kRemoveFromManagerInternal))
                InvokeSlot(*this, internal);
    }
    return IsInstanceAlive();
}

bool MonoBehaviour::WantsScriptableObjectAwake() const
{
    if (m_ScriptCache && m_ScriptCache->m_IsStateMachineBehaviour && !IsDormantStateMachineAsset())
        return true;
    return IsScriptableObjectScript();
}

// --- lifecycle ---

void MonoBehaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GameObject* go = GetGameObjectPtr();
    // Marked first, since a behaviour without an instance must be counted again too: it supports
    // no messages.
    if (go != nullptr)
        go->SetSupportedMessagesDirty();
    if (GetInstance() == nullptr)
    {
        Behaviour::AwakeFromLoad(mode);
        return;
    }
    const bool active = go != nullptr && go->IsActive();
    const bool dormant = IsDormantStateMachineAsset();
    if ((mode & 0x10) && active && !dormant)
        CallMethodIfActive(kOnDidApplyAnimationProperties);
    // No Awake call is made here: AddToManager makes it while m_DidAwake is still false.
    if (GetEnabled() && active && !dormant)
    {
        Behaviour::AwakeFromLoad(mode);
        return;
    }
    // What is left is disabled, inactive, dormant or without a game object. A disabled component
    // on an active object has awakeNow true and gets Awake without the enable slot; a scriptable
    // object has no active game object, so scriptableAwake gives it both. An ordinary component on
    // an inactive object waits.
    const bool awakeNow = !dormant && !m_DidAwake && active;
    const bool scriptableAwake = !m_DidAwake && WantsScriptableObjectAwake();
    if (awakeNow || scriptableAwake)
    {
        CallAwake();
        if (!IsInstanceAlive())
            return;
        if (scriptableAwake)
            if (ScriptingMethodMono enable = GetMethod(kAddToManager))
            {
                InvokeSlot(*this, enable);
                if (!IsInstanceAlive())
                    return;
            }
    }
    Behaviour::AwakeFromLoad(mode);
}

void MonoBehaviour::AddToManagers()
{
    // A behaviour joins only the lists whose slot its script fills, so a pass does not visit
    // scripts without the method. The execution order counts for the three update managers alone.
    const int order = GetExecutionOrder();
    if (GetMethod(kUpdate))
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (GetMethod(kFixedUpdate))
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (GetMethod(kLateUpdate))
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    if (GetMethod(kRenderObject) && gRenderObjectList != nullptr)
        gRenderObjectList(m_RenderObjectNode);
    if (GetMethod(kGUI))
    {
        if (IIMGUI* gui = GetIIMGUI())
        {
            m_GUITargetDisplays = gui->GetGUITargetDisplays(GetClass());
            gui->AddGUIScript(m_GUINode);
        }
        else
            printf_console("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
    }
}

void MonoBehaviour::AddToManager()
{
    // A script filter runs again once its behaviour is enabled.
    if (AudioKit::DSP* dsp = GetAudioCustomFilterDSP())
        GetIAudio()->SetDSPBypass(dsp, false);
    if (GetInstance() == nullptr || IsDormantStateMachineAsset())
        return;
    // Start is due later, after Awake and the enable call below. A per-frame call that comes
    // sooner runs it too, and m_DidStart turns the second attempt into a no-op. RemoveFromManager
    // cancels a call still pending.
    if (GetMethod(kCoroutineStart) || GetMethod(kCoroutineMain))
        GetDelayedCallManager().ScheduleCall(CallStartIfNeeded, GetInstanceID(), kStartDelay, nullptr, 0.0f, nullptr, kStartModes);
    // The nodes are linked before Awake runs. If Awake takes the behaviour out of the managers
    // again, they are unlinked and stay so; linking afterwards would bring a disabled behaviour
    // back.
    AddToManagers();
    if (!m_DidAwake)
    {
        CallAwake();
        if (!IsInstanceAlive() || !GetEnabled())
            return;
    }
    if (GetMethod(kAddToManager))
    {
        CallMethodIfActive(kAddToManager);
        if (!IsInstanceAlive() || !GetEnabled())
            return;
    }
    const ScriptingMethodMono renderImage = GetMethod(kRenderImageFilter);
    GameObject* go = GetGameObjectPtr();
    if (renderImage && gAddImageFilter != nullptr && go != nullptr)
        if (Qorva::Component* camera = go->QueryComponentExactTypeImplementation(kCameraClassID))
            gAddImageFilter(*camera, *this, MethodHasEngineAttribute(renderImage, "ImageEffectTransformsToLDR"),
                            MethodHasEngineAttribute(renderImage, "ImageEffectOpaque"));
}

void MonoBehaviour::UnlinkNodes()
{
    // A node may be in no list at all, as AddToManagers links only those with a slot and cleanup
    // runs this again, so removal has to work for an unlinked node.
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
}

void MonoBehaviour::RemoveFromManager()
{
    // Unlinking comes first and without conditions, so a behaviour whose instance is gone also
    // leaves the passes.
    UnlinkNodes();
    GameObject* go = GetGameObjectPtr();
    if (GetInstance() != nullptr && GetMethod(kRenderImageFilter) && gRemoveImageFilter != nullptr && go != nullptr)
        if (Qorva::Component* camera = go->QueryComponentExactTypeImplementation(kCameraClassID))
            gRemoveImageFilter(*camera, *this);
    // A disabled behaviour's script filter passes its input through.
    if (AudioKit::DSP* dsp = GetAudioCustomFilterDSP())
        GetIAudio()->SetDSPBypass(dsp, true);
    if (IsDormantStateMachineAsset() || GetInstance() == nullptr)
        return;
    // Disable calls answer an earlier Awake, so a behaviour that has not awoken gets none. The
    // instance is tested again for the second slot because the first may destroy it.
    if (IsInstanceAlive() && m_DidAwake)
        if (ScriptingMethodMono disable = GetMethod(kRemoveFromManager))
            InvokeSlot(*this, disable);
    if (IsInstanceAlive() && m_DidAwake)
        if (ScriptingMethodMono internal = GetMethod(kRemoveFromManagerInternal))
            InvokeSlot(*this, internal);
    // A behaviour disabled before its Start must not start; enabling it schedules the call again.
    if (IsInstanceAlive() && (GetMethod(kCoroutineStart) || GetMethod(kCoroutineMain)))
        GetDelayedCallManager().CancelCalls(GetInstanceID(), CallStartIfNeeded, nullptr, nullptr);
}

// Whether a per-frame call may go on: the instance is still bound and the game object active.
inline bool MonoBehaviour::PerFrameCallAllowed(MonoObject* instance) const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActive() && Scripting::GetCachedPtrFromScriptingWrapper(instance) != nullptr;
}

void MonoBehaviour::UpdatePerFrameShortWay()
{
    // Stores the answer to checks whose inputs rarely change, so code that changes m_DidStart,
    // m_ScriptCache or m_Methods must call this afterwards. A stale true would let
    // CallPerFrameSlot read through a null or freed m_Methods.
    m_PerFrameShortWay = m_DidStart && m_ScriptCache != nullptr && !m_ScriptCache->m_IsStateMachineBehaviour && m_Methods != nullptr;
}

// Update, FixedUpdate and LateUpdate run for every behaviour in the managers every frame, so their
// checks are made here in one inlined body: Start first while it is due, then the slot's method
// while the instance is still bound and the game object active. A started behaviour of a script
// that is not a state machine behaviour, with its method table (nearly every one), takes the short
// way, which makes the same checks less those its flag answers; the checks left only read, so the
// method is read last, which keeps it out of the registers the others need.
inline void MonoBehaviour::CallPerFrameSlot(int slot)
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    // Before Start the flag is false, so the first per-frame call goes the long way, runs Start
    // and thereby sets the flag; for an ordinary script the next call takes the short way.
    if (!m_PerFrameShortWay) [[unlikely]]
    {
        CallPerFrameSlotChecked(slot);
        return;
    }
    if (!PerFrameCallAllowed(instance))
        return;
    // No null test on the table: the flag is true only when there is one.
    const ScriptingMethodMono method = m_Methods[slot];
    if (!method)
        return;
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method.method, method.isInstance ? instance : nullptr, nullptr, &exception);
    if (exception != nullptr) [[unlikely]]
        LogPerFrameException(exception);
}

void MonoBehaviour::CallPerFrameSlotChecked(int slot)
{
    MonoObject* instance = GetInstance();
    // A state machine behaviour stays on this way for good, since its flag is never set; whether
    // it is dormant is asked each time.
    if (m_ScriptCache != nullptr && m_ScriptCache->m_IsStateMachineBehaviour && IsDormantStateMachineAsset())
        return;
    if (!m_DidStart)
    {
        CallStartIfNeeded();
        // Start may have rebound the script, so the instance read above may be out of date.
        instance = GetInstance();
    }
    if (!PerFrameCallAllowed(instance))
        return;
    if (const ScriptingMethodMono method = GetMethod(slot))
        InvokeSlot(*this, method);
}

void MonoBehaviour::LogPerFrameException(MonoObject* exception) const
{
    Scripting::LogManagedException(exception, GetInstanceID(), nullptr);
}

// Instantiated for the three update slots; another value would end in the LateUpdate branch.
template<int Slot>
void MonoBehaviour::RunPerFrameSlotPass(BaseBehaviourManager& manager)
{
    // The class id in the object's flags is its dynamic class's, and the three calls are final
    // here, so for an object of this class the call below is the one its virtual call would make.
    manager.CommonUpdate([](Behaviour& behaviour) {
        // An object of another class id gets an ordinary virtual call, so a subclass's override is
        // kept.
        if (behaviour.GetClassID() == kClassIDMonoBehaviour) [[likely]]
            static_cast<MonoBehaviour&>(behaviour).CallPerFrameSlot(Slot);
        else if constexpr (Slot == kUpdate)
            behaviour.Update();
        else if constexpr (Slot == kFixedUpdate)
            behaviour.FixedUpdate();
        else
            behaviour.LateUpdate();
    });
}

void MonoBehaviour::Update()
{
    CallPerFrameSlot(kUpdate);
}

void MonoBehaviour::FixedUpdate()
{
    CallPerFrameSlot(kFixedUpdate);
}

void MonoBehaviour::LateUpdate()
{
    CallPerFrameSlot(kLateUpdate);
}

void MonoBehaviour::Deactivate(DeactivateOperation operation)
{
    StopAllCoroutines();
    Behaviour::Deactivate(operation);
}

void MonoBehaviour::WillDestroyComponent()
{
    // The flag stays set, so an OnDestroy that destroys the same behaviour again comes back to
    // this test, gets the error logged and runs no slot twice.
    if (m_IsDestroying)
    {
        ErrorStringObject("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour", this);
        return;
    }
    m_IsDestroying = true;
    // OnDestroy answers Awake: a behaviour that has not awoken is destroyed without script calls.
    if (GetInstance() == nullptr || !m_DidAwake)
        return;
    // For ordinary components the disable calls belong to RemoveFromManager; a scriptable object
    // gets them here, ahead of OnDestroy.
    if (IsScriptableObjectScript())
    {
        if (ScriptingMethodMono disable = GetMethod(kRemoveFromManager))
            InvokeSlot(*this, disable);
        if (IsInstanceAlive())
            if (ScriptingMethodMono internal = GetMethod(kRemoveFromManagerInternal))
                InvokeSlot(*this, internal);
    }
    if (IsInstanceAlive())
        if (ScriptingMethodMono destroy = GetMethod(kOnDestroy))
            InvokeSlot(*this, destroy);
}

void MonoBehaviour::MainThreadCleanup()
{
    // Gives up the filter, the list nodes and the cache ahead of the destructor, which repeats
    // these steps without effect. The GUI ID list is left for the destructor.
    DestroyAudioCustomFilter();
    UnlinkNodes();
    ReleaseScriptCache();
    Behaviour::MainThreadCleanup();
}

// --- messages ---

bool MonoBehaviour::WillHandleMessage(void* receiver, int messageIndex, MessageData&)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(receiver);
    // Message slots follow the fixed ones in the table: message index 3 is read at
    // kMonoScriptCacheFixedSlotCount + 3. HandleMessage uses the same sum, so both must change
    // together.
    return behaviour->GetInstance() != nullptr && behaviour->GetMethod(kMonoScriptCacheFixedSlotCount + messageIndex);
}

void MonoBehaviour::HandleMessage(void* receiver, int messageIndex, MessageData& data)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(receiver);
    if (behaviour->IsDormantStateMachineAsset() || behaviour->GetInstance() == nullptr)
        return;
    ScriptingMethodMono method = behaviour->GetMethod(kMonoScriptCacheFixedSlotCount + messageIndex);
    if (!method)
        return;
    // Disabled behaviours do get messages; only a message with this option is held back from them.
    if (!behaviour->GetEnabled() &&
        (GameObject::GetMessageHandler().GetMessageIdentifier(messageIndex).options & MessageIdentifier::kDontSendToDisabled))
        return;
    ScriptingInvocation invocation(method);
    invocation.object = behaviour->GetInstance();
    invocation.classContext = behaviour->GetClass();
    invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
    if (data.type != kMessageParameterNone && !AddMessageArgument(invocation.arguments, data, method, behaviour))
        return;
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    // A void method returns null, so there is nothing to start as a coroutine.
    if (exception != nullptr || result == nullptr)
        return;
    behaviour->StartCoroutineFromMethodResult(method, result);
}

uint32_t MonoBehaviour::CalculateSupportedMessages()
{
    if (GetInstance() == nullptr)
        return 0;
    MessageHandler& handler = GameObject::GetMessageHandler();
    struct Bit
    {
        const char* name;
        uint32_t bit;
    };
    // Some messages share a bit. A script with OnCollisionEnter and OnTriggerStay gives 2 | 512 =
    // 514, and adding OnCollisionExit leaves it at 514.
    static const Bit kBits[] = {{"OnCollisionStay", 1},     {"OnCollisionEnter", 2},   {"OnCollisionExit", 2},
                                {"OnWillRenderObject", 16}, {"OnAnimatorMove", 64},    {"OnAnimatorIK", 128},
                                {"OnCollisionEnter2D", 256}, {"OnCollisionExit2D", 256}, {"OnCollisionStay2D", 256},
                                {"OnTriggerStay", 512}};
    uint32_t mask = 0;
    for (const Bit& bit : kBits)
    {
        // A negative index marks a name the handler does not know; without the test, -1 would read
        // the last fixed slot.
        int index = handler.MessageNameToIndex(bit.name);
        if (index >= 0 && GetMethod(kMonoScriptCacheFixedSlotCount + index))
            mask |= bit.bit;
    }
    return mask;
}
