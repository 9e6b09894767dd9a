/*
 * Steps managed enumerators on behalf of a MonoBehaviour and ties each pending wait to one
 * reference on the coroutine's record. CreateCoroutine builds the record and runs its first step;
 * Run advances the enumerator, ProcessCurrent fetches the yielded value and HandleYieldedValue
 * arranges the next step, which comes back through ContinueCoroutine or, when another coroutine
 * finishes, straight through Run. A record that nothing waits on is torn down by Release, but its
 * memory stays while a managed Coroutine object points at it. Stopping cancels the delayed calls
 * first and then detaches the record from its behaviour.
 */
#include "Mono/Coroutine.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/Downloads/WWW.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/Misc/DelayedCallManager.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace
{
const int kNextFrameMode = kRunDynamicFrameRate | kWaitForNextFrame;
// Counts records, not running coroutines: a finished one that a managed object still refers to is
// included until FreeRecord.
int gLiveCoroutines = 0;
AsyncOperationFunctions gAsyncOperations = {};
bool gHasAsyncOperations = false;

// Managed Coroutine objects are released by their finalizer, on the runtime's finalizer thread;
// the records are touched on the main thread only, so releases wait here until the next step.
std::mutex gPendingReleaseLock;
std::vector<Coroutine*>* gPendingReleases = nullptr;

// Reads sizeof(T) bytes at offset 16 of a managed object. NewManagedCoroutine writes the record
// pointer at the same offset, so the two must change together.
template<class T>
T FirstField(MonoObject* object)
{
    T value;
    std::memcpy(&value, reinterpret_cast<char*>(object) + 16, sizeof(T));
    return value;
}

// A null base matches nothing, so an engine class that was not found simply drops out of the tests
// on a yielded value.
bool Derives(MonoClass* klass, MonoClass* base)
{
    return base != nullptr && (klass == base || scripting_class_is_subclass_of(klass, base));
}

// The pending call owns the reference taken here, and CleanupCoroutine gives it back. The call is
// filed under the behaviour's instance id, so the coroutine must still be attached; the stop
// methods cancel by that same id.
void ScheduleContinuation(Coroutine* coroutine, float delay, int mode)
{
    ++coroutine->m_RefCount;
    GetDelayedCallManager().ScheduleCall(ContinueCoroutine, coroutine->m_Behaviour->GetInstanceID(), delay, coroutine, 0.0f,
                                         Coroutine::CleanupCoroutine, mode);
}

// Counterpart of the placement new in CreateCoroutine: the destructor is called by hand and the
// memory goes back under the same label, kMemMono.
void FreeRecord(Coroutine* coroutine)
{
    --gLiveCoroutines;
    coroutine->~Coroutine();
    QORVA_FREE(kMemMono, coroutine);
}
} // namespace

// The table is copied, so the caller's struct need not outlive the call; null uninstalls it. Keep
// it installed while a record holds an operation, because Release calls through it without testing
// the flag.
void SetAsyncOperationFunctions(const AsyncOperationFunctions* functions)
{
    gHasAsyncOperations = functions != nullptr;
    gAsyncOperations = functions ? *functions : AsyncOperationFunctions();
}

bool AreAsyncOperationFunctionsInstalled() { return gHasAsyncOperations; }

int GetLiveCoroutineCount() { return gLiveCoroutines; }

void ProcessPendingCoroutineReleases()
{
    std::vector<Coroutine*> pending;
    {
        std::lock_guard<std::mutex> lock(gPendingReleaseLock);
        if (gPendingReleases == nullptr || gPendingReleases->empty())
            return;
        // Swapping empties the shared list in one short step. The records are then released
        // without the lock, so a finalizer that queues another one meanwhile does not have to wait
        // for them.
        pending.swap(*gPendingReleases);
    }
    for (Coroutine* coroutine : pending)
        Coroutine::ReleaseFromManaged(coroutine);
}

int GetPendingCoroutineReleaseCount()
{
    std::lock_guard<std::mutex> lock(gPendingReleaseLock);
    return gPendingReleases != nullptr ? (int)gPendingReleases->size() : 0;
}

