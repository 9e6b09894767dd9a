/*
 * Runs one transfer with libcurl on a thread of its own and collects the body in a single growing
 * block. The constructor copies its input and starts the thread; Transfer installs the callbacks
 * that store headers and data, send the post body and report progress. New data is also offered to
 * FeedStreamLoader, which passes it to an asset-bundle stream when the body begins with an archive
 * signature. Other threads see the work through atomics, and through strings and buffers kept
 * under locks. m_Abort ends the transfer early: each callback tests it before doing anything else.
 */
#include "Web/WWWCurl.h"

#include "Files/Archive/ArchiveFormat.h"
#include "Files/FileSystem/MemoryBuffer.h"
#include "Files/FileSystem/MemoryFileStream.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/Downloads/AssetBundleDownloadStream.h"
#include "GameManagers/Downloads/AssetBundleLoadServices.h"
#include "Input/PlatformTime.h"
#include "Platform/Windows/WinHttp.h"
#include "Web/DownloadHandler.h"
#include "Web/ForwardingFileEntry.h"
#include "Web/QorvaWebRequest.h"
#include "Web/WebRequestSystem.h"

#include <curl/curl.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
// The write and header callbacks return this to stop a transfer: libcurl fails it when a callback
// reports a count other than the one it was given.
const size_t kAllOnes = static_cast<size_t>(-1);

const char* WWWUserAgent()
{
    // Built once, on first use. The language makes this initialisation safe when several transfer
    // threads arrive together, and the text stays valid for the rest of the program.
    static const QorvaStr agent = Format("QorvaPlayer/%s (http://www.qorva3d.com)", kEngineVersionString);
    return agent.c_str();
}

WWW* CreateWWWCurl(const char* url, const void* postData, int postLength, const WWW::HeaderMap& headers, bool cache,
                   const Hash128& version, uint32_t crc)
{
    return QORVA_NEW(WWWCurl, kMemWebRequest)(url, postData, postLength, headers, cache, version, crc);
}

// Whether the zero-terminated text at the start of the open file is an archive signature.
bool HasArchiveSignature(FileAccessor& file)
{
    // One byte less than the buffer is read, which leaves room for the terminator.
    char text[16] = {};
    uint64_t read = 0;
    if (!file.Seek(0, kFileSeekBegin) || !file.Read(sizeof(text) - 1, text, &read))
        return false;
    text[read] = '\0';
    // The zero byte must be among the bytes read. Without this test the terminator added above
    // could make a text that simply stops there look like a complete signature.
    if (std::memchr(text, '\0', read) == nullptr)
        return false;
    for (const char* signature : kArchiveSignatures)
        if (std::strcmp(text, signature) == 0)
            return true;
    return false;
}
} // namespace

void InstallWWWCurl() { WWW::SetCreator(&CreateWWWCurl); }

WWWCurl::WWWCurl(const char* url, const void* postData, int postLength, const HeaderMap& headers, bool cache,
                 const Hash128& version, uint32_t crc)
    : WWW(cache, version, crc), m_Capacity(0), m_Size(0), m_Data(nullptr), m_HeaderList(nullptr), m_Abort(false),
      m_Progress(0.0f), m_UploadProgress(0.0f), m_ExpectedTotal(0),
      m_SecondsRemaining(std::numeric_limits<double>::infinity()), m_StartTime(GetPlatformTimeSeconds()), m_PostData(nullptr),
      m_PostLength(-1), m_PostSent(0), m_Result(0)
{
    // Taken before the early returns below, so that the release in the destructor has its match
    // for a rejected request too.
    WebRequestSystem::AcquireTransferLibrary();
    std::memset(m_CurlErrorBuffer, 0, sizeof(m_CurlErrorBuffer));
    const size_t urlLength = std::strlen(url);
    m_URL = static_cast<char*>(QORVA_MALLOC(kMemWebRequest, urlLength + 1));
    std::memcpy(m_URL, url, urlLength + 1);

    // A rejected request never starts its thread. It carries its error, a result of -1 and full
    // progress from the moment it is constructed.
    if (postData != nullptr && postLength == 0)
    {
        m_Result.store(-1);
        SetError("Error when creating request. POST request with a zero-sized post buffer is not supported.");
        m_Progress.store(1.0f);
        return;
    }
    if (postData == nullptr && postLength > 0)
    {
        m_Result.store(-1);
        SetError("Internal error when creating request. Post data is NULL but length is larger than 0");
        m_Progress.store(1.0f);
        return;
    }
    m_Headers = headers;
    if (postData != nullptr && postLength > 0)
    {
        // The thread reads the post data long after the constructor has returned, so it works on a
        // copy and the caller may free its own.
        m_PostData = static_cast<uint8_t*>(QORVA_MALLOC(kMemWebRequest, size_t(postLength)));
        std::memcpy(m_PostData, postData, size_t(postLength));
        m_PostLength = postLength;
    }
    m_Thread.SetName("WWWCurl");
    // Started last: the thread uses the address, the headers and the post data without a lock, so
    // they must be complete by now.
    m_Thread.Run(&ThreadEntry, this);
}

