/*
 * Collects the objects of a load in buckets by class and awakens them bucket by bucket. Add stores
 * the pointer and both ids, RegisterInstanceIDs uses the pointers to publish the objects, and from
 * then on they are looked up by instance id, so registration has to come before AwakeFromLoad. For
 * the two load modes AwakeFromLoad first settles the links between all queued objects and takes
 * the unusable ones out of the buckets, so the awake loop meets only what is left.
 */
#include "Serialization/AwakeFromLoadQueue.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/GameObjects/ActivationAwakeQueue.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Objects/Transform/TransformDepthLimit.h"
#include "Serialization/PersistentManager.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabelIdentifier label)
{
    for (dynamic_array<Item>& bucket : m_Buckets)
        bucket.set_memory_label(label);
}

// The same class order as objects awakened by activation.
int AwakeFromLoadQueue::GetBucketForClass(int classID) { return ActivationAwakeQueue::GetBucketForClass(classID); }

void AwakeFromLoadQueue::Reserve(size_t count)
{
    // Each bucket from 1 on gets room for the full count, since any of them may take the whole
    // load: a count of 100 reserves 100 items in each of 13 buckets. Bucket 0 grows as items
    // arrive.
    for (int i = 1; i < kBucketCount; ++i)
        m_Buckets[i].reserve(count);
}

void AwakeFromLoadQueue::Add(Object& object)
{
    Item item;
    item.object = &object;
    // Both ids are copied so that sorting, filtering and lookup never have to touch an object that
    // may be gone by then.
    item.instanceID = object.GetInstanceID();
    item.classID = object.GetClassID();
    m_Buckets[GetBucketForClass(item.classID)].push_back(item);
}

void AwakeFromLoadQueue::Clear()
{
    // Gives the memory back as well; the source path stays set for the next use of the queue.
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
    // The lock is held over the whole loop because the NoLock call does not take it. This step
    // goes through the stored pointers, so every queued object must still be alive here.
    LockObjectCreation();
    for (dynamic_array<Item>& bucket : m_Buckets)
        for (Item& item : bucket)
            Object::RegisterInstanceIDNoLock(item.object);
    UnlockObjectCreation();
}

