#include "Web/Cloud/CloudWebRequest.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "GameManagers/Downloads/WWW.h"

#include <cstdlib>
#include <filesystem>

namespace
{
QorvaStr UpperAscii(const QorvaStr& text)
{
    QorvaStr out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

// The decimal number at the start of a text, 0 when it does not start with one.
int32_t LeadingNumber(const QorvaStr& text)
{
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return 0;
    return int32_t(std::strtol(text.c_str(), nullptr, 10));
}
} // namespace

size_t CloudDownloadHandler::ReceiveData(const void*, size_t length) { return length; }

void CloudDownloadHandler::OnSuccess()
{
    m_Done = true;
    m_Failed = false;
    if (m_Notify != nullptr)
        m_Notify(m_NotifyOwner, *this);
}

void CloudDownloadHandler::OnFailure()
{
    m_Done = true;
    m_Failed = true;
    if (m_Notify != nullptr)
        m_Notify(m_NotifyOwner, *this);
}

CloudWebRequest::~CloudWebRequest()
{
    if (m_Transfer != nullptr)
        m_Transfer->Release();
}

void CloudWebRequest::Reset()
{
    m_ResponseCode = 0;
    m_Result = kNotParsed;
    m_ResponseHeaders.clear();
    if (m_Transfer != nullptr)
        m_Transfer->Release();
    m_Transfer = nullptr;
    if (m_Handler != nullptr)
        m_Handler->Reset();
}

bool CloudWebRequest::Send()
{
    Reset();
    WWW::HeaderMap headers(m_RequestHeaders.begin(), m_RequestHeaders.end());
    m_Transfer = WWW::Create(m_Url.c_str(), m_UploadData, m_UploadData != nullptr ? m_UploadLength : -1, headers, false, false, Hash128(), 0);
    return m_Transfer != nullptr;
}

bool CloudWebRequest::IsDone() { return m_Transfer != nullptr && m_Transfer->IsDone(); }

void CloudWebRequest::Parse()
{
    if (m_Result != kNotParsed || m_Transfer == nullptr || !m_Transfer->IsDone())
        return;
    const QorvaStr text = m_Transfer->GetResponseHeaders();
    int32_t parsed = -1;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == QorvaStr::npos)
            end = text.size();
        QorvaStr line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Every status line counts, so after a redirect the final response's status decides.
        if (line.compare(0, 4, "HTTP") == 0)
        {
            const size_t space = line.find(' ');
            if (space != QorvaStr::npos && space + 1 < line.size() && line[space + 1] >= '0' && line[space + 1] <= '9')
                parsed = LeadingNumber(line.substr(space + 1));
            continue;
        }
        const size_t colon = line.find(": ");
        if (colon == QorvaStr::npos)
            continue;
        m_ResponseHeaders[UpperAscii(line.substr(0, colon))] = line.substr(colon + 2);
    }
    const QorvaStr error = m_Transfer->GetError();
    if (!error.empty())
        m_ResponseCode = LeadingNumber(error);
    else
        m_ResponseCode = parsed >= 0 ? parsed : 200;
    m_Result = m_ResponseCode >= 200 && m_ResponseCode <= 204 ? kSuccess : kFailure;
}

void CloudWebRequest::Poll()
{
    if (m_Handler == nullptr || m_Transfer == nullptr)
        return;
    if (!m_Transfer->IsDone() && m_Transfer->GetError().empty())
        return;
    if (!m_Transfer->IsDone())
        return;  // an error is known but the thread still runs: read it once it ended
    Parse();
    if (m_Result == kFailure)
    {
        m_Transfer->Release();
        m_Transfer = nullptr;
        m_Handler->OnFailure();
    }
    else if (m_Result == kSuccess)
    {
        m_Handler->ReceiveData(m_Transfer->GetData(), m_Transfer->GetSize());
        m_Transfer->Release();
        m_Transfer = nullptr;
        m_Handler->OnSuccess();
    }
}

int32_t CloudWebRequest::GetResponseCode()
{
    Parse();
    return m_ResponseCode;
}

