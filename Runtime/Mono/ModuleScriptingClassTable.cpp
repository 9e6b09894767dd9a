#include "Mono/ModuleScriptingClassTable.h"

#include "Foundation/Memory/MemoryManager.h"

#include <cstring>

size_t ModuleScriptingClassTable::GetWordCount() const
{
    size_t words = 0;
    for (size_t i = 0; i < m_Count; ++i)
        words += m_Names[i].lookup == ModuleScriptingName::kMethodOrLog ? 2 : 1;
    return words;
}

void ModuleScriptingClassTable::Fill()
{
    static const char* const kAssembly = "QorvaEngine.dll";
    Clear();
    const size_t count = GetWordCount();
    m_Words = static_cast<uint64_t*>(QORVA_MALLOC_ALIGNED(kMemScriptManager, count * sizeof(uint64_t), 16));
    std::memset(m_Words, 0, count * sizeof(uint64_t));
    uint64_t* word = m_Words;
    for (size_t i = 0; i < m_Count; ++i)
    {
        const ModuleScriptingName& name = m_Names[i];
        if (name.lookup == ModuleScriptingName::kMethodOrLog)
        {
            const ScriptingMethodMono method = FindScriptingMethodOrLog(kAssembly, name.nameSpace, name.className, name.methodName);
            std::memcpy(word, &method, sizeof(method));
            word += 2;
            continue;
        }
        MonoClass* klass = name.lookup == ModuleScriptingName::kClassOrLog ? FindScriptingClassOrLog(kAssembly, name.nameSpace, name.className)
                                                                             : FindScriptingClassNested(kAssembly, name.nameSpace, name.className);
        std::memcpy(word, &klass, sizeof(klass));
        word += 1;
    }
}

void ModuleScriptingClassTable::Clear()
{
    if (m_Words != nullptr)
        QORVA_FREE(kMemScriptManager, m_Words);
    m_Words = nullptr;
}

const uint64_t* ModuleScriptingClassTable::Get(ScriptingClassCacheCallback fill, ScriptingClassCacheCallback clear)
{
    if (m_Words != nullptr)
        return m_Words;
    fill();
    // Once: a table cleared before a reload and asked for again must not fill twice per load.
    if (!m_CallbacksRegistered)
    {
        m_CallbacksRegistered = true;
        RegisterScriptingClassCacheCallbacks(fill, clear);
    }
    return m_Words;
}
