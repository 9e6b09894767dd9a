#include "Web/Connect/CloudServiceClient.h"

#include "Files/Archive/ArchiveFormat.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Folders/ApplicationFolders.h"
#include "Foundation/Jobs/BackgroundJobQueue.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Utilities/GUID.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/PlayerSettings.h"
#include "PlayerBindingServices.h"
#include "Renderers/PlayerPrefsStore.h"
#include "Web/Cloud/CloudEventEnvelope.h"
#include "Web/Cloud/CloudTime.h"
#include "Web/Cloud/CloudWebServicesManager.h"
#include "Web/Connect/PlayerSessionTracker.h"
#include "Web/Connect/QorvaConnectSettings.h"

#include <memory>
#include <set>

const char* const CloudServiceClient::kConfigFileName = "config";
const char* const CloudServiceClient::kValuesFileName = "values";
const char* const CloudServiceClient::kValuesPreference = "qorva.analytics_values";

namespace
{
const char* const kSdkPrefix = "q";

// The clients alive, so that an ApplyConfig handed to the main thread finds its client or nothing.
std::mutex gLiveClientsLock;
std::set<CloudServiceClient*>& LiveClients()
{
    static std::set<CloudServiceClient*> clients;
    return clients;
}

bool gNoAddressLogged = false;

bool IsDevelopmentBuild()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr && build->isDebugBuild;
}

// Posts an event made by one of the standard event makers and frees it.
bool PostAndFree(CloudServiceClient& client, CloudEventEnvelope* envelope, bool immediate)
{
    CloudEnvelopePtr<> owned(envelope);
    return client.PostEvent(*owned, immediate);
}
}  // namespace

// --- the common header ---

QorvaStr EventCommonHeader::ToJson() const
{
    rapidjson::Document document;
    document.SetObject();
    JsonObjectWriter out(document, document.GetAllocator());
    out.SetString("appid", appid.c_str());
    out.SetString("userid", userid.c_str());
    out.SetUInt64("sessionid", sessionid);
    out.SetString("platform", deviceinfo::kPlatformName);
    out.SetString("sdk_ver", sdkVer.c_str());
    if (debugDevice)
        out.SetBool("debug_device", true);
    if (!localProjectId.empty())
        out.SetString("localprojectid", localProjectId.c_str());
    if (!deviceId.empty())
        out.SetString("deviceid", deviceId.c_str());
    return WriteJson(document);
}

// --- the standard events ---

namespace analyticsevents
{
CloudEventEnvelope* MakeAppStart() { return QORVA_NEW(CloudEventEnvelope, kMemCloudService)("appStart", 1); }
CloudEventEnvelope* MakeAppInstall() { return QORVA_NEW(CloudEventEnvelope, kMemCloudService)("appInstall", 1); }
CloudEventEnvelope* MakeAppStop() { return QORVA_NEW(CloudEventEnvelope, kMemCloudService)("appStop", 1); }

CloudEventEnvelope* MakeAppRunning(uint32_t durationSeconds)
{
    CloudEventEnvelope* envelope = QORVA_NEW(CloudEventEnvelope, kMemCloudService)("appRunning", 0);
    envelope->Inner().SetUInt("duration", durationSeconds);
    return envelope;
}

CloudEventEnvelope* MakeAdvertisingId(const QorvaStr& identifier, bool trackingEnabled)
{
    CloudEventEnvelope* envelope = QORVA_NEW(CloudEventEnvelope, kMemCloudService)("deviceInfo", 2);
    envelope->Inner().SetString("adsid", identifier.c_str());
    envelope->Inner().SetBool("ads_tracking", trackingEnabled);
    return envelope;
}
}  // namespace analyticsevents

// --- the client ---

CloudServiceClient::CloudServiceClient(const char* serviceName, CloudServiceValues& values) : m_ServiceName(serviceName), m_Values(values)
{
    std::lock_guard<std::mutex> lock(gLiveClientsLock);
    LiveClients().insert(this);
}

CloudServiceClient::~CloudServiceClient()
{
    {
        std::lock_guard<std::mutex> lock(gLiveClientsLock);
        LiveClients().erase(this);
    }
    std::lock_guard<std::mutex> lock(m_PendingLock);
    for (CloudQueuedEvent* event : m_Pending)
        event->Release();
    m_Pending.clear();
    m_PendingTypes.clear();
}

