/*
 * Looks up managed classes and methods by assembly, namespace and name, and fills or clears the
 * shared record that caches them. The lookups build on one another: a plain class search through
 * the MonoManager, a nested-path search above it, then method searches and variants that log a
 * miss. Other code can register callbacks, which run before the record's own entries are filled
 * and before they are wiped.
 */
#include "Mono/CommonScriptingClasses.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Objects/BaseClasses/Object.h"

#include <cstring>
#include <vector>

namespace
{
const int kMaxCacheCallbacks = 64;
ScriptingClassCacheCallback gFillCallbacks[kMaxCacheCallbacks];
ScriptingClassCacheCallback gClearCallbacks[kMaxCacheCallbacks];
// Number of used entries at the front of each table; the fill and clear loops run them in
// registration order.
int gFillCount = 0;
int gClearCount = 0;

const char* const kCorlib = "mscorlib.dll";
// Searched in this order, so a class name present in two namespaces resolves to the earlier one.
const char* const kEngineNamespaces[] = {"QorvaEngine", "QorvaEngine.Audio", "QorvaEngine.Experimental.Director", "QorvaEngine.VR"};

MonoClass* CorlibClass(const char* nameSpace, const char* name)
{
    return FindScriptingClassOrLog(kCorlib, nameSpace, name);
}

ScriptingMethodMono CorlibMethod(const char* nameSpace, const char* className, const char* methodName)
{
    return FindScriptingMethodOrLog(kCorlib, nameSpace, className, methodName);
}
} // namespace

// Gives null while no MonoManager exists, which callers see as a class that was not found.
MonoClass* FindScriptingClassInAssembly(const char* assemblyName, const char* nameSpace, const char* className)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return nullptr;
    return manager->GetMonoClassWithAssemblyName(className, nameSpace, assemblyName);
}

// Resolves a path such as "A/B/C", where the namespace applies to the outermost class and each
// later name is sought among the nested types of the class before it. A missing segment ends the
// walk with null.
MonoClass* FindScriptingClassNested(const char* assemblyName, const char* nameSpace, const char* classPath)
{
    if (std::strchr(classPath, '/') == nullptr)
        return FindScriptingClassInAssembly(assemblyName, nameSpace, classPath);
    QorvaTempStr path(classPath);
    size_t start = 0;
    size_t slash = path.find('/');
    MonoClass* current = FindScriptingClassInAssembly(assemblyName, nameSpace, path.substr(0, slash).c_str());
    while (current != nullptr && slash != QorvaTempStr::npos)
    {
        start = slash + 1;
        slash = path.find('/', start);
        // For "A/B/C" the first pass has start 2 and slash 3, giving "B"; the second has start 4
        // and no further slash, so the rest, "C", is taken and the loop ends.
        QorvaTempStr segment = path.substr(start, slash == QorvaTempStr::npos ? QorvaTempStr::npos : slash - start);
        std::vector<MonoClass*> nested;
        scripting_class_get_nested_types(current, nested);
        MonoClass* found = nullptr;
        for (MonoClass* candidate : nested)
            if (segment == scripting_class_get_name(candidate))
            {
                found = candidate;
                break;
            }
        current = found;
    }
    return current;
}

// A miss is logged but still returned as null, so callers have to check the result.
MonoClass* FindScriptingClassOrLog(const char* assemblyName, const char* nameSpace, const char* classPath)
{
    MonoClass* klass = FindScriptingClassNested(assemblyName, nameSpace, classPath);
    if (klass == nullptr)
        DebugStringToFile(Format("Unable to find type [%s]%s.%s", assemblyName, nameSpace, classPath).c_str(), 0, "", 120, 1);
    return klass;
}

ScriptingMethodMono FindScriptingMethod(const char* assemblyName, const char* nameSpace, const char* classPath, const char* methodName)
{
    MonoClass* klass = FindScriptingClassNested(assemblyName, nameSpace, classPath);
    // An empty method stands for a missing class as well as a missing method; the logging variant
    // tests for it with operator!.
    if (klass == nullptr)
        return ScriptingMethodMono();
    return scripting_class_get_method_from_name(klass, methodName, -1);
}

