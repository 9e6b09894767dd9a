/*
 * Keeps the list of quality levels within its limits and pushes the current level's settings to
 * textures, the LOD manager and the screen. Loading repairs the list, lets the stored preference
 * override the loaded index, then pushes the cheap settings. A later change of level goes through
 * SetQualityLevel, which also saves the index and can re-apply the resolution. Single-field
 * setters edit the current level in place, and only some of them push. Everything here relies on a
 * list that isn't empty and an index inside it, which CheckConsistency establishes.
 */
#include "Renderers/QualitySettings.h"

#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Renderers/LODGroupManager.h"
#include "Serialization/TransferRedirects.h"
#include "Textures/Texture.h"
#include "Renderers/PlayerPrefsStore.h"
#include "Input/ScreenManager.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(QualitySettings, "QualitySettings", false, false)

namespace
{
// AwakeFromLoad reads and SetQualityLevel writes under this one key; under a changed key, choices
// stored earlier would no longer be found.
const char kQualityPreference[] = "QorvaGraphicsQuality";

void ReapplyPlayerResolution()
{
    if (ScreenManager* screen = GetScreenManager())
        screen->ReapplyResolution();
    // A VR device would rebuild its presentation here too; the player has none (GetIVRDevice is null).
}

// The LOD group manager reads the level's LOD bias and maximum LOD level.
void SetManagerLODSettings(float bias, int maximumLevel)
{
    if (LODGroupManager* manager = GetLODGroupManagerPtr())
    {
        manager->SetLODBias(bias);
        manager->SetMaximumLODLevel(maximumLevel);
    }
}

const QualitySettingsTargets kPlayerTargets = {ReapplyPlayerResolution, SetManagerLODSettings};
// Never null, so the push sites call through it without a test. It holds an address only, so a
// replacement must stay alive until another is set.
const QualitySettingsTargets* gTargets = &kPlayerTargets;

// The upper limit wins when low is above high: with an empty list the index limits would be 0 and
// -1 and the result -1. That's why CheckConsistency fills the list before it clamps the index.
int ClampInt(int value, int low, int high) { return std::min(std::max(value, low), high); }
float ClampFloat(float value, float low, float high) { return std::min(std::max(value, low), high); }
float NotNegative(float value) { return value < 0.0f ? 0.0f : value; }
}  // namespace

void SetQualitySettingsTargets(const QualitySettingsTargets* targets) { gTargets = targets != nullptr ? targets : &kPlayerTargets; }

int ClampShadowCascades(int cascades)
{
    if (cascades < 1)
        return 1;
    if (cascades > 4)
        return 4;
    // Counts outside the permitted set round down, so 3 becomes 2.
    return cascades == 3 ? 2 : cascades;
}

int ClampBlendWeights(int weights) { return ClampShadowCascades(weights); }

// Rounds down to the nearest permitted count: 1 gives 0, 3 gives 2, 6 gives 4 and 16 gives 8.
int ClampAntiAliasing(int samples)
{
    if (samples < 2)
        return 0;
    if (samples < 4)
        return 2;
    if (samples < 8)
        return 4;
    return 8;
}

// Written as a test for above 0 because a NaN fails every comparison and so falls to the 0 branch.
float ClampLODBias(float bias) { return bias > 0.0f ? bias : 0.0f; }

// Each limit maps its own results to themselves, so the pass can be repeated on a level already
// checked without changing it.
void QualitySetting::CheckConsistency()
{
    pixelLightCount = std::max(pixelLightCount, 0);
    shadows = ClampInt(shadows, 0, 2);
    shadowResolution = ClampInt(shadowResolution, 0, 3);
    shadowProjection = ClampInt(shadowProjection, 0, 1);
    shadowCascades = ClampShadowCascades(shadowCascades);
    antiAliasing = ClampAntiAliasing(antiAliasing);
    shadowDistance = NotNegative(shadowDistance);
    shadowNearPlaneOffset = NotNegative(shadowNearPlaneOffset);
    blendWeights = ClampBlendWeights(blendWeights);
    textureQuality = ClampInt(textureQuality, 0, 10);
    anisotropicTextures = ClampInt(anisotropicTextures, 0, 2);
    vSyncCount = ClampInt(vSyncCount, 0, 2);
    lodBias = ClampLODBias(lodBias);
    maximumLODLevel = ClampInt(maximumLODLevel, 0, 7);
}

