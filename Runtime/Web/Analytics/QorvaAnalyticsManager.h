#pragma once
// QorvaAnalyticsManager (class id 303, manager slot 21) and the analytics event API behind the
// scripts' QorvaAnalyticsHandler: custom events within the service's limits, transactions and user
// information, posted to the analytics client of the connect settings; and the "qorva.sceneLoad"
// event of every loaded scene.

#include "Foundation/Strings/QorvaString.h"
#include "Objects/BaseClasses/GameManager.h"

#include <atomic>
#include <cstdint>

class AwakeFromLoadQueue;
class CloudServiceClient;
struct AnalyticsValues;
class CloudEventEnvelope;
class CustomEventEnvelope;

enum AnalyticsResultCode
{
    kAnalyticsResultOk = 0,
    kAnalyticsResultNotInitialized = 1,
    kAnalyticsResultAnalyticsDisabled = 2,
    kAnalyticsResultTooManyItems = 3,
    kAnalyticsResultSizeLimitReached = 4,
    kAnalyticsResultTooManyRequests = 5,
    kAnalyticsResultInvalidData = 6
};

class AnalyticsEventApi
{
public:
    // Starts with one reference (the manager's). The client is the analytics client of the connect
    // settings; `values` are its persisted values (the custom-event hour window).
    AnalyticsEventApi(CloudServiceClient& client, AnalyticsValues& values);
    ~AnalyticsEventApi();

    int SendCustomEvent(CustomEventEnvelope& event);
    int SendCustomEventName(const char* eventName);
    int SetUserId(const char* userId);
    // 0 "M", 1 "F", anything else "U".
    int SetUserGender(int32_t gender);
    int SetUserBirthYear(int32_t year);
    int Transaction(const char* productId, double amount, const char* currency);
    int TransactionWithReceipt(const char* productId, double amount, const char* currency, const char* receiptData, const char* signature);

    void AddRef() { m_RefCount.fetch_add(1); }
    // The last release destroys the object.
    void Release();

    // Listens for loaded scenes (once).
    void RegisterSceneCallback();
    // Posts "qorva.sceneLoad" for the scene of the handle.
    void OnSceneAwake(int sceneHandle);

private:
    int Status() const;
    int CheckCustomEventLimits(const CustomEventEnvelope& event);
    // Counts the event in the hour window, or refuses it (nothing stored then).
    bool PassesHourlyLimit();
    void Post(CloudEventEnvelope& event);

    CloudServiceClient* m_Client;
    AnalyticsValues* m_Values;
    QorvaStr m_ServiceName;
    std::atomic<int32_t> m_RefCount{1};
    bool m_SceneCallbackRegistered = false;
};

class QorvaAnalyticsManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(QorvaAnalyticsManager, GlobalGameManager)
public:
    QorvaAnalyticsManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~QorvaAnalyticsManager() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    // Waits for the first loaded scene to make the API (see the .cpp).
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // The API object, made on first use (null without the connect settings manager).
    AnalyticsEventApi* GetApi();

private:
    AnalyticsEventApi* m_Api = nullptr;
    bool m_WaitingForScene = false;
};

// The manager of slot 21, or null.
QorvaAnalyticsManager* GetAnalyticsManager();
void RegisterQorvaAnalyticsClasses();
// The analytics tables (QorvaAnalyticsHandler, then CustomEventData); returns the number registered.
size_t RegisterQorvaAnalyticsBindings();
