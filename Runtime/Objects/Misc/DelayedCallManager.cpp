#include "Objects/Misc/DelayedCallManager.h"

#include "Foundation/Containers/MemoryPool.h"
#include "Foundation/Log/Log.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(DelayedCallManager, "DelayedCallManager", false, false)

namespace
{
double ZeroTime()
{
    return 0.0;
}
int ZeroFrame()
{
    return 0;
}
const DelayedCallClock kNoTimeManager = {ZeroTime, ZeroTime, ZeroTime, ZeroFrame};
DelayedCallClock gClock = kNoTimeManager;
}

namespace
{
const size_t kDelayedCallNodeSize = 96;  // a queue node: tree links and one call record
}

MemoryPool& GetDelayedCallNodePool()
{
    static MemoryPool* pool = NULL;
    if (pool == NULL)
    {
        pool = QORVA_NEW(MemoryPool, kMemPoolAlloc)(false, "mempoolalloc", (int)kDelayedCallNodeSize, 32 * 1024, kMemPoolAlloc);
        MemoryPool::RegisterStaticMemoryPool(pool);
    }
    return *pool;
}

void* AllocateDelayedCallNode(size_t size)
{
    if (size <= kDelayedCallNodeSize)
        return GetDelayedCallNodePool().Allocate(size);
    return QORVA_MALLOC(kMemPoolAlloc, size);
}

void FreeDelayedCallNode(void* node, size_t size)
{
    if (size <= kDelayedCallNodeSize)
        GetDelayedCallNodePool().Deallocate(node);
    else
        QORVA_FREE(kMemPoolAlloc, node);
}

void SetDelayedCallClock(const DelayedCallClock* clock)
{
    gClock = clock ? *clock : kNoTimeManager;
}

DelayedCallManager& GetDelayedCallManager()
{
    return *static_cast<DelayedCallManager*>(GetManagerFromContext(kDelayedCallManager));
}

DelayedCallManager::DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_PassCounter(0)
{
    m_NextIterator = m_CallQueue.end();
}

DelayedCallManager::~DelayedCallManager()
{
}

bool DelayedCallManager::ScheduleCall(DelayedCallFunction callback, int instanceID, float delay, void* userData,
                                      float repeatRate, DelayedCallCleanupFunction cleanup, int mode)
{
    // A NaN due time never compares as due and never as later, and a NaN rate would re-queue the
    // call at a NaN time: neither can run or leave the queue, so both are refused.
    if (std::isnan(delay) || std::isnan(repeatRate))
    {
        ErrorString("Delayed call refused: its delay or repeat rate is not a number.");
        if (cleanup)
            cleanup(userData);
        return false;
    }
    double base = DBL_MAX;
    if (mode & kRunFixedFrameRate)
        base = gClock.fixedTime();
    if (mode & kRunDynamicFrameRate)
        base = std::min(base, gClock.frameTime());
    if ((mode & (kRunFixedFrameRate | kRunDynamicFrameRate)) == 0)
        base = gClock.currentTime();

    Callback call;
    call.earliestFrame = (mode & kWaitForNextFrame) ? gClock.frameCount() + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeating = repeatRate != 0.0f;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.instanceID = instanceID;
    call.mode = mode;
    call.passStamp = m_PassCounter;
    Insert(base + (double)delay, call);
    return true;
}

DelayedCallManager::Container::iterator DelayedCallManager::Insert(double due, const Callback& call)
{
    Container::iterator it = m_CallQueue.insert(std::make_pair(due, call));  // after equal due times
    m_CallsByObject[call.instanceID].push_back(it);
    return it;
}

void DelayedCallManager::Erase(Container::iterator it)
{
    CallsByObject::iterator listed = m_CallsByObject.find(it->second.instanceID);
    if (listed != m_CallsByObject.end())
    {
        ObjectCalls& calls = listed->second;
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == it)
            {
                calls[i] = calls.back();
                calls.pop_back();
                break;
            }
        if (calls.empty())
            m_CallsByObject.erase(listed);
    }
    m_CallQueue.erase(it);
}

