/*
 * Ties one service's event dispatcher, uploader, downloads and files to a common folder and a
 * common job scheduler. Initialize builds these parts and Shutdown takes them down; in between,
 * most calls check the initialized flag and pass on to a part. Queued events go to the dispatcher,
 * whose flushed blocks reach the uploader as its listener. Update drives the downloads, the flush
 * timer and the uploader, while file reads can also run as jobs that report to the service
 * listener.
 */
#include "Web/Cloud/CloudServiceHandler.h"

#include "Files/FileSystem/FileSystem.h"
#include "Files/FileSystem/PathHelpers.h"
#include "Foundation/Folders/ApplicationFolders.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Web/Cloud/CloudWebServicesManager.h"

#include <filesystem>

namespace
{
// Indexed by service type, so the order has to match those constants. The name is also the last
// part of the service folder's path, so changing one moves that service's files.
const char* const kServiceNames[kCloudServiceTypeCount] = {"UnknownType", "Analytics", "EditorAnalytics"};

// One job of the two-argument form, carried to the queue's one-argument function.
struct ScheduledJob
{
    CloudJobScheduler::JobFunction function;
    void* a;
    void* b;
};

void RunScheduledJob(void* data)
{
    ScheduledJob* job = static_cast<ScheduledJob*>(data);
    job->function(job->a, job->b);
    // Frees the carrier alone; what a and b point to is the function's concern, as with the
    // request that ReadFileJob deletes.
    QORVA_DELETE(job, kMemCloudService);
}
}  // namespace

const char* GetCloudServiceName(int type)
{
    return type >= 0 && type < kCloudServiceTypeCount ? kServiceNames[type] : "";
}

// --- the worker ---

bool CloudJobQueueScheduler::Start()
{
    if (m_Started)
        return false;
    m_Queue = QORVA_NEW(JobQueue, kMemCloudService)(1, 32768, -1, kJobQueueFlag2, "CloudJobScheduler", "Worker Thread");
    m_Queue->SetThreadPriority(kBelowNormalPriority);
    m_Started = true;
    return true;
}

bool CloudJobQueueScheduler::Stop()
{
    if (!m_Started)
        return false;
    // The queue is shut down before it is deleted. m_Started stays true meanwhile, so a job that
    // schedules another still gets past the check in ScheduleJob.
    m_Queue->Shutdown(JobQueue::kShutdownWhenIdle);
    QORVA_DELETE(m_Queue, kMemCloudService);
    m_Queue = nullptr;
    m_Started = false;
    return true;
}

void CloudJobQueueScheduler::ScheduleJob(JobFunction job, void* a, void* b)
{
    // Before Start and after Stop the call is ignored and the function does not run.
    if (!m_Started)
        return;
    ScheduledJob* scheduled = QORVA_NEW(ScheduledJob, kMemCloudService)();
    scheduled->function = job;
    scheduled->a = a;
    scheduled->b = b;
    m_Queue->ScheduleJob(&RunScheduledJob, scheduled, JobGroupID(), kNormalJobPriority);
}

// --- the handler ---

struct CloudServiceHandler::ReadRequest
{
    // A copy of the name, so the caller's string may go away before the job runs.
    QorvaStr fileName;
};

CloudServiceHandler::CloudServiceHandler(int serviceType, CloudWebServicesManager* manager)
    : m_ServiceType(serviceType), m_Manager(manager), m_ServiceName(GetCloudServiceName(serviceType))
{
}

CloudServiceHandler::~CloudServiceHandler() { Shutdown(); }

