#pragma once
// What the runtime host keeps of the coroutine bindings: releases of managed Coroutine objects,
// queued by their finalizer, applied on the main thread. The bindings themselves are made from their
// declarations (artifacts/generated/common/runtime).

class Coroutine;

void ProcessPendingCoroutineReleases();
// From any thread (the finalizer's): the record is released on the main thread's next pass.
void QueueCoroutineReleaseFromManaged(Coroutine* coroutine);
// Releases queued and not yet run by the main thread (for tests).
int GetPendingCoroutineReleaseCount();
