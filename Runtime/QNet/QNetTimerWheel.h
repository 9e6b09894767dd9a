#pragma once
// The hashed timer wheel of a host engine: per bucket three intrusive lists (resends, pings,
// connect retries). Ticks are the smallest MinUpdateTimeout of the host's configurations.

#include "QNet/QNetBuses.h"
#include "Foundation/Containers/DynamicArray.h"

#include <cstdint>

enum TimerListKind
{
    kTimerConnect = 0,
    kTimerPing = 1,
    kTimerResend = 2,
    kTimerListCount = 3
};

class TimerWheel
{
public:
    TimerWheel(uint32_t tick, uint32_t horizon, uint32_t clock);
    ~TimerWheel();
    TimerWheel(const TimerWheel&) = delete;
    TimerWheel& operator=(const TimerWheel&) = delete;

    // Puts the link on the list of the bucket where the timeout ends; false when the timeout was
    // too long (the item then waits in the farthest bucket). An item already on a list stays put.
    bool Add(TimerListKind kind, TimerLink* link, uint32_t timeout, int idForMessage);
    static void Remove(TimerLink* link);

    // Runs every bucket whose tick has passed: `visit` is called for each item, taken off its list
    // first, with the list kind, in the order connect, ping, resend.
    template<class Visit> void Process(uint32_t clock, Visit visit)
    {
        while (int32_t(clock - m_NextTick) > 0)
        {
            Bucket& bucket = m_Buckets[m_Current];
            m_NextTick += m_Tick;
            m_Current = (m_Current + 1) % m_BucketCount;
            for (int kind = 0; kind < kTimerListCount; ++kind)
            {
                TimerLink& head = bucket.lists[kind];
                while (head.next != &head)
                {
                    TimerLink* link = head.next;
                    Remove(link);
                    visit(TimerListKind(kind), link);
                }
            }
        }
    }

    uint32_t GetTick() const { return m_Tick; }
    uint32_t GetBucketCount() const { return m_BucketCount; }
    uint32_t GetCurrentBucket() const { return m_Current; }
    // The bucket that holds a link, or -1 (for tests).
    int FindBucket(const TimerLink* link) const;

private:
    struct Bucket
    {
        TimerLink lists[kTimerListCount];
    };
    uint32_t m_Tick;
    uint32_t m_BucketCount;
    uint32_t m_Current = 0;
    uint32_t m_NextTick;
    Bucket* m_Buckets;
};
