/*
 * Posts analytics events to the cloud client of the connect settings and keeps one event API alive
 * for the manager. A static record hooks the class and binding registration into the module
 * system. After load the manager registers a scene callback, and that callback or an earlier
 * GetApi call builds the API, which then registers its own callback. The send methods check the
 * remote config first, build an envelope and hand it to the client. Custom events sent by callers
 * also pass item, size and hourly checks, whose window lives in the AnalyticsValues that the API
 * points to.
 */
#include "Web/Analytics/QorvaAnalyticsManager.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GameManagers/BuildSettings.h"
#include "Objects/Modules/ModuleManager.h"
#include "Objects/Scenes/QorvaScene.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Serialization/TransferRedirects.h"
#include "Web/Cloud/CloudEventEnvelope.h"
#include "Web/Cloud/CloudTime.h"
#include "Web/Connect/CloudServiceClient.h"
#include "Web/Connect/PlayerSessionTracker.h"
#include "Web/Connect/QorvaConnectSettings.h"
#include <cmath>

IMPLEMENT_OBJECT_CLASS(QorvaAnalyticsManager, "QorvaAnalyticsManager", false, false)

namespace
{
const uint64_t kHourMs = 3600000;

void RegisterManagerClass()
{
    QorvaAnalyticsManager::RegisterClassA();
    RegisterTransferRedirects<QorvaAnalyticsManager>();
}

void RegisterAnalyticsModuleClasses(ClassRegistrationContext&) { RegisterQorvaAnalyticsClasses(); }
void RegisterAnalyticsModuleBindings() { RegisterQorvaAnalyticsBindings(); }

// The constructor of the static instance below runs during static initialization, so the callbacks
// are set without an explicit call. Class registration then goes in two steps: the module callback
// registers RegisterManagerClass, and that one registers the class itself.
struct QorvaAnalyticsModuleRecord
{
    QorvaAnalyticsModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerClasses = RegisterAnalyticsModuleClasses;
        callbacks.registerICalls = RegisterAnalyticsModuleBindings;
        SetModuleCallbacks(kModuleQorvaAnalytics, callbacks);
    }
} gQorvaAnalyticsModuleRecord;

void SceneAwakeCallback(const void* api, int sceneHandle, AwakeFromLoadQueue&, int)
{
    // The callback list passes the registered pointer back as const. The cast is valid because
    // RegisterSceneCallback registered a non-const object.
    static_cast<AnalyticsEventApi*>(const_cast<void*>(api))->OnSceneAwake(sceneHandle);
}

// The manager's own scene callback: makes the API (which then hears the same scene, a callback
// registered while the list runs being called in the same pass).
void MakeApiAtSceneAwake(const void* manager, int, AwakeFromLoadQueue&, int)
{
    static_cast<QorvaAnalyticsManager*>(const_cast<void*>(manager))->GetApi();
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }
}  // namespace

// --- the event API ---

AnalyticsEventApi::AnalyticsEventApi(CloudServiceClient& client, AnalyticsValues& values)
    : m_Client(&client), m_Values(&values), m_ServiceName("analytics")
{
}

AnalyticsEventApi::~AnalyticsEventApi()
{
    // The callback list holds a raw pointer to this object, so the entry must go before the memory
    // does, or the next loaded scene would call into a destroyed API.
    if (m_SceneCallbackRegistered)
        GlobalCallbacks::Get().afterSceneAwakeCallbacks.Unregister(SceneAwakeCallback);
}

void AnalyticsEventApi::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call gave up the last
    // reference. Nothing may touch the object after this line.
    if (m_RefCount.fetch_sub(1) == 1)
        QORVA_DELETE(this, kMemCloudService);
}

void AnalyticsEventApi::RegisterSceneCallback()
{
    if (m_SceneCallbackRegistered)
        return;
    GlobalCallbacks::Get().afterSceneAwakeCallbacks.Register(SceneAwakeCallback, this);
    m_SceneCallbackRegistered = true;
}