void QueueCoroutineReleaseFromManaged(Coroutine* coroutine)
{
    std::lock_guard<std::mutex> lock(gPendingReleaseLock);
    if (gPendingReleases == nullptr)
        gPendingReleases = new std::vector<Coroutine*>();
    gPendingReleases->push_back(coroutine);
}

// The extra reference keeps the record alive while managed code runs, since that code may stop
// this very coroutine. Example for a first step that yields null: the count goes 1 to 2 here, back
// to 1 after MoveNext, and to 2 again when the next call is scheduled.
bool Coroutine::Run(Coroutine* coroutine)
{
    ++coroutine->m_RefCount;
    MonoBehaviour* behaviour = coroutine->m_Behaviour;
    uint8_t moved = 0;
    ScriptingInvocation invocation(GetCommonScriptingClasses().invokeMoveNext);
    invocation.classContext = behaviour ? behaviour->GetClass() : nullptr;
    invocation.objectInstanceIDContextForException = behaviour ? behaviour->GetInstanceID() : 0;
    invocation.arguments.AddObject(coroutine->m_CoroutineEnumerator);
    invocation.arguments.AddIntPtr(&moved);
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);

    // Read before Release, after which the record may be gone. Release's own result would not do:
    // it is true when a managed object keeps the record, although the enumerator has been let go
    // by then and no further step is possible.
    const bool wasLast = coroutine->m_RefCount == 1;
    Release(coroutine);
    if (wasLast)
        return false;
    // After an exception nothing is scheduled, so the coroutine ends once its remaining references
    // are given back. A coroutine waiting for it is then released by Release, not resumed.
    if (exception != nullptr)
        return true;
    // The behaviour is null here if the step just run stopped its own coroutine; the yielded value
    // is then ignored.
    if (moved && coroutine->m_Behaviour != nullptr)
        coroutine->ProcessCurrent();
    else if (!moved && coroutine->m_ContinueWhenFinished != nullptr)
    {
        // Both links are cut before the waiter runs, so neither record points at the other while
        // managed code executes. The reference the waiter took when it began to wait is given back
        // below, after its step.
        Coroutine* waiter = coroutine->m_ContinueWhenFinished;
        waiter->m_WaitingFor = nullptr;
        coroutine->m_ContinueWhenFinished = nullptr;
        if (waiter->m_Behaviour != nullptr)
        {
            // Set before the waiter runs: if its next yield is this same coroutine, it continues
            // at once instead of waiting for an end that has already passed.
            coroutine->m_DoneRunning = true;
            Run(waiter);
        }
        Release(waiter);
    }
    return true;
}

void Coroutine::ProcessCurrent()
{
    ScriptingInvocation invocation(m_Current);
    invocation.object = m_CoroutineEnumerator;
    invocation.objectInstanceIDContextForException = m_Behaviour->GetInstanceID();
    MonoObject* exception = nullptr;
    MonoObject* value = invocation.Invoke(&exception);
    // An exception from Current ends the coroutine as one from MoveNext does: no continuation is
    // arranged.
    if (exception != nullptr)
        return;
    if (value == nullptr)
    {
        ScheduleContinuation(this, 0.0f, kNextFrameMode);
        return;
    }
    HandleYieldedValue(value);
}