void DelayedCallManager::Remove(Container::iterator it)
{
    if (it == m_NextIterator)
        ++m_NextIterator;
    DelayedCallCleanupFunction cleanup = it->second.cleanup;
    void* userData = it->second.userData;
    Erase(it);
    if (cleanup)
        cleanup(userData);
}

// The object's matching calls, taken from its list first: a clean-up may queue or cancel calls, so
// each one is removed only while the object still lists it.
template<class Matches>
void DelayedCallManager::CancelMatching(int instanceID, Matches matches)
{
    CallsByObject::iterator listed = m_CallsByObject.find(instanceID);
    if (listed == m_CallsByObject.end())
        return;
    ObjectCalls gone;
    for (Container::iterator it : listed->second)
        if (matches(it->second))
            gone.push_back(it);
    for (Container::iterator it : gone)
    {
        listed = m_CallsByObject.find(instanceID);
        if (listed != m_CallsByObject.end() && std::find(listed->second.begin(), listed->second.end(), it) != listed->second.end())
            Remove(it);
    }
}

void DelayedCallManager::CancelCalls(int instanceID, DelayedCallFunction callback, DelayedCallPredicate predicate,
                                     void* argument)
{
    CancelMatching(instanceID, [&](const Callback& call) {
        return call.callback == callback && (predicate == NULL || predicate(call.userData, argument));
    });
}

void DelayedCallManager::CancelCallsWithEitherCallback(int instanceID, DelayedCallFunction a, DelayedCallFunction b)
{
    CancelMatching(instanceID, [&](const Callback& call) { return call.callback == a || call.callback == b; });
}

bool DelayedCallManager::HasDelayedCall(int instanceID, DelayedCallFunction callback, DelayedCallPredicate predicate,
                                        void* argument) const
{
    CallsByObject::const_iterator listed = m_CallsByObject.find(instanceID);
    if (listed == m_CallsByObject.end())
        return false;
    for (Container::iterator it : listed->second)
        if (it->second.callback == callback && (predicate == NULL || predicate(it->second.userData, argument)))
            return true;
    return false;
}

void DelayedCallManager::Update(int modeMask)
{
    const double now = gClock.currentTime();
    const int frame = gClock.frameCount();
    ++m_PassCounter;

    Container::iterator it = m_CallQueue.begin();
    while (it != m_CallQueue.end() && it->first <= now)
    {
        m_NextIterator = it;
        ++m_NextIterator;
        Callback call = it->second;
        if ((call.mode & modeMask) == 0 || call.passStamp == m_PassCounter || call.earliestFrame > frame)
        {
            it = m_NextIterator;
            continue;
        }
        Object* o = Object::IDToPointer(call.instanceID);
        if (o == NULL)
            Remove(it);
        else if (!call.repeating)
        {
            Erase(it);
            if (call.callback(o, call.userData) == 1 && call.cleanup)
                call.cleanup(call.userData);
        }
        else
        {
            double due = it->first + (double)call.repeatRate;
            if (call.mode & kWaitForNextFrame)
                call.earliestFrame = frame + 1;
            Insert(due, call);
            Erase(it);
            call.callback(o, call.userData);
        }
        it = m_NextIterator;
    }
    m_NextIterator = m_CallQueue.end();
}

void DelayedCallManager::ClearAll()
{
    Container calls;
    calls.swap(m_CallQueue);
    m_CallsByObject.clear();
    m_NextIterator = m_CallQueue.end();
    for (Container::iterator it = calls.begin(); it != calls.end(); ++it)
    {
        const Callback& call = it->second;
        if (call.mode & kRunOnClearAll)
            if (Object* o = Object::IDToPointer(call.instanceID))
                call.callback(o, call.userData);
        if (call.cleanup)
            call.cleanup(call.userData);
    }
}

void DelayedCallManager::MainThreadCleanup()
{
    ClearAll();
    Super::MainThreadCleanup();
}
