#include "Web/Cloud/CloudWebServicesManager.h"

#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Objects/Modules/ModuleManager.h"
#include "Serialization/TransferRedirects.h"
#include "Web/Cloud/CloudServiceHandler.h"

IMPLEMENT_OBJECT_CLASS(CloudWebServicesManager, "CloudWebServicesManager", false, false)

namespace
{
void UpdateCloudServices()
{
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->Update();
}

void RegisterCloudManagerClass()
{
    CloudWebServicesManager::RegisterClassA();
    RegisterTransferRedirects<CloudWebServicesManager>();
}

void RegisterCloudModuleClasses(ClassRegistrationContext&) { RegisterCloudWebServicesClasses(); }

struct CloudWebServicesModuleRecord
{
    CloudWebServicesModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerClasses = RegisterCloudModuleClasses;
        SetModuleCallbacks(kModuleCloudWebServices, callbacks);
    }
} gCloudWebServicesModuleRecord;
}  // namespace

CloudWebServicesManager* GetCloudWebServicesManagerPtr()
{
    return static_cast<CloudWebServicesManager*>(GetManagerFromContext(kCloudWebServicesManager));
}

void RegisterCloudWebServicesClasses()
{
    RegisterInitializeClassCallback(kClassIDCloudWebServicesManager, RegisterCloudManagerClass, nullptr, nullptr, nullptr);
}

CloudWebServicesManager::CloudWebServicesManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // The hook finds the manager of the context, so a manager made outside it updates nothing.
    gPlayerLoopCallbacks.cloudServices = &UpdateCloudServices;
}

CloudWebServicesManager::~CloudWebServicesManager()
{
    const std::map<int32_t, CloudServiceHandler*> handlers = m_Handlers;
    for (const auto& entry : handlers)
    {
        entry.second->Shutdown();
        entry.second->DetachManager();
        entry.second->Release();
    }
    m_Handlers.clear();
    m_UpdateList.clear();
}

CloudServiceHandler* CloudWebServicesManager::GetServiceHandler(int serviceType)
{
    auto found = m_Handlers.find(serviceType);
    if (found != m_Handlers.end())
        return found->second;
    if (serviceType != kCloudServiceAnalytics && serviceType != kCloudServiceEditorAnalytics)
        return nullptr;
    CloudServiceHandler* handler = QORVA_NEW(CloudServiceHandler, kMemCloudService)(serviceType, this);
    m_Handlers[serviceType] = handler;
    return handler;
}

void CloudWebServicesManager::AddToUpdateList(CloudServiceHandler* handler) { m_UpdateList.push_back(handler); }

void CloudWebServicesManager::RemoveFromUpdateList(CloudServiceHandler* handler) { m_UpdateList.remove(handler); }

void CloudWebServicesManager::RemoveServiceHandler(CloudServiceHandler* handler)
{
    auto found = m_Handlers.find(handler->GetServiceType());
    if (found != m_Handlers.end() && found->second == handler)
        m_Handlers.erase(found);
}

void CloudWebServicesManager::Update()
{
    for (auto it = m_UpdateList.begin(); it != m_UpdateList.end();)
    {
        if ((*it)->Update())
            it = m_UpdateList.erase(it);
        else
            ++it;
    }
}