ScriptingMethodMono FindScriptingMethodOrLog(const char* assemblyName, const char* nameSpace, const char* classPath, const char* methodName)
{
    ScriptingMethodMono method = FindScriptingMethod(assemblyName, nameSpace, classPath, methodName);
    if (!method)
        DebugStringToFile(Format("Unable to find method %s in [%s]%s.%s", methodName, assemblyName, nameSpace, classPath).c_str(),
                          0, "", 137, 1);
    return method;
}

MonoClass* FindEngineScriptingClass(const char* className)
{
    for (const char* nameSpace : kEngineNamespaces)
        if (MonoClass* klass = FindScriptingClassInAssembly("QorvaEngine.dll", nameSpace, className))
            return klass;
    return nullptr;
}

// Climbs the native class hierarchy from classID until a class name has a managed counterpart that
// is baseClass or derives from it. A counterpart outside that branch is passed over and the climb
// goes on.
MonoClass* FindNearestEngineScriptingClass(int classID, MonoClass* baseClass)
{
    for (;;)
    {
        MonoClass* klass = FindEngineScriptingClass(Object::ClassIDToString(classID));
        if (klass != nullptr && (klass == baseClass || scripting_class_is_subclass_of(klass, baseClass)))
            return klass;
        // Tested after the lookup, so class ID 0 gets its own try before the search gives up.
        if (classID == 0)
            return nullptr;
        classID = Object::GetSuperClassID(classID);
    }
}

// Corlib entries that cannot be found are logged and left null, and the filling continues, so
// users of a cached class must allow for null.
void FillCommonScriptingClasses(CommonScriptingClasses& c)
{
    for (int i = 0; i < gFillCount; ++i)
        gFillCallbacks[i]();
    // Read after the callbacks have run, because nothing in this function sets `object` itself.
    MonoClass* engineObject = GetCommonScriptingClasses().object;
    c.engineImage = engineObject ? scripting_class_get_image(engineObject) : nullptr;
    c.iEnumerator = CorlibClass("System.Collections", "IEnumerator");
    c.systemObject = CorlibClass("System", "Object");
    c.string = CorlibClass("System", "String");
    c.int32 = CorlibClass("System", "Int32");
    c.single = CorlibClass("System", "Single");
    c.doubleClass = CorlibClass("System", "Double");
    c.byteClass = CorlibClass("System", "Byte");
    c.charClass = CorlibClass("System", "Char");
    c.intPtr = CorlibClass("System", "IntPtr");
    c.uInt16 = CorlibClass("System", "UInt16");
    c.uInt32 = CorlibClass("System", "UInt32");
    c.int16 = CorlibClass("System", "Int16");
    c.int64 = CorlibClass("System", "Int64");
    c.boolean = CorlibClass("System", "Boolean");
    c.multicastDelegate = CorlibClass("System", "MulticastDelegate");
    c.hashtable = CorlibClass("System.Collections", "Hashtable");
    c.arrayList = CorlibClass("System.Collections", "ArrayList");
    c.iList = CorlibClass("System.Collections", "IList");
    c.iDictionary = CorlibClass("System.Collections", "IDictionary");
    c.dateTime = CorlibClass("System", "DateTime");
    c.moveNext = CorlibMethod("System.Collections", "IEnumerator", "MoveNext");
    c.getCurrent = CorlibMethod("System.Collections", "IEnumerator", "get_Current");
    c.dispose = CorlibMethod("System", "IDisposable", "Dispose");
    c.enumClass = mono_get_enum_class();
    // The one-dimensional array class is derived from `single`, so it has to follow that lookup
    // and stays null without it.
    c.singleArray = c.single ? mono_array_class_get(c.single, 1) : nullptr;
}

void ClearCommonScriptingClasses(CommonScriptingClasses& classes)
{
    // The callbacks run before the wipe, while the record still holds its cached classes.
    for (int i = 0; i < gClearCount; ++i)
        gClearCallbacks[i]();
    std::memset(static_cast<void*>(&classes), 0, sizeof(classes));
}

// Both pointers are later called without a null test, so both must be valid functions. Each table
// holds 64 entries, and a callback that arrives when its table is full is not stored.
void RegisterScriptingClassCacheCallbacks(ScriptingClassCacheCallback fill, ScriptingClassCacheCallback clear)
{
    if (gFillCount < kMaxCacheCallbacks)
        gFillCallbacks[gFillCount++] = fill;
    if (gClearCount < kMaxCacheCallbacks)
        gClearCallbacks[gClearCount++] = clear;
}
