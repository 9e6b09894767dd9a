#pragma once
// The runtime host's connection to the player shell (installed when its object is linked).

// What an assembly reload runs first: every pending load of the preload manager is finished, so that
// no loading operation creates script instances while the assemblies change.
void WaitForPendingLoadsBeforeReload();
