/*
 * Uploads event blocks one at a time, in batches, and deletes a block's folder once its events are
 * gone. A block arrives from a flush while idle or from the folder scan and becomes m_CurrentBlock
 * until Release. PrepareAndSend builds the request, Tick polls it, and OnRequestFinished either
 * arms the retry timer or queues OnUploadFinished, which removes the sent events and goes on with
 * the next batch or folder. Initialize must come before Start, and the loops and jobs check
 * m_State again so that a Stop takes effect between steps.
 */
#include "Web/Cloud/CloudBlockUploader.h"

#include "Files/FileSystem/FileSystem.h"
#include "Foundation/Hashes/SpookyHash.h"
#include "Foundation/Strings/StringFormat.h"
#include "Web/Cloud/CloudTime.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdlib>

namespace
{
// A text as a JSON string (quoted and escaped).
QorvaStr JsonQuoted(const QorvaStr& text)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.c_str(), rapidjson::SizeType(text.size()));
    return QorvaStr(buffer.GetString(), buffer.GetSize());
}

// The 16 bytes of the body's SpookyHash (seeds 0) in memory order, as lower-case hex.
QorvaStr DataBlockId(const QorvaStr& body)
{
    uint64_t halves[2] = {0, 0};
    SpookyHash::Hash128(body.data(), body.size(), &halves[0], &halves[1]);
    QorvaStr out;
    // Takes the lowest byte first: a half of 0x1122334455667788 is written as "8877665544332211",
    // which is its memory order on a little-endian machine.
    for (uint64_t half : halves)
        for (int i = 0; i < 8; ++i)
            out += Format("%02x", unsigned((half >> (8 * i)) & 0xFF));
    return out;
}

int32_t Now() { return int32_t(GetUnixTimeSeconds()); }
} // namespace

CloudBlockUploader::CloudBlockUploader() { m_RequestHandler.SetNotify(&OnRequestFinished, this); }

CloudBlockUploader::~CloudBlockUploader()
{
    // The request belongs to someone else and may outlive the uploader, so it must not keep a
    // pointer to the m_RequestHandler member.
    if (m_Request != nullptr)
        m_Request->SetHandler(nullptr);
}

bool CloudBlockUploader::Initialize(const QorvaStr& archiveFolder, char* buffer, size_t bufferSize, CloudJobScheduler* scheduler,
                                    CloudWebRequest* request)
{
    // A second call is refused until Shutdown has put the state back, so the buffer and request
    // cannot be swapped under a running upload.
    if (m_State != kNotInitialized)
        return false;
    m_Buffer = buffer;
    m_BufferSize = bufferSize;
    m_Scheduler = scheduler;
    m_CurrentBlock = nullptr;
    m_OwnBlock.Reset();
    m_OwnBlock.rootPath = archiveFolder;
    m_LastFolderName.clear();
    m_RootPath = archiveFolder;
    m_Request = request;
    m_Request->SetHandler(&m_RequestHandler);
    m_State = kReady;
    return true;
}

bool CloudBlockUploader::Start(const CloudUploadConfig* config)
{
    if (m_State == kNotInitialized)
        return false;
    // A running uploader keeps the config it was started with; the new pointer is ignored.
    if (m_State == kRunning)
        return true;
    // The pointer is kept, not a copy, so the config must stay alive and in place while jobs or
    // Tick can still read it.
    m_Config = config;
    {
        std::lock_guard<std::recursive_mutex> lock(m_RequestLock);
        m_Request->SetUrl(config->url);
        m_Request->SetRequestHeader("Accept", "*/*");
        m_Request->SetRequestHeader("Content-Type", "application/json");
    }
    m_State = kRunning;
    if (m_CurrentBlock == nullptr)
        ScheduleScan();
    return true;
}

bool CloudBlockUploader::Stop()
{
    if (m_State != kRunning)
        return false;
    // Nothing is cancelled here. Loops and queued jobs see the new state at their next check and
    // end there.
    m_State = kReady;
    return true;
}

