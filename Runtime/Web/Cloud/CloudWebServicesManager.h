#pragma once
// CloudWebServicesManager (class id 301, manager slot 20): owns one service handler per service
// type and updates the initialised ones every frame from the player loop's cloud-services hook.
// It stores no settings of its own.

#include "Objects/BaseClasses/GameManager.h"
#include "Serialization/TransferBase.h"

#include <list>
#include <map>

class CloudServiceHandler;

class CloudWebServicesManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(CloudWebServicesManager, GlobalGameManager)
public:
    CloudWebServicesManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CloudWebServicesManager() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    // The handler of a type, created (not initialised) on first ask for "Analytics" and
    // "EditorAnalytics"; null for any other type.
    CloudServiceHandler* GetServiceHandler(int serviceType);
    void AddToUpdateList(CloudServiceHandler* handler);
    void RemoveFromUpdateList(CloudServiceHandler* handler);
    void RemoveServiceHandler(CloudServiceHandler* handler);
    // Main thread, once per frame.
    void Update();

    size_t GetUpdateListSize() const { return m_UpdateList.size(); }
    const std::list<CloudServiceHandler*>& GetUpdateList() const { return m_UpdateList; }

private:
    std::map<int32_t, CloudServiceHandler*> m_Handlers;
    std::list<CloudServiceHandler*> m_UpdateList;
};

CloudWebServicesManager* GetCloudWebServicesManagerPtr();
void RegisterCloudWebServicesClasses();
