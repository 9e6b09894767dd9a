/*
 * Carries out a web request as a single job. The setters fill in the request while it can be
 * modified; Begin takes a reference for the job and schedules Run, which makes one transfer per
 * hop until a final response or an error. Complete then finishes the download handler, publishes
 * the end state and schedules the completion callback on the main thread. The URL, method,
 * headers, responses and error text are shared with other threads under m_Lock, while the state
 * and result are atomics.
 */
#include "Web/QorvaWebRequest.h"

#include "Files/Archive/ArchiveFormat.h"
#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Thread.h"
#include "Web/DownloadHandler.h"
#include "Web/UploadHandler.h"
#include "Web/WebRequestSystem.h"
#include "Web/WebUrl.h"

#include <cctype>
#include <cstring>

namespace
{
// A hop answered 100 or 101 is sent again; past this many such repeats the request fails.
const int kMaxInformationalRepeats = 8;

// The scheme a URL names, in lower case, when it is one other than http or https; empty for the
// web schemes and for a URL without a scheme, which passes unchanged (libcurl's scheme guesses are
// held to the web schemes on redirected hops).
QorvaStr RefusedRedirectScheme(const WebString& url)
{
    size_t i = 0;
    while (i < url.size() && (std::isalnum((unsigned char)url[i]) || url[i] == '+' || url[i] == '-' || url[i] == '.'))
        ++i;
    if (i == 0 || i >= url.size() || url[i] != ':' || !std::isalpha((unsigned char)url[0]))
        return QorvaStr();
    QorvaStr scheme(url.c_str(), i);
    // Lowered before the comparison, so that "HTTPS" counts as a web scheme too.
    for (char& c : scheme)
        c = (char)std::tolower((unsigned char)c);
    return scheme == "http" || scheme == "https" ? QorvaStr() : scheme;
}
}  // namespace

QorvaWebRequest* QorvaWebRequest::Create()
{
    if (!WebRequestSystem::IsInitialized())
    {
        ErrorString("Cannot create web request without initializing the system");
        return nullptr;
    }
    return QORVA_NEW(QorvaWebRequest, kMemWebRequest)();
}

QorvaWebRequest::QorvaWebRequest() : m_Transfer(m_Lock)
{
    WebRequestSystem::AcquireTransferLibrary();
    WebRequestSystem::AddLiveRequest(this);
}

QorvaWebRequest::~QorvaWebRequest()
{
    WebRequestSystem::RemoveLiveRequest(this);
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    if (m_AsyncOperation != nullptr)
        m_AsyncOperation->Release();
    WebRequestSystem::ReleaseTransferLibrary();
}

void QorvaWebRequest::Release()
{
    // The job holds its own reference, so a caller that lets go of a running request only lowers
    // the count, say from 2 to 1; the object then dies on the job thread at the end of Run. The
    // acquire-release order makes earlier writes by other owners visible to the thread that
    // deletes.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        m_Transfer.SetAborted();
        QORVA_DELETE(this, kMemWebRequest);
    }
}

WebError QorvaWebRequest::SetUrl(const char* url)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    Mutex::AutoLock lock(m_Lock);
    m_Url = url;
    return kWebErrorOK;
}

WebError QorvaWebRequest::SetMethod(int32_t method)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    Mutex::AutoLock lock(m_Lock);
    m_Method = method;
    // Cleared so that GetCustomMethod does not return a name left from an earlier SetCustomMethod.
    m_CustomMethod.clear();
    return kWebErrorOK;
}

WebError QorvaWebRequest::SetCustomMethod(const char* method)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    Mutex::AutoLock lock(m_Lock);
    m_CustomMethod = method;
    m_Method = kWebRequestMethodCustom;
    return kWebErrorOK;
}

WebError QorvaWebRequest::SetRequestHeader(const char* name, const char* value)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    Mutex::AutoLock lock(m_Lock);
    // A malformed name or value, or a reserved name, comes back as the error code from the map.
    return m_RequestHeaders.SetRequestHeader(name, value);
}