WWWCurl::~WWWCurl()
{
    // The flag is set before the wake-up, so a transfer that wakes finds it. The buffers, the
    // header list and the address are freed only after the thread has ended, because libcurl and
    // the callbacks use them until then.
    m_Abort.store(true);
    m_Wakeable.Wake();
    {
        Mutex::AutoLock lock(m_JoinLock);
        m_Thread.WaitForExit(true);
    }
    if (m_Data != nullptr)
        QORVA_FREE(kMemWebRequest, m_Data);
    if (m_PostData != nullptr)
        QORVA_FREE(kMemWebRequest, m_PostData);
    if (m_HeaderList != nullptr)
        curl_slist_free_all(m_HeaderList);
    QORVA_FREE(kMemWebRequest, m_URL);
    WebRequestSystem::ReleaseTransferLibrary();
}

void* WWWCurl::ThreadEntry(void* self)
{
    WWWCurl* www = static_cast<WWWCurl*>(self);
    www->m_Result.store(www->Transfer());
    // Only a transfer without abort or error gives the stream loader its final feed. An HTTP
    // status of 400 or more counts as an error here, although libcurl itself reports success for
    // it.
    if (!www->m_Abort.load() && www->GetError().empty())
        www->FeedStreamLoader(true);
    return nullptr;
}

int WWWCurl::Transfer()
{
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return 1;
    curl_easy_setopt(curl, CURLOPT_URL, m_URL);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process and
    // not just this thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Asks the server for the body without compression, so that the announced length is also the
    // number of bytes to store.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "identity");
    // The certificate store: the file SSL_CERT_FILE names, else libcurl's own (Debian's CA bundle).
    if (const char* caFile = std::getenv("SSL_CERT_FILE"); caFile != nullptr && caFile[0] != '\0')
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile);

    if (m_PostData != nullptr)
    {
        // Only the size is given and no CURLOPT_POSTFIELDS, so libcurl fetches the body through
        // ReadCallback. SeekCallback lets it go back when the body has to be sent a second time.
        m_PostSent = 0;
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(m_PostLength));
        curl_easy_setopt(curl, CURLOPT_READDATA, this);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadCallback);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, this);
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &SeekCallback);
        m_Headers["Content-Length"] = Format("%d", m_PostLength);
        // An empty "Expect" keeps libcurl from sending "Expect: 100-continue".
        m_Headers["Expect"] = "";
    }
    // libcurl sends the post's length itself, on the hops that carry the body: a length of our own
    // would go with the GET that follows a 301, 302 or 303 as well, and the server would wait for a
    // body that never comes.
    for (const auto& header : m_Headers)
        if (m_PostData == nullptr || header.first != "Content-Length")
            m_HeaderList = curl_slist_append(m_HeaderList, (header.first + ": " + header.second).c_str());
    if (m_HeaderList != nullptr)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_HeaderList);

    // libcurl calls the progress function only with NOPROGRESS off. The function is also a place
    // where an abort is noticed while no data arrives.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // The progress function of libcurl's current interface (byte counts as curl_off_t).
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // As many redirects as a web request follows by default: a loop ends with its error instead of
    // running until libcurl's header total gives up.
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(kDefaultRedirectLimit));
    // Redirects lead to web addresses only: libcurl's default would also follow ftp and ftps, so a
    // server could send a game's download to another protocol.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // libcurl keeps this address and writes to it during the transfer, so the buffer is a member
    // and not a local.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_CurlErrorBuffer);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, WWWUserAgent());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    SetProxyFromSystem(curl);

    // libcurl follows redirects itself: a 301, 302 or 303 turns the POST into a GET without a body
    // (HTTP's rule, libcurl's default), a 307 or 308 sends the same body again.
    const CURLcode result = CURLcode(m_Wakeable.Perform(curl, m_Abort));
    m_Wakeable.Close();
    curl_easy_cleanup(curl);
    if (result == CURLE_TOO_MANY_REDIRECTS)
        SetError(WebErrorName(kWebErrorTooManyRedirects));
    {
        // libcurl writes its buffer without a lock, so GetError never reads that buffer. The text
        // is copied under m_BaseLock once the transfer is over.
        Mutex::AutoLock lock(m_BaseLock);
        m_CurlErrorBuffer[sizeof(m_CurlErrorBuffer) - 1] = '\0';
        m_CurlError = m_CurlErrorBuffer;
    }
    // Set after a failure as well: full progress means that the transfer has ended, not that it
    // succeeded.
    m_Progress.store(1.0f);
    m_UploadProgress.store(1.0f);
    m_SecondsRemaining.store(0.0);
    return int(result);
}

