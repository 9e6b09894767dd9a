#include "GameManagers/Downloads/WWW.h"

#include "GameManagers/Downloads/AssetBundleDownloadStream.h"
#include "GameManagers/Downloads/AssetBundleLoading.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace
{
constexpr size_t kChunkSize = 64 * 1024;
// Plain (non-bundle) downloads keep at most this much.
constexpr uint64_t kMaxPlainDownloadSize = 1ull << 30;

// "file://" URLs: a local path, percent escapes decoded.
bool FileURLToPath(const QorvaStr& url, QorvaStr& path)
{
    static const char kScheme[] = "file://";
    if (url.compare(0, sizeof(kScheme) - 1, kScheme) != 0)
        return false;
    path.clear();
    for (size_t i = sizeof(kScheme) - 1; i < url.size(); ++i)
    {
        if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(url[i + 2])))
        {
            path += static_cast<char>(std::strtol(url.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        }
        else if (url[i] == '?')
            break;
        else
            path += url[i];
    }
    return !path.empty();
}

// A download served by a transfer thread that reads the URL's file chunk by chunk.
class WWWFileDownload : public WWW
{
public:
    WWWFileDownload(const QorvaStr& url, const Hash128& version, uint32_t crc, bool storeInCache)
        : WWW(version, crc), m_URL(url), m_StoreInCache(storeInCache), m_Data(kMemFile), m_Finished(false),
          m_Progress(0.0f)
    {
        // The owner's last Release joins the thread (after asking it to stop), so the thread
        // holds no reference of its own.
        m_Thread.SetName("WWWCurl");
        m_Thread.Run(TransferEntry, this);
    }

    float GetProgress() const override { return m_Progress.load(); }
    QorvaStr GetUrl() const override { return m_URL; }
    const uint8_t* GetData() override { return IsDone() && !m_DataIsBundle ? m_Data.data() : nullptr; }
    size_t GetSize() override { return IsDone() && !m_DataIsBundle ? m_Data.size() : 0; }

    bool IsDone() override
    {
        if (!m_Finished.load())
            return false;
        if (Stream() == nullptr || !GetErrorLocked().empty())
            return true;
        if (Stream()->IsFailed())
            return true;
        Stream()->MarkDoneIfComplete();
        return Stream()->IsDone();
    }

    QorvaStr GetError() override
    {
        QorvaStr error = GetErrorLocked();
        if (error.empty() && m_Finished.load() && Stream() != nullptr && Stream()->IsFailed())
            error = Stream()->GetError();
        return error;
    }

    void BlockUntilDone() override
    {
        while (!IsDone())
            Thread::Sleep(0.001);
    }

    void WaitStep() override { Thread::Sleep(0.001); }

    void SetPriority(int priority) override
    {
        WWW::SetPriority(priority);
        if (Stream() != nullptr)
            Stream()->SetPriority(priority);
    }

    DownloadedAssetBundle* GetAssetBundle() override
    {
        BlockUntilDone();
        if (Stream() == nullptr || !GetError().empty())
            return nullptr;
        const int id = Stream()->GetAssetBundleInstanceID();
        Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
        return object != nullptr ? static_cast<DownloadedAssetBundle*>(object) : nullptr;
    }

    bool IsStoredInCache() const override { return Stream() != nullptr && Stream()->IsStoredInCache(); }
    bool IsErrorFromAssetBundleStream() const override
    {
        return Stream() != nullptr && Stream()->IsFailed() && GetErrorLocked().empty();
    }

public:
    ~WWWFileDownload() override
    {
        m_Thread.WaitForExit(true);
    }

private:
    static void* TransferEntry(void* self)
    {
        WWWFileDownload* download = static_cast<WWWFileDownload*>(self);
        download->Transfer();
        download->m_Finished.store(true);
        return nullptr;
    }

    void Transfer()
    {
        QorvaStr path;
        if (!FileURLToPath(m_URL, path))
        {
            SetError("Unsupported protocol");
            return;
        }
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
        {
            SetError(Format("Couldn't open file %s", path.c_str()));
            return;
        }
        std::fseek(file, 0, SEEK_END);
        const long total = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        dynamic_array<uint8_t> chunk(kMemFile);
        chunk.resize_uninitialized(kChunkSize);
        uint64_t received = 0;
        bool first = true;
        for (;;)
        {
            if (m_Thread.IsQuitSignaled())
            {
                SetError("Aborted");
                break;
            }
            const size_t n = std::fread(chunk.data(), 1, kChunkSize, file);
            if (n == 0)
            {
                if (std::ferror(file))
                    SetError(Format("Failed reading %s", path.c_str()));
                else if (Stream() != nullptr)
                    Stream()->Feed(nullptr, 0, true);
                break;
            }
            if (first)
            {
                first = false;
                uint64_t expected = 0;
                m_DataIsBundle = ReadAssetBundleExpectedSize(chunk.data(), n, expected) >= 0;
                if (m_DataIsBundle)
                {
                    AssetBundleDownloadStream* stream =
                        QORVA_NEW(AssetBundleDownloadStream, kMemFile)(m_URL, m_VersionHash, m_CRC, m_StoreInCache);
                    stream->Retain();
                    m_Stream.store(stream);
                    stream->SetPriority(GetPriority());
                }
            }
            received += n;
            if (Stream() != nullptr)
                Stream()->Feed(chunk.data(), n, false);
            else if (m_Data.size() + n > kMaxPlainDownloadSize)
            {
                SetError("The download is too large");
                break;
            }
            else
                m_Data.insert(m_Data.end(), chunk.data(), chunk.data() + n);
            if (total > 0)
                m_Progress.store(static_cast<float>(received) / static_cast<float>(total));
        }
        std::fclose(file);
        if (GetErrorLocked().empty())
            m_Progress.store(1.0f);
    }

    QorvaStr m_URL;
    bool m_StoreInCache;
    bool m_DataIsBundle = false;
    dynamic_array<uint8_t> m_Data;
    std::atomic<bool> m_Finished;
    std::atomic<float> m_Progress;
    Thread m_Thread;
};
} // namespace