WebError QorvaWebRequest::SetUploadHandler(UploadHandler* handler)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    // The new handler is retained before the old one is released: setting the same handler again
    // when this request holds its only reference would otherwise destroy it. SetDownloadHandler
    // and SetAsyncOperation keep the same order.
    if (handler != nullptr)
        handler->Retain();
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    m_UploadHandler = handler;
    return kWebErrorOK;
}

WebError QorvaWebRequest::SetDownloadHandler(DownloadHandler* handler)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    if (handler != nullptr)
        handler->Retain();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    m_DownloadHandler = handler;
    return kWebErrorOK;
}

WebError QorvaWebRequest::SetRedirectLimit(int32_t limit)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    // Any negative limit is stored as -1, which ProcessResponse reads as no limit. A limit of 0 is
    // valid and makes the first redirect fail. Because negatives have left here, the unsigned cast
    // below cannot wrap.
    if (limit < 0)
    {
        m_RedirectLimit = -1;
        return kWebErrorOK;
    }
    if ((uint32_t)limit < m_RedirectsFollowed || limit > kMaxRedirectLimit)
        return kWebErrorRedirectLimitInvalid;
    m_RedirectLimit = limit;
    return kWebErrorOK;
}

WebError QorvaWebRequest::SetChunkedTransfer(bool chunked)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    m_ChunkedTransfer = chunked;
    return kWebErrorOK;
}

WebError QorvaWebRequest::SetUseHttpContinue(bool use)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    m_UseHttpContinue = use;
    return kWebErrorOK;
}

void QorvaWebRequest::SetAsyncOperation(WebRequestAsyncOperation* operation)
{
    if (operation != nullptr)
        operation->Retain();
    if (m_AsyncOperation != nullptr)
        m_AsyncOperation->Release();
    m_AsyncOperation = operation;
}

WebError QorvaWebRequest::Begin()
{
    // Only the first successful call gets past this. When the queue is missing the state has not
    // been touched yet, so the request can still be changed and sent later.
    if (!IsModifiable())
        return kWebErrorAlreadySent;
    JobQueue* queue = WebRequestSystem::GetQueue();
    if (queue == nullptr)
    {
        // The queue comes with the engine's graphics; a request sent before has nowhere to run.
        ErrorString("Cannot send a web request before the engine's graphics are initialized");
        return kWebErrorSDKError;
    }
    // State and reference are both set before the job is scheduled. A quick job could otherwise
    // store its end state and have it overwritten with "in progress", or drop a reference that was
    // not yet taken.
    m_State.store(kWebRequestInProgress, std::memory_order_release);
    Retain();
    // The id is known before the job can run: its completion depends on it.
    JobGroup* group = queue->CreateJob(&QorvaWebRequest::RunJob, this, JobGroupID());
    m_JobGroup = JobQueue::GetJobGroupID(group);
    queue->ScheduleGroup(group, kNormalJobPriority);
    return kWebErrorOK;
}

bool QorvaWebRequest::IsDoneOrError() const
{
    const WebRequestState state = GetState();
    return state == kWebRequestDone || state == kWebRequestError;
}

QorvaStr QorvaWebRequest::GetUrl() const
{
    // Returns a copy, since the job replaces m_Url at each redirect; after redirects this is the
    // last target, not the URL first set.
    Mutex::AutoLock lock(m_Lock);
    return QorvaStr(m_Url.c_str(), m_Url.size());
}

QorvaStr QorvaWebRequest::GetErrorText() const
{
    {
        Mutex::AutoLock lock(m_Lock);
        // A detailed text, such as the one for a refused redirect scheme, wins over the general
        // name of the result code. With neither, the text is empty.
        if (!m_ErrorText.empty())
            return QorvaStr(m_ErrorText.c_str(), m_ErrorText.size());
    }
    const char* name = WebErrorName(GetResult());
    return name != nullptr ? QorvaStr(name) : QorvaStr();
}