// The objects of a load are checked together before the first of them awakes: files may hold game
// objects and components that do not name each other, parent and child links that disagree, cycles,
// or links that resolved to nothing. Broken links are dropped (a component without a valid game
// object belongs to none, a transform without a valid father becomes a root), with one error per
// file for each kind. Components are settled first, so each game object's transform is final.
// Then what cannot be used whole is dropped before anything awakes (a game object without a
// transform with its components, a component of no game object), one error naming each.
void AwakeFromLoadQueue::RepairLoadedLinks()
{
    dynamic_array<GameObject*> gameObjects(kMemTempAlloc);
    dynamic_array<Qorva::Component*> components(kMemTempAlloc);
    for (const dynamic_array<Item>& bucket : m_Buckets)
        for (const Item& item : bucket)
        {
            const bool isGameObject = Object::IsDerivedFromClassID(item.classID, kClassIDGameObject);
            const bool isComponent = Object::IsDerivedFromClassID(item.classID, kClassIDComponent);
            if (!isGameObject && !isComponent)
                continue;
            // Looked up by id, not through item.object: an object that was destroyed or never
            // registered yields null and takes no part in the repair.
            Object* object = Object::IDToPointer(item.instanceID);
            if (object == NULL)
                continue;
            if (isGameObject)
                gameObjects.push_back(static_cast<GameObject*>(object));
            else
                components.push_back(static_cast<Qorva::Component*>(object));
        }
    dynamic_array<Object*> repaired(kMemTempAlloc);
    GameObject::RepairLoadedComponentLinks(gameObjects.data(), gameObjects.size(), components.data(), components.size(), repaired);
    for (const auto& file : CountPerFile(repaired))
        ErrorString(Format("The game objects in \"%s\" and their components do not name each other: the broken links of %d objects were dropped, each component without a valid game object now belongs to none.",
                           file.first.c_str(), file.second));

    // Collected after the component links are settled, because a dropped link can leave a game
    // object without its transform. The entries are raw pointers that are used again at the end of
    // this function, so nothing may be destroyed in between.
    dynamic_array<GameObject::IncompleteObject> incomplete(kMemTempAlloc);
    GameObject::CollectIncompleteLoadedObjects(gameObjects.data(), gameObjects.size(), components.data(), components.size(), incomplete);
    dynamic_array<Transform*> transforms(kMemTempAlloc);
    for (Qorva::Component* component : components)
        if (Object::IsDerivedFromClassID(component->GetClassID(), kClassIDTransform))
            transforms.push_back(static_cast<Transform*>(component));

    // Incomplete transforms are still in this list, so their parent and child links agree by the
    // time they are detached below.
    dynamic_array<Transform*> repairedTransforms(kMemTempAlloc);
    Transform::RepairLoadedHierarchyLinks(transforms.data(), transforms.size(), repairedTransforms);
    repaired.clear();
    for (Transform* t : repairedTransforms)
        repaired.push_back(t);
    for (const auto& file : CountPerFile(repaired))
        ErrorString(Format("The transform hierarchy in \"%s\" is broken (a cycle, or a parent and child that do not name each other): the broken links of %d transforms were dropped, each transform without a valid parent is now a root.",
                           file.first.c_str(), file.second));

    // Runs on the repaired hierarchy, where cycles are already gone. Only the entries at even
    // positions of the result are counted, so a list of 6 reports 3 transforms.
    dynamic_array<Transform*> cutTransforms(kMemTempAlloc);
    LimitLoadedTransformDepth(transforms.data(), transforms.size(), cutTransforms);
    repaired.clear();
    for (size_t i = 0; i < cutTransforms.size(); i += 2)
        repaired.push_back(cutTransforms[i]);
    for (const auto& file : CountPerFile(repaired))
        ErrorString(Format("The transform hierarchy in \"%s\" is deeper than %d levels: %d transforms at that depth now start roots of their own.",
                           file.first.c_str(), kMaxLoadedTransformDepth, file.second));

    // A dropped transform leaves its (now consistent) hierarchy: its children become roots.
    for (const GameObject::IncompleteObject& entry : incomplete)
    {
        if (!entry.object->IsDerivedFrom(kClassIDTransform))
            continue;
        Transform& t = *static_cast<Transform*>(entry.object);
        // Both ends of each link are cut, or a surviving transform would keep a pointer to a
        // destroyed one. With A over B over C and B dropped, A loses B from its children, B loses
        // its father, and C becomes a root.
        if (Transform* father = t.GetParent())
        {
            dynamic_array<Transform*>& siblings = father->GetChildrenInternal();
            siblings.erase(std::remove(siblings.begin(), siblings.end(), &t), siblings.end());
            t.GetParentPtrInternal() = NULL;
        }
        for (Transform* child : t.GetChildrenInternal())
            if (child->GetParent() == &t)
                child->GetParentPtrInternal() = NULL;
        t.GetChildrenInternal().clear();
    }
    DropIncompleteObjects(incomplete);
}