int AnalyticsEventApi::Status() const
{
    return m_Client->GetRemoteConfig().analyticsEnabled ? kAnalyticsResultOk : kAnalyticsResultAnalyticsDisabled;
}

bool AnalyticsEventApi::PassesHourlyLimit()
{
    AnalyticsValues& values = *m_Values;
    const uint64_t now = GetUnixTimeMs();
    // Unsigned: a window start in the future opens a new window.
    if (now - values.customEventTime < kHourMs)
    {
        // The count includes the event being checked: with a limit of 100, the 100th event of the
        // window passes and the 101st is refused. A refusal leaves the stored count alone.
        const uint32_t count = values.customEventCount + 1;
        if (m_Client->GetRemoteConfig().maxEventPerHour < count)
            return false;
        values.customEventCount = count;
        return true;
    }
    // The window starts at this event, not at a full clock hour, and the event counts as its
    // first.
    values.customEventTime = now;
    values.customEventCount = 1;
    return true;
}

int AnalyticsEventApi::CheckCustomEventLimits(const CustomEventEnvelope& event)
{
    const ConnectRemoteConfig& config = m_Client->GetRemoteConfig();
    // The hourly check comes last because it counts the event when it passes. An event refused for
    // its item count or size therefore uses up nothing of the hour.
    if (config.maxNumOfItems < event.GetParamsCount())
        return kAnalyticsResultTooManyItems;
    if (config.maxTotalItemsSize < event.GetParamsSize())
        return kAnalyticsResultSizeLimitReached;
    if (!PassesHourlyLimit())
        return kAnalyticsResultTooManyRequests;
    return kAnalyticsResultOk;
}

void AnalyticsEventApi::Post(CloudEventEnvelope& event) { m_Client->PostEvent(event, false); }

int AnalyticsEventApi::SendCustomEvent(CustomEventEnvelope& event)
{
    int result = Status();
    if (result == kAnalyticsResultOk)
        result = CheckCustomEventLimits(event);
    if (result == kAnalyticsResultOk)
        Post(event);
    return result;
}

int AnalyticsEventApi::SendCustomEventName(const char* eventName)
{
    // Relies on kAnalyticsResultOk being 0: a nonzero status is the error to return.
    if (const int status = Status())
        return status;
    CloudEnvelopePtr<CustomEventEnvelope> event(MakeCustomEvent(OrEmpty(eventName)));
    const int result = CheckCustomEventLimits(*event);
    if (result == kAnalyticsResultOk)
        Post(*event);
    return result;
}

int AnalyticsEventApi::SetUserId(const char* userId)
{
    if (const int status = Status())
        return status;
    CloudEnvelopePtr<UserInfoEnvelope> info(MakeUserInfo());
    // A null id is posted as an empty string.
    info->SetCustomUserId(OrEmpty(userId));
    Post(*info);
    return kAnalyticsResultOk;
}

int AnalyticsEventApi::SetUserGender(int32_t gender)
{
    if (const int status = Status())
        return status;
    CloudEnvelopePtr<UserInfoEnvelope> info(MakeUserInfo());
    info->SetSex(gender == 0 ? "M" : gender == 1 ? "F" : "U");
    Post(*info);
    return kAnalyticsResultOk;
}

int AnalyticsEventApi::SetUserBirthYear(int32_t year)
{
    if (const int status = Status())
        return status;
    CloudEnvelopePtr<UserInfoEnvelope> info(MakeUserInfo());
    info->SetBirthYear(uint32_t(year));
    Post(*info);
    return kAnalyticsResultOk;
}

int AnalyticsEventApi::Transaction(const char* productId, double amount, const char* currency)
{
    return TransactionWithReceipt(productId, amount, currency, nullptr, nullptr);
}

