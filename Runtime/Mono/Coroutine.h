#pragma once
// A script coroutine: a managed enumerator that the engine steps. The value each step yields
// decides when the next step runs (a delayed call, another coroutine finishing, an asynchronous
// operation). The record is reference counted by whatever waits on it.

#include "Mono/ScriptingAPI.h"
#include "Objects/BaseClasses/LinkedList.h"

class MonoBehaviour;
class Object;

// The coroutine callback of a loading operation (installed by the preload manager, which owns the
// operations): an operation's done state, its coroutine callback and its reference count.
struct AsyncOperationFunctions
{
    void* (*fromManaged)(MonoObject* operation);  // the native operation of a managed one, or null
    bool (*isDone)(void* operation);
    bool (*hasCoroutineCallback)(void* operation);
    void (*setCoroutineCallback)(void* operation, int (*callback)(Object*, void*), int instanceID, void* userData,
                                 void (*cleanup)(void*));
    void (*clearCoroutineCallback)(void* operation);
    void (*retain)(void* operation);
    void (*release)(void* operation);
};
void SetAsyncOperationFunctions(const AsyncOperationFunctions* functions);
// Whether a layer above has installed them (the player connects them at start-up).
bool AreAsyncOperationFunctionsInstalled();

struct Coroutine
{
    ListNode<Coroutine> m_CoroutineListNode{this};
    MonoObject* m_CoroutineEnumerator = nullptr;
    ScriptingGCHandle m_CoroutineEnumeratorGCHandle = 0;
    ScriptingMethodMono m_CoroutineMethod;
    ScriptingMethodMono m_MoveNext;
    ScriptingMethodMono m_Current;
    MonoBehaviour* m_Behaviour = nullptr;
    int m_RefCount = 1;
    int m_IsReferencedByMono = 0;
    bool m_DoneRunning = false;
    Coroutine* m_WaitingFor = nullptr;
    Coroutine* m_ContinueWhenFinished = nullptr;
    void* m_AsyncOperation = nullptr;
    // The yielded downloads' waits that hold this record.
    int m_WaitingForDownload = 0;

    // One step; false when the record was freed during it.
    static bool Run(Coroutine* coroutine);
    void ProcessCurrent();
    void HandleYieldedValue(MonoObject* value);
    // True while the record still exists.
    static bool Release(Coroutine* coroutine);
    static void ReleaseFromManaged(Coroutine* coroutine);
    static void CleanupCoroutine(void* userData);
    static void CleanupDownloadWait(void* userData);
    // Unlinks from the behaviour and breaks the waits of a stopped coroutine.
    void DetachFromBehaviour();
};

// The callback of every continuation.
int ContinueCoroutine(Object* behaviour, void* userData);
bool CoroutineMatchesMethodName(void* userData, void* name);
bool CoroutineMatchesEnumerator(void* userData, void* enumerator);

// Number of coroutine records alive (for leak checks).
int GetLiveCoroutineCount();
