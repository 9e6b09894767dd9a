/*
 * Collects four callbacks from every engine module and runs each kind as a list on request. Module
 * code stores its record in gModuleCallbacks through SetModuleCallbacks; Load then calls the
 * RegisterModule_ functions, which copy those records into the manager's lists, with a shared
 * empty function in place of a null. gRegistering tells these argument-less functions which
 * manager is loading. Each Invoke method loads first, so the lists are filled before they run. A
 * record set after its module has registered no longer reaches that manager's lists.
 */
#include "Objects/Modules/ModuleManager.h"

#include "Foundation/Startup/StartupTable.h"

namespace
{
// Created on first use; the start-up table's stop destroys it.
StaticObjectHolderRegistration<ModuleManager> gModuleManager(kMemManager, 16, 0, false);
// The manager whose Load is calling registration functions; null the rest of the time, when
// GetForRegistration falls back to the process's manager.
ModuleManager* gRegistering = NULL;

// Zeroed before dynamic initialisation starts, so a ModuleRecord in another source file can fill
// its entry at any point of it, and an entry that nobody fills reads as four nulls.
ModuleCallbacks gModuleCallbacks[kEngineModuleCount];

// Indexed by EngineModule, so the order must match the enum: entry 2 is "UI" because kModuleUI is
// 2.
const char* const kModuleNames[kEngineModuleCount] = {
    "ClusterRenderer", "ClusterInput", "UI", "QNET", "NScreen", "QorvaWebRequest", "Animation", "ParticleSystem",
    "ParticlesLegacy", "Terrain", "AI", "TerrainPhysics", "Physics", "Physics2D", "QorvaConnect", "QorvaAds",
    "CloudWebServices", "QorvaAnalytics", "Audio", "TextRendering", "Umbra", "VR", "IMGUI", "JSONSerialize"};

// Load walks this array from the front, so the position here decides the order in which module
// callbacks later run.
const ModuleRegistrationFunction kEngineModules[kEngineModuleCount] = {
    RegisterModule_ClusterRenderer, RegisterModule_ClusterInput, RegisterModule_UI, RegisterModule_QNET,
    RegisterModule_NScreen, RegisterModule_QorvaWebRequest, RegisterModule_Animation, RegisterModule_ParticleSystem,
    RegisterModule_ParticlesLegacy, RegisterModule_Terrain, RegisterModule_AI, RegisterModule_TerrainPhysics,
    RegisterModule_Physics, RegisterModule_Physics2D, RegisterModule_QorvaConnect, RegisterModule_QorvaAds,
    RegisterModule_CloudWebServices, RegisterModule_QorvaAnalytics, RegisterModule_Audio,
    RegisterModule_TextRendering, RegisterModule_Umbra, RegisterModule_VR, RegisterModule_IMGUI,
    RegisterModule_JSONSerialize};

// The four registrations every module makes, in this order.
void RegisterModule(EngineModule module)
{
    ModuleManager& manager = ModuleManager::GetForRegistration();
    const ModuleCallbacks& c = gModuleCallbacks[module];
    // A null is replaced rather than skipped, so each call adds one entry to all four lists and
    // index i stays the same module in each of them.
    manager.AddRegisterClassesCallback(c.registerClasses ? c.registerClasses : &ModuleManager::EmptyClassRegistration);
    manager.AddRegisterICallsCallback(c.registerICalls ? c.registerICalls : &ModuleManager::EmptyCallback);
    manager.AddSetupCallback(c.setup ? c.setup : &ModuleManager::EmptyCallback);
    manager.AddCleanupAllModulesCallback(c.cleanup ? c.cleanup : &ModuleManager::EmptyCallback);
}
}  // namespace

ModuleManager::ModuleManager() : ModuleManager(kEngineModules, kEngineModuleCount) {}

ModuleManager::ModuleManager(const ModuleRegistrationFunction* modules, size_t moduleCount)
    : m_Loaded(false), m_Loading(false), m_Modules(modules), m_ModuleCount(moduleCount)
{
}

ModuleManager& ModuleManager::Get()
{
    return gModuleManager.GetOrCreate<ModuleManager>();
}

ModuleManager& ModuleManager::GetForRegistration()
{
    return gRegistering ? *gRegistering : Get();
}

void ModuleManager::Load()
{
    // m_Loading keeps a registration function or start-up entry that reaches Load from loading
    // the modules a second time.
    if (m_Loaded || m_Loading)
        return;
    m_Loading = true;
    // Saved and restored rather than set to null, so a second manager loaded from within a
    // registration function hands back to the outer one.
    ModuleManager* previous = gRegistering;
    gRegistering = this;
    for (size_t i = 0; i < m_ModuleCount; ++i)
        m_Modules[i]();
    gRegistering = previous;
    // An entry that calls an Invoke method here passes straight through Load, because m_Loading is
    // still set, and finds the module callbacks already registered.
    RunStaticInitEntries();
    m_Init.Invoke(*this);
    m_Loading = false;
    // Set last, so IsLoaded still answers false while the init callbacks run.
    m_Loaded = true;
}

