#include "Terrain/SpeedTreeWindManager.h"

#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/Startup/StartupTable.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Input/TimeManager.h"
#include "Terrain/WindZone.h"

#include <algorithm>
#include <cstring>

namespace
{
SpeedTreeWindManager* gSpeedTreeWindManager = nullptr;
uint32_t gZeroSheetHash[2] = {0, 0};  // full form, billboard form

const char* const kWindVectorNames[SpeedTreeWind::kShaderVectorCount] = {
    "_ST_WindVector",       "_ST_WindGlobal",      "_ST_WindBranch",         "_ST_WindBranchTwitch", "_ST_WindBranchWhip",
    "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble",
    "_ST_WindLeaf1Twitch",  "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble",    "_ST_WindLeaf2Twitch",  "_ST_WindFrondRipple",
};
const int kBillboardVectors[3] = {0, 1, 6};

const Tinctor::FastPropertyName& WindVectorName(int i)
{
    static const Tinctor::FastPropertyName* names = [] {
        static Tinctor::FastPropertyName table[SpeedTreeWind::kShaderVectorCount];
        for (int k = 0; k < SpeedTreeWind::kShaderVectorCount; ++k)
            table[k] = Tinctor::FastPropertyName(kWindVectorNames[k]);
        return table;
    }();
    return names[i];
}

const Tinctor::FastPropertyName& WindEnabledName()
{
    static const Tinctor::FastPropertyName name("_WindEnabled");
    return name;
}

void ComputeZeroHashes()
{
    for (int form = 0; form < 2; ++form)
    {
        ShaderPropertySheet sheet(kMemTempAlloc);
        SetupWindPropertyLayout(sheet, form == 1);
        sheet.ComputeHash();
        gZeroSheetHash[form] = sheet.GetHash();
    }
}

void CreateSpeedTreeWindManager(void*)
{
    gSpeedTreeWindManager = QORVA_NEW(SpeedTreeWindManager, kMemTerrain)();
    gPlayerLoopCallbacks.wind = SpeedTreeWindUpdate;
    ComputeZeroHashes();
}

void DestroySpeedTreeWindManager(void*)
{
    QORVA_DELETE(gSpeedTreeWindManager, kMemTerrain);
    gSpeedTreeWindManager = nullptr;
}

StartupTableRegistration gSpeedTreeWindManagerEntry(CreateSpeedTreeWindManager, DestroySpeedTreeWindManager, 1);

inline bool IsZero(const Vector3f& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
}  // namespace

SpeedTreeWindManager* GetSpeedTreeWindManager() { return gSpeedTreeWindManager; }

void SpeedTreeWindUpdate()
{
    TimeManager* time = GetTimeManagerPtr();
    if (gSpeedTreeWindManager != nullptr)
        gSpeedTreeWindManager->Update(time != nullptr ? float(time->GetCurTime()) : 0.0f);
}

SpeedTreeWindManager::~SpeedTreeWindManager()
{
    for (SpeedTreeLocalWind* local : m_LocalWinds)
        QORVA_DELETE(local, kMemTerrain);
}

SpeedTreeWindManager::Entry* SpeedTreeWindManager::FindEntry(const SpeedTreeWind& wind)
{
    for (Entry& entry : m_Winds)
        if (entry.wind == &wind)
            return &entry;
    return nullptr;
}

void SpeedTreeWindManager::RegisterWind(SpeedTreeWind& wind)
{
    if (FindEntry(wind) != nullptr)
        return;
    wind.Advance(false, m_Time);
    m_Winds.push_back(Entry{&wind, false});
}

void SpeedTreeWindManager::UnregisterWind(SpeedTreeWind& wind)
{
    for (auto at = m_Winds.begin(); at != m_Winds.end(); ++at)
        if (at->wind == &wind)
        {
            m_Winds.erase(at);
            return;
        }
}

Vector3f SpeedTreeWindManager::GetGlobalWind()
{
    if (!m_GlobalWindCached || m_GlobalWindTime != m_Time)
    {
        Vector3f sum(0, 0, 0);
        const AABB any(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        GetWindManager().ForEach([&](const WindZone& zone) {
            Vector4f wind;
            if (zone.GetMode() == 0 && zone.ComputeSpeedTreeWind(any, wind))
                sum += Vector3f(wind.x, wind.y, wind.z) * wind.w;
        });
        m_GlobalWind = sum;
        m_GlobalWindTime = m_Time;
        m_GlobalWindCached = true;
    }
    return m_GlobalWind;
}

Vector3f SpeedTreeWindManager::ZoneSum(const AABB& bounds) const
{
    Vector3f sum(0, 0, 0);
    GetWindManager().ForEach([&](const WindZone& zone) {
        Vector4f wind;
        if (zone.GetMode() == 1 && zone.ComputeSpeedTreeWind(bounds, wind))
            sum += Vector3f(wind.x, wind.y, wind.z) * wind.w;
    });
    return sum;
}

void SpeedTreeWindManager::Update(float time)
{
    const Vector3f g = GetGlobalWind();
    for (Entry& entry : m_Winds)
    {
        if (entry.used)
        {
            entry.wind->SetWindVector(g);
            entry.wind->Advance(true, time);
            entry.used = false;
        }
        else
            entry.wind->SetLastTime(time);
    }
    for (SpeedTreeLocalWind* local : m_LocalWinds)
    {
        if (local->used)
        {
            local->wind.SetWindVector(g + ZoneSum(local->bounds));
            local->wind.Advance(true, time);
            local->used = false;
        }
        else
            local->wind.SetLastTime(time);
    }
    m_Time = time;
}

SpeedTreeWind* SpeedTreeWindManager::GetWindForInstance(const AABB& bounds, SpeedTreeLocalWind*& slot, SpeedTreeWindAsset& asset)
{
    const Vector3f g = GetGlobalWind();
    Entry* entry = FindEntry(asset.GetWind());
    if (entry != nullptr && entry->wind->GetTargetStrength() == 0.0f && !entry->wind->IsInTransition() && IsZero(g))
        entry = nullptr;  // the calm shared wind is not used
    if (entry != nullptr)
        entry->used = true;
    const Vector3f z = ZoneSum(bounds);
    if (slot == nullptr && !IsZero(z))
    {
        SpeedTreeLocalWind* local = QORVA_NEW(SpeedTreeLocalWind, kMemTerrain)();
        if (entry != nullptr)
            local->wind = *entry->wind;
        else
        {
            local->wind.CopyParameters(asset.GetWind());
            local->wind.Advance(true, m_Time);
        }
        local->wind.SetWindVector(z + g);
        m_LocalWinds.insert(std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), local), local);
        slot = local;
    }
    if (slot != nullptr)
    {
        slot->bounds = bounds;
        if (slot->wind.IsInTransition())
        {
            slot->used = true;
            return &slot->wind;
        }
        const Vector3f d = g - slot->wind.GetTargetDirection() * slot->wind.GetTargetStrength();
        if (Dot(d, d) <= 1e-5f * 1e-5f)
        {
            ReleaseLocalWind(slot);
            slot = nullptr;
        }
        else
        {
            slot->used = true;
            return &slot->wind;
        }
    }
    return entry != nullptr ? entry->wind : nullptr;
}

