#pragma once
// STAND-IN until the engine-wide callback lists land: a callback array and the lists of
// GlobalCallbacks that the player shell announces, with their members' names and order.

#include "Foundation/Log/Log.h"

#include <cstdint>

template<class... Args>
class CallbackArrayStandIn
{
public:
    typedef void (*Func)(Args...);
    typedef void (*FuncWithUserData)(const void* userData, Args...);
    enum { kMaxCallback = 64 };

    void Register(Func func) { Add(func, nullptr, nullptr); }
    void Register(FuncWithUserData func, const void* userData) { Add(nullptr, func, userData); }
    void Unregister(Func func)
    {
        for (uint32_t i = 0; i < m_Count; i++)
        {
            if (m_Entries[i].func == func)
            {
                for (uint32_t j = i + 1; j < m_Count; j++)
                    m_Entries[j - 1] = m_Entries[j];
                m_Entries[--m_Count] = Entry();
                return;
            }
        }
    }
    void Clear()
    {
        for (uint32_t i = 0; i < kMaxCallback; i++)
            m_Entries[i] = Entry();
        m_Count = 0;
    }
    uint32_t Count() const { return m_Count; }
    // The count is read again before every call, so entries added meanwhile run too.
    void Invoke(Args... args)
    {
        for (uint32_t i = 0; i < m_Count; i++)
        {
            if (m_Entries[i].func != nullptr)
                m_Entries[i].func(args...);
            else
                m_Entries[i].funcWithUserData(m_Entries[i].userData, args...);
        }
    }

private:
    struct Entry
    {
        Func func = nullptr;
        FuncWithUserData funcWithUserData = nullptr;
        const void* userData = nullptr;
    };
    void Add(Func func, FuncWithUserData withUserData, const void* userData)
    {
        if (m_Count >= kMaxCallback)
        {
            DebugStringToFile("Callback registration failed. Increase kMaxCallback.", 0, "", __LINE__, 17);
            return;
        }
        m_Entries[m_Count].func = func;
        m_Entries[m_Count].funcWithUserData = withUserData;
        m_Entries[m_Count].userData = userData;
        m_Count++;
    }
    Entry m_Entries[kMaxCallback];
    uint32_t m_Count = 0;
};

typedef CallbackArrayStandIn<> CallbackArray;
template<class T> using CallbackArray1 = CallbackArrayStandIn<T>;

struct GlobalCallbacks
{
    CallbackArray scenesUnloadedCallbacks;        // 3
    CallbackArray sceneIntegratedCallbacks;       // 8
    CallbackArray managersLoadedCallbacks;        // 10
    CallbackArray gfxInitializedCallbacks;        // 12
    CallbackArray engineGraphicsReadyCallbacks;   // 13
    CallbackArray beforeObjectsDestroyedCallbacks;  // 15
    CallbackArray afterObjectsDestroyedCallbacks;   // 16
    CallbackArray1<bool> pauseChangedCallbacks;   // 23
    CallbackArray pausedTickCallbacks;            // 24
    CallbackArray quitCallbacks;                  // 25
    CallbackArray list29;                         // 29: registered, never invoked
    CallbackArray bootstrapCallbacks;             // 30

    static GlobalCallbacks& Get();
};
