/*
 * Runs one HTTP exchange at a time, blocking, on a libcurl easy handle that lives as long as its
 * object. Perform translates the request into handle options, then waits inside the transfer while
 * libcurl calls back with the object as user data: header lines go to the response record, body
 * bytes to the download handler, and upload bytes come from the upload handler. Options stay on
 * the handle between calls, so a later hop must overwrite or clear what an earlier one set. Abort
 * is a flag that Perform and most callbacks poll.
 */
#include "Web/WebRequestTransfer.h"

#include "Files/Archive/ArchiveFormat.h"
#include "Foundation/Strings/StringFormat.h"
#include "Web/DownloadHandler.h"
#include "Web/UploadHandler.h"
#include "Web/WebRequestSystem.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>

const char* GetWebRequestUserAgent()
{
    // Formatted once, on the first call; the static keeps the returned pointer valid for later
    // callers.
    static const QorvaStr agent = Format("QorvaPlayer/%s (QorvaWebRequest/1.0, libcurl/7.46.0-DEV)", kEngineVersionString);
    return agent.c_str();
}

WebRequestTransfer::WebRequestTransfer(Mutex& responseLock) : m_Curl(nullptr), m_ResponseLock(responseLock)
{
    // Must come before curl_easy_init, which needs libcurl's global state. The handle may still
    // come out null; the methods that use it check for that.
    WebRequestSystem::AcquireTransferLibrary();
    m_Curl = curl_easy_init();
}

WebRequestTransfer::~WebRequestTransfer()
{
    FreeHeaderList();
    m_Wakeable.Close();
    // The handle goes before the library use is given back, because the last release cleans up the
    // global state the handle depends on.
    if (m_Curl != nullptr)
        curl_easy_cleanup(m_Curl);
    WebRequestSystem::ReleaseTransferLibrary();
}

