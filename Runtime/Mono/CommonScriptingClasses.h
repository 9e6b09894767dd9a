#pragma once
// Managed class look-up by assembly file name, namespace and class name, the record of core
// runtime classes the scripting manager keeps, and the callback lists through which modules keep
// their own class caches in step with assembly loading.

#include "Mono/ScriptingAPI.h"

struct CommonScriptingClasses
{
    MonoImage* engineImage;
    MonoClass* enumClass;
    MonoClass* iEnumerator;
    MonoClass* systemObject;
    MonoClass* intPtr;
    MonoClass* uInt16;
    MonoClass* uInt32;
    MonoClass* int16;
    MonoClass* int64;
    MonoClass* boolean;
    MonoClass* multicastDelegate;
    MonoClass* hashtable;
    MonoClass* arrayList;
    MonoClass* dateTime;
    MonoClass* iDictionary;
    MonoClass* iList;
    MonoClass* byteClass;
    MonoClass* charClass;
    MonoClass* int32;
    MonoClass* string;
    MonoClass* single;
    MonoClass* singleArray;
    MonoClass* doubleClass;
    ScriptingMethodMono moveNext;
    ScriptingMethodMono getCurrent;
    ScriptingMethodMono dispose;
};

MonoClass* FindScriptingClassInAssembly(const char* assemblyName, const char* nameSpace, const char* className);
// The class path may name nested classes separated by "/".
MonoClass* FindScriptingClassNested(const char* assemblyName, const char* nameSpace, const char* classPath);
MonoClass* FindScriptingClassOrLog(const char* assemblyName, const char* nameSpace, const char* classPath);
ScriptingMethodMono FindScriptingMethod(const char* assemblyName, const char* nameSpace, const char* classPath, const char* methodName);
ScriptingMethodMono FindScriptingMethodOrLog(const char* assemblyName, const char* nameSpace, const char* classPath, const char* methodName);
// The first of "QorvaEngine", "QorvaEngine.Audio", "QorvaEngine.Experimental.Director",
// "QorvaEngine.VR" in the engine assembly that has the class.
MonoClass* FindEngineScriptingClass(const char* className);
// From classID up the native hierarchy: the first class whose name resolves to baseClass or a
// class derived from it; null when class 0 misses too.
MonoClass* FindNearestEngineScriptingClass(int classID, MonoClass* baseClass);

void FillCommonScriptingClasses(CommonScriptingClasses& classes);
void ClearCommonScriptingClasses(CommonScriptingClasses& classes);

typedef void (*ScriptingClassCacheCallback)();
void RegisterScriptingClassCacheCallbacks(ScriptingClassCacheCallback fill, ScriptingClassCacheCallback clear);