// Picks the proxy for http from a system proxy list. "http=a:1;https=b:2" gives "a:1", and a list
// without any "=", such as "a:1;b:2", gives its first entry. "https=b:2" names other protocols
// only and gives an empty string, which the caller passes on as no proxy.
std::string WWWCurl::ProxyFromList(const std::string& list)
{
    const size_t http = list.find("http=");
    if (http != std::string::npos)
    {
        const size_t start = http + 5;
        const size_t end = list.find(';', start);
        return list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    if (list.find('=') == std::string::npos)
        return list.substr(0, list.find(';'));
    return std::string();
}

std::string WWWCurl::MaskProxyCredentials(const std::string& proxy)
{
    const size_t at = proxy.rfind('@');
    if (at == std::string::npos)
        return proxy;
    const size_t scheme = proxy.find("://");
    const size_t userStart = scheme != std::string::npos && scheme < at ? scheme + 3 : 0;
    return proxy.substr(0, userStart) + "***" + proxy.substr(at);
}

void WWWCurl::SetProxyFromSystem(void* handle)
{
    CURL* curl = static_cast<CURL*>(handle);
    // The variable wins over the system's settings as soon as it exists. An empty value counts
    // too, and turns the proxy off.
    if (const char* proxy = std::getenv("QORVA_PROXYSERVER"); proxy != nullptr)
    {
        printf_console("Setting up proxyserver from QORVA_PROXYSERVER environment variable. Setting to: %s\n",
                       MaskProxyCredentials(proxy).c_str());
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy);
        return;
    }
    WinHttpProxyConfig config;
    if (!WinHttpGetIEProxyConfigForCurrentUser(config) || config.proxy.empty())
    {
        // No proxy: libcurl must not pick one from the environment on its own either.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        return;
    }
    const std::string proxy = ProxyFromList(config.proxy);
    // libcurl copies string options, so the local string may go out of scope after the call.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
}

// Makes the block at least this large and never shrinks it. The callers hold m_DataLock, because
// the reallocation may move the block while another thread uses its address.
bool WWWCurl::GrowTo(uint64_t capacity)
{
    if (capacity <= m_Capacity)
        return true;
    void* grown = realloc_internal(m_Data, size_t(capacity), QORVA_DEFAULT_ALIGN, kMemWebRequest, kAllocateOptionsCanFail,
                                   __FILE__, __LINE__);
    if (grown == nullptr)
    {
        // The block stays as it was, with the bytes received so far; the transfer fails.
        ErrorString("WWW: out of memory");
        SetError("WWW: out of memory");
        return false;
    }
    m_Data = static_cast<uint8_t*>(grown);
    m_Capacity = capacity;
    return true;
}

