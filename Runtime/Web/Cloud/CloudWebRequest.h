#pragma once
// The cloud services' HTTP request over the legacy download object: its own request headers, the
// response's status and headers parsed once the transfer is done, and a handler that receives the
// body on success. File downloads write the body into a file and are queued one at a time.

#include "Foundation/Strings/QorvaString.h"
#include "Files/FileSystem/FileSystemHandler.h"

#include <cstdint>
#include <deque>
#include <map>

class WWW;

class CloudDownloadHandler
{
public:
    typedef void (*FinishedCallback)(void* owner, CloudDownloadHandler& handler);
    virtual ~CloudDownloadHandler() {}
    virtual size_t ReceiveData(const void* bytes, size_t length);
    virtual void SetContentLength(uint64_t) {}
    virtual void OnSuccess();
    virtual void OnFailure();
    virtual bool IsDone() const { return m_Done; }
    virtual bool HasFailed() const { return m_Failed; }
    virtual void Reset() { m_Done = m_Failed = false; }
    void SetNotify(FinishedCallback callback, void* owner)
    {
        m_Notify = callback;
        m_NotifyOwner = owner;
    }

protected:
    bool m_Done = false;
    bool m_Failed = false;
    FinishedCallback m_Notify = nullptr;
    void* m_NotifyOwner = nullptr;
};

class CloudWebRequest
{
public:
    typedef std::map<QorvaStr, QorvaStr> HeaderMap;
    enum Result
    {
        kNotParsed = 0,
        kSuccess = 1,
        kFailure = 2
    };

    CloudWebRequest() = default;
    virtual ~CloudWebRequest();
    CloudWebRequest(const CloudWebRequest&) = delete;
    CloudWebRequest& operator=(const CloudWebRequest&) = delete;

    virtual void SetUrl(const QorvaStr& url) { m_Url = url; }
    virtual void SetUploadData(const void* data, int32_t length)
    {
        m_UploadData = data;
        m_UploadLength = length;
    }
    virtual void Reset();
    virtual bool Send();
    virtual bool IsDone();
    virtual bool CanPoll() { return true; }
    // Main thread: delivers the outcome to the handler once the transfer is done.
    virtual void Poll();
    virtual int32_t GetResponseCode();
    virtual void SetHandler(CloudDownloadHandler* handler) { m_Handler = handler; }
    virtual void SetRequestHeader(const QorvaStr& name, const QorvaStr& value) { m_RequestHeaders[name] = value; }
    // Null when absent.
    virtual const QorvaStr* GetRequestHeader(const QorvaStr& name) const;
    virtual const QorvaStr* GetResponseHeader(const QorvaStr& name);
    HeaderMap& GetRequestHeaders() { return m_RequestHeaders; }
    const HeaderMap& GetResponseHeaders();
    int GetResult() const { return m_Result; }
    // Whether a transfer is running or finished and not yet delivered.
    bool HasTransfer() const { return m_Transfer != nullptr; }
    const QorvaStr& GetUrl() const { return m_Url; }

private:
    void Parse();

    QorvaStr m_Url;
    const void* m_UploadData = nullptr;
    int32_t m_UploadLength = -1;
    CloudDownloadHandler* m_Handler = nullptr;
    WWW* m_Transfer = nullptr;
    int32_t m_ResponseCode = 0;
    int m_Result = kNotParsed;
    HeaderMap m_RequestHeaders;
    HeaderMap m_ResponseHeaders;
};

// Writes the body into a file (prepared beforehand; left as it was when the request fails).
class CloudFileDownloadHandler : public CloudDownloadHandler
{
public:
    ~CloudFileDownloadHandler() override { Close(); }
    size_t ReceiveData(const void* bytes, size_t length) override;
    void SetContentLength(uint64_t value) override { m_ContentLength = value; }
    void OnSuccess() override;
    void OnFailure() override;
    virtual bool PrepareFile(const QorvaStr& path);
    uint64_t GetBytesWritten() const { return m_BytesWritten; }

private:
    void Close();

    bool m_Prepared = false;
    bool m_Open = false;
    bool m_OpenFailed = false;
    QorvaStr m_Path;
    FileAccessor m_File;
    uint64_t m_ContentLength = 0;
    uint64_t m_BytesWritten = 0;
};

class CloudFileDownload : public CloudFileDownloadHandler
{
public:
    CloudFileDownload() { request.SetHandler(this); }
    bool PrepareFile(const QorvaStr& path) override
    {
        fileName = path;
        return CloudFileDownloadHandler::PrepareFile(path);
    }

    CloudWebRequest request;
    QorvaStr etag;
    bool changed = false;
    QorvaStr fileName;
};

// Receives each finished download once, in queue order.
class CloudDownloadListener
{
public:
    virtual ~CloudDownloadListener() {}
    virtual void OnFileDownloaded(const QorvaStr& fileName, const QorvaStr& etag, bool changed, int32_t responseCode) = 0;
};

// The handler's download queue (main thread): one download runs at a time.
class CloudDownloadQueue
{
public:
    ~CloudDownloadQueue() { Clear(); }
    // False when the file cannot be prepared. headers may be null.
    bool QueueDownload(const QorvaStr& serviceFolder, const QorvaStr& fileName, const QorvaStr& url, const CloudWebRequest::HeaderMap* headers);
    // One step per frame.
    void Update(CloudDownloadListener* listener);
    // Destroys every queued download unreported.
    void Clear();
    size_t GetCount() const { return m_Downloads.size(); }

private:
    std::deque<CloudFileDownload*> m_Downloads;
};
