#pragma once
// One ICMP echo to an IPv4 address, behind the managed Ping: the time of the answer in milliseconds
// (-1 until one arrived) and whether one arrived. The script holds one reference and the ping thread
// another while it works; the last release frees it. Time, done flag and address are read and
// written under the ping's own lock.

#include "Foundation/Strings/QorvaString.h"
#include "Foundation/Threads/Mutex.h"

#include <atomic>

class Ping
{
public:
    explicit Ping(const QorvaStr& ip);
    Ping(const Ping&) = delete;
    Ping& operator=(const Ping&) = delete;

    int GetTime() const;
    bool IsDone() const;
    QorvaStr GetIP() const;
    void SetTime(int time);
    void SetIsDone(bool done);

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the ping (made with QORVA_NEW, label "Network").
    void Release();
    ~Ping() = default;

private:

    int m_Time;
    bool m_IsDone;
    QorvaStr m_IP;
    std::atomic<int> m_References;
    mutable Mutex m_Lock;
};

// The ping thread's routine: one echo of 56 bytes "X" with a reply limit of 1000 ms, through an
// unprivileged ICMP datagram socket, or a raw one where only that is allowed; releases the ping.
void* PingThreadMain(void* ping);
// Starts a ping on the network manager's ping thread (after the pings before it), or on a thread of
// its own when the game has no network manager. Adds the thread's reference.
void StartPing(Ping& ping);