// Picks the wait from the class of the yielded value; the first match wins. Each branch either
// arranges a continuation that holds a reference, continues at once, or returns without one, which
// ends the coroutine. Values that match nothing resume on the next frame.
void Coroutine::HandleYieldedValue(MonoObject* value)
{
    const EngineScriptingClasses& engine = GetCommonScriptingClasses();
    MonoClass* klass = scripting_object_get_class(value);
    if (Derives(klass, engine.waitForSeconds))
    {
        ScheduleContinuation(this, FirstField<float>(value), kNextFrameMode);
        return;
    }
    if (Derives(klass, engine.waitForFixedUpdate))
    {
        ScheduleContinuation(this, 0.0f, kRunFixedFrameRate);
        return;
    }
    if (Derives(klass, engine.waitForEndOfFrame))
    {
        ScheduleContinuation(this, -1.0f, kEndOfFrame);
        return;
    }
    if (Derives(klass, GetScriptingManager().GetCommonClasses().iEnumerator))
    {
        // Held while the nested coroutine runs its first step inside CreateCoroutine. If that one
        // is still waiting afterwards, this becomes the reference behind the wait. If it could not
        // start or finished in its first step, the result is null: the reference is dropped and
        // this coroutine resumes on the next frame.
        ++m_RefCount;
        Coroutine* nested = m_Behaviour->CreateCoroutine(value, ScriptingMethodMono());
        if (nested != nullptr)
        {
            nested->m_ContinueWhenFinished = this;
            m_WaitingFor = nested;
        }
        else
        {
            --m_RefCount;
            ScheduleContinuation(this, 0.0f, kNextFrameMode);
        }
        return;
    }
    if (Derives(klass, engine.coroutine))
    {
        Coroutine* other = FirstField<Coroutine*>(value);
        if (other != nullptr)
        {
            // A finished record can still be read here because the managed object yielded keeps it
            // in memory. Release sets the flag as well, so yielding a coroutine that was stopped
            // earlier also continues at once.
            if (other->m_DoneRunning)
            {
                ContinueCoroutine(m_Behaviour, this);
                return;
            }
            // There is a single slot for a waiter. The second one gets no continuation and no
            // reference, so it ends here rather than being delayed.
            if (other->m_ContinueWhenFinished != nullptr)
            {
                DebugStringToFile("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!",
                                  0, "", __LINE__, 4, m_Behaviour->GetInstanceID());
                return;
            }
            // The reference is on the waiter, not on the coroutine waited for. The two pointers
            // form a pair: whoever clears one must clear the other.
            ++m_RefCount;
            other->m_ContinueWhenFinished = this;
            m_WaitingFor = other;
            return;
        }
    }
    if (engine.www != nullptr && Derives(klass, engine.www))
    {
        // A download without its native object is not continued.
        WWW* download = FirstField<WWW*>(value);
        if (download == nullptr)
            return;
        // CleanupDownloadWait takes back both the reference and the count. The count tells
        // DetachFromBehaviour that there is a download wait to cancel.
        ++m_RefCount;
        ++m_WaitingForDownload;
        WWW::CallWhenDone(download, ContinueCoroutine, m_Behaviour, this, CleanupDownloadWait);
        return;
    }
    if (Derives(klass, engine.asyncOperation) && gHasAsyncOperations)
    {
        void* operation = gAsyncOperations.fromManaged(value);
        if (operation != nullptr)
        {
            ++m_RefCount;
            if (gAsyncOperations.isDone(operation))
            {
                // ScheduleContinuation takes a reference of its own, so the one taken above is
                // returned first; otherwise the record would never reach zero.
                --m_RefCount;
                ScheduleContinuation(this, 0.0f, kNextFrameMode);
                return;
            }
            if (gAsyncOperations.hasCoroutineCallback(operation))
            {
                DebugStringToFile("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.",
                                  0, "", __LINE__, 1);
                --m_RefCount;
                ScheduleContinuation(this, 0.0f, kNextFrameMode);
                return;
            }
            gAsyncOperations.setCoroutineCallback(operation, ContinueCoroutine, m_Behaviour->GetInstanceID(), this, CleanupCoroutine);
            // The record keeps one operation at a time and retains it, so that Release can still
            // clear the callback on it. An operation left from an earlier yield is given up first.
            if (m_AsyncOperation != nullptr)
                gAsyncOperations.release(m_AsyncOperation);
            m_AsyncOperation = operation;
            gAsyncOperations.retain(operation);
            return;
        }
    }
    ScheduleContinuation(this, 0.0f, kNextFrameMode);
}

