/*
 * Keeps a package's packed bytes and linked binaries in one counted content object. The count
 * starts at 1 for the archive that creates the content, and the archive's destructor gives that
 * reference up, so each AddReference elsewhere needs its own Release. A binary is copied in once
 * per name and freed with the content, so a pointer from GetLinkedBinaryData stays valid only
 * while a reference is held.
 */
#include "Procedural/SubstanceArchive.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"

#include <cstring>

IMPLEMENT_OBJECT_CLASS(SubstanceArchive, "SubstanceArchive", false, false)

SubstancePackageContent::SubstancePackageContent() : m_ReferenceCount(1), m_PackageData(kMemDynamicArray) {}

SubstancePackageContent::~SubstancePackageContent()
{
    for (auto& entry : m_LinkedBinaries)
        QORVA_FREE(kMemSubstance, entry.second.data);
    m_LinkedBinaries.clear();
}

void SubstancePackageContent::Release()
{
    // fetch_sub returns the count before the drop, so 1 means the last owner has gone. Testing
    // that result, not a second read of the count, lets exactly one thread delete.
    if (m_ReferenceCount.fetch_sub(1) == 1)
        QORVA_DELETE(this, kMemSubstance);
}

bool SubstancePackageContent::HasLinkedBinaryData(const QorvaStr& name) const { return m_LinkedBinaries.count(name) != 0; }

const void* SubstancePackageContent::GetLinkedBinaryData(const QorvaStr& name) const
{
    auto found = m_LinkedBinaries.find(name);
    return found != m_LinkedBinaries.end() ? found->second.data : nullptr;
}

size_t SubstancePackageContent::GetLinkedBinarySize(const QorvaStr& name) const
{
    auto found = m_LinkedBinaries.find(name);
    return found != m_LinkedBinaries.end() ? found->second.size : 0;
}

bool SubstancePackageContent::SaveLinkedBinaryData(const QorvaStr& name, const void* data, size_t size)
{
    // A stored binary is not replaced, since pointers to it may already be in use.
    if (HasLinkedBinaryData(name))
    {
        WarningString("Trying to save linked substance data to a package that already has it");
        return false;
    }
    void* copy = malloc_internal(size, 32, kMemSubstance, kAllocateOptionsCanFail, __FILE__, __LINE__);
    if (copy == nullptr)
    {
        WarningString("Could not allocate memory for a Substance package linked data");
        return false;
    }
    std::memcpy(copy, data, size);
    m_LinkedBinaries[name] = Binary{copy, size};
    return true;
}

SubstanceArchive::SubstanceArchive(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Content(QORVA_NEW(SubstancePackageContent, kMemSubstance)())
{
}

SubstanceArchive::~SubstanceArchive()
{
    m_Content->Release();
    m_Content = nullptr;
}

void SubstanceArchive::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Content->ownerInstanceID = GetInstanceID();
}