// Stores n bytes and returns n, or 0 when memory runs out, which libcurl takes as a write error.
// With a known total the block goes straight to that size: capacity 0, n 16384 and a total of
// 1000000 give 1000000. Otherwise it grows by half plus n, so capacity 1000 and n 100 give 1600,
// and a long body of unknown length needs few reallocations.
size_t WWWCurl::AppendData(const void* data, size_t n)
{
    Mutex::AutoLock lock(m_DataLock);
    if (m_Size + n > m_Capacity)
    {
        uint64_t expected = m_ExpectedTotal.load();
        if (AssetBundleDownloadStream* loader = m_StreamLoader.load(); expected == 0 && loader != nullptr)
            expected = loader->GetExpectedSize();
        uint64_t capacity;
        if (m_Capacity + n <= expected)
            capacity = expected;
        else
            capacity = uint64_t(double(m_Capacity) * 1.5 + double(n));
        if (capacity < m_Size + n)
            capacity = m_Size + n;
        if (!GrowTo(capacity))
            return 0;
    }
    if (n == 0)
        return 0;
    std::memcpy(m_Data + m_Size, data, n);
    m_Size += n;
    return n;
}

void WWWCurl::FeedStreamLoader(bool final)
{
    if (!m_SignatureTested)
    {
        LockPartialData();
        // The bytes so far as a file, through a forwarding entry that owns the file object.
        FlatMemoryBuffer* buffer = QORVA_NEW(FlatMemoryBuffer, kMemTempAlloc)(kMemTempAlloc, m_Data, m_Size, false);
        MemoryFileStream* stream = QORVA_NEW(MemoryFileStream, kMemTempAlloc)(kMemTempAlloc, buffer, kFilePermissionRead);
        buffer->Release();
        bool isArchive = false;
        {
            FileSystemEntry entry;
            MakeForwardingFileEntry(entry, kMemTempAlloc, stream, true);
            FileAccessor file;
            if (file.Open(entry, kFilePermissionRead))
                isArchive = HasArchiveSignature(file);
            file.Close();
        }
        UnlockPartialData();
        // Without the asset-bundle loads the bytes stay plain data.
        if (isArchive && GetAssetBundleLoadServices() != nullptr)
        {
            AssetBundleDownloadStream* loader =
                QORVA_NEW(AssetBundleDownloadStream, kMemFile)(QorvaStr(m_URL), m_VersionHash, m_CRC, m_Cache);
            // The priority is set before SetStreamLoader makes the loader visible to other
            // threads.
            loader->SetPriority(m_ThreadPriority);
            loader->Retain();
            SetStreamLoader(loader);
        }
        m_SignatureTested = true;
    }
    if (AssetBundleDownloadStream* loader = m_StreamLoader.load())
    {
        LockPartialData();
        const uint64_t size = m_Size;
        // The final call goes through even without new bytes, because it is what tells the loader
        // that the body is complete.
        if (size > m_BytesFed || final)
            loader->Feed(m_Data + m_BytesFed, size_t(size - m_BytesFed), final);
        m_BytesFed = uint32_t(size);
        UnlockPartialData();
    }
}

size_t WWWCurl::WriteCallback(char* data, size_t size, size_t count, void* self)
{
    WWWCurl* www = static_cast<WWWCurl*>(self);
    if (www->m_Abort.load())
        return kAllOnes;
    const size_t n = www->AppendData(data, size * count);
    // AppendData has released m_DataLock by now; the feed does its own locking.
    www->FeedStreamLoader(false);
    return n;
}

size_t WWWCurl::ReadCallback(char* buffer, size_t size, size_t count, void* self)
{
    WWWCurl* www = static_cast<WWWCurl*>(self);
    if (www->m_Abort.load())
        return CURL_READFUNC_ABORT;
    // Copies what is left or what fits, whichever is less: with 10 bytes to post and 8 sent, a
    // large buffer gets 2. The next call returns 0, which libcurl reads as the end of the body.
    const size_t left = size_t(www->m_PostLength - www->m_PostSent);
    const size_t k = left < size * count ? left : size * count;
    std::memcpy(buffer, www->m_PostData + www->m_PostSent, k);
    www->m_PostSent += int(k);
    return k;
}