SpeedTreeWind* SpeedTreeWindManager::UpdateWindInstance(SpeedTreeWindInstance& instance, SpeedTreeLocalWind*& slot, const AABB& bounds,
                                                        SpeedTreeWindAsset& asset)
{
    SpeedTreeWind* wind = GetWindForInstance(bounds, slot, asset);
    if (wind == nullptr)
        instance = SpeedTreeWindInstance();
    else if (instance.time != m_Time)
    {
        instance.time = m_Time;
        AddFrameIncrements(*wind, instance.clocks);
    }
    return wind;
}

void SpeedTreeWindManager::ReleaseLocalWind(SpeedTreeLocalWind* local)
{
    if (local == nullptr)
        return;
    const auto at = std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), local);
    if (at != m_LocalWinds.end() && *at == local)
        m_LocalWinds.erase(at);
    QORVA_DELETE(local, kMemTerrain);
}

void AddFrameIncrements(const SpeedTreeWind& wind, float* clocks)
{
    const float* increments = wind.GetFrameIncrements();
    for (int r = 0; r < SpeedTreeWind::kOscillationCount; ++r)
        clocks[r] += increments[r];
}

void SetupWindPropertyLayout(ShaderPropertySheet& sheet, bool billboard)
{
    sheet.Clear(true);
    sheet.ReserveProperties(billboard ? 4 : 16);
    sheet.SetFloat(WindEnabledName(), 0.0f);
    if (billboard)
        for (int i : kBillboardVectors)
            sheet.SetVector(WindVectorName(i), Vector4f(0, 0, 0, 0));
    else
        for (int i = 0; i < SpeedTreeWind::kShaderVectorCount; ++i)
            sheet.SetVector(WindVectorName(i), Vector4f(0, 0, 0, 0));
}

void SetWindShaderProperties(ShaderPropertySheet& sheet, bool billboard, const SpeedTreeWind* wind, const SpeedTreeWindInstance& instance)
{
    if (wind == nullptr)
    {
        if (sheet.GetHash() == gZeroSheetHash[billboard ? 1 : 0])
            return;
        SetupWindPropertyLayout(sheet, billboard);
        sheet.ComputeHash();
        return;
    }
    const Vector4f* table = wind->GetShaderTable();
    sheet.SetFloat(WindEnabledName(), 1.0f);
    if (billboard)
    {
        for (int i : kBillboardVectors)
            sheet.SetVector(WindVectorName(i), i == 1 ? Vector4f(0, table[1].y, table[1].z, table[1].w) : table[i]);
    }
    else
    {
        Vector4f t[SpeedTreeWind::kShaderVectorCount];
        std::copy(table, table + SpeedTreeWind::kShaderVectorCount, t);
        const float* c = instance.clocks;
        t[1].x = c[0];
        t[2].x = c[1];
        t[2].z = c[2];
        t[8].x = c[3];
        t[9].x = c[4];
        t[10].z = c[5];
        t[11].x = c[6];
        t[12].x = c[7];
        t[13].z = c[8];
        t[14].x = c[9];
        for (int i = 0; i < SpeedTreeWind::kShaderVectorCount; ++i)
            sheet.SetVector(WindVectorName(i), t[i]);
    }
    sheet.ComputeHash();
}

void CopyBillboardWindProperties(ShaderPropertySheet& destination, const ShaderPropertySheet& source)
{
    SetupWindPropertyLayout(destination, true);
    const int enabled = source.FindProperty(WindEnabledName(), kShaderPropFloat);
    if (enabled >= 0)
        destination.SetFloat(WindEnabledName(), source.GetFloat(enabled));
    for (int i : kBillboardVectors)
    {
        const int at = source.FindProperty(WindVectorName(i), kShaderPropVector);
        if (at < 0)
            continue;
        const ColorRGBAf v = source.GetVector(at);
        destination.SetVector(WindVectorName(i), Vector4f(i == 1 ? 0.0f : v.r, v.g, v.b, v.a));
    }
}
