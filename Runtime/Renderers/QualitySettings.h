#pragma once
// QualitySettings: the global manager (slot 11, class id 47) holding the game's named quality
// levels and the current one. The systems that obey a level read its fields directly; this class
// owns the list, its defaults and limits, the choice of the level, its persistence in the player
// preference "QorvaGraphicsQuality" and what is pushed to other systems when the level changes.
// Main thread only.

#include "Foundation/Strings/QorvaString.h"
#include "Math/Vector3.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferBase.h"

#include <algorithm>
#include <vector>

// One quality level. A fresh level holds the values of the built-in level "Fastest".
struct QualitySetting
{
    DECLARE_SERIALIZE(QualitySetting)

    QorvaStr name = "Fastest";
    int pixelLightCount = 0;
    int shadows = 0;
    int shadowResolution = 0;
    int shadowProjection = 1;
    int shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 2.0f;
    float shadowCascade2Split = 0.33333334f;
    Vector3f shadowCascade4Split = Vector3f(0.06666667f, 0.2f, 0.46666667f);
    int blendWeights = 1;
    int textureQuality = 1;
    int anisotropicTextures = 0;
    int antiAliasing = 0;
    int vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    float lodBias = 0.3f;
    int maximumLODLevel = 0;
    int particleRaycastBudget = 4;
    int asyncUploadTimeSlice = 2;
    int asyncUploadBufferSize = 4;

    // Brings every field into the limits of its kind (the splits, the raycast budget and the
    // upload settings are left alone).
    void CheckConsistency();
};

// The limits of single fields, as the setters and the consistency pass apply them.
int ClampShadowCascades(int cascades);   // 1, 2 or 4
int ClampBlendWeights(int weights);      // 1, 2 or 4
int ClampAntiAliasing(int samples);      // 0, 2, 4 or 8
float ClampLODBias(float bias);          // not above 0 (and NaN) gives 0

class QualitySettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager)
public:
    enum BuiltinLevel
    {
        kFastest,
        kFast,
        kSimple,
        kGood,
        kBeautiful,
        kFantastic,
        kBuiltinLevelCount
    };

    QualitySettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~QualitySettings() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // The six levels a new project has, "Fastest" to "Fantastic".
    static std::vector<QualitySetting> CreateBuiltinLevels();
    static QualitySetting GetBuiltinLevel(BuiltinLevel level);

    // Stores index clamped to the list, writes it to the preference, then applies the level.
    void SetQualityLevel(int index, bool applyExpensiveChanges);
    // Pushes level settings out: texture limits and the LOD settings, and with applyExpensive the
    // presentation when antiAliasing or vSyncCount differs from the previous level's.
    void ApplySettings(int previousIndex, bool applyExpensive);

    int GetCurrentIndex() const { return m_CurrentQuality; }
    int GetQualitySettingsCount() const { return static_cast<int>(m_QualitySettings.size()); }
    std::vector<QorvaStr> GetQualityLevelNames() const;
    const QualitySetting& GetQualityForIndex(int index) const { return m_QualitySettings[static_cast<size_t>(index)]; }
    const QualitySetting& GetCurrent() const { return m_QualitySettings[static_cast<size_t>(m_CurrentQuality)]; }
    // Replaces the list (then brings it and the index into their limits).
    void SetQualitySettings(std::vector<QualitySetting> levels);
    // The index as stored, clamped to the list, without the preference or any push (for writers of
    // game data).
    void SetStoredQualityLevel(int index) { m_CurrentQuality = index < 0 ? 0 : std::min(index, GetQualitySettingsCount() - 1); }
    void SetStrippedMaximumLODLevel(int level) { m_StrippedMaximumLODLevel = level; }
    int GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }

    // Readers of the current level.
    int GetPixelLightCount() const { return GetCurrent().pixelLightCount; }
    int GetShadows() const { return GetCurrent().shadows; }
    int GetShadowResolution() const { return GetCurrent().shadowResolution; }
    int GetShadowProjection() const { return GetCurrent().shadowProjection; }
    int GetShadowCascades() const { return GetCurrent().shadowCascades; }
    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    float GetShadowNearPlaneOffset() const { return GetCurrent().shadowNearPlaneOffset; }
    float GetShadowCascade2Split() const { return GetCurrent().shadowCascade2Split; }
    Vector3f GetShadowCascade4Split() const { return GetCurrent().shadowCascade4Split; }
    int GetBlendWeights() const { return GetCurrent().blendWeights; }
    int GetMasterTextureLimit() const { return GetCurrent().textureQuality; }
    int GetAnisotropicTextures() const { return GetCurrent().anisotropicTextures; }
    int GetAntiAliasing() const { return GetCurrent().antiAliasing; }
    int GetVSyncCount() const { return GetCurrent().vSyncCount; }
    bool GetSoftParticles() const { return GetCurrent().softParticles; }
    bool GetSoftVegetation() const { return GetCurrent().softVegetation; }
    bool GetRealtimeReflectionProbes() const { return GetCurrent().realtimeReflectionProbes; }
    bool GetBillboardsFaceCameraPosition() const { return GetCurrent().billboardsFaceCameraPosition; }
    float GetLODBias() const { return GetCurrent().lodBias; }
    int GetMaximumLODLevel() const { return GetCurrent().maximumLODLevel; }
    int GetParticleRaycastBudget() const { return GetCurrent().particleRaycastBudget; }
    int GetAsyncUploadTimeSlice() const { return GetCurrent().asyncUploadTimeSlice; }
    int GetAsyncUploadBufferSize() const { return GetCurrent().asyncUploadBufferSize; }

    // Setters of the current level, as scripts use them.
    void SetPixelLightCount(int count);
    void SetShadowProjection(int projection);
    void SetShadowResolution(int resolution);
    void SetShadowCascades(int cascades);
    void SetShadowDistance(float distance);
    void SetShadowNearPlaneOffset(float offset);
    void SetShadowCascade2Split(float split);
    void SetShadowCascade4Split(const Vector3f& splits);
    void SetSoftVegetation(bool enabled) { Current().softVegetation = enabled; }
    void SetRealtimeReflectionProbes(bool enabled) { Current().realtimeReflectionProbes = enabled; }
    void SetBillboardsFaceCameraPosition(bool enabled) { Current().billboardsFaceCameraPosition = enabled; }
    // When the value differs: stored, the list made consistent, then textures and LOD settings pushed.
    void SetMasterTextureLimit(int limit);
    void SetAnisotropicTextures(int mode);
    void SetLODBias(float bias);
    void SetMaximumLODLevel(int level);
    void SetParticleRaycastBudget(int budget);
    void SetBlendWeights(int weights);
    // When the value differs: stored, the list made consistent, then the presentation rebuilt.
    void SetVSyncCount(int count);
    void SetAntiAliasing(int samples);
    void SetAsyncUploadTimeSlice(int milliseconds);
    void SetAsyncUploadBufferSize(int megabytes);

private:
    QualitySetting& Current() { return m_QualitySettings[static_cast<size_t>(m_CurrentQuality)]; }
    void ApplyCheapSettings();
    void ApplyPresentation();
    template<class Field, class Value> void SetCheapField(Field QualitySetting::*field, Value value);
    template<class Field, class Value> void SetPresentationField(Field QualitySetting::*field, Value value);
    template<class TransferFunction> void TransferOldLevels(TransferFunction& transfer);
    template<class TransferFunction> void TransferOldDefaults(TransferFunction& transfer);

    std::vector<QualitySetting> m_QualitySettings;
    int m_StrippedMaximumLODLevel;
    int m_CurrentQuality;
};

// The manager in slot 11, or null before the global managers are loaded.
QualitySettings* GetQualitySettingsPtr();
QualitySettings& GetQualitySettings();

// What the expensive step and the LOD step reach: the screen manager re-applies its resolution
// (rebuilding the presentation), the VR device hears of it, and the LOD-group manager takes the LOD
// settings. The player's are the defaults; tests observe through their own.
struct QualitySettingsTargets
{
    void (*reapplyResolution)();
    void (*setLODSettings)(float bias, int maximumLevel);
};
// Null puts the player's back.
void SetQualitySettingsTargets(const QualitySettingsTargets* targets);

// Enters QualitySettings into the class registry.
void RegisterQualitySettingsClass();

