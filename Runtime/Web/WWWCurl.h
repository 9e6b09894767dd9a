#pragma once
// The legacy download's transfer kind: one libcurl easy transfer on a "WWWCurl" thread of its own,
// the whole body kept in one block, an asset bundle streamed into its stream loader as it arrives.

#include "GameManagers/Downloads/WWW.h"
#include "Web/CurlWakeableTransfer.h"

#include <atomic>
#include <string>

struct curl_slist;

class WWWCurl : public WWW
{
public:
    WWWCurl(const char* url, const void* postData, int postLength, const HeaderMap& headers, bool cache, const Hash128& version,
            uint32_t crc);

    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() override { return m_Data; }
    size_t GetSize() override;
    size_t GetPartialSize() override { return m_Size; }
    double GetETA() override;
    void LockPartialData() override { m_DataLock.Lock(); }
    void UnlockPartialData() override { m_DataLock.Unlock(); }
    bool Cancel() override;
    float GetProgress() override { return m_Progress.load(); }
    float GetUploadProgress() override { return m_UploadProgress.load(); }
    QorvaStr GetError() override;
    QorvaStr GetUrl() override { return QorvaStr(m_URL); }
    QorvaStr GetResponseHeaders() override;
    bool HasDownloadedOrMayBlock() override;
    void BlockUntilDone() override;
    void SetThreadPriority(int priority) override;
    bool IsDownloadDone() override { return !m_Thread.IsRunning(); }
    ~WWWCurl() override;

    // What tests look at: the headers as sent, the block's capacity, libcurl's result.
    const HeaderMap& GetRequestHeaders() const { return m_Headers; }
    uint64_t GetCapacity();
    int GetTransferResult() const { return m_Result.load(); }

    // The proxy taken from a proxy list ("http=" entry, else an entry without any "="); empty for none.
    static std::string ProxyFromList(const std::string& list);
    // A proxy URL with its user and password masked ("http://***@host:port"), for the log.
    static std::string MaskProxyCredentials(const std::string& proxy);
    // Seconds left at the current rate (infinite while nothing was received).
    static double EstimateSecondsRemaining(double received, double total, double start, double now);

private:
    static void* ThreadEntry(void* self);
    int Transfer();
    void SetProxyFromSystem(void* curl);
    size_t AppendData(const void* data, size_t n);
    void FeedStreamLoader(bool final);
    void CheckStatusLine();
    bool GrowTo(uint64_t capacity);

    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static size_t ReadCallback(char* buffer, size_t size, size_t count, void* self);
    // libcurl rewinds the post data through this when it must send it again: a 307 or 308 it
    // follows, a reused connection found closed.
    static int SeekCallback(void* self, int64_t offset, int origin);
    static int ProgressCallback(void* self, long long downloadTotal, long long downloadNow, long long uploadTotal,
                                long long uploadNow);
    static size_t HeaderCallback(char* line, size_t size, size_t count, void* self);

    uint64_t m_Capacity;
    uint64_t m_Size;
    uint8_t* m_Data;
    curl_slist* m_HeaderList;
    Mutex m_DataLock;
    std::atomic<bool> m_Abort;
    std::atomic<float> m_Progress;
    std::atomic<float> m_UploadProgress;
    std::atomic<uint64_t> m_ExpectedTotal;
    std::atomic<double> m_SecondsRemaining;
    double m_StartTime;
    uint8_t* m_PostData;
    int m_PostLength;
    int m_PostSent;
    // The status of the response whose headers arrive (each redirect libcurl follows is one).
    int m_HopStatus = 0;
    HeaderMap m_Headers;
    Thread m_Thread;
    Mutex m_JoinLock;
    // The transfer a cancel or the destructor ends at once.
    CurlWakeableTransfer m_Wakeable;
    char* m_URL;
    std::atomic<int> m_Result;
    // libcurl writes its message into the first; the second is the copy readers see once the
    // transfer ended (under the base lock).
    char m_CurlErrorBuffer[256];
    QorvaStr m_CurlError;
};

// Installs the transfer kind behind WWW::Create.
void InstallWWWCurl();
