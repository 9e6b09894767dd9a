#pragma once
// MonoBehaviour: the engine class that binds a native object to an instance of a game script
// class. A script component (class derived from the managed MonoBehaviour) lives on a game object
// and receives the engine's per-frame calls and messages; a script object (derived from
// ScriptableObject) lives without one.

#include "Mono/MonoScriptCache.h"
#include "Mono/MonoScript.h"
#include "Mono/ScriptFieldTransfer.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferPPtr.h"

#include <type_traits>

struct Coroutine;
struct MessageData;

class AudioCustomFilter;
namespace AudioKit
{
class DSP;
}

class MonoBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour)
public:
    MonoBehaviour(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    static void InitializeClass();
    static void CleanupClass();

    // --- Object / Behaviour operations ---
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SmartReset() override;
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool GetNeedsPerObjectTypeTree() const override { return true; }
    uint32_t CalculateSupportedMessages() override;
    void WillDestroyComponent() override;
    void Deactivate(DeactivateOperation operation) override;
    // Final: the behaviour managers' passes call a script's slot directly for every object of
    // this class (RunPerFrameSlotPass).
    void Update() final;
    void FixedUpdate() final;
    void LateUpdate() final;
    void AddToManager() override;
    void RemoveFromManager() override;

    // --- the script ---
    void SetScript(PPtr<MonoScript> script, MonoObject* existing = nullptr);
    // Binds a behaviour the persistent manager has just produced from a file to the script its
    // file names (the script object, or null when it is not loaded) and builds the instance of
    // that class, before any field is read; the read then sees the script it already has.
    void SetScriptForLoading(MonoClass* klass, int scriptInstanceID, MonoScript* script);
    void SetClass(MonoClass* klass, MonoObject* existing = nullptr);
    void CopyScriptFrom(MonoBehaviour& source);
    void RebuildInstance(MonoClass* klass, MonoObject* existing, MonoScript* script);
    void CheckMissingScript();
    PPtr<MonoScript> GetScript() const { return m_Script; }
    MonoClass* GetClass() const { return m_ScriptCache ? m_ScriptCache->m_Class : nullptr; }
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    QorvaStr GetScriptClassName() const;
    QorvaStr GetScriptFullClassName() const;
    bool IsScriptableObjectScript() const;
    void ReleaseInstanceForReload();
    MonoObject* GetInstance() const { return GetCachedScriptingObject(); }
    // The instance exists and its native-pointer field still points at this object.
    bool IsInstanceAlive() const;
    bool IsDormantStateMachineAsset() const;
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }
    // The displays (bit per display) its OnGUI draws on, as the GUI module said when it joined.
    int GetGUITargetDisplays() const { return m_GUITargetDisplays; }
    // Runs its OnGUI through the GUI module for the display's current event; true when used.
    bool DoGUI(int layoutType, int skinMode, int displayIndex);
    // Its control ids, made on its first OnGUI call; null before.
    struct IDList* GetGUIIDList() const { return static_cast<struct IDList*>(m_GUIState); }
    bool GetDidAwake() const { return m_DidAwake; }
    bool GetDidStart() const { return m_DidStart; }
    bool IsDestroying() const { return m_IsDestroying; }
    int GetExecutionOrder() const;

    // --- script audio filter (OnAudioFilterRead) ---
    // The filter's unit through the audio module, null without one.
    AudioKit::DSP* GetAudioCustomFilterDSP() const;
    // Makes the filter on first demand when the script has the callback and the object is active.
    AudioKit::DSP* GetOrCreateAudioCustomFilterDSP();
    AudioCustomFilter* GetAudioCustomFilter() const { return m_AudioCustomFilter; }

    // --- calls into the script ---
    ScriptingMethodMono GetMethod(int slot) const { return m_Methods ? m_Methods[slot] : ScriptingMethodMono(); }
    ScriptingMethodMono FindMethod(const char* name) const;
    void CallMethodIfActive(int slot);
    bool CallMethodInactive(const char* name);
    void CallAwake();
    static int CallStartIfNeeded(Object* behaviour, void* userData);
    void CallStartIfNeeded();
    void CallOnRenderObject();
    // Where a behaviour whose script has "OnRenderObject" links its node when it joins its managers:
    // the render manager's list, which the rendering subsystem (built after this one) installs at
    // start-up. Null: such behaviours stay unlinked.
    typedef void (*RenderObjectListFunction)(BehaviourListNode& node);
    static void SetRenderObjectListFunction(RenderObjectListFunction function);
    bool IsLinkedForRenderObject() const { return m_RenderObjectNode.IsInList(); }
    // How a behaviour whose script has "OnRenderImage" joins and leaves the camera on its game
    // object as an image filter (with the flags of the method's ImageEffectTransformsToLDR and
    // ImageEffectOpaque attributes): installed at start-up by the rendering subsystem (built after
    // this one). Null: no filter is registered.
    typedef void (*AddImageFilterFunction)(Qorva::Component& camera, MonoBehaviour& behaviour, bool transformsToLDR, bool afterOpaque);
    typedef void (*RemoveImageFilterFunction)(Qorva::Component& camera, MonoBehaviour& behaviour);
    static void SetImageFilterFunctions(AddImageFilterFunction add, RemoveImageFilterFunction remove);
    // The filter's call: OnRenderImage(source, destination), Start first when it has not run; the
    // two render textures are given as objects (their wrappers are passed).
    void RenderImageFilter(Object* source, Object* destination);
    bool CallOnDisableForUnload();
    bool WantsScriptableObjectAwake() const;
    MonoObject* CallMethodWithArgument(ScriptingMethodMono method, MonoObject* value, MonoObject** exception);
    static void HandleMessage(void* receiver, int messageIndex, MessageData& data);
    static bool WillHandleMessage(void* receiver, int messageIndex, MessageData& data);

    // --- coroutines ---
    Coroutine* CreateCoroutine(MonoObject* enumerator, ScriptingMethodMono startMethod);
    MonoObject* StartCoroutineFromEnumerator(MonoObject* enumerator);
    Coroutine* StartCoroutineByName(const char* name, MonoObject* value);
    MonoObject* StartCoroutineByNameManaged(const char* name, MonoObject* value);
    Coroutine* CallMethodAndStartCoroutine(ScriptingMethodMono method, MonoObject* value);
    Coroutine* StartCoroutineFromMethodResult(ScriptingMethodMono method, MonoObject* result);
    void StopCoroutineByName(const char* name);
    void StopCoroutineByEnumerator(MonoObject* enumerator);
    void StopCoroutine(Coroutine* coroutine);
    void StopAllCoroutines();
    List<Coroutine>& GetActiveCoroutines() { return m_ActiveCoroutines; }

    // Fields in every back end: the Behaviour's, "m_Script", "m_Name", then the script's own.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    AudioCustomFilter* m_AudioCustomFilter = nullptr;
    void DestroyAudioCustomFilter();
    // SetScript for the persistent manager's reads, which may run on a loading thread: the script
    // is looked up as the binding does (never dereferenced, so never loaded or integrated there).
    void SetScriptReadFromFile(PPtr<MonoScript> script);
    void BindScript(MonoScript* asset, MonoObject* existing);
    void AcquireScriptCache(MonoClass* klass, MonoScript* script);
    void ReleaseScriptCache();
    void SetClassAndRebuild(MonoClass* klass, MonoObject* existing);
    void AddToManagers();
    void UnlinkNodes();
    inline void CallPerFrameSlot(int slot);
    inline bool PerFrameCallAllowed(MonoObject* instance) const;
    // Sets m_PerFrameShortWay from what it stands for; called wherever one of those changes.
    void UpdatePerFrameShortWay();
    // A behaviour manager's pass with this class's per-frame call inlined; other behaviours in the
    // pass get their virtual call. Installed by InitializeClass for the three manager kinds.
    template<int Slot>
    static void RunPerFrameSlotPass(BaseBehaviourManager& manager);
    // The per-frame call with every check, for a behaviour off the short way (not yet started, of
    // a state machine behaviour's script, or without a script cache or method table); the logging
    // of a per-frame call's exception.
    [[gnu::noinline, gnu::cold]] void CallPerFrameSlotChecked(int slot);
    [[gnu::noinline, gnu::cold]] void LogPerFrameException(MonoObject* exception) const;

    // What the per-frame calls read comes first, right after the base classes' fields, so one
    // behaviour's call touches two or three cache lines of it rather than five.
    bool m_DidAwake;
    bool m_DidStart;
    bool m_UseGUILayout;
    bool m_IsDestroying;
    // Started, with a script cache that is not a state machine behaviour's and its method table:
    // the per-frame calls need not check those one by one.
    bool m_PerFrameShortWay;
    PPtr<MonoScript> m_Script;
    int m_GUITargetDisplays;
    MonoScriptCache* m_ScriptCache;
    const ScriptingMethodMono* m_Methods;
    BehaviourManagerNode m_UpdateNode;
    BehaviourManagerNode m_FixedUpdateNode;
    BehaviourManagerNode m_LateUpdateNode;
    QorvaStr m_Name;
    List<Coroutine> m_ActiveCoroutines;
    BehaviourListNode m_GUINode;
    BehaviourListNode m_RenderObjectNode;
    void* m_GUIState;
    void* m_AudioFilter;
};

// Reset, SmartReset and, when asked, AwakeFromLoad with mode 4 (script objects made from code).
void ResetAndAwakeFromCode(Object& object, bool awake);
int GetMonoBehaviourScriptType(const MonoBehaviour& behaviour);

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    PPtr<MonoScript> script = m_Script;
    transfer.Transfer(script, "m_Script");
    transfer.Transfer(m_Name, "m_Name", 1);
    transfer.Align();
    if (transfer.IsReading() || transfer.IsReadingPPtr())
    {
        if (transfer.GetFlags() & kTransferThreadedLoad)
            SetScriptReadFromFile(script);
        else
            SetScript(script);
    }
    if constexpr (std::is_same<TransferFunction, SafeBinaryRead>::value)
    {
        if (GetInstance() != nullptr && GetClass() != nullptr)
            transfer.OverrideRootTypeName(GetScriptClassName().c_str());
    }
    if (GetInstance() != nullptr)
        TransferScriptFields(transfer, GetInstance(), GetClass(), m_ScriptCache);
}
