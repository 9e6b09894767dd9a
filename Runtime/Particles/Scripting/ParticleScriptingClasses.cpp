/*
 * Looks up managed classes and methods by name and keeps the results in one block of 8-byte words
 * per table, which the getters reinterpret as a struct of pointers. A getter goes through Get,
 * which receives the table's fill and clear functions; Fill sizes the block from the entries and
 * writes the results in entry order. The entry order and the struct's field order must therefore
 * agree. A returned reference points into the block, so it must not be kept past a Clear or a
 * refill.
 */
#include "Particles/Scripting/ParticleScriptingClasses.h"

#include "Mono/ModuleScriptingClassTable.h"

namespace
{
// LookupOf casts between the two enums by number, so this has to hold for the cast to be right.
static_assert(int(ScriptingClassTableEntry::kClass) == int(ModuleScriptingName::kClass) &&
                  int(ScriptingClassTableEntry::kClassLogged) == int(ModuleScriptingName::kClassOrLog) &&
                  int(ScriptingClassTableEntry::kMethodLogged) == int(ModuleScriptingName::kMethodOrLog),
              "an entry's kind is the module table's lookup");
ModuleScriptingName::Lookup LookupOf(const ScriptingClassTableEntry& e) { return static_cast<ModuleScriptingName::Lookup>(e.kind); }
}  // namespace

size_t ScriptingClassTable::WordCount() const
{
    size_t n = 0;
    // A class takes one word and a method two, so two classes and a method need 4.
    for (size_t i = 0; i < entryCount; ++i)
        n += ModuleScriptingClassTable::WordsFor(LookupOf(entries[i]));
    return n;
}

void ScriptingClassTable::Fill()
{
    // A fill without a clear in between (a second load) frees the block it replaces.
    Clear();
    words = ModuleScriptingClassTable::NewBlock(WordCount());
    uint64_t* word = words;
    for (size_t i = 0; i < entryCount; ++i)
    {
        const ScriptingClassTableEntry& e = entries[i];
        ModuleScriptingClassTable::LookUp({LookupOf(e), e.nameSpace, e.className, e.methodName}, word);
        // Advances by the same width WordCount summed; if the two differed, later entries would
        // land in the wrong words or past the block.
        word += ModuleScriptingClassTable::WordsFor(LookupOf(e));
    }
}

void ScriptingClassTable::Clear() { ModuleScriptingClassTable::FreeBlock(words); }

// The callbacks are plain function pointers with no table argument, which is why every table has
// its own pair of free functions.
const uint64_t* ScriptingClassTable::Get(void (*fill)(), void (*clear)())
{
    return ModuleScriptingClassTable::GetBlock(words, callbacksRegistered, fill, clear);
}

namespace
{
const ScriptingClassTableEntry kParticleEntries[] = {
    {ScriptingClassTableEntry::kClass, "QorvaEngine", "Particle", nullptr},
    {ScriptingClassTableEntry::kClass, "QorvaEngine", "ParticleCollisionEvent", nullptr},
    {ScriptingClassTableEntry::kClass, "QorvaEngine", "ParticleSystem/Particle", nullptr},
};
ScriptingClassTable gParticleTable = {kParticleEntries, 3, nullptr, false};
// Checks the struct's size only; the order of entries and the count 3 above are kept in step by
// hand.
static_assert(sizeof(ParticleScriptingClasses) == 3 * sizeof(uint64_t), "one word per class");

// "ParticleSystem/Particle" is word 1 here but word 2 in the table above, so the two structs are
// not interchangeable.
const ScriptingClassTableEntry kLegacyParticleEntries[] = {
    {ScriptingClassTableEntry::kClass, "QorvaEngine", "Particle", nullptr},
    {ScriptingClassTableEntry::kClass, "QorvaEngine", "ParticleSystem/Particle", nullptr},
};
ScriptingClassTable gLegacyParticleTable = {kLegacyParticleEntries, 2, nullptr, false};
static_assert(sizeof(LegacyParticleScriptingClasses) == 2 * sizeof(uint64_t), "one word per class");
}  // namespace

void FillParticleScriptingClasses() { gParticleTable.Fill(); }
void ClearParticleScriptingClasses() { gParticleTable.Clear(); }
// Reads the pointer directly, since going through Get would build the block.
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