void CloudBlockUploader::ResetBackoff()
{
    m_RetryIndex = 0;
    // A delay of 0 means that no retry is waiting, and storing a value then would make Tick start
    // one. A waiting retry gets the first interval, still counted from the old m_RetryStart.
    if (m_RetryDelay.load() != 0)
        m_RetryDelay.store(m_Config != nullptr && !m_Config->retryIntervals.empty() ? m_Config->retryIntervals[0] : 60);
}

void CloudBlockUploader::ScheduleScan() { m_Scheduler->ScheduleJob(&ScanAndSendJob, this, nullptr); }

// Remembers the folder of the block still being filled, so that FindNextBlock stops in front of
// it.
void CloudBlockUploader::OnBlockStarted(CloudEventBlock& block) { m_LastFolderName = block.name; }

void CloudBlockUploader::OnBlockFlushed(CloudEventBlock& block)
{
    m_LastFolderName.clear();
    // While another block is in progress this one is not taken. The scan after that block looks
    // for folders on disk.
    if (m_Idle)
        UploadBlock(block);
}

void CloudBlockUploader::Release(CloudEventBlock& block)
{
    block.Reset();
    m_CurrentBlock = nullptr;
    m_Idle = true;
}

void CloudBlockUploader::UploadBlock(CloudEventBlock& block)
{
    if (m_State != kRunning)
        return;
    m_Idle = false;
    block.inUse = true;
    block.uploading = true;
    m_CurrentBlock = &block;
    // A result of 0 means the block has no events, so no request was made and no finish will come:
    // the block must be let go here.
    if (PrepareAndSend(block) == 0)
    {
        block.DeleteFolder(block.name);
        Release(block);
    }
}

void CloudBlockUploader::PrepareHeaders()
{
    std::lock_guard<std::recursive_mutex> lock(m_RequestLock);
    // Starts the count for a new body. SendRequest raises it first, so the first attempt reports 1
    // and the first retry 2.
    m_RetryCount = 0;
    m_Request->SetRequestHeader("event_count", Format("%lu", (unsigned long)m_EventsInRequest));
    m_Request->SetUploadData(m_Body.data(), int32_t(m_Body.size()));
    m_Request->SetRequestHeader("data_block_id", DataBlockId(m_Body));
    m_Request->SetRequestHeader("expired_session_dropped", Format("%lu", (unsigned long)m_ExpiredDropped));
    // The number of dropped blocks goes out with one prepared request and then starts again from
    // 0.
    m_ExpiredDropped = 0;
}

void CloudBlockUploader::SendRequest()
{
    std::lock_guard<std::recursive_mutex> lock(m_RequestLock);
    // A retry comes straight here without PrepareHeaders, so body and data_block_id stay the same
    // and the retry count shows the repeat.
    ++m_RetryCount;
    m_Request->SetRequestHeader("data_retry_count", Format("%lu", (unsigned long)m_RetryCount));
    m_Request->SetRequestHeader("continuous_request", Format("%lu", (unsigned long)m_ContinuousCount));
    m_Request->Send();
}

