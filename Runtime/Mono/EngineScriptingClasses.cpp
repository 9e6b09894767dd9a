#include "Mono/EngineScriptingClasses.h"

#include "Mono/CommonScriptingClasses.h"

#include <cstring>

namespace
{
EngineScriptingClasses gClasses;
bool gRegistered = false;

const char* const kEngineAssembly = "QorvaEngine.dll";
const char* const kEngineNamespace = "QorvaEngine";

MonoClass* EngineClass(const char* name) { return FindScriptingClassInAssembly(kEngineAssembly, kEngineNamespace, name); }
ScriptingMethodMono EngineMethod(const char* className, const char* methodName)
{
    return FindScriptingMethod(kEngineAssembly, kEngineNamespace, className, methodName);
}

void Clear() { std::memset(static_cast<void*>(&gClasses), 0, sizeof(gClasses)); }

void Fill()
{
    gClasses.asyncOperation = EngineClass("AsyncOperation");
    gClasses.bitStream = EngineClass("BitStream");
    gClasses.coroutine = EngineClass("Coroutine");
    gClasses.imageEffectOpaque = EngineClass("ImageEffectOpaque");
    gClasses.imageEffectTransformsToLDR = EngineClass("ImageEffectTransformsToLDR");
    gClasses.monoBehaviour = EngineClass("MonoBehaviour");
    gClasses.networkMessageInfo = EngineClass("NetworkMessageInfo");
    gClasses.object = EngineClass("Object");
    gClasses.renderTexture = EngineClass("RenderTexture");
    gClasses.rpc = EngineClass("RPC");
    gClasses.scriptableObject = EngineClass("ScriptableObject");
    gClasses.sharedBetweenAnimatorsAttribute = EngineClass("SharedBetweenAnimatorsAttribute");
    gClasses.stateMachineBehaviour = EngineClass("StateMachineBehaviour");
    gClasses.waitForEndOfFrame = EngineClass("WaitForEndOfFrame");
    gClasses.waitForFixedUpdate = EngineClass("WaitForFixedUpdate");
    gClasses.waitForSeconds = EngineClass("WaitForSeconds");
    gClasses.www = EngineClass("WWW");
    gClasses.getRequiredComponents = EngineMethod("AttributeHelperEngine", "GetRequiredComponents");
    gClasses.invokeMember = EngineMethod("SetupCoroutine", "InvokeMember");
    gClasses.invokeMoveNext = EngineMethod("SetupCoroutine", "InvokeMoveNext");
    gClasses.setProjectFolder = EngineMethod("StackTraceUtility", "SetProjectFolder");
    gClasses.postprocessStacktrace = EngineMethod("StackTraceUtility", "PostprocessStacktrace");
    gClasses.extractStringFromExceptionInternal = EngineMethod("StackTraceUtility", "ExtractStringFromExceptionInternal");
}
} // namespace

const EngineScriptingClasses& GetCommonScriptingClasses()
{
    if (!gRegistered)
    {
        gRegistered = true;
        RegisterScriptingClassCacheCallbacks(Fill, Clear);
        Fill();
    }
    return gClasses;
}