// Moves the send position when libcurl has to repeat the body, for instance after a 307. With 10
// bytes of post data, SEEK_END and offset -4 the base is 10, offsets from -10 to 0 are accepted,
// and the position becomes 6.
int WWWCurl::SeekCallback(void* self, int64_t offset, int origin)
{
    WWWCurl* www = static_cast<WWWCurl*>(self);
    if (www->m_Abort.load())
        return CURL_SEEKFUNC_FAIL;
    int64_t base;
    switch (origin)
    {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = www->m_PostSent; break;
        case SEEK_END: base = www->m_PostLength; break;
        default: return CURL_SEEKFUNC_CANTSEEK;
    }
    // Within the post data, its end included (compared without forming a sum that could overflow).
    if (offset < -base || offset > int64_t(www->m_PostLength) - base)
        return CURL_SEEKFUNC_FAIL;
    www->m_PostSent = int(base + offset);
    return CURL_SEEKFUNC_OK;
}

// Divides what is left by the average rate since the start. With 25 of 100 bytes after 5 seconds
// the rate is 5 a second, and the remaining 75 take 15 seconds. The elapsed time counts as at
// least 0.1 seconds, so the first moments do not divide by zero. Nothing received yet gives
// infinity, the value the constructor starts with.
double WWWCurl::EstimateSecondsRemaining(double received, double total, double start, double now)
{
    double remaining = total - received;
    if (remaining < 0.0)
        remaining = 0.0;
    double elapsed = now - start;
    if (elapsed < 0.1)
        elapsed = 0.1;
    return remaining / (received / elapsed);
}

int WWWCurl::ProgressCallback(void* self, long long downloadTotal, long long downloadNow, long long uploadTotal,
                              long long uploadNow)
{
    WWWCurl* www = static_cast<WWWCurl*>(self);
    // Any result other than 0 makes libcurl abort the transfer.
    if (www->m_Abort.load())
        return -1;
    // libcurl reports a total of 0 while it does not know one. Once a download total is known the
    // answer is arriving, so the upload counts as complete.
    if (downloadTotal > 0)
    {
        www->m_ExpectedTotal.store(uint64_t(downloadTotal));
        www->m_Progress.store(float(double(downloadNow) / double(downloadTotal)));
        www->m_SecondsRemaining.store(
            EstimateSecondsRemaining(double(downloadNow), double(downloadTotal), www->m_StartTime, GetPlatformTimeSeconds()));
        www->m_UploadProgress.store(1.0f);
    }
    else if (uploadTotal > 0)
        www->m_UploadProgress.store(float(double(uploadNow) / double(uploadTotal)));
    return 0;
}

size_t WWWCurl::HeaderCallback(char* line, size_t size, size_t count, void* self)
{
    WWWCurl* www = static_cast<WWWCurl*>(self);
    if (www->m_Abort.load())
        return kAllOnes;
    const size_t n = size * count;
    const std::string text(line, n);
    // Each response's status line starts its headers; a redirect that libcurl follows announces
    // the length of its own body, which is not kept.
    int status = 0;
    // "HTTP/1.1 302 Found" sets the hop status to 302, and it holds for the header lines that
    // follow until the next status line. A 304 is left out of the redirects below because it leads
    // nowhere.
    if (text.compare(0, 4, "HTTP") == 0 && std::sscanf(text.c_str(), "%*s %d", &status) == 1)
        www->m_HopStatus = status;
    unsigned long long length = 0;
    const bool redirect = www->m_HopStatus >= 300 && www->m_HopStatus < 400 && www->m_HopStatus != 304;
    if (!redirect && std::sscanf(text.c_str(), "Content-Length:%llu", &length) == 1)
    {
        // The whole announced body in one block. A length the memory cannot give (a server may
        // announce what it never sends) ends the transfer with the out-of-memory error.
        Mutex::AutoLock lock(www->m_DataLock);
        if (length > www->m_Capacity)
        {
            // Stored before the block grows, so that AppendData knows the total from the first
            // data on.
            www->m_ExpectedTotal.store(length);
            if (!MachineCanHoldDownload(length))
            {
                ErrorString("WWW: out of memory");
                www->SetError("WWW: out of memory");
                return 0;
            }
            if (!www->GrowTo(length))
                return 0;
        }
    }
    {
        Mutex::AutoLock lock(www->m_DataLock);
        www->m_ResponseHeaders.append(text.c_str(), n);
        www->m_ResponseHeaders.append("\r\n");
    }
    // Called after the lock above is released, since GetResponseHeaders takes m_DataLock itself.
    www->CheckStatusLine();
    return n;
}

