#include "GameManagers/ApplicationInfo.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Time/Timer.h"
#include "GameManagers/PlayerSettings.h"

namespace
{
ApplicationInfo* gApplicationInfo = NULL;
AdvertisingIdentifierRequests* gAdvertisingRequests = NULL;

void CreateApplicationServices(void*)
{
    if (gApplicationInfo == NULL)
        gApplicationInfo = QORVA_NEW(ApplicationInfo, kMemManager)();
    if (gAdvertisingRequests == NULL)
        gAdvertisingRequests = QORVA_NEW(AdvertisingIdentifierRequests, kMemManager)();
}

void DestroyApplicationServices(void*)
{
    QORVA_DELETE(gAdvertisingRequests, kMemManager);
    gAdvertisingRequests = NULL;
    QORVA_DELETE(gApplicationInfo, kMemManager);
    gApplicationInfo = NULL;
}
StartupTableRegistration gApplicationServicesRegistration(&CreateApplicationServices, &DestroyApplicationServices, 0);

// Seconds since the first call.
double PlatformTimeSeconds()
{
    static const uint64_t start = GetHighPrecisionTicks();
    return TicksToSeconds(GetHighPrecisionTicks() - start);
}
}  // namespace

QorvaStr ApplicationInfo::GetBundleIdentifier() const
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != NULL ? settings->bundleIdentifier : QorvaStr();
}

QorvaStr ApplicationInfo::GetVersion() const
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != NULL ? settings->bundleVersion : QorvaStr();
}

ApplicationInfo& GetApplicationInfo()
{
    CreateApplicationServices(NULL);
    return *gApplicationInfo;
}

AdvertisingIdentifierRequests& GetAdvertisingIdentifierRequests()
{
    CreateApplicationServices(NULL);
    return *gAdvertisingRequests;
}

AdvertisingIdentifierRequests::AdvertisingIdentifierRequests()
    : m_TrackingEnabled(false), m_ResultTime(0.0f), m_HasResult(false), m_Status(0), m_Delegates{}, m_Clock(PlatformTimeSeconds)
{
}

AdvertisingIdentifierRequests::~AdvertisingIdentifierRequests()
{
    // Waiting callers are discarded unanswered; the managed handles are released.
    if (m_Delegates.releaseHandle != NULL)
        for (uint64_t handle : m_ManagedRequests)
            m_Delegates.releaseHandle(handle);
}

void AdvertisingIdentifierRequests::SetManagedDelegates(const AdvertisingManagedDelegates* delegates)
{
    m_Delegates = delegates != NULL ? *delegates : AdvertisingManagedDelegates{};
}

void AdvertisingIdentifierRequests::SetClock(double (*clock)())
{
    m_Clock = clock != NULL ? clock : PlatformTimeSeconds;
}

void AdvertisingIdentifierRequests::StoreResult(const QorvaStr& advertisingId, bool trackingEnabled, const QorvaStr& errorText)
{
    m_AdvertisingId = advertisingId;
    m_TrackingEnabled = trackingEnabled;
    m_ErrorText = errorText;
    m_ResultTime = (float)m_Clock();
    m_HasResult = true;
    m_Status = 2;  // a result is there: the next request answers every queued caller
}

bool AdvertisingIdentifierRequests::HasFreshResult()
{
    if (m_HasResult && (float)m_Clock() - m_ResultTime > (float)kResultLifetimeSeconds)
        m_HasResult = false;
    return m_HasResult;
}

bool AdvertisingIdentifierRequests::RequestManaged(MonoObject* delegate)
{
    const uint64_t handle = m_Delegates.createStrongHandle != NULL ? m_Delegates.createStrongHandle(delegate)
                                                                   : (uint64_t)(uintptr_t)delegate;
    m_ManagedRequests.push_back(handle);
    if (!HasFreshResult())
    {
        m_Status = 1;
        return false;
    }
    // A delegate that throws is logged by the host and the others are still answered.
    for (uint64_t queued : m_ManagedRequests)
    {
        if (m_Delegates.invoke != NULL)
            m_Delegates.invoke(queued, m_AdvertisingId, m_TrackingEnabled, m_ErrorText);
        if (m_Delegates.releaseHandle != NULL)
            m_Delegates.releaseHandle(queued);
    }
    m_ManagedRequests.clear();
    return m_Status != 1;
}

bool AdvertisingIdentifierRequests::RequestNative(AdvertisingIdentifierCallback* callback)
{
    Mutex::AutoLock lock(m_NativeMutex);
    m_NativeRequests.push_back(callback);
    if (!HasFreshResult())
    {
        m_Status = 1;
        return false;
    }
    for (AdvertisingIdentifierCallback* queued : m_NativeRequests)
        queued->Invoke(m_AdvertisingId, m_TrackingEnabled, m_ErrorText);
    m_NativeRequests.clear();
    return m_Status != 1;
}
