// The meshes' start-up entry: at shutdown the pool of internal mesh ids goes.
#include "Foundation/Startup/StartupTable.h"

void DestroyMeshIDAllocator();

namespace
{
void StartMeshes(void*) {}
void StopMeshes(void*) { DestroyMeshIDAllocator(); }

StartupTableRegistration gMeshStartup(StartMeshes, StopMeshes);
}  // namespace
