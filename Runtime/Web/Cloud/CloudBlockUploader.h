#pragma once
// Delivers stored event blocks to the service: the block the dispatcher just flushed or, when
// idle, the oldest block folder on disk, sent in batches as POST requests; delivered events are
// removed and an empty block's folder deleted. Failed requests are retried after the configured
// delays, blocks past their expiry dropped, a run of requests paused, and a folder that cannot be
// deleted reported once. Block work runs on the handler's worker; polling and the retry timer on
// the main thread.

#include "Web/Cloud/CloudEventDispatcher.h"
#include "Web/Cloud/CloudWebRequest.h"

#include <mutex>
#include <set>
#include <vector>

struct CloudUploadConfig
{
    int32_t useJsonObject = 1;
    uint32_t maxEventsPerRequest = 1;
    uint32_t expirySeconds = 2592000;
    uint32_t maxContinuousRequests = 20;
    uint32_t pauseSeconds = 60;
    QorvaStr headerKey = "header";
    QorvaStr eventsKey = "events";
    QorvaStr url;
    std::vector<int32_t> retryIntervals;
};

class CloudBlockUploader : public CloudBlockListener
{
public:
    enum State
    {
        kNotInitialized = 0,
        kRunning = 1,
        kReady = 3
    };

    CloudBlockUploader();
    ~CloudBlockUploader() override;

    // The request is the handler's; the uploader becomes its handler's receiver.
    bool Initialize(const QorvaStr& archiveFolder, char* buffer, size_t bufferSize, CloudJobScheduler* scheduler, CloudWebRequest* request);
    bool Start(const CloudUploadConfig* config);
    bool Stop();
    void ResetBackoff();
    void ScheduleScan();
    // Main thread, every frame.
    void Tick();
    void Shutdown() { m_State = kNotInitialized; }

    void OnBlockStarted(CloudEventBlock& block) override;
    void OnBlockFlushed(CloudEventBlock& block) override;

    int GetState() const { return m_State; }
    int32_t GetRetryDelay() const { return m_RetryDelay; }
    bool IsIdle() const { return m_Idle; }
    const std::set<QorvaStr>& GetFailedFolders() const { return m_FailedFolders; }

private:
    static void OnRequestFinished(void* self, CloudDownloadHandler& handler);
    static void ScanAndSendJob(void* self, void*);
    static void RetryJob(void* self, void*);
    static void UploadFinishedJob(void* self, void*);

    void ScanAndSend();
    CloudEventBlock* FindNextBlock();
    bool DeleteListedFolder(const QorvaStr& folder);
    void UploadBlock(CloudEventBlock& block);
    uint64_t PrepareAndSend(CloudEventBlock& block);
    void PrepareHeaders();
    void SendRequest();
    void Retry();
    void OnUploadFinished();
    void SendDeleteFailedReport(CloudEventBlock& block);
    void Release(CloudEventBlock& block);

    std::atomic<int> m_State{kNotInitialized};
    const CloudUploadConfig* m_Config = nullptr;
    QorvaStr m_RootPath;
    CloudJobScheduler* m_Scheduler = nullptr;
    QorvaStr m_LastFolderName;
    bool m_Idle = true;
    char* m_Buffer = nullptr;
    size_t m_BufferSize = 0;
    uint64_t m_EventsInRequest = 0;
    uint64_t m_RetryCount = 0;
    uint64_t m_RetryIndex = 0;
    int32_t m_RetryStart = 0;
    std::atomic<int32_t> m_RetryDelay{0};
    uint32_t m_ContinuousCount = 0;
    uint32_t m_ExpiredDropped = 0;
    CloudWebRequest* m_Request = nullptr;
    CloudDownloadHandler m_RequestHandler;
    QorvaStr m_Body;
    CloudEventBlock* m_CurrentBlock = nullptr;
    CloudEventBlock m_OwnBlock;
    std::set<QorvaStr> m_FailedFolders;
    // The worker arms the request and the main thread polls it: both under this lock.
    std::recursive_mutex m_RequestLock;
};
