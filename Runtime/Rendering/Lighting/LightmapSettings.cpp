#include "Rendering/Lighting/LightmapSettings.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Rendering/Lighting/LightProbes.h"
#include "Serialization/TransferRedirects.h"
#include "Textures/BuiltinTextures.h"
#include "Textures/Texture2D.h"

IMPLEMENT_OBJECT_CLASS(LightmapSettings, "LightmapSettings", false, false)

LightmapSettingsData::LightmapSettingsData() : lightmapsMode(1), lightmapTextures(kMemDefault), m_RefCount(1) {}

LightmapSettingsData* LightmapSettingsData::Clone() const
{
    LightmapSettingsData* copy = QORVA_NEW(LightmapSettingsData, kMemDefault)();
    copy->lightmapsMode = lightmapsMode;
    copy->lightmapTextures.assign(lightmapTextures.begin(), lightmapTextures.end());
    return copy;
}

void LightmapSettingsData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        QORVA_DELETE(this, kMemDefault);
}

LightmapSettings::LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_Data(QORVA_NEW(LightmapSettingsData, kMemDefault)()), m_Lightmaps(kMemDynamicArray),
      m_RuntimeCPUUsage(25)
{
}

LightmapSettings::~LightmapSettings()
{
    if (m_Data != nullptr)
        m_Data->Release();
}

void LightmapSettings::Reset()
{
    Super::Reset();
    m_RuntimeCPUUsage = 25;
    m_GISettings = GISettings();
}

void LightmapSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A stored mode outside 0..2 (a damaged or foreign file) reads as the default mode.
    if (GetLightmapsMode() < 0 || GetLightmapsMode() > kMaxLightmapsMode)
        SetLightmapsMode(1);
    Rebuild();
}

LightmapSettingsData& LightmapSettings::GetSharedData()
{
    if (m_Data == nullptr)
        m_Data = QORVA_NEW(LightmapSettingsData, kMemDefault)();
    return *m_Data;
}

LightmapSettingsData* LightmapSettings::AcquireSharedData()
{
    LightmapSettingsData& data = GetSharedData();
    data.AddRef();
    return &data;
}

void LightmapSettings::UnshareData()
{
    if (m_Data == nullptr || m_Data->GetRefCount() == 1)
        return;
    LightmapSettingsData* copy = m_Data->Clone();
    m_Data->Release();
    m_Data = copy;
}

void LightmapSettings::Rebuild()
{
    UnshareData();
    LightmapSettingsData& data = GetSharedData();
    data.lightmapTextures.clear();
    for (const LightmapData& entry : m_Lightmaps)
    {
        const Texture2D* lightmap = entry.m_Lightmap;
        const Texture2D* indirect = entry.m_IndirectLightmap;
        data.lightmapTextures.push_back(std::make_pair(lightmap != nullptr ? lightmap->GetTextureID() : GetBlackTextureID(),
                                                       indirect != nullptr ? indirect->GetTextureID() : GetBlackTextureID()));
    }
}

void LightmapSettings::SetLightmaps(const LightmapData* lightmaps, size_t count)
{
    m_Lightmaps.assign(lightmaps, lightmaps + count);
    Rebuild();
}

LightProbes* LightmapSettings::GetLightProbes() const { return m_LightProbes; }
void LightmapSettings::SetLightProbes(LightProbes* probes) { m_LightProbes = probes; }

void LightmapSettings::SetLightmapsMode(int mode)
{
    UnshareData();
    GetSharedData().lightmapsMode = mode;
}

LightmapSettings* GetLightmapSettingsPtr() { return dynamic_cast<LightmapSettings*>(GetManagerFromContext(kLightmapSettings)); }

namespace
{
void RegisterLightmapSettingsEntry()
{
    LightmapSettings::RegisterClassA();
    RegisterTransferRedirects<LightmapSettings>();
}
}  // namespace

void RegisterLightmapSettingsClass()
{
    RegisterInitializeClassCallback(kClassIDLightmapSettings, RegisterLightmapSettingsEntry, nullptr, nullptr, nullptr);
}
