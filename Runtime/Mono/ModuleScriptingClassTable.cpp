/*
 * Builds a flat block of words from a list of names and hands it out until the assemblies change.
 * Get asks GetBlock, which runs the fill callback when no block exists; Fill sizes the block, then
 * lets LookUp write each name's words in order. Clear frees the block, so a pointer from Get must
 * not be kept across a reload.
 */
#include "Mono/ModuleScriptingClassTable.h"

#include "Foundation/Memory/MemoryManager.h"

#include <cstring>

size_t ModuleScriptingClassTable::GetWordCount() const
{
    // A class, a method and a class make 1 + 2 + 1 = 4 words.
    size_t words = 0;
    for (size_t i = 0; i < m_Count; ++i)
        words += WordsFor(m_Names[i].lookup);
    return words;
}

uint64_t* ModuleScriptingClassTable::NewBlock(size_t count)
{
    uint64_t* words = static_cast<uint64_t*>(QORVA_MALLOC_ALIGNED(kMemScriptManager, count * sizeof(uint64_t), 16));
    std::memset(words, 0, count * sizeof(uint64_t));
    return words;
}

void ModuleScriptingClassTable::LookUp(const ModuleScriptingName& name, uint64_t* word)
{
    static const char* const kAssembly = "QorvaEngine.dll";
    if (name.lookup == ModuleScriptingName::kMethodOrLog)
    {
        const ScriptingMethodMono method = FindScriptingMethodOrLog(kAssembly, name.nameSpace, name.className, name.methodName);
        static_assert(sizeof(ScriptingMethodMono) <= 2 * sizeof(uint64_t), "a method takes two words");
        std::memcpy(word, &method, sizeof(method));
        return;
    }
    MonoClass* klass = name.lookup == ModuleScriptingName::kClassOrLog ? FindScriptingClassOrLog(kAssembly, name.nameSpace, name.className)
                                                                         : FindScriptingClassNested(kAssembly, name.nameSpace, name.className);
    std::memcpy(word, &klass, sizeof(klass));
}

void ModuleScriptingClassTable::FreeBlock(uint64_t*& words)
{
    if (words != nullptr)
        QORVA_FREE(kMemScriptManager, words);
    // The null makes the next GetBlock build again.
    words = nullptr;
}

const uint64_t* ModuleScriptingClassTable::GetBlock(uint64_t*& words, bool& registered, ScriptingClassCacheCallback fill,
                                                    ScriptingClassCacheCallback clear)
{
    if (words != nullptr)
        return words;
    // The callback is given no block, so it must store one in the very pointer that `words` refers
    // to, because the return below reads it again.
    fill();
    // Once: a table cleared before a reload and asked for again must not fill twice per load.
    if (!registered)
    {
        registered = true;
        RegisterScriptingClassCacheCallbacks(fill, clear);
    }
    return words;
}

void ModuleScriptingClassTable::Fill()
{
    // A fill without a clear in between (a second load) frees the block it replaces.
    Clear();
    m_Words = NewBlock(GetWordCount());
    uint64_t* word = m_Words;
    for (size_t i = 0; i < m_Count; ++i)
    {
        LookUp(m_Names[i], word);
        // The step has to match what LookUp wrote, or the later members of the table struct read
        // through As would be shifted.
        word += WordsFor(m_Names[i].lookup);
    }
}

void ModuleScriptingClassTable::Clear() { FreeBlock(m_Words); }

const uint64_t* ModuleScriptingClassTable::Get(ScriptingClassCacheCallback fill, ScriptingClassCacheCallback clear)
{
    return GetBlock(m_Words, m_CallbacksRegistered, fill, clear);
}
