#pragma once
// A module's own small table of managed classes and methods of the engine assembly
// ("QorvaEngine.dll"), beyond the common scripting classes: a block of 8-byte words (a class takes
// one, a method two) looked up by name on the first Get, built again by the class-cache fill
// callback whenever the assemblies are loaded and freed by the clear callback before they go (the
// pair registered once, by the Get that first builds the table).
#include "Mono/CommonScriptingClasses.h"
#include "Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

struct ModuleScriptingName
{
    enum Lookup
    {
        kClass,       // a missing class leaves null, silently
        kClassOrLog,  // ... and logs "Unable to find type [assembly]namespace.name"
        kMethodOrLog  // a missing method leaves an empty handle and logs "Unable to find method ..."
    };
    Lookup lookup;
    const char* nameSpace;
    const char* className;   // "Outer/Inner" names a nested class
    const char* methodName;  // methods only
};

class ModuleScriptingClassTable
{
public:
    template<size_t N>
    constexpr explicit ModuleScriptingClassTable(const ModuleScriptingName (&names)[N]) : m_Names(names), m_Count(N)
    {
    }
    size_t GetWordCount() const;
    // A new block (the one it replaces is freed), every name looked up in order.
    void Fill();
    void Clear();
    // The block, built (and `fill` and `clear` registered) when there is none.
    const uint64_t* Get(ScriptingClassCacheCallback fill, ScriptingClassCacheCallback clear);
    bool IsBuilt() const { return m_Words != nullptr; }

    // The block seen as the module's table struct: MonoClass* for a class, ScriptingMethodMono for
    // a method, in the names' order.
    template<class Table> static const Table& As(const uint64_t* words)
    {
        static_assert(sizeof(MonoClass*) == 8 && sizeof(ScriptingMethodMono) == 16, "a class is one word, a method two");
        return *reinterpret_cast<const Table*>(words);
    }

    // The steps of a table, for tables that keep their names and block themselves (laid out as
    // plain structs) as well as this class.
    static size_t WordsFor(ModuleScriptingName::Lookup lookup) { return lookup == ModuleScriptingName::kMethodOrLog ? 2 : 1; }
    // A zeroed block of `count` words.
    static uint64_t* NewBlock(size_t count);
    // Looks `name` up into its WordsFor words at `word`.
    static void LookUp(const ModuleScriptingName& name, uint64_t* word);
    static void FreeBlock(uint64_t*& words);
    // `words`, filled by `fill` when null; the pair registered once (`registered`).
    static const uint64_t* GetBlock(uint64_t*& words, bool& registered, ScriptingClassCacheCallback fill, ScriptingClassCacheCallback clear);

private:
    const ModuleScriptingName* m_Names;
    size_t m_Count;
    uint64_t* m_Words = nullptr;
    bool m_CallbacksRegistered = false;
};