QorvaStr CloudServiceClient::GetCloudUserId()
{
    QorvaConnectSettings* settings = GetConnectSettings();
    return settings != nullptr ? settings->GetCloudUserId() : QorvaStr();
}

void CloudServiceClient::OnSessionStateChanged(unsigned state, uint64_t sessionId, uint64_t elapsedMs)
{
    m_NewSession = sessionId != m_SessionId;
    m_SessionId = sessionId;
    m_Elapsed = elapsedMs;
    if (state == kPlayerSessionStopped)
    {
        RequestStop();
        return;
    }
    if (state == kPlayerSessionPaused)
    {
        RequestPause();
        return;
    }
    const int current = m_State.load();
    if ((current == kCloudClientNone || current == kCloudClientStopped) && !InitializeFromSettings())
        return;
    Advance();
}

bool CloudServiceClient::InitializeFromSettings()
{
    if (const QorvaConnectSettings* settings = GetConnectSettings())
        if (settings->GetTestMode())
        {
            if (!settings->GetTestConfigUrl().empty())
                m_ConfigUrlOverride = settings->GetTestConfigUrl();
            if (!settings->GetTestEventUrl().empty())
                m_EventUrlOverride = settings->GetTestEventUrl();
        }
    const PlayerSettings* player = GetPlayerSettingsPtr();
    return SetAppId(player != nullptr ? player->cloudProjectId : QorvaStr());
}

bool CloudServiceClient::SetAppId(const QorvaStr& id)
{
    if (id.empty())
        return false;
    m_AppId = id;
    if (m_State.load() != kCloudClientInitialized)
        Initialize();
    return true;
}

void CloudServiceClient::Initialize()
{
    SetState(kCloudClientInitialized);
    m_ConfigApplied = false;
    m_Header.appid = m_AppId;
    m_Header.userid = GetCloudUserId();
    m_Header.sdkVer = QorvaStr(kSdkPrefix) + kEngineVersionString;
    if (const PlayerSettings* player = GetPlayerSettingsPtr())
        m_Header.localProjectId = player->productGUID.IsValid() ? GUIDToString(player->productGUID) : QorvaStr();
    m_Header.deviceId = playerservices::GetDeviceUniqueIdentifier();
    m_UseFiles = !GetPersistentDataPath().empty();
    if (m_Handler == nullptr)
    {
        m_Handler = CreateHandler();
        if (m_Handler != nullptr)
            m_Handler->Retain();
    }
    if (m_Handler != nullptr)
    {
        m_Handler->Initialize(m_AppId);
        m_Handler->SetListener(this);
    }
}

bool CloudServiceClient::Advance()
{
    switch (m_State.load())
    {
        case kCloudClientInitialized:
            RequestConfig();
            return true;
        case kCloudClientConfigRequested:
            if (m_ConnectEnabled)
                Run();
            else
                Pause();
            return true;
        case kCloudClientPaused:
            // A service the configuration turned off stays paused until a new configuration.
            if (m_ConfigApplied && !m_NewSession && !m_ConnectEnabled)
                return false;
            if (m_ConfigApplied && !m_NewSession)
                Run();
            else
                RequestConfig();
            return true;
        default:
            return false;
    }
}

bool CloudServiceClient::RequestPause()
{
    const int state = m_State.load();
    if (state != kCloudClientConfigRequested && state != kCloudClientRunning)
        return false;
    Pause();
    return true;
}

bool CloudServiceClient::RequestStop()
{
    const int state = m_State.load();
    if (m_Handler == nullptr || state == kCloudClientNone)
        return false;
    if (state == kCloudClientStopped)
        return true;
    Stop();
    return true;
}

void CloudServiceClient::RequestConfig()
{
    const int previous = m_State.exchange(kCloudClientConfigRequested);
    if (previous == kCloudClientPaused && !m_ConfigApplied)
        return;
    m_ConfigApplied = false;
    if (!m_CachedConfigRead)
        ReadCachedConfig();
    else
        FetchRemoteConfig();
}

void CloudServiceClient::ReadCachedConfig()
{
    if (m_Handler != nullptr)
        m_Handler->ReadFileAsync(kConfigFileName);
}

