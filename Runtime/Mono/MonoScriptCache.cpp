/*
 * Sorts a managed class into a script kind and, for MonoBehaviour and ScriptableObject classes,
 * finds by name the methods the engine will call on it. CreateMonoScriptCache decides the kind
 * first; the method table, RPC names and animator flags are filled in only for those two kinds. A
 * candidate method is stored only after its signature passes a slot checker, the default slot
 * rules or the message check, and a rejected one leaves an empty entry. The slot definitions and
 * the two installed callbacks are file-wide state read while caches are built or freed, so a
 * change to them does not alter the method tables of existing caches.
 */
#include "Mono/MonoScriptCache.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageHandler.h"

#include <cstring>
#include <map>
#include <string>

namespace
{
// One fixed slot's rule. A null name leaves the slot empty, and a null checker selects the default
// rules: no parameters, and no enumerator result except in the two coroutine slots.
struct SlotDefinition
{
    const char* name;
    MonoScriptCacheMethodChecker checker;
};

// Null until installed; while it is null, RegisterRPCMethods does nothing.
ScriptRPCRegistrationCallback gRPCRegistration = nullptr;
ScriptSerializationCacheFreeFunction gFreeSerializationCache = nullptr;

ScriptingMethodMono CheckRenderImage(ScriptingMethodMono method, MonoClass* klass, Object* scriptObject)
{
    MonoClass* renderTexture = GetCommonScriptingClasses().renderTexture;
    MonoClass* expected[2] = {renderTexture, renderTexture};
    return CheckMethodParameters(method, klass, expected, 2, scriptObject) ? method : ScriptingMethodMono();
}

// The second parameter is optional. A method with one argument is checked against the bit stream
// alone; any other count is checked against both classes, so zero or three arguments fail with a
// message asking for exactly 2.
ScriptingMethodMono CheckSerializeNetworkView(ScriptingMethodMono method, MonoClass* klass, Object* scriptObject)
{
    const EngineScriptingClasses& engine = GetCommonScriptingClasses();
    MonoClass* expected[2] = {engine.bitStream, engine.networkMessageInfo};
    int count = scripting_method_get_argument_count(method) == 1 ? 1 : 2;
    return CheckMethodParameters(method, klass, expected, count, scriptObject) ? method : ScriptingMethodMono();
}

ScriptingMethodMono CheckNetworkInstantiate(ScriptingMethodMono method, MonoClass* klass, Object* scriptObject)
{
    MonoClass* expected[1] = {GetCommonScriptingClasses().networkMessageInfo};
    return CheckMethodParameters(method, klass, expected, 1, scriptObject) ? method : ScriptingMethodMono();
}

ScriptingMethodMono CheckAudioFilterRead(ScriptingMethodMono method, MonoClass* klass, Object* scriptObject)
{
    CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    MonoClass* expected[2] = {common.singleArray, common.int32};
    return CheckMethodParameters(method, klass, expected, 2, scriptObject) ? method : ScriptingMethodMono();
}

// The position in this table is the MonoScriptCacheSlot value, so the order must match that enum.
// Start and Main each appear twice, once for the plain slot and once for the coroutine slot. The
// 22 entries fill slots 0 to 21; slots 22 to 28 are zero-initialized and stay nameless until
// RegisterMonoScriptCacheMethod sets them.
SlotDefinition gSlots[kMonoScriptCacheFixedSlotCount] = {
    {"Update", nullptr}, {"LateUpdate", nullptr}, {"FixedUpdate", nullptr}, {"Awake", nullptr},
    {"__internalAwake", nullptr}, {"Start", nullptr}, {"Main", nullptr}, {"OnRenderObject", nullptr},
    {"OnEnable", nullptr}, {"OnDisable", nullptr}, {"OnDisableINTERNAL", nullptr}, {"Start", nullptr},
    {"Main", nullptr}, {"OnRenderImage", CheckRenderImage}, {"OnDrawGizmos", nullptr}, {"OnGUI", nullptr},
    {"OnValidate", nullptr}, {"OnSerializeNetworkView", CheckSerializeNetworkView},
    {"OnNetworkInstantiate", CheckNetworkInstantiate}, {"OnDestroy", nullptr},
    {"OnAudioFilterRead", CheckAudioFilterRead}, {"OnDidApplyAnimationProperties", nullptr},
};

const char* const kScriptCacheFile = "Runtime/Mono/MonoScriptCache";

int ManagerInstanceID()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager ? manager->GetInstanceID() : 0;
}

