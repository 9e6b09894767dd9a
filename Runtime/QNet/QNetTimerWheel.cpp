/*
 * Keeps timers in a ring of buckets, one per tick, each with a circular list for every timer kind;
 * an empty list's head points to itself. Add puts the caller's link into the bucket that lies its
 * timeout ahead of m_Current, and Remove unlinks it without knowing bucket or kind.
 */
#include "QNet/QNetTimerWheel.h"

#include "QNet/QNetLog.h"

#include <new>

TimerWheel::TimerWheel(uint32_t tick, uint32_t horizon, uint32_t clock)
    : m_Tick(tick == 0 ? 1 : tick), m_NextTick(clock)
{
    // A horizon of 1000 with a tick of 10 gives 101 buckets, so a timeout of exactly 1000 still
    // fits.
    m_BucketCount = horizon / m_Tick + 1;
    m_Buckets = static_cast<Bucket*>(QNetAllocate(sizeof(Bucket) * m_BucketCount));
    for (uint32_t i = 0; i < m_BucketCount; ++i)
    {
        new (&m_Buckets[i]) Bucket;
        for (TimerLink& head : m_Buckets[i].lists)
            head.prev = head.next = &head;
    }
}

TimerWheel::~TimerWheel()
{
    // Unlinks what is left, so links that outlive the wheel do not point into freed buckets.
    for (uint32_t i = 0; i < m_BucketCount; ++i)
        for (TimerLink& head : m_Buckets[i].lists)
            while (head.next != &head)
                Remove(head.next);
    QNetDeallocate(m_Buckets);
}

bool TimerWheel::Add(TimerListKind kind, TimerLink* link, uint32_t timeout, int id)
{
    if (link->Linked())
    {
        if (kind == kTimerPing)
            QNetError("AddPing: Connection {%d} has already in the list", id);
        else if (kind == kTimerConnect)
            QNetError("AddConnection: Connection {%d} has already in the list", id);
        else
            QNetError("Event has already in the list");
        return true;
    }
    // Rounds down, but to one bucket at least: with a tick of 10, a timeout of 35 goes 3 buckets
    // ahead and one of 5 goes 1.
    uint32_t d = timeout / m_Tick;
    if (d < 1)
        d = 1;
    bool fits = true;
    uint32_t bucket;
    if (d < m_BucketCount)
        bucket = (m_Current + d) % m_BucketCount;
    else
    {
        fits = false;
        if (kind == kTimerPing)
            QNetError("Requested timeout for ping is to big: {%d}", int(timeout));
        else if (kind == kTimerConnect)
            QNetError("Requested timeout for connecting request is to big: {%d}", int(timeout));
        else
            QNetError("Requested timeout for RTO timer is too big: {%d}", int(timeout));
        // The link is still added, in the furthest bucket: with 101 buckets and m_Current 5 that
        // is 105 % 101 = 4. Only the false result tells the caller.
        bucket = (m_Current + m_BucketCount - 1) % m_BucketCount;
    }
    TimerLink& head = m_Buckets[bucket].lists[kind];
    link->prev = head.prev;
    link->next = &head;
    head.prev->next = link;
    head.prev = link;
    return fits;
}

void TimerWheel::Remove(TimerLink* link)
{
    if (!link->Linked())
        return;
    link->prev->next = link->next;
    link->next->prev = link->prev;
    link->prev = link->next = nullptr;
}

// Walks every list, so its cost grows with all timers held; -1 when the link is in none.
int TimerWheel::FindBucket(const TimerLink* link) const
{
    for (uint32_t i = 0; i < m_BucketCount; ++i)
        for (const TimerLink& head : m_Buckets[i].lists)
            for (const TimerLink* l = head.next; l != &head; l = l->next)
                if (l == link)
                    return int(i);
    return -1;
}