WWW::WWW(const Hash128& version, uint32_t crc)
    : m_VersionHash(version), m_CRC(crc), m_Priority(0), m_Stream(nullptr), m_RefCount(1)
{
}

WWW::~WWW()
{
    if (Stream() != nullptr)
        Stream()->Release();
}

void WWW::Release()
{
    if (m_RefCount.fetch_sub(1) == 1)
    {
        WWW* self = this;
        QORVA_DELETE(self, kMemFile);
    }
}

WWW* WWW::Create(const QorvaStr& url, const dynamic_array<uint8_t>*, const HeaderMap&, const Hash128& version, uint32_t crc,
                 bool storeInCache)
{
    return QORVA_NEW(WWWFileDownload, kMemFile)(url, version, crc, storeInCache);
}

const uint8_t* WWW::GetData() { return nullptr; }
size_t WWW::GetSize() { return 0; }

QorvaStr WWW::GetText()
{
    const uint8_t* data = GetData();
    return data != nullptr ? QorvaStr(reinterpret_cast<const char*>(data), GetSize()) : QorvaStr();
}

dynamic_array<uint8_t> WWW::GetBytes()
{
    dynamic_array<uint8_t> bytes(kMemFile);
    const uint8_t* data = GetData();
    if (data != nullptr)
        bytes.insert(bytes.end(), data, data + GetSize());
    return bytes;
}

QorvaStr WWW::GetError()
{
    return GetErrorLocked();
}

bool WWW::HasDownloadedOrMayBlock()
{
    const QorvaStr error = GetError();
    if (!error.empty())
    {
        LogDataOfFailedDownload(error);
        return false;
    }
    return true;
}

void WWW::BlockUntilDone()
{
    while (!IsDone())
        Thread::Sleep(0.001);
}

void WWW::SetError(const QorvaStr& error)
{
    Mutex::AutoLock lock(m_ErrorLock);
    m_Error = error;
}

QorvaStr WWW::GetErrorLocked() const
{
    Mutex::AutoLock lock(m_ErrorLock);
    return m_Error;
}

void LogDataOfFailedDownload(const QorvaStr& error)
{
    ErrorString(Format("You are trying to load data from a www stream which had the following error when downloading.\n%s",
                       error.c_str()));
}