// The line is the number shown in the log entry beside kScriptCacheFile, chosen by the caller. A
// null script object is logged as instance 0.
void LogScriptError(const QorvaStr& text, int line, Object* scriptObject)
{
    DebugStringToFile(text.c_str(), 0, kScriptCacheFile, line, 0x804, scriptObject ? scriptObject->GetInstanceID() : 0,
                      ManagerInstanceID());
}

QorvaStr ClassName(MonoClass* klass) { return klass ? QorvaStr(scripting_class_get_name(klass)) : QorvaStr(); }

// The methods of the class and its bases up to and including the engine's Object class.
void CollectMethods(MonoClass* klass, std::vector<ScriptingMethodMono>& methods)
{
    // If this class is not among the bases, the walk ends after the root class, whose parent is
    // null. A null klass collects nothing.
    MonoClass* stop = GetCommonScriptingClasses().object;
    for (MonoClass* current = klass; current != nullptr; current = scripting_class_get_parent(current))
    {
        // Methods pile up with the most derived class first, an order FillMethodTable depends on
        // to resolve overrides.
        scripting_class_get_methods(current, methods);
        if (current == stop)
            break;
    }
}

// Only a return type of exactly IEnumerator counts; a class that implements the interface does
// not.
bool ReturnsEnumerator(ScriptingMethodMono method)
{
    MonoType* type = scripting_method_get_return_type(method);
    return type != nullptr && scripting_class_from_type(type) == GetScriptingManager().GetCommonClasses().iEnumerator;
}

// Builds the table in two passes over one name map: the fixed slots first, then the engine
// messages. With 29 fixed slots, message 3 lands at index 32.
void FillMethodTable(MonoScriptCache& cache, Object* scriptObject)
{
    MessageHandler& handler = GameObject::GetMessageHandler();
    const int messageCount = handler.GetMessageCount();
    // Every entry starts empty, so slots and messages skipped below need no further write.
    cache.m_Methods.resize_initialized(kMonoScriptCacheFixedSlotCount + messageCount, ScriptingMethodMono());

    std::vector<ScriptingMethodMono> collected;
    CollectMethods(cache.m_Class, collected);
    std::map<std::string, ScriptingMethodMono> byName;
    // Walking backwards lets later writes come from more derived classes. If both a base and its
    // subclass declare Update, the base's is stored first and the subclass's then replaces it.
    // Static methods are left out, so they never hide an instance method of the same name.
    for (size_t i = collected.size(); i-- > 0;)
        if (scripting_method_is_instance(collected[i]))
            byName[scripting_method_get_name(collected[i])] = collected[i];

    const QorvaStr className = ClassName(cache.m_Class);
    for (int slot = 0; slot < kMonoScriptCacheFixedSlotCount; ++slot)
    {
        const SlotDefinition& definition = gSlots[slot];
        if (definition.name == nullptr)
            continue;
        std::map<std::string, ScriptingMethodMono>::iterator found = byName.find(definition.name);
        ScriptingMethodMono method = found == byName.end() ? ScriptingMethodMono() : found->second;
        if (method)
        {
            // A checker replaces the default rules entirely: the parameter and enumerator tests
            // below do not run for its slot.
            if (definition.checker != nullptr)
                method = definition.checker(method, cache.m_Class, scriptObject);
            else if (scripting_method_get_argument_count(method) > 0)
            {
                LogScriptError("Script error (" + className + "): " + definition.name + "() can not take parameters.", 465, scriptObject);
                method = ScriptingMethodMono();
            }
            else if (ReturnsEnumerator(method))
            {
                // An enumerator is allowed here. A Start returning IEnumerator fills
                // kCoroutineStart and leaves kStartNoCoroutine empty, while a Start returning void
                // fills both, so a filled coroutine slot does not by itself mean the method is a
                // coroutine.
                if (slot == kCoroutineStart || slot == kCoroutineMain)
                    ;
                else
                {
                    // The plain Start and Main slots drop an enumerator without logging, because
                    // the matching coroutine slot accepts the same method. Any other default slot
                    // reports it as an error.
                    if (slot != kStartNoCoroutine && slot != kMainNoCoroutine)
                        LogScriptError("Script error (" + className + "): " + definition.name + "() can not be a coroutine.", 475, scriptObject);
                    method = ScriptingMethodMono();
                }
            }
        }
        cache.m_Methods[slot] = method;
    }

    for (int i = 0; i < messageCount; ++i)
    {
        MessageIdentifier message = handler.GetMessageIdentifier(i);
        // Messages not meant for scripts keep their empty entry, which preserves the fixed offset
        // between message number and table index.
        if ((message.options & MessageIdentifier::kSendToScripts) == 0)
            continue;
        std::map<std::string, ScriptingMethodMono>::iterator found = byName.find(message.messageName);
        ScriptingMethodMono method = found == byName.end() ? ScriptingMethodMono() : found->second;
        if (method)
        {
            // This only warns; the method is still validated and stored like any other message.
            if (std::strcmp(message.messageName, "OnLevelWasLoaded") == 0)
                DebugStringToFile(Format("%s was found on %s\n%s", message.messageName, className.c_str(),
                                         "This message has been deprecated and will be removed in a later version of Qorva.\n"
                                         "Add a delegate to SceneManager.sceneLoaded instead to get notifications after scene loading has completed").c_str(),
                                  0, "", 375, 512, scriptObject ? scriptObject->GetInstanceID() : 0, 0);
            // Takes the message number i, not the table index.
            if (!IsValidScriptMessageMethod(method, i, scriptObject))
                method = ScriptingMethodMono();
        }
        cache.m_Methods[kMonoScriptCacheFixedSlotCount + i] = method;
    }
}

