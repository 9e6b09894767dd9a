#pragma once
// One HTTP request: URL, method, request headers, an optional upload handler for the body and an
// optional download handler for the response body. Configured on the main thread and sent once;
// its job on the web request queue performs one transfer per hop, follows redirects itself and
// completes the request (and its async operation, on the main thread).

#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Threads/Mutex.h"
#include "GameManagers/Loading/AsyncOperation.h"
#include "Web/WebError.h"
#include "Web/WebHeaderMap.h"
#include "Web/WebRequestTransfer.h"

#include <atomic>
#include <cstdint>
#include <vector>

class UploadHandler;
class DownloadHandler;
class WebRequestAsyncOperation;

enum WebRequestState : int32_t
{
    kWebRequestModifiable = 1,
    kWebRequestInProgress = 2,
    kWebRequestDone = 3,
    kWebRequestError = 4,
};

const int32_t kMaxRedirectLimit = 128;
// A new request's redirect limit; the legacy download follows as many.
const int32_t kDefaultRedirectLimit = 32;

class QorvaWebRequest
{
public:
    // Null (and the error "Cannot create web request without initializing the system") before the
    // system is initialised.
    static QorvaWebRequest* Create();

    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that reaches zero aborts and deletes the request.
    void Release();
    int GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }

    // Setters: 31 unless the request is still modifiable.
    WebError SetUrl(const char* url);
    WebError SetMethod(int32_t method);
    WebError SetCustomMethod(const char* method);
    WebError SetRequestHeader(const char* name, const char* value);
    WebError SetUploadHandler(UploadHandler* handler);
    WebError SetDownloadHandler(DownloadHandler* handler);
    WebError SetRedirectLimit(int32_t limit);
    WebError SetChunkedTransfer(bool chunked);
    WebError SetUseHttpContinue(bool use);
    // Only for native callers and tests; scripts have no setter.
    void SetTimeoutMs(uint64_t timeoutMs) { m_TimeoutMs = timeoutMs; }
    // The engine's own last reports (the exception counts sent at the quit) are let run a short
    // while at shutdown; every other request in progress is aborted at once. Set before Begin.
    void SetEngineReport(bool report) { m_EngineReport.store(report, std::memory_order_release); }
    bool IsEngineReport() const { return m_EngineReport.load(std::memory_order_acquire); }
    // The operation the request completes; the request takes a reference until completion.
    void SetAsyncOperation(WebRequestAsyncOperation* operation);

    // Sends the request: 35 unless modifiable.
    WebError Begin();
    // Any thread, any state.
    void Abort() { m_Transfer.SetAborted(); }
    bool IsAborted() const { return m_Transfer.IsAborted(); }

    WebRequestState GetState() const { return (WebRequestState)m_State.load(std::memory_order_acquire); }
    bool IsDoneOrError() const;
    WebError GetResult() const { return (WebError)m_Result.load(std::memory_order_acquire); }
    // What scripts read as the error: the result's name, or what the request saw in more words
    // (a refused redirect names the scheme); empty for 0 and 1.
    QorvaStr GetErrorText() const;
    QorvaStr GetUrl() const;
    int32_t GetMethod() const;
    QorvaStr GetCustomMethod() const;
    int32_t GetRedirectLimit() const { return m_RedirectLimit; }
    uint32_t GetRedirectsFollowed() const { return m_RedirectsFollowed; }
    bool GetChunkedTransfer() const { return m_ChunkedTransfer; }
    bool GetUseHttpContinue() const { return m_UseHttpContinue; }
    UploadHandler* GetUploadHandler() const { return m_UploadHandler; }
    DownloadHandler* GetDownloadHandler() const { return m_DownloadHandler; }
    // Copies taken under the request's lock.
    bool FindRequestHeader(const char* name, QorvaStr& value) const;
    size_t GetResponseCount() const;
    // The last response's status, or 0 without a response record.
    int32_t GetLastResponseCode() const;
    bool FindLastResponseHeader(const char* name, QorvaStr& value) const;
    std::vector<QorvaStr> GetLastResponseHeaderNames() const;
    std::vector<int32_t> GetResponseCodes() const;

    // The transfer job (one worker of the web request queue).
    static void RunJob(void* request);

private:
    template<class T> friend void delete_internal(T*, MemLabelIdentifier);
    QorvaWebRequest();
    ~QorvaWebRequest();
    QorvaWebRequest(const QorvaWebRequest&) = delete;
    QorvaWebRequest& operator=(const QorvaWebRequest&) = delete;

    bool IsModifiable() const { return GetState() == kWebRequestModifiable; }
    void Run();
    WebError Prepare();
    WebError PerformTransfer();
    WebError ProcessResponse();
    void Complete();

    typedef std::vector<WebResponse, stl_allocator<WebResponse, kMemWebRequest>> ResponseList;

    std::atomic<int32_t> m_ReferenceCount{1};
    // Guards what the job rewrites and the main thread reads: URL, method, headers, responses.
    mutable Mutex m_Lock;
    WebRequestTransfer m_Transfer;
    int32_t m_RedirectLimit = kDefaultRedirectLimit;
    uint32_t m_RedirectsFollowed = 0;
    WebHeaderMap m_RequestHeaders;
    ResponseList m_Responses;
    DownloadHandler* m_DownloadHandler = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    WebString m_Url;
    int32_t m_Method = kWebRequestMethodGet;
    WebString m_CustomMethod;
    WebString m_ErrorText;
    std::atomic<int32_t> m_Result{kWebErrorOK};
    std::atomic<int32_t> m_State{kWebRequestModifiable};
    WebRequestAsyncOperation* m_AsyncOperation = nullptr;
    uint64_t m_TimeoutMs = 0;
    std::atomic<bool> m_EngineReport{false};
    bool m_ChunkedTransfer = true;
    bool m_UseHttpContinue = true;
    JobGroupID m_JobGroup;
};

// What scripts wait for: done when the request is Done or Error; holds a reference on the request.
class WebRequestAsyncOperation : public AsyncOperation
{
public:
    explicit WebRequestAsyncOperation(QorvaWebRequest* request);
    ~WebRequestAsyncOperation() override;
    bool IsDone() const override;
    float GetProgress() const override;
    QorvaWebRequest* GetRequest() const { return m_Request; }

    // Main thread: the waiting coroutine's completion, then the reference the request held.
    static void InvokeCompletion(void* operation);

private:
    QorvaWebRequest* m_Request;
};
