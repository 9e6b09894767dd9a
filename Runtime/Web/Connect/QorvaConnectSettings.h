#pragma once
// QorvaConnectSettings (class id 310, manager slot 22): the game's connected-services settings
// (test mode and URLs, crash reporting, purchasing and analytics flags), and the owner of the
// services' run-time objects: the session tracker, the analytics client and the cached cloud
// user id. Its constructor joins the engine-wide lists through which sessions start and end.

#include "Objects/BaseClasses/GameManager.h"
#include "Serialization/TransferBase.h"
#include "Web/Connect/CloudServiceClient.h"
#include "Web/Connect/PlayerSessionTracker.h"

#include <vector>

class ExceptionReporter;
class QorvaConnectSettings;

class ConnectSubSettings
{
public:
    virtual ~ConnectSubSettings() {}
    virtual void Attach(QorvaConnectSettings* owner) { m_Owner = owner; }
    virtual void Reset() {}
    virtual void Detach() {}
    QorvaConnectSettings* GetOwner() const { return m_Owner; }

protected:
    QorvaConnectSettings* m_Owner = nullptr;
};

class CrashReportingSettings : public ConnectSubSettings
{
public:
    DECLARE_SERIALIZE(CrashReportingSettings)
    ~CrashReportingSettings() override;
    // Listens to the sessions: a started session with crash reporting on and a cloud project id
    // makes the exception reporter, a pause flushes it, a stop deletes it.
    void Attach(QorvaConnectSettings* owner) override;
    void Reset() override { m_Enabled = false; }
    void Detach() override;
    void OnSessionStateChanged(unsigned state);
    ExceptionReporter* GetReporter() const { return m_Reporter; }
    QorvaStr m_EventUrl;
    bool m_Enabled = false;

private:
    static void OnSessionCallback(const void* self, unsigned state, uint64_t sessionId, uint64_t elapsedMs);
    ExceptionReporter* m_Reporter = nullptr;
    bool m_Listening = false;
};

class QorvaPurchasingSettings : public ConnectSubSettings
{
public:
    DECLARE_SERIALIZE(QorvaPurchasingSettings)
    void Reset() override { m_Enabled = m_TestMode = false; }
    bool m_Enabled = false;
    bool m_TestMode = false;
};

class QorvaAnalyticsSettings : public ConnectSubSettings
{
public:
    DECLARE_SERIALIZE(QorvaAnalyticsSettings)
    void Reset() override
    {
        m_Enabled = false;
        m_InitializeOnStartup = true;
        m_TestMode = false;
    }
    bool m_Enabled = false;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    QorvaStr m_TestEventUrl;
    QorvaStr m_TestConfigUrl;
};

class QorvaConnectSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(QorvaConnectSettings, GlobalGameManager)
public:
    QorvaConnectSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~QorvaConnectSettings() override;
    void Reset() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool value) { m_Enabled = value; }
    bool GetTestMode() const { return m_TestMode; }
    void SetTestMode(bool value) { m_TestMode = value; }
    const QorvaStr& GetTestEventUrl() const { return m_TestEventUrl; }
    void SetTestEventUrl(const QorvaStr& url) { m_TestEventUrl = url; }
    const QorvaStr& GetTestConfigUrl() const { return m_TestConfigUrl; }
    void SetTestConfigUrl(const QorvaStr& url) { m_TestConfigUrl = url; }

    CrashReportingSettings& GetCrashReportingSettings() { return m_CrashReportingSettings; }
    QorvaPurchasingSettings& GetPurchasingSettings() { return m_PurchasingSettings; }
    QorvaAnalyticsSettings& GetAnalyticsSettings() { return m_AnalyticsSettings; }
    PlayerSessionTracker& GetSessionTracker() { return m_SessionTracker; }
    AnalyticsClient& GetAnalyticsClient() { return m_AnalyticsClient; }

    // The installation's user id: the stored preference, else one found in an older values
    // file, else a new GUID; stored once found or made.
    QorvaStr GetCloudUserId();
    // The id an older analytics "values" file holds after "\"userid\":\"", or empty.
    static QorvaStr ReadLegacyAnalyticsUserId(const QorvaStr& persistentDataPath, const QorvaStr& cloudProjectId);

private:
    bool m_Enabled = false;
    bool m_TestMode = false;
    QorvaStr m_TestEventUrl;
    QorvaStr m_TestConfigUrl;
    CrashReportingSettings m_CrashReportingSettings;
    QorvaPurchasingSettings m_PurchasingSettings;
    QorvaAnalyticsSettings m_AnalyticsSettings;
    PlayerSessionTracker m_SessionTracker;
    AnalyticsClient m_AnalyticsClient;
    std::vector<ConnectSubSettings*> m_SubSettings;
    QorvaStr m_CloudUserId;
};

template<class TransferFunction>
void CrashReportingSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_EventUrl);
    TRANSFER(m_Enabled);
    transfer.Align();
}

template<class TransferFunction>
void QorvaPurchasingSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Enabled);
    TRANSFER(m_TestMode);
    transfer.Align();
}

template<class TransferFunction>
void QorvaAnalyticsSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Enabled);
    TRANSFER(m_InitializeOnStartup);
    TRANSFER(m_TestMode);
    transfer.Align();
    TRANSFER(m_TestEventUrl);
    TRANSFER(m_TestConfigUrl);
    transfer.Align();
}

template<class TransferFunction>
void QorvaConnectSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Enabled);
    TRANSFER(m_TestMode);
    transfer.Align();
    TRANSFER(m_TestEventUrl);
    TRANSFER(m_TestConfigUrl);
    transfer.Align();
    transfer.Transfer(m_CrashReportingSettings, "CrashReportingSettings");
    transfer.Transfer(m_PurchasingSettings, "QorvaPurchasingSettings");
    transfer.Transfer(m_AnalyticsSettings, "QorvaAnalyticsSettings");
}

// The manager of slot 22, or null.
QorvaConnectSettings* GetConnectSettings();
void RegisterQorvaConnectClasses();
// The four settings tables; returns the number of bindings registered.
size_t RegisterQorvaConnectBindings();