// Hands over names only, and runs once per cache creation, so the callback must be installed
// before the caches are built for their RPC names to reach it. A method marked in both a base and
// an override is reported for each.
void RegisterRPCMethods(MonoScriptCache& cache)
{
    MonoClass* rpc = GetCommonScriptingClasses().rpc;
    if (gRPCRegistration == nullptr || rpc == nullptr)
        return;
    std::vector<ScriptingMethodMono> collected;
    CollectMethods(cache.m_Class, collected);
    for (const ScriptingMethodMono& method : collected)
        if (scripting_method_is_instance(method) && scripting_method_has_attribute(method, rpc))
            gRPCRegistration(scripting_method_get_name(method));
}

// A null on either side gives false, so an engine class that was not found matches nothing.
bool IsOrDerives(MonoClass* klass, MonoClass* base)
{
    return klass != nullptr && base != nullptr && (klass == base || scripting_class_is_subclass_of(klass, base));
}
} // namespace

// The count starts at 1, which is the creator's own reference.
MonoScriptCache::MonoScriptCache()
    : m_RefCount(1), m_Class(nullptr), m_Methods(kMemDynamicArray), m_ScriptType(kScriptTypeNotInitialized), m_ClassKey(0),
      m_IsStateMachineBehaviour(false), m_HasSharedBetweenAnimatorsAttribute(false), m_SerializationCache(nullptr)
{
}

// Each call also registers the cache with the manager, if one exists; without a manager only the
// count changes.
void MonoScriptCache::Retain()
{
    m_RefCount.fetch_add(1);
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        manager->RegisterScriptCache(this);
}

void MonoScriptCache::Release()
{
    // fetch_sub returns the old value, so subtracting 1 gives the new count: an old value of 1
    // means this was the last reference.
    if (m_RefCount.fetch_sub(1) - 1 == 0)
    {
        // The exchange takes the pointer out of the cache, so the data is handed to the free
        // function at most once.
        void* serialization = m_SerializationCache.exchange(nullptr);
        if (serialization != nullptr && gFreeSerializationCache != nullptr)
            gFreeSerializationCache(serialization, kMemMono);
        QORVA_DELETE(this, kMemScriptManager);
        // The object is gone, so no member may be read after this point; the notification below
        // needs m_ClassKey.
        return;
    }
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        manager->NotifyScriptCacheRelease(m_ClassKey);
}