int32_t QorvaWebRequest::GetMethod() const
{
    Mutex::AutoLock lock(m_Lock);
    return m_Method;
}

QorvaStr QorvaWebRequest::GetCustomMethod() const
{
    Mutex::AutoLock lock(m_Lock);
    return QorvaStr(m_CustomMethod.c_str(), m_CustomMethod.size());
}

bool QorvaWebRequest::FindRequestHeader(const char* name, QorvaStr& value) const
{
    Mutex::AutoLock lock(m_Lock);
    const WebString* found = m_RequestHeaders.FindHeader(name);
    if (found == nullptr)
        return false;
    // Copied while the lock is held, because the found pointer leads into the map. When the header
    // is absent, value keeps what it had.
    value.assign(found->c_str(), found->size());
    return true;
}

size_t QorvaWebRequest::GetResponseCount() const
{
    Mutex::AutoLock lock(m_Lock);
    return m_Responses.size();
}

int32_t QorvaWebRequest::GetLastResponseCode() const
{
    Mutex::AutoLock lock(m_Lock);
    // 0 means that no transfer has started yet.
    return m_Responses.empty() ? 0 : m_Responses.back().status;
}

std::vector<int32_t> QorvaWebRequest::GetResponseCodes() const
{
    Mutex::AutoLock lock(m_Lock);
    std::vector<int32_t> codes;
    // One code per hop, oldest first: a 302 followed by a 200 gives {302, 200}. A hop whose
    // transfer failed has an entry as well, because PerformTransfer adds it before the transfer.
    for (const WebResponse& response : m_Responses)
        codes.push_back(response.status);
    return codes;
}

bool QorvaWebRequest::FindLastResponseHeader(const char* name, QorvaStr& value) const
{
    Mutex::AutoLock lock(m_Lock);
    if (m_Responses.empty())
        return false;
    const WebString* found = m_Responses.back().headers.FindHeader(name);
    if (found == nullptr)
        return false;
    value.assign(found->c_str(), found->size());
    return true;
}

std::vector<QorvaStr> QorvaWebRequest::GetLastResponseHeaderNames() const
{
    Mutex::AutoLock lock(m_Lock);
    if (m_Responses.empty())
        return std::vector<QorvaStr>();
    return m_Responses.back().headers.GetHeaderNames();
}

void QorvaWebRequest::RunJob(void* request) { static_cast<QorvaWebRequest*>(request)->Run(); }

void QorvaWebRequest::Run()
{
    // With one redirect the loop goes: no responses yet, transfer, 302 processed; the last
    // response is a redirect, so transfer again, 200 processed; the last response is final, so
    // leave. A failing Prepare skips all transfers but still reaches Complete.
    WebError code = Prepare();
    int informationalRepeats = 0;
    for (;;)
    {
        m_Result.store(code, std::memory_order_release);
        if (code != kWebErrorOK)
            break;
        {
            Mutex::AutoLock lock(m_Lock);
            if (!m_Responses.empty() && m_Responses.back().IsFinal())
                break;
            // The counter is not reset between hops, so eight repeats are allowed in the whole
            // request and the ninth fails it. The continue goes back to the top so that the error
            // is stored in m_Result, which Complete reads.
            if (!m_Responses.empty() && !m_Responses.back().IsRedirect() && ++informationalRepeats > kMaxInformationalRepeats)
            {
                code = kWebErrorReceivedNoData;
                continue;
            }
        }
        code = PerformTransfer();
        m_Result.store(code, std::memory_order_release);
        if (code != kWebErrorOK)
            break;
        code = ProcessResponse();
    }
    m_Transfer.EndTransfers();
    Complete();
    // Must stay last: this may be the final reference, and the object is gone afterwards.
    Release();  // the job's reference
}