// Gives back one reference; the last one takes the record apart. Going from 2 to 1 changes nothing
// else, while going from 1 to 0 cuts both wait links, leaves the behaviour's list and frees the
// enumerator's handle. The memory itself is freed here only if no managed object refers to it.
bool Coroutine::Release(Coroutine* coroutine)
{
    if (--coroutine->m_RefCount > 0)
        return true;
    coroutine->m_DoneRunning = true;
    if (Coroutine* waiter = coroutine->m_ContinueWhenFinished)
    {
        // The waiter must not keep pointing at a record that is about to go.
        coroutine->m_ContinueWhenFinished = nullptr;
        waiter->m_WaitingFor = nullptr;
        // Gives back the reference the waiter took for this wait. It is not run, so a coroutine
        // waiting for one that was stopped or threw does not resume.
        Release(waiter);
    }
    if (coroutine->m_WaitingFor != nullptr)
    {
        coroutine->m_WaitingFor->m_ContinueWhenFinished = nullptr;
        coroutine->m_WaitingFor = nullptr;
    }
    coroutine->m_CoroutineListNode.RemoveFromList();
    if (coroutine->m_AsyncOperation != nullptr)
    {
        gAsyncOperations.clearCoroutineCallback(coroutine->m_AsyncOperation);
        gAsyncOperations.release(coroutine->m_AsyncOperation);
        coroutine->m_AsyncOperation = nullptr;
    }
    if (coroutine->m_CoroutineEnumeratorGCHandle != 0)
    {
        // The handle kept the enumerator from being collected; without it the raw pointer must not
        // be used, hence the reset.
        scripting_gchandle_free(coroutine->m_CoroutineEnumeratorGCHandle);
        coroutine->m_CoroutineEnumeratorGCHandle = 0;
        coroutine->m_CoroutineEnumerator = nullptr;
    }
    if (coroutine->m_IsReferencedByMono)
        return true;
    FreeRecord(coroutine);
    return false;
}

// Ends the managed object's claim on the record. With references left, only the flag is cleared
// and the last Release frees the memory; at zero, Release has already taken the record apart and
// just the memory remains to be freed.
void Coroutine::ReleaseFromManaged(Coroutine* coroutine)
{
    if (!coroutine->m_IsReferencedByMono)
        return;
    if (coroutine->m_RefCount > 0)
    {
        coroutine->m_IsReferencedByMono = 0;
        return;
    }
    if (coroutine->m_CoroutineListNode.IsInList())
        ErrorString("coroutine->IsInList()");
    FreeRecord(coroutine);
}

void Coroutine::CleanupCoroutine(void* userData) { Release(static_cast<Coroutine*>(userData)); }

void Coroutine::CleanupDownloadWait(void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    --coroutine->m_WaitingForDownload;
    Release(coroutine);
}

// With the behaviour cleared, Run ignores a yielded value and ContinueCoroutine refuses to step
// the record. Delayed calls are not handled here, so callers cancel them beforehand. The record
// may be freed before this returns; a caller that needs it afterwards must hold a reference.
void Coroutine::DetachFromBehaviour()
{
    m_CoroutineListNode.RemoveFromList();
    MonoBehaviour* behaviour = m_Behaviour;
    m_Behaviour = nullptr;
    if (m_WaitingForDownload > 0)
    {
        // The wait's clean-up releases this record: nothing of it is touched afterwards.
        WWW::CancelCallWhenDone(behaviour, this);
        return;
    }
    if (m_WaitingFor != nullptr)
    {
        // Unlinked first, so that the other coroutine does not run this one when it finishes; then
        // the reference behind the wait is given back.
        m_WaitingFor->m_ContinueWhenFinished = nullptr;
        m_WaitingFor = nullptr;
        Release(this);
    }
    else if (m_AsyncOperation != nullptr)
    {
        Release(this);
    }
}

// Steps the coroutine if it still belongs to the given behaviour. Gives 0 when the step used up
// the last reference, otherwise 1, also when the step is refused.
int ContinueCoroutine(Object* behaviour, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (coroutine->m_Behaviour != nullptr && static_cast<Object*>(coroutine->m_Behaviour) == behaviour)
        return Coroutine::Run(coroutine) ? 1 : 0;
    ErrorString("Coroutine continue failure");
    return 1;
}

// Coroutines started directly from an enumerator have no method and so cannot be matched by name.
bool CoroutineMatchesMethodName(void* userData, void* name)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    return coroutine->m_CoroutineMethod && std::strcmp(scripting_method_get_name(coroutine->m_CoroutineMethod), static_cast<const char*>(name)) == 0;
}

