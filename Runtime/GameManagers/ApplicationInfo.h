#pragma once
// What scripts and the connected services ask about the application itself: its bundle identifier
// and version (from the player settings), install mode and sandbox type (0 here), and the
// advertising identifier, which this platform has no source for (requests stay queued).

#include "Foundation/Strings/QorvaString.h"
#include "Foundation/Threads/Mutex.h"

#include <vector>

struct MonoObject;

class ApplicationInfo
{
public:
    QorvaStr GetBundleIdentifier() const;
    QorvaStr GetVersion() const;
    int GetInstallMode() const { return 0; }
    int GetSandboxType() const { return 0; }
};
ApplicationInfo& GetApplicationInfo();

// A native caller waiting for the advertising identifier.
class AdvertisingIdentifierCallback
{
public:
    virtual ~AdvertisingIdentifierCallback() {}
    virtual void Invoke(const QorvaStr& advertisingId, bool trackingEnabled, const QorvaStr& errorText) = 0;
};

// How managed delegates are held and answered; the managed runtime host installs it. Invoke
// returns false when the delegate threw (the host logs the exception).
struct AdvertisingManagedDelegates
{
    uint64_t (*createStrongHandle)(MonoObject* delegate);
    void (*releaseHandle)(uint64_t handle);
    bool (*invoke)(uint64_t handle, const QorvaStr& advertisingId, bool trackingEnabled, const QorvaStr& errorText);
};

class AdvertisingIdentifierRequests
{
public:
    enum { kResultLifetimeSeconds = 120 };
    AdvertisingIdentifierRequests();
    ~AdvertisingIdentifierRequests();

    // True when answered at once (a stored result that has not expired).
    bool RequestManaged(MonoObject* delegate);
    bool RequestNative(AdvertisingIdentifierCallback* callback);

    // What a platform source of the identifier stores.
    void StoreResult(const QorvaStr& advertisingId, bool trackingEnabled, const QorvaStr& errorText);
    void SetManagedDelegates(const AdvertisingManagedDelegates* delegates);
    // Seconds of the monotonic clock (replaceable for tests).
    void SetClock(double (*clock)());
    size_t GetQueuedManagedCount() const { return m_ManagedRequests.size(); }
    size_t GetQueuedNativeCount() const { return m_NativeRequests.size(); }
    int GetStatus() const { return m_Status; }

private:
    // Steps 2 and 3 shared by both kinds: expiry, then whether a result answers at once.
    bool HasFreshResult();

    QorvaStr m_AdvertisingId;
    bool m_TrackingEnabled;
    QorvaStr m_ErrorText;
    float m_ResultTime;
    bool m_HasResult;
    int m_Status;
    std::vector<uint64_t> m_ManagedRequests;
    std::vector<AdvertisingIdentifierCallback*> m_NativeRequests;
    Mutex m_NativeMutex;
    AdvertisingManagedDelegates m_Delegates;
    double (*m_Clock)();
};
AdvertisingIdentifierRequests& GetAdvertisingIdentifierRequests();
