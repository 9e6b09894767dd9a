#pragma once
// TagManager: the project's tag, layer and sorting-layer name tables. Lookups never fail; they
// answer sentinel values and leave the reporting to the callers.

#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Strings/QorvaString.h"
#include "Objects/BaseClasses/GameManager.h"

#include <cstdio>
#include <map>
#include <vector>

struct SortingLayerEntry
{
    QorvaStr name;
    uint32_t uniqueID;

    SortingLayerEntry() : uniqueID(1) {}
    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(uniqueID, "uniqueID");
    }
};

class TagManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager)
public:
    enum { kLayerCount = 32, kFirstUserLayer = 8, kFirstUserTag = 20000, kLastWrittenUserTag = 30000 };

    TagManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TagManager() override;

    void Reset() override;
    void RegisterTag(uint32_t tag, const QorvaStr& name);
    void RegisterLayer(uint32_t layer, const QorvaStr& name);
    const QorvaStr& TagToString(uint32_t tag) const;
    uint32_t StringToTag(const QorvaStr& name) const;
    const QorvaStr& LayerToString(uint32_t layer) const;
    int StringToLayer(const QorvaStr& name) const;

    int GetSortingLayerCount() const { return (int)m_SortingLayers.size(); }
    int GetSortingLayerUniqueID(int index) const { return (int)m_SortingLayers[index].uniqueID; }
    int SortingLayerIDToValue(int uniqueID) const;
    bool IsSortingLayerIDValid(int uniqueID) const;
    int SortingLayerNameToID(const QorvaStr& name) const;
    int SortingLayerNameToValue(const QorvaStr& name) const;
    QorvaStr SortingLayerIDToName(int uniqueID) const;
    void EnsureDefaultSortingLayer();

    // The names of the user tags 20000..30000 in number order (what a write stores as "tags").
    void GetUserTagNames(std::vector<QorvaStr>& out) const;
    // What a read does with the stored "tags", "layers" and "m_SortingLayers" lists.
    void ApplyStoredTags(const std::vector<QorvaStr>& tags);
    void ApplyStoredLayers(const std::vector<QorvaStr>& layers);
    void ApplyStoredSortingLayers(const std::vector<SortingLayerEntry>& layers);
    void FinishSortingLayers();

    // Version 2: "tags" (vector, meta flag 0x800), "layers" (vector, meta flag 0x800),
    // "m_SortingLayers". A read starts from Reset and registers what it finds. Version-1 data holds
    // the layer names as 32 fields of their own, "Builtin Layer 0" .. 7 and "User Layer 8" .. 31.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(2);
        if (transfer.IsReading())
            Reset();
        std::vector<QorvaStr> tags;
        if (!transfer.IsReading())
            GetUserTagNames(tags);
        std::vector<QorvaStr> layers(m_LayerNames, m_LayerNames + kLayerCount);
        transfer.Transfer(tags, "tags", 0x800);
        if (transfer.IsReading() && transfer.DidReadLastProperty())
            ApplyStoredTags(tags);
        if (transfer.IsReading() && transfer.IsOldVersion(1))
            TransferVersion1Layers(transfer);
        else
        {
            transfer.Transfer(layers, "layers", 0x800);
            if (transfer.IsReading() && transfer.DidReadLastProperty())
                ApplyStoredLayers(layers);
        }
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
        if (transfer.IsReading())
            FinishSortingLayers();
    }

private:
    // Each stored name starts as the current one; only user layers present in the data register.
    template<class TransferFunction>
    void TransferVersion1Layers(TransferFunction& transfer)
    {
        for (int layer = 0; layer < kLayerCount; ++layer)
        {
            char field[32];
            std::snprintf(field, sizeof(field), layer < kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", layer);
            QorvaStr name = m_LayerNames[layer];
            transfer.Transfer(name, field);
            if (layer >= kFirstUserLayer && transfer.DidReadLastProperty())
                RegisterLayer(static_cast<uint32_t>(layer), name);
        }
    }

    typedef std::map<QorvaStr, uint32_t, std::less<QorvaStr>, stl_allocator<std::pair<const QorvaStr, uint32_t>, kMemPermanent> > StringToNumber;
    typedef std::map<uint32_t, QorvaStr, std::less<uint32_t>, stl_allocator<std::pair<const uint32_t, QorvaStr>, kMemPermanent> > NumberToString;

    StringToNumber* m_StringToTag;
    NumberToString* m_TagToString;
    StringToNumber* m_StringToLayer;
    QorvaStr m_LayerNames[kLayerCount];
    std::vector<SortingLayerEntry> m_SortingLayers;
    int m_DefaultSortingLayerIndex;
};

TagManager& GetTagManager();
