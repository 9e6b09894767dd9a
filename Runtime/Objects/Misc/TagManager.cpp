#include "Objects/Misc/TagManager.h"

#include "Foundation/Log/Log.h"

IMPLEMENT_OBJECT_CLASS(TagManager, "TagManager", false, false)

namespace
{
const QorvaStr& EmptyString()
{
    static const QorvaStr empty;
    return empty;
}

void LogRegistered(const char* prefix, const QorvaStr& name, int instanceID)
{
    QorvaStr text = QorvaStr(prefix) + name + " already registered";
    DebugStringToFile(text.c_str(), 0, "", __LINE__, kLogModeLog, instanceID);
}
}

TagManager& GetTagManager()
{
    return *static_cast<TagManager*>(GetManagerFromContext(kTagManager));
}

TagManager::TagManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_DefaultSortingLayerIndex(0)
{
    m_StringToTag = QORVA_NEW(StringToNumber, kMemResource)();
    m_TagToString = QORVA_NEW(NumberToString, kMemResource)();
    m_StringToLayer = QORVA_NEW(StringToNumber, kMemResource)();
}

TagManager::~TagManager()
{
    QORVA_DELETE(m_StringToTag, kMemResource);
    QORVA_DELETE(m_TagToString, kMemResource);
    QORVA_DELETE(m_StringToLayer, kMemResource);
}

void TagManager::Reset()
{
    Super::Reset();
    m_StringToTag->clear();
    m_TagToString->clear();
    m_StringToLayer->clear();
    for (int i = 0; i < kLayerCount; ++i)
        m_LayerNames[i].clear();
    m_SortingLayers.clear();
    m_SortingLayers.push_back(SortingLayerEntry());
    m_SortingLayers.back().name = "Default";
    m_SortingLayers.back().uniqueID = 0;
    m_DefaultSortingLayerIndex = 0;

    RegisterTag(0, "Untagged");
    RegisterTag(1, "Respawn");
    RegisterTag(2, "Finish");
    RegisterTag(3, "EditorOnly");
    RegisterTag(5, "MainCamera");
    RegisterTag(7, "GameController");
    RegisterTag(6, "Player");

    RegisterLayer(0, "Default");
    RegisterLayer(1, "TransparentFX");
    RegisterLayer(2, "Ignore Raycast");
    RegisterLayer(4, "Water");
    RegisterLayer(5, "UI");
}

void TagManager::RegisterTag(uint32_t tag, const QorvaStr& name)
{
    if (!m_StringToTag->insert(std::make_pair(name, tag)).second && !name.empty())
        LogRegistered("Default GameObject Tag: ", name, GetInstanceID());
    if (!m_TagToString->insert(std::make_pair(tag, name)).second)
        LogRegistered("Default GameObject Tag for name: ", name, GetInstanceID());
}

void TagManager::RegisterLayer(uint32_t layer, const QorvaStr& name)
{
    if (!m_StringToLayer->insert(std::make_pair(name, layer)).second && !name.empty())
        LogRegistered("Default GameObject BitMask: ", name, GetInstanceID());
    if (!m_LayerNames[layer].empty())
        LogRegistered("Default GameObject BitMask for name: ", name, GetInstanceID());
    else
        m_LayerNames[layer] = name;
}

const QorvaStr& TagManager::TagToString(uint32_t tag) const
{
    NumberToString::const_iterator it = m_TagToString->find(tag);
    return it == m_TagToString->end() ? EmptyString() : it->second;
}

uint32_t TagManager::StringToTag(const QorvaStr& name) const
{
    StringToNumber::const_iterator it = m_StringToTag->find(name);
    return it == m_StringToTag->end() ? 0xFFFFFFFFu : it->second;
}

const QorvaStr& TagManager::LayerToString(uint32_t layer) const
{
    if (layer >= (uint32_t)kLayerCount)
    {
        ErrorString("Layer index out of bounds");
        return EmptyString();
    }
    return m_LayerNames[layer];
}

int TagManager::StringToLayer(const QorvaStr& name) const
{
    StringToNumber::const_iterator it = m_StringToLayer->find(name);
    return it == m_StringToLayer->end() ? -1 : (int)it->second;
}

int TagManager::SortingLayerIDToValue(int uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if ((int)m_SortingLayers[i].uniqueID == uniqueID)
            return (int)i - m_DefaultSortingLayerIndex;
    return 0;
}

bool TagManager::IsSortingLayerIDValid(int uniqueID) const
{
    if (uniqueID == 0)
        return true;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if ((int)m_SortingLayers[i].uniqueID == uniqueID)
            return true;
    return false;
}

int TagManager::SortingLayerNameToID(const QorvaStr& name) const
{
    if (name.empty())
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].name == name)
            return (int)m_SortingLayers[i].uniqueID;
    return 0;
}

int TagManager::SortingLayerNameToValue(const QorvaStr& name) const
{
    if (name.empty())
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].name == name)
            return (int)i - m_DefaultSortingLayerIndex;
    return 0;
}

QorvaStr TagManager::SortingLayerIDToName(int uniqueID) const
{
    if (uniqueID == 0)
        return "Default";
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if ((int)m_SortingLayers[i].uniqueID == uniqueID)
            return m_SortingLayers[i].name;
    return "<unknown layer>";
}

void TagManager::EnsureDefaultSortingLayer()
{
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == 0)
            return;
    SortingLayerEntry entry;
    entry.name = "Default";
    entry.uniqueID = 0;
    m_SortingLayers.insert(m_SortingLayers.begin(), entry);
    m_DefaultSortingLayerIndex = 0;
}

void TagManager::GetUserTagNames(std::vector<QorvaStr>& out) const
{
    out.clear();
    for (NumberToString::const_iterator it = m_TagToString->lower_bound(kFirstUserTag);
         it != m_TagToString->end() && it->first <= (uint32_t)kLastWrittenUserTag; ++it)
        out.push_back(it->second);
}

void TagManager::ApplyStoredTags(const std::vector<QorvaStr>& tags)
{
    uint32_t number = kFirstUserTag;
    for (size_t i = 0; i < tags.size(); ++i)
        if (!tags[i].empty())
            RegisterTag(number++, tags[i]);
}

void TagManager::ApplyStoredLayers(const std::vector<QorvaStr>& layers)
{
    size_t end = std::min(layers.size(), (size_t)kLayerCount);
    for (size_t j = kFirstUserLayer; j < end; ++j)
        RegisterLayer((uint32_t)j, layers[j]);
}

void TagManager::ApplyStoredSortingLayers(const std::vector<SortingLayerEntry>& layers)
{
    m_SortingLayers = layers;
    FinishSortingLayers();
}

void TagManager::FinishSortingLayers()
{
    EnsureDefaultSortingLayer();
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == 0)
        {
            m_DefaultSortingLayerIndex = (int)i;
            break;
        }
}
