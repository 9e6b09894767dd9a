#include "GameManagers/CloneObject.h"

#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Misc/DelayedCallManager.h"
#include "Objects/Transform/Transform.h"
#include "Objects/Transform/TransformWorldMath.h"
#include "Serialization/AwakeFromLoadQueue.h"
#include "Serialization/CachedReader.h"
#include "Serialization/CachedWriter.h"
#include "Serialization/RemapPPtrTransfer.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <algorithm>
#include <cstring>

namespace
{
InitializeCloneScriptFunction gInitializeCloneScript = NULL;

const uint32_t kCloneWriteFlags = kTransferMemoryCopy;
const uint32_t kCloneReadFlags = 0x10000000u | kTransferMemoryCopy;

// The bytes of one object at a time, in 256-byte blocks.
class MemoryBlockWriter : public CacheWriterBase
{
public:
    enum { kBlockSize = 256 };
    MemoryBlockWriter() : m_Blocks(kMemTempAlloc), m_Length(0), m_LockCount(0) { m_Blocks.reserve(256); }
    ~MemoryBlockWriter() override
    {
        for (size_t i = 0; i < m_Blocks.size(); ++i)
            QORVA_FREE(kMemTempAlloc, m_Blocks[i]);
    }
    bool FinishWriting(size_t size) override
    {
        const size_t keep = size / kBlockSize + 1;
        while (m_Blocks.size() > keep)
        {
            QORVA_FREE(kMemTempAlloc, m_Blocks.back());
            m_Blocks.pop_back();
        }
        while (m_Blocks.size() < keep)
            m_Blocks.push_back((uint8_t*)QORVA_MALLOC(kMemTempAlloc, kBlockSize));
        m_Length = size;
        return true;
    }
    void LockBlock(size_t block, uint8_t*& start, uint8_t*& end) override
    {
        while (m_Blocks.size() < block + 1)
            m_Blocks.push_back((uint8_t*)QORVA_MALLOC(kMemTempAlloc, kBlockSize));
        start = m_Blocks[block];
        end = start + kBlockSize;
        ++m_LockCount;
    }
    void UnlockBlock(size_t) override { --m_LockCount; }
    size_t GetBlockSize() const override { return kBlockSize; }
    QorvaStr GetSourceName() const override { return "MemoryStream"; }
    size_t GetSourceLength() const override { return m_Length; }

