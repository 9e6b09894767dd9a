/*
 * Holds the advertising settings manager and hooks it into the engine's module system. A static
 * record stores two callbacks during static initialization; when they are run, one registers the
 * settings class and the other the script bindings. The value methods accept only the iOS and
 * Android platform numbers for changes and for game ids.
 */
#include "Web/Ads/QorvaAdsSettings.h"

#include "Foundation/Log/Log.h"
#include "Objects/Modules/ModuleManager.h"
#include "Serialization/TransferRedirects.h"

IMPLEMENT_OBJECT_CLASS(QorvaAdsSettings, "QorvaAdsSettings", false, false)

namespace
{
void RegisterSettingsClass()
{
    // Handed over as a callback by RegisterQorvaAdsClasses, so the class and its transfer
    // redirects are registered together.
    QorvaAdsSettings::RegisterClassA();
    RegisterTransferRedirects<QorvaAdsSettings>();
}

void RegisterAdsModuleClasses(ClassRegistrationContext&) { RegisterQorvaAdsClasses(); }

void RegisterAdsModuleBindings() { RegisterQorvaAdsBindings(); }

struct QorvaAdsModuleRecord
{
    QorvaAdsModuleRecord()
    {
        // Value-initialized, so callbacks not set here stay null.
        ModuleCallbacks callbacks{};
        callbacks.registerClasses = RegisterAdsModuleClasses;
        callbacks.registerICalls = RegisterAdsModuleBindings;
        SetModuleCallbacks(kModuleQorvaAds, callbacks);
    }
} gQorvaAdsModuleRecord;
}  // namespace

void AdsSettingsValues::SetPlatformEnabled(int platform, bool value)
{
    if (platform != kAdsPlatformIos && platform != kAdsPlatformAndroid)
        return;
    // iOS (8) is bit 0x100 and Android (11) is 0x800; turning iOS off in a full mask leaves
    // 0xFFFFFEFF. The check above also keeps the shift below 32.
    const uint32_t bit = 1u << uint32_t(platform);
    enabledPlatforms = value ? (enabledPlatforms | bit) : (enabledPlatforms & ~bit);
}

QorvaStr AdsSettingsValues::GetGameId(int platform) const
{
    if (platform == kAdsPlatformIos)
        return iosGameId;
    if (platform == kAdsPlatformAndroid)
        return androidGameId;
    ErrorString("Error: Trying to get gameId on unsupported platform");
    return QorvaStr();
}

void AdsSettingsValues::SetGameId(int platform, const QorvaStr& gameId)
{
    if (platform == kAdsPlatformIos)
        iosGameId = gameId;
    else if (platform == kAdsPlatformAndroid)
        androidGameId = gameId;
    else
        ErrorString("Error: Trying to set gameId on unsupported platform");
}

QorvaAdsSettings::QorvaAdsSettings(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

void QorvaAdsSettings::Reset()
{
    Super::Reset();
    // Assigning a new object restores the defaults declared in the struct and empties both game
    // ids.
    m_Values = AdsSettingsValues();
}

// The cast is unchecked and relies on this slot holding no other manager type.
QorvaAdsSettings* GetAdsSettings() { return static_cast<QorvaAdsSettings*>(GetManagerFromContext(kQorvaAdsSettings)); }

void RegisterQorvaAdsClasses()
{
    RegisterInitializeClassCallback(kClassIDQorvaAdsSettings, RegisterSettingsClass, nullptr, nullptr, nullptr);
}
