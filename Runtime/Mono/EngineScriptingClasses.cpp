/*
 * Keeps one heap-allocated table of class and method handles found by name in the engine assembly.
 * The first GetCommonScriptingClasses call builds it and hands the build and release functions to
 * the class cache, which can then replace or drop it. gClasses holds the current table, and gEmpty
 * answers whenever there is none. Counting, filling and declaring the members all expand the same
 * list macro, so the three cannot drift apart.
 */
#include "Mono/EngineScriptingClasses.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Mono/CommonScriptingClasses.h"

#include <cstring>

namespace
{
EngineScriptingClasses* gClasses = nullptr;
// Stands in while no table is built, so readers always get a table with null members.
EngineScriptingClasses gEmpty;
bool gRegistered = false;

const char* const kEngineAssembly = "QorvaEngine.dll";

// Failed lookups of the members marked as logging are reported only once the engine assembly
// defines the classes this table names; until then every start would log dozens of them.
const bool kLogMissingMembers = false;

MonoClass* LookUpClass(const char* nameSpace, const char* classPath, bool logs)
{
    // While kLogMissingMembers is false, this clears the flag for every member, so a failed lookup
    // takes the plain path and shows up just as a null member.
    logs = logs && kLogMissingMembers;
    return logs ? FindScriptingClassOrLog(kEngineAssembly, nameSpace, classPath)
                : FindScriptingClassNested(kEngineAssembly, nameSpace, classPath);
}

ScriptingMethodMono LookUpMethod(const char* nameSpace, const char* classPath, const char* methodName, bool logs)
{
    logs = logs && kLogMissingMembers;
    return logs ? FindScriptingMethodOrLog(kEngineAssembly, nameSpace, classPath, methodName)
                : FindScriptingMethod(kEngineAssembly, nameSpace, classPath, methodName);
}
} // namespace

int GetEngineScriptingClassesMemberCount()
{
// Each entry expands to "+1", so a list of three entries would give "return 0 +1 +1 +1", which is
// 3. Nothing is looked up, so this works before any table exists.
#define COUNT_CLASS(member, nameSpace, classPath, logs) +1
#define COUNT_METHOD(member, nameSpace, classPath, methodName, logs) +1
    return 0 QORVA_ENGINE_SCRIPTING_CLASSES(COUNT_CLASS, COUNT_METHOD);
#undef COUNT_CLASS
#undef COUNT_METHOD
}

void BuildCommonScriptingClasses()
{
    // Frees the previous table first, since gClasses is the one pointer to it and is overwritten
    // below.
    ReleaseCommonScriptingClasses();
    EngineScriptingClasses* classes = static_cast<EngineScriptingClasses*>(
        QORVA_MALLOC_ALIGNED(kMemScriptManager, sizeof(EngineScriptingClasses), 16));
    // The raw allocation runs no constructor, so the zeroing gives each member a defined value
    // before its assignment operator runs on it.
    std::memset(static_cast<void*>(classes), 0, sizeof(EngineScriptingClasses));
#define FILL_CLASS(member, nameSpace, classPath, logs) classes->member = LookUpClass(nameSpace, classPath, logs);
#define FILL_METHOD(member, nameSpace, classPath, methodName, logs) \
    classes->member = LookUpMethod(nameSpace, classPath, methodName, logs);
    QORVA_ENGINE_SCRIPTING_CLASSES(FILL_CLASS, FILL_METHOD)
#undef FILL_CLASS
#undef FILL_METHOD
    gClasses = classes;
}

void ReleaseCommonScriptingClasses()
{
    if (gClasses == nullptr)
        return;
    QORVA_FREE(kMemScriptManager, gClasses);
    gClasses = nullptr;
}

const EngineScriptingClasses& GetCommonScriptingClasses()
{
    // The flag is set before the build, so a nested call during it would get gEmpty instead of
    // starting a second build. It stays set after a release, so from then on gEmpty is returned
    // until the build function runs again. Callers should fetch the reference anew rather than
    // keep it, because a rebuild frees the table behind it.
    if (!gRegistered)
    {
        gRegistered = true;
        BuildCommonScriptingClasses();
        RegisterScriptingClassCacheCallbacks(BuildCommonScriptingClasses, ReleaseCommonScriptingClasses);
    }
    return gClasses ? *gClasses : gEmpty;
}
