/*
 * Implements the reference count and managed-object binding common to download handlers, plus a
 * handler that gathers the response body in one array. An announced length sets the expected size
 * and reserves the block, then received pieces are appended behind it. Size, progress and copies
 * are read under the same lock as the appends. Once a reservation fails the failure flag stays
 * set, and later pieces are answered with 0, which ends the transfer.
 */
#include "Web/DownloadHandler.h"

#include <cstdint>
#include <cstring>
#include <sys/sysinfo.h>

bool MachineCanHoldDownload(uint64_t bytes)
{
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return true;  // unknown: the allocation decides
    // The counts are in units of mem_unit bytes, and the product is formed in 128 bits so it
    // cannot wrap. With 4,000,000 units of memory, 1,000,000 of swap and a unit of 4096, the limit
    // is 20,480,000,000 bytes.
    const unsigned __int128 total = (unsigned __int128)((uint64_t)info.totalram + (uint64_t)info.totalswap) * info.mem_unit;
    return bytes <= total;
}

DownloadHandler::~DownloadHandler()
{
    // The unbind hook is not called from here: the derived part is already destroyed, so a virtual
    // call would no longer reach its override.
    if (m_ManagedHandle != 0)
        scripting_gchandle_free(m_ManagedHandle);
}

void DownloadHandler::Release()
{
    // fetch_sub answers the count before the subtraction, so 1 means this was the last reference.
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
    // The hook runs while the handle is still valid; freeing comes after it.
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
    if (HasFailedAllocation())
        return 0;
    const size_t needed = m_Data.size() + length;
    if (needed > m_Data.capacity())
    {
        // Doubling when the memory allows it, else just what this piece needs.
        const size_t doubled = m_Data.capacity() * 2;
        // With capacity 128 and 100 bytes held, a piece of 50 needs 150, so 256 is tried first,
        // then 150. A piece of 200 needs 300, more than 256, so 300 is reserved directly.
        if (!(doubled > needed && m_Data.try_reserve(doubled)) && !m_Data.try_reserve(needed))
        {
            SetFailedAllocation();
            return 0;
        }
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
    // The whole announced body in one block. A length the memory cannot give (a server may announce
    // what it never sends) is refused here: nothing is reserved and the transfer fails.
    if (!MachineCanHoldDownload(length) || !m_Data.try_reserve((size_t)length))
        SetFailedAllocation();
}

size_t DownloadHandlerBuffer::GetExpectedLength() const
{
    Mutex::AutoLock lock(m_Lock);
    // Zero stands for no announced length; the capacity then serves as the estimate.
    return m_AnnouncedLength != 0 ? (size_t)m_AnnouncedLength : m_Data.capacity();
}

size_t DownloadHandlerBuffer::GetCapacity() const
{
    Mutex::AutoLock lock(m_Lock);
    return m_Data.capacity();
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
