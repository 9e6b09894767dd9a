// The internal calls of QorvaEngine.Advertisements. The ad functions are inert here (no ad network
// on this platform). The settings calls read and write the QorvaAdsSettings manager; a game without
// one answers a new settings object's values and its setters change nothing.

#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Web/Ads/QorvaAdsSettings.h"
#include "QorvaAdsInternalModuleBindings.gen.h"
#include "QorvaAdsManagerModuleBindings.gen.h"

namespace
{
const AdsSettingsValues& Current()
{
    static const AdsSettingsValues kDefaults;
    const QorvaAdsSettings* settings = GetAdsSettings();
    return settings != nullptr ? settings->Values() : kDefaults;
}

template<class Write>
void Change(Write write)
{
    if (QorvaAdsSettings* settings = GetAdsSettings())
        write(settings->Values());
}
}  // namespace

extern "C" {
void QorvaAdsInternal_RegisterNative() {}
void QorvaAdsInternal_Init(MonoString*, uint8_t, MonoString*) {}
uint8_t QorvaAdsInternal_Show(MonoString*, MonoString*) { return 0; }
uint8_t QorvaAdsInternal_CanShowAds(MonoString*) { return 0; }
void QorvaAdsInternal_SetLogLevel(int32_t) {}
void QorvaAdsInternal_SetCampaignDataURL(MonoString*) {}

uint8_t QorvaAdsManager_get_enabled() { return Current().enabled ? 1 : 0; }
void QorvaAdsManager_set_enabled(uint8_t value) { Change([=](AdsSettingsValues& v) { v.enabled = value != 0; }); }
uint8_t QorvaAdsManager_IsPlatformEnabled(int32_t platform) { return Current().IsPlatformEnabled(platform) ? 1 : 0; }
void QorvaAdsManager_SetPlatformEnabled(int32_t platform, uint8_t value)
{
    Change([=](AdsSettingsValues& v) { v.SetPlatformEnabled(platform, value != 0); });
}
uint8_t QorvaAdsManager_get_initializeOnStartup() { return Current().initializeOnStartup ? 1 : 0; }
void QorvaAdsManager_set_initializeOnStartup(uint8_t value) { Change([=](AdsSettingsValues& v) { v.initializeOnStartup = value != 0; }); }
uint8_t QorvaAdsManager_get_testMode() { return Current().testMode ? 1 : 0; }
void QorvaAdsManager_set_testMode(uint8_t value) { Change([=](AdsSettingsValues& v) { v.testMode = value != 0; }); }
MonoString* QorvaAdsManager_GetGameId(int32_t platform)
{
    const QorvaStr id = Current().GetGameId(platform);
    return scripting_string_new_len(id.c_str(), uint32_t(id.size()));
}
void QorvaAdsManager_SetGameId(int32_t platform, MonoString* gameId)
{
    const QorvaStr text = scripting_cpp_string_for(gameId);
    // Without settings the unsupported-platform error is still reported, as a new object would.
    if (QorvaAdsSettings* settings = GetAdsSettings())
        settings->Values().SetGameId(platform, text);
    else if (platform != kAdsPlatformIos && platform != kAdsPlatformAndroid)
        AdsSettingsValues().SetGameId(platform, text);
}
}

size_t RegisterQorvaAdsBindings()
{
    size_t count = RegisterBindingGroup(kQorvaAdsInternalBindingNames, kQorvaAdsInternalBindingFunctions);
    count += RegisterBindingGroup(kQorvaAdsManagerBindingNames, kQorvaAdsManagerBindingFunctions);
    return count;
}