    const dynamic_array<uint8_t*>& GetBlocks() const { return m_Blocks; }
    size_t GetLength() const { return m_Length; }

private:
    dynamic_array<uint8_t*> m_Blocks;
    size_t m_Length;
    int m_LockCount;
};

class MemoryBlockReader : public CacheReaderBase
{
public:
    MemoryBlockReader(const dynamic_array<uint8_t*>& blocks, size_t length) : m_Blocks(blocks), m_Length(length) {}
    void ReadUncached(void* destination, size_t position, size_t size) override
    {
        uint8_t* out = (uint8_t*)destination;
        while (size > 0 && position < m_Length)
        {
            const size_t inBlock = position % MemoryBlockWriter::kBlockSize;
            const size_t n = std::min(std::min(size, MemoryBlockWriter::kBlockSize - inBlock), m_Length - position);
            std::memcpy(out, m_Blocks[position / MemoryBlockWriter::kBlockSize] + inBlock, n);
            out += n;
            position += n;
            size -= n;
        }
    }
    void LockBlock(size_t block, uint8_t*& start, uint8_t*& end) override
    {
        const size_t begin = block * MemoryBlockWriter::kBlockSize;
        static uint8_t s_Empty[1];
        if (begin >= m_Length || block >= m_Blocks.size())
        {
            start = end = s_Empty;
            return;
        }
        start = m_Blocks[block];
        end = start + std::min<size_t>(MemoryBlockWriter::kBlockSize, m_Length - begin);
    }
    void UnlockBlock(size_t) override {}
    size_t GetBlockSize() const override { return MemoryBlockWriter::kBlockSize; }
    QorvaStr GetSourceName() const override { return "MemoryStream"; }
    size_t GetSourceLength() const override { return m_Length; }

private:
    const dynamic_array<uint8_t*>& m_Blocks;
    size_t m_Length;
};

// The clone's id for a source of the table, any other id unchanged.
class CloneRemapFunctor : public GenerateIDFunctor
{
public:
    explicit CloneRemapFunctor(const CloneRemapTable& table) : m_Table(table) {}
    int GenerateInstanceID(int oldInstanceID, TransferMetaFlags) override
    {
        auto it = std::lower_bound(m_Table.begin(), m_Table.end(), oldInstanceID,
                                   [](const std::pair<int, int>& p, int id) { return p.first < id; });
        return (it != m_Table.end() && it->first == oldInstanceID) ? it->second : oldInstanceID;
    }

private:
    const CloneRemapTable& m_Table;
};

// Production runs under the object-creation lock: creation mode 2.
Object* ProduceClone(Object& source, CloneRemapTable& table)
{
    Object* clone = Object::Produce(source.GetClassID(), 0, kMemBaseObject, kCreateObjectDefaultNoLock);
    if (clone == NULL)
        return NULL;
    if (gInitializeCloneScript != NULL && source.IsDerivedFrom(kClassIDMonoBehaviour))
        gInitializeCloneScript(*clone, source);
    table.push_back(std::make_pair(source.GetInstanceID(), clone->GetInstanceID()));
    return clone;
}

void CloneSingleObject(Object& source, CloneRemapTable& table)
{
    ProduceClone(source, table);
}

GameObject* CloneGameObjectAndComponents(GameObject& source, CloneRemapTable& table)
{
    GameObject* clone = static_cast<GameObject*>(ProduceClone(source, table));
    source.CopyProperties(*clone);
    GameObject::Container& components = clone->GetComponentContainerInternal();
    components.resize(source.GetComponentCount());
    for (int i = 0; i < source.GetComponentCount(); ++i)
    {
        Qorva::Component* original = source.GetComponentPtrAtIndex(i);
        Qorva::Component* copy = original ? static_cast<Qorva::Component*>(ProduceClone(*original, table)) : NULL;
        components[i] = GameObject::ComponentPair(source.GetComponentClassIDAtIndex(i), copy);
        if (copy)
            copy->SetGameObjectInternal(clone);
    }
    return clone;
}

// Copies the subtree of the source's slots into the parent's hierarchy (or a new one), clones
// every game object of it and links the clone transforms in the copied slots.
GameObject* CloneTransformHierarchy(Transform& sourceRoot, Transform* parent, CloneRemapTable& table)
{
    uint32_t n = sourceRoot.GetTransformAccess().hierarchy->subtreeSizes[sourceRoot.GetTransformAccess().index];
    TransformHierarchy* destination;
    uint32_t first, last, after = 0;
    int32_t parentIndex = -1;
    if (parent)
    {
        // May reallocate the source's hierarchy when both are in one tree: access afterwards.
        parent->EnsureCapacityIncrease(n);
        after = parent->FindLastChildIndex();
        parentIndex = (int32_t)parent->GetTransformAccess().index;
        destination = parent->GetTransformAccess().hierarchy;
        TransformAccess source = sourceRoot.GetTransformAccess();
        CopySubtreeToFreeSlots(*source.hierarchy, source.index, *destination, first, last);
    }
    else
    {
        TransformAccess source = sourceRoot.GetTransformAccess();
        destination = AllocateTransformHierarchy(n);
        CopySubtreeToLeadingSlots(*source.hierarchy, source.index, *destination);
        first = 0;
        last = n - 1;
    }
    TransformHierarchy& sourceHierarchy = *sourceRoot.GetTransformAccess().hierarchy;

    dynamic_array<Transform*> sources(kMemTempAlloc);
    sources.resize_initialized(destination->capacity, NULL);
    dynamic_array<int32_t> sourceToDestination(kMemTempAlloc);
    sourceToDestination.resize_initialized(sourceHierarchy.capacity, -1);

    GameObject* cloneRoot = NULL;
    for (int32_t u = (int32_t)first, i = 0; i < (int32_t)n; u = destination->nextSlots[u], ++i)
    {
        Transform* source = destination->transforms[u];
        sources[u] = source;
        sourceToDestination[source->GetTransformAccess().index] = u;
        GameObject* clone = CloneGameObjectAndComponents(source->GetGameObject(), table);
        destination->transforms[u] = clone->QueryComponentTransform();
        if (cloneRoot == NULL)
            cloneRoot = clone;
    }
    for (int32_t u = (int32_t)first, i = 0; i < (int32_t)n; u = destination->nextSlots[u], ++i)
        destination->parentSlots[u] =
            i == 0 ? parentIndex
                   : sourceToDestination[sourceHierarchy.parentSlots[sources[u]->GetTransformAccess().index]];
    Transform::InstantiateTransformSubhierarchyInternal(*destination, sources.data(), sourceToDestination.data(), first);
    if (parent)
    {
        parent->AppendClonedChildInternal(cloneRoot->QueryComponentTransform());
        InsertChainAfter(*destination, after, first, last);
        AdjustSubtreeSizes(*destination, (uint32_t)parentIndex, (int32_t)n);
    }
    return cloneRoot;
}

void CollectAndProduceClones(Object& source, Transform* parent, CloneRemapTable& table)
{
    table.reserve(64);
    GameObject* root = NULL;
    if (source.IsDerivedFrom(kClassIDGameObject))
        root = static_cast<GameObject*>(&source);
    else if (source.IsDerivedFrom(kClassIDComponent))
        root = static_cast<Qorva::Component&>(source).GetGameObjectPtr();
    Transform* rootTransform = root ? root->QueryComponentTransform() : NULL;
    LockObjectCreation();
    if (root && rootTransform)
        CloneTransformHierarchy(*rootTransform, parent, table);
    else if (root)
        CloneGameObjectAndComponents(*root, table);
    else
        CloneSingleObject(source, table);
    UnlockObjectCreation();
    std::sort(table.begin(), table.end());
}

void CopyAndRemap(Object& source, Object& clone, MemoryBlockWriter& writer, RemapPPtrTransfer& remap)
{
    StreamedBinaryWrite<false> write;
    CachedWriter& cachedWriter = write.Init(kCloneWriteFlags, BuildTargetSelection(-2, 0));
    cachedWriter.BeginWrite(&writer);
    source.VirtualRedirectTransfer(write);
    cachedWriter.FinishWriting();

    MemoryBlockReader reader(writer.GetBlocks(), writer.GetLength());
    StreamedBinaryRead<false> read;
    CachedReader& cachedReader = read.Init(kCloneReadFlags);
    read.SetMemoryLabel(clone.GetMemoryLabel());
    cachedReader.BeginRead(&reader, 0, writer.GetLength());
    clone.VirtualRedirectTransfer(read);
    cachedReader.EndRead();

    clone.VirtualRedirectTransfer(remap);
}

Transform* TransformOf(Object& o)
{
    if (o.IsDerivedFrom(kClassIDGameObject))
        return static_cast<GameObject&>(o).QueryComponentTransform();
    if (o.IsDerivedFrom(kClassIDComponent))
        if (GameObject* go = static_cast<Qorva::Component&>(o).GetGameObjectPtr())
            return go->QueryComponentTransform();
    return NULL;
}

void NameClone(Object& clone)
{
    QorvaStr name = clone.GetName();
    name += "(Clone)";
    clone.SetName(name.c_str());
}

void CopyWorldPose(Object& source, Object& clone)
{
    Transform* from = TransformOf(source);
    Transform* to = TransformOf(clone);
    if (from == NULL || to == NULL)
        return;
    TransformAccess a = from->GetTransformAccess();
    const Vector3f position = CalculateWorldPosition(a);
    const Quaternionf rotation = CalculateWorldRotation(a);
    const Matrix3x3f scale = CalculateWorldScale(a);
    SetWorldPositionRotationAndScale(to->GetTransformAccess(), position, rotation, scale);
    to->SendTransformChanged(kChangePosition | kChangeRotation | kChangeScale);
}

void SendChildrenChanged(Transform& parent)
{
    MessageData data;
    parent.SendMessageAny(kTransformChildrenChanged, data);
}

int DestroyObjectHighLevelCallback(Object* object, void*)
{
    DestroyObjectHighLevel(object, false);
    return 0;
}
}  // namespace

