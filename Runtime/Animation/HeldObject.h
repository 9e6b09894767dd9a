#pragma once
// The object a PPtr names, resolved once and held between calls: the held pointer answers while
// the PPtr names the same id and no object has left the instance-id map since it was resolved;
// otherwise the id is looked up again. Only a found object is held (a later load may still give
// the id its object). For playables that resolve their clip or controller several times a frame.
#include "Objects/BaseClasses/ImmediatePtr.h"

#include <cstdint>

template<class T>
class HeldObject
{
public:
    T* Get(const PPtr<T>& reference) const
    {
        if (T* held = Held(reference))
            return held;
        return Resolve(reference);
    }

    // The held object while it still answers for `reference`, else null. Needs no complete T: a
    // caller may answer from it inline and resolve out of line.
    T* Held(const PPtr<T>& reference) const
    {
        return m_Object != nullptr && m_ID == reference.GetInstanceID() && m_Removals == Object::GetIDMapRemovalCount() ? m_Object
                                                                                                                       : nullptr;
    }

    // Looks the id up again and holds what it finds.
    T* Resolve(const PPtr<T>& reference) const
    {
        const int id = reference.GetInstanceID();
        const uint64_t removals = Object::GetIDMapRemovalCount();  // before the look-up, which may load
        m_Object = reference.Dereference();
        m_ID = id;
        m_Removals = removals;
        return m_Object;
    }

private:
    mutable T* m_Object = nullptr;
    mutable int m_ID = 0;
    mutable uint64_t m_Removals = 0;
};
