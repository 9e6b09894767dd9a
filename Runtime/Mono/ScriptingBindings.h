#pragma once
// The internal calls of the engine assembly's classes that this subsystem serves: objects, game
// objects, behaviours, script components (coroutines, Invoke), script objects and coroutines.

void RegisterMonoBehaviourBindings();
// Releases of managed Coroutine objects queued by their finalizer, applied on the main thread.
void ProcessPendingCoroutineReleases();