template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    const int kSimpleEditor = 0x800;
    const int kSimpleEditorNotEditable = 0x801;
    transfer.SetVersion(2);
    transfer.Transfer(name, "name", kSimpleEditor);
    transfer.Align();
    transfer.Transfer(pixelLightCount, "pixelLightCount", kSimpleEditor);
    transfer.Transfer(shadows, "shadows", kSimpleEditor);
    transfer.Transfer(shadowResolution, "shadowResolution", kSimpleEditor);
    transfer.Transfer(shadowProjection, "shadowProjection", kSimpleEditor);
    transfer.Transfer(shadowCascades, "shadowCascades", kSimpleEditor);
    transfer.Transfer(shadowDistance, "shadowDistance", kSimpleEditor);
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset", kSimpleEditor);
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split", kSimpleEditor);
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", kSimpleEditor);
    transfer.Transfer(blendWeights, "blendWeights", kSimpleEditor);
    transfer.Transfer(textureQuality, "textureQuality", kSimpleEditor);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kSimpleEditor);
    transfer.Transfer(antiAliasing, "antiAliasing", kSimpleEditor);
    transfer.Transfer(softParticles, "softParticles", kSimpleEditor);
    transfer.Transfer(softVegetation, "softVegetation", kSimpleEditorNotEditable);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes", kSimpleEditor);
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition", kSimpleEditor);
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount", kSimpleEditor);
    transfer.Transfer(lodBias, "lodBias", kSimpleEditor);
    transfer.Transfer(maximumLODLevel, "maximumLODLevel", kSimpleEditor);
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget", kSimpleEditor);
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice", kSimpleEditor);
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize", kSimpleEditor);
    transfer.Align();
    // Levels stored before the vSync count was a number kept a "sync to vertical blank" switch;
    // a level stored without it keeps the count it had.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        bool syncToVBL = vSyncCount != 0;
        transfer.Transfer(syncToVBL, "syncToVBL");
        if (transfer.DidReadLastProperty())
            vSyncCount = syncToVBL ? 1 : 0;
    }
}

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    const int kSimpleEditor = 0x800;
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", kSimpleEditor);
    if (transfer.IsVersionSmallerOrEqual(3))
        TransferOldLevels(transfer);
    else
        transfer.Transfer(m_QualitySettings, "m_QualitySettings", kSimpleEditor);
    if (transfer.IsVersionSmallerOrEqual(4))
        TransferOldDefaults(transfer);
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

// Before the list, the six levels were fields named after them; a missing one keeps the built-in
// values, and levels stored before shadow projection was a setting used projection 0.
template<class TransferFunction>
void QualitySettings::TransferOldLevels(TransferFunction& transfer)
{
    static const char* const kNames[kBuiltinLevelCount] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    std::vector<QualitySetting> levels = CreateBuiltinLevels();
    for (int i = 0; i < kBuiltinLevelCount; ++i)
        transfer.Transfer(levels[static_cast<size_t>(i)], kNames[i]);
    if (transfer.IsVersionSmallerOrEqual(2))
        for (QualitySetting& level : levels)
            level.shadowProjection = 0;
    m_QualitySettings = std::move(levels);
}

// Stores of version 4 and older kept a default level per platform and the editor's level; the
// player takes the standalone default.
template<class TransferFunction>
void QualitySettings::TransferOldDefaults(TransferFunction& transfer)
{
    int defaultStandaloneQuality = 3;
    int defaultWebPlayerQuality = 3;
    int defaultMobileQuality = 2;
    transfer.Transfer(defaultStandaloneQuality, "m_DefaultStandaloneQuality");
    transfer.Transfer(defaultWebPlayerQuality, "m_DefaultWebPlayerQuality");
    transfer.Transfer(defaultMobileQuality, "m_DefaultMobileQuality");
    transfer.Transfer(m_CurrentQuality, "m_EditorQuality");
    m_CurrentQuality = defaultStandaloneQuality;
    if (m_QualitySettings.size() == kBuiltinLevelCount)
    {
        static const char* const kNames[kBuiltinLevelCount] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
        for (int i = 0; i < kBuiltinLevelCount; ++i)
            m_QualitySettings[static_cast<size_t>(i)].name = kNames[i];
    }
}
