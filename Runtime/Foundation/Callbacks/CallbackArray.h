#pragma once

// Fixed-capacity lists of plain function pointers through which one piece of the engine announces
// an event to any number of listeners, without allocating. An entry is a plain function taking the
// event's arguments, or a function taking a user-data pointer first, with that user data.

#include <cstdint>

void ReportCallbackRegistrationFailed();

template<class F, class FWithUserData>
class CallbackArraySubBase
{
public:
    enum { kMaxCallback = 64 };

    struct Entry
    {
        union
        {
            F plain;
            FWithUserData withUserData;
        };
        const void* userData;
        bool takesUserData;
    };

    CallbackArraySubBase() { Clear(); }

    void Register(F func) { Register(func, nullptr, nullptr); }
    void Register(FWithUserData func, const void* userData) { Register(nullptr, func, userData); }

    void Unregister(F func) { UnregisterPointer(reinterpret_cast<void (*)()>(func)); }
    void Unregister(FWithUserData func) { UnregisterPointer(reinterpret_cast<void (*)()>(func)); }

    bool IsRegistered(F func) const { return FindPointer(reinterpret_cast<void (*)()>(func)) >= 0; }
    bool IsRegistered(FWithUserData func) const { return FindPointer(reinterpret_cast<void (*)()>(func)) >= 0; }

    void Clear()
    {
        for (uint32_t i = 0; i < kMaxCallback; ++i)
            m_Entries[i] = Entry();
        m_Count = 0;
    }

    uint32_t GetNumRegistered() const { return m_Count; }
    bool IsEmpty() const { return m_Count == 0; }

protected:
    // Adds the plain function when it is set, else the user-data function with its user data.
    void Register(F plain, FWithUserData withUserData, const void* userData)
    {
        if (m_Count >= kMaxCallback)
        {
            ReportCallbackRegistrationFailed();
            return;
        }
        Entry& e = m_Entries[m_Count];
        if (plain != nullptr)
        {
            e.plain = plain;
            e.userData = nullptr;
            e.takesUserData = false;
        }
        else
        {
            e.withUserData = withUserData;
            e.userData = userData;
            e.takesUserData = true;
        }
        ++m_Count;
    }

    // Moves the entries after the position down by one.
    void MoveFoward(uint32_t position)
    {
        for (uint32_t i = position; i + 1 < m_Count; ++i)
            m_Entries[i] = m_Entries[i + 1];
    }

    static void (*RawPointer(const Entry& e))()
    {
        return e.takesUserData ? reinterpret_cast<void (*)()>(e.withUserData) : reinterpret_cast<void (*)()>(e.plain);
    }

    int FindPointer(void (*func)()) const
    {
        for (uint32_t i = 0; i < m_Count; ++i)
            if (RawPointer(m_Entries[i]) == func)
                return static_cast<int>(i);
        return -1;
    }

    void UnregisterPointer(void (*func)())
    {
        int i = FindPointer(func);
        if (i < 0)
            return;
        m_Entries[i] = Entry();
        MoveFoward(static_cast<uint32_t>(i));
        --m_Count;
        m_Entries[m_Count] = Entry();
    }

    Entry m_Entries[kMaxCallback];
    uint32_t m_Count;
};

template<class F, class FWithUserData>
class CallbackArrayBase : public CallbackArraySubBase<F, FWithUserData>
{
};

// Calls every entry with the given arguments. The count is read again before every call: a callback
// registered during Invoke runs in the same Invoke; an entry that moves into the position of one
// that unregistered itself is skipped this time.
template<class... Args>
class CallbackArrayInvoker : public CallbackArrayBase<void (*)(Args...), void (*)(const void*, Args...)>
{
public:
    void Invoke(Args... args)
    {
        for (uint32_t i = 0; i < this->m_Count; ++i)
        {
            const auto& e = this->m_Entries[i];
            if (e.takesUserData)
                e.withUserData(e.userData, args...);
            else
                e.plain(args...);
        }
    }
};

typedef CallbackArrayInvoker<> CallbackArray;
template<class A1> using CallbackArray1 = CallbackArrayInvoker<A1>;
template<class A1, class A2> using CallbackArray2 = CallbackArrayInvoker<A1, A2>;
template<class A1, class A2, class A3> using CallbackArray3 = CallbackArrayInvoker<A1, A2, A3>;
template<class A1, class A2, class A3, class A4> using CallbackArray4 = CallbackArrayInvoker<A1, A2, A3, A4>;

// The native plug-ins' graphics-device event listeners: a one-argument array of its own type.
template<class A1>
class PluginCallbackArray1 : public CallbackArrayInvoker<A1>
{
};

// Calls entries in order until one returns true.
class CallbackArrayReturnsAnyTrue : public CallbackArrayBase<bool (*)(), bool (*)(const void*)>
{
public:
    bool Invoke()
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            const Entry& e = m_Entries[i];
            if (e.takesUserData ? e.withUserData(e.userData) : e.plain())
                return true;
        }
        return false;
    }
};