bool CloudServiceHandler::Initialize(const QorvaStr& projectId)
{
    if (IsInitialized())
        return false;
    m_ProjectId = projectId;
    QorvaStr base = GetPersistentDataPath();
    if (base.empty())
        base = GetTemporaryCachePath();
    // With base /data, project p1 and type 1 the folder is /data/Qorva/p1/Analytics.
    m_ServiceFolder = Format("%s%c%s%c%s%c%s", base.c_str(), '/', "Qorva", '/', projectId.c_str(), '/', m_ServiceName.c_str());
    m_ArchiveFolder = AppendPathName(m_ServiceFolder.c_str(), "ArchivedEvents");
    // A folder that cannot be made leaves blocks unwritten; the files' own operations then fail.
    CreateDirectoryRecursive(m_ArchiveFolder);
    // An external scheduler is borrowed: Shutdown stops the handler's own one and leaves this one
    // running.
    if (m_ExternalScheduler != nullptr)
        m_Scheduler = m_ExternalScheduler;
    else
    {
        m_OwnScheduler.Start();
        m_Scheduler = &m_OwnScheduler;
    }
    m_ReadBuffer = static_cast<char*>(QORVA_MALLOC(kMemCloudService, kReadBufferSize));
    m_Dispatcher.Initialize(m_ArchiveFolder, m_Scheduler);
    m_Uploader.Initialize(m_ArchiveFolder, m_ReadBuffer, kReadBufferSize, m_Scheduler, &m_Request);
    m_Dispatcher.SetListener(&m_Uploader);
    if (m_Manager != nullptr)
        m_Manager->AddToUpdateList(this);
    // Set last, so calls that check the flag are refused until the folder, scheduler, buffer and
    // parts are in place.
    m_Initialized.store(1);
    return true;
}

bool CloudServiceHandler::Shutdown()
{
    if (!IsInitialized())
        return false;
    // Cleared first, so new calls are refused while the parts go down.
    m_Initialized.store(0);
    if (m_Manager != nullptr)
        m_Manager->RemoveFromUpdateList(this);
    m_Dispatcher.Shutdown();
    m_Uploader.Shutdown();
    // Jobs still queued run here; they see the handler shut down.
    if (m_Scheduler == &m_OwnScheduler)
        m_OwnScheduler.Stop();
    m_Scheduler = nullptr;
    // The uploader was given this buffer, so it is freed after the handler's own worker has
    // stopped.
    QORVA_FREE(kMemCloudService, m_ReadBuffer);
    m_ReadBuffer = nullptr;
    m_Downloads.Clear();
    return true;
}

void CloudServiceHandler::Release()
{
    if (m_RefCount.fetch_sub(1) != 1)
        return;
    // The destructor calls Shutdown again, which then returns at once. Nothing may touch the
    // handler after the delete below.
    Shutdown();
    if (m_Manager != nullptr)
        m_Manager->RemoveServiceHandler(this);
    QORVA_DELETE(this, kMemCloudService);
}

bool CloudServiceHandler::StartDispatcher(const QorvaStr& header, int32_t maxEventsPerBlock, int32_t flushIntervalSeconds)
{
    return IsInitialized() && m_Dispatcher.Start(header, maxEventsPerBlock, flushIntervalSeconds);
}

bool CloudServiceHandler::PauseDispatcher(bool flushNow) { return IsInitialized() && m_Dispatcher.Pause(flushNow); }

bool CloudServiceHandler::StopDispatcher() { return IsInitialized() && m_Dispatcher.Stop(); }

bool CloudServiceHandler::QueueEvent(CloudQueuedEvent* event) { return IsInitialized() && m_Dispatcher.QueueEvent(event); }

bool CloudServiceHandler::FlushAndUpload()
{
    if (!IsInitialized())
        return false;
    m_Uploader.ScheduleScan();
    // True means that the flush was scheduled, not that a block has been written.
    return m_Dispatcher.FlushCurrent();
}

bool CloudServiceHandler::StartUploader(const CloudUploadConfig& config, const CloudWebRequest::HeaderMap& headers)
{
    // The uploader gets a pointer to this member, so the caller's config may be temporary. Config
    // and headers are stored even when the handler is not initialized and the call returns false.
    m_UploadConfig = config;
    if (&headers != &m_Request.GetRequestHeaders())
        m_Request.GetRequestHeaders() = headers;
    return IsInitialized() && m_Uploader.Start(&m_UploadConfig);
}

