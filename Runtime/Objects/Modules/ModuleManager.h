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

    // The registration functions that Load calls, in module order.
    ModuleManager(const ModuleRegistrationFunction* modules, size_t moduleCount);
    // The process's manager, created on first use with the list given to SetModuleList.
    static ModuleManager& Get();
    static void SetModuleList(const ModuleRegistrationFunction* modules, size_t moduleCount);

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

private:
    // Once: the registration functions, the start-up table, then the init callbacks.
    void Load();

    CallbackArray m_Setup;
    CallbackArray1<ClassRegistrationContext&> m_RegisterClasses;
    CallbackArray m_RegisterICalls;
    CallbackArray m_Cleanup;
    CallbackArray1<ModuleManager&> m_Init;
    bool m_Loaded;
    bool m_Loading;
    const ModuleRegistrationFunction* m_Modules;
    size_t m_ModuleCount;
};
