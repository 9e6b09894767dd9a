/*
 * Keeps a sorted list of variants for each shader and draws them ahead of use. Adding, removing
 * and looking up share one binary search over the order of VariantInfo, so an insertion has to go
 * to the position found. A change to the content clears m_WarmedUp, which lets the next WarmUp run
 * again. WarmUp opens a device frame, prepares one triangle and draws it with the matching pass of
 * each listed variant.
 */
#include "Shaders/Warmup/ShaderVariantCollection.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Serialization/TransferRedirects.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Shaders/Warmup/ShaderWarmup.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(ShaderVariantCollection, "ShaderVariantCollection", false, false)

namespace
{
const uint32_t kPassTypeCount = 13;  // light modes 0 to 12
}  // namespace

bool ShaderVariantCollection::AddVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords)
{
    // The unsigned cast covers both ends of the range: -1 becomes 4294967295 and fails like 13
    // does.
    if (shader == nullptr || (uint32_t)passType >= kPassTypeCount)
        return false;
    // Creates the shader's entry if it has none, which is why the arguments are checked first.
    std::vector<VariantInfo>& list = m_Shaders[PPtr<Shader>(shader)].variants;
    VariantInfo info;
    info.keywords = keywords;
    info.passType = passType;
    // Finds the first element not less than info: either the duplicate itself or the place that
    // keeps the list ascending.
    auto at = std::lower_bound(list.begin(), list.end(), info);
    if (at != list.end() && *at == info)
        return false;
    list.insert(at, info);
    m_WarmedUp = false;
    return true;
}

bool ShaderVariantCollection::RemoveVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || (uint32_t)passType >= kPassTypeCount)
        return false;
    auto entry = m_Shaders.find(PPtr<Shader>(shader));
    if (entry == m_Shaders.end())
        return false;
    std::vector<VariantInfo>& list = entry->second.variants;
    VariantInfo info;
    info.keywords = keywords;
    info.passType = passType;
    auto at = std::lower_bound(list.begin(), list.end(), info);
    if (at == list.end() || !(*at == info))
        return false;
    // The shader's entry stays even when its list becomes empty, so GetShaderCount still counts
    // it.
    list.erase(at);
    m_WarmedUp = false;
    return true;
}

bool ShaderVariantCollection::ContainsVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords) const
{
    if (shader == nullptr || (uint32_t)passType >= kPassTypeCount)
        return false;
    // Uses find, since operator[] would add an entry for an unknown shader.
    auto entry = m_Shaders.find(PPtr<Shader>(shader));
    if (entry == m_Shaders.end())
        return false;
    const std::vector<VariantInfo>& list = entry->second.variants;
    VariantInfo info;
    info.keywords = keywords;
    info.passType = passType;
    auto at = std::lower_bound(list.begin(), list.end(), info);
    return at != list.end() && *at == info;
}

void ShaderVariantCollection::Clear()
{
    m_Shaders.clear();
    m_WarmedUp = false;
}

int ShaderVariantCollection::GetVariantCount() const
{
    int count = 0;
    for (const auto& entry : m_Shaders)
        count += (int)entry.second.variants.size();
    return count;
}

void ShaderVariantCollection::WarmUp()
{
    if (m_WarmedUp)
        return;
    // Set ahead of the checks below, so an empty collection counts as warmed up too.
    m_WarmedUp = true;
    if (m_Shaders.empty())
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    WarmupFrameScope frame(*device);
    if (!frame.CanDraw())
        return;
    DynamicVBOChunkHandle chunk;
    if (!PrepareWarmupTriangle(*device, chunk))
        return;
    ShaderPassContext context;
    // Works on a copy because DrawWarmupVariant overwrites the context's keywords for each
    // variant.
    if (const ShaderPassContext* global = GetGlobalPassContextPtr())
        context.CopyFrom(*global);
    const int maximumLOD = Tinctor::GetGlobalMaximumShaderLOD();
    for (const auto& entry : m_Shaders)
    {
        Shader* shader = entry.first;
        Tinctor::RuntimeShader* runtime = shader ? shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr)
            continue;
        for (const VariantInfo& variant : entry.second.variants)
        {
            // Repeats the range check of AddVariant, as lists read through Transfer do not pass
            // through it.
            if ((uint32_t)variant.passType >= kPassTypeCount)
                continue;
            for (Tinctor::SubShader* sub : runtime->subShaders)
            {
                // A sub-shader above the LOD limit is passed over, and a later one may still
                // supply the pass.
                if (sub->lod > maximumLOD)
                    continue;
                const int index = sub->FindPassWithLightMode(variant.passType);
                if (index < 0)
                    continue;
                Tinctor::Pass& pass = *sub->passes[index];
                // A pass of another kind is not drawn, yet it still ends the search.
                if (pass.kind == Tinctor::kPassNormal)
                    DrawWarmupVariant(*device, pass, runtime->defaultProperties, context, variant.keywords, &chunk);
                break;  // the first sub-shader with such a pass decides, drawn or not
            }
        }
    }
}

ShaderKeywordSet KeywordSetFromScriptingArray(const std::vector<QorvaStr>& names)
{
    ShaderKeywordSet set;
    for (const QorvaStr& name : names)
    {
        const size_t first = name.find_first_not_of(" \t");
        if (first == QorvaStr::npos)
            continue;
        const size_t last = name.find_last_not_of(" \t");
        // For " FOG_LINEAR\t", first is 1 and last is 10, so 10 characters are taken.
        set.Enable(GetOrCreateShaderKeyword(name.substr(first, last - first + 1).c_str()));
    }
    return set;
}

void WarmUpShaderVariantCollection(Object& collection) { static_cast<ShaderVariantCollection&>(collection).WarmUp(); }

void RegisterShaderVariantCollectionClass()
{
    RegisterInitializeClassCallback(kClassIDShaderVariantCollection, &ShaderVariantCollection::RegisterClassA,
                                    [] { RegisterTransferRedirects<ShaderVariantCollection>(); }, nullptr, nullptr);
}