void CloudServiceClient::FetchRemoteConfig()
{
    if (m_Handler == nullptr)
        return;
    if (m_ConfigUrlOverride.empty())
        m_ConfigUrlOverride = m_RemoteConfig.configBaseUrl;
    if (m_ConfigUrlOverride.empty())
    {
        if (!gNoAddressLogged)
        {
            gNoAddressLogged = true;
            LogString("Connected services: no services address is set (-services-url or QORVA_SERVICES_URL); nothing is requested or sent.");
        }
        return;
    }
    const QorvaStr url = m_ConfigUrlOverride + "/" + m_AppId + ".json";
    CloudWebRequest::HeaderMap headers;
    headers["platform"] = deviceinfo::kPlatformName;
    headers["userid"] = m_Header.userid;
    if (!m_Values.configEtag.empty())
        headers["If-None-Match"] = m_Values.configEtag;
    m_Handler->QueueDownload(kConfigFileName, url, headers);
}

void CloudServiceClient::OnFileDownloaded(const QorvaStr&, const QorvaStr& etag, bool, int32_t)
{
    if (m_State.load() == kCloudClientStopped)
        return;
    if (!etag.empty())
        m_Values.configEtag = etag;
    ReadCachedConfig();
}

void CloudServiceClient::OnFileRead(const QorvaStr&, const QorvaStr& text, bool success)
{
    if (m_State.load() == kCloudClientStopped)
        return;
    if (success)
        m_RemoteConfig.Parse(text);
    if (m_CachedConfigRead)
    {
        QueueOnMainThread(&ApplyConfigOnMainThread);
        return;
    }
    m_CachedConfigRead = true;
    LoadValues();
    // The download queue belongs to the main thread: the request is made there.
    QueueOnMainThread(&FetchOnMainThread);
}

void CloudServiceClient::QueueOnMainThread(void (*call)(void* client)) { GetBackgroundJobQueue().QueueMainThreadCallback(call, this); }

bool CloudServiceClient::IsLiveClient(CloudServiceClient* client)
{
    return LiveClients().count(client) != 0 && client->m_State.load() != kCloudClientStopped;
}

void CloudServiceClient::FetchOnMainThread(void* pointer)
{
    std::lock_guard<std::mutex> lock(gLiveClientsLock);
    CloudServiceClient* client = static_cast<CloudServiceClient*>(pointer);
    if (IsLiveClient(client))
        client->FetchRemoteConfig();
}

void CloudServiceClient::ApplyConfigOnMainThread(void* pointer)
{
    std::lock_guard<std::mutex> lock(gLiveClientsLock);
    CloudServiceClient* client = static_cast<CloudServiceClient*>(pointer);
    if (IsLiveClient(client))
        client->ApplyConfig();
}

void CloudServiceClient::ApplyConfig()
{
    m_ConnectEnabled = m_RemoteConfig.connectEnabled;
    if (!m_ConnectEnabled)
    {
        std::lock_guard<std::mutex> lock(m_PendingLock);
        for (CloudQueuedEvent* event : m_Pending)
            event->Release();
        m_Pending.clear();
        m_PendingTypes.clear();
    }
    if (m_RemoteConfig.protocolVersion >= 0)
        m_ProtocolVersion = m_RemoteConfig.protocolVersion;
    m_ConfigApplied = true;
    if (m_State.load() == kCloudClientConfigRequested)
    {
        if (m_ConnectEnabled)
            Run();
        else
            Pause();
    }
}

void CloudServiceClient::UpdateCommonHeader()
{
    m_Handler->StartDispatcher(m_Header.ToJson(), int32_t(m_RemoteConfig.maxNumInQueue), int32_t(m_RemoteConfig.maxTimeoutInSec));
}

CloudUploadConfig CloudServiceClient::BuildUploadConfig() const
{
    CloudUploadConfig config;
    config.headerKey = m_ProtocolVersion != 0 ? "common" : "header";
    config.eventsKey = "events";
    config.url = !m_EventUrlOverride.empty() ? m_EventUrlOverride : m_RemoteConfig.eventsUrl;
    config.useJsonObject = m_ProtocolVersion == 0 ? 1 : 0;
    config.maxEventsPerRequest = m_RemoteConfig.maxNumInGroup;
    config.retryIntervals = m_RemoteConfig.dispatchRetryInSec;
    config.maxContinuousRequests = m_RemoteConfig.maxContinuousRequest;
    config.pauseSeconds = m_RemoteConfig.maxContinuousRequestTimeoutInSec;
    config.expirySeconds = m_RemoteConfig.archivedSessionExpiryTimeInSec;
    return config;
}

