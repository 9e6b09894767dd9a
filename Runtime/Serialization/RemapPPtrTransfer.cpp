#include "Serialization/RemapPPtrTransfer.h"

#include "Objects/BaseClasses/Object.h"

#include <vector>

RemapPPtrTransfer::RemapPPtrTransfer(uint32_t flags, bool readPPtrs)
    : m_Functor(NULL), m_MetaFlagStack(kMemTempAlloc), m_CurrentMetaFlags(kNoTransferFlags), m_ReadPPtrs(readPPtrs)
{
    m_Flags = flags;
    m_MetaFlagStack.push_back(kNoTransferFlags);
}

void RemapPPtrTransfer::PushMetaFlag(TransferMetaFlags flags)
{
    m_CurrentMetaFlags = flags | m_CurrentMetaFlags;
    m_MetaFlagStack.push_back(m_CurrentMetaFlags);
}

void RemapPPtrTransfer::PopMetaFlag()
{
    if (m_MetaFlagStack.size() > 1)
        m_MetaFlagStack.pop_back();
    m_CurrentMetaFlags = m_MetaFlagStack.back();
}

void RemapPPtrTransfer::AddMetaFlag(TransferMetaFlags flags)
{
    m_MetaFlagStack.back() |= flags;
    m_CurrentMetaFlags |= flags;
}

int RemapPPtrTransfer::GetNewInstanceIDforOldInstanceID(int oldInstanceID)
{
    return m_Functor != NULL ? m_Functor->GenerateInstanceID(oldInstanceID, m_CurrentMetaFlags) : oldInstanceID;
}

namespace
{
Object* FindOrLoad(int instanceID)
{
    if (instanceID == 0)
        return NULL;
    Object* object = Object::IDToPointer(instanceID);
    return object != NULL ? object : ReadObjectFromPersistentManager(instanceID);
}

// Records the followed references of one object, in the order its Transfer meets them.
class ReferencedObjectCollector : public GenerateIDFunctor
{
public:
    explicit ReferencedObjectCollector(std::vector<int>& found) : m_Found(found) {}
    int GenerateInstanceID(int oldInstanceID, TransferMetaFlags metaFlags) override
    {
        if ((metaFlags & kMetaFollowReference) && FindOrLoad(oldInstanceID) != NULL)
            m_Found.push_back(oldInstanceID);
        return oldInstanceID;
    }

private:
    std::vector<int>& m_Found;
};
}

// A work list instead of recursion, so reference chains of any length cannot exhaust the stack.
// An id is taken into the set when it is popped, and the references an object names are pushed
// in reverse, which visits objects in the same depth-first order recursion would.
void CollectReferencedObjects(Object* object, std::set<int>& instanceIDs)
{
    if (object == NULL)
        return;
    std::vector<int> pending(1, object->GetInstanceID());
    std::vector<int> found;
    while (!pending.empty())
    {
        const int id = pending.back();
        pending.pop_back();
        Object* current = FindOrLoad(id);
        if (current == NULL || !instanceIDs.insert(id).second)
            continue;
        found.clear();
        ReferencedObjectCollector collector(found);
        RemapPPtrTransfer transfer(0, false);
        transfer.SetGenerateIDFunctor(&collector);
        current->VirtualRedirectTransfer(transfer);
        for (auto it = found.rbegin(); it != found.rend(); ++it)
            if (instanceIDs.count(*it) == 0)
                pending.push_back(*it);
    }
}
