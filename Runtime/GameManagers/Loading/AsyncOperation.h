#pragma once
// The loading operations that the preload manager runs: AsyncOperation holds what scripts see
// (reference count, completion of a waiting coroutine, state, priority, progress) and
// PreloadManagerOperation adds the thread part and the main-thread part of a load.

#include "Foundation/Memory/MemoryManager.h"

#include <atomic>
#include <cstdint>

class Object;

class AsyncOperation
{
public:
    // The coroutine machinery's completion (behaviour found by its id, user data) and clean-up.
    typedef void (*CoroutineCompletion)(Object* behaviour, void* userData);
    typedef void (*CoroutineCleanup)(void* userData);

    enum State
    {
        kQueuedOrRunning = 0,
        kThreadPartDone = 1,
        kDone = 2
    };

    AsyncOperation();

    virtual ~AsyncOperation();
    virtual bool IsDone() const { return GetState() == kDone; }
    virtual float GetProgress() const;
    virtual int GetPriority() const;
    virtual void SetPriority(int priority);
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool) {}
    // Drops one reference; the last one destroys the operation.
    virtual void Release();

    void Retain();
    int GetReferenceCount() const;

    int GetState() const;
    // Written with a full fence: the other thread reads the results of the part that set it.
    void SetState(int state);
    void SetProgress(float progress);

    // Stores the completion of a coroutine that waits for this operation; a stored completion means
    // the operation is already being waited for.
    void SetCoroutineCallback(CoroutineCompletion completion, Object* behaviour, void* userData,
                              CoroutineCleanup cleanup);
    bool HasCoroutineCallback() const { return m_CoroutineCompletion != nullptr; }
    // On completion: the completion (when the behaviour still exists), then the clean-up.
    void InvokeCoroutine();
    // On a stop: only the clean-up.
    void CleanCoroutine();

private:
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    std::atomic<int32_t> m_ReferenceCount;
    CoroutineCompletion m_CoroutineCompletion;
    CoroutineCleanup m_CoroutineCleanup;
    void* m_CoroutineUserData;
    int32_t m_CoroutineBehaviour;
    std::atomic<int32_t> m_State;
    std::atomic<int32_t> m_Priority;
    std::atomic<float> m_Progress;
};

class PreloadManagerOperation : public AsyncOperation
{
public:
    // The thread part, on the preload thread.
    virtual void Perform() = 0;
    // True when the operation is ready for its main-thread part; the budget is in milliseconds.
    virtual bool IntegrateTimeSliced(int budgetMs);
    virtual void IntegrateMainThread() {}
    virtual bool MustCompleteNextFrame() { return false; }
    // False: the preload thread waits after this operation's thread part until it was integrated.
    virtual bool AllowParallelExecution() { return true; }
};

// Operations are allocated under this label and freed by their last Release.
const MemLabelIdentifier kMemLoadingOperation = kMemManager;

// Progress 1.0, state 1 then 2, without queueing: for operations that have nothing to load.
void CompleteImmediately(AsyncOperation& operation);

// The managed property behind "set_priority": a negative value logs
// "Priority can't be set to negative value" and stores 0.
void SetAsyncOperationPriorityFromScript(AsyncOperation& operation, int priority);
