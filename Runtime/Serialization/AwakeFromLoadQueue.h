#pragma once
// Objects read by a load, collected in 14 buckets by class, made visible by instance id and
// awakened bucket by bucket: managers before game objects, game objects before transforms,
// assets before the components that use them, scripts last.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"

#include <map>

class AwakeFromLoadQueue
{
public:
    enum { kBucketCount = 14 };
    struct Item
    {
        Object* object;
        int32_t instanceID;
        int32_t classID;
    };

    explicit AwakeFromLoadQueue(MemLabelIdentifier label);

    void Reserve(size_t count);
    void Add(Object& object);
    void Clear();
    bool IsEmpty() const;
    // Registers every queued object in the instance-id map under the object lock.
    void RegisterInstanceIDs();
    // Each bucket sorted by class id, then instance id (unsigned); AwakeFromLoad with mode 3 on
    // every object still found by its id (other modes for objects made by copying).
    void AwakeFromLoad(AwakeFromLoadMode mode = kDidLoadThreaded);
    const dynamic_array<Item>& GetBucket(int bucket) const { return m_Buckets[bucket]; }

    static int GetBucketForClass(int classID);
    // The file named in load errors about objects the persistent manager does not map to one
    // (a scene's objects, whose ids come from a block that is closed by then).
    void SetSourcePath(const QorvaStr& path) { m_SourcePath = path; }

private:
    // Game objects and components that do not name each other, then transform hierarchies.
    void RepairLoadedLinks();
    // How many distinct objects of `repaired` each file (path, or "<no file>") holds.
    std::map<QorvaStr, int> CountPerFile(const dynamic_array<Object*>& repaired) const;
    // Logs, leaves out of the queue and destroys the objects that cannot be used whole.
    void DropIncompleteObjects(const dynamic_array<GameObject::IncompleteObject>& incomplete);
    QorvaStr FileOf(const Object& object) const;
    // " (file id N)" when the persistent manager knows the object's place, else nothing.
    QorvaStr DescribeLocalID(const Object& object) const;

    dynamic_array<Item> m_Buckets[kBucketCount];
    QorvaStr m_SourcePath;
};