std::string WebRequestTransfer::GetEffectiveUrl() const
{
    // The string belongs to libcurl and lasts no longer than the handle, so the caller gets a
    // copy.
    const char* url = nullptr;
    if (m_Curl == nullptr || curl_easy_getinfo(m_Curl, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || url == nullptr)
        return std::string();
    return url;
}

// libcurl keeps only the pointer to this list, so it must outlive the transfer. Clearing the
// member makes a second call harmless and lets the next append start a new list.
void WebRequestTransfer::FreeHeaderList()
{
    if (m_HeaderList != nullptr)
        curl_slist_free_all(m_HeaderList);
    m_HeaderList = nullptr;
}

// Also called by the callbacks in mid-transfer, to recognise a redirect before its body arrives.
// Gives 0 without a handle or before a status line has been received.
long WebRequestTransfer::GetResponseCode() const
{
    long code = 0;
    if (m_Curl != nullptr)
        curl_easy_getinfo(m_Curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// Returns early, before any network traffic, when aborted, without a handle or with an unusable
// method. The handlers and the response are borrowed: they must stay alive until the call returns.
WebError WebRequestTransfer::Perform(const char* url, uint64_t timeoutMs, int32_t method, const char* customMethod, bool,
                                     bool useContinue, const WebHeaderMap& headers, UploadHandler* upload,
                                     DownloadHandler* download, WebResponse* response)
{
    if (IsAborted())
        return kWebErrorAborted;
    if (m_Curl == nullptr)
        return kWebErrorSDKError;
    CURL* curl = m_Curl;
    // Reset per hop: left true by an earlier one, it would keep this hop's length from the
    // download handler.
    m_ContentLengthReported = false;
    m_NoBody = method == kWebRequestMethodHead;
    m_Upload = upload;
    m_Download = download;

    curl_easy_setopt(curl, CURLOPT_URL, url);
    // libcurl leaves progress reports off by default; without this the progress callback, and its
    // abort check, would not run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // The progress function of libcurl's current interface (byte counts as curl_off_t).
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    // A redirect ends the transfer as an ordinary response, which keeps one call to one hop.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // Keeps libcurl from using signals for its timeouts, which does not work reliably in a process
    // with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, GetWebRequestUserAgent());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, m_WebSchemesOnly ? "http,https" : "all");
    // The certificate store: the file SSL_CERT_FILE names, else libcurl's own (Debian's CA bundle).
    // The host check stays at libcurl's default (on).
    if (const char* caFile = std::getenv("SSL_CERT_FILE"); caFile != nullptr && caFile[0] != '\0')
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile);

    // Whole seconds, rounded down but at least 1: 2500 ms gives 2, 300 ms gives 1. Rounding 300 to
    // 0 would mean no limit to libcurl.
    if (timeoutMs != 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutMs < 1000 ? 1L : (long)(timeoutMs / 1000));

    FreeHeaderList();

    // A custom method text left from an earlier hop (a redirect turned the request into a Get) is
    // no longer sent.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, (const char*)nullptr);
    // The body length told to libcurl; it also decides below whether an "Expect" header makes
    // sense.
    curl_off_t announced = 0;
    switch (method)
    {
        case kWebRequestMethodGet:
            // Also switches off the no-body and upload modes an earlier hop may have left on the
            // handle.
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            break;
        case kWebRequestMethodPost:
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            // With no fixed buffer, libcurl takes the body from the read callback, as many bytes
            // as the size below announces. Without an upload handler that is 0, an empty body.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, (const char*)nullptr);
            if (upload != nullptr)
            {
                curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadCallback);
                curl_easy_setopt(curl, CURLOPT_READDATA, this);
                curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &SeekCallback);
                curl_easy_setopt(curl, CURLOPT_SEEKDATA, this);
                announced = (curl_off_t)upload->GetRemaining();
            }
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, announced);
            break;
        case kWebRequestMethodHead:
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            break;
        case kWebRequestMethodCustom:
        case kWebRequestMethodPut:
            // Both send their body as an upload, for which libcurl writes "PUT"; a custom method
            // only replaces that word in the request line.
            if (method == kWebRequestMethodCustom)
            {
                if (customMethod == nullptr || customMethod[0] == '\0')
                    return kWebErrorInvalidMethod;
                curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, customMethod);
            }
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadCallback);
            curl_easy_setopt(curl, CURLOPT_READDATA, this);
            curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &SeekCallback);
            curl_easy_setopt(curl, CURLOPT_SEEKDATA, this);
            announced = upload != nullptr ? (curl_off_t)upload->GetRemaining() : 0;
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, announced);
            break;
        default:
            return kWebErrorInvalidMethod;
    }

    // A header name with nothing after the colon removes the header libcurl would add itself. So a
    // large body is sent without waiting for a "100 Continue" unless the caller wants that wait
    // and there is a body.
    if (!useContinue || announced == 0)
        m_HeaderList = curl_slist_append(m_HeaderList, "Expect:");
    for (const WebHeaderMap::Map::value_type& header : headers.GetMap())
    {
        QorvaStr line(header.first.c_str(), header.first.size());
        line += ": ";
        line.append(header.second.c_str(), header.second.size());
        // libcurl copies the text, so the line may go out of scope.
        m_HeaderList = curl_slist_append(m_HeaderList, line.c_str());
    }
    // Set even when the list is null, which replaces the pointer to an earlier hop's freed list.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_HeaderList);

    // Catches an abort that came while the options were being set, before the blocking call
    // starts.
    if (IsAborted())
        return kWebErrorAborted;

    // Set only while the transfer runs, so the header callback has no record to write to outside
    // it.
    m_Response = response;
    const CURLcode result = CURLcode(m_Wakeable.Perform(curl, m_Abort));
    m_Response = nullptr;
    // The handler could not hold the body (its announced length, or a growth): the callbacks ended
    // the transfer, and the request fails with what happened rather than libcurl's write error.
    if (download != nullptr && download->HasFailedAllocation())
        return kWebErrorOutOfMemory;
    return WebResultFromCurl(result);
}

