#pragma once

// The saved properties of a material: texture entries, floats and colours keyed by property name
// id, in gamma space as the user gave them. This is the stored form; names are written as their
// texts, sorted by text, so a file does not depend on the order in which a run interned them.

#include "Math/Color.h"
#include "Math/Vector2.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/SerializeTraits.h"
#include "Serialization/TransferPPtr.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "Textures/Texture.h"

#include <algorithm>
#include <map>
#include <type_traits>
#include <vector>

class ShaderPropertySheet;

struct QorvaTexEnv
{
    Vector2f m_Scale = Vector2f(1.0f, 1.0f);
    Vector2f m_Offset = Vector2f(0.0f, 0.0f);
    PPtr<Texture> m_Texture;

    static const char* GetTypeString() { return "QorvaTexEnv"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Texture);
        TRANSFER(m_Scale);
        TRANSFER(m_Offset);
    }
};

// The live sheet's texture property filled from a texture object (its id, dimension, texel size and
// decode values), or the no-texture values for null; "_ST" is not touched.
void SetSheetTexture(ShaderPropertySheet& sheet, Tinctor::FastPropertyName name, Texture* texture);

// The order of the written lists: the names' texts compared byte by byte as unsigned (strcmp).
bool ComparePropertyNames(Tinctor::FastPropertyName a, Tinctor::FastPropertyName b);

// Write-list records.
struct SavedTexEnvRecord
{
    Tinctor::FastPropertyName name;
    QorvaTexEnv value;
};
struct SavedFloatRecord
{
    Tinctor::FastPropertyName name;
    float value;
};
struct SavedColorRecord
{
    Tinctor::FastPropertyName name;
    ColorRGBAf value;
};

class QorvaPropertySheet
{
public:
    typedef std::map<Tinctor::FastPropertyName, QorvaTexEnv> TexEnvMap;
    typedef std::map<Tinctor::FastPropertyName, float> FloatMap;
    typedef std::map<Tinctor::FastPropertyName, ColorRGBAf> ColorMap;

    static const char* GetTypeString() { return "QorvaPropertySheet"; }

    // The saved values onto a live sheet that holds the shader's defaults (declared names only).
    void ApplyToLiveSheet(ShaderPropertySheet& live) const;
    // Adds every float, colour and texture of the sheet the maps lack; true when one was added.
    bool AddMissingFromSheet(const ShaderPropertySheet& sheet);
    // Adds the entries of another saved sheet this one lacks.
    void AddMissingFrom(const QorvaPropertySheet& other);
    void GetSortedTexEnvs(std::vector<SavedTexEnvRecord>& out) const;
    void GetSortedFloats(std::vector<SavedFloatRecord>& out) const;
    void GetSortedColors(std::vector<SavedColorRecord>& out) const;
    void Clear()
    {
        m_TexEnvs.clear();
        m_Floats.clear();
        m_Colors.clear();
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;
};

// ---- The stored shapes of the saved maps ----
namespace MaterialSerialization
{
// A property name as stored: "FastPropertyName" with its text in "name".
struct StoredName
{
    Tinctor::FastPropertyName id;
    static const char* GetTypeString() { return "FastPropertyName"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        QorvaStr text;
        if (!transfer.IsReading())
            text = id.GetName();
        transfer.Transfer(text, "name");
        bool read = transfer.IsReading();
        if constexpr (std::is_same<TransferFunction, SafeBinaryRead>::value)
            read = transfer.DidReadLastProperty();
        if (read)
            id.Init(text.c_str());
    }
};

struct StoredColor
{
    ColorRGBAf value;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.r, "r");
        transfer.Transfer(value.g, "g");
        transfer.Transfer(value.b, "b");
        transfer.Transfer(value.a, "a");
    }
};

// One saved map as a "map" of "pair" entries, in the order given (sorted by text when written).
// Readers append every stored entry; `read` says whether the stored map was there at all.
template<class V>
struct StoredMap
{
    typedef std::pair<StoredName, V> value_type;
    std::vector<value_type> entries;
    bool read = false;

    size_t size() const { return entries.size(); }
    typename std::vector<value_type>::iterator begin() { return entries.begin(); }
    typename std::vector<value_type>::iterator end() { return entries.end(); }
    typename std::vector<value_type>::const_iterator begin() const { return entries.begin(); }
    typename std::vector<value_type>::const_iterator end() const { return entries.end(); }
    void clear() { entries.clear(); }
    void insert(value_type&& entry) { entries.push_back(std::move(entry)); }
    void insert(const value_type& entry) { entries.push_back(entry); }
};