uint64_t CloudBlockUploader::PrepareAndSend(CloudEventBlock& block)
{
    const CloudUploadConfig& config = *m_Config;
    // A limit of 0 means no limit. With 25 events and a limit of 10 the block goes out as 10, 10
    // and 5, since OnUploadFinished removes each batch before preparing the next.
    m_EventsInRequest = block.events.size();
    if (config.maxEventsPerRequest != 0 && config.maxEventsPerRequest < m_EventsInRequest)
        m_EventsInRequest = config.maxEventsPerRequest;
    if (m_EventsInRequest == 0)
        return 0;
    QorvaStr url = config.url;
    if (config.eventsKey.empty())
    {
        if (!block.groupKey.empty())
            url = Format("%s/%s", config.url.c_str(), block.groupKey.c_str());
        m_Body = block.events[0]->text;
        // The body holds one bare event, so the count must be 1 whatever the configured limit;
        // otherwise RemoveFirst would drop events that were not sent.
        m_EventsInRequest = 1;
    }
    else if (config.useJsonObject != 0)
    {
        // Builds one JSON object, with the default keys {"header":H,"events":[A,B]}. The header
        // and the event texts are inserted as they are and must already be valid JSON.
        m_Body = "{";
        if (!block.header.empty())
            m_Body += "\"" + config.headerKey + "\":" + block.header + ",";
        m_Body += "\"" + config.eventsKey + "\":[";
        bool first = true;
        for (uint64_t i = 0; i < m_EventsInRequest; ++i)
        {
            // Empty events are left out of the body but stay in m_EventsInRequest, so they are
            // removed from the block together with the batch.
            if (block.events[i]->text.empty())
                continue;
            if (!first)
                m_Body += ",";
            m_Body += block.events[i]->text;
            first = false;
        }
        m_Body += "]}";
    }
    else
    {
        // Builds separate lines instead: the header object on the first, then one event text per
        // line.
        m_Body.clear();
        if (!block.header.empty())
            m_Body += "{\"" + config.headerKey + "\":" + block.header + "}\n";
        for (uint64_t i = 0; i < m_EventsInRequest; ++i)
            if (!block.events[i]->text.empty())
                m_Body += block.events[i]->text + "\n";
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_RequestLock);
        m_Request->SetUrl(url);
    }
    PrepareHeaders();
    // With a limit of 20 the 21st request in a row is prepared but held back. The pause borrows
    // the retry timer, so Tick later queues Retry, which sends this request; the count restarts at
    // 1 because the held request is the first of the new run.
    ++m_ContinuousCount;
    if (config.maxContinuousRequests != 0 && config.pauseSeconds != 0 && m_ContinuousCount > config.maxContinuousRequests)
    {
        m_ContinuousCount = 1;
        m_RetryStart = Now();
        m_RetryDelay.store(int32_t(config.pauseSeconds));
    }
    else
        SendRequest();
    return m_EventsInRequest;
}

void CloudBlockUploader::ScanAndSendJob(void* self, void*) { static_cast<CloudBlockUploader*>(self)->ScanAndSend(); }

void CloudBlockUploader::ScanAndSend()
{
    // A block is still in progress, and finishing it leads to the next scan.
    if (m_CurrentBlock != nullptr)
        return;
    while (m_State == kRunning)
    {
        CloudEventBlock* block = FindNextBlock();
        if (block == nullptr)
            break;
        // The search reads the disk and can take a while, so the state may have changed since the
        // loop test.
        if (m_State != kRunning)
            break;
        m_Idle = false;
        block->inUse = true;
        block->uploading = true;
        m_CurrentBlock = block;
        if (PrepareAndSend(*block) == 0)
        {
            block->DeleteFolder(block->name);
            Release(*block);
        }
        // A request is out or paused, and OnUploadFinished carries on from there. The loop goes
        // round again just for blocks that turned out to be empty.
        if (m_CurrentBlock != nullptr)
            return;
    }
    m_ContinuousCount = 0;
    m_Idle = true;
}

bool CloudBlockUploader::DeleteListedFolder(const QorvaStr& folder)
{
    const bool deleted = m_OwnBlock.DeleteFolder(folder);
    if (deleted)
        m_FailedFolders.erase(folder);
    else
        m_FailedFolders.insert(folder);
    return deleted;
}