WebError QorvaWebRequest::Prepare()
{
    {
        Mutex::AutoLock lock(m_Lock);
        if (m_UploadHandler != nullptr)
        {
            m_UploadHandler->Reset();
            // A Content-Type set by the caller is kept. Otherwise the upload handler's type is
            // used, or the general binary type when it names none.
            if (m_RequestHeaders.FindHeader("Content-Type") == nullptr)
            {
                const WebString& type = m_UploadHandler->GetContentType();
                const char* value = type.empty() ? "application/octet-stream" : type.c_str();
                const size_t length = std::strlen(value);
                // A value that fails the header rules is not sent; the request goes on.
                if (IsValidHeaderValue(value, length, false))
                    m_RequestHeaders.SetHeader("Content-Type", value, true);
            }
        }
        m_RequestHeaders.SetHeader("X-Qorva-Version", kEngineVersionString, true);
    }
    if (m_DownloadHandler != nullptr)
    {
        const WebError code = m_DownloadHandler->Prepare();
        if (code != kWebErrorOK)
            return code;
    }
    // An abort that came before the job ran ends the request here, without any transfer.
    return m_Transfer.IsAborted() ? kWebErrorAborted : kWebErrorOK;
}

WebError QorvaWebRequest::PerformTransfer()
{
    // Each hop that sends the body must send it from its start, so the handler is rewound before
    // every transfer.
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Reset();
    WebString url, customMethod;
    int32_t method;
    WebHeaderMap headers;
    UploadHandler* upload = m_UploadHandler;
    WebResponse* response;
    {
        // The transfer works on copies, so the lock is not held while it runs and the getters stay
        // usable from other threads. The response pointer stays good during Perform, because the
        // next entry is added only by the next call.
        Mutex::AutoLock lock(m_Lock);
        // After a redirect the body goes again only with a 307 or 308.
        if (!m_Responses.empty() && m_Responses.back().IsRedirect() && !WebResponse::KeepsBody(m_Responses.back().status))
            upload = nullptr;
        m_Responses.emplace_back();
        response = &m_Responses.back();
        url = m_Url;
        method = m_Method;
        customMethod = m_CustomMethod;
        headers = m_RequestHeaders;
    }
    m_Transfer.SetWebSchemesOnly(m_RedirectsFollowed != 0);
    return m_Transfer.Perform(url.c_str(), m_TimeoutMs, method, customMethod.c_str(), m_ChunkedTransfer, m_UseHttpContinue,
                              headers, upload, m_DownloadHandler, response);
}

WebError QorvaWebRequest::ProcessResponse()
{
    const long status = m_Transfer.GetResponseCode();
    QorvaStr warnUrl;
    {
        Mutex::AutoLock lock(m_Lock);
        WebResponse& response = m_Responses.back();
        response.status = (int32_t)status;
        if (response.IsRedirect())
        {
            // Counted before the check: with a limit of 3, the fourth redirect makes 4 > 3 and
            // fails.
            ++m_RedirectsFollowed;
            if (m_RedirectLimit != -1 && m_RedirectsFollowed > (uint32_t)m_RedirectLimit)
                return kWebErrorTooManyRedirects;
            const WebString* location = response.headers.FindHeader("Location");
            if (location == nullptr)
                return kWebErrorInvalidRedirect;
            // HTTP allows a reference relative to the request's URL ("/x", "x", "../x", "?q",
            // "//host/x"): the next URL is its target. A URL given without a scheme ("host:80/x")
            // is taken as libcurl requested it, with the scheme it chose.
            std::string base(m_Url.c_str(), m_Url.size());
            if (base.find("://") == std::string::npos)
            {
                const std::string effective = m_Transfer.GetEffectiveUrl();
                if (!effective.empty())
                    base = effective;
            }
            const std::string resolved = ResolveUrlReference(base, std::string(location->c_str(), location->size()));
            const WebString next(resolved.c_str(), resolved.size());
            // Only to a web address: libcurl would follow any scheme it supports (file:// among
            // them), which a server must not be able to choose.
            const QorvaStr refused = RefusedRedirectScheme(next);
            if (!refused.empty())
            {
                const QorvaStr text = Format("Encountered invalid redirect (refused scheme \"%s\"; only http and https are followed)", refused.c_str());
                m_ErrorText.assign(text.c_str(), text.size());
                return kWebErrorInvalidRedirect;
            }
            // Also the base for the next hop, so a relative Location there is resolved against
            // this address.
            m_Url = next;
            // Only these two turn the method into GET; after other redirects it stays as set.
            if (status == 302 || status == 303)
            {
                m_Method = kWebRequestMethodGet;
                if (m_DownloadHandler == nullptr)
                    warnUrl.assign(m_Url.c_str(), m_Url.size());
            }
        }
    }
    // Logged after the block above has given up the lock.
    if (!warnUrl.empty())
        WarningString(Format("Redirect to %s expects a GET, but DownloadHandler is not set", warnUrl.c_str()));
    m_Transfer.FreeHeaderList();
    return kWebErrorOK;
}