// The list starts empty, so GetCurrent and the setters have no level to refer to until Reset,
// SetQualitySettings or the load has filled it.
QualitySettings::QualitySettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_StrippedMaximumLODLevel(0), m_CurrentQuality(0)
{
}

QualitySettings::~QualitySettings() {}

std::vector<QualitySetting> QualitySettings::CreateBuiltinLevels()
{
    struct Row
    {
        const char* name;
        int pixelLights, shadows, shadowResolution, cascades;
        float shadowDistance;
        int blendWeights, textureQuality, aniso, antiAliasing;
        bool softParticles, softVegetation, realtimeProbes, billboardsFaceCamera;
        int vSync;
        float lodBias;
        int raycastBudget;
    };
    // Rows stand in the order of BuiltinLevel, because GetBuiltinLevel uses the enum value as the
    // index. Values are positional and must follow the fields of Row.
    static const Row kRows[kBuiltinLevelCount] = {
        {"Fastest", 0, 0, 0, 1, 15.0f, 1, 1, 0, 0, false, false, false, false, 0, 0.3f, 4},
        {"Fast", 0, 0, 0, 1, 20.0f, 2, 0, 0, 0, false, false, false, false, 0, 0.4f, 16},
        {"Simple", 1, 1, 0, 1, 20.0f, 2, 0, 1, 0, false, false, false, false, 1, 0.7f, 64},
        {"Good", 2, 2, 1, 2, 40.0f, 2, 0, 1, 0, false, true, true, true, 1, 1.0f, 256},
        {"Beautiful", 3, 2, 2, 2, 70.0f, 4, 0, 2, 2, true, true, true, true, 1, 1.5f, 1024},
        {"Fantastic", 4, 2, 2, 4, 150.0f, 4, 0, 2, 2, true, true, true, true, 1, 2.0f, 4096},
    };
    // Fields without a column in the table keep the initial values of QualitySetting, for example
    // shadowProjection 1 and maximumLODLevel 0 in all six levels.
    std::vector<QualitySetting> levels(kBuiltinLevelCount);
    for (int i = 0; i < kBuiltinLevelCount; ++i)
    {
        const Row& row = kRows[i];
        QualitySetting& level = levels[static_cast<size_t>(i)];
        level.name = row.name;
        level.pixelLightCount = row.pixelLights;
        level.shadows = row.shadows;
        level.shadowResolution = row.shadowResolution;
        level.shadowCascades = row.cascades;
        level.shadowDistance = row.shadowDistance;
        level.blendWeights = row.blendWeights;
        level.textureQuality = row.textureQuality;
        level.anisotropicTextures = row.aniso;
        level.antiAliasing = row.antiAliasing;
        level.softParticles = row.softParticles;
        level.softVegetation = row.softVegetation;
        level.realtimeReflectionProbes = row.realtimeProbes;
        level.billboardsFaceCameraPosition = row.billboardsFaceCamera;
        level.vSyncCount = row.vSync;
        level.lodBias = row.lodBias;
        level.particleRaycastBudget = row.raycastBudget;
    }
    return levels;
}

QualitySetting QualitySettings::GetBuiltinLevel(BuiltinLevel level)
{
    // Builds the whole list and copies one entry out, so level must be below kBuiltinLevelCount.
    return CreateBuiltinLevels()[static_cast<size_t>(level)];
}

void QualitySettings::Reset()
{
    Super::Reset();
    m_QualitySettings = CreateBuiltinLevels();
    m_CurrentQuality = kFantastic;
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    // An empty list gets a single "Good" level. An index of 5 then becomes 0 below, as the count
    // is 1.
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(GetBuiltinLevel(kGood));
    for (QualitySetting& level : m_QualitySettings)
        level.CheckConsistency();
    m_CurrentQuality = ClampInt(m_CurrentQuality, 0, GetQualitySettingsCount() - 1);
}

void QualitySettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The loader does not check what it read: an empty list or values outside their limits are
    // repaired here, before any level is used.
    CheckConsistency();
    // The loaded index is only the default; a stored preference takes precedence. It's clamped
    // again because the list may be shorter than the preference expects: a stored 5 with three
    // levels gives 2. The clamped value isn't written back.
    const int stored = PlayerPrefsStore::GetInt(kQualityPreference, m_CurrentQuality);
    m_CurrentQuality = ClampInt(stored, 0, GetQualitySettingsCount() - 1);
    ApplyCheapSettings();
}

void QualitySettings::SetQualitySettings(std::vector<QualitySetting> levels)
{
    // Nothing is pushed and the preference isn't touched; a caller that wants the new list to take
    // effect calls ApplySettings or SetQualityLevel afterwards.
    m_QualitySettings = std::move(levels);
    CheckConsistency();
}

std::vector<QorvaStr> QualitySettings::GetQualityLevelNames() const
{
    std::vector<QorvaStr> names;
    names.reserve(m_QualitySettings.size());
    for (const QualitySetting& level : m_QualitySettings)
        names.push_back(level.name);
    return names;
}

void QualitySettings::SetQualityLevel(int index, bool applyExpensiveChanges)
{
    // Taken before the index is overwritten, since ApplySettings compares the old level with the
    // new one.
    const int previous = m_CurrentQuality;
    m_CurrentQuality = ClampInt(index, 0, GetQualitySettingsCount() - 1);
    // Stores the clamped index, so asking for 9 with six levels writes 5. The result is ignored:
    // without a store the level still changes, but nothing is kept.
    PlayerPrefsStore::SetInt(kQualityPreference, m_CurrentQuality);
    ApplySettings(previous, applyExpensiveChanges);
}

void QualitySettings::ApplyCheapSettings()
{
    const QualitySetting& level = GetCurrent();
    Texture::SetAnisoLimit(level.anisotropicTextures);
    Texture::SetMasterTextureLimit(level.textureQuality, true);
    // While the world plays, the stripped level is a lower bound: a level's 0 with a stripped 2
    // pushes 2, otherwise 0. Only the pushed value is raised, so GetMaximumLODLevel still returns
    // 0.
    const int maximumLOD =
        IsWorldPlaying() ? std::max(level.maximumLODLevel, m_StrippedMaximumLODLevel) : level.maximumLODLevel;
    gTargets->setLODSettings(level.lodBias, maximumLOD);
}

void QualitySettings::ApplyPresentation() { gTargets->reapplyResolution(); }

void QualitySettings::ApplySettings(int previousIndex, bool applyExpensive)
{
    ApplyCheapSettings();
    if (!applyExpensive)
        return;
    const QualitySetting& level = GetCurrent();
    const int last = GetQualitySettingsCount() - 1;
    // The index comes from the caller and may not fit the list, so it's clamped before use.
    const QualitySetting& previous = m_QualitySettings[static_cast<size_t>(ClampInt(previousIndex, 0, last))];
    // Among the built-in levels, "Good" to "Beautiful" re-applies because antiAliasing goes from 0
    // to 2, while "Beautiful" to "Fantastic" doesn't, as both have antiAliasing 2 and vSyncCount
    // 1. Choosing the current level again finds no difference either.
    if (level.antiAliasing != previous.antiAliasing || level.vSyncCount != previous.vSyncCount)
        ApplyPresentation();
}

template<class Field, class Value>
void QualitySettings::SetCheapField(Field QualitySetting::*field, Value value)
{
    // Compares with the value as given, before any limit. With textureQuality at 10, asking for 12
    // passes this test, is brought back to 10 and is pushed again.
    if (Current().*field == static_cast<Field>(value))
        return;
    Current().*field = static_cast<Field>(value);
    // Must run between the store and the push, so that the other systems receive the limited
    // value. It covers the whole list, not just this field.
    CheckConsistency();
    ApplyCheapSettings();
}

