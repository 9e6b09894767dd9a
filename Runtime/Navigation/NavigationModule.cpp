// The navigation module's record for the module manager: its classes and scripting tables (no setup or clean-up: the
// module has no interface object; NavMeshSettings' class hooks make and free the manager).
#include "Navigation/NavigationModule.h"

#include "Navigation/NavMeshAgent.h"
#include "Navigation/NavigationBindings.h"
#include "Navigation/NavMeshAreas.h"
#include "Navigation/NavMeshData.h"
#include "Navigation/NavMeshObstacle.h"
#include "Navigation/NavMeshSettings.h"
#include "Navigation/OffMeshLink.h"
#include "Objects/Modules/ModuleManager.h"
#include "Serialization/TransferRedirects.h"

namespace
{
template<class T>
void RegisterWithRedirects()
{
    T::RegisterClassA();
    RegisterTransferRedirects<T>();
}

void RegisterModuleClasses(ClassRegistrationContext&) { RegisterNavigationClasses(); }

struct NavigationModuleRecord
{
    NavigationModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerClasses = RegisterModuleClasses;
        callbacks.registerICalls = RegisterNavigationBindings;
        SetModuleCallbacks(kModuleAI, callbacks);
    }
} gNavigationModuleRecord;
}  // namespace

void RegisterNavigationClasses()
{
    RegisterInitializeClassCallback(kClassIDNavMeshAreas, RegisterWithRedirects<NavMeshAreas>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDNavMeshData, RegisterWithRedirects<NavMeshData>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDNavMeshAgent, RegisterWithRedirects<NavMeshAgent>, NavMeshAgent::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDNavMeshSettings, RegisterWithRedirects<NavMeshSettings>, NavMeshSettings::InitializeClass,
                                    nullptr, NavMeshSettings::CleanupClass);
    RegisterInitializeClassCallback(kClassIDOffMeshLink, RegisterWithRedirects<OffMeshLink>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDNavMeshObstacle, RegisterWithRedirects<NavMeshObstacle>, NavMeshObstacle::InitializeClass, nullptr,
                                    nullptr);
}