// The default entry record of the safe reader, reused for every entry of a map.
inline void PrepareRecord(std::pair<StoredName, QorvaTexEnv>& record) { record = {}; }
inline void PrepareRecord(std::pair<StoredName, float>& record) { record.first = {}; record.second = 0.0f; }
inline void PrepareRecord(std::pair<StoredName, StoredColor>& record) { record.first = {}; record.second.value = ColorRGBAf(0, 0, 0, 0); }

template<class V>
void TransferSafe(StoredMap<V>& data, SafeBinaryRead& transfer);
}  // namespace MaterialSerialization

template<class V>
struct SerializeTraits<MaterialSerialization::StoredMap<V> >
{
    typedef MaterialSerialization::StoredMap<V> Map;
    typedef typename Map::value_type value_type;
    static const char* GetTypeString(const void* = NULL) { return "map"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(Map& data, TransferFunction& transfer)
    {
        if constexpr (std::is_same<TransferFunction, SafeBinaryRead>::value)
            MaterialSerialization::TransferSafe(data, transfer);
        else
        {
            transfer.TransferSTLStyleMap(data);
            data.read = transfer.IsReading();
        }
    }
};

namespace MaterialSerialization
{
// A map is read only when its array is stored; the one prepared record takes every entry in turn,
// so a field a stored entry lacks keeps what the previous entry left in it.
template<class V>
void TransferSafe(StoredMap<V>& data, SafeBinaryRead& transfer)
{
    int32_t count = 0;
    if (!transfer.BeginArrayTransfer("Array", "Array", count))
        return;
    if (!transfer.CheckStoredCount(count))
        count = 0;
    data.read = true;
    data.entries.clear();
    typename StoredMap<V>::value_type record;
    PrepareRecord(record);
    for (int32_t i = 0; i < count; ++i)
    {
        transfer.Transfer(record, "data");
        data.entries.push_back(record);
    }
    transfer.EndArrayTransfer();
}

// Fills a map from read entries, the first entry of a name winning.
template<class V, class M, class Convert>
void StoreReadEntries(const StoredMap<V>& stored, M& map, Convert convert)
{
    if (!stored.read)
        return;
    map.clear();
    for (const auto& entry : stored.entries)
        map.insert(std::make_pair(entry.first.id, convert(entry.second)));
}
}  // namespace MaterialSerialization

template<class TransferFunction>
void QorvaPropertySheet::Transfer(TransferFunction& transfer)
{
    using namespace MaterialSerialization;
    transfer.SetVersion(2);
    StoredMap<QorvaTexEnv> texEnvs;
    StoredMap<float> floats;
    StoredMap<StoredColor> colors;
    const bool remap = transfer.IsRemapPPtrTransfer();
    if (!transfer.IsReading())
    {
        if (remap)
        {
            // References only, in map order; the results are written back below.
            for (const auto& entry : m_TexEnvs)
                texEnvs.entries.push_back({StoredName{entry.first}, entry.second});
        }
        else
        {
            std::vector<SavedTexEnvRecord> t;
            GetSortedTexEnvs(t);
            for (const SavedTexEnvRecord& r : t)
                texEnvs.entries.push_back({StoredName{r.name}, r.value});
            std::vector<SavedFloatRecord> f;
            GetSortedFloats(f);
            for (const SavedFloatRecord& r : f)
                floats.entries.push_back({StoredName{r.name}, r.value});
            std::vector<SavedColorRecord> c;
            GetSortedColors(c);
            for (const SavedColorRecord& r : c)
                colors.entries.push_back({StoredName{r.name}, StoredColor{r.value}});
        }
    }
    transfer.Transfer(texEnvs, "m_TexEnvs");
    transfer.Transfer(floats, "m_Floats");
    transfer.Transfer(colors, "m_Colors");
    if (transfer.IsReading())
    {
        StoreReadEntries(texEnvs, m_TexEnvs, [](const QorvaTexEnv& v) { return v; });
        StoreReadEntries(floats, m_Floats, [](float v) { return v; });
        StoreReadEntries(colors, m_Colors, [](const StoredColor& v) { return v.value; });
    }
    else if (remap && transfer.IsReadingPPtr())
    {
        size_t i = 0;
        for (auto& entry : m_TexEnvs)
            entry.second.m_Texture = texEnvs.entries[i++].second.m_Texture;
    }
}
