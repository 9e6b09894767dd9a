#pragma once

// ShaderVariantCollection (class 200): per shader, the variants (pass type plus keyword set) to
// prepare before a level needs them, and the warm-up that applies and draws each of them once.

#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Serialization/TransferPPtr.h"
#include "GfxDevice/ShaderKeywords.h"
#include "Shaders/Tinctor/Shader.h"

#include <map>
#include <vector>

class ShaderVariantCollection : public NamedObject
{
    DECLARE_OBJECT_CLASS(ShaderVariantCollection, NamedObject)
public:
    struct VariantInfo
    {
        ShaderKeywordSet keywords;
        int32_t passType = 0;

        // By pass type, then the keyword bits 64-127, then 0-63 (unsigned).
        bool operator<(const VariantInfo& o) const
        {
            if (passType != o.passType)
                return passType < o.passType;
            if (keywords.bits[1] != o.keywords.bits[1])
                return keywords.bits[1] < o.keywords.bits[1];
            return keywords.bits[0] < o.keywords.bits[0];
        }
        bool operator==(const VariantInfo& o) const { return passType == o.passType && keywords == o.keywords; }

        static const char* GetTypeString() { return "VariantInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            QorvaStr text;
            if (!transfer.IsReading())
                text = ShaderKeywordSetToString(keywords);
            transfer.Transfer(text, "keywords");
            if (transfer.IsReading())
                keywords = ShaderKeywordSetFromNames(text.c_str());
            transfer.Transfer(passType, "passType");
        }
    };
    struct ShaderInfo
    {
        std::vector<VariantInfo> variants;  // ascending, without duplicates
        static const char* GetTypeString() { return "ShaderInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferWithTypeString(variants, "variants", "set");
        }
    };
    struct ByInstanceID
    {
        bool operator()(const PPtr<Shader>& a, const PPtr<Shader>& b) const { return a.GetInstanceID() < b.GetInstanceID(); }
    };
    typedef std::map<PPtr<Shader>, ShaderInfo, ByInstanceID> ShaderMap;

    ShaderVariantCollection(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~ShaderVariantCollection() override = default;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    bool AddVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords);
    bool RemoveVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords);
    bool ContainsVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords) const;
    void Clear();
    int GetShaderCount() const { return (int)m_Shaders.size(); }
    int GetVariantCount() const;
    bool IsWarmedUp() const { return m_WarmedUp; }
    const ShaderMap& GetShaders() const { return m_Shaders; }

    // Applies and draws every listed variant once; nothing more until the content changes.
    void WarmUp();

private:
    ShaderMap m_Shaders;
    bool m_WarmedUp = false;
};

// Each name trimmed of spaces and tabs; empty names skipped; the others registered and set.
ShaderKeywordSet KeywordSetFromScriptingArray(const std::vector<QorvaStr>& names);

template<class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Stored as a map in map order; read back in the order stored, the first entry of a shader kept.
    std::vector<std::pair<PPtr<Shader>, ShaderInfo> > entries;
    if (!transfer.IsReading())
        entries.assign(m_Shaders.begin(), m_Shaders.end());
    transfer.TransferWithTypeString(entries, "m_Shaders", "map");
    if (transfer.IsReading() || transfer.IsReadingPPtr())  // readers, and the remapping of the keys
    {
        m_Shaders.clear();
        for (auto& entry : entries)
            m_Shaders.emplace(entry.first, std::move(entry.second));
    }
}

// Warms up an object known to be a collection (what the graphics settings' preloaded list calls).
void WarmUpShaderVariantCollection(Object& collection);

// Enters ShaderVariantCollection (class 200) into the class registration.
void RegisterShaderVariantCollectionClass();