void CloudServiceClient::ConfigureUpload()
{
    CloudWebRequest::HeaderMap headers;
    if (IsDevelopmentBuild())
        headers["debug_device"] = "true";
    m_UploadConfig = BuildUploadConfig();
    m_Handler->StartUploader(m_UploadConfig, headers);
}

void CloudServiceClient::Run()
{
    SetState(kCloudClientRunning);
    if (m_Handler == nullptr)
        return;
    bool sessionStart = false;
    if (m_NewSession || m_Header.sessionid != m_SessionId)
    {
        m_Handler->ResetUploadBackoff();
        m_Header.sessionid = m_SessionId;
        sessionStart = true;
    }
    m_Header.debugDevice = IsDevelopmentBuild();
    UpdateCommonHeader();
    ConfigureUpload();
    if (sessionStart)
    {
        PostAndFree(*this, analyticsevents::MakeAppStart(), true);
        if (!m_Values.appInstalled)
        {
            PostAndFree(*this, analyticsevents::MakeAppInstall(), true);
            m_Values.appInstalled = true;
        }
    }
    CheckDeviceInfo();
    SaveValues();
    {
        std::lock_guard<std::mutex> lock(m_PendingLock);
        for (size_t i = 0; i < m_Pending.size(); ++i)
        {
            CloudQueuedEvent* event = m_Pending[i];
            // The same outer object a versioned serialization writes.
            if (m_ProtocolVersion > 0)
                event->text = Format("{\"type\":\"%s.%s.v%u\",\"msg\":", m_ServiceName, m_PendingTypes[i].c_str(), uint32_t(m_ProtocolVersion)) +
                              event->text + "}";
            m_Handler->QueueEvent(event);
            event->Release();
        }
        m_Pending.clear();
        m_PendingTypes.clear();
    }
    m_NewSession = false;
}

void CloudServiceClient::CheckDeviceInfo()
{
    const DeviceInfoSnapshot current = deviceinfo::CurrentSnapshot();
    const uint32_t hash = deviceinfo::DescriptionHash(current, QorvaStr(), QorvaStr());
    const uint32_t stored = m_Values.appInfoHash;
    const bool unchanged = current == m_DeviceSnapshot;
    m_DeviceSnapshot = current;
    if (unchanged || stored == hash)
        return;
    CloudEnvelopePtr<> envelope(QORVA_NEW(CloudEventEnvelope, kMemCloudService)("deviceInfo", 2));
    deviceinfo::WriteFirstGroup(envelope->Inner(), current);
    envelope->Inner().SetUInt("device_info_hash", hash);
    deviceinfo::WriteSecondGroup(envelope->Inner());
    m_Values.appInfoHash = hash;
    PostEvent(*envelope, true);
}

void CloudServiceClient::PauseAndSave()
{
    SendRunningEvent();
    SaveValues();
}

void CloudServiceClient::Pause()
{
    PauseAndSave();
    SetState(kCloudClientPaused);
    if (m_Handler != nullptr)
    {
        m_Handler->FlushAndUpload();
        m_Handler->PauseDispatcher(true);
    }
}

void CloudServiceClient::Stop()
{
    if (m_State.load() == kCloudClientRunning)
        PauseAndSave();
    PostAndFree(*this, analyticsevents::MakeAppStop(), true);
    if (m_Handler != nullptr)
        m_Handler->FlushAndUpload();
    SetState(kCloudClientStopped);
    if (m_Handler != nullptr)
    {
        m_Handler->StopDispatcher();
        m_Handler->StopUploader();
    }
}

void CloudServiceClient::SendRunningEvent()
{
    const uint64_t seconds = m_Elapsed / 1000;
    if (seconds == 0)
        return;
    PostAndFree(*this, analyticsevents::MakeAppRunning(uint32_t(seconds)), false);
}