int AnalyticsEventApi::TransactionWithReceipt(const char* productId, double amount, const char* currency, const char* receiptData,
                                              const char* signature)
{
    if (const int status = Status())
        return status;
    // Null and empty strings are both refused, which is why productId and currency can be passed
    // on below without OrEmpty. isfinite refuses NaN and both infinities; zero and negative
    // amounts pass.
    if (OrEmpty(productId)[0] == '\0' || OrEmpty(currency)[0] == '\0' || !std::isfinite(amount))
        return kAnalyticsResultInvalidData;
    // Each transaction gets a freshly generated id, so two purchases with the same product and
    // amount stay distinct. Transactions do not go through the custom event limits.
    CloudEnvelopePtr<> transaction(
        MakeTransaction(productId, amount, currency, OrEmpty(receiptData), OrEmpty(signature), PlayerSessionTracker::NewSessionId()));
    Post(*transaction);
    return kAnalyticsResultOk;
}

void AnalyticsEventApi::OnSceneAwake(int sceneHandle)
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr();
    QorvaScene* scene = scenes != nullptr ? scenes->GetScene(sceneHandle) : nullptr;
    // A handle without a scene, disabled analytics or an unnamed scene ends here without an event.
    if (scene == nullptr || Status() != kAnalyticsResultOk || scene->GetName().empty())
        return;
    // Posted without CheckCustomEventLimits, so scene loads do not use up the hourly count left
    // for the callers' own events.
    CloudEnvelopePtr<CustomEventEnvelope> event(MakeCustomEvent("qorva.sceneLoad"));
    event->AddString("level_name", scene->GetName().c_str());
    event->AddInt("level_num", scene->GetBuildIndex());
    const BuildSettings* build = GetBuildSettingsPtr();
    event->AddUInt("total_levels", build != nullptr ? uint32_t(build->GetSceneCount()) : 0u);
    Post(*event);
}

// --- the manager ---

QorvaAnalyticsManager::QorvaAnalyticsManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

QorvaAnalyticsManager::~QorvaAnalyticsManager()
{
    // m_WaitingForScene stays true once set, also after the API exists, because the callback stays
    // registered for the life of the manager.
    if (m_WaitingForScene)
        GlobalCallbacks::Get().afterSceneAwakeCallbacks.Unregister(MakeApiAtSceneAwake);
    // Gives up the manager's own reference; the API lives on while another holder still has one.
    if (m_Api != nullptr)
        m_Api->Release();
}

void QorvaAnalyticsManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The game's first scene loads before any script asks for the API, and the connect settings
    // load after this manager: so that every scene load reports itself (the first too), the API is
    // made when a scene has loaded rather than at the first script call only.
    if (m_Api == nullptr && !m_WaitingForScene)
    {
        // Later scenes call this callback again, but GetApi then just returns the existing object.
        GlobalCallbacks::Get().afterSceneAwakeCallbacks.Register(MakeApiAtSceneAwake, this);
        m_WaitingForScene = true;
    }
}

AnalyticsEventApi* QorvaAnalyticsManager::GetApi()
{
    if (m_Api != nullptr)
        return m_Api;
    QorvaConnectSettings* connect = GetConnectSettings();
    // The failure is not remembered, so a later call tries again once the connect settings exist.
    if (connect == nullptr)
        return nullptr;
    AnalyticsClient& client = connect->GetAnalyticsClient();
    // The new object starts with a count of 1, which belongs to the manager. A caller that wants
    // to keep the returned pointer longer than the manager must call AddRef.
    m_Api = QORVA_NEW(AnalyticsEventApi, kMemCloudService)(client, client.GetAnalyticsValues());
    m_Api->RegisterSceneCallback();
    return m_Api;
}

QorvaAnalyticsManager* GetAnalyticsManager()
{
    return static_cast<QorvaAnalyticsManager*>(GetManagerFromContext(kQorvaAnalyticsManager));
}

void RegisterQorvaAnalyticsClasses()
{
    RegisterInitializeClassCallback(kClassIDQorvaAnalyticsManager, RegisterManagerClass, nullptr, nullptr, nullptr);
}