// Returns a cache holding one reference and does not register it with the manager; Retain does
// that. A null class still gives a cache, of kind kScriptTypeClassMissing.
MonoScriptCache* CreateMonoScriptCache(MonoClass* klass, Object* scriptObject)
{
    MonoScriptCache* cache = QORVA_NEW(MonoScriptCache, kMemScriptManager)();
    cache->m_Class = klass;
    // The class address is the key GetOrCreateScriptCache looks up, so both must derive it the
    // same way. A null class has key 0.
    cache->m_ClassKey = reinterpret_cast<int64_t>(klass);
    const EngineScriptingClasses& engine = GetCommonScriptingClasses();
    // The order decides the kind. Null comes first because the other tests need a class, and
    // abstract and generic come before the base-class tests, so an abstract MonoBehaviour subclass
    // is kScriptTypeClassIsAbstract and not a usable script.
    if (klass == nullptr)
        cache->m_ScriptType = kScriptTypeClassMissing;
    else if (scripting_class_is_abstract(klass))
        cache->m_ScriptType = kScriptTypeClassIsAbstract;
    else if (scripting_class_is_generic(klass) || scripting_class_is_inflated(klass))
        cache->m_ScriptType = kScriptTypeClassIsGeneric;
    else if (IsOrDerives(klass, engine.monoBehaviour))
        cache->m_ScriptType = kScriptTypeMonoBehaviourDerived;
    else if (IsOrDerives(klass, engine.scriptableObject))
        cache->m_ScriptType = kScriptTypeScriptableObjectDerived;
    else
        cache->m_ScriptType = kScriptTypeClassNotDerived;

    // For the other kinds m_Methods keeps size zero, so check the kind before indexing a slot.
    if (cache->m_ScriptType == kScriptTypeMonoBehaviourDerived || cache->m_ScriptType == kScriptTypeScriptableObjectDerived)
    {
        FillMethodTable(*cache, scriptObject);
        RegisterRPCMethods(*cache);
        cache->m_IsStateMachineBehaviour = IsOrDerives(klass, engine.stateMachineBehaviour);
        cache->m_HasSharedBetweenAnimatorsAttribute = scripting_class_has_attribute(klass, engine.sharedBetweenAnimatorsAttribute);
    }
    return cache;
}

// A cache found in the manager is returned without an added reference, while a new one carries its
// creation reference.
MonoScriptCache* GetOrCreateScriptCache(MonoClass* klass, bool, Object* scriptObject)
{
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        if (MonoScriptCache* cache = manager->GetMonoScriptCache(reinterpret_cast<int64_t>(klass)))
            return cache;
    return CreateMonoScriptCache(klass, scriptObject);
}

// Slots outside 0 to 28 are ignored. The name pointer is kept, not copied, so the string must
// outlive the table.
void RegisterMonoScriptCacheMethod(int slot, MonoScriptCacheMethodChecker checker, const char* name)
{
    if (slot < 0 || slot >= kMonoScriptCacheFixedSlotCount)
        return;
    gSlots[slot].name = name;
    gSlots[slot].checker = checker;
}

void SetScriptRPCRegistrationCallback(ScriptRPCRegistrationCallback callback) { gRPCRegistration = callback; }
void SetScriptSerializationCacheFreeFunction(ScriptSerializationCacheFreeFunction function) { gFreeSerializationCache = function; }

// Demands the exact count, then tests each parameter in turn and logs only the first failure.
// Returning false tells the slot checkers to leave the slot empty.
bool CheckMethodParameters(ScriptingMethodMono method, MonoClass* klass, MonoClass* const* expected, int count, Object* scriptObject)
{
    const QorvaStr head = "Script error (" + ClassName(klass) + "): " + scripting_method_get_name(method) + ".\n";
    if (scripting_method_get_argument_count(method) != count)
    {
        LogScriptError(Format("%sThe function must have exactly %i parameters.\n%s", head.c_str(), count, "The function will be ignored."),
                       87, scriptObject);
        return false;
    }
    MonoClass* systemObject = GetScriptingManager().GetCommonClasses().systemObject;
    for (int i = 0; i < count; ++i)
    {
        MonoClass* parameter = scripting_class_from_type(scripting_method_get_nth_argument_type(method, i));
        // The test runs from the expected class up to the declared one, because the method
        // receives the expected type: if B derives from A and B is expected, a parameter of type A
        // passes, but a subclass of B does not. System.Object passes even when the expected class
        // is null.
        if (parameter == systemObject || IsOrDerives(expected[i], parameter))
            continue;
        QorvaStr names;
        for (int k = 0; k < count; ++k)
        {
            if (k)
                names += " and ";
            names += ClassName(expected[k]);
        }
        LogScriptError("Script error(" + ClassName(klass) + "): " + scripting_method_get_name(method) + ".\n" +
                           "The function parameters have to be of type: " + names + ".\n" + "The function will be ignored.",
                       116, scriptObject);
        return false;
    }
    return true;
}

