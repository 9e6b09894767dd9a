#pragma once
// Items (command lists, copy lists) that wait for a fence value before they may be used again: a free
// stack and the items in flight, in the order of submission, each with the fence value that covers it.
// No lock: each pool is used by one thread.

#include "Foundation/Containers/DynamicArray.h"

#include <cstdint>

template <class T>
class D3D12FencedPool
{
public:
    struct InFlight
    {
        uint64_t fenceValue;
        T* item;
    };

    D3D12FencedPool() : m_Free(kMemGfxDevice), m_InFlight(kMemGfxDevice)
    {
        m_Free.reserve(8);
        m_InFlight.reserve(8);
    }

    // The last free item, or null when there is none (the caller makes one); the caller resets it.
    T* Acquire()
    {
        if (m_Free.empty())
            return nullptr;
        T* item = m_Free.back();
        m_Free.pop_back();
        return item;
    }
    void Retire(uint64_t fenceValue, T* item) { m_InFlight.push_back(InFlight{fenceValue, item}); }
    // Every item from the front whose value the fence has passed goes to the free stack; the others
    // keep their order. All ones empties the flight (destruction).
    void RecycleCompleted(uint64_t completedValue)
    {
        size_t done = 0;
        while (done < m_InFlight.size() && m_InFlight[done].fenceValue <= completedValue)
            m_Free.push_back(m_InFlight[done++].item);
        if (done > 0)
            m_InFlight.erase(m_InFlight.begin(), m_InFlight.begin() + done);
    }

    const dynamic_array<T*>& GetFree() const { return m_Free; }
    const dynamic_array<InFlight>& GetInFlight() const { return m_InFlight; }
    // Hands every free item to the deleter and forgets it (destruction, after RecycleCompleted(~0)).
    template <class Deleter>
    void DeleteFree(Deleter deleter)
    {
        for (T* item : m_Free)
            deleter(item);
        m_Free.clear();
    }

private:
    dynamic_array<T*> m_Free;
    dynamic_array<InFlight> m_InFlight;
};
