#pragma once
// One libcurl easy transfer run through a multi handle of its own, so that another thread can end
// its wait at once. curl_easy_perform notices an abort only at its next progress call, and while the
// peer neither sends nor takes anything (a server that stalls reading an upload) that call comes
// once a second: a quit waited that long for every transfer in flight.

#include "Foundation/Threads/Mutex.h"

#include <atomic>

class CurlWakeableTransfer
{
public:
    CurlWakeableTransfer() = default;
    ~CurlWakeableTransfer() { Close(); }
    CurlWakeableTransfer(const CurlWakeableTransfer&) = delete;
    CurlWakeableTransfer& operator=(const CurlWakeableTransfer&) = delete;

    // Runs the easy handle's transfer to its end and answers libcurl's result (a CURLcode). Once
    // `abort` is seen set the transfer is taken off at once, its connection closed, and the answer
    // is CURLE_ABORTED_BY_CALLBACK. Called by the transferring thread only; the multi handle (and
    // with it the connections kept for the next transfer) stays until Close.
    int Perform(void* easy, const std::atomic<bool>& abort);
    // Ends a wait of Perform at once; from any thread, at any time (nothing before the first
    // transfer and after Close). The caller sets its abort flag first.
    void Wake();
    // Drops the multi handle and the connections it kept; not during Perform.
    void Close();

private:
    Mutex m_Lock;  // guards m_Multi against Wake from other threads
    void* m_Multi = nullptr;
};