// The argument is the address of the caller's enumerator pointer, hence the extra dereference. The
// match is by identity.
bool CoroutineMatchesEnumerator(void* userData, void* enumerator)
{
    return static_cast<Coroutine*>(userData)->m_CoroutineEnumerator == *static_cast<MonoObject**>(enumerator);
}

// --- MonoBehaviour's coroutine operations ---

Coroutine* MonoBehaviour::CreateCoroutine(MonoObject* enumerator, ScriptingMethodMono startMethod)
{
    ProcessPendingCoroutineReleases();
    CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    // Resolved against the enumerator's own class, so that the stored methods are its
    // implementations and not the interface's.
    ScriptingMethodMono moveNext = scripting_object_get_virtual_method(enumerator, common.moveNext);
    ScriptingMethodMono current = scripting_object_get_virtual_method(enumerator, common.getCurrent);
    if (!moveNext || !current)
    {
        QorvaStr text = startMethod ? Format("Coroutine '%s' couldn't be started!", scripting_method_get_name(startMethod))
                                    : QorvaStr("Coroutine couldn't be started!");
        DebugStringToFile(text.c_str(), 0, "", __LINE__, 4, GetInstanceID());
        return nullptr;
    }
    void* memory = QORVA_MALLOC(kMemMono, sizeof(Coroutine));
    Coroutine* coroutine = new (memory) Coroutine();
    ++gLiveCoroutines;
    coroutine->m_CoroutineEnumerator = enumerator;
    coroutine->m_CoroutineEnumeratorGCHandle = scripting_gchandle_new(enumerator);
    coroutine->m_CoroutineMethod = startMethod;
    coroutine->m_MoveNext = moveNext;
    coroutine->m_Current = current;
    coroutine->m_Behaviour = this;
    // Linked before the first step, so that a stop call made from within that step finds it.
    m_ActiveCoroutines.push_back(coroutine->m_CoroutineListNode);

    if (!Coroutine::Run(coroutine))
        return nullptr;
    // The record starts with this method's own reference. A count of 2 means a wait was arranged,
    // and dropping ours leaves 1 with the wait; a count of 1 means nothing will continue it, and
    // the Release below takes it apart.
    if (coroutine->m_RefCount > 1)
    {
        Coroutine::Release(coroutine);
        return coroutine;
    }
    Coroutine::Release(coroutine);
    return nullptr;
}

namespace
{
// Raises the flag that makes Release leave the memory in place, then stores the record's address
// in the new object, where a later yield of that object reads it.
MonoObject* NewManagedCoroutine(Coroutine* coroutine)
{
    coroutine->m_IsReferencedByMono = 1;
    MonoObject* managed = scripting_object_new(GetCommonScriptingClasses().coroutine);
    if (managed != nullptr)
        std::memcpy(reinterpret_cast<char*>(managed) + 16, &coroutine, sizeof(coroutine));
    return managed;
}
} // namespace

MonoObject* MonoBehaviour::StartCoroutineFromEnumerator(MonoObject* enumerator)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
    {
        DebugStringToFile(Format("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName()).c_str(), 0,
                          "", __LINE__, 1, GetInstanceID());
        return nullptr;
    }
    Coroutine* coroutine = CreateCoroutine(enumerator, ScriptingMethodMono());
    return coroutine ? NewManagedCoroutine(coroutine) : nullptr;
}

Coroutine* MonoBehaviour::StartCoroutineByName(const char* name, MonoObject* value)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
    {
        DebugStringToFile(Format("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name, GetName()).c_str(),
                          0, "", __LINE__, 1, GetInstanceID());
        return nullptr;
    }
    ScriptingMethodMono method;
    // Without a managed instance the method stays empty and the failure is reported like an
    // unknown name.
    if (GetInstance() != nullptr)
        method = scripting_class_find_method_with_flags(GetClass(), name, -1, kMethodInstanceOnly);
    if (!method)
    {
        DebugStringToFile(Format("Coroutine '%s' couldn't be started!", name).c_str(), 0, "", __LINE__, 1, GetInstanceID());
        return nullptr;
    }
    return CallMethodAndStartCoroutine(method, value);
}

