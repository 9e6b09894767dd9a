#pragma once
// Small tables of managed classes and methods of the engine assembly that native code of a module
// needs beyond the common scripting classes: built by looking each entry up by name on first use,
// rebuilt whenever the assemblies are loaded again and dropped before they are unloaded (the
// scripting class cache callbacks, registered once per table by its first Get). The steps are the
// module class table's (Mono/ModuleScriptingClassTable.h); this form is a plain struct.

#include "Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

// One entry of a table: a class (one word) or a method (two words), looked up in "QorvaEngine.dll".
struct ScriptingClassTableEntry
{
    enum Kind
    {
        kClass,        // a missing class leaves null, silently
        kClassLogged,  // ... and logs "Unable to find type [assembly]namespace.name"
        kMethodLogged  // a missing method leaves an empty handle and logs
    };
    Kind kind;
    const char* nameSpace;
    const char* className;  // "Outer/Inner" for a nested class
    const char* methodName;
};

// A family member: its entries and its block (8-byte words, label ScriptManager, null until the
// first Get or fill).
struct ScriptingClassTable
{
    const ScriptingClassTableEntry* entries;
    size_t entryCount;
    uint64_t* words;
    bool callbacksRegistered;

    size_t WordCount() const;
    // Builds the block (the one it replaces is freed) and looks every entry up in order.
    void Fill();
    // Frees the block.
    void Clear();
    // The block, built (and the callback pair registered) on first use.
    const uint64_t* Get(void (*fill)(), void (*clear)());
};

// The particle system's table (the element classes of the lists the extension bindings fill).
struct ParticleScriptingClasses
{
    MonoClass* particle;                // "Particle"
    MonoClass* collisionEvent;          // "ParticleCollisionEvent"
    MonoClass* particleSystemParticle;  // "ParticleSystem/Particle"
};
const ParticleScriptingClasses& GetParticleScriptingClasses();
void FillParticleScriptingClasses();
void ClearParticleScriptingClasses();
// Whether the table's block exists (tests).
bool HasParticleScriptingClasses();

// The legacy particles' table.
struct LegacyParticleScriptingClasses
{
    MonoClass* particle;                // "Particle"
    MonoClass* particleSystemParticle;  // "ParticleSystem/Particle"
};
const LegacyParticleScriptingClasses& GetLegacyParticleScriptingClasses();
void FillLegacyParticleScriptingClasses();
void ClearLegacyParticleScriptingClasses();