void QorvaWebRequest::Complete()
{
    const WebError result = GetResult();
    const bool success = result == kWebErrorOK || result == kWebErrorOKCached;
    if (m_DownloadHandler != nullptr)
    {
        // The main thread must keep pumping during this wait: it empties a script handler's
        // buffer, so that the last data is delivered before the completion call. Failed requests
        // wait here as well.
        while (m_DownloadHandler->HasPendingData())
            Thread::Sleep(0.01);
        if (success)
            m_DownloadHandler->OnCompleteContent();
        else
            m_DownloadHandler->OnRequestFailed();
    }
    // Stored after the handler has finished, so whoever sees the end state also sees the handler's
    // result. Success was decided from the transfer alone: a body that yields no texture still
    // ends as done.
    m_State.store(success ? kWebRequestDone : kWebRequestError, std::memory_order_release);
    if (m_AsyncOperation != nullptr)
    {
        // The scheduled job owns the request's reference on the operation from here.
        WebRequestAsyncOperation* operation = m_AsyncOperation;
        // Cleared so that the destructor does not release the operation a second time. Passing the
        // job group makes the callback depend on this job.
        m_AsyncOperation = nullptr;
        ScheduleMainThreadJob(&WebRequestAsyncOperation::InvokeCompletion, operation, m_JobGroup);
    }
}

// Request and operation hold references to each other. The circle opens when InvokeCompletion
// releases the reference that Complete handed over.
WebRequestAsyncOperation::WebRequestAsyncOperation(QorvaWebRequest* request) : m_Request(request) { m_Request->Retain(); }

WebRequestAsyncOperation::~WebRequestAsyncOperation() { m_Request->Release(); }

bool WebRequestAsyncOperation::IsDone() const { return m_Request->IsDoneOrError(); }

float WebRequestAsyncOperation::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    UploadHandler* upload = m_Request->GetUploadHandler();
    DownloadHandler* download = m_Request->GetDownloadHandler();
    const int handlers = (upload != nullptr ? 1 : 0) + (download != nullptr ? 1 : 0);
    // Without handlers there is nothing to measure, so progress stays 0 until the request ends and
    // then jumps to 1.
    if (handlers == 0)
        return 0.0f;
    const float u = upload != nullptr ? upload->GetProgress() : 0.0f;
    const float d = download != nullptr ? download->GetProgress() : 0.0f;
    // The mean over the handlers present: upload 1.0 and download 0.5 give 0.75, while a lone
    // download at 0.5 gives 0.5. The result is clamped to 0..1 whatever the handlers report.
    const float p = (u + d) / (float)handlers;
    return p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
}

void WebRequestAsyncOperation::InvokeCompletion(void* data)
{
    WebRequestAsyncOperation* operation = static_cast<WebRequestAsyncOperation*>(data);
    operation->InvokeCoroutine();
    // Comes after the coroutine call because it may destroy the operation, and with it the
    // operation's reference on the request.
    operation->Release();
}
