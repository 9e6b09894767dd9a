/*
 * Holds what the download kinds share: creation through an installable creator, the reference
 * count, the error text under a lock, waits for completion, and turning received data into a
 * bundle or text. Create passes the request to the installed creator or, when there is none,
 * returns an object that has already failed. Once a stream loader exists, the done state, cache
 * state and bundle come from it, and its failure becomes the download's error if none was stored
 * before. CallWhenDone polls IsDone through the delayed-call manager and keeps a reference to the
 * download until the wait ends.
 */
#include "GameManagers/Downloads/WWW.h"

#include "GameManagers/Downloads/AssetBundleDownloadStream.h"
#include "GameManagers/Downloads/AssetBundleLoadServices.h"

#include "Files/Archive/ArchiveFormat.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/Misc/DelayedCallManager.h"

#include <cstring>
#include <strings.h>

namespace
{
std::atomic<WWW::Creator> gCreator{nullptr};

// Without a transfer kind: a download that ended at once with its error.
class WWWUnsupported : public WWW
{
public:
    // The error is stored during construction, so the caller sees the failure on the first
    // GetError without waiting for anything.
    explicit WWWUnsupported(const char* url) : WWW(false, Hash128(), 0), m_URL(url) { SetError("Unsupported protocol"); }
    const uint8_t* GetData() override { return nullptr; }
    const uint8_t* GetPartialData() override { return nullptr; }
    size_t GetSize() override { return 0; }
    size_t GetPartialSize() override { return 0; }
    double GetETA() override { return 0.0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    // There is no transfer to stop; the cancel text just replaces "Unsupported protocol" as the
    // reported error.
    bool Cancel() override
    {
        SetError("WWW request was cancelled");
        return false;
    }
    float GetProgress() override { return 1.0f; }
    float GetUploadProgress() override { return 1.0f; }
    QorvaStr GetUrl() override { return m_URL; }
    bool HasDownloadedOrMayBlock() override
    {
        LogDataOfFailedDownload(GetError());
        return false;
    }
    void BlockUntilDone() override {}
    // With no stream loader, WWW::IsDone returns this value, so a wait from CallWhenDone ends at
    // its first poll.
    bool IsDownloadDone() override { return true; }

private:
    QorvaStr m_URL;
};

// One wait of WWW::CallWhenDone.
struct CompletionRecord
{
    // May be null, in which case the wait counts as done at its first poll. Otherwise the record
    // owns one reference.
    WWW* www;
    WWW::DoneCallback callback;
    // Tested for null but not dereferenced later: the callback receives the object the delayed
    // call hands over, not this pointer.
    Object* object;
    void* userData;
    WWW::CleanupCallback cleanup;
};

// Matchers for CancelCalls: the first argument is the user data of a scheduled call, here its
// record, and the second is the value given to CancelCalls. This one picks a single wait, the next
// one every wait of the object that carries the same caller data.
bool IsThisRecord(void* userData, void* record) { return userData == record; }
bool HasThisUserData(void* record, void* userData) { return static_cast<CompletionRecord*>(record)->userData == userData; }

// Delayed calls run only for an object that exists, so a wait without an object is scheduled for
// the delayed-call manager itself (a global manager that lives as long as its queue).
int WaitInstanceID(Object* object) { return object != nullptr ? object->GetInstanceID() : GetDelayedCallManager().GetInstanceID(); }

// The call repeats until it is cancelled, so an unfinished download needs no rescheduling here:
// the function returns and asks again next time.
int WaitForWWWDone(Object* scheduledFor, void* userData)
{
    CompletionRecord* record = static_cast<CompletionRecord*>(userData);
    if (record->www == nullptr || record->www->IsDone())
    {
        Object* object = record->object != nullptr ? scheduledFor : nullptr;
        // The callback may end the object (and with it this wait): nothing of it is read afterwards.
        const int instanceID = WaitInstanceID(object);
        record->callback(object, record->userData);
        GetDelayedCallManager().CancelCalls(instanceID, WaitForWWWDone, IsThisRecord, record);
    }
    return 1;
}

// Clean-up of the delayed call, which owns the record. The record is deleted last because the
// reference and the caller's clean-up are both read from it.
void ReleaseCompletionRecord(void* userData)
{
    CompletionRecord* record = static_cast<CompletionRecord*>(userData);
    if (record->www != nullptr)
        record->www->Release();
    if (record->cleanup != nullptr)
        record->cleanup(record->userData);
    QORVA_DELETE(record, kMemWebRequest);
}

void CancelAndRelease(void* userData)
{
    WWW* www = static_cast<WWW*>(userData);
    www->Cancel();
    www->Release();
}
} // namespace

void WWW::SetCreator(Creator creator) { gCreator.store(creator); }
WWW::Creator WWW::GetCreator() { return gCreator.load(); }

WWW* WWW::Create(const char* url, const void* postData, int postLength, const HeaderMap& headers, bool, bool cache,
                 const Hash128& version, uint32_t crc)
{
    HeaderMap copy = headers;
    if (std::strlen(url) >= 4 && std::strncmp(url, "http", 4) == 0)
        copy["X-Qorva-Version"] = kEngineVersionString;
    // Loaded once into a local, so the null test and the call use the same pointer even if
    // SetCreator runs in between.
    Creator creator = gCreator.load();
    if (creator == nullptr)
        return QORVA_NEW(WWWUnsupported, kMemWebRequest)(url);
    return creator(url, postData, postLength, copy, cache, version, crc);
}

WWW::WWW(bool cache, const Hash128& version, uint32_t crc)
    : m_StreamLoader(nullptr), m_SignatureTested(false), m_BytesFed(0), m_AudioClip(nullptr), m_Cache(cache),
      m_VersionHash(version), m_CRC(crc), m_ThreadPriority(kNormalPriority), m_RefCount(1)
{
}

// SetStreamLoader stores the pointer without retaining it, so the reference dropped here is the
// one that came with the loader.
WWW::~WWW()
{
    if (AssetBundleDownloadStream* loader = m_StreamLoader.load())
        loader->Release();
    m_StreamLoader.store(nullptr);
}

// fetch_sub returns the count before the subtraction: from 2 it returns 2 and the object lives on,
// from 1 it returns 1 and the object is destroyed. Just one thread can see that 1.
void WWW::Release()
{
    if (m_RefCount.fetch_sub(1) == 1)
    {
        WWW* self = this;
        QORVA_DELETE(self, kMemWebRequest);
    }
}

// Each branch uses up one reference of the caller, who must not touch www afterwards unless it
// holds another. A pending CallWhenDone wait has its own, so the object outlives this call until
// that wait ends.
void WWW::Dispose(WWW* www, bool cancel)
{
    if (www == nullptr)
        return;
    // The cached kind's cancel unloads a bundle, which only the main thread may do; it joins no
    // transfer thread, so it runs here.
    if (cancel && JobSystemExists() && www->GetType() != kCachedDownload)
        GetJobQueue().ScheduleJob(CancelAndRelease, www, JobGroupID(), kNormalJobPriority);
    else if (cancel)
        CancelAndRelease(www);
    else
        www->Release();
}

// The reference is taken before scheduling, so the caller may release its own right after this
// returns. ReleaseCompletionRecord gives it back.
void WWW::CallWhenDone(WWW* www, DoneCallback callback, Object* object, void* userData, CleanupCallback cleanup)
{
    CompletionRecord* record = QORVA_NEW(CompletionRecord, kMemWebRequest)();
    record->www = www;
    record->callback = callback;
    record->object = object;
    record->userData = userData;
    record->cleanup = cleanup;
    if (www != nullptr)
        www->Retain();
    GetDelayedCallManager().ScheduleCall(WaitForWWWDone, WaitInstanceID(object), 0.0f, record, -1.0f, ReleaseCompletionRecord,
                                         kRunDynamicFrameRate | kWaitForNextFrame);
}

// Both arguments must equal those given to CallWhenDone. With a null object, this reaches every
// wait made without an object that has the same user data.
void WWW::CancelCallWhenDone(Object* object, void* userData)
{
    GetDelayedCallManager().CancelCalls(WaitInstanceID(object), WaitForWWWDone, HasThisUserData, userData);
}

bool WWW::IsDone()
{
    AssetBundleDownloadStream* loader = GetStreamLoader();
    if (loader == nullptr)
        return IsDownloadDone();
    if (loader->IsFailed())
        return true;
    // A transfer that ended without finishing the feed (an error or a cancel) is done too.
    if (IsDownloadDone() && !loader->IsComplete())
        return true;
    // Has to come before the IsDone query below, which may otherwise still answer for the state
    // before the feed was complete.
    loader->MarkDoneIfComplete();
    return loader->IsDone();
}

QorvaStr WWW::GetStoredError()
{
    Mutex::AutoLock lock(m_BaseLock);
    return m_Error;
}

// A loader failure is written into m_Error the first time it is seen, with the URL added, and
// later calls return that text. An error already stored by the transfer wins over it.
QorvaStr WWW::GetError()
{
    Mutex::AutoLock lock(m_BaseLock);
    AssetBundleDownloadStream* loader = m_StreamLoader.load();
    if (m_Error.empty() && loader != nullptr && loader->IsFailed())
        m_Error = loader->GetError() + " URL: " + GetUrl();
    return m_Error;
}

// Storing an empty text clears the error, after which GetError can pick up a loader failure again.
void WWW::SetError(const QorvaStr& error)
{
    Mutex::AutoLock lock(m_BaseLock);
    m_Error = error;
}

QorvaStr WWW::GetResponseHeaders() { return m_ResponseHeaders; }

bool WWW::IsCached()
{
    AssetBundleDownloadStream* loader = GetStreamLoader();
    return loader != nullptr ? loader->IsStoredInCache() : m_Cache;
}

void WWW::SetThreadPriority(int priority)
{
    m_ThreadPriority = priority;
    if (AssetBundleDownloadStream* loader = GetStreamLoader())
        loader->SetPriority(priority);
}

Object* WWW::GetAssetBundle()
{
    BlockUntilDone();
    if (!m_BundleLoadTried)
    {
        // Set before the attempt, so a failed load is not repeated: later calls give null and the
        // first message stays.
        m_BundleLoadTried = true;
        const AssetBundleLoadServices* services = GetAssetBundleLoadServices();
        if (AssetBundleDownloadStream* writer = GetStreamLoader())
        {
            // Asked before IsFailed, because completing the writer's load can itself be what
            // fails.
            m_LoadedBundleInstanceID = writer->GetAssetBundleInstanceID();
            if (m_LoadedBundleInstanceID == 0)
                m_BundleError = writer->IsFailed() ? writer->GetError() : GetError();
        }
        else if (services == nullptr)
            m_BundleError = "Asset bundles cannot be loaded in this player";
        else if (!GetError().empty())
            m_BundleError = GetError();
        else if (const uint8_t* data = GetData())
            m_LoadedBundleInstanceID = services->loadDownloadedBytes(GetUrl(), m_CRC, data, GetSize(), m_BundleError);
    }
    return m_LoadedBundleInstanceID != 0 ? Object::IDToPointer(m_LoadedBundleInstanceID) : nullptr;
}

// The size is passed along, so the data needs no terminating zero.
QorvaStr WWW::GetText()
{
    const uint8_t* data = GetData();
    return data != nullptr ? QorvaStr(reinterpret_cast<const char*>(data), GetSize()) : QorvaStr();
}

bool WWW::HasStreamLoaderFailed()
{
    AssetBundleDownloadStream* loader = GetStreamLoader();
    return loader != nullptr && loader->IsFailed();
}

void LogDataOfFailedDownload(const QorvaStr& error)
{
    ErrorString(Format("You are trying to load data from a www stream which had the following error when downloading.\n%s",
                       error.c_str()));
}

void LogDataOfUnfinishedDownload()
{
    ErrorString("You are trying to load data from a www stream which has not completed the download yet.\n"
                "You need to yield the download or wait until isDone returns true.");
}

bool IsFileURL(const char* url) { return url != nullptr && strncasecmp(url, "file://", 7) == 0; }
