#pragma once
// The engine assembly's classes and methods that native code calls, looked up by name after each
// assembly load; every entry is null when the assembly lacks it.

#include "Mono/ScriptingAPI.h"

struct EngineScriptingClasses
{
    MonoClass* asyncOperation;
    MonoClass* bitStream;
    MonoClass* coroutine;
    MonoClass* imageEffectOpaque;
    MonoClass* imageEffectTransformsToLDR;
    MonoClass* monoBehaviour;
    MonoClass* networkMessageInfo;
    MonoClass* object;
    MonoClass* renderTexture;
    MonoClass* rpc;
    MonoClass* scriptableObject;
    MonoClass* sharedBetweenAnimatorsAttribute;
    MonoClass* stateMachineBehaviour;
    MonoClass* waitForEndOfFrame;
    MonoClass* waitForFixedUpdate;
    MonoClass* waitForSeconds;
    MonoClass* www;
    ScriptingMethodMono getRequiredComponents;
    ScriptingMethodMono invokeMember;
    ScriptingMethodMono invokeMoveNext;
    ScriptingMethodMono setProjectFolder;
    ScriptingMethodMono postprocessStacktrace;
    ScriptingMethodMono extractStringFromExceptionInternal;
};

// Built on first use; rebuilt after every assembly load and cleared before a reload.
const EngineScriptingClasses& GetCommonScriptingClasses();
