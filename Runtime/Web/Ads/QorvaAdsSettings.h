#pragma once
// QorvaAdsSettings (class id 292, manager slot 17): the game's advertising settings as the project
// stored them. The player only keeps and serves these values; the ad functions themselves are inert
// on this platform.

#include "Objects/BaseClasses/GameManager.h"
#include "Serialization/TransferBase.h"

#include <cstdint>

// The runtime platforms that have a game id.
enum
{
    kAdsPlatformIos = 8,
    kAdsPlatformAndroid = 11
};

// The values of a new settings object; the bindings answer these when the game has no settings.
struct AdsSettingsValues
{
    bool enabled = false;
    bool initializeOnStartup = true;
    bool testMode = false;
    uint32_t enabledPlatforms = 0xFFFFFFFFu;
    QorvaStr iosGameId;
    QorvaStr androidGameId;

    // Bit (platform modulo 32) of the platform mask.
    bool IsPlatformEnabled(int platform) const { return ((enabledPlatforms >> (uint32_t(platform) & 31u)) & 1u) != 0; }
    // Only iOS and Android have a bit that can change; other platforms are ignored.
    void SetPlatformEnabled(int platform, bool value);
    // The platform's game id; any other platform logs an error and answers "".
    QorvaStr GetGameId(int platform) const;
    // Stores the platform's game id; any other platform logs an error and stores nothing.
    void SetGameId(int platform, const QorvaStr& gameId);
};

class QorvaAdsSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(QorvaAdsSettings, GlobalGameManager)
public:
    QorvaAdsSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    AdsSettingsValues& Values() { return m_Values; }
    const AdsSettingsValues& Values() const { return m_Values; }

private:
    AdsSettingsValues m_Values;
};

template<class TransferFunction>
void QorvaAdsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Values.enabled, "m_Enabled");
    transfer.Transfer(m_Values.initializeOnStartup, "m_InitializeOnStartup");
    transfer.Transfer(m_Values.testMode, "m_TestMode");
    transfer.Align();
    transfer.Transfer(m_Values.enabledPlatforms, "m_EnabledPlatforms");
    transfer.Transfer(m_Values.iosGameId, "m_IosGameId");
    transfer.Align();
    transfer.Transfer(m_Values.androidGameId, "m_AndroidGameId");
    transfer.Align();
}

// The manager of slot 17, or null.
QorvaAdsSettings* GetAdsSettings();
void RegisterQorvaAdsClasses();
// The ads tables (QorvaAdsInternal, then QorvaAdsManager); returns the number registered.
size_t RegisterQorvaAdsBindings();