void AwakeFromLoadQueue::DropIncompleteObjects(const dynamic_array<GameObject::IncompleteObject>& incomplete)
{
    if (incomplete.empty())
        return;
    // Errors are logged before anything is destroyed, as they read names and classes from the
    // objects. The inner loop relies on the components of a game object directly following its
    // kNoTransform entry; they get no error of their own. Two components of classes X and Y give
    // the text ": X, Y".
    for (size_t i = 0; i < incomplete.size(); ++i)
    {
        const GameObject::IncompleteObject& entry = incomplete[i];
        if (entry.reason == GameObject::kNoTransform)
        {
            GameObject& go = *static_cast<GameObject*>(entry.object);
            QorvaStr classes;
            for (size_t c = i + 1; c < incomplete.size() && incomplete[c].reason == GameObject::kOnIncompleteGameObject; ++c)
            {
                classes += classes.empty() ? ": " : ", ";
                classes += incomplete[c].object->GetClassNameA();
            }
            ErrorString(Format("The game object \"%s\"%s in \"%s\" has no transform: it was dropped with its components%s.",
                               go.GetName(), DescribeLocalID(go).c_str(), FileOf(go).c_str(),
                               classes.empty() ? " (none)" : classes.c_str()));
        }
        else if (entry.reason == GameObject::kNoGameObject)
            ErrorString(Format("A %s component%s in \"%s\" belongs to no game object: it was dropped.",
                               entry.object->GetClassNameA(), DescribeLocalID(*entry.object).c_str(),
                               FileOf(*entry.object).c_str()));
    }
    // The dropped objects leave the buckets before they are destroyed. An item left behind would
    // be found null by AwakeFromLoad, which would then ask the persistent manager to read that
    // object again.
    std::unordered_set<int32_t> droppedIDs;
    for (const GameObject::IncompleteObject& entry : incomplete)
        droppedIDs.insert(entry.object->GetInstanceID());
    for (dynamic_array<Item>& bucket : m_Buckets)
    {
        // Compacts in place and keeps the order: with items a, b, c and b dropped, c moves to slot
        // 1 and the bucket shrinks to 2.
        size_t kept = 0;
        for (size_t i = 0; i < bucket.size(); ++i)
            if (droppedIDs.count(bucket[i].instanceID) == 0)
                bucket[kept++] = bucket[i];
        bucket.resize_uninitialized(kept);
    }
    // Components before their game object; each only once.
    for (size_t i = incomplete.size(); i-- > 0;)
        if (droppedIDs.erase(incomplete[i].object->GetInstanceID()) != 0)
            DestroySingleObject(incomplete[i].object);
}

QorvaStr AwakeFromLoadQueue::FileOf(const Object& object) const
{
    // The source path is only the fallback. A path from the persistent manager replaces it even
    // when that path is empty, and the result is then "<no file>".
    QorvaStr path = m_SourcePath;
    GlobalObjectKey key;
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager != NULL && manager->InstanceIDToGlobalKey(object.GetInstanceID(), key))
        path = manager->StreamIndexToPath(key.serializedFileIndex);
    return path.empty() ? QorvaStr("<no file>") : path;
}

QorvaStr AwakeFromLoadQueue::DescribeLocalID(const Object& object) const
{
    GlobalObjectKey key;
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager != NULL && manager->InstanceIDToGlobalKey(object.GetInstanceID(), key))
        return Format(" (file id %lld)", static_cast<long long>(key.localIdentifierInFile));
    return QorvaStr();
}

std::map<QorvaStr, int> AwakeFromLoadQueue::CountPerFile(const dynamic_array<Object*>& repaired) const
{
    // An object can be listed once per broken link, so the set counts it once: a, b, a from one
    // file gives 2. The map is ordered, so errors come out sorted by path.
    std::map<QorvaStr, int> perFile;
    std::set<const Object*> counted;
    for (Object* o : repaired)
        if (counted.insert(o).second)
            ++perFile[FileOf(*o)];
    return perFile;
}

void AwakeFromLoadQueue::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Other modes skip the repair and awaken the queue as it stands.
    if (mode == kDidLoadThreaded || mode == kDidLoadFromDisk)
        RepairLoadedLinks();
    for (dynamic_array<Item>& bucket : m_Buckets)
    {
        // Makes the awake order independent of the order of Add. The unsigned comparison puts
        // negative ids after positive ones: -2 compares as 4294967294 and so follows 10.
        std::sort(bucket.begin(), bucket.end(), [](const Item& a, const Item& b) {
            if (a.classID != b.classID)
                return a.classID < b.classID;
            return static_cast<uint32_t>(a.instanceID) < static_cast<uint32_t>(b.instanceID);
        });
        for (const Item& item : bucket)
        {
            // Looked up again for each item because an earlier AwakeFromLoad may have destroyed
            // the object. If the persistent manager cannot supply it either, the item is skipped.
            // Nothing may be added to this bucket during the loop, as growth could move its items.
            Object* object = Object::IDToPointer(item.instanceID);
            if (object == NULL)
                object = ReadObjectFromPersistentManager(item.instanceID);
            if (object != NULL)
                object->AwakeFromLoad(mode);
        }
    }
}
