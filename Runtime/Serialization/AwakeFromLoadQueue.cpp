#include "Serialization/AwakeFromLoadQueue.h"

#include "Objects/GameObjects/ActivationAwakeQueue.h"

#include <algorithm>

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabelIdentifier label)
{
    for (dynamic_array<Item>& bucket : m_Buckets)
        bucket.set_memory_label(label);
}

// The same class order as objects awakened by activation.
int AwakeFromLoadQueue::GetBucketForClass(int classID) { return ActivationAwakeQueue::GetBucketForClass(classID); }

void AwakeFromLoadQueue::Reserve(size_t count)
{
    for (int i = 1; i < kBucketCount; ++i)
        m_Buckets[i].reserve(count);
}

void AwakeFromLoadQueue::Add(Object& object)
{
    Item item;
    item.object = &object;
    item.instanceID = object.GetInstanceID();
    item.classID = object.GetClassID();
    m_Buckets[GetBucketForClass(item.classID)].push_back(item);
}

void AwakeFromLoadQueue::Clear()
{
    for (dynamic_array<Item>& bucket : m_Buckets)
        bucket.clear_dealloc();
}

bool AwakeFromLoadQueue::IsEmpty() const
{
    for (const dynamic_array<Item>& bucket : m_Buckets)
        if (!bucket.empty())
            return false;
    return true;
}

void AwakeFromLoadQueue::RegisterInstanceIDs()
{
    LockObjectCreation();
    for (dynamic_array<Item>& bucket : m_Buckets)
        for (Item& item : bucket)
            Object::RegisterInstanceIDNoLock(item.object);
    UnlockObjectCreation();
}

void AwakeFromLoadQueue::AwakeFromLoad(AwakeFromLoadMode mode)
{
    for (dynamic_array<Item>& bucket : m_Buckets)
    {
        std::sort(bucket.begin(), bucket.end(), [](const Item& a, const Item& b) {
            if (a.classID != b.classID)
                return a.classID < b.classID;
            return static_cast<uint32_t>(a.instanceID) < static_cast<uint32_t>(b.instanceID);
        });
        for (const Item& item : bucket)
        {
            Object* object = Object::IDToPointer(item.instanceID);
            if (object == NULL)
                object = ReadObjectFromPersistentManager(item.instanceID);
            if (object != NULL)
                object->AwakeFromLoad(mode);
        }
    }
}
