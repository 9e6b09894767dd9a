#pragma once
// One connected service's event pipeline for one project: its folders on disk (the service folder
// with a small file store, and the archive of stored blocks below it), the dispatcher that groups
// events into blocks, the uploader that sends stored blocks, the request and the queue of file
// downloads, and the one-worker job queue on which all block work runs in order. The client that
// drives a handler receives its two notifications as a CloudServiceListener.

#include "Web/Cloud/CloudBlockUploader.h"
#include "Web/Cloud/CloudEventDispatcher.h"
#include "Web/Cloud/CloudWebRequest.h"

#include <atomic>

class CloudWebServicesManager;
class JobQueue;

enum CloudServiceType
{
    kCloudServiceUnknown = 0,
    kCloudServiceAnalytics = 1,
    kCloudServiceEditorAnalytics = 2,
    kCloudServiceTypeCount = 3
};
// "UnknownType", "Analytics", "EditorAnalytics"; empty outside the table.
const char* GetCloudServiceName(int type);

class CloudServiceListener
{
public:
    virtual ~CloudServiceListener() {}
    virtual void OnFileDownloaded(const QorvaStr& fileName, const QorvaStr& etag, bool changed, int32_t responseCode) = 0;
    // On the handler's worker thread.
    virtual void OnFileRead(const QorvaStr& fileName, const QorvaStr& text, bool success) = 0;
};

// The handler's worker: a job queue with one thread, so jobs run one at a time in order.
class CloudJobQueueScheduler : public CloudJobScheduler
{
public:
    ~CloudJobQueueScheduler() override { Stop(); }
    bool Start();
    // Wakes and joins the worker; jobs still queued run on the caller's thread.
    bool Stop();
    void ScheduleJob(JobFunction job, void* a, void* b) override;
    bool IsStarted() const { return m_Started; }

private:
    bool m_Started = false;
    JobQueue* m_Queue = nullptr;
};

class CloudServiceHandler : private CloudDownloadListener
{
public:
    static constexpr size_t kReadBufferSize = 2048;

    // The manager (may be null) keeps the handler on its update list while it is initialised.
    CloudServiceHandler(int serviceType, CloudWebServicesManager* manager);
    ~CloudServiceHandler() override;
    CloudServiceHandler(const CloudServiceHandler&) = delete;
    CloudServiceHandler& operator=(const CloudServiceHandler&) = delete;

    bool Initialize(const QorvaStr& projectId);
    bool Shutdown();
    // Drops one reference; the last one shuts the handler down and destroys it.
    void Release();
    void Retain() { m_RefCount.fetch_add(1); }
    void SetListener(CloudServiceListener* listener) { m_Listener.store(listener); }

    bool StartDispatcher(const QorvaStr& header, int32_t maxEventsPerBlock, int32_t flushIntervalSeconds);
    bool PauseDispatcher(bool flushNow);
    bool StopDispatcher();
    bool QueueEvent(CloudQueuedEvent* event);
    bool FlushAndUpload();
    bool StartUploader(const CloudUploadConfig& config, const CloudWebRequest::HeaderMap& headers);
    bool StopUploader();
    bool ResetUploadBackoff();

    // Files of the service folder.
    bool ReadFile(const QorvaStr& fileName, QorvaStr& out);
    bool WriteFile(const QorvaStr& fileName, const void* bytes, size_t length);
    bool WriteFile(const QorvaStr& fileName, const QorvaStr& text) { return WriteFile(fileName, text.c_str(), text.size()); }
    // Reads on the worker and reports through the listener's OnFileRead.
    bool ReadFileAsync(const QorvaStr& fileName);
    // Main thread.
    bool QueueDownload(const QorvaStr& fileName, const QorvaStr& url, const CloudWebRequest::HeaderMap& headers);
    // Main thread, every frame; true asks the manager to take the handler off its update list.
    bool Update();

    // Before Initialize: block work runs on this scheduler instead of the handler's own worker.
    void UseScheduler(CloudJobScheduler* scheduler) { m_ExternalScheduler = scheduler; }
    // The manager going away leaves the handler to its remaining holders.
    void DetachManager() { m_Manager = nullptr; }

    int GetServiceType() const { return m_ServiceType; }
    bool IsInitialized() const { return m_Initialized.load() != 0; }
    const QorvaStr& GetServiceFolder() const { return m_ServiceFolder; }
    const QorvaStr& GetArchiveFolder() const { return m_ArchiveFolder; }
    const QorvaStr& GetProjectId() const { return m_ProjectId; }
    CloudEventDispatcher& GetDispatcher() { return m_Dispatcher; }
    CloudBlockUploader& GetUploader() { return m_Uploader; }
    CloudWebRequest& GetRequest() { return m_Request; }
    size_t GetDownloadCount() const { return m_Downloads.GetCount(); }

private:
    struct ReadRequest;
    static void ReadFileJob(void* handler, void* request);
    void OnFileDownloaded(const QorvaStr& fileName, const QorvaStr& etag, bool changed, int32_t responseCode) override;

    int m_ServiceType;
    CloudWebServicesManager* m_Manager;
    QorvaStr m_ProjectId;
    QorvaStr m_ServiceName;
    QorvaStr m_ServiceFolder;
    QorvaStr m_ArchiveFolder;
    CloudUploadConfig m_UploadConfig;
    CloudJobQueueScheduler m_OwnScheduler;
    CloudJobScheduler* m_ExternalScheduler = nullptr;
    CloudJobScheduler* m_Scheduler = nullptr;
    CloudEventDispatcher m_Dispatcher;
    // The request before the uploader: the uploader lets go of the request's handler when it is
    // destroyed, so the request must outlive it.
    CloudWebRequest m_Request;
    CloudBlockUploader m_Uploader;
    char* m_ReadBuffer = nullptr;
    std::atomic<int32_t> m_Initialized{0};
    std::atomic<int32_t> m_RefCount{1};
    CloudDownloadQueue m_Downloads;
    std::atomic<CloudServiceListener*> m_Listener{nullptr};
};