// Tests run from cheapest to most specific, and the first match accepts. A method without
// parameters is valid for any message, even one that carries a value.
bool IsValidScriptMessageMethod(ScriptingMethodMono method, int messageIndex, Object* scriptObject)
{
    MessageHandler& handler = GameObject::GetMessageHandler();
    MessageIdentifier message = handler.GetMessageIdentifier(messageIndex);
    const QorvaStr header = QorvaStr("Script error: ") + message.messageName + "\n";
    const char* footer = "The message will be ignored.";
    int count = scripting_method_get_argument_count(method);
    if (count >= 2)
    {
        LogScriptError(header + "The message must have 0 or 1 parameters.\n" + footer, 177, scriptObject);
        return false;
    }
    if (count == 0)
        return true;
    const int parameterClassID = message.parameterClassId;
    // Zero means the message carries no value, so a method with one parameter is refused.
    if (parameterClassID == 0)
    {
        LogScriptError(header + "The message may not have any parameters.\n" + footer, 190, scriptObject);
        return false;
    }
    MonoClass* parameter = scripting_class_from_type(scripting_method_get_nth_argument_type(method, 0));
    QorvaStr typeName = message.scriptParamName ? message.scriptParamName : "";
    if (message.scriptParamName != nullptr)
    {
        CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
        // The named class is looked up in the engine image and must match exactly; if the image or
        // class is not there, the later tests still decide.
        MonoClass* named = common.engineImage ? mono_class_from_name(common.engineImage, "QorvaEngine", message.scriptParamName) : nullptr;
        if (named != nullptr && parameter == named)
            return true;
    }
    if (parameter == GetScriptingManager().GetCommonClasses().systemObject)
        return true;
    // Identifiers from this value up lie outside the native class hierarchy, so they are compared
    // for equality; lower ones go through the hierarchy test.
    if (parameterClassID >= kClassIDOutOfHierarchyInt)
    {
        if (GetScriptingManager().ClassIDForScriptingClass(parameter) == parameterClassID)
            return true;
    }
    else if (parameterClassID >= 0 && parameterClassID < Object::ms_MaxClassID)
    {
        // With no class the id is -1, and the range test below keeps it out of the hierarchy
        // lookup.
        int nativeID = parameter ? GetNativeClassIDForScriptingClass(parameter) : -1;
        if (nativeID >= 0 && nativeID < Object::ms_MaxClassID && Object::IsDerivedFromClassID(parameterClassID, nativeID))
            return true;
        // Affects only the error text: the native class name replaces the script parameter name.
        typeName = Object::ClassIDToString(parameterClassID);
    }
    // Accepts whatever parameter class the method declares.
    if (parameterClassID == kClassIDOutOfHierarchyAny)
        return true;
    LogScriptError(header + "This message parameter has to be of type: " + typeName + "\n" + footer, 242, scriptObject);
    return false;
}

// A null or empty class name is shown as Unknown. Valid kinds and kScriptTypeNotInitialized give
// an empty string, so an empty result alone does not prove that the script is usable.
QorvaStr GetScriptLoadErrorMessage(int scriptType, const char* className)
{
    const char* name = className && className[0] ? className : "Unknown";
    switch (scriptType)
    {
        case kScriptTypeClassNotDerived:
            return Format("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
        case kScriptTypeClassIsAbstract:
            return Format("The class named '%s' is abstract. The script class can't be abstract!", name);
        case kScriptTypeClassIsGeneric:
            return Format("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
        case kScriptTypeClassMissing:
            return "The referenced script on this Behaviour is missing!";
        default:
            return QorvaStr();
    }
}
