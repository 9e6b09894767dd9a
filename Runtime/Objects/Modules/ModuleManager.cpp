#include "Objects/Modules/ModuleManager.h"

#include "Foundation/Startup/StartupTable.h"

namespace
{
const ModuleRegistrationFunction* gModuleList = NULL;
size_t gModuleCount = 0;
ModuleManager* gModuleManager = NULL;

void DestroyModuleManager(void*)
{
    QORVA_DELETE(gModuleManager, kMemManager);
    gModuleManager = NULL;
}
StartupTableRegistration gModuleManagerStop(NULL, DestroyModuleManager, 0, NULL);

}

ModuleManager::ModuleManager(const ModuleRegistrationFunction* modules, size_t moduleCount)
    : m_Loaded(false), m_Loading(false), m_Modules(modules), m_ModuleCount(moduleCount)
{
}

void ModuleManager::SetModuleList(const ModuleRegistrationFunction* modules, size_t moduleCount)
{
    gModuleList = modules;
    gModuleCount = moduleCount;
}

ModuleManager& ModuleManager::Get()
{
    if (gModuleManager == NULL)
        gModuleManager = QORVA_NEW(ModuleManager, kMemManager)(gModuleList, gModuleCount);
    return *gModuleManager;
}

void ModuleManager::Load()
{
    if (m_Loaded || m_Loading)
        return;
    m_Loading = true;
    for (size_t i = 0; i < m_ModuleCount; ++i)
        m_Modules[i]();
    RunStaticInitEntries();
    m_Init.Invoke(*this);
    m_Loading = false;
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
    Load();
    m_Cleanup.Invoke();
}