void ModuleManager::InvokeSetup()
{
    Load();
    m_Setup.Invoke();
}

void ModuleManager::InvokeRegisterClasses(ClassRegistrationContext& context)
{
    Load();
    m_RegisterClasses.Invoke(context);
}

void ModuleManager::InvokeRegisterICalls()
{
    Load();
    m_RegisterICalls.Invoke();
}

void ModuleManager::InvokeCleanupAllModules()
{
    // If nothing was invoked before, the modules are loaded here, so cleanup callbacks can run
    // without their setup having run.
    Load();
    m_Cleanup.Invoke();
}

bool ModuleManager::IsSetupEntryEmpty(uint32_t i) const { return m_Setup.EntryIs(i, &EmptyCallback); }
bool ModuleManager::IsRegisterICallsEntryEmpty(uint32_t i) const { return m_RegisterICalls.EntryIs(i, &EmptyCallback); }
bool ModuleManager::IsCleanupEntryEmpty(uint32_t i) const { return m_Cleanup.EntryIs(i, &EmptyCallback); }
bool ModuleManager::IsRegisterClassesEntryEmpty(uint32_t i) const
{
    // The cast only fits the function to EntryIs's parameter type; the pointer is compared there
    // and not called.
    return m_RegisterClasses.EntryIs(i, reinterpret_cast<void (*)()>(&EmptyClassRegistration));
}

void SetModuleCallbacks(EngineModule module, const ModuleCallbacks& callbacks)
{
    // The unsigned comparison rejects negative values too: -1 turns into a huge number, which is
    // not below 24. Such a call changes nothing.
    if ((unsigned)module < (unsigned)kEngineModuleCount)
        gModuleCallbacks[module] = callbacks;
}

const ModuleCallbacks& GetModuleCallbacks(EngineModule module) { return gModuleCallbacks[module]; }
const char* GetEngineModuleName(EngineModule module)
{
    return (unsigned)module < (unsigned)kEngineModuleCount ? kModuleNames[module] : "";
}
const ModuleRegistrationFunction* GetEngineModuleList() { return kEngineModules; }
size_t GetEngineModuleCount() { return kEngineModuleCount; }

// ModuleRegistrationFunction takes no arguments, so each wrapper fixes its own enum value. A new
// module needs a wrapper, an enum value, a name and a kEngineModules entry, all at the same
// position.
void RegisterModule_ClusterRenderer() { RegisterModule(kModuleClusterRenderer); }
void RegisterModule_ClusterInput() { RegisterModule(kModuleClusterInput); }
void RegisterModule_UI() { RegisterModule(kModuleUI); }
void RegisterModule_QNET() { RegisterModule(kModuleQNET); }
void RegisterModule_NScreen() { RegisterModule(kModuleNScreen); }
void RegisterModule_QorvaWebRequest() { RegisterModule(kModuleQorvaWebRequest); }
void RegisterModule_Animation() { RegisterModule(kModuleAnimation); }
void RegisterModule_ParticleSystem() { RegisterModule(kModuleParticleSystem); }
void RegisterModule_ParticlesLegacy() { RegisterModule(kModuleParticlesLegacy); }
void RegisterModule_Terrain() { RegisterModule(kModuleTerrain); }
void RegisterModule_AI() { RegisterModule(kModuleAI); }
void RegisterModule_TerrainPhysics() { RegisterModule(kModuleTerrainPhysics); }
void RegisterModule_Physics() { RegisterModule(kModulePhysics); }
void RegisterModule_Physics2D() { RegisterModule(kModulePhysics2D); }
void RegisterModule_QorvaConnect() { RegisterModule(kModuleQorvaConnect); }
void RegisterModule_QorvaAds() { RegisterModule(kModuleQorvaAds); }
void RegisterModule_CloudWebServices() { RegisterModule(kModuleCloudWebServices); }
void RegisterModule_QorvaAnalytics() { RegisterModule(kModuleQorvaAnalytics); }
void RegisterModule_Audio() { RegisterModule(kModuleAudio); }
void RegisterModule_TextRendering() { RegisterModule(kModuleTextRendering); }
void RegisterModule_Umbra() { RegisterModule(kModuleUmbra); }
void RegisterModule_VR() { RegisterModule(kModuleVR); }
void RegisterModule_IMGUI() { RegisterModule(kModuleIMGUI); }
void RegisterModule_JSONSerialize() { RegisterModule(kModuleJSONSerialize); }
