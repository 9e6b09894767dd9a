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
// The callback type carries a context that the navigation registration does not need, so this
// wrapper drops it and forwards.
void RegisterModuleClasses(ClassRegistrationContext&) { RegisterNavigationClasses(); }

// The constructor of the one static instance does the work, during static initialisation. It hands
// over function pointers only, so the class registration itself waits until the callback is
// called.
struct NavigationModuleRecord
{
    NavigationModuleRecord()
    {
        // Value initialisation leaves every callback that is not assigned below at null.
        ModuleCallbacks callbacks{};
        callbacks.registerClasses = RegisterModuleClasses;
        callbacks.registerICalls = RegisterNavigationBindings;
        SetModuleCallbacks(kModuleAI, callbacks);
    }
} gNavigationModuleRecord;
}  // namespace

void RegisterNavigationClasses()
{
    // The second argument registers the type and the last three are optional hooks, null where a
    // class has none. InitializeClass goes in the first hook slot.
    RegisterInitializeClassCallback(kClassIDNavMeshAreas, RegisterClassWithRedirects<NavMeshAreas>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDNavMeshData, RegisterClassWithRedirects<NavMeshData>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDNavMeshAgent, RegisterClassWithRedirects<NavMeshAgent>, NavMeshAgent::InitializeClass, nullptr, nullptr);
    // CleanupClass belongs in the last hook slot, so the middle one must stay null to keep the two
    // hooks in their places.
    RegisterInitializeClassCallback(kClassIDNavMeshSettings, RegisterClassWithRedirects<NavMeshSettings>, NavMeshSettings::InitializeClass,
                                    nullptr, NavMeshSettings::CleanupClass);
    RegisterInitializeClassCallback(kClassIDOffMeshLink, RegisterClassWithRedirects<OffMeshLink>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDNavMeshObstacle, RegisterClassWithRedirects<NavMeshObstacle>, NavMeshObstacle::InitializeClass, nullptr,
                                    nullptr);
}
