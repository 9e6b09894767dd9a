#include "Web/Connect/QorvaConnectSettings.h"

#include "Files/FileSystem/FileSystem.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Folders/ApplicationFolders.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Utilities/GUID.h"
#include "GameManagers/PlayerSettings.h"
#include "Objects/Modules/ModuleManager.h"
#include "Renderers/PlayerPrefsStore.h"
#include "Serialization/TransferRedirects.h"
#include "Web/Connect/ExceptionReporter.h"

IMPLEMENT_OBJECT_CLASS(QorvaConnectSettings, "QorvaConnectSettings", false, false)

namespace
{
const char* const kCloudUserIdKey = "qorva.cloud_userid";
const char kLegacyUserIdMarker[] = "\"userid\":\"";

void RegisterSettingsClass()
{
    QorvaConnectSettings::RegisterClassA();
    RegisterTransferRedirects<QorvaConnectSettings>();
}

void RegisterConnectModuleClasses(ClassRegistrationContext&) { RegisterQorvaConnectClasses(); }

void RegisterConnectModuleBindings() { RegisterQorvaConnectBindings(); }

struct QorvaConnectModuleRecord
{
    QorvaConnectModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerClasses = RegisterConnectModuleClasses;
        callbacks.registerICalls = RegisterConnectModuleBindings;
        SetModuleCallbacks(kModuleQorvaConnect, callbacks);
    }
} gQorvaConnectModuleRecord;

bool ReadWholeFile(const QorvaStr& path, QorvaStr& out)
{
    FileAccessor file;
    if (!file.Open(path.c_str(), kFilePermissionRead))
        return false;
    const uint64_t size = file.Size();
    out.resize(size_t(size));
    uint64_t read = 0;
    const bool ok = size == 0 || (file.Read(size, &out[0], &read) && read == size);
    file.Close();
    return ok;
}
}  // namespace

CrashReportingSettings::~CrashReportingSettings() { Detach(); }

void CrashReportingSettings::Attach(QorvaConnectSettings* owner)
{
    ConnectSubSettings::Attach(owner);
    if (m_Listening)
        return;
    m_Listening = true;
    GlobalCallbacks::Get().sessionStateChangedCallbacks.Register(&OnSessionCallback, this);
}

void CrashReportingSettings::Detach()
{
    if (m_Listening)
    {
        m_Listening = false;
        GlobalCallbacks::Get().sessionStateChangedCallbacks.Unregister(&OnSessionCallback);
    }
    if (m_Reporter != nullptr)
    {
        QORVA_DELETE(m_Reporter, kMemCloudService);
        m_Reporter = nullptr;
    }
}

void CrashReportingSettings::OnSessionCallback(const void* self, unsigned state, uint64_t, uint64_t)
{
    const_cast<CrashReportingSettings*>(static_cast<const CrashReportingSettings*>(self))->OnSessionStateChanged(state);
}

void CrashReportingSettings::OnSessionStateChanged(unsigned state)
{
    if (state == kPlayerSessionStarted)
    {
        const PlayerSettings* player = GetPlayerSettingsPtr();
        const QorvaStr projectId = player != nullptr ? player->cloudProjectId : QorvaStr();
        if (!projectId.empty() && m_Enabled && m_Reporter == nullptr)
            m_Reporter = QORVA_NEW(ExceptionReporter, kMemCloudService)(m_EventUrl, projectId);
    }
    else if (state == kPlayerSessionPaused)
    {
        if (m_Reporter != nullptr)
            m_Reporter->Flush();
    }
    else if (state == kPlayerSessionStopped && m_Reporter != nullptr)
    {
        QORVA_DELETE(m_Reporter, kMemCloudService);
        m_Reporter = nullptr;
    }
}

QorvaConnectSettings* GetConnectSettings() { return static_cast<QorvaConnectSettings*>(GetManagerFromContext(kQorvaConnectSettings)); }

void RegisterQorvaConnectClasses()
{
    RegisterInitializeClassCallback(kClassIDQorvaConnectSettings, RegisterSettingsClass, nullptr, nullptr, nullptr);
}

QorvaConnectSettings::QorvaConnectSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_AnalyticsClient(this)
{
    m_Enabled = false;
    m_TestMode = false;
    m_AnalyticsClient.RegisterSessionListener();
    m_SessionTracker.RegisterCallbacks();
    for (ConnectSubSettings* sub : {static_cast<ConnectSubSettings*>(&m_CrashReportingSettings),
                                    static_cast<ConnectSubSettings*>(&m_PurchasingSettings),
                                    static_cast<ConnectSubSettings*>(&m_AnalyticsSettings)})
    {
        m_SubSettings.push_back(sub);
        sub->Attach(this);
    }
}

QorvaConnectSettings::~QorvaConnectSettings()
{
    for (ConnectSubSettings* sub : m_SubSettings)
        sub->Detach();
    m_SubSettings.clear();
    // Then the client (it leaves the session list and stops) and the tracker leave, in that order.
}

void QorvaConnectSettings::Reset()
{
    Super::Reset();
    m_Enabled = false;
    m_TestMode = false;
    for (ConnectSubSettings* sub : m_SubSettings)
        sub->Reset();
}

QorvaStr QorvaConnectSettings::GetCloudUserId()
{
    if (m_CloudUserId.empty())
        m_CloudUserId = PlayerPrefsStore::GetString(kCloudUserIdKey, QorvaStr());
    if (m_CloudUserId.empty())
    {
        const PlayerSettings* player = GetPlayerSettingsPtr();
        const QorvaStr legacy = ReadLegacyAnalyticsUserId(GetPersistentDataPath(), player != nullptr ? player->cloudProjectId : QorvaStr());
        if (!legacy.empty())
        {
            m_CloudUserId = legacy;
            PlayerPrefsStore::SetString(kCloudUserIdKey, m_CloudUserId);
        }
    }
    if (m_CloudUserId.empty())
    {
        QorvaGUID guid;
        CreateGUID(guid);
        m_CloudUserId = GUIDToString(guid);
        PlayerPrefsStore::SetString(kCloudUserIdKey, m_CloudUserId);
    }
    return m_CloudUserId;
}

QorvaStr QorvaConnectSettings::ReadLegacyAnalyticsUserId(const QorvaStr& persistentDataPath, const QorvaStr& cloudProjectId)
{
    QorvaStr text;
    if (!ReadWholeFile(Format("%s/Qorva/%s/Analytics/values", persistentDataPath.c_str(), cloudProjectId.c_str()), text) &&
        !ReadWholeFile(Format("%s/Qorva/%s/Cloud/Analytics/values", persistentDataPath.c_str(), cloudProjectId.c_str()), text))
        return QorvaStr();
    const size_t marker = text.find(kLegacyUserIdMarker);
    if (marker == QorvaStr::npos)
        return QorvaStr();
    const size_t start = marker + sizeof(kLegacyUserIdMarker) - 1;
    const size_t end = text.find('"', start);
    if (end == QorvaStr::npos || end == start)
        return QorvaStr();
    return text.substr(start, end - start);
}
