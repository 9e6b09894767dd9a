#pragma once
// What the engine knows about one managed script class, computed once and shared by every script
// asset and script component of that class: the script kind, the method table of engine callbacks
// and messages (validated against the signatures the engine calls them with) and two animator flags.

#include "Foundation/Containers/DynamicArray.h"
#include "Mono/ScriptingAPI.h"

#include <atomic>

class Object;
class ScriptingManager;

enum ScriptKind
{
    kScriptTypeMonoBehaviourDerived = 0,
    kScriptTypeScriptableObjectDerived = 1,
    kScriptTypeNotInitialized = -1,
    kScriptTypeClassNotDerived = -2,
    kScriptTypeClassIsAbstract = -4,
    kScriptTypeClassIsGeneric = -6,
    kScriptTypeClassMissing = -7
};

// Fixed method-table slots; slot kMonoScriptCacheFixedSlotCount + i is engine message i.
enum MonoScriptCacheSlot
{
    kUpdate = 0,
    kLateUpdate = 1,
    kFixedUpdate = 2,
    kAwake = 3,
    kInternalAwake = 4,
    kStartNoCoroutine = 5,
    kMainNoCoroutine = 6,
    kRenderObject = 7,
    kAddToManager = 8,        // OnEnable
    kRemoveFromManager = 9,   // OnDisable
    kRemoveFromManagerInternal = 10,
    kCoroutineStart = 11,
    kCoroutineMain = 12,
    kRenderImageFilter = 13,
    kDrawGizmos = 14,
    kGUI = 15,
    kValidateProperties = 16,
    kSerializeNetView = 17,
    kNetworkInstantiate = 18,
    kOnDestroy = 19,
    kAudioFilterRead = 20,
    kOnDidApplyAnimationProperties = 21,
    kMonoScriptCacheFixedSlotCount = 29
};

struct MonoScriptCache
{
    std::atomic<int> m_RefCount;
    MonoClass* m_Class;
    dynamic_array<ScriptingMethodMono> m_Methods;
    int m_ScriptType;
    int64_t m_ClassKey;
    bool m_IsStateMachineBehaviour;
    bool m_HasSharedBetweenAnimatorsAttribute;
    std::atomic<void*> m_SerializationCache;

    MonoScriptCache();
    void Retain();
    void Release();
    int GetRefCount() const { return m_RefCount.load(); }
};

// Receives the method found by name, the script class and the script object; returns the method
// to store (empty to reject).
typedef ScriptingMethodMono (*MonoScriptCacheMethodChecker)(ScriptingMethodMono method, MonoClass* klass, Object* scriptObject);

MonoScriptCache* GetOrCreateScriptCache(MonoClass* klass, bool isEditorScript, Object* scriptObject);
MonoScriptCache* CreateMonoScriptCache(MonoClass* klass, Object* scriptObject);
void RegisterMonoScriptCacheMethod(int slot, MonoScriptCacheMethodChecker checker, const char* name);
typedef void (*ScriptRPCRegistrationCallback)(const char* methodName);
void SetScriptRPCRegistrationCallback(ScriptRPCRegistrationCallback callback);
// Frees a class's serialization data when its cache dies (installed by the script serialization).
typedef void (*ScriptSerializationCacheFreeFunction)(void* data, MemLabelIdentifier label);
void SetScriptSerializationCacheFreeFunction(ScriptSerializationCacheFreeFunction function);

bool CheckMethodParameters(ScriptingMethodMono method, MonoClass* klass, MonoClass* const* expected, int count,
                           Object* scriptObject);
bool IsValidScriptMessageMethod(ScriptingMethodMono method, int messageIndex, Object* scriptObject);
QorvaStr GetScriptLoadErrorMessage(int scriptType, const char* className);
inline bool IsValidScriptType(int scriptType) { return scriptType >= 0 && scriptType <= 2; }