MonoObject* MonoBehaviour::StartCoroutineByNameManaged(const char* name, MonoObject* value)
{
    Coroutine* coroutine = StartCoroutineByName(name, value);
    return coroutine ? NewManagedCoroutine(coroutine) : nullptr;
}

// The method's body runs first, and only its result decides whether there is a coroutine. A null
// result is no error and gives null without a message.
Coroutine* MonoBehaviour::CallMethodAndStartCoroutine(ScriptingMethodMono method, MonoObject* value)
{
    MonoObject* exception = nullptr;
    MonoObject* result = CallMethodWithArgument(method, value, &exception);
    if (exception != nullptr)
    {
        Scripting::LogManagedException(exception, GetInstanceID(), nullptr);
        return nullptr;
    }
    if (result == nullptr)
        return nullptr;
    return StartCoroutineFromMethodResult(method, result);
}

Coroutine* MonoBehaviour::StartCoroutineFromMethodResult(ScriptingMethodMono method, MonoObject* result)
{
    MonoType* returnType = scripting_method_get_return_type(method);
    // The declared return type must be exactly IEnumerator. A method declared to return object
    // starts nothing, even if the value it returns is an enumerator.
    if (returnType == nullptr || scripting_class_from_type(returnType) != GetScriptingManager().GetCommonClasses().iEnumerator)
        return nullptr;
    return CreateCoroutine(result, method);
}

void MonoBehaviour::StopCoroutineByName(const char* name)
{
    // Cancelled first: a coroutine that was held by its delayed call alone leaves the list this
    // way. The loop then looks for one waiting on something else.
    GetDelayedCallManager().CancelCalls(GetInstanceID(), ContinueCoroutine, CoroutineMatchesMethodName, const_cast<char*>(name));
    for (ListNode<Coroutine>* node = m_ActiveCoroutines.First(); node != m_ActiveCoroutines.End(); node = node->GetNext())
    {
        Coroutine* coroutine = node->GetData();
        if (coroutine->m_CoroutineMethod && std::strcmp(scripting_method_get_name(coroutine->m_CoroutineMethod), name) == 0)
        {
            coroutine->DetachFromBehaviour();
            // The walk cannot go on: detaching has unlinked this node and may have freed the
            // record that contains it.
            return;
        }
    }
}

void MonoBehaviour::StopCoroutineByEnumerator(MonoObject* enumerator)
{
    if (enumerator == nullptr)
        return;
    GetDelayedCallManager().CancelCalls(GetInstanceID(), ContinueCoroutine, CoroutineMatchesEnumerator, &enumerator);
    for (ListNode<Coroutine>* node = m_ActiveCoroutines.First(); node != m_ActiveCoroutines.End(); node = node->GetNext())
    {
        Coroutine* coroutine = node->GetData();
        if (coroutine->m_CoroutineEnumerator == enumerator)
        {
            coroutine->DetachFromBehaviour();
            return;
        }
    }
}

namespace
{
bool IsRecord(void* userData, void* record) { return userData == record; }
} // namespace

void MonoBehaviour::StopCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    // The cancelled continuation may hold the last reference: keep the record until detached.
    ++coroutine->m_RefCount;
    GetDelayedCallManager().CancelCalls(GetInstanceID(), ContinueCoroutine, IsRecord, coroutine);
    // A record that is already detached, or belongs to another behaviour, is left as it is.
    if (coroutine->m_Behaviour == this)
        coroutine->DetachFromBehaviour();
    Coroutine::Release(coroutine);
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_ActiveCoroutines.empty())
        return;
    GetDelayedCallManager().CancelCallsWithEitherCallback(GetInstanceID(), ContinueCoroutine, ContinueCoroutine);
    // Starts again from the head each time, because one detach can also unlink other records
    // through the waits it releases. It ends because each detach removes at least its own node.
    while (!m_ActiveCoroutines.empty())
        m_ActiveCoroutines.First()->GetData()->DetachFromBehaviour();
}