bool CloudServiceHandler::StopUploader() { return IsInitialized() && m_Uploader.Stop(); }

bool CloudServiceHandler::ResetUploadBackoff()
{
    m_Uploader.ResetBackoff();
    return true;
}

bool CloudServiceHandler::ReadFile(const QorvaStr& fileName, QorvaStr& out)
{
    if (!IsInitialized())
        return false;
    FileAccessor file;
    if (!file.Open(AppendPathName(m_ServiceFolder.c_str(), fileName.c_str()).c_str(), kFilePermissionRead))
        return false;
    const uint64_t size = file.Size();
    bool ok = false;
    // An empty file counts as a failure and leaves out unchanged. After a short read the result is
    // false too, but out has already been resized.
    if (size != 0)
    {
        out.resize(size_t(size));
        uint64_t read = 0;
        ok = file.Read(size, &out[0], &read) && read == size;
    }
    file.Close();
    return ok;
}

bool CloudServiceHandler::WriteFile(const QorvaStr& fileName, const void* bytes, size_t length)
{
    if (!IsInitialized())
        return false;
    CloudFileDownloadHandler writer;
    const QorvaStr path = AppendPathName(m_ServiceFolder.c_str(), fileName.c_str());
    if (!writer.PrepareFile(path))
        return false;
    // Writing nothing still opens (and so truncates) the file.
    const size_t written = writer.ReceiveData(bytes, length);
    // With a length of 0 the byte counts match trivially, so the file's size is checked to confirm
    // that it was emptied.
    const bool ok = written == length && (length > 0 || FileSystemEntry(path.c_str()).Size() == 0);
    if (ok)
        writer.OnSuccess();
    else
        writer.OnFailure();
    return ok;
}

bool CloudServiceHandler::ReadFileAsync(const QorvaStr& fileName)
{
    if (!IsInitialized())
        return false;
    ReadRequest* request = QORVA_NEW(ReadRequest, kMemCloudService)();
    request->fileName = fileName;
    // The job now owns the request. True means scheduled; the outcome arrives through OnFileRead.
    m_Scheduler->ScheduleJob(&ReadFileJob, this, request);
    return true;
}

void CloudServiceHandler::ReadFileJob(void* handlerPointer, void* requestPointer)
{
    CloudServiceHandler* handler = static_cast<CloudServiceHandler*>(handlerPointer);
    ReadRequest* request = static_cast<ReadRequest*>(requestPointer);
    // If the handler was shut down in the meantime, the listener is not called, but the request is
    // still freed. A failed read is reported with ok false.
    if (handler->IsInitialized())
    {
        QorvaStr text;
        const bool ok = handler->ReadFile(request->fileName, text);
        if (CloudServiceListener* listener = handler->m_Listener.load())
            listener->OnFileRead(request->fileName, text, ok);
    }
    QORVA_DELETE(request, kMemCloudService);
}

bool CloudServiceHandler::QueueDownload(const QorvaStr& fileName, const QorvaStr& url, const CloudWebRequest::HeaderMap& headers)
{
    return IsInitialized() && m_Downloads.QueueDownload(m_ServiceFolder, fileName, url, &headers);
}

void CloudServiceHandler::OnFileDownloaded(const QorvaStr& fileName, const QorvaStr& etag, bool changed, int32_t responseCode)
{
    if (CloudServiceListener* listener = m_Listener.load())
        listener->OnFileDownloaded(fileName, etag, changed, responseCode);
}

bool CloudServiceHandler::Update()
{
    // True is returned when nothing was driven. For the editor type the flush timer therefore does
    // not advance here, and its blocks are flushed by count, flag, group change or request.
    if (!IsInitialized() || m_ServiceType == kCloudServiceEditorAnalytics)
        return true;
    m_Downloads.Update(this);
    m_Dispatcher.TimerTick();
    m_Uploader.Tick();
    return false;
}
