#pragma once
// One hop of a web request through libcurl's easy interface: the options set from the request, the
// callbacks that connect libcurl to the upload and download handlers and to the hop's response
// record, and the synchronous transfer.

#include "Foundation/Threads/Mutex.h"
#include "Web/CurlWakeableTransfer.h"
#include "Web/WebError.h"
#include "Web/WebHeaderMap.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class UploadHandler;
class DownloadHandler;
struct curl_slist;

enum WebRequestMethod : int32_t
{
    kWebRequestMethodGet = 0,
    kWebRequestMethodPost = 1,
    kWebRequestMethodPut = 2,
    kWebRequestMethodHead = 3,
    kWebRequestMethodCustom = 4,
};

// One response per hop: its status (0 until the hop finished) and its headers.
struct WebResponse
{
    int32_t status = 0;
    WebHeaderMap headers;

    bool IsError() const { return status >= 400; }
    bool IsFinal() const { return status != 100 && status != 101 && !IsRedirect(); }
    bool IsRedirect() const { return IsRedirectStatus(status); }
    // 308 is 307's permanent form (RFC 7538): followed like it, with the method and the body.
    static bool IsRedirectStatus(long status)
    {
        return status == 300 || status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
    }
    // The redirects after which the same method sends the same body again.
    static bool KeepsBody(long status) { return status == 307 || status == 308; }
};

// The user agent of every hop.
const char* GetWebRequestUserAgent();

class WebRequestTransfer
{
public:
    // responseLock guards the response record that the header callback fills.
    explicit WebRequestTransfer(Mutex& responseLock);
    ~WebRequestTransfer();
    WebRequestTransfer(const WebRequestTransfer&) = delete;
    WebRequestTransfer& operator=(const WebRequestTransfer&) = delete;

    WebError Perform(const char* url, uint64_t timeoutMs, int32_t method, const char* customMethod, bool chunked,
                     bool useContinue, const WebHeaderMap& headers, UploadHandler* upload, DownloadHandler* download,
                     WebResponse* response);
    // The status code of the transfer that just ended.
    long GetResponseCode() const;
    // The URL libcurl last requested, with the scheme it chose for a URL given without one; empty
    // when it has none.
    std::string GetEffectiveUrl() const;
    void FreeHeaderList();
    // After the request's last hop: closes the connections kept for a next hop.
    void EndTransfers() { m_Wakeable.Close(); }

    // Redirected hops may reach http and https only, whatever scheme libcurl would guess.
    void SetWebSchemesOnly(bool only) { m_WebSchemesOnly = only; }
    // Any thread: a transfer under way ends at once, before its next byte.
    void SetAborted()
    {
        m_Abort.store(true, std::memory_order_release);
        m_Wakeable.Wake();
    }
    bool IsAborted() const { return m_Abort.load(std::memory_order_acquire); }

    // libcurl's callbacks; public for the function-pointer options.
    static int ProgressCallback(void* transfer, int64_t downloadTotal, int64_t downloadNow, int64_t uploadTotal, int64_t uploadNow);
    static size_t WriteCallback(char* data, size_t size, size_t count, void* transfer);
    static size_t ReadCallback(char* buffer, size_t size, size_t count, void* transfer);
    static size_t HeaderCallback(char* line, size_t size, size_t count, void* transfer);
    // libcurl rewinds the body through this when it sends it again within a hop (a reused
    // connection found closed, the request retried on a new one).
    static int SeekCallback(void* transfer, int64_t offset, int origin);

private:
    std::atomic<bool> m_Abort{false};
    void* m_Curl;
    CurlWakeableTransfer m_Wakeable;
    bool m_ContentLengthReported = false;
    // A HEAD's announced length is the resource's: no body follows, nothing is reserved for it.
    bool m_NoBody = false;
    bool m_WebSchemesOnly = false;
    curl_slist* m_HeaderList = nullptr;
    WebResponse* m_Response = nullptr;
    UploadHandler* m_Upload = nullptr;
    DownloadHandler* m_Download = nullptr;
    Mutex& m_ResponseLock;
};