bool CloudServiceClient::PostEvent(CloudEventEnvelope& envelope, bool immediate)
{
    // Every post stamps its own time (an envelope posted again replaces the stamp of the last).
    rapidjson::Value& inner = envelope.Inner().Value();
    const auto stamp = inner.FindMember("ts");
    if (stamp != inner.MemberEnd())
        stamp->value.SetUint64(GetUnixTimeMs());
    else
        envelope.Inner().SetUInt64("ts", GetUnixTimeMs());
    QorvaStr text;
    if (m_Handler != nullptr && (immediate || m_State.load() == kCloudClientRunning))
    {
        envelope.Serialize(text, uint32_t(m_ProtocolVersion), m_ServiceName);
        CloudQueuedEvent* event = CloudQueuedEvent::Create(text, QorvaStr(), uint32_t(envelope.GetDispatchFlags()));
        const bool queued = m_Handler->QueueEvent(event);
        event->Release();
        return queued;
    }
    // Kept as the inner object: the configuration that names the protocol may still be on its way.
    envelope.Serialize(text, 0, m_ServiceName);
    CloudQueuedEvent* event = CloudQueuedEvent::Create(text, QorvaStr(), uint32_t(envelope.GetDispatchFlags()));
    std::lock_guard<std::mutex> lock(m_PendingLock);
    m_Pending.push_back(event);
    m_PendingTypes.push_back(envelope.GetTypeName());
    return true;
}

void CloudServiceClient::ReleaseHandler()
{
    if (m_Handler == nullptr)
        return;
    m_Handler->SetListener(nullptr);
    m_Handler->Release();
    m_Handler = nullptr;
}

size_t CloudServiceClient::GetPendingCount()
{
    std::lock_guard<std::mutex> lock(m_PendingLock);
    return m_Pending.size();
}

void CloudServiceClient::LoadValues()
{
    QorvaStr text;
    if (m_UseFiles)
    {
        if (m_Handler == nullptr || !m_Handler->ReadFile(kValuesFileName, text))
            return;
    }
    else
        text = PlayerPrefsStore::GetString(kValuesPreference, QorvaStr());
    if (text.empty())
        return;
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (!document.HasParseError() && document.IsObject())
        m_Values.Read(document);
}

void CloudServiceClient::SaveValues()
{
    rapidjson::Document document;
    document.SetObject();
    JsonObjectWriter out(document, document.GetAllocator());
    m_Values.Write(out);
    const QorvaStr text = WriteJson(document);
    if (m_UseFiles)
    {
        if (m_Handler != nullptr)
            m_Handler->WriteFile(kValuesFileName, text);
    }
    else
        PlayerPrefsStore::SetString(kValuesPreference, text);
}

// --- the analytics client ---

AnalyticsClient::AnalyticsClient(QorvaConnectSettings* settings) : CloudServiceClient("analytics", m_AnalyticsValues), m_Settings(settings) {}

AnalyticsClient::~AnalyticsClient()
{
    UnregisterSessionListener();
    RequestStop();
    ReleaseHandler();
}

CloudServiceHandler* AnalyticsClient::CreateHandler()
{
    CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr();
    return manager != nullptr ? manager->GetServiceHandler(kCloudServiceAnalytics) : nullptr;
}

QorvaStr AnalyticsClient::GetCloudUserId() { return m_Settings != nullptr ? m_Settings->GetCloudUserId() : CloudServiceClient::GetCloudUserId(); }

void AnalyticsClient::RegisterSessionListener()
{
    if (m_Registered)
        return;
    m_Registered = true;
    GlobalCallbacks::Get().sessionStateChangedCallbacks.Register(&OnSessionStateCallback, this);
}

void AnalyticsClient::UnregisterSessionListener()
{
    if (!m_Registered)
        return;
    m_Registered = false;
    GlobalCallbacks::Get().sessionStateChangedCallbacks.Unregister(&OnSessionStateCallback);
}

void AnalyticsClient::OnSessionStateCallback(const void* self, unsigned state, uint64_t sessionId, uint64_t elapsedMs)
{
    const_cast<AnalyticsClient*>(static_cast<const AnalyticsClient*>(self))->OnSessionStateChanged(state, sessionId, elapsedMs);
}

void AnalyticsClient::OnAdvertisingId(const QorvaStr& identifier, bool trackingEnabled, const QorvaStr& error)
{
    if (!error.empty())
        return;
    PostAndFree(*this, analyticsevents::MakeAdvertisingId(identifier, trackingEnabled), false);
}
