/*
 * Implements what loading operations have in common: a reference count that frees the object,
 * atomic state, priority and progress for use across threads, and one stored coroutine callback.
 * The callback is used up by either InvokeCoroutine or CleanCoroutine, and both reset it. Its
 * fields are plain members, so unlike the atomics they need outside ordering if more than one
 * thread touches them.
 */
#include "GameManagers/Loading/AsyncOperation.h"

#include "Foundation/Log/Log.h"
#include "Objects/BaseClasses/Object.h"

// The count starts at 1 for the creator, who therefore ends its use with Release and needs no
// Retain first.
AsyncOperation::AsyncOperation()
    : m_ReferenceCount(1)
    , m_CoroutineCompletion(nullptr)
    , m_CoroutineCleanup(nullptr)
    , m_CoroutineUserData(nullptr)
    , m_CoroutineBehaviour(0)
    , m_State(kQueuedOrRunning)
    , m_Priority(0)
    , m_Progress(0.0f)
{
}

AsyncOperation::~AsyncOperation() {}

float AsyncOperation::GetProgress() const { return m_Progress.load(); }
int AsyncOperation::GetPriority() const { return m_Priority.load(); }
void AsyncOperation::SetPriority(int priority) { m_Priority.store(priority); }
void AsyncOperation::SetProgress(float progress) { m_Progress.store(progress); }

void AsyncOperation::Retain() { m_ReferenceCount.fetch_add(1); }
int AsyncOperation::GetReferenceCount() const { return m_ReferenceCount.load(); }

void AsyncOperation::Release()
{
    // fetch_sub returns the count before the subtraction: with two holders the calls return 2 and
    // 1, and only the second deletes.
    if (m_ReferenceCount.fetch_sub(1) == 1)
        QORVA_DELETE(this, kMemLoadingOperation);
}

int AsyncOperation::GetState() const { return m_State.load(); }

// The state is a sequentially consistent atomic: what the operation wrote before the store is seen
// by a thread that reads the new state, without a fence of its own.
void AsyncOperation::SetState(int state) { m_State.store(state); }

void AsyncOperation::SetCoroutineCallback(CoroutineCompletion completion, Object* behaviour, void* userData,
                                          CoroutineCleanup cleanup)
{
    m_CoroutineCompletion = completion;
    // Only the id is kept, so a behaviour destroyed during the wait is looked up as null instead
    // of being reached through a dangling pointer.
    m_CoroutineBehaviour = behaviour != nullptr ? behaviour->GetInstanceID() : 0;
    m_CoroutineUserData = userData;
    m_CoroutineCleanup = cleanup;
}

void AsyncOperation::InvokeCoroutine()
{
    if (m_CoroutineCompletion == nullptr)
        return;
    if (Object* behaviour = Object::IDToPointer(m_CoroutineBehaviour))
        m_CoroutineCompletion(behaviour, m_CoroutineUserData);
    if (m_CoroutineCleanup != nullptr)
        m_CoroutineCleanup(m_CoroutineUserData);
    // With the fields cleared, a second call returns at the first check, so the clean-up does not
    // run twice for one callback.
    SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
}

void AsyncOperation::CleanCoroutine()
{
    if (m_CoroutineCompletion == nullptr)
        return;
    if (m_CoroutineCleanup != nullptr)
        m_CoroutineCleanup(m_CoroutineUserData);
    SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
}

bool PreloadManagerOperation::IntegrateTimeSliced(int) { return true; }

void CompleteImmediately(AsyncOperation& operation)
{
    // Progress goes first, so a thread that sees kDone also reads 1.0.
    operation.SetProgress(1.0f);
    operation.SetState(AsyncOperation::kThreadPartDone);
    operation.SetState(AsyncOperation::kDone);
}

void SetAsyncOperationPriorityFromScript(AsyncOperation& operation, int priority)
{
    if (priority < 0)
    {
        ErrorString("Priority can't be set to negative value");
        priority = 0;
    }
    operation.SetPriority(priority);
}
