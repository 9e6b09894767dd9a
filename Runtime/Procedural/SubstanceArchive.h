#pragma once
// SubstanceArchive (class 184): the asset that holds one packed package of procedural graphs. The
// bytes live in a counted SubstancePackageContent that materials and their generation requests
// share, so that they outlive the archive object; the content also keeps the linked binaries the
// linker saves per graph for reuse.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"
#include "Objects/BaseClasses/EditorExtension.h"

#include <atomic>
#include <map>
#include <set>

class SubstancePackageContent
{
public:
    SubstancePackageContent();
    virtual ~SubstancePackageContent();

    void AddReference() { m_ReferenceCount.fetch_add(1); }
    // Drops one owner; the last one destroys the content.
    void Release();
    int GetReferenceCount() const { return m_ReferenceCount.load(); }

    bool HasLinkedBinaryData(const QorvaStr& name) const;
    // Null when nothing is stored under the name.
    const void* GetLinkedBinaryData(const QorvaStr& name) const;
    size_t GetLinkedBinarySize(const QorvaStr& name) const;
    // Stores a copy; false (with a warning) when the name has one already or memory runs out.
    bool SaveLinkedBinaryData(const QorvaStr& name, const void* data, size_t size);

    dynamic_array<uint8_t>& GetPackageData() { return m_PackageData; }
    const dynamic_array<uint8_t>& GetPackageData() const { return m_PackageData; }
    int ownerInstanceID = 0;
    // Per-pass state of the linker.
    bool pushed = false;
    std::set<QorvaStr> prototypeNames;

private:
    struct Binary
    {
        void* data;
        size_t size;
    };
    std::atomic<int> m_ReferenceCount;
    std::map<QorvaStr, Binary> m_LinkedBinaries;
    dynamic_array<uint8_t> m_PackageData;
};

class SubstanceArchive : public NamedObject
{
    DECLARE_OBJECT_CLASS(SubstanceArchive, NamedObject)
public:
    SubstanceArchive(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SubstanceArchive() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    SubstancePackageContent* GetContent() const { return m_Content; }

private:
    SubstancePackageContent* m_Content;
};

template<class TransferFunction>
void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Content->GetPackageData(), "m_PackageData");
    transfer.Align();
}
