#pragma once
// Delayed calls: callbacks run later on behalf of an object (delayed destruction, Invoke, waits).
// One queue ordered by due time; each delayed-call phase of the frame runs the due calls whose
// mode names that phase.

#include "Foundation/Memory/StlAllocator.h"
#include "Objects/BaseClasses/GameManager.h"

#include <map>
#include <unordered_map>
#include <vector>

enum DelayedCallMode
{
    kRunFixedFrameRate = 1,       // after each fixed step; delay on the fixed-step clock
    kRunDynamicFrameRate = 2,     // after Update and after LateUpdate; delay on the frame clock
    kRunStartupFrame = 4,         // before the fixed steps
    kWaitForNextFrame = 8,        // never in the frame it was scheduled (or repeated) in
    kEndOfFrame = 32,             // at the end of the frame
    kRunOnClearAll = 64           // made once more when the manager is cleared, if its object exists
};

typedef int (*DelayedCallFunction)(Object* object, void* userData);
typedef void (*DelayedCallCleanupFunction)(void* userData);
typedef bool (*DelayedCallPredicate)(void* userData, void* argument);

// The clocks of the time manager, which is built after this subsystem and installs its functions.
// Without it every clock reads 0 and the frame count 0.
struct DelayedCallClock
{
    double (*fixedTime)();    // time of the current fixed step
    double (*frameTime)();    // time of the current frame's variable step
    double (*currentTime)();  // the fixed-step time inside fixed steps, else the frame time
    int (*frameCount)();
};
void SetDelayedCallClock(const DelayedCallClock* clock);

// Queue nodes come from one process-wide pool ("mempoolalloc", 32 KiB bubbles), created on first use.
class MemoryPool;
MemoryPool& GetDelayedCallNodePool();
void* AllocateDelayedCallNode(size_t size);
void FreeDelayedCallNode(void* node, size_t size);

template<class T>
struct DelayedCallNodeAllocator
{
    typedef T value_type;
    DelayedCallNodeAllocator() noexcept {}
    template<class U> DelayedCallNodeAllocator(const DelayedCallNodeAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(AllocateDelayedCallNode(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { FreeDelayedCallNode(p, n * sizeof(T)); }
    template<class U> bool operator==(const DelayedCallNodeAllocator<U>&) const noexcept { return true; }
    template<class U> bool operator!=(const DelayedCallNodeAllocator<U>&) const noexcept { return false; }
};

class DelayedCallManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager)
public:
    DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~DelayedCallManager() override;

    // False (and the clean-up run) when the delay or the rate is not a number.
    bool ScheduleCall(DelayedCallFunction callback, int instanceID, float delay, void* userData, float repeatRate,
                      DelayedCallCleanupFunction cleanup, int mode);
    void CancelCalls(int instanceID, DelayedCallFunction callback, DelayedCallPredicate predicate, void* argument);
    void CancelCallsWithEitherCallback(int instanceID, DelayedCallFunction a, DelayedCallFunction b);
    bool HasDelayedCall(int instanceID, DelayedCallFunction callback, DelayedCallPredicate predicate, void* argument) const;
    virtual void Update(int modeMask);
    void MainThreadCleanup() override;
    void ClearAll();
    size_t GetQueuedCallCount() const { return m_CallQueue.size(); }

private:
    struct Callback
    {
        int earliestFrame;
        float repeatRate;
        bool repeating;
        void* userData;
        DelayedCallFunction callback;
        DelayedCallCleanupFunction cleanup;
        int instanceID;
        int mode;
        uint32_t passStamp;
    };
    typedef std::multimap<double, Callback, std::less<double>, DelayedCallNodeAllocator<std::pair<const double, Callback> > > Container;

    // Each queued call is also listed under its object, so that an object's calls are found (to
    // cancel or ask about) at the cost of its own calls, never by a walk over the whole queue.
    typedef std::vector<Container::iterator, stl_allocator<Container::iterator, kMemPoolAlloc> > ObjectCalls;
    typedef std::unordered_map<int, ObjectCalls, std::hash<int>, std::equal_to<int>, stl_allocator<std::pair<const int, ObjectCalls>, kMemPoolAlloc> >
        CallsByObject;

    Container::iterator Insert(double due, const Callback& call);
    void Erase(Container::iterator it);
    void Remove(Container::iterator it);
    template<class Matches> void CancelMatching(int instanceID, Matches matches);

    Container m_CallQueue;
    CallsByObject m_CallsByObject;
    Container::iterator m_NextIterator;
    uint32_t m_PassCounter;
};

DelayedCallManager& GetDelayedCallManager();
