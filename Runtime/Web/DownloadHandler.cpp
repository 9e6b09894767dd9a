#include "Web/DownloadHandler.h"

#include <cstring>

DownloadHandler::~DownloadHandler()
{
    if (m_ManagedHandle != 0)
        scripting_gchandle_free(m_ManagedHandle);
}

void DownloadHandler::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        QORVA_DELETE(this, kMemWebRequest);
}

void DownloadHandler::BindScriptingObject(MonoObject* object)
{
    UnbindScriptingObject();
    if (object == nullptr)
    {
        OnBindScriptingObject(nullptr);
        return;
    }
    m_ManagedHandle = scripting_gchandle_new(object);
    OnBindScriptingObject(object);
}

void DownloadHandler::UnbindScriptingObject()
{
    if (m_ManagedHandle == 0)
        return;
    OnUnbindScriptingObject();
    scripting_gchandle_free(m_ManagedHandle);
    m_ManagedHandle = 0;
}

void DownloadHandler::CopyData(WebByteArray& out) const
{
    const size_t length = GetDataLength();
    const uint8_t* data = GetData();
    out.resize_uninitialized(data != nullptr ? length : 0);
    if (!out.empty())
        std::memcpy(out.data(), data, out.size());
}

size_t DownloadHandlerBuffer::OnReceiveData(const void* data, size_t length)
{
    Mutex::AutoLock lock(m_Lock);
    const size_t needed = m_Data.size() + length;
    if (needed > m_Data.capacity())
    {
        const size_t doubled = m_Data.capacity() * 2;
        m_Data.reserve(doubled > needed ? doubled : needed);
    }
    const size_t old = m_Data.size();
    m_Data.resize_uninitialized(needed);
    if (length != 0)
        std::memcpy(m_Data.data() + old, data, length);
    AddBytesReceived(length);
    return length;
}

void DownloadHandlerBuffer::OnReceiveContentLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Lock);
    m_AnnouncedLength = length;
    // A server's announcement is outside input: no more than the cap is reserved ahead of the data.
    const uint64_t ahead = length < kMaxDownloadReserve ? length : kMaxDownloadReserve;
    const uint64_t reserve = m_Data.size() + ahead < length ? m_Data.size() + ahead : length;
    if (reserve > m_Data.capacity())
        m_Data.reserve((size_t)reserve);
}

size_t DownloadHandlerBuffer::GetExpectedLength() const
{
    Mutex::AutoLock lock(m_Lock);
    return m_AnnouncedLength != 0 ? (size_t)m_AnnouncedLength : m_Data.capacity();
}

size_t DownloadHandlerBuffer::GetDataLength() const
{
    Mutex::AutoLock lock(m_Lock);
    return m_Data.size();
}

float DownloadHandlerBuffer::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    Mutex::AutoLock lock(m_Lock);
    const uint64_t expected = m_AnnouncedLength != 0 ? m_AnnouncedLength : m_Data.capacity();
    if (expected == 0)
        return 0.0f;
    const float progress = (float)m_Data.size() / (float)expected;
    return progress > 1.0f ? 1.0f : progress;
}

void DownloadHandlerBuffer::CopyData(WebByteArray& out) const
{
    Mutex::AutoLock lock(m_Lock);
    out.resize_uninitialized(m_Data.size());
    if (!m_Data.empty())
        std::memcpy(out.data(), m_Data.data(), m_Data.size());
}
