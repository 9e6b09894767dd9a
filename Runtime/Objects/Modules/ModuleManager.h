#pragma once
// The module manager: each optional module hands it four callbacks (class registration, binding
// registration, setup, cleanup) through its registration function; the engine runs each list at
// a fixed point of start-up or shutdown. Loading runs the registration functions once.

#include "Foundation/Callbacks/CallbackArray.h"
#include "Objects/BaseClasses/Object.h"

#include <cstddef>

typedef void (*ModuleRegistrationFunction)();

class ModuleManager
{
public:
    typedef void (*PlainCallback)();
    typedef void (*ClassRegistrationCallback)(ClassRegistrationContext& context);
    typedef void (*InitCallback)(ModuleManager& manager);

    // The engine's module list (the process's manager).
    ModuleManager();
    // The registration functions that Load calls, in module order.
    ModuleManager(const ModuleRegistrationFunction* modules, size_t moduleCount);
    // The process's manager, created on first use; destroyed when the start-up table stops.
    static ModuleManager& Get();
    // The manager that registration functions add to: the one whose Load runs, else the process's.
    static ModuleManager& GetForRegistration();

    void AddSetupCallback(PlainCallback callback) { m_Setup.Register(callback); }
    void AddRegisterClassesCallback(ClassRegistrationCallback callback) { m_RegisterClasses.Register(callback); }
    void AddRegisterICallsCallback(PlainCallback callback) { m_RegisterICalls.Register(callback); }
    void AddCleanupAllModulesCallback(PlainCallback callback) { m_Cleanup.Register(callback); }
    void AddInitCallback(InitCallback callback) { m_Init.Register(callback); }

    // Each loads the modules first, then calls its list in registration order.
    void InvokeSetup();
    void InvokeRegisterClasses(ClassRegistrationContext& context);
    void InvokeRegisterICalls();
    void InvokeCleanupAllModules();

    bool IsLoaded() const { return m_Loaded; }
    uint32_t GetSetupCallbackCount() const { return m_Setup.GetNumRegistered(); }
    uint32_t GetRegisterClassesCallbackCount() const { return m_RegisterClasses.GetNumRegistered(); }
    uint32_t GetRegisterICallsCallbackCount() const { return m_RegisterICalls.GetNumRegistered(); }
    uint32_t GetCleanupCallbackCount() const { return m_Cleanup.GetNumRegistered(); }
    uint32_t GetInitCallbackCount() const { return m_Init.GetNumRegistered(); }
    // Whether entry i of a list is the shared empty function.
    bool IsSetupEntryEmpty(uint32_t i) const;
    bool IsRegisterClassesEntryEmpty(uint32_t i) const;
    bool IsRegisterICallsEntryEmpty(uint32_t i) const;
    bool IsCleanupEntryEmpty(uint32_t i) const;

    // The shared function that modules register where they have nothing to do.
    static void EmptyCallback() {}
    static void EmptyClassRegistration(ClassRegistrationContext&) {}

private:
    // A callback list whose entries can be compared with a function.
    template<class Base>
    struct List : Base
    {
        bool EntryIs(uint32_t i, void (*function)()) const { return i < this->m_Count && Base::RawPointer(this->m_Entries[i]) == function; }
    };

    // Once: the registration functions, the start-up table, then the init callbacks.
    void Load();

    List<CallbackArray> m_Setup;
    List<CallbackArray1<ClassRegistrationContext&> > m_RegisterClasses;
    List<CallbackArray> m_RegisterICalls;
    List<CallbackArray> m_Cleanup;
    List<CallbackArray1<ModuleManager&> > m_Init;
    bool m_Loaded;
    bool m_Loading;
    const ModuleRegistrationFunction* m_Modules;
    size_t m_ModuleCount;
};

// The engine's modules, in registration order.
enum EngineModule
{
    kModuleClusterRenderer,
    kModuleClusterInput,
    kModuleUI,
    kModuleQNET,
    kModuleNScreen,
    kModuleQorvaWebRequest,
    kModuleAnimation,
    kModuleParticleSystem,
    kModuleParticlesLegacy,
    kModuleTerrain,
    kModuleAI,
    kModuleTerrainPhysics,
    kModulePhysics,
    kModulePhysics2D,
    kModuleQorvaConnect,
    kModuleQorvaAds,
    kModuleCloudWebServices,
    kModuleQorvaAnalytics,
    kModuleAudio,
    kModuleTextRendering,
    kModuleUmbra,
    kModuleVR,
    kModuleIMGUI,
    kModuleJSONSerialize,
    kEngineModuleCount
};

// What a module does at the four moments; null where it has nothing to do. A module's own code
// fills its record during static initialisation, before the modules are loaded.
struct ModuleCallbacks
{
    ModuleManager::ClassRegistrationCallback registerClasses;
    ModuleManager::PlainCallback registerICalls;
    ModuleManager::PlainCallback setup;
    ModuleManager::PlainCallback cleanup;
};

void SetModuleCallbacks(EngineModule module, const ModuleCallbacks& callbacks);
// A module's record as a static object: its construction fills the module's callbacks.
struct ModuleRecord
{
    ModuleRecord(EngineModule module, const ModuleCallbacks& callbacks) { SetModuleCallbacks(module, callbacks); }
};
const ModuleCallbacks& GetModuleCallbacks(EngineModule module);
const char* GetEngineModuleName(EngineModule module);
// The registration functions of the modules in this build, in module order.
const ModuleRegistrationFunction* GetEngineModuleList();
size_t GetEngineModuleCount();

// Exported registration functions: each makes the module's four registrations (class
// registration, binding registration, setup, cleanup), the shared empty function where the
// module has nothing to do, and nothing else.
void RegisterModule_ClusterRenderer();
void RegisterModule_ClusterInput();
void RegisterModule_UI();
void RegisterModule_QNET();
void RegisterModule_NScreen();
void RegisterModule_QorvaWebRequest();
void RegisterModule_Animation();
void RegisterModule_ParticleSystem();
void RegisterModule_ParticlesLegacy();
void RegisterModule_Terrain();
void RegisterModule_AI();
void RegisterModule_TerrainPhysics();
void RegisterModule_Physics();
void RegisterModule_Physics2D();
void RegisterModule_QorvaConnect();
void RegisterModule_QorvaAds();
void RegisterModule_CloudWebServices();
void RegisterModule_QorvaAnalytics();
void RegisterModule_Audio();
void RegisterModule_TextRendering();
void RegisterModule_Umbra();
void RegisterModule_VR();
void RegisterModule_IMGUI();
void RegisterModule_JSONSerialize();