void SetInitializeCloneScriptFunction(InitializeCloneScriptFunction function)
{
    gInitializeCloneScript = function;
}

bool IsInitializeCloneScriptFunctionInstalled() { return gInitializeCloneScript != NULL; }

Object& CloneObjectImpl(Object& source, Transform* parent, CloneRemapTable& table)
{
    CollectAndProduceClones(source, parent, table);
    MemoryBlockWriter writer;
    CloneRemapFunctor functor(table);
    RemapPPtrTransfer remap(kCloneWriteFlags, true);
    remap.SetGenerateIDFunctor(&functor);
    for (size_t i = 0; i < table.size(); ++i)
    {
        Object* original = Object::IDToPointer(table[i].first);
        if (original == NULL)
            continue;
        const int classID = original->GetClassID();
        // Game objects got their state from CopyProperties, transforms from the hierarchy copy.
        if (classID == kClassIDGameObject || classID == kClassIDTransform)
            continue;
        if (Object* clone = Object::IDToPointer(table[i].second))
            CopyAndRemap(*original, *clone, writer, remap);
    }
    // The table always pairs the source with its clone.
    return *Object::IDToPointer(functor.GenerateInstanceID(source.GetInstanceID(), kNoTransferFlags));
}

void AwakeClones(CloneRemapTable& table)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(table.size());
    for (size_t i = 0; i < table.size(); ++i)
        if (Object* clone = Object::IDToPointer(table[i].second))
        {
            clone->SetHideFlags(0);
            queue.Add(*clone);
        }
    queue.AwakeFromLoad((AwakeFromLoadMode)4);
}