const QorvaStr* CloudWebRequest::GetRequestHeader(const QorvaStr& name) const
{
    auto it = m_RequestHeaders.find(name);
    return it != m_RequestHeaders.end() ? &it->second : nullptr;
}

const QorvaStr* CloudWebRequest::GetResponseHeader(const QorvaStr& name)
{
    Parse();
    auto it = m_ResponseHeaders.find(name);
    if (it == m_ResponseHeaders.end())
        it = m_ResponseHeaders.find(UpperAscii(name));
    return it != m_ResponseHeaders.end() ? &it->second : nullptr;
}

const CloudWebRequest::HeaderMap& CloudWebRequest::GetResponseHeaders()
{
    Parse();
    return m_ResponseHeaders;
}

void CloudFileDownloadHandler::Close()
{
    if (m_Open)
        m_File.Close();
    m_Open = false;
}

bool CloudFileDownloadHandler::PrepareFile(const QorvaStr& path)
{
    if (m_Prepared)
        Close();
    m_Prepared = false;
    m_OpenFailed = false;
    m_BytesWritten = 0;
    m_Path = path;
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(path.c_str()).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, error);
    if (error)
        return false;
    FileSystemEntry entry(path.c_str());
    if (entry.Exists())
    {
        if (entry.IsDirectory())
            return false;
    }
    else if (!entry.CreateFile())
        return false;
    m_Prepared = true;
    return true;
}

size_t CloudFileDownloadHandler::ReceiveData(const void* bytes, size_t length)
{
    if (m_OpenFailed)
        return 0;
    if (!m_Open)
    {
        FileSystemEntry entry(m_Path.c_str());
        entry.SetFlags(kFileFlagDontIndex | kFileFlagNoEffect, kFileFlagDontIndex | kFileFlagNoEffect);
        if (!m_File.Open(entry, kFilePermissionWrite))
        {
            m_OpenFailed = true;
            return 0;
        }
        m_Open = true;
    }
    uint64_t written = 0;
    if (length > 0)
        m_File.Write(length, bytes, &written);
    m_BytesWritten += written;
    return size_t(written);
}

void CloudFileDownloadHandler::OnSuccess()
{
    if (m_Prepared)
        Close();
    CloudDownloadHandler::OnSuccess();
}

void CloudFileDownloadHandler::OnFailure()
{
    if (m_Prepared)
        Close();
    CloudDownloadHandler::OnFailure();
}

bool CloudDownloadQueue::QueueDownload(const QorvaStr& serviceFolder, const QorvaStr& fileName, const QorvaStr& url,
                                       const CloudWebRequest::HeaderMap* headers)
{
    CloudFileDownload* download = QORVA_NEW(CloudFileDownload, kMemCloudService)();
    download->request.SetUrl(url);
    download->fileName = fileName;
    if (!download->PrepareFile(AppendPathName(serviceFolder.c_str(), fileName.c_str())))
    {
        QORVA_DELETE(download, kMemCloudService);
        return false;
    }
    if (headers != nullptr && headers != &download->request.GetRequestHeaders())
        download->request.GetRequestHeaders() = *headers;
    m_Downloads.push_back(download);
    if (m_Downloads.size() == 1)
        download->request.Send();
    return true;
}

void CloudDownloadQueue::Update(CloudDownloadListener* listener)
{
    if (m_Downloads.empty())
        return;
    CloudFileDownload* download = m_Downloads.front();
    download->request.Poll();
    if (!download->IsDone())
        return;
    download->changed = true;
    if (const QorvaStr* etag = download->request.GetResponseHeader("ETag"))
    {
        download->etag = *etag;
        if (const QorvaStr* sent = download->request.GetRequestHeader("If-None-Match"))
            download->changed = *sent != *etag;
    }
    if (listener != nullptr)
        listener->OnFileDownloaded(download->fileName, download->etag, download->changed, download->request.GetResponseCode());
    m_Downloads.pop_front();
    QORVA_DELETE(download, kMemCloudService);
    if (!m_Downloads.empty())
        m_Downloads.front()->request.Send();
}

void CloudDownloadQueue::Clear()
{
    for (CloudFileDownload* download : m_Downloads)
        QORVA_DELETE(download, kMemCloudService);
    m_Downloads.clear();
}
