#include "Serialization/AwakeFromLoadQueue.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/GameObjects/ActivationAwakeQueue.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/PersistentManager.h"

#include <algorithm>
#include <map>
#include <set>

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

// The transforms of a load are checked together before the first of them builds its tree: files
// may hold parent and child links that disagree, cycles, or links that resolved to nothing. Broken
// links are dropped (a transform without a valid father becomes a root), with one error per file.
void AwakeFromLoadQueue::RepairTransformHierarchies()
{
    dynamic_array<Transform*> loaded(kMemTempAlloc);
    for (const dynamic_array<Item>& bucket : m_Buckets)
        for (const Item& item : bucket)
            if (Object::IsDerivedFromClassID(item.classID, kClassIDTransform))
                if (Object* object = Object::IDToPointer(item.instanceID))
                    loaded.push_back(static_cast<Transform*>(object));
    dynamic_array<Transform*> repaired(kMemTempAlloc);
    Transform::RepairLoadedHierarchyLinks(loaded.data(), loaded.size(), repaired);
    if (repaired.empty())
        return;
    std::map<QorvaStr, int> perFile;
    PersistentManager* manager = GetPersistentManagerPtr();
    std::set<const Transform*> counted;
    for (Transform* t : repaired)
    {
        if (!counted.insert(t).second)
            continue;
        QorvaStr path = m_SourcePath;
        GlobalObjectKey key;
        if (manager != NULL && manager->InstanceIDToGlobalKey(t->GetInstanceID(), key))
            path = manager->StreamIndexToPath(key.serializedFileIndex);
        ++perFile[path];
    }
    for (const auto& file : perFile)
        ErrorString(Format("The transform hierarchy in \"%s\" is broken (a cycle, or a parent and child that do not name each other): the broken links of %d transforms were dropped, each transform without a valid parent is now a root.",
                           file.first.empty() ? "<no file>" : file.first.c_str(), file.second));
}

void AwakeFromLoadQueue::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (mode == kDidLoadThreaded || mode == kDidLoadFromDisk)
        RepairTransformHierarchies();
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