void WWWCurl::CheckStatusLine()
{
    // The last status line received decides: after a redirect that libcurl followed, the final
    // response's status.
    const QorvaStr headers = GetResponseHeaders();
    size_t start = QorvaStr::npos;
    for (size_t at = 0; at < headers.size();)
    {
        // Compares at the start of a line only, so "HTTP" inside a header's value is not taken for
        // a status line.
        if (headers.compare(at, 4, "HTTP") == 0)
            start = at;
        const size_t next = headers.find('\n', at);
        if (next == QorvaStr::npos)
            break;
        at = next + 1;
    }
    if (start == QorvaStr::npos)
        return;
    const size_t end = headers.find('\n', start);
    const QorvaStr statusLine = headers.substr(start, end == QorvaStr::npos ? QorvaStr::npos : end - start);
    const size_t space = statusLine.find(' ');
    if (space == QorvaStr::npos)
        return;
    const QorvaStr rest = statusLine.substr(space + 1);
    int code = 0;
    // "HTTP/1.1 404 Not Found" leaves "404 Not Found" as the error text. Setting it does not stop
    // the transfer, so the body of an error answer is still received.
    if (std::sscanf(rest.c_str(), "%d", &code) == 1 && code >= 400)
        SetError(rest);
}

const uint8_t* WWWCurl::GetData()
{
    // After the wait the thread no longer changes the block, so it is read without the lock. The
    // block belongs to this object and is freed with it.
    BlockUntilDone();
    return m_Data;
}

size_t WWWCurl::GetSize()
{
    BlockUntilDone();
    return size_t(m_Size);
}

// Does not wait for the transfer, unlike GetSize, and therefore needs the lock.
uint64_t WWWCurl::GetCapacity()
{
    Mutex::AutoLock lock(m_DataLock);
    return m_Capacity;
}

double WWWCurl::GetETA() { return IsDone() ? 0.0 : m_SecondsRemaining.load(); }

bool WWWCurl::Cancel()
{
    // The error is set before the thread is checked, so it is recorded even when no transfer is
    // running. The result tells whether there was one to stop.
    SetError("WWW request was cancelled");
    if (!m_Thread.IsRunning())
        return false;
    m_Abort.store(true);
    m_Wakeable.Wake();
    return true;
}

QorvaStr WWWCurl::GetError()
{
    // An error set through SetError, such as a cancellation or an HTTP status, comes before
    // libcurl's own text. That text is filled in only when the transfer has ended.
    const QorvaStr error = WWW::GetError();
    if (!error.empty())
        return error;
    Mutex::AutoLock lock(m_BaseLock);
    return m_CurlError;
}

QorvaStr WWWCurl::GetResponseHeaders()
{
    Mutex::AutoLock lock(m_DataLock);
    return m_ResponseHeaders;
}

bool WWWCurl::HasDownloadedOrMayBlock()
{
    const QorvaStr error = GetError();
    if (!error.empty())
    {
        LogDataOfFailedDownload(error);
        return false;
    }
    // A file address counts as ready before it is done, because the caller may block on it. Other
    // unfinished downloads are logged and refused.
    if (IsDone() || IsFileURL(m_URL))
        return true;
    LogDataOfUnfinishedDownload();
    return false;
}

void WWWCurl::BlockUntilDone()
{
    {
        // Several threads may ask for the data at once, and the destructor joins as well; the lock
        // lets one of them wait on the thread at a time.
        Mutex::AutoLock lock(m_JoinLock);
        m_Thread.WaitForExit(false);
    }
    // The transfer thread fed the last bytes before it ended; a transfer that failed never
    // finishes the feed, and nothing is waited for then.
    if (AssetBundleDownloadStream* loader = GetStreamLoader())
        loader->MarkDoneIfComplete();
}

void WWWCurl::SetThreadPriority(int priority)
{
    // Covers both the base class and the transfer thread. A stream loader created later takes its
    // priority from m_ThreadPriority.
    WWW::SetThreadPriority(priority);
    m_Thread.SetPriority(ThreadPriority(priority));
}