CloudEventBlock* CloudBlockUploader::FindNextBlock()
{
    const uint32_t now = GetUnixTimeSeconds();
    // The first listing may end with nothing but deletions. The second one picks up folders that
    // appeared meanwhile and tries failed deletions once more.
    for (int listing = 0; listing < 2; ++listing)
    {
        FileEntryInfoList entries;
        if (!GetFileSystem().EnumeratePath(m_RootPath.c_str(), entries, false, kSkipHiddenFiles | kSkipVisibleFiles) || entries.empty())
            return nullptr;
        // Oldest first: the names start with the block id.
        std::vector<QorvaStr> folders;
        for (const FileEntryInfo& entry : entries)
            if (entry.isDirectory)
                folders.push_back(GetFileNameAfterSeparator(entry.path));
        std::sort(folders.begin(), folders.end());
        for (const QorvaStr& folder : folders)
        {
            if (m_State != kRunning)
                return nullptr;
            // With the names sorted, the folder still being written ends the search, and those
            // behind it wait for a later scan.
            if (folder == m_LastFolderName)
                return nullptr;
            // A folder whose deletion failed may hold events that were already delivered, so it is
            // not loaded again; just the deletion is repeated.
            if (m_FailedFolders.count(folder) != 0)
            {
                DeleteListedFolder(folder);
                continue;
            }
            // strtoull stops at the dot of the name: "170000000000042.0a1b2c3d" gives
            // 170000000000042, and dividing by 100000 leaves the creation time 1700000000 in
            // seconds.
            const uint32_t created = uint32_t(std::strtoull(folder.c_str(), nullptr, 10) / 100000u);
            const uint32_t expiry = m_Config != nullptr ? m_Config->expirySeconds : 0;
            // The test now >= created keeps the unsigned subtraction from wrapping when the clock
            // was set back. With the default expiry of 2592000, a block created at 1700000000 is
            // dropped from 1702592000 on.
            if (expiry != 0 && created != 0 && now >= created && now - created >= expiry)
            {
                // Counted once per folder even if the deletion fails, because the m_FailedFolders
                // branch above catches it next time.
                ++m_ExpiredDropped;
                DeleteListedFolder(folder);
            }
            else if (m_OwnBlock.HasDeleteMarker(folder))
                DeleteListedFolder(folder);
            else
            {
                m_OwnBlock.Reset();
                if (m_OwnBlock.LoadFromDisk(folder, m_Buffer, m_BufferSize))
                    return &m_OwnBlock;
                m_OwnBlock.Reset();
                // A folder that yields neither events nor a header is of no use and is removed.
                DeleteListedFolder(folder);
            }
        }
    }
    return nullptr;
}

void CloudBlockUploader::OnRequestFinished(void* self, CloudDownloadHandler& handler)
{
    CloudBlockUploader* uploader = static_cast<CloudBlockUploader*>(self);
    if (uploader->m_State != kRunning)
        return;
    // The mutex is recursive because Tick holds it while polling, and a finish reported from
    // inside Poll locks it again on the same thread.
    std::lock_guard<std::recursive_mutex> lock(uploader->m_RequestLock);
    const int32_t code = uploader->m_Request->GetResponseCode();
    // An answer from 400 to 499 counts as finished: the service refused this body, so the batch is
    // removed like a delivered one instead of being repeated.
    if (!handler.HasFailed() || (code >= 400 && code <= 499))
    {
        uploader->m_RetryDelay.store(0);
        uploader->m_RetryIndex = 0;
        uploader->m_Scheduler->ScheduleJob(&UploadFinishedJob, uploader, nullptr);
        return;
    }
    if (uploader->m_Config == nullptr)
        return;
    const std::vector<int32_t>& intervals = uploader->m_Config->retryIntervals;
    // The index stays on the last interval once it gets there, so further failures keep waiting
    // that long. An empty list gives 60 seconds.
    if (uploader->m_RetryIndex + 1 < intervals.size())
        ++uploader->m_RetryIndex;
    uploader->m_RetryStart = Now();
    uploader->m_RetryDelay.store(intervals.empty() ? 60 : intervals[size_t(uploader->m_RetryIndex)]);
}

