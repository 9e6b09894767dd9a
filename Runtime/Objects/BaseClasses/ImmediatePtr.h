#pragma once
// References to objects. ImmediatePtr holds the resolved pointer (a read resolves the stored id
// at once); PPtr holds the instance id and looks the object up when dereferenced.

#include "Objects/BaseClasses/Object.h"

template<class T>
class ImmediatePtr
{
public:
    ImmediatePtr() : m_Target(NULL) {}
    ImmediatePtr(T* target) : m_Target(target) {}
    operator T*() const { return m_Target; }
    T* operator->() const { return m_Target; }
    T& operator*() const { return *m_Target; }
    T* GetTarget() const { return m_Target; }
    int GetInstanceID() const { return m_Target ? m_Target->GetInstanceID() : 0; }
    // Readers resolve a stored instance id; null when it names no object.
    void SetInstanceID(int instanceID) { m_Target = static_cast<T*>(InstanceIDToObjectThreaded(instanceID, false)); }

    static const char* GetTypeString() { return T::GetPPtrTypeString(); }

private:
    T* m_Target;
};

template<class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    PPtr(const T* o) : m_InstanceID(o ? o->GetInstanceID() : 0) {}
    static PPtr FromInstanceID(int instanceID)
    {
        PPtr p;
        p.m_InstanceID = instanceID;
        return p;
    }
    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }

    // Id 0 gives null; otherwise the map, then the persistent manager.
    T* Dereference() const
    {
        if (m_InstanceID == 0)
            return NULL;
        Object* o = Object::IDToPointer(m_InstanceID);
        if (o == NULL)
            o = ReadObjectFromPersistentManager(m_InstanceID);
        return static_cast<T*>(o);
    }
    operator T*() const { return Dereference(); }
    T* operator->() const { return Dereference(); }

    static const char* GetTypeString() { return T::GetPPtrTypeString(); }

private:
    int m_InstanceID;
};