// Any result but 0 makes libcurl end the transfer. The total is 0 while the length is unknown,
// hence the test for more than 0. Whichever of this and the write callback sees the length first
// reports it, and the shared flag keeps the other from repeating it.
int WebRequestTransfer::ProgressCallback(void* data, int64_t downloadTotal, int64_t, int64_t, int64_t)
{
    WebRequestTransfer& transfer = *static_cast<WebRequestTransfer*>(data);
    if (transfer.IsAborted())
        return 1;
    // A redirect's length is not the body's: its body is dropped.
    if (!transfer.m_ContentLengthReported && !transfer.m_NoBody && transfer.m_Download != nullptr && downloadTotal > 0 &&
        !WebResponse::IsRedirectStatus(transfer.GetResponseCode()))
    {
        transfer.m_Download->OnReceiveContentLength((uint64_t)downloadTotal);
        transfer.m_ContentLengthReported = true;
    }
    // A length the handler cannot hold ends the transfer now, not when the data starts.
    if (transfer.m_Download != nullptr && transfer.m_Download->HasFailedAllocation())
        return 1;
    return 0;
}

// libcurl compares the result with the bytes it offered: fewer ends the transfer with a write
// error, the full length goes on. Returning the length without storing anything therefore discards
// the data and lets the transfer finish normally.
size_t WebRequestTransfer::WriteCallback(char* data, size_t size, size_t count, void* user)
{
    WebRequestTransfer& transfer = *static_cast<WebRequestTransfer*>(user);
    if (transfer.IsAborted())
        return 0;
    const size_t length = size * count;
    // A redirect's body is dropped.
    if (WebResponse::IsRedirectStatus(transfer.GetResponseCode()))
        return length;
    if (transfer.m_Download == nullptr)
        return length;
    // libcurl reports progress only after the first bytes have been written: an announced length is
    // handed over before them, so the handler hears it first.
    if (!transfer.m_ContentLengthReported && !transfer.m_NoBody)
    {
        // libcurl reports -1 for an unknown length, so neither that nor an empty body reaches the
        // handler.
        curl_off_t announced = -1;
        if (curl_easy_getinfo(transfer.m_Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced > 0)
        {
            transfer.m_Download->OnReceiveContentLength((uint64_t)announced);
            transfer.m_ContentLengthReported = true;
        }
    }
    return transfer.m_Download->OnReceiveData(data, length);
}

// Returns the number of bytes placed in the buffer, where 0 means the end of the body. The
// handler's "no payload" value is turned into libcurl's abort code, as it must not be taken for a
// byte count.
size_t WebRequestTransfer::ReadCallback(char* buffer, size_t size, size_t count, void* user)
{
    WebRequestTransfer& transfer = *static_cast<WebRequestTransfer*>(user);
    if (transfer.IsAborted() || transfer.m_Upload == nullptr)
        return CURL_READFUNC_ABORT;
    const size_t read = transfer.m_Upload->Read(buffer, size, count);
    return read == kUploadHandlerNoPayload ? CURL_READFUNC_ABORT : read;
}

// "Can't seek" leaves libcurl free to find another way, while "fail" ends the upload.
int WebRequestTransfer::SeekCallback(void* user, int64_t offset, int origin)
{
    WebRequestTransfer& transfer = *static_cast<WebRequestTransfer*>(user);
    if (transfer.IsAborted() || transfer.m_Upload == nullptr)
        return CURL_SEEKFUNC_FAIL;
    // libcurl rewinds to an offset from the start; it asks nothing else of an upload.
    if (origin != SEEK_SET || offset < 0)
        return CURL_SEEKFUNC_CANTSEEK;
    return transfer.m_Upload->Seek((uint64_t)offset) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// Receives one header line at a time, not null-terminated, so its length travels with it. The lock
// is held for one line only, so a thread reading the record under it may see part of the headers.
size_t WebRequestTransfer::HeaderCallback(char* line, size_t size, size_t count, void* user)
{
    WebRequestTransfer& transfer = *static_cast<WebRequestTransfer*>(user);
    const size_t length = size * count;
    if (length == 0)
        return 0;
    if (transfer.m_Response != nullptr)
    {
        Mutex::AutoLock lock(transfer.m_ResponseLock);
        transfer.m_Response->headers.ParseHeaderLines(line, length);
    }
    return length;
}