void CloudBlockUploader::Tick()
{
    if (m_State != kRunning)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_RequestLock);
        m_Request->Poll();
    }
    const int32_t delay = m_RetryDelay.load();
    if (delay != 0 && Now() - m_RetryStart >= delay)
    {
        // Cleared before the job is queued, or the next frame would queue a second retry.
        m_RetryDelay.store(0);
        m_Scheduler->ScheduleJob(&RetryJob, this, nullptr);
    }
}

void CloudBlockUploader::RetryJob(void* self, void*) { static_cast<CloudBlockUploader*>(self)->Retry(); }

void CloudBlockUploader::Retry()
{
    if (m_CurrentBlock == nullptr || m_State != kRunning)
        return;
    CloudEventBlock& block = *m_CurrentBlock;
    const uint32_t now = GetUnixTimeSeconds();
    const uint32_t expiry = m_Config->expirySeconds;
    // The wait may have carried the block past its expiry since it was loaded, so the age is
    // checked again before sending.
    if (expiry != 0 && block.createdAt != 0 && now >= block.createdAt && now - block.createdAt >= expiry)
    {
        ++m_ExpiredDropped;
        if (block.DeleteFolder(block.name))
        {
            Release(block);
            ScanAndSend();
        }
        else
        {
            // The marker lets a later scan, even after a restart, recognize the folder as one to
            // delete instead of sending it.
            block.WriteDeleteMarker(block.name);
            SendDeleteFailedReport(block);
        }
        return;
    }
    SendRequest();
}

void CloudBlockUploader::UploadFinishedJob(void* self, void*) { static_cast<CloudBlockUploader*>(self)->OnUploadFinished(); }

void CloudBlockUploader::OnUploadFinished()
{
    // There is no current block after a delete_failed report, whose finish goes straight on to the
    // scan below.
    if (CloudEventBlock* block = m_CurrentBlock)
    {
        block->RemoveFirst(size_t(m_EventsInRequest));
        if (m_State != kRunning)
        {
            // Stopped during the upload: what is left of a changed block is written back, so that
            // the events just removed do not come back with the next load.
            if (block->dirty)
            {
                if (!block->events.empty())
                    block->WriteToDisk();
                else
                    block->DeleteFolder(block->name);
                Release(*block);
            }
            return;
        }
        if (PrepareAndSend(*block) != 0)
            return;
        if (!block->DeleteFolder(block->name))
        {
            block->WriteDeleteMarker(block->name);
            SendDeleteFailedReport(*block);
            return;
        }
        Release(*block);
    }
    ScanAndSend();
}

void CloudBlockUploader::SendDeleteFailedReport(CloudEventBlock& block)
{
    // Keeps FindNextBlock from loading the folder again, and so from reporting it a second time.
    m_FailedFolders.insert(block.name);
    const CloudUploadConfig& config = *m_Config;
    const CloudEventBlock::DeleteResults& r = block.deleteResults;
    m_Body = "{";
    if (!block.header.empty())
        m_Body += "\"" + config.headerKey + "\":" + block.header + ",";
    // The path and the folder are escaped: a path may hold quotes or backslashes.
    m_Body += Format("\"%s\":[{\"type\":\"error\",\"name\":\"delete_failed\",\"custom_params\":{\"path\":%s,\"folder\":%s,"
                     "\"files\":[{\"name\":\"e\",\"result\":%d,\"locked\":%d},{\"name\":\"s\",\"result\":%d,\"locked\":%d}]}}]}",
                     config.eventsKey.c_str(), JsonQuoted(block.rootPath).c_str(), JsonQuoted(block.name).c_str(), r.eDeleted ? 1 : 0,
                     r.eLocked ? 1 : 0, r.sDeleted ? 1 : 0, r.sLocked ? 1 : 0);
    m_EventsInRequest = 1;
    // The block's name, header and results are already in m_Body, so it can be reset now. Doing
    // this earlier would empty the report.
    Release(block);
    PrepareHeaders();
    SendRequest();
}
