// The player's start-up entry of navigation: agents and obstacles added to a game object size
// themselves to its renderer, whose local box the physics layer's shape fitting measures. At
// shutdown the connection goes back.
#include "Foundation/Startup/StartupTable.h"
#include "Navigation/NavigationLocalBounds.h"
#include "Physics/PrimitiveColliderSupport.h"

namespace
{
void Start(void*) { SetNavigationLocalBoundsFunction(CalculateLocalAABB); }
void Stop(void*) { SetNavigationLocalBoundsFunction(nullptr); }

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
