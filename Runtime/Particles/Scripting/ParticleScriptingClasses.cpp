#include "Particles/Scripting/ParticleScriptingClasses.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Mono/CommonScriptingClasses.h"

#include <cstring>

namespace
{
const char* const kEngineAssembly = "QorvaEngine.dll";
}  // namespace

size_t ScriptingClassTable::WordCount() const
{
    size_t n = 0;
    for (size_t i = 0; i < entryCount; ++i)
        n += entries[i].kind == ScriptingClassTableEntry::kMethodLogged ? 2 : 1;
    return n;
}

void ScriptingClassTable::Fill()
{
    // A fill without a clear in between (a second load) frees the block it replaces.
    Clear();
    const size_t n = WordCount();
    words = static_cast<uint64_t*>(QORVA_MALLOC_ALIGNED(kMemScriptManager, n * sizeof(uint64_t), 16));
    std::memset(words, 0, n * sizeof(uint64_t));
    size_t w = 0;
    for (size_t i = 0; i < entryCount; ++i)
    {
        const ScriptingClassTableEntry& e = entries[i];
        switch (e.kind)
        {
            case ScriptingClassTableEntry::kClass:
            case ScriptingClassTableEntry::kClassLogged:
            {
                MonoClass* klass = e.kind == ScriptingClassTableEntry::kClass ? FindScriptingClassNested(kEngineAssembly, e.nameSpace, e.className)
                                                                              : FindScriptingClassOrLog(kEngineAssembly, e.nameSpace, e.className);
                std::memcpy(&words[w], &klass, sizeof(klass));
                w += 1;
                break;
            }
            case ScriptingClassTableEntry::kMethodLogged:
            {
                const ScriptingMethodMono method = FindScriptingMethodOrLog(kEngineAssembly, e.nameSpace, e.className, e.methodName);
                static_assert(sizeof(ScriptingMethodMono) <= 2 * sizeof(uint64_t), "a method takes two words");
                std::memcpy(&words[w], &method, sizeof(method));
                w += 2;
                break;
            }
        }
    }
}

void ScriptingClassTable::Clear()
{
    if (words != nullptr)
        QORVA_FREE(kMemScriptManager, words);
    words = nullptr;
}

const uint64_t* ScriptingClassTable::Get(void (*fill)(), void (*clear)())
{
    if (words != nullptr)
        return words;
    fill();
    if (!callbacksRegistered)
    {
        callbacksRegistered = true;
        RegisterScriptingClassCacheCallbacks(fill, clear);
    }
    return words;
}

namespace
{
const ScriptingClassTableEntry kParticleEntries[] = {
    {ScriptingClassTableEntry::kClass, "QorvaEngine", "Particle", nullptr},
    {ScriptingClassTableEntry::kClass, "QorvaEngine", "ParticleCollisionEvent", nullptr},
    {ScriptingClassTableEntry::kClass, "QorvaEngine", "ParticleSystem/Particle", nullptr},
};
ScriptingClassTable gParticleTable = {kParticleEntries, 3, nullptr, false};
static_assert(sizeof(ParticleScriptingClasses) == 3 * sizeof(uint64_t), "one word per class");

const ScriptingClassTableEntry kLegacyParticleEntries[] = {
    {ScriptingClassTableEntry::kClass, "QorvaEngine", "Particle", nullptr},
    {ScriptingClassTableEntry::kClass, "QorvaEngine", "ParticleSystem/Particle", nullptr},
};
ScriptingClassTable gLegacyParticleTable = {kLegacyParticleEntries, 2, nullptr, false};
static_assert(sizeof(LegacyParticleScriptingClasses) == 2 * sizeof(uint64_t), "one word per class");
}  // namespace

void FillParticleScriptingClasses() { gParticleTable.Fill(); }
void ClearParticleScriptingClasses() { gParticleTable.Clear(); }
bool HasParticleScriptingClasses() { return gParticleTable.words != nullptr; }
const ParticleScriptingClasses& GetParticleScriptingClasses()
{
    return *reinterpret_cast<const ParticleScriptingClasses*>(gParticleTable.Get(FillParticleScriptingClasses, ClearParticleScriptingClasses));
}

void FillLegacyParticleScriptingClasses() { gLegacyParticleTable.Fill(); }
void ClearLegacyParticleScriptingClasses() { gLegacyParticleTable.Clear(); }
const LegacyParticleScriptingClasses& GetLegacyParticleScriptingClasses()
{
    return *reinterpret_cast<const LegacyParticleScriptingClasses*>(
        gLegacyParticleTable.Get(FillLegacyParticleScriptingClasses, ClearLegacyParticleScriptingClasses));
}
