#pragma once
// References to objects. ImmediatePtr holds the resolved pointer (a read resolves the stored id
// at once); PPtr holds the instance id and looks the object up when dereferenced.

#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"

// The object of an id from the instance-id map, or else read on demand through the persistent
// manager. No lock on the main thread (see MainThreadIDMapScope); another thread's lookup takes it.
inline Object* LookUpInstanceIDOrLoad(int instanceID)
{
    const InstanceIdToObjectPtrHashMap* map = Object::ms_IDToPointer;
    if (map != NULL)
    {
        Object* found = NULL;
        if (Thread::CurrentThreadIsMainThread())
        {
            MainThreadIDMapScope read;
            const size_t slot = map->empty() ? InstanceIdToObjectPtrHashMap::kNotFound : map->FindSlot(instanceID);
            if (slot != InstanceIdToObjectPtrHashMap::kNotFound)
                found = map->slots()[slot].value;
        }
        else
            found = Object::IDToPointer(instanceID);
        if (found != NULL)
            return found;
    }
    return ReadObjectFromPersistentManager(instanceID);
}

// The object as a T, or null when it is of another class: a stored reference may name an object
// of any class, and one of the wrong class is read as no object.
template<class T>
inline T* ObjectAsClass(Object* object)
{
    if (object == NULL || !object->IsDerivedFrom(T::GetClassIDStatic()))
        return NULL;
    return static_cast<T*>(object);
}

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
    void SetInstanceID(int instanceID) { m_Target = ObjectAsClass<T>(InstanceIDToObjectThreaded(instanceID, false)); }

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

    // Id 0 gives null at once; otherwise the instance-id map, then a read through the persistent
    // manager (which answers null for ids that are not positive).
    T* Dereference() const
    {
        if (m_InstanceID == 0)
            return NULL;
        return ObjectAsClass<T>(LookUpInstanceIDOrLoad(m_InstanceID));
    }
    // The same without the shortcut for id 0 (which the map and the persistent manager answer).
    T* DereferenceUnchecked() const { return ObjectAsClass<T>(LookUpInstanceIDOrLoad(m_InstanceID)); }
    operator T*() const { return Dereference(); }
    T* operator->() const { return Dereference(); }

    static const char* GetTypeString() { return T::GetPPtrTypeString(); }

private:
    int m_InstanceID;
};
