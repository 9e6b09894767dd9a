#pragma once
// The physics module's IRaycast: single rays through the world's scene queries under the query
// lock, and batches of thick rays swept against the scene's shapes or a given set of colliders.

#include "Objects/Modules/ModuleInterfaces.h"

class Mutex;

// Made when the kit starts, gone when it stops (SetRaycastInterface).
void CreatePhysicsRaycast();
void DestroyPhysicsRaycast();
// Held by single rays from other modules and by the simulation step, so neither runs during the other.
Mutex& GetPhysicsQueryLock();