Object& CloneObject(Object& source)
{
    CloneRemapTable table(kMemTempAlloc);
    Object& clone = CloneObjectImpl(source, NULL, table);
    NameClone(clone);
    AwakeClones(table);
    return clone;
}

Object& CloneObject(Object& source, Transform& parent, bool keepWorldPose)
{
    CloneRemapTable table(kMemTempAlloc);
    Object& clone = CloneObjectImpl(source, &parent, table);
    NameClone(clone);
    if (keepWorldPose)
        CopyWorldPose(source, clone);
    AwakeClones(table);
    SendChildrenChanged(parent);
    return clone;
}

Object& CloneObjectAtPose(Object& source, Transform* parent, const Vector3f& position, const Quaternionf& rotation,
                          CloneRemapTable& table)
{
    Object& clone = CloneObjectImpl(source, parent, table);
    NameClone(clone);
    if (Transform* t = TransformOf(clone))
    {
        if (t->GetClassID() == kClassIDRectTransform)
            t->AwakeFromLoad(kDefaultAwakeFromLoad);
        t->SetPosition(position);
        t->SetRotation(rotation);
    }
    return clone;
}

Object& InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    CloneRemapTable table(kMemTempAlloc);
    Object& clone = CloneObjectAtPose(source, NULL, position, rotation, table);
    AwakeClones(table);
    return clone;
}

Object& InstantiateObject(Object& source, Transform& parent, const Vector3f& position, const Quaternionf& rotation)
{
    CloneRemapTable table(kMemTempAlloc);
    Object& clone = CloneObjectAtPose(source, &parent, position, rotation, table);
    AwakeClones(table);
    SendChildrenChanged(parent);
    return clone;
}

void DestroyObjectDelayed(Object* object, float delaySeconds)
{
    GetDelayedCallManager().ScheduleCall(DestroyObjectHighLevelCallback, object ? object->GetInstanceID() : 0,
                                         delaySeconds, NULL, 0.0f, NULL, 0x43);
}
