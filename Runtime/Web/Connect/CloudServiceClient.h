#pragma once
// The client of one connected service for the current play session: it follows the session
// states, fetches and applies the remote configuration, heads every upload with the common
// header, drives the service's handler, sends the standard events and keeps a few values across
// runs. AnalyticsClient is the analytics service's client.

#include "Web/Cloud/CloudServiceHandler.h"
#include "Web/Connect/CloudServiceValues.h"
#include "Web/Connect/ConnectRemoteConfig.h"
#include "Web/Connect/DeviceInfo.h"

#include <rapidjson/document.h>

#include <atomic>
#include <mutex>
#include <vector>

class CloudEventEnvelope;
class QorvaConnectSettings;

enum CloudServiceClientState
{
    kCloudClientNone = 0,
    kCloudClientInitialized = 1,
    kCloudClientConfigRequested = 2,
    kCloudClientRunning = 3,
    kCloudClientPaused = 4,
    kCloudClientStopped = 5
};

// The members that head every upload.
struct EventCommonHeader
{
    QorvaStr appid, userid, sdkVer, localProjectId, deviceId;
    uint64_t sessionid = 0;
    bool debugDevice = false;
    QorvaStr ToJson() const;
};

class CloudServiceClient : public CloudServiceListener
{
public:
    CloudServiceClient(const char* serviceName, CloudServiceValues& values);
    ~CloudServiceClient() override;

    void OnFileDownloaded(const QorvaStr& fileName, const QorvaStr& etag, bool changed, int32_t responseCode) override;
    void OnFileRead(const QorvaStr& fileName, const QorvaStr& text, bool success) override;
    virtual CloudServiceHandler* CreateHandler() = 0;
    virtual void Initialize();
    virtual void RequestConfig();
    virtual void Run();
    virtual void PauseAndSave();
    virtual void Pause();
    virtual void Stop();
    virtual void SendRunningEvent();

    void OnSessionStateChanged(unsigned state, uint64_t sessionId, uint64_t elapsedMs);
    // Stamps "ts", serializes for the protocol version and hands the event to the handler, or
    // keeps it until the client runs.
    bool PostEvent(CloudEventEnvelope& envelope, bool immediate);
    // The test URLs of the connect settings in test mode, then the game's cloud project id.
    virtual bool InitializeFromSettings();
    bool SetAppId(const QorvaStr& id);
    bool Advance();
    bool RequestPause();
    bool RequestStop();
    void ApplyConfig();
    void FetchRemoteConfig();
    void ReadCachedConfig();
    void CheckDeviceInfo();
    void LoadValues();
    void SaveValues();
    CloudUploadConfig BuildUploadConfig() const;

    CloudServiceClientState GetState() const { return CloudServiceClientState(m_State.load()); }
    int32_t GetProtocolVersion() const { return m_ProtocolVersion; }
    CloudServiceHandler* GetHandler() const { return m_Handler; }
    const ConnectRemoteConfig& GetRemoteConfig() const { return m_RemoteConfig; }
    const CloudServiceValues& GetValues() const { return m_Values; }
    const EventCommonHeader& GetCommonHeader() const { return m_Header; }
    size_t GetPendingCount();
    bool IsConnectEnabled() const { return m_ConnectEnabled; }
    void SetConfigUrlOverride(const QorvaStr& url) { m_ConfigUrlOverride = url; }
    void SetEventUrlOverride(const QorvaStr& url) { m_EventUrlOverride = url; }

    static const char* const kConfigFileName;
    static const char* const kValuesFileName;
    static const char* const kValuesPreference;

protected:
    // The installation's cloud user id; the connect settings' by default.
    virtual QorvaStr GetCloudUserId();
    // Runs the call with this client on the main thread (the background queue's main-thread
    // callbacks); a client gone or stopped by then is left alone.
    virtual void QueueOnMainThread(void (*call)(void* client));
    static void FetchOnMainThread(void* client);
    static void ApplyConfigOnMainThread(void* client);
    static bool IsLiveClient(CloudServiceClient* client);
    void SetState(CloudServiceClientState state) { m_State.exchange(int(state)); }
    // Stops listening to the handler and gives back the client's reference to it.
    void ReleaseHandler();
    void UpdateCommonHeader();
    void ConfigureUpload();

    std::atomic<int> m_State{kCloudClientNone};
    int32_t m_ProtocolVersion = 0;
    const char* m_ServiceName;
    QorvaStr m_AppId;
    QorvaStr m_ConfigUrlOverride;
    QorvaStr m_EventUrlOverride;
    CloudUploadConfig m_UploadConfig;
    CloudServiceHandler* m_Handler = nullptr;
    std::mutex m_PendingLock;
    bool m_NewSession = false;
    bool m_UseFiles = false;
    bool m_ConfigApplied = false;
    bool m_CachedConfigRead = false;
    bool m_ConnectEnabled = true;
    uint64_t m_SessionId = 0;
    uint64_t m_Elapsed = 0;
    DeviceInfoSnapshot m_DeviceSnapshot;
    EventCommonHeader m_Header;
    ConnectRemoteConfig m_RemoteConfig;
    CloudServiceValues& m_Values;
    // Events posted before the client runs, as their inner object (the protocol version may not be
    // known yet), with their type names: wrapped for the version in force when they are queued.
    std::vector<CloudQueuedEvent*> m_Pending;
    std::vector<QorvaStr> m_PendingTypes;
};

class AnalyticsClient : public CloudServiceClient
{
public:
    explicit AnalyticsClient(QorvaConnectSettings* settings);
    ~AnalyticsClient() override;
    CloudServiceHandler* CreateHandler() override;
    void RegisterSessionListener();
    void UnregisterSessionListener();
    // An advertising identifier arrived (nothing on this platform supplies one).
    void OnAdvertisingId(const QorvaStr& identifier, bool trackingEnabled, const QorvaStr& error);
    AnalyticsValues& GetAnalyticsValues() { return m_AnalyticsValues; }

protected:
    QorvaStr GetCloudUserId() override;

private:
    static void OnSessionStateCallback(const void* self, unsigned state, uint64_t sessionId, uint64_t elapsedMs);
    QorvaConnectSettings* m_Settings;
    AnalyticsValues m_AnalyticsValues;
    bool m_Registered = false;
};

// The standard events.
namespace analyticsevents
{
CloudEventEnvelope* MakeAppStart();
CloudEventEnvelope* MakeAppInstall();
CloudEventEnvelope* MakeAppStop();
CloudEventEnvelope* MakeAppRunning(uint32_t durationSeconds);
CloudEventEnvelope* MakeAdvertisingId(const QorvaStr& identifier, bool trackingEnabled);
}  // namespace analyticsevents