template<class Field, class Value>
void QualitySettings::SetPresentationField(Field QualitySetting::*field, Value value)
{
    if (Current().*field == static_cast<Field>(value))
        return;
    Current().*field = static_cast<Field>(value);
    // The re-apply call carries no value, so the limited one has to be in the level before it
    // starts.
    CheckConsistency();
    ApplyPresentation();
}

// Stored as given; a negative count works as 0 (no automatic pixel lights) and the next consistency
// check makes it 0.
void QualitySettings::SetPixelLightCount(int count) { Current().pixelLightCount = count; }
// This setter and the shadow setters after it limit their own field and push nothing; a system
// sees the change when it next reads the current level.
void QualitySettings::SetShadowProjection(int projection) { Current().shadowProjection = ClampInt(projection, 0, 1); }
void QualitySettings::SetShadowResolution(int resolution) { Current().shadowResolution = ClampInt(resolution, 0, 3); }
void QualitySettings::SetShadowCascades(int cascades) { Current().shadowCascades = ClampShadowCascades(cascades); }
void QualitySettings::SetShadowDistance(float distance) { Current().shadowDistance = NotNegative(distance); }
void QualitySettings::SetShadowNearPlaneOffset(float offset) { Current().shadowNearPlaneOffset = NotNegative(offset); }
// CheckConsistency skips the splits, so the range 0 to 1 is enforced only by the two split
// setters.
void QualitySettings::SetShadowCascade2Split(float split) { Current().shadowCascade2Split = ClampFloat(split, 0.0f, 1.0f); }
void QualitySettings::SetShadowCascade4Split(const Vector3f& splits)
{
    // Each component is limited separately; their order relative to each other isn't checked.
    Current().shadowCascade4Split =
        Vector3f(ClampFloat(splits.x, 0.0f, 1.0f), ClampFloat(splits.y, 0.0f, 1.0f), ClampFloat(splits.z, 0.0f, 1.0f));
}
void QualitySettings::SetMasterTextureLimit(int limit) { SetCheapField(&QualitySetting::textureQuality, limit); }
void QualitySettings::SetAnisotropicTextures(int mode) { SetCheapField(&QualitySetting::anisotropicTextures, mode); }
void QualitySettings::SetLODBias(float bias) { SetCheapField(&QualitySetting::lodBias, bias); }
void QualitySettings::SetMaximumLODLevel(int level) { SetCheapField(&QualitySetting::maximumLODLevel, level); }
void QualitySettings::SetParticleRaycastBudget(int budget) { SetCheapField(&QualitySetting::particleRaycastBudget, budget); }
// A request for 3 is stored as 2 by the consistency pass. The push that follows carries neither
// blend weights nor the raycast budget; it repeats the texture and LOD settings.
void QualitySettings::SetBlendWeights(int weights) { SetCheapField(&QualitySetting::blendWeights, weights); }
void QualitySettings::SetVSyncCount(int count) { SetPresentationField(&QualitySetting::vSyncCount, count); }
void QualitySettings::SetAntiAliasing(int samples) { SetPresentationField(&QualitySetting::antiAliasing, samples); }
// The limits of the two upload settings apply to values set here; loaded ones keep what the data
// held.
void QualitySettings::SetAsyncUploadTimeSlice(int milliseconds) { Current().asyncUploadTimeSlice = ClampInt(milliseconds, 1, 33); }
void QualitySettings::SetAsyncUploadBufferSize(int megabytes) { Current().asyncUploadBufferSize = ClampInt(megabytes, 2, 512); }

QualitySettings* GetQualitySettingsPtr() { return static_cast<QualitySettings*>(GetManagerFromContext(kQualitySettings)); }
// Dereferences without a test, so it may be used only once the manager exists; earlier callers
// need the pointer form and a null check.
QualitySettings& GetQualitySettings() { return *GetQualitySettingsPtr(); }

namespace
{
void RegisterQualitySettingsType()
{
    QualitySettings::RegisterClassA();
    RegisterTransferRedirects<QualitySettings>();
}
}  // namespace

void RegisterQualitySettingsClass()
{
    // Hands over the function for the registry to call instead of registering the type at once.
    RegisterInitializeClassCallback(kClassIDQualitySettings, RegisterQualitySettingsType, nullptr, nullptr, nullptr);
}
